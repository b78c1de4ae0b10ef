// An icon glyph as a widget: `size` high in a colour of its own or the ink of its theme,
// optionally centred in a rounded box (the leading box of list tiles).
#pragma once

#include "shared/widgets/velkaro_icons.h"

#include <QWidget>

#include <functional>
#include <optional>

class VelkaroIconView : public QWidget {
    Q_OBJECT

public:
    // A colour worked out at each paint from the theme at the view.
    using ColorRole = std::function<QColor(const QWidget *context)>;

    explicit VelkaroIconView(VelkaroIcon icon = {}, qreal size = 24, QWidget *parent = nullptr);

    VelkaroIcon icon() const { return m_icon; }
    void setIcon(VelkaroIcon icon);
    void setIconSize(qreal size);
    qreal iconSize() const { return m_size; }
    // None: the ink of the theme at the view.
    void setColor(std::optional<QColor> colour);
    void setColorRole(ColorRole role);
    QColor currentColor() const;
    void setRotation(qreal radians);
    // The icon centred in a box of `side` with rounded corners and a background (none: no box).
    void setBox(qreal side, qreal radius, ColorRole background);
    // The box's corner radius; none without a box.
    std::optional<qreal> boxRadius() const;
    QColor boxColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VelkaroIcon m_icon;
    qreal m_size;
    qreal m_rotation = 0;
    std::optional<QColor> m_colour;
    ColorRole m_role;
    qreal m_boxSide = 0;
    qreal m_boxRadius = 0;
    ColorRole m_boxBackground;
};
