// The rounded box that cards and list tiles are drawn on, with the hover behaviour they share:
// with a tap action it stands 6 in from each side, shows the pointing hand, takes the
// keyboard focus, and fades a tint in over 120 ms while hovered (in front of the content for
// cards, behind it for tiles). Hover changes apply after the pointer event.
#pragma once

#include <QMarginsF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;
template <typename T>
class Implicit;

class VelkaroSurface : public QWidget {
    Q_OBJECT

public:
    using ColorRole = std::function<QColor(const QWidget *context)>;
    enum class TintPlacement { InFront, Behind };

    explicit VelkaroSurface(QWidget *parent = nullptr);
    ~VelkaroSurface() override;

    // Where the content goes (inside the padding).
    QVBoxLayout *contentLayout() const { return m_layout; }
    void setContent(QWidget *content);

    // None: no hover, no tap and no side inset.
    void setOnTap(std::function<void()> onTap);
    bool isTappable() const { return bool(m_onTap); }
    void setHapticOnTap(bool haptic) { m_haptic = haptic; }
    void setTint(TintPlacement placement, ColorRole colour);
    void setBackground(ColorRole colour);
    void setCornerRadius(qreal radius);
    void setPadding(QMarginsF padding);
    void setMargin(QMarginsF margin);
    // A fixed width (none: sized by its parent and content).
    void setBoxWidth(std::optional<qreal> width);

    QColor backgroundColor() const;
    QColor tintColor() const;       // at full hover
    qreal tintOpacity() const;      // 0 … 1 now
    bool isHovered() const { return m_hovered; }
    qreal cornerRadius() const { return m_radius; }
    // The painted box (inside the margins and the tap inset).
    QRectF boxRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void childEvent(QChildEvent *event) override;

private:
    class Overlay;
    void updateMargins();
    void tap();

    // Declared first: adding the layout already reports a child, which reads it.
    Overlay *m_overlay = nullptr;
    QVBoxLayout *m_layout;
    std::function<void()> m_onTap;
    bool m_haptic = false;
    TintPlacement m_placement = TintPlacement::InFront;
    ColorRole m_tint;
    ColorRole m_background;
    qreal m_radius = 0;
    QMarginsF m_padding;
    QMarginsF m_margin;
    bool m_hovered = false;
    bool m_pressedInside = false;
    bool m_keyboardFocus = false;
    std::unique_ptr<Implicit<qreal>> m_tintFade;
};
