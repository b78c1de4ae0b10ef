// Makes any content pressable: it shrinks slightly while pressed (0.97 about its centre over
// 100 ms, ease-out), gives a light haptic tap, and reports a fixed set of gestures: tap,
// long press, horizontal and vertical drags, double tap and right click.
//
// Only with a tap action does a press shrink the content, give feedback, show the pointing
// hand and take the keyboard focus (Space or Return then press it like a click); every other
// gesture is reported either way. A pointer that moves beyond the drag distance cancels the
// tap; it becomes a horizontal or vertical drag when there is a handler for that axis.
#pragma once

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QTimer;
class VelkaroController;

class VelkaroTap : public QWidget {
    Q_OBJECT

public:
    struct PointerDetails {
        QPointF position;   // in the tap's coordinates
    };
    struct DragDetails {
        QPointF position;
        qreal delta = 0;      // along the drag's axis, since the last update
        qreal velocity = 0;   // along the drag's axis, pixels per second (at the end)
    };
    struct LongPressDetails {
        QPointF position;
        QPointF offsetFromOrigin;
    };
    using Callback = std::function<void()>;
    using PointerCallback = std::function<void(const PointerDetails &)>;
    using DragCallback = std::function<void(const DragDetails &)>;
    using LongPressCallback = std::function<void(const LongPressDetails &)>;

    explicit VelkaroTap(QWidget *child = nullptr, QWidget *parent = nullptr);
    ~VelkaroTap() override;

    // The content; it fills the tap, which is sized by it.
    void setChild(QWidget *child);
    QWidget *child() const { return m_child; }

    void setOnTap(Callback callback);
    bool hasTapAction() const { return bool(m_onTap); }
    void setOnTapCancel(Callback callback) { m_onTapCancel = std::move(callback); }
    void setOnTapDown(PointerCallback callback) { m_onTapDown = std::move(callback); }
    void setOnTapUp(PointerCallback callback) { m_onTapUp = std::move(callback); }
    void setOnLongPress(Callback callback) { m_onLongPress = std::move(callback); }
    void setOnDoubleTap(Callback callback) { m_onDoubleTap = std::move(callback); }
    void setOnSecondaryTapDown(PointerCallback callback) { m_onSecondaryTapDown = std::move(callback); }
    void setOnHorizontalDragStart(DragCallback callback) { m_onHorizontalDragStart = std::move(callback); }
    void setOnHorizontalDragUpdate(DragCallback callback) { m_onHorizontalDragUpdate = std::move(callback); }
    void setOnHorizontalDragEnd(DragCallback callback) { m_onHorizontalDragEnd = std::move(callback); }
    void setOnVerticalDragUpdate(DragCallback callback) { m_onVerticalDragUpdate = std::move(callback); }
    void setOnVerticalDragEnd(DragCallback callback) { m_onVerticalDragEnd = std::move(callback); }
    void setOnLongPressStart(LongPressCallback callback) { m_onLongPressStart = std::move(callback); }
    void setOnLongPressMoveUpdate(LongPressCallback callback) { m_onLongPressMoveUpdate = std::move(callback); }
    void setOnLongPressEnd(LongPressCallback callback) { m_onLongPressEnd = std::move(callback); }

    // When set, the content is clipped to this rounded rectangle (the unscaled bounds).
    void setBorderRadius(std::optional<qreal> radius);
    // The corner radius of the keyboard focus ring.
    qreal focusRingRadius() const;
    // Scale while pressed (0.97) and the length of the press animation (100 ms).
    void setPressScale(qreal scale) { m_pressScale = scale; }
    void setPressDuration(std::chrono::milliseconds duration);

    // The scale the content is drawn at now (1 at rest).
    qreal currentScale() const;
    bool isPressed() const { return m_pressed; }

    static constexpr std::chrono::milliseconds longPressTimeout{500};

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class Gesture { None, Pending, HorizontalDrag, VerticalDrag, LongPress, Cancelled };

    void pressDown(const QPointF &position);
    void pressUp(const QPointF &position);
    void cancelPress();
    void startLongPress();
    void updateEffect();
    qreal velocityAlong(Qt::Orientation axis) const;

    class Effect;
    QPointer<QWidget> m_child;
    Effect *m_effect = nullptr;
    VelkaroController *m_press;
    QTimer *m_longPressTimer;
    qreal m_pressScale = 0.97;
    std::optional<qreal> m_borderRadius;
    bool m_pressed = false;
    bool m_keyboardFocus = false;

    Gesture m_gesture = Gesture::None;
    QPointF m_origin;
    QPointF m_last;
    // Recent pointer positions with their event times, for the velocity at the end of a drag.
    struct Sample {
        QPointF position;
        quint64 time = 0;
    };
    QList<Sample> m_samples;

    Callback m_onTap, m_onTapCancel, m_onLongPress, m_onDoubleTap;
    PointerCallback m_onTapDown, m_onTapUp, m_onSecondaryTapDown;
    DragCallback m_onHorizontalDragStart, m_onHorizontalDragUpdate, m_onHorizontalDragEnd;
    DragCallback m_onVerticalDragUpdate, m_onVerticalDragEnd;
    LongPressCallback m_onLongPressStart, m_onLongPressMoveUpdate, m_onLongPressEnd;
};
