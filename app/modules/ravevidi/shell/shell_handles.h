// The two drag handles of the merchant window: the strip between sidebar and content (a tap
// collapses or expands the sidebar, a horizontal drag resizes it) and the split view's divider.
#pragma once

#include <QWidget>

class QVariantAnimation;

class SidebarResizeHandle final : public QWidget {
    Q_OBJECT

public:
    explicit SidebarResizeHandle(QWidget *parent = nullptr);

    void setLight(bool isLight);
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

class SplitDivider final : public QWidget {
    Q_OBJECT

public:
    static constexpr int thickness = 12;
    explicit SplitDivider(QWidget *parent = nullptr);
    void setLight(bool isLight);

signals:
    void dragged(double dx);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    bool m_light = true;
    double m_lastX = 0;
};
