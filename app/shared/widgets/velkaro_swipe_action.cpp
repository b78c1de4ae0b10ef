/*
 * Shows a row that slides sideways over a painted strip and runs the leading or trailing action
 * when it is let go far or fast enough. Drag callbacks from the tap widget pass through the static
 * rules, which work out the offset and the outcome, and setOffset() then moves the row and
 * repaints the strip in the gap. After each release a controller drives the same offset back to
 * zero. The context menu offers the same actions without any dragging.
 */
#include "shared/widgets/velkaro_swipe_action.h"

#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/widgets/velkaro_animation.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_theme.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The row's own background: the surface colour, so it hides the strip behind it.
class RowSurface final : public QWidget {
public:
    explicit RowSurface(QWidget *child)
    {
        // Adding the child to this layout also makes this widget its parent, and so its owner.
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(child);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), VelkaroTheme::surfaceColor(this));
    }
};

} // namespace

// The row is wrapped in an opaque surface and then in a tap widget, and it is the tap widget that
// moves. Both actions are optional; the keyboard focus is turned on when there is either a tap
// action or a swipe action to reach.
VelkaroSwipeAction::VelkaroSwipeAction(QWidget *child, std::optional<VelkaroSwipeSpec> leading,
                                       std::optional<VelkaroSwipeSpec> trailing, std::function<void()> onTap,
                                       QMarginsF margin, QWidget *parent)
    : QWidget(parent), m_leading(std::move(leading)), m_trailing(std::move(trailing)), m_margin(margin),
      m_surface(new RowSurface(child)), m_return(new VelkaroController(std::chrono::milliseconds(320), this)),
      m_iconScale(std::make_unique<Implicit<qreal>>(this, std::chrono::milliseconds(180), VelkaroTheme::easeOutBack(), 1.0))
{
    setObjectName(QStringLiteral("velkaroSwipeAction"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_row = new VelkaroTap(m_surface, this);
    m_row->setObjectName(QStringLiteral("swipeRow"));
    if (onTap)
        m_row->setOnTap(std::move(onTap));
    else if (m_leading || m_trailing)
        m_row->setFocusPolicy(Qt::StrongFocus);   // for the context menu by keyboard
    m_row->setOnHorizontalDragStart([this](const VelkaroTap::DragDetails &) { dragStart(); });
    m_row->setOnHorizontalDragUpdate([this](const VelkaroTap::DragDetails &d) { dragUpdate(d.delta); });
    m_row->setOnHorizontalDragEnd([this](const VelkaroTap::DragDetails &d) { dragEnd(d.velocity); });
    m_row->installEventFilter(this);

    connect(m_return, &VelkaroController::valueChanged, this, [this](qreal t) {
        static const QEasingCurve curve = VelkaroTheme::easeOutCubic();
        // Scales the offset at release by what is left of the eased progress: from 100, an eased
        // value of 0.75 puts the row at 25, and a value of 1 puts it at 0.
        setOffset(m_returnFrom * (1 - curve.valueForProgress(t)));
    });
}

VelkaroSwipeAction::~VelkaroSwipeAction() = default;

// --- rules ---------------------------------------------------------------------------------

qreal VelkaroSwipeAction::dragTo(qreal offset, qreal delta, bool hasLeading, bool hasTrailing, qreal threshold)
{
    qreal x = offset + delta;
    // Crossing zero towards a side with no action stops at zero: from 10, a drag of -30 without a
    // trailing action gives 0, not -20.
    if ((x > 0 && !hasLeading) || (x < 0 && !hasTrailing))
        x = 0;
    // Only the part past the threshold is scaled, and copysign keeps the direction. From 80, a
    // drag of 32 reaches 112, which becomes 92 + 20 * 0.35 = 99; the mirrored drag gives -99.
    if (std::abs(x) > threshold)
        x = std::copysign((std::abs(x) - threshold) * 0.35 + threshold, x);
    return x;
}

// Distance counts from the threshold itself, while speed must exceed the fling limit. An offset of
// 30 released at 1500 runs the leading action. So does an offset of 95 released at -1500, because
// the leading side is tested first.
VelkaroSwipeAction::Outcome VelkaroSwipeAction::releaseOutcome(qreal offset, qreal velocity, bool hasLeading,
                                                               bool hasTrailing, qreal threshold)
{
    if (hasLeading && (offset >= threshold || velocity > flingVelocity))
        return Outcome::Leading;
    if (hasTrailing && (offset <= -threshold || velocity < -flingVelocity))
        return Outcome::Trailing;
    return Outcome::None;
}

// Share of the threshold covered, the same for both directions and capped at 1: an offset of -46
// with a threshold of 92 gives 0.5.
qreal VelkaroSwipeAction::progressFor(qreal offset, qreal threshold)
{
    return qBound(0.0, std::abs(offset) / threshold, 1.0);
}

// --- gestures ------------------------------------------------------------------------------

bool VelkaroSwipeAction::isReturning() const
{
    return m_return->isAnimating();
}

// Replaces the actions but leaves the offset alone; settle() is what puts a row back. The focus
// policy is changed only when there is no tap action, which needs the focus whatever the swipe
// actions are.
void VelkaroSwipeAction::setActions(std::optional<VelkaroSwipeSpec> leading, std::optional<VelkaroSwipeSpec> trailing)
{
    m_leading = std::move(leading);
    m_trailing = std::move(trailing);
    if (!m_row->hasTapAction())
        m_row->setFocusPolicy(m_leading || m_trailing ? Qt::StrongFocus : Qt::NoFocus);
    update();
}

void VelkaroSwipeAction::settle()
{
    // Stopped first, because a running return would go on setting the offset after it had been
    // cleared.
    m_return->stop();
    m_armed = false;
    if (m_offset != 0)
        setOffset(0);
}

void VelkaroSwipeAction::dragStart()
{
    // A row caught on its way back stays where it is.
    m_return->stop();
    m_armed = false;
}

void VelkaroSwipeAction::dragUpdate(qreal delta)
{
    const qreal x = dragTo(m_offset, delta, m_leading.has_value(), m_trailing.has_value(), m_threshold);
    // Compared after the resistance is applied. That does not affect arming, since a scaled offset
    // still lies beyond the threshold.
    const bool armed = std::abs(x) >= m_threshold;
    // Acts on the crossing alone, in either direction, so the click and the icon's change of size
    // happen once per crossing and not on every move.
    if (armed != m_armed) {
        Platform::haptics().selectionClick();
        m_armed = armed;
        m_iconScale->animateTo(armed ? 1.18 : 1.0);
    }
    setOffset(x);
}

void VelkaroSwipeAction::dragEnd(qreal velocity)
{
    // The action runs before the return starts, and members are used after its callback comes
    // back. The callback must therefore not delete this widget directly; deleteLater() is fine.
    switch (releaseOutcome(m_offset, velocity, m_leading.has_value(), m_trailing.has_value(), m_threshold)) {
    case Outcome::Leading:
        trigger(*m_leading);
        break;
    case Outcome::Trailing:
        trigger(*m_trailing);
        break;
    case Outcome::None:
        break;
    }
    // Stored before the controller is reset, because the controller's value handler computes the
    // offset from it.
    m_returnFrom = m_offset;
    m_return->setValue(0);
    m_return->forward();
    m_armed = false;
    m_iconScale->animateTo(1.0);
}

void VelkaroSwipeAction::trigger(const VelkaroSwipeSpec &spec)
{
    Platform::haptics().mediumImpact();
    if (spec.onTrigger)
        spec.onTrigger();
}

void VelkaroSwipeAction::setOffset(qreal offset)
{
    m_offset = offset;
    placeRow();
    update();
}

void VelkaroSwipeAction::placeRow()
{
    // The row keeps its full size and is only shifted, so its far end slides out past the content
    // area and the uncovered gap is exactly as wide as the offset.
    const QRect content = QRectF(rect()).marginsRemoved(m_margin).toRect();
    m_row->setGeometry(content.translated(qRound(m_offset), 0));
}

void VelkaroSwipeAction::showMenu(const QPoint &globalPosition)
{
    if (!m_leading && !m_trailing)
        return;
    QMenu menu(this);
    for (const std::optional<VelkaroSwipeSpec> *spec : {&m_leading, &m_trailing}) {
        if (*spec) {
            QAction *action = menu.addAction((*spec)->shownLabel());
            // A copy, so that the menu entry keeps its own callback even if setActions() replaces
            // the specs while the menu is open.
            const std::function<void()> onTrigger = (*spec)->onTrigger;
            connect(action, &QAction::triggered, this, [onTrigger] {
                if (onTrigger)
                    onTrigger();
            });
        }
    }
    // Blocks in a nested event loop until the menu closes, which is why the menu can live on the
    // stack.
    menu.exec(globalPosition);
}

bool VelkaroSwipeAction::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees the event before the row does. Returning true ends its handling there, so no
    // second menu can come from the row or from a parent.
    if (watched == m_row && event->type() == QEvent::ContextMenu) {
        showMenu(static_cast<QContextMenuEvent *>(event)->globalPos());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// --- layout and painting -------------------------------------------------------------------

QSize VelkaroSwipeAction::sizeHint() const
{
    const QSize row = m_row->sizeHint();
    return QSize(qCeil(row.width() + m_margin.left() + m_margin.right()),
                 qCeil(row.height() + m_margin.top() + m_margin.bottom()));
}

QSize VelkaroSwipeAction::minimumSizeHint() const
{
    const QSize row = m_row->minimumSizeHint();
    return QSize(qCeil(row.width() + m_margin.left() + m_margin.right()),
                 qCeil(row.height() + m_margin.top() + m_margin.bottom()));
}

bool VelkaroSwipeAction::hasHeightForWidth() const
{
    return m_row->hasHeightForWidth();
}

// The row is asked about the width it will really get: at 320 with side margins of 16 it is asked
// about 288, and the top and bottom margins are added to its answer.
int VelkaroSwipeAction::heightForWidth(int width) const
{
    const int inner = width - qRound(m_margin.left() + m_margin.right());
    return m_row->heightForWidth(inner) + qRound(m_margin.top() + m_margin.bottom());
}

void VelkaroSwipeAction::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeRow();
}

void VelkaroSwipeAction::paintEvent(QPaintEvent *)
{
    // At rest the row covers the whole content area, so there is no strip to draw.
    if (m_offset == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF content = QRectF(rect()).marginsRemoved(m_margin);
    if (m_offset > 0 && m_leading)
        paintReveal(painter, *m_leading, QRectF(content.left(), content.top(), m_offset, content.height()), true,
                    m_iconScale->value());
    if (m_offset < 0 && m_trailing)
        paintReveal(painter, *m_trailing,
                    QRectF(content.right() + m_offset, content.top(), -m_offset, content.height()), false,
                    m_iconScale->value());
}

// Draws the strip's background at full strength, then the icon and label, which fade in with the
// drag. The save and restore pair keeps the clip, opacity and font from reaching the caller's
// painter.
void VelkaroSwipeAction::paintReveal(QPainter &painter, const VelkaroSwipeSpec &spec, const QRectF &strip,
                                     bool leading, qreal iconScale)
{
    const bool light = VelkaroTheme::isLight(this);
    const QColor background = spec.backgroundColor.value_or(VelkaroTheme::ink(light));
    const QColor foreground = spec.foregroundColor.value_or(VelkaroTheme::ink(!light));
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(strip, m_radius, m_radius);
    painter.setClipPath(clip);
    VelkaroPaint::fillPath(painter, clip, background);

    // Laid out at its natural width from the strip's own side, and cut by the strip's edge.
    const QFont font = VelkaroTheme::font(13, 700, -0.1);
    const QFontMetricsF metrics(font);
    const QString text = spec.shownLabel();
    // Side space, icon, gap, label and side space again. A label 30 wide gives 96, so in a
    // trailing strip ending at 300 the icon starts at 300 - 96 + 20 = 224 and the label spans 250
    // to 280, leaving 20 at the edge.
    const qreal contentWidth = 20 + 18 + 8 + metrics.horizontalAdvance(text) + 20;
    const qreal left = leading ? strip.left() + 20 : strip.right() - contentWidth + 20;
    const qreal middle = strip.center().y();
    // Set after the background is filled, so only what follows is faded.
    painter.setOpacity(progressFor(m_offset, m_threshold));
    paintIcon(painter, QRectF(left, middle - 9, 18, 18), spec.shownIcon(), 18, foreground, spec.iconRotation,
              iconScale);
    painter.setFont(font);
    painter.setPen(foreground);
    // 26 is the icon's 18 plus the gap of 8. The vertical term centres the text: with an ascent of
    // 12 and a descent of 4 the baseline sits 4 below the middle.
    painter.drawText(QPointF(left + 26, middle + (metrics.ascent() - metrics.descent()) / 2), text);
    painter.restore();
}
