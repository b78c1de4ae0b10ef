// One incoming request's card on the Requests tab, laid out and painted at once, so the list
// paints only the cards in view: the mail tile with "#" and the id, the seller and the amount;
// the pick-up address; the product summary; the distance chips; Accept and Reject.
#pragma once

#include "modules/rovento/pages/kept_text_line.h"
#include "modules/rovento/records/driver_order_record.h"

#include <QRect>
#include <QStaticText>
#include <QString>
#include <optional>

class QPainter;
class RoventoOrdersPageState;

namespace DriverRequestCard {

// What the card shows, made once per row and state change.
struct Look {
    QString number;                              // "#17"
    QString seller;
    QString amount;                              // through the user's currency
    QString address;                             // empty: no address line
    QString summary;
    std::optional<QString> toPickup;             // "You → Pickup: 1.2 km"
    std::optional<QString> pickupToDelivery;     // "Pickup → Delivery: 3.4 km"
    QString acceptLabel;
    QString rejectLabel;
    bool busy = false;                           // its accept or reject runs
};
Look lookOf(const RoventoOrdersPageState &state, const DriverOrderRecord &row);

struct Geometry {
    int height = 0;
    QRect accept;   // in the card's coordinates
    QRect reject;
};
Geometry geometryOf(const Look &look, int width);

// A card's text as laid out when it was last painted, kept by the list for the cards in view:
// each line is laid out again when its text, font or room changes.
struct Lines {
    KeptTextLine number, seller, amount, address, toPickup, pickupToDelivery, accept, reject;
    // The product summary, wrapped to its box's width.
    QStaticText summary;
    QString summaryShown;
    QFont summaryFont;
};

void paint(QPainter &painter, const QRect &box, const Look &look, bool isLight, Lines &lines);

inline constexpr int spacingBelow = 16;

} // namespace DriverRequestCard
