// The strip between a window's sidebar and its content: a click collapses or expands the
// sidebar, a horizontal drag resizes it. It reports the gestures; the window's state applies the
// rules (`SidebarModel`) and tells the handle whether it is hovered.
#pragma once

#include <QWidget>

class QVariantAnimation;

class SidebarResizeHandle final : public QWidget {
    Q_OBJECT

public:
    explicit SidebarResizeHandle(QWidget *parent = nullptr);

    void setLight(bool isLight);
    // 6 wide with a 1 px bar, 8 wide with a 3 px bar while hovered; the change takes 150 ms.
    void setHovered(bool hovered);
    bool isHovered() const { return m_hovered; }

signals:
    void tapped();
    void dragged(double dx);
    void dragEnded();
    void hoverChanged(bool hovered);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_light = true;
    bool m_hovered = false;
    bool m_pressed = false;
    bool m_dragging = false;
    double m_pressX = 0;
    double m_lastX = 0;
    QVariantAnimation *m_hover;   // 0 → 1 towards the hovered look, 150 ms
};
