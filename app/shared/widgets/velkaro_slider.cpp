/*
 * Draws and runs two controls: a row of text segments with a pill that slides to the selected one,
 * and a track with a thumb for a number between two bounds. Neither changes its own value on user
 * input: mouse and keys lead to choose or change, which call the owner's callback, and the owner
 * answers with setSelectedIndex or setValue, which move the picture. Painting reads animated
 * values, so a selection glides to its new place. The number slider shows its label in a separate
 * layer, because the label stands above the widget's own bounds.
 */
#include "shared/widgets/velkaro_slider.h"

#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/widgets/floating_layer.h"
#include "shared/widgets/velkaro_animation.h"
#include "shared/widgets/velkaro_focus.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_theme.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Used when there is neither a fixed item width nor a known room to share, as in sizeHint: three
// items then ask for 240 pixels.
constexpr qreal unboundedItemWidth = 80;

qreal lerp(qreal from, qreal to, qreal t)
{
    return from + (to - from) * t;
}

} // namespace

// What one segment animates: its hover tint, how selected it looks and its press scale.
struct VelkaroSlider::Segment {
    Segment(QWidget *owner, bool selected)
        : hover(owner, std::chrono::milliseconds(200), VelkaroTheme::easeOut(), 0.0),
          selection(owner, std::chrono::milliseconds(250), VelkaroTheme::easeInOut(), selected ? 1.0 : 0.0),
          scale(owner, std::chrono::milliseconds(150), VelkaroTheme::easeOut(), 1.0)
    {
    }
    Implicit<qreal> hover;
    Implicit<qreal> selection;
    Implicit<qreal> scale;
};

// --- VelkaroSlider -------------------------------------------------------------------------

VelkaroSlider::VelkaroSlider(QStringList items, int selectedIndex, std::function<void(int)> onChanged,
                             std::optional<qreal> itemWidth, qreal height, qreal borderRadius, QWidget *parent)
    : VelkaroControl(parent), m_items(std::move(items)), m_selected(selectedIndex), m_onChanged(std::move(onChanged)),
      m_itemWidth(itemWidth), m_height(height), m_radius(borderRadius)
{
    build();
}

VelkaroSlider::VelkaroSlider(QStringList items, int selectedIndex, std::function<void(int)> onChanged, Shape shape,
                             QWidget *parent)
    : VelkaroControl(parent), m_items(std::move(items)), m_selected(selectedIndex), m_onChanged(std::move(onChanged)),
      m_height(52), m_radius(16), m_shape(shape)
{
    build();
}

// Defaulted here, where Segment is a complete type, because the unique pointers need its
// definition to delete it.
VelkaroSlider::~VelkaroSlider() = default;

// Both constructors end here, after the members that the size policy and the pill depend on are
// set. The segments are made once, one for each item, and the rest of the class indexes them in
// step with m_items.
void VelkaroSlider::build()
{
    setObjectName(QStringLiteral("velkaroSlider"));
    setMouseTracking(true);
    setSizePolicy(m_itemWidth ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_pill = std::make_unique<Implicit<QRectF>>(this, std::chrono::milliseconds(300), VelkaroTheme::easeInOutCubic());
    for (int i = 0; i < m_items.size(); ++i)
        m_segments.push_back(std::make_unique<Segment>(this, i == m_selected));
    // Jumps so that the pill does not slide in from an empty rectangle; resizeEvent places it
    // again when the layout gives the real width.
    m_pill->jumpTo(targetPill());
}

// A fixed item width wins over the available room, and the count is checked before the division.
// With 300 pixels and three items a segment is 100 wide.
qreal VelkaroSlider::segmentWidth(std::optional<qreal> itemWidth, std::optional<qreal> available, int count)
{
    if (itemWidth)
        return *itemWidth;
    if (count <= 0)
        return 0;
    return available ? *available / count : unboundedItemWidth;
}

// The pill lies 4 pixels inside the slider, so its corner is 4 less to stay concentric, but no
// less than 4 or the slider's own radius if that is smaller. A radius of 16 gives 12, 6 gives 4
// and 3 gives 3.
qreal VelkaroSlider::pillRadius(qreal borderRadius)
{
    return qBound(qMin(4.0, borderRadius), borderRadius - 4, borderRadius);
}

// Leaves 4 pixels free on each side of the segment: index 1 with segments 100 wide and a height of
// 52 gives x 104, y 4, width 92 and height 44.
QRectF VelkaroSlider::pillRect(int index, qreal segmentWidth, qreal height)
{
    return QRectF(index * segmentWidth + 4, 4, segmentWidth - 8, height - 8);
}

qreal VelkaroSlider::currentSegmentWidth() const
{
    return segmentWidth(m_itemWidth, qreal(width()), int(m_items.size()));
}

// An index outside the items means no selection and gives an empty rectangle, which paintEvent
// does not draw.
QRectF VelkaroSlider::targetPill() const
{
    if (m_selected < 0 || m_selected >= m_items.size())
        return QRectF();
    return pillRect(m_selected, currentSegmentWidth(), m_height);
}

QRectF VelkaroSlider::currentPillRect() const
{
    return m_pill->value();
}

// The owner's way to move the selection; it does not call m_onChanged, so answering the callback
// with it cannot loop.
void VelkaroSlider::setSelectedIndex(int index)
{
    if (index == m_selected)
        return;
    m_selected = index;
    for (size_t i = 0; i < m_segments.size(); ++i)
        m_segments[i]->selection.animateTo(int(i) == index ? 1.0 : 0.0);
    m_pill->animateTo(targetPill());
    // The hover tint depends on which segment is selected, so it is worked out again: a segment
    // selected under the pointer loses its tint.
    setHovered(m_hovered);
    update();
}

// Follows the segment's selection animation, so the label changes colour gradually. The index must
// be that of an existing segment, as it is not checked here.
QColor VelkaroSlider::labelColor(int index) const
{
    const bool light = VelkaroTheme::isLight(this);
    const QColor unselected = light ? QColor(m_shape.unselectedLight) : VelkaroTheme::withAlpha(Qt::white, 0.45);
    const QColor selected = VelkaroTheme::ink(!light);
    return VelkaroTheme::mix(unselected, selected, m_segments[size_t(index)]->selection.value());
}

QSize VelkaroSlider::sizeHint() const
{
    const int count = int(m_items.size());
    return QSize(qCeil(segmentWidth(m_itemWidth, std::nullopt, count) * count), qCeil(m_height));
}

// Without a fixed item width the slider may shrink to 8 pixels a segment, and paintEvent shortens
// the labels to fit.
QSize VelkaroSlider::minimumSizeHint() const
{
    return m_itemWidth ? sizeHint() : QSize(8 * int(m_items.size()), qCeil(m_height));
}

std::optional<int> VelkaroSlider::segmentAt(QPointF position) const
{
    const qreal segment = currentSegmentWidth();
    if (segment <= 0 || position.y() < 0 || position.y() > m_height)
        return std::nullopt;
    // Rounding down matters left of the widget: x of -5 with segments 100 wide gives -1 and is
    // refused, where a plain cast to int would give segment 0.
    const int index = int(std::floor(position.x() / segment));
    if (index < 0 || index >= m_items.size())
        return std::nullopt;
    return index;
}

void VelkaroSlider::setHovered(std::optional<int> index)
{
    m_hovered = index;
    // The selected segment gets no tint even under the pointer. With no hovered index the
    // comparison fails for every segment, so all tints fade out.
    for (size_t i = 0; i < m_segments.size(); ++i)
        m_segments[i]->hover.animateTo(m_hovered == int(i) && int(i) != m_selected ? 1.0 : 0.0);
    setCursor(index ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// Reports the choice but leaves m_selected alone until the owner calls setSelectedIndex. The range
// check also serves the keys, which pass a neighbour unchecked: Left on segment 0 asks for -1 and
// nothing happens.
void VelkaroSlider::choose(int index)
{
    if (index == m_selected || index < 0 || index >= m_items.size())
        return;
    Platform::haptics().selectionClick();
    if (m_onChanged)
        m_onChanged(index);
}

void VelkaroSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QColor ink = VelkaroTheme::destructiveColor(this);
    const qreal segment = currentSegmentWidth();
    const qreal pillCorner = m_shape.expanded ? 12 : pillRadius(m_radius);

    painter.setPen(Qt::NoPen);
    if (!currentPillRect().isEmpty()) {
        painter.setBrush(ink);
        VelkaroPaint::drawRoundedRect(painter, currentPillRect(), pillCorner, pillCorner);
    }
    for (int i = 0; i < m_items.size(); ++i) {
        const Segment &state = *m_segments[size_t(i)];
        const QRectF box(i * segment, 0, segment, m_height);
        if (state.hover.value() > 0) {
            painter.setBrush(VelkaroTheme::withAlpha(ink, 0.03 * state.hover.value()));
            VelkaroPaint::drawRoundedRect(painter, box, m_radius, m_radius);
        }
        const qreal t = state.selection.value();
        // Size and weight grow with the selection: halfway, at t 0.5, the label has size 15.25 and
        // weight 600.
        const QFont font = VelkaroTheme::font(lerp(15, 15.5, t), int(std::lround(lerp(500, 700, t))), lerp(-0.3, -0.4, t));
        painter.save();
        // Moving the origin to the centre and back makes the press scale shrink the label about
        // its middle instead of the widget's corner.
        painter.translate(box.center());
        painter.scale(state.scale.value(), state.scale.value());
        painter.translate(-box.center());
        painter.setFont(font);
        painter.setPen(labelColor(i));
        const QFontMetricsF metrics(font);
        painter.drawText(box, Qt::AlignCenter, metrics.elidedText(m_items.at(i), Qt::ElideRight, box.width() - 8));
        painter.restore();
    }
    if (showsFocusRing())
        paintFocusRing(painter, QRectF(rect()), m_radius, this);
}

void VelkaroSlider::mouseMoveEvent(QMouseEvent *event)
{
    const std::optional<int> index = segmentAt(event->position());
    if (index != m_hovered)
        setHovered(index);
    VelkaroControl::mouseMoveEvent(event);
}

void VelkaroSlider::mousePressEvent(QMouseEvent *event)
{
    VelkaroControl::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = segmentAt(event->position());
    if (m_pressed)
        m_segments[size_t(*m_pressed)]->scale.animateTo(0.96);
}

// A click counts only when the button comes up over the segment it went down on; dragging off it
// cancels the choice. The pressed index is cleared first and the scale goes back to 1 in either
// case.
void VelkaroSlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const std::optional<int> pressed = std::exchange(m_pressed, std::nullopt);
    if (pressed)
        m_segments[size_t(*pressed)]->scale.animateTo(1.0);
    if (pressed && segmentAt(event->position()) == pressed)
        choose(*pressed);
}

void VelkaroSlider::leaveEvent(QEvent *event)
{
    setHovered(std::nullopt);
    VelkaroControl::leaveEvent(event);
}

void VelkaroSlider::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        choose(m_selected - 1);
        return;
    case Qt::Key_Right:
        choose(m_selected + 1);
        return;
    case Qt::Key_Home:
        choose(0);
        return;
    case Qt::Key_End:
        choose(int(m_items.size()) - 1);
        return;
    default:
        // Other keys go straight to QWidget, which ignores them so that the parent can have them.
        QWidget::keyPressEvent(event);
    }
}

void VelkaroSlider::resizeEvent(QResizeEvent *event)
{
    VelkaroControl::resizeEvent(event);
    // Jumps, as the pill must stay on its segment while the width changes, not trail behind it.
    m_pill->jumpTo(targetPill());
}

VelkaroSliderExpanded::VelkaroSliderExpanded(QStringList items, int selectedIndex, std::function<void(int)> onChanged,
                                             QWidget *parent)
    : VelkaroSlider(std::move(items), selectedIndex, std::move(onChanged), Shape{true, 0xFF686868}, parent)
{
}

// --- VelkaroContinuousSlider ---------------------------------------------------------------

namespace {

// Room beside the track for the thumb, which a widget cannot draw beyond its bounds.
constexpr qreal thumbRoom = 15;
constexpr qreal trackHeight = 6;

} // namespace

// At least one division is kept because keyPressEvent divides the range by it; with one, a drag
// can give just the two ends.
VelkaroContinuousSlider::VelkaroContinuousSlider(qreal value, qreal min, qreal max, int divisions,
                                                 std::function<void(qreal)> onChanged,
                                                 std::function<QString(qreal)> labelBuilder, QWidget *parent)
    : VelkaroControl(parent), m_value(value), m_min(min), m_max(max), m_divisions(qMax(1, divisions)),
      m_onChanged(std::move(onChanged)), m_labelBuilder(std::move(labelBuilder)),
      m_activation(new VelkaroController(std::chrono::milliseconds(100), this))
{
    setObjectName(QStringLiteral("velkaroContinuousSlider"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_activation, &VelkaroController::valueChanged, this, [this] {
        update();
        if (m_bubble)
            m_bubble->update();
    });
}

VelkaroContinuousSlider::~VelkaroContinuousSlider()
{
    // The layer's paint function calls back into this slider, so it must not outlive it.
    delete m_bubble;
}

// Snaps to the nearest division: a fraction of 0.33 over 0 to 10 with 5 divisions rounds 1.65 to 2
// and gives 4. With no divisions the value is not snapped.
qreal VelkaroContinuousSlider::valueAt(qreal fraction, qreal min, qreal max, int divisions)
{
    fraction = qBound(0.0, fraction, 1.0);
    if (divisions > 0)
        fraction = std::round(fraction * divisions) / divisions;
    return min + fraction * (max - min);
}

// Centres the bubble on the thumb but keeps it within the slider, while the tip still points at
// the thumb. A 30 pixel label makes it 52 wide; with the thumb at 185 of 200 the left edge stops
// at 148 and the tip stays at 185. The inner maximum keeps the upper bound from going below 0 when
// the bubble is wider than the slider.
VelkaroContinuousSlider::Bubble VelkaroContinuousSlider::bubbleFor(qreal thumbX, qreal labelWidth, qreal sliderWidth)
{
    Bubble bubble;
    bubble.width = labelWidth + 22;
    bubble.left = qBound(0.0, thumbX - bubble.width / 2, qMax(0.0, sliderWidth - bubble.width));
    bubble.tipX = qBound(bubble.left + 8, thumbX, bubble.left + bubble.width - 8);
    return bubble;
}

// Takes the owner's value as it is, without a callback; thumbX bounds where it is drawn. The
// bubble is a layer of its own and needs its own repaint.
void VelkaroContinuousSlider::setValue(qreal value)
{
    m_value = value;
    update();
    if (m_bubble)
        m_bubble->update();
}

QRectF VelkaroContinuousSlider::trackRect() const
{
    return QRectF(thumbRoom, (height() - trackHeight) / 2, width() - 2 * thumbRoom, trackHeight);
}

qreal VelkaroContinuousSlider::thumbX() const
{
    const QRectF track = trackRect();
    // An empty range puts the thumb at the left end and avoids dividing by zero.
    const qreal t = m_max > m_min ? qBound(0.0, (m_value - m_min) / (m_max - m_min), 1.0) : 0;
    return track.left() + t * track.width();
}

qreal VelkaroContinuousSlider::activation() const
{
    return m_activation->value();
}

QString VelkaroContinuousSlider::bubbleText() const
{
    return m_labelBuilder ? m_labelBuilder(m_value) : QString::number(m_value);
}

QSize VelkaroContinuousSlider::sizeHint() const
{
    return QSize(200, 48);
}

void VelkaroContinuousSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool light = VelkaroTheme::isLight(this);
    const QColor active = VelkaroTheme::ink(light);
    const QRectF track = trackRect();
    const qreal x = thumbX();
    const qreal r = trackHeight / 2;

    painter.setPen(Qt::NoPen);
    painter.setBrush(VelkaroTheme::withAlpha(active, 0.1));
    VelkaroPaint::drawRoundedRect(painter, track, r, r);
    painter.save();
    // The filled part is the whole track drawn again but cut off at the thumb, which keeps the
    // left end round; the thumb is then drawn over the straight cut.
    painter.setClipRect(QRectF(track.left() - r, track.top(), x - track.left() + r, track.height()));
    painter.setBrush(active);
    VelkaroPaint::drawRoundedRect(painter, track, r, r);
    painter.restore();

    const qreal a = activation();
    const QPointF centre(x, track.center().y());
    painter.setBrush(active);
    painter.drawEllipse(centre, thumbRadius(a), thumbRadius(a));
    painter.setBrush(VelkaroTheme::withAlpha(VelkaroTheme::ink(!light), 0.4));
    painter.drawEllipse(centre, dotRadius(a), dotRadius(a));
    if (showsFocusRing())
        paintFocusRing(painter, QRectF(centre - QPointF(17, 17), QSizeF(34, 34)), 17, this);
}

// Runs from the layer's painter but works in the slider's coordinates: at a height of 48 the box
// spans y -30 to 2, mostly above the widget.
void VelkaroContinuousSlider::paintBubble(QPainter &painter)
{
    if (!m_dragging && activation() <= 0)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    const bool light = VelkaroTheme::isLight(this);
    const QFont font = VelkaroTheme::font(13, 700, -0.3);
    const QFontMetricsF metrics(font);
    const QString text = bubbleText();
    const qreal centreY = trackRect().center().y();
    const Bubble bubble = bubbleFor(thumbX(), metrics.horizontalAdvance(text), width());
    const QRectF box(bubble.left, centreY - 54, bubble.width, 32);
    // Fully opaque from the moment of the press, then fading with the activation once the drag
    // ends.
    painter.setOpacity(qMax(activation(), m_dragging ? 1.0 : 0.0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(VelkaroTheme::ink(light));
    VelkaroPaint::drawRoundedRect(painter, box, 10, 10);
    QPainterPath tip;
    tip.moveTo(bubble.tipX - 5, box.bottom());
    tip.lineTo(bubble.tipX + 5, box.bottom());
    tip.lineTo(bubble.tipX, box.bottom() + 7);
    tip.closeSubpath();
    painter.drawPath(tip);
    painter.setFont(font);
    painter.setPen(VelkaroTheme::ink(!light));
    painter.drawText(box, Qt::AlignCenter, text);
}

void VelkaroContinuousSlider::moveTo(qreal x)
{
    const QRectF track = trackRect();
    const qreal fraction = track.width() > 0 ? (x - track.left()) / track.width() : 0;
    change(valueAt(fraction, m_min, m_max, m_divisions));
}

// Reports a new value without storing it; the thumb stays put until the owner calls setValue.
// Moves within one division give the value already held, so they cause neither haptics nor a
// callback. The bound also catches key steps: 95 plus 10 in a range up to 100 gives 100.
void VelkaroContinuousSlider::change(qreal value)
{
    value = qBound(m_min, value, m_max);
    if (value == m_value)
        return;
    Platform::haptics().selectionClick();
    if (m_onChanged)
        m_onChanged(value);
}

void VelkaroContinuousSlider::mousePressEvent(QMouseEvent *event)
{
    VelkaroControl::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    m_activation->forward();
    // Made at the first press and kept for later drags.
    if (m_bubble == nullptr)
        m_bubble = new FloatingLayer(this, [this](QPainter &painter) { paintBubble(painter); });
    m_bubble->showOver();
    moveTo(event->position().x());
}

void VelkaroContinuousSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging)
        moveTo(event->position().x());
}

void VelkaroContinuousSlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    m_dragging = false;
    // The bubble is not hidden here: paintBubble fades it with the activation and draws nothing
    // once that reaches 0.
    m_activation->reverse();
    if (m_bubble)
        m_bubble->update();
}

void VelkaroContinuousSlider::keyPressEvent(QKeyEvent *event)
{
    // Keys step by one division from the present value and do not snap, so a value set between
    // divisions keeps its offset until a bound stops it.
    const qreal step = (m_max - m_min) / m_divisions;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        change(m_value - step);
        return;
    case Qt::Key_Right:
    case Qt::Key_Up:
        change(m_value + step);
        return;
    case Qt::Key_PageDown:
        change(m_value - 10 * step);
        return;
    case Qt::Key_PageUp:
        change(m_value + 10 * step);
        return;
    case Qt::Key_Home:
        change(m_min);
        return;
    case Qt::Key_End:
        change(m_max);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void VelkaroContinuousSlider::hideEvent(QHideEvent *event)
{
    // The bubble is a separate layer, so it is hidden explicitly along with the slider.
    if (m_bubble)
        m_bubble->hide();
    VelkaroControl::hideEvent(event);
}
