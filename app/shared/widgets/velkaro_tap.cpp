/*
 * Turns mouse and key events into gesture callbacks, and draws the content shrunk, clipped or
 * ringed through a graphics effect. One state, m_gesture, steers the pointer: a left press makes
 * it Pending, movement or the long-press timer may turn it into something else, and the release
 * acts on it and sets it back to None. A key press leaves it at None and shows only in m_pressed.
 * Press progress, corner radius and keyboard focus decide in updateEffect whether the effect
 * exists, so a change to one of them must be followed by that call.
 */
#include "shared/widgets/velkaro_tap.h"

#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/widgets/velkaro_animation.h"
#include "shared/widgets/velkaro_focus.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_theme.h"

#include <QApplication>
#include <QGraphicsEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <vector>

namespace {

// The pictures the taps' effects draw their content into, kept from one paint to the next. The
// effect's own source picture is a fresh one on every paint of every tap: its allocation faults
// its pages in, and its release trims the heap, so the next paint faults them in again (a fifth
// of the frame that first draws a page of cards). A tap inside a tap takes a second picture.
class ScratchPicture {
public:
    // Takes the last returned picture out of the spares, so a tap painted while this one is alive
    // finds another there or starts from a null image.
    explicit ScratchPicture(QSize pixels)
    {
        std::vector<QImage> &spare = spares();
        if (!spare.empty()) {
            m_buffer = std::move(spare.back());
            spare.pop_back();
        }
        // Grows per direction and never shrinks: a kept 200 by 40 picture asked for 100 by 80
        // becomes 200 by 80. A null image counts as 0 by 0, so a first use allocates here.
        if (m_buffer.width() < pixels.width() || m_buffer.height() < pixels.height())
            m_buffer = QImage(pixels.expandedTo(m_buffer.size()), QImage::Format_ARGB32_Premultiplied);
        // Exactly the size asked for, over the kept rows: drawn as a picture of its own.
        m_view = QImage(m_buffer.bits(), pixels.width(), pixels.height(), m_buffer.bytesPerLine(),
                        QImage::Format_ARGB32_Premultiplied);
    }
    ~ScratchPicture()
    {
        // The view points into the buffer's memory without owning it, so it goes before the buffer
        // is handed on.
        m_view = QImage();
        spares().push_back(std::move(m_buffer));
    }
    ScratchPicture(const ScratchPicture &) = delete;
    ScratchPicture &operator=(const ScratchPicture &) = delete;

    QImage &image() { return m_view; }

private:
    static std::vector<QImage> &spares()
    {
        // The lambda runs on the first call only, which registers the clean-up once.
        static std::vector<QImage> *kept = [] {
            static std::vector<QImage> pictures;
            // Let go of them with the application, not after it.
            qAddPostRoutine([] { pictures.clear(); });
            return &pictures;
        }();
        return *kept;
    }

    QImage m_buffer;
    QImage m_view;
};

} // namespace

// Draws the tap's content scaled about its centre and clipped to its corners, with the
// keyboard focus ring on top. Enabled only while one of the three is needed.
class VelkaroTap::Effect final : public QGraphicsEffect {
public:
    explicit Effect(VelkaroTap *tap) : QGraphicsEffect(tap), m_tap(tap) {}

protected:
    void draw(QPainter *painter) override
    {
        const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
        const QRect area = bounds.toAlignedRect();
        if (area.isEmpty())
            return;
        // The tap's content as the effect's source picture would hold it: transparent around
        // it, at the device's pixel ratio.
        const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatio() : 1.0;
        ScratchPicture picture(area.size() * ratio);
        QImage &content = picture.image();
        // Set before rendering, so that the content is laid down in logical coordinates and
        // drawImage below gives it its logical size.
        content.setDevicePixelRatio(ratio);
        // The kept rows still hold an earlier paint, which would show through wherever the content
        // is transparent.
        content.fill(Qt::transparent);
        // The negative offset puts the area's top left at the picture's origin. DrawChildren alone
        // leaves out the window background, which would fill the transparent parts.
        m_tap->render(&content, -area.topLeft(), QRegion(), QWidget::DrawChildren);
        const QPoint offset = area.topLeft();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        // The clip is set before the scaling, in unscaled coordinates; set after it, the rounded
        // corners would shrink along with the content.
        if (m_tap->m_borderRadius) {
            QPainterPath clip;
            clip.addRoundedRect(bounds, *m_tap->m_borderRadius, *m_tap->m_borderRadius);
            painter->setClipPath(clip);
        }
        const qreal scale = m_tap->currentScale();
        // Moves the centre to the origin, scales, and moves back. At 0.97 a 200 wide tap has its
        // left edge drawn at 3 and its right edge at 197.
        painter->translate(bounds.center());
        painter->scale(scale, scale);
        painter->translate(-bounds.center());
        painter->drawImage(offset, content);
        // Drops the clip and the scale, so the ring is drawn at full size and uncut.
        painter->restore();
        if (m_tap->m_keyboardFocus)
            paintFocusRing(*painter, bounds, m_tap->focusRingRadius(), m_tap);
    }

private:
    VelkaroTap *m_tap;
};

// The ring follows the content's corners: the clip's when there is one, else a boxed icon's
// (a round icon button gets a round ring), else the kit's small corner.
qreal VelkaroTap::focusRingRadius() const
{
    if (m_borderRadius)
        return *m_borderRadius;
    // Only the direct child is looked at. The cast gives null for an empty tap as well as for
    // another kind of widget, and both fall through to the small corner.
    if (const auto *icon = qobject_cast<const VelkaroIconView *>(m_child.data()); icon && icon->boxRadius())
        return *icon->boxRadius();
    return VelkaroTheme::borderRadiusSmall;
}

VelkaroTap::VelkaroTap(QWidget *child, QWidget *parent)
    : QWidget(parent), m_press(new VelkaroController(std::chrono::milliseconds(100), this)),
      m_longPressTimer(new QTimer(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_longPressTimer->setSingleShot(true);
    connect(m_longPressTimer, &QTimer::timeout, this, &VelkaroTap::startLongPress);
    connect(m_press, &VelkaroController::valueChanged, this, [this] {
        updateEffect();
        update();
    });
    setChild(child);
}

VelkaroTap::~VelkaroTap() = default;

// The tap owns its content: the former child is deleted, and null leaves the tap empty. A child
// destroyed elsewhere has already cleared m_child, so it is not deleted twice.
void VelkaroTap::setChild(QWidget *child)
{
    if (m_child == child)
        return;
    delete m_child;
    m_child = child;
    if (child != nullptr)
        layout()->addWidget(child);
}

// An empty callback takes the action away again, and with it the focus policy and the hand cursor.
void VelkaroTap::setOnTap(Callback callback)
{
    m_onTap = std::move(callback);
    setFocusPolicy(m_onTap ? Qt::StrongFocus : Qt::NoFocus);
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void VelkaroTap::setBorderRadius(std::optional<qreal> radius)
{
    m_borderRadius = radius;
    updateEffect();
}

void VelkaroTap::setPressDuration(std::chrono::milliseconds duration)
{
    delete m_press;
    m_press = new VelkaroController(duration, this);
    // The constructor's connection went with the deleted controller, so the new one needs its own.
    connect(m_press, &VelkaroController::valueChanged, this, [this] {
        updateEffect();
        update();
    });
}

qreal VelkaroTap::currentScale() const
{
    // 1.0 → the press scale through an ease-out curve.
    static const QEasingCurve curve = VelkaroTheme::easeOut();
    // With a press scale of 0.97, a curve value of 0.5 gives 1 - 0.03 * 0.5 = 0.985.
    return 1.0 + (m_pressScale - 1.0) * curve.valueForProgress(m_press->value());
}

// Runs on every step of the press animation, so the effect appears once the value leaves 0 and
// goes when it is back there, unless a radius or the focus ring still needs it. An effect that
// stays is only repainted, since it reads the tap's state while drawing.
void VelkaroTap::updateEffect()
{
    const bool needed = m_press->value() > 0 || m_borderRadius.has_value() || m_keyboardFocus;
    if (needed && m_effect == nullptr) {
        m_effect = new Effect(this);
        setGraphicsEffect(m_effect);   // takes ownership
    } else if (!needed && m_effect != nullptr) {
        setGraphicsEffect(nullptr);    // deletes it
        m_effect = nullptr;
    } else if (m_effect != nullptr) {
        m_effect->update();
    }
}

// --- gestures ------------------------------------------------------------------------------

void VelkaroTap::pressDown(const QPointF &position)
{
    m_pressed = true;
    if (m_onTap)
        m_press->forward();
    if (m_onTapDown)
        m_onTapDown({position});
}

// Completes a tap. m_pressed is cleared first, so isPressed() is already false inside the
// callbacks, and tap-up is reported before the tap itself.
void VelkaroTap::pressUp(const QPointF &position)
{
    m_pressed = false;
    m_press->reverse();
    if (m_onTapUp)
        m_onTapUp({position});
    if (m_onTap) {
        Platform::haptics().lightImpact();
        m_onTap();
    }
}

// Ends the press without a tap. It leaves m_gesture alone: a caller that goes on to another
// gesture sets it afterwards.
void VelkaroTap::cancelPress()
{
    m_pressed = false;
    m_longPressTimer->stop();
    m_press->reverse();
    if (m_onTapCancel)
        m_onTapCancel();
}

void VelkaroTap::startLongPress()
{
    if (m_gesture != Gesture::Pending)
        return;
    // The press stops being a tap here, so listeners get the cancel before the long press, and the
    // later release no longer calls pressUp.
    cancelPress();
    m_gesture = Gesture::LongPress;
    if (m_onLongPress)
        m_onLongPress();
    if (m_onLongPressStart)
        m_onLongPressStart({m_last, QPointF()});
}

qreal VelkaroTap::velocityAlong(Qt::Orientation axis) const
{
    if (m_samples.size() < 2)
        return 0;
    // Over the last 100 ms of movement, as the pointer left it.
    const Sample &last = m_samples.back();
    const Sample *first = &m_samples.front();
    // Finds the oldest sample within 100 ms of the last one. With x = 40 at 950 ms and x = 60 at
    // 1000 ms, and nothing else in that window, the result is 20 / 0.05 = 400 pixels per second. A
    // pointer held still for longer than that before the release leaves only the release sample,
    // so no time passes and the velocity is 0.
    for (const Sample &sample : m_samples) {
        if (last.time - sample.time <= 100) {
            first = &sample;
            break;
        }
    }
    const qreal seconds = qreal(last.time - first->time) / 1000.0;
    if (seconds <= 0)
        return 0;
    const QPointF moved = last.position - first->position;
    return (axis == Qt::Horizontal ? moved.x() : moved.y()) / seconds;
}

void VelkaroTap::mousePressEvent(QMouseEvent *event)
{
    const QPointF position = event->position();
    // A right press is reported at once and leaves a left-button gesture in progress untouched.
    if (event->button() == Qt::RightButton) {
        if (m_onSecondaryTapDown)
            m_onSecondaryTapDown({position});
        return;
    }
    if (event->button() != Qt::LeftButton || m_gesture != Gesture::None)
        return;
    if (m_keyboardFocus) {
        m_keyboardFocus = false;
        updateEffect();
    }
    m_gesture = Gesture::Pending;
    m_origin = m_last = position;
    m_samples = {{position, event->timestamp()}};
    pressDown(position);
    // Without a long-press handler the timer stays off, so a press held for any length still ends
    // as a tap.
    if (m_onLongPress || m_onLongPressStart || m_onLongPressMoveUpdate || m_onLongPressEnd)
        m_longPressTimer->start(VelkaroTheme::animationMs(longPressTimeout));
}

void VelkaroTap::mouseMoveEvent(QMouseEvent *event)
{
    if (m_gesture == Gesture::None)
        return;
    const QPointF position = event->position();
    // Taken before m_last is overwritten, as it is the step since the previous move.
    const QPointF delta = position - m_last;
    m_last = position;
    m_samples.append({position, event->timestamp()});
    // Keeps the list short by dropping the oldest. Moves arriving every millisecond thus leave
    // about 20 ms for the velocity instead of 100.
    if (m_samples.size() > 20)
        m_samples.removeFirst();

    if (m_gesture == Gesture::Pending) {
        const QPointF moved = position - m_origin;
        // Horizontal and vertical distance are added: with a drag distance of 10, a move of (6, 3)
        // is still a tap and (6, 4) is not.
        if (moved.manhattanLength() < QApplication::startDragDistance())
            return;
        // The axis is settled once, at this crossing, and a tie counts as horizontal. If that axis
        // has no handler the gesture is Cancelled, even when the other axis has one.
        const bool horizontal = std::abs(moved.x()) >= std::abs(moved.y());
        const bool takesHorizontal = m_onHorizontalDragStart || m_onHorizontalDragUpdate || m_onHorizontalDragEnd;
        const bool takesVertical = m_onVerticalDragUpdate || m_onVerticalDragEnd;
        cancelPress();
        if (horizontal && takesHorizontal) {
            // The first update carries the whole way from the press, so the deltas add up: pressed
            // at x = 10, crossing at 22 and then moving to 25 reports 12 and 3.
            m_gesture = Gesture::HorizontalDrag;
            if (m_onHorizontalDragStart)
                m_onHorizontalDragStart({position, 0, 0});
            // The movement that started the drag counts as its first update.
            if (m_onHorizontalDragUpdate)
                m_onHorizontalDragUpdate({position, moved.x(), 0});
        } else if (!horizontal && takesVertical) {
            m_gesture = Gesture::VerticalDrag;
            if (m_onVerticalDragUpdate)
                m_onVerticalDragUpdate({position, moved.y(), 0});
        } else {
            // Further moves are ignored until the release puts the state back to None.
            m_gesture = Gesture::Cancelled;
        }
        return;
    }
    switch (m_gesture) {
    case Gesture::HorizontalDrag:
        if (m_onHorizontalDragUpdate)
            m_onHorizontalDragUpdate({position, delta.x(), 0});
        break;
    case Gesture::VerticalDrag:
        if (m_onVerticalDragUpdate)
            m_onVerticalDragUpdate({position, delta.y(), 0});
        break;
    case Gesture::LongPress:
        if (m_onLongPressMoveUpdate)
            m_onLongPressMoveUpdate({position, position - m_origin});
        break;
    case Gesture::None:
    case Gesture::Pending:
    case Gesture::Cancelled:
        break;
    }
}

void VelkaroTap::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_gesture == Gesture::None)
        return;
    const QPointF position = event->position();
    // The release counts as a sample too, so a pause before it lowers the velocity.
    m_samples.append({position, event->timestamp()});
    m_longPressTimer->stop();
    // Reset before any callback runs: a handler that spins its own event loop would otherwise
    // leave the old gesture in place, and mousePressEvent would ignore new presses meanwhile.
    const Gesture gesture = std::exchange(m_gesture, Gesture::None);
    switch (gesture) {
    case Gesture::Pending:
        pressUp(position);
        break;
    case Gesture::HorizontalDrag:
        if (m_onHorizontalDragEnd)
            m_onHorizontalDragEnd({position, 0, velocityAlong(Qt::Horizontal)});
        break;
    case Gesture::VerticalDrag:
        if (m_onVerticalDragEnd)
            m_onVerticalDragEnd({position, 0, velocityAlong(Qt::Vertical)});
        break;
    case Gesture::LongPress:
        if (m_onLongPressEnd)
            m_onLongPressEnd({position, position - m_origin});
        break;
    case Gesture::None:
    case Gesture::Cancelled:
        break;
    }
}

void VelkaroTap::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The first click of the pair has already been reported as a tap. m_gesture stays None here,
    // so the release that follows does not add a second one.
    if (event->button() == Qt::LeftButton && m_onDoubleTap) {
        m_onDoubleTap();
        return;
    }
    // Without a double-tap action the second click of a quick pair is a press like the first.
    mousePressEvent(event);
}

void VelkaroTap::keyPressEvent(QKeyEvent *event)
{
    if (m_onTap && isActivationKey(event)) {
        // Repeats of a held key are swallowed, so holding it gives one press and one tap.
        if (!event->isAutoRepeat())
            pressDown(QPointF(width() / 2.0, height() / 2.0));
        return;
    }
    QWidget::keyPressEvent(event);
}

void VelkaroTap::keyReleaseEvent(QKeyEvent *event)
{
    if (m_onTap && isActivationKey(event)) {
        // m_pressed is false when the press was cancelled by a loss of focus or the key went down
        // in another widget; such a release must not tap.
        if (!event->isAutoRepeat() && m_pressed)
            pressUp(QPointF(width() / 2.0, height() / 2.0));
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void VelkaroTap::focusInEvent(QFocusEvent *event)
{
    m_keyboardFocus = isKeyboardFocusReason(event->reason());
    updateEffect();
    QWidget::focusInEvent(event);
}

void VelkaroTap::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    // Pressed with no gesture means a key press, whose release would go to the newly focused
    // widget and leave the tap shrunk. A mouse press has a gesture and carries on.
    if (m_pressed && m_gesture == Gesture::None)
        cancelPress();
    updateEffect();
    QWidget::focusOutEvent(event);
}

void VelkaroTap::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_effect)
        m_effect->update();
}
