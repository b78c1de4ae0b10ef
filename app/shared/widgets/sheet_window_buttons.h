// The two window-style buttons of a sheet: a red close circle and a green maximize circle,
// 14 logical pixels across, that light up with a glow and show their glyph under the mouse
// and shrink to 0.85 while pressed. The action runs on release over the button.
#pragma once

#include <QWidget>

#include <functional>

class QVariantAnimation;

class SheetWindowButton : public QWidget {
    Q_OBJECT

public:
    static constexpr int circleSize = 14;
    // Room around the circle for the glow; the circle sits in the middle of the widget.
    static constexpr int glowMargin = 7;

    void setOnPressed(std::function<void()> onPressed) { m_onPressed = std::move(onPressed); }
    bool isHovered() const { return _hovered; }
    // Places the widget so that its circle's top-left corner is at `circleTopLeft`.
    void placeCircleAt(QPoint circleTopLeft);

protected:
    SheetWindowButton(QColor circleColour, QColor glyphColour, QWidget *parent);
    virtual void paintGlyph(QPainter &painter, const QRectF &box, const QColor &colour) = 0;

    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setHovered(bool hovered);
    void runScale(bool forward);
    QRectF circleRect() const;

    QColor m_circle;
    QColor m_glyph;
    std::function<void()> m_onPressed;
    QVariantAnimation *_controller;   // press: scale 1 → 0.85, 150 ms
    QVariantAnimation *m_hover;       // hover: 0 → 1, 180 ms
    bool _hovered = false;
    bool m_pressed = false;
};

class MacOSCloseButton final : public SheetWindowButton {
    Q_OBJECT

public:
    explicit MacOSCloseButton(QWidget *parent = nullptr);

protected:
    void paintGlyph(QPainter &painter, const QRectF &box, const QColor &colour) override;
};

class MacOSMaximizeButton final : public SheetWindowButton {
    Q_OBJECT

public:
    explicit MacOSMaximizeButton(QWidget *parent = nullptr);
    bool isMaximized() const { return m_maximized; }
    void setMaximized(bool maximized);

protected:
    void paintGlyph(QPainter &painter, const QRectF &box, const QColor &colour) override;

private:
    bool m_maximized = false;
};
