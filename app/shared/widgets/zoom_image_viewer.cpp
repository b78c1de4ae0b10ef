/*
 * Shows one picture whose place follows from three values: its size fitted to the view, a zoom
 * factor on top of that, and the offset of its centre from the view's centre. Wheel, gestures,
 * keys and double clicks change the zoom through zoomAt or resetView, while dragging adds to the
 * offset directly. After a zoom, a drag or a resize, clampOffset pulls the offset back into range.
 * Painting works out the target rectangle afresh from these values.
 */
#include "shared/widgets/zoom_image_viewer.h"

#include "shared/widgets/velkaro_bottom_sheet.h"

#include <QGestureEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPinchGesture>
#include <QWheelEvent>
#include <cmath>

ZoomImageViewer::ZoomImageViewer(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_AcceptTouchEvents);
    grabGesture(Qt::PinchGesture);
    setMinimumSize(120, 120);
}

void ZoomImageViewer::setImage(const QImage &image)
{
    m_image = image;
    resetView();
}

void ZoomImageViewer::setZoomRange(qreal minimum, qreal maximum)
{
    // Swapped limits are put in order, and the floor of 0.01 keeps the zoom above zero, since
    // zoomAt divides by it. The zoomAt call below then pulls the current zoom into the new range.
    m_minimum = qMax<qreal>(0.01, qMin(minimum, maximum));
    m_maximum = qMax(minimum, maximum);
    zoomAt(m_zoom, rect().center());
}

void ZoomImageViewer::resetView()
{
    m_zoom = qBound(m_minimum, qreal(1), m_maximum);
    m_offset = {};
    update();
    emit zoomChanged(m_zoom);
}

QSizeF ZoomImageViewer::fittedSize() const
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return {};
    // Small pictures are enlarged too: in a 400 x 400 view, both 800 x 400 and 100 x 50 come out
    // as 400 x 200 at zoom 1.
    return QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
}

QRectF ZoomImageViewer::imageRect() const
{
    const QSizeF shown = fittedSize() * m_zoom;
    const QPointF centre = QRectF(rect()).center() + m_offset;
    return {centre.x() - shown.width() / 2, centre.y() - shown.height() / 2, shown.width(), shown.height()};
}

void ZoomImageViewer::zoomAt(qreal factor, QPointF anchor)
{
    const qreal next = qBound(m_minimum, factor, m_maximum);
    if (!std::isfinite(next))
        return;
    // Keep the picture's point under the anchor where it is.
    const QPointF centre = QRectF(rect()).center() + m_offset;
    // In a view 400 wide with no offset, going from zoom 1 to 2 about x = 300 moves the centre
    // from 200 to 300 + (200 - 300) * 2 = 100. The point that was 100 right of the centre is now
    // 200 right of it, still at 300.
    const qreal ratio = m_zoom > 0 ? next / m_zoom : 1;
    const QPointF newCentre = anchor + (centre - anchor) * ratio;
    m_offset = newCentre - QRectF(rect()).center();
    const bool changed = next != m_zoom;
    m_zoom = next;
    clampOffset();
    update();
    if (changed)
        emit zoomChanged(m_zoom);
}

void ZoomImageViewer::clampOffset()
{
    // The picture can be pushed until its edge meets the view's middle, never further away.
    const QSizeF shown = fittedSize() * m_zoom;
    // This comes to half the shown width: 800 shown in a view of 400 gives 200 + 200 = 400.
    // Without a picture the fitted size is negative, so qMax makes the limit 0 and the offset
    // returns to the centre.
    const qreal limitX = qMax<qreal>(0, (shown.width() - width()) / 2 + width() / 2.0);
    const qreal limitY = qMax<qreal>(0, (shown.height() - height()) / 2 + height() / 2.0);
    m_offset.setX(qBound(-limitX, m_offset.x(), limitX));
    m_offset.setY(qBound(-limitY, m_offset.y(), limitY));
}

bool ZoomImageViewer::event(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            zoomAt(m_zoom * (1 + gesture->value()), gesture->position());
            return true;
        }
    }
    if (event->type() == QEvent::Gesture) {
        auto *gestures = static_cast<QGestureEvent *>(event);
        if (auto *pinch = static_cast<QPinchGesture *>(gestures->gesture(Qt::PinchGesture))) {
            zoomAt(m_zoom * pinch->scaleFactor(), mapFromGlobal(pinch->centerPoint().toPoint()));
            return true;
        }
    }
    return QWidget::event(event);
}

void ZoomImageViewer::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF target = imageRect();
    QPainterPath clip;
    clip.addRoundedRect(target, m_cornerRadius, m_cornerRadius);
    painter.setClipPath(clip);
    painter.drawImage(target, m_image);
}

void ZoomImageViewer::wheelEvent(QWheelEvent *event)
{
    const qreal steps = event->angleDelta().y() / 120.0;
    if (steps == 0) {
        event->ignore();
        return;
    }
    // Steps multiply, so one notch in and one out cancel within the range, and half a notch zooms
    // by about 1.095.
    zoomAt(m_zoom * std::pow(1.2, steps), event->position());
    event->accept();
}

void ZoomImageViewer::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_dragging = true;
    m_dragFrom = event->position();
    setCursor(Qt::ClosedHandCursor);
}

void ZoomImageViewer::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return QWidget::mouseMoveEvent(event);
    m_offset += event->position() - m_dragFrom;
    // Moving the start along makes each move a small difference, so a picture held at its limit
    // follows at once when the pointer turns back.
    m_dragFrom = event->position();
    clampOffset();
    update();
}

void ZoomImageViewer::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = false;
        unsetCursor();
    }
    QWidget::mouseReleaseEvent(event);
}

void ZoomImageViewer::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The margin above 1 absorbs rounding left by repeated multiplying and dividing by 1.2.
    if (m_zoom > 1.01)
        resetView();
    else
        zoomAt(2, event->position());
}

void ZoomImageViewer::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        emit closeRequested();
        VelkaroBottomSheet::close(this);
        return;
    }
    if (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Equal)
        return zoomAt(m_zoom * 1.2, rect().center());
    if (event->key() == Qt::Key_Minus)
        return zoomAt(m_zoom / 1.2, rect().center());
    if (event->key() == Qt::Key_0)
        return resetView();
    QWidget::keyPressEvent(event);
}

void ZoomImageViewer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The limits depend on the view's size, so an offset that was allowed before may now be too
    // large.
    clampOffset();
}
