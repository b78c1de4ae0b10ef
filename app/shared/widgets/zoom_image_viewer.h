// A picture the user can look at closely: fitted inside the view at first, then zoomed with the
// wheel, a pinch on a touchpad or screen, or a double click (which toggles between fitted and
// twice the size), and panned by dragging. Escape closes the sheet the viewer sits in, if any,
// and says so (`closeRequested`). The picture itself comes from the caller (the one media
// loader for backend pictures); the viewer never fetches.
#pragma once

#include <QImage>
#include <QPointF>
#include <QWidget>

class ZoomImageViewer final : public QWidget {
    Q_OBJECT

public:
    explicit ZoomImageViewer(QWidget *parent = nullptr);

    void setImage(const QImage &image);
    const QImage &image() const { return m_image; }
    // The allowed zoom, as factors of the fitted size (default 0.5 to 4).
    void setZoomRange(qreal minimum, qreal maximum);
    qreal zoom() const { return m_zoom; }
    // Zooms to `factor` (kept in range) about `anchor` in the view's coordinates: the point of the
    // picture under it stays there.
    void zoomAt(qreal factor, QPointF anchor);
    void resetView();
    // The picture's pan offset from centred, in view pixels.
    QPointF offset() const { return m_offset; }
    // Where the picture is drawn now.
    QRectF imageRect() const;
    void setCornerRadius(qreal radius) { m_cornerRadius = radius; update(); }

signals:
    void zoomChanged(qreal zoom);
    void closeRequested();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QSizeF fittedSize() const;
    void clampOffset();

    QImage m_image;
    qreal m_zoom = 1;
    qreal m_minimum = 0.5;
    qreal m_maximum = 4;
    QPointF m_offset;
    QPointF m_dragFrom;
    bool m_dragging = false;
    qreal m_cornerRadius = 12;
};
