// How one order card of the driver's list is laid out and painted, in one piece, so a list
// paints only the cards in view: the header (order number, info button, pay), the business
// name, the badges, the route in two columns, the security code row, and the main button.
// The list's delegate asks for the height and the places of the two buttons.
#pragma once

#include "modules/rovento/orders/order_card_rules.h"

#include <QRect>

class QPainter;
class QWidget;

namespace DriverOrderCard {

struct Geometry {
    int height = 0;
    QRect info;         // the info button; in the card's coordinates
    QRect mainButton;   // empty without one
};
Geometry geometryOf(const DriverOrderCardRules::Look &look, int width);

// Paints `look` into `box` (the card's own rectangle, its space below excluded) with the
// colours of `context`'s theme and the light-mode flag.
void paint(QPainter &painter, const QRect &box, const DriverOrderCardRules::Look &look, bool isLight,
           const QWidget *context);

// The space below every card.
inline constexpr int spacingBelow = 20;

} // namespace DriverOrderCard
