/*
 * Shows the open desktop sheets as tabs: a stack with one page per entry and, from two entries on,
 * a strip of chips above it. The controller singleton owns the list and the selection; clicks,
 * shortcuts and pops only call the controller, and its changed signal brings the panel up to date
 * through sync(). That function matches pages and chips to entries by id, so a page and its state
 * last as long as its tab. Chips paint themselves and report taps through signals. Widgets taken
 * out are deleted later, since the change may start inside one of them.
 */
#include "shared/widgets/penvira_desktop_layout.h"

#include "shared/navigation/navigator.h"
#include "shared/widgets/desktop_sheet_content.h"
#include "shared/widgets/desktop_sheet_navigator.h"
#include "shared/widgets/sheet_rules.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_focus.h"
#include "shared/widgets/velkaro_icons.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>

namespace {

using Controller = PenviraDesktopSheetStackController;

// Chip: padding 12 × 8, a 15-pixel glyph, gaps of 6, a 12-pixel cross; captions up to 176
// pixels wide, 152 beside a cross.
constexpr int chipPadX = 12, chipPadY = 8, chipGlyph = 15, chipGap = 6, chipCross = 12;
// The narrower caption makes room for the cross: the widest chip measures 221 without one and 215
// with one.
constexpr int captionWidth = 176, captionWidthWithCross = 152;
constexpr qreal chipRadius = 10, captionPixels = 12.5;
// Strip: 14 left and right, 8 above and below, 6 between chips.
constexpr int stripPadX = 14, stripPadY = 8, stripGap = 6;

// Two stacked cards, and a window with a right-hand sidebar (Material "filter_none" and
// "view_sidebar").
constexpr VelkaroIcon stackedCards{0xe3e0};
constexpr VelkaroIcon windowSidebar{0xf114};

// Mixes each channel in a straight line, alpha included: t = 0 gives `a`, t = 1 gives `b`. Halfway
// between alpha 0.04 and 1 lies 0.52. Keep t within 0 … 1, since QColor accepts no channel outside
// that range here.
QColor blend(const QColor &a, const QColor &b, qreal t)
{
    const auto mix = [t](float x, float y) { return x + (y - x) * float(t); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

// One tab's page: a navigator of its own holding the sheet chrome, so the content closes its
// tab by popping, exactly as it would close a floating sheet.
class DesktopStackedSheetPage final : public QWidget {
public:
    DesktopStackedSheetPage(const Controller::Entry &entry, bool isDark, QWidget *parent)
        : QWidget(parent), m_callerColour(entry->backgroundColor), m_navigator(new Navigator(this))
    {
        setObjectName(entry->id);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_navigator);

        DesktopSheetContent::Config config;
        config.embedded = true;
        config.maxHeight = sheetHeightLimit(entry->maxHeight, std::numeric_limits<double>::infinity());
        config.isDismissible = entry->isDismissible;
        config.backgroundColor = colourFor(isDark);
        config.cornerRadius = 16;
        config.contentPadding = QMargins(14, 4, 14, 14);
        config.viewportWidth = entry->viewportWidth;
        // An entry without a child widget still gets a page, with an empty widget inside the
        // chrome.
        QWidget *child = entry->child ? entry->child.data() : new QWidget;
        m_chrome = new DesktopSheetContent(child, config, isDark);
        m_navigator->setObjectName(entry->id + QStringLiteral("_navigator"));
        m_navigator->push(std::make_unique<Route>(m_chrome, RouteSettings{entry->id, {}}));
        // The handler keeps the bare pointer instead of the Entry handle, so the page does not
        // hold on to its entry.
        const DesktopSheetTabEntry *identity = entry.get();
        m_navigator->setRootPopHandler([identity](const QVariant &result) {
            // Popping the last route only asks the controller to close the entry and passes the
            // result on; sync() removes this page afterwards.
            Controller::instance().closeEntry(identity, result);
            return true;
        });
    }

    // Both calls are needed: the chrome was given its background as a finished colour, which has
    // to be worked out again for the new theme.
    void setDark(bool dark)
    {
        m_chrome->setDark(dark);
        m_chrome->setBackgroundColor(colourFor(dark));
    }

private:
    QColor colourFor(bool dark) const
    {
        // On a dark panel the panel's black shows through.
        return m_callerColour.value_or(dark ? QColor(Qt::transparent) : QColor(Qt::white));
    }

    // Unset when the caller gave no colour. A given one holds in both themes.
    std::optional<QColor> m_callerColour;
    Navigator *m_navigator;
    DesktopSheetContent *m_chrome = nullptr;
};

// The strip scrolls sideways with the ordinary wheel as well.
class StripScrollArea final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        const QPoint delta = event->angleDelta();
        // Takes the stronger axis, the vertical one when they are equal. A usual notch of -120
        // moves the strip 60 to the right.
        const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - step / 2);
        // Accepted even at the end of the strip, so the wheel does not scroll something around it.
        event->accept();
    }
};

} // namespace

// --- PenviraDesktopSheetPanelHost ---------------------------------------------------------

PenviraDesktopSheetPanelHost::PenviraDesktopSheetPanelHost(bool isDark, QWidget *parent)
    : QWidget(parent), m_dark(isDark), m_strip(new QWidget), m_stripScroll(new StripScrollArea(this)),
      m_pages(nullptr), m_placeholder(new DesktopSheetPlaceholder)
{
    setObjectName(QStringLiteral("PenviraDesktopSheetPanelHost"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_strip->setObjectName(QStringLiteral("desktopSheetTabStrip"));
    auto *row = new QHBoxLayout(m_strip);
    row->setContentsMargins(stripPadX, stripPadY, stripPadX, stripPadY);
    row->setSpacing(stripGap);
    // The stretch stays last and holds the chips to the left; sync() inserts them in front of it.
    row->addStretch();
    m_stripScroll->setFrameShape(QFrame::NoFrame);
    // The hidden bar still holds the scroll position, which the wheel and ensureWidgetVisible()
    // change.
    m_stripScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_stripScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_stripScroll->setWidgetResizable(true);
    m_stripScroll->setAutoFillBackground(false);
    m_stripScroll->viewport()->setAutoFillBackground(false);
    m_stripScroll->setWidget(m_strip);
    m_strip->setAutoFillBackground(false);   // the panel's colour shows behind the chips
    m_stripScroll->hide();
    column->addWidget(m_stripScroll);

    auto *area = new QWidget(this);
    m_pages = new QStackedLayout(area);
    // The placeholder stays in the stack for good and is shown again when the last tab closes.
    m_pages->addWidget(m_placeholder);
    column->addWidget(area, 1);

    auto *next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    // Qt reports Tab with Shift held as Key_Backtab, so the backward shortcut has to name that
    // key.
    auto *previous = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), this);
    for (auto [shortcut, step] : {std::pair{next, 1}, std::pair{previous, -1}}) {
        // The shortcuts work only while the focus is in this panel, leaving Ctrl+Tab free
        // elsewhere in the window.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [step = step] {
            Controller &c = Controller::instance();
            // Adding the count before the remainder wraps backwards: from tab 0 of 3, a step of -1
            // gives 2. The check also keeps an empty list from dividing by zero.
            if (c.count() > 1)
                c.select((c.selectedIndex() + step + c.count()) % c.count());
        });
    }

    Controller &controller = Controller::instance();
    // Connected before the panel is announced, so a change signalled while attaching already
    // reaches sync().
    connect(&controller, &Controller::changed, this, &PenviraDesktopSheetPanelHost::sync);
    controller.setPanelAttached(this, true);
}

PenviraDesktopSheetPanelHost::~PenviraDesktopSheetPanelHost()
{
    Controller &controller = Controller::instance();
    // Must come before detaching: a change signalled from there would otherwise run sync() on a
    // panel that is being destroyed.
    disconnect(&controller, nullptr, this, nullptr);
    controller.setPanelAttached(this, false);
}

void PenviraDesktopSheetPanelHost::setDark(bool dark)
{
    if (m_dark == dark)
        return;
    m_dark = dark;
    // The cast holds because sync() is the only place that fills the map, and it stores just this
    // page type. A pointer is null if its page was deleted elsewhere.
    for (const QPointer<QWidget> &page : std::as_const(m_pageById)) {
        if (page)
            static_cast<DesktopStackedSheetPage *>(page.data())->setDark(dark);
    }
    for (auto *chip : m_strip->findChildren<DesktopSheetTabChip *>())
        chip->setDark(dark);
    emit darkChanged(dark);
}

QWidget *PenviraDesktopSheetPanelHost::currentPage() const
{
    // The placeholder is no tab, so callers get null while it shows.
    QWidget *current = m_pages->currentWidget();
    return current == m_placeholder ? nullptr : current;
}

QWidget *PenviraDesktopSheetPanelHost::tabStrip() const
{
    return m_stripScroll;
}

// Brings pages first and chips second into line with the controller. It can run after any change,
// as it compares ids instead of relying on what happened.
void PenviraDesktopSheetPanelHost::sync()
{
    const Controller &controller = Controller::instance();
    // A copy of the list, so the loops below do not depend on the controller's own container.
    const std::vector<Controller::Entry> entries = controller.entries();

    // Pages of closed tabs go (later: the close may come from a click inside the page).
    for (auto it = m_pageById.begin(); it != m_pageById.end();) {
        const bool open = std::any_of(entries.begin(), entries.end(), [&it](const auto &e) { return e->id == it.key(); });
        if (open) {
            ++it;
            continue;
        }
        if (QWidget *page = it.value()) {
            // Taking the page out of the layout does not hide or delete it, hence the two further
            // steps.
            m_pages->removeWidget(page);
            page->hide();
            page->deleteLater();
        }
        // erase() returns the next position; advancing the old iterator would be invalid.
        it = m_pageById.erase(it);
    }
    for (const Controller::Entry &entry : entries) {
        // Pages of tabs that stay open are left alone, which keeps their scroll position, input
        // and inner navigation.
        if (!m_pageById.contains(entry->id)) {
            auto *page = new DesktopStackedSheetPage(entry, m_dark, nullptr);
            m_pages->addWidget(page);
            m_pageById.insert(entry->id, page);
        }
    }
    // With tabs open, the controller's selected index must lie within the list; it is used here
    // without a check.
    if (entries.empty())
        m_pages->setCurrentWidget(m_placeholder);
    else if (QWidget *page = m_pageById.value(entries[size_t(controller.selectedIndex())]->id))
        m_pages->setCurrentWidget(page);

    // The strip: the same tabs only change their selection (animated); any other change
    // builds the chips again (a handful at most).
    auto *row = static_cast<QHBoxLayout *>(m_strip->layout());
    const QList<DesktopSheetTabChip *> chips = m_strip->findChildren<DesktopSheetTabChip *>(Qt::FindDirectChildrenOnly);
    // The sizes are compared first because std::equal() walks the chips for as many steps as there
    // are entries. Order counts too, so moved tabs also build new chips.
    const bool sameTabs = chips.size() == qsizetype(entries.size())
                          && std::equal(entries.begin(), entries.end(), chips.begin(), [](const auto &e, const auto *chip) {
                                 return chip->property("entryId").toString() == e->id;
                             });
    m_stripScroll->setVisible(entries.size() > 1);
    if (!sameTabs) {
        // This also runs when one tab or none is left, so a single tab keeps no chip behind the
        // hidden strip.
        for (auto *chip : chips) {
            row->removeWidget(chip);
            chip->hide();
            chip->deleteLater();
        }
    }
    if (entries.size() <= 1)
        return;
    DesktopSheetTabChip *selectedChip = nullptr;
    for (size_t i = 0; i < entries.size(); ++i) {
        const bool selected = int(i) == controller.selectedIndex();
        DesktopSheetTabChip *chip = sameTabs ? chips[qsizetype(i)] : nullptr;
        if (chip != nullptr) {
            // Keeping the chip lets its selection colour fade and preserves its keyboard focus.
            chip->setSelected(selected);
        } else {
            chip = new DesktopSheetTabChip(m_dark, entries[i]->title, selected, entries[i]->isDismissible, m_strip);
            chip->setObjectName(QStringLiteral("desktopSheetTab_%1").arg(i));
            chip->setProperty("entryId", entries[i]->id);
            row->insertWidget(int(i), chip);
            // A position is enough here: the chips are built anew when the ids or their order
            // change, so the index stays that of this tab.
            const int index = int(i);
            connect(chip, &DesktopSheetTabChip::tapped, this, [index] { Controller::instance().select(index); });
            connect(chip, &DesktopSheetTabChip::closeClicked, this, [index] {
                Controller &c = Controller::instance();
                // Reads the list at the time of the click and checks the index against it. The
                // local copy also keeps the entry's handle while it is being closed.
                const auto now = c.entries();
                // The sheet's content has a say before its tab goes; if dismissal is not allowed,
                // the click does nothing.
                if (index < int(now.size()) && VelkaroBottomSheet::mayDismiss(now[size_t(index)]->child))
                    c.closeEntry(now[size_t(index)].get());
            });
        }
        if (selected)
            selectedChip = chip;
    }
    // The strip has no height of its own to follow, so it is set from the chip: its height plus 8
    // above and 8 below.
    m_stripScroll->setFixedHeight(selectedChip->sizeHint().height() + 2 * stripPadY);
    // Queued so that the layout has placed new chips before the strip scrolls to one. By then
    // another sync() may have replaced the chip, hence the guarded pointers.
    QMetaObject::invokeMethod(this, [scroll = QPointer<QScrollArea>(m_stripScroll), chip = QPointer<QWidget>(selectedChip)] {
        if (scroll && chip)
            scroll->ensureWidgetVisible(chip, stripPadX, 0);
    }, Qt::QueuedConnection);
}

// --- DesktopSheetTabChip ------------------------------------------------------------------

DesktopSheetTabChip::DesktopSheetTabChip(bool isDark, QString title, bool selected, bool closable, QWidget *parent)
    : QWidget(parent), m_dark(isDark), m_title(std::move(title)), m_selected(selected), m_closable(closable),
      m_selection(new QVariantAnimation(this))
{
    // Reachable with the Tab key, but a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(m_title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_selection->setDuration(VelkaroTheme::animationMs(std::chrono::milliseconds(180)));
    m_selection->setEasingCurve(VelkaroTheme::easeOut());
    // Start and end are equal at first, so a new chip appears in its final state without a
    // transition.
    m_selection->setStartValue(selected ? 1.0 : 0.0);
    m_selection->setEndValue(selected ? 1.0 : 0.0);
    connect(m_selection, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void DesktopSheetTabChip::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    // Read before the animation is changed. If the selection turns back while the value is at 0.6,
    // the fade goes on from 0.6 instead of jumping to an end.
    const QVariant now = m_selection->currentValue();
    const qreal from = now.isValid() ? now.toDouble() : (selected ? 0.0 : 1.0);
    m_selection->stop();
    m_selection->setStartValue(from);
    m_selection->setEndValue(selected ? 1.0 : 0.0);
    m_selection->start();
    // The selected caption is bolder and so usually wider; the layout has to ask for the size
    // again.
    updateGeometry();
}

void DesktopSheetTabChip::setDark(bool dark)
{
    if (m_dark != dark) {
        m_dark = dark;
        update();
    }
}

QFont DesktopSheetTabChip::titleFont() const
{
    return VelkaroTheme::font(captionPixels, m_selected ? 700 : 500);
}

QString DesktopSheetTabChip::elidedTitle() const
{
    // Measured in the current weight, so a title that just fits in 500 may be shortened in 700.
    // Painting and sizeHint() both call this and therefore agree.
    return QFontMetrics(titleFont()).elidedText(m_title, Qt::ElideRight, m_closable ? captionWidthWithCross : captionWidth);
}

QSize DesktopSheetTabChip::sizeHint() const
{
    const QFontMetrics metrics(titleFont());
    // A caption of 100 gives 12 + 15 + 6 + 100 + 12 = 145, and 163 with a cross. The height is at
    // least 16 + 15 = 31 and grows with the font.
    int width = chipPadX + chipGlyph + chipGap + metrics.horizontalAdvance(elidedTitle()) + chipPadX;
    if (m_closable)
        width += chipGap + chipCross;
    return QSize(width, 2 * chipPadY + std::max({chipGlyph, metrics.height(), chipCross}));
}

QRect DesktopSheetTabChip::closeRect() const
{
    // The empty rectangle contains no point, so a press on a chip without a cross never counts as
    // one on it.
    if (!m_closable)
        return {};
    // A little larger than the cross, so it is easy to hit.
    return QRect(width() - chipPadX - chipCross - 3, (height() - chipCross) / 2 - 3, chipCross + 6, chipCross + 6);
}

void DesktopSheetTabChip::paintEvent(QPaintEvent *)
{
    // The two colours are opposites. Selection fades the chip from a faint tint of the ink to
    // solid ink, and its content to the surface colour, so the text stays readable on it.
    const QColor ink = VelkaroTheme::ink(!m_dark);
    const QColor surface = VelkaroTheme::ink(m_dark);
    const qreal s = m_selection->currentValue().isValid() ? m_selection->currentValue().toDouble() : (m_selected ? 1.0 : 0.0);
    const QColor background = blend(VelkaroTheme::withAlpha(ink, 0.04), ink, s);
    const QColor content = blend(m_dark ? QColor::fromRgba(0xB3FFFFFFu) : QColor::fromRgba(0x8A000000u), surface, s);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), chipRadius, chipRadius);
    painter.fillPath(shape, background);
    // Pressing wins over hovering; the two tints are never laid on top of each other.
    if (m_pressed)
        painter.fillPath(shape, VelkaroTheme::withAlpha(ink, 0.12));
    else if (m_hovered)
        painter.fillPath(shape, VelkaroTheme::withAlpha(ink, 0.07));
    if (hasFocus())
        paintFocusRing(painter, rect(), chipRadius, this);

    int x = chipPadX;
    paintIcon(painter, QRectF(x, (height() - chipGlyph) / 2.0, chipGlyph, chipGlyph), stackedCards, chipGlyph, content);
    x += chipGlyph + chipGap;
    painter.setFont(titleFont());
    painter.setPen(content);
    const QString caption = elidedTitle();
    // The weight changes at once while the colours still fade, so the width is measured in the
    // same font that draws the text.
    const int captionAdvance = QFontMetrics(titleFont()).horizontalAdvance(caption);
    painter.drawText(QRect(x, 0, captionAdvance, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
    if (m_closable) {
        const QRectF cross(width() - chipPadX - chipCross, (height() - chipCross) / 2.0, chipCross, chipCross);
        paintIcon(painter, cross, VelkaroIcons::close, chipCross, content);
    }
}

void DesktopSheetTabChip::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void DesktopSheetTabChip::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void DesktopSheetTabChip::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    // Where the press began decides what a release can do: both must fall on the cross to close.
    // Pressing the cross and sliding off it does nothing.
    m_pressOnClose = closeRect().contains(event->position().toPoint());
    update();
    event->accept();
}

void DesktopSheetTabChip::mouseReleaseEvent(QMouseEvent *event)
{
    // A release counts only after a left press on this chip.
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    update();
    const QPoint at = event->position().toPoint();
    // The cross closes without selecting; a click elsewhere on the chip selects.
    if (m_pressOnClose) {
        // The signals come last, after the pressed state is reset, because their receivers may
        // take this chip out of the strip.
        if (closeRect().contains(at))
            emit closeClicked();
    } else if (rect().contains(at)) {
        emit tapped();
    }
}

void DesktopSheetTabChip::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit tapped();
        return;
    case Qt::Key_Delete:
        // On a tab that cannot be closed, Delete goes on to the base class like an unused key.
        if (m_closable) {
            emit closeClicked();
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void DesktopSheetTabChip::changeEvent(QEvent *event)
{
    // The size hint depends on text measurements, so a new font needs a new layout.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

// --- DesktopSheetPlaceholder --------------------------------------------------------------

DesktopSheetPlaceholder::DesktopSheetPlaceholder(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DesktopSheetPlaceholder"));
}

void DesktopSheetPlaceholder::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The first byte is the alpha: 0x3D is about 24 % white on dark, 0x42 about 26 % black on
    // light.
    const QColor colour = !VelkaroTheme::isLight(this) ? QColor::fromRgba(0x3DFFFFFFu) : QColor::fromRgba(0x42000000u);
    // Half of 44 is taken off the centre, which keeps the glyph in the middle at any panel size.
    const QRectF glyph(QRectF(rect()).center() - QPointF(22, 22), QSizeF(44, 44));
    paintIcon(painter, glyph, windowSidebar, 44, colour);
}

// --- PenviraDesktopLayout -----------------------------------------------------------------

QColor PenviraDesktopLayout::hairlineColor(const QWidget *context)
{
    // An alpha of 0x1F is about 12 %, so the line tints whatever lies beneath it instead of
    // covering it.
    return !VelkaroTheme::isLight(context) ? QColor::fromRgba(0x1FFFFFFFu) : QColor::fromRgba(0x1F000000u);
}
