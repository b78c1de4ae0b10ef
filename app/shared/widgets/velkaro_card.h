// The kit's card: a rounded box (corners 18) with 16 of padding and no fill unless given one.
// With a tap action it becomes 12 narrower (6 each side), shows the pointing hand and fades a
// hover tint of ink at 0.04 in over its content; there is no press scale and no haptic.
#pragma once

#include "shared/widgets/velkaro_surface.h"

#include <optional>

class VelkaroCard : public VelkaroSurface {
    Q_OBJECT

public:
    explicit VelkaroCard(QWidget *child = nullptr, QWidget *parent = nullptr);

    // Padding 16 on all sides, margin 12 below.
    static VelkaroCard *outlined(QWidget *child, QWidget *parent = nullptr);
    // Padding 14 and the given corners.
    static VelkaroCard *elevated(qreal borderRadius, QWidget *child, QWidget *parent = nullptr);
    // Padding 8 above and below, transparent, the given corners and tap action.
    static VelkaroCard *transparent(qreal borderRadius, QWidget *child, std::function<void()> onTap,
                                    QWidget *parent = nullptr);

    // None: transparent.
    void setColor(std::optional<QColor> colour);
    void setBorderRadius(std::optional<qreal> radius);
};

// A marker above cards that asks them to render flat. Nothing in the application sets one, so
// cards have the single look above; the lookup is kept for screens that may.
namespace VelkaroCardFlatScope {
void mark(QWidget *scope, bool flat);
bool flatOf(const QWidget *context);
} // namespace VelkaroCardFlatScope
