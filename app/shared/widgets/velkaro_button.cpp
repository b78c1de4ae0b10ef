/*
 * Draws and drives a push button that shows a label, an icon, both or a loading spinner. The
 * setters store an input and refresh what depends on it: colours through restyle(), size through
 * the size policy and updateGeometry(). Colours are worked out by colorsFor() from a Look snapshot
 * of the current state, and two fades move towards them, while a separate controller drives the
 * shrinking on press. isActive() links the handler and the loading state to whether the button is
 * enabled. paintEvent() only reads the animated values, so a state change must go through
 * restyle() to become visible.
 */
#include "shared/widgets/velkaro_button.h"

#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/pointer_safe.h"
#include "shared/widgets/velkaro_animation.h"
#include "shared/widgets/velkaro_focus.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_theme.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

constexpr qreal labelSize = 15;
constexpr int labelWeight = 600;
constexpr qreal labelSpacing = -0.2;
constexpr qreal iconLabelGap = 6;
// Side of the spinner, also the content width counted while loading and the least room a label
// keeps in minimumSizeHint().
constexpr qreal loadingBox = 18;
constexpr qreal pillRadius = 16;

} // namespace

VelkaroButton::VelkaroButton(const QString &label, std::function<void()> onPressed, QWidget *parent)
    : QAbstractButton(parent), m_press(new VelkaroController(VelkaroTheme::pressDuration, this)),
      m_backgroundFade(std::make_unique<Implicit<QColor>>(this, VelkaroTheme::buttonTintDuration, QEasingCurve::Linear)),
      m_foregroundFade(std::make_unique<Implicit<QColor>>(this, VelkaroTheme::buttonTintDuration, QEasingCurve::Linear))
{
    setText(label);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    connect(m_press, &VelkaroController::valueChanged, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (isActive() && m_onPressed)
            m_onPressed();
    });
    // Press and release are applied in a queued step, after the event that caused them.
    connect(this, &QAbstractButton::pressed, this, [this] {
        if (!isActive())
            return;
        // Passing this as the context drops the queued step if the button is destroyed before it
        // runs.
        QMetaObject::invokeMethod(this, [this] {
            m_pressed = true;
            restyle();
            m_press->forward();
        }, Qt::QueuedConnection);
    });
    // Not tested for isActive(), unlike the press: a button switched off between press and release
    // must still lose its pressed look.
    connect(this, &QAbstractButton::released, this, [this] {
        QMetaObject::invokeMethod(this, [this] {
            m_pressed = false;
            restyle();
            m_press->reverse();
        }, Qt::QueuedConnection);
    });
    // Comes after the controller and both fades exist, because it runs updateEnabled() and with it
    // restyle().
    setOnPressed(std::move(onPressed));
    updateSizePolicy();
    // Jumps to the final colours, so a new button does not fade in from the fades' starting
    // values.
    const Colors colors = colorsFor(currentLook());
    m_backgroundFade->jumpTo(colors.background);
    m_foregroundFade->jumpTo(colors.foreground);
}

VelkaroButton::~VelkaroButton() = default;

// Builds an ordinary button with an empty label and then turns it into the round kind. The size
// given is that of the button; the drawn icon keeps m_iconSize.
VelkaroButton *VelkaroButton::icon(VelkaroIcon icon, std::function<void()> onPressed, QWidget *parent,
                                   bool isSecondary, qreal size)
{
    auto *button = new VelkaroButton(QString(), std::move(onPressed), parent);
    button->m_iconButton = true;
    button->m_iconButtonSize = size;
    button->m_icon = icon;
    button->setSecondary(isSecondary);
    button->updateSizePolicy();
    return button;
}

// --- inputs --------------------------------------------------------------------------------

void VelkaroButton::setOnPressed(std::function<void()> onPressed)
{
    // An empty function disables the button, and a real one enables it again unless it is loading.
    m_onPressed = std::move(onPressed);
    updateEnabled();
}

// The same value again changes nothing: screens that follow their state set their buttons on
// every change, and each layout request lays the whole screen out again.
void VelkaroButton::setLabel(const QString &label)
{
    if (label == text())
        return;
    setText(label);
    updateSizePolicy();
    updateGeometry();
    update();
}

void VelkaroButton::setIcon(VelkaroIcon icon, qreal size)
{
    if (icon == m_icon && size == m_iconSize)
        return;
    m_icon = icon;
    m_iconSize = size;
    updateSizePolicy();
    updateGeometry();
    update();
}

void VelkaroButton::setLoading(bool loading)
{
    // Round icon buttons have no loading state, so the call is ignored for them.
    if (m_iconButton || loading == m_loading)
        return;
    m_loading = loading;
    // The spinner is made on first use and then only shown or hidden. It is centred here because
    // resizeEvent() does so only at a later resize.
    if (loading && m_spinner == nullptr) {
        m_spinner = new PenviraLoadingIndicator(loadingBox, this);
        m_spinner->move(rect().center() - m_spinner->rect().center());
    }
    if (m_spinner)
        m_spinner->setVisible(loading);
    // Loading makes isActive() false, so the button is disabled. The size hint changes as well,
    // since the spinner box replaces icon and label in it.
    updateEnabled();
    updateGeometry();
}

void VelkaroButton::setDestructive(bool destructive)
{
    // Affects label buttons only: currentLook() leaves this flag out of the tonal choice for round
    // icon buttons.
    m_destructive = destructive;
    restyle();
}

void VelkaroButton::setSecondary(bool secondary)
{
    m_secondary = secondary;
    restyle();
}

void VelkaroButton::setBackgroundColor(std::optional<QColor> colour)
{
    // No value means the theme's own colour again; an unchanged value starts no fade.
    if (colour == m_background)
        return;
    m_background = colour;
    restyle();
}

void VelkaroButton::setForegroundColor(std::optional<QColor> colour)
{
    if (colour == m_foreground)
        return;
    m_foreground = colour;
    restyle();
}

// An infinite width asks to fill the row, a finite one is used as given, and no value fits the
// content.
void VelkaroButton::setButtonWidth(std::optional<qreal> width)
{
    m_width = width;
    updateSizePolicy();
    updateGeometry();
}

void VelkaroButton::setButtonHeight(qreal height)
{
    m_height = height;
    updateSizePolicy();
    updateGeometry();
}

void VelkaroButton::setPadding(std::optional<QMarginsF> padding)
{
    m_padding = padding;
    updateGeometry();
    update();
}

void VelkaroButton::setBorderRadius(std::optional<qreal> radius)
{
    m_radius = radius;
    update();
}

// --- state ---------------------------------------------------------------------------------

bool VelkaroButton::isActive() const
{
    return bool(m_onPressed) && !m_loading;
}

void VelkaroButton::updateEnabled()
{
    setEnabled(isActive());
    setCursor(isActive() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Drops the pressed look at once instead of animating back, so a button disabled in mid-press
    // does not stay shrunk.
    if (!isActive()) {
        m_pressed = false;
        m_press->setValue(0);
    }
    restyle();
}

void VelkaroButton::updateSizePolicy()
{
    // Only an infinite width lets a layout stretch or squeeze the button; otherwise it keeps the
    // width of sizeHint().
    const bool fills = m_width && std::isinf(*m_width);
    setSizePolicy(fills ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// A width set on a button with an icon and no label turns it from a circle into a pill: with 120
// it is drawn as a bar up to 120 wide.
bool VelkaroButton::isIconOnlyShape() const
{
    return m_iconButton || (text().isEmpty() && !m_icon.isNull() && !m_width);
}

qreal VelkaroButton::drawnHeight() const
{
    return m_iconButton ? resolveIconButtonSize(m_iconButtonSize) : resolveLabelButtonHeight(m_height);
}

// On an icon-only shape a set padding narrows the area the icon is drawn in, but not the button,
// whose size hint ignores it.
QMarginsF VelkaroButton::resolvedPadding() const
{
    if (m_padding)
        return *m_padding;
    return isIconOnlyShape() ? QMarginsF() : QMarginsF(20, 0, 20, 0);
}

// Half the height makes a circle. A set radius does not reach round icon buttons, and paintEvent()
// caps whatever comes out.
qreal VelkaroButton::cornerRadius() const
{
    if (m_iconButton)
        return drawnHeight() / 2;
    if (m_radius)
        return *m_radius;
    return isIconOnlyShape() ? drawnHeight() / 2 : pillRadius;
}

VelkaroButton::Look VelkaroButton::currentLook() const
{
    Look look;
    look.light = VelkaroTheme::isLight(this);
    look.tonal = m_secondary || (m_destructive && !m_iconButton);
    look.enabled = isActive();
    look.pressed = m_pressed;
    look.hovered = m_hovered;
    look.background = m_background;
    look.foreground = m_foreground;
    return look;
}

void VelkaroButton::restyle()
{
    const Colors colors = colorsFor(currentLook());
    m_backgroundFade->animateTo(colors.background);
    m_foregroundFade->animateTo(colors.foreground);
    update();
}

// Gives the colour the fade is heading for, not the one on screen, so the answer is the settled
// one even in mid-fade.
QColor VelkaroButton::backgroundColor() const
{
    return m_backgroundFade->target();
}

QColor VelkaroButton::foregroundColor() const
{
    return m_foregroundFade->target();
}

// Runs from 1 at rest to the pressed scale. For a label button, a curve value of 0.5 gives 1 −
// 0.03 · 0.5 = 0.985, and a full press draws a 200 wide button 194 wide.
qreal VelkaroButton::currentScale() const
{
    static const QEasingCurve curve = VelkaroTheme::easeInOut();
    const qreal pressed = m_iconButton ? 0.92 : 0.97;
    return 1.0 + (pressed - 1.0) * curve.valueForProgress(m_press->value());
}

// --- rules ---------------------------------------------------------------------------------

qreal VelkaroButton::resolveLabelButtonHeight(qreal requested)
{
    if (requested == 56)
        return 48;
    if (requested == 48)
        return 40;
    return requested;
}

// Must not be applied twice either: 44 gives 40, and 40 would then give 38.
qreal VelkaroButton::resolveIconButtonSize(qreal requested)
{
    if (requested == 44)
        return 40;
    if (requested == 40)
        return 38;
    return requested;
}

// The order matters: base colours first, then the overrides, then the state, so that the state
// also acts on overridden colours. Disabled is tested before pressed and hovered, so neither shows
// on an inactive button.
VelkaroButton::Colors VelkaroButton::colorsFor(const Look &look)
{
    const QColor ink = VelkaroTheme::ink(look.light);
    Colors colors;
    if (look.tonal) {
        colors.background = look.light ? QColor::fromRgba(0x0D000000u) : QColor::fromRgba(0x00000000u);
        colors.foreground = ink;
    } else {
        colors.background = ink;
        colors.foreground = VelkaroTheme::ink(!look.light);
    }
    if (look.background)
        colors.background = *look.background;
    if (look.foreground)
        colors.foreground = *look.foreground;

    if (!look.enabled) {
        colors.background = VelkaroTheme::withAlpha(colors.background, 0.45);
        colors.foreground = VelkaroTheme::withAlpha(colors.foreground, 0.55);
    } else if (look.pressed) {
        // For a tonal button the tint takes the place of the background, an override included. On
        // a light theme the alpha of black rises from 13 at rest to 23 hovered and 31 pressed, out
        // of 255; on a dark one white goes from nothing to 23 and 36.
        colors.background = look.tonal ? QColor::fromRgba(look.light ? 0x1F000000u : 0x24FFFFFFu)
                                       : VelkaroTheme::withAlpha(colors.background, 0.82);
    } else if (look.hovered) {
        colors.background = look.tonal ? QColor::fromRgba(look.light ? 0x17000000u : 0x17FFFFFFu)
                                       : VelkaroTheme::withAlpha(colors.background, 0.9);
    }
    return colors;
}

// --- size and paint ------------------------------------------------------------------------

QFont VelkaroButton::labelFont() const
{
    return VelkaroTheme::font(labelSize, labelWeight, labelSpacing);
}

// Padding plus content, rounded up so that nothing is cut off. An 18 wide icon and a 60 wide label
// with the default padding give 20 + 18 + 6 + 60 + 20 = 124; the same button while loading gives
// 20 + 18 + 20 = 58.
QSize VelkaroButton::sizeHint() const
{
    const qreal h = drawnHeight();
    if (isIconOnlyShape())
        return QSize(qCeil(h), qCeil(h));
    qreal width = 0;
    // Infinity cannot become a pixel count, so a filling button hints at its content width and
    // leaves the stretching to its size policy.
    if (m_width && !std::isinf(*m_width)) {
        width = *m_width;
    } else {
        const QMarginsF padding = resolvedPadding();
        qreal content = loadingBox;
        if (!m_loading) {
            const qreal label = text().isEmpty() ? 0 : QFontMetricsF(labelFont()).horizontalAdvance(text());
            const qreal icon = m_icon.isNull() ? 0 : m_iconSize;
            content = icon + label + (icon > 0 && label > 0 ? iconLabelGap : 0);
        }
        width = padding.left() + content + padding.right();
    }
    return QSize(qCeil(width), qCeil(h));
}

QSize VelkaroButton::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    if (isIconOnlyShape() || (m_width && !std::isinf(*m_width)))
        return hint;
    // The label may shrink to an ellipsis.
    const QMarginsF padding = resolvedPadding();
    // Qt's layouts go down to this width only when the size policy may shrink, which here means a
    // filling button.
    return QSize(qCeil(padding.left() + padding.right() + loadingBox), hint.height());
}

void VelkaroButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const qreal h = drawnHeight();
    // A widget taller than the drawn height keeps the shape centred in it, and an icon-only shape
    // is centred across the width too.
    QRectF box(0, (height() - h) / 2, width(), h);
    if (isIconOnlyShape())
        box = QRectF((width() - h) / 2, (height() - h) / 2, h, h);

    const qreal scale = currentScale();
    // Moving the origin to the middle makes the button shrink about its centre instead of towards
    // the top left corner.
    painter.translate(box.center());
    painter.scale(scale, scale);
    painter.translate(-box.center());

    // A radius above half the shorter side would not fit the box; a 24 high pill gets 12 instead
    // of 16.
    const qreal radius = qMin(cornerRadius(), qMin(box.width(), box.height()) / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_backgroundFade->value());
    VelkaroPaint::drawRoundedRect(painter, box, radius, radius);

    const QColor foreground = m_foregroundFade->value();
    if (!m_loading) {
        const QRectF content = box.marginsRemoved(resolvedPadding());
        if (m_iconButton || text().isEmpty()) {
            paintIcon(painter, content, m_icon, m_iconSize, foreground);
        } else {
            const QFont font = labelFont();
            const QFontMetricsF metrics(font);
            // The label is not empty in this branch, so the gap always belongs to the icon. With
            // 100 of content width and an 18 wide icon, the label is shortened to fit 76.
            const qreal icon = m_icon.isNull() ? 0 : m_iconSize + iconLabelGap;
            const QString label = metrics.elidedText(text(), Qt::ElideRight, qMax(0.0, content.width() - icon));
            const qreal rowWidth = icon + metrics.horizontalAdvance(label);
            // Icon, gap and label are centred as one row: 160 of content and a row of 18 + 6 + 60
            // = 84 leave 38 on each side, and the label starts at 62.
            const qreal left = content.left() + (content.width() - rowWidth) / 2;
            if (!m_icon.isNull())
                paintIcon(painter, QRectF(left, content.top(), m_iconSize, content.height()), m_icon, m_iconSize,
                          foreground);
            painter.setFont(font);
            painter.setPen(foreground);
            // Centres the line's full height, not its baseline: ascent 14 and descent 4 put the
            // baseline 5 below the middle, so the text reaches 9 above and 9 below it.
            const qreal baseline = content.center().y() + (metrics.ascent() - metrics.descent()) / 2;
            painter.drawText(QPointF(left + icon, baseline), label);
        }
    }
    // The focus ring keeps its size while the button shrinks under a press. Its radius grows by
    // the same 3 as its distance, which keeps the corners parallel.
    painter.resetTransform();
    if (m_keyboardFocus && hasFocus())
        paintFocusRing(painter, box.adjusted(-3, -3, 3, 3), radius + 3, this);
}

void VelkaroButton::keyPressEvent(QKeyEvent *event)
{
    // Space presses every button; Return and Enter too, as on the kit's other controls.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isActive() && !event->isAutoRepeat()) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void VelkaroButton::enterEvent(QEnterEvent *event)
{
    // The flag changes in the scheduled step, not here, so code after this call must not count on
    // m_hovered being up to date.
    scheduleAfterPointerUpdate(this, [this] {
        m_hovered = true;
        restyle();
    });
    QAbstractButton::enterEvent(event);
}

void VelkaroButton::leaveEvent(QEvent *event)
{
    scheduleAfterPointerUpdate(this, [this] {
        m_hovered = false;
        restyle();
    });
    QAbstractButton::leaveEvent(event);
}

void VelkaroButton::focusInEvent(QFocusEvent *event)
{
    // The ring is for keyboard users: focus gained in another way leaves the flag false, and so no
    // ring is painted.
    m_keyboardFocus = isKeyboardFocusReason(event->reason());
    QAbstractButton::focusInEvent(event);
    update();
}

void VelkaroButton::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
    update();
}

void VelkaroButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange) {
        // A new theme shows at once (the window fades between the two looks itself).
        const Colors colors = colorsFor(currentLook());
        m_backgroundFade->jumpTo(colors.background);
        m_foregroundFade->jumpTo(colors.foreground);
    }
    QAbstractButton::changeEvent(event);
}

void VelkaroButton::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    // The spinner is in no layout, so it is centred by hand; it is null until the first loading.
    if (m_spinner)
        m_spinner->move(rect().center() - m_spinner->rect().center());
}
