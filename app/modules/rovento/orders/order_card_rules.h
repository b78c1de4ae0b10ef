// What an order card of the driver's list shows, apart from painting: its tint, badges, pay,
// route texts, code row and main button, the keyed entrance, and the empty and error views of
// a tab page. Pure: tests read them with data tables.
#pragma once

#include "modules/rovento/records/driver_order_record.h"

#include <QSet>
#include <QString>
#include <chrono>
#include <optional>

class RoventoOrdersPageState;

namespace DriverOrderCardRules {

enum class Tint { issue, delivered, pickedUp, plain };
Tint tintOf(const DriverOrderRecord &order);

enum class MainButton { none, selected, unselected, active, navigate };
// `activeInNavigation`: the order counts as part of the running navigation.
MainButton mainButtonOf(const DriverOrderRecord &order, bool multiSelect, bool selected, bool activeInNavigation);

// The pay as the card writes it: "+ " or "- " before the amount in the user's currency. The
// sign stays: a charge to the driver must not read as earnings.
QString payText(double usd);

// The key a card's entrance runs under, once per key; its duration by list position.
QString entranceKey(const DriverOrderRecord &order, const QString &filter);
std::chrono::milliseconds entranceDuration(int position);

struct EmptyView {
    QString title;
    QString hint;
};
EmptyView emptyViewOf(const QString &filter);
// The error view's text: `_errorMessage` without "Exception: ", else "Unknown error".
QString errorViewText(const std::optional<QString> &message);

// Everything a card draws, made once per record revision.
struct Look {
    QString number;            // "Order #" + id, else "N/A"
    QString pay;
    QString business;
    bool deliveredBadge = false;
    std::optional<QString> paymentBadge;   // "EXW · Buyer pays"
    bool sellerPays = false;
    QString pickupName;
    QString pickupAddress;
    QString deliveryName;      // "@user", else "Customer"
    QString deliveryAddress;
    std::optional<QString> securityCode;
    Tint tint = Tint::plain;
    MainButton button = MainButton::none;
    QString buttonLabel;

    bool operator==(const Look &) const = default;
};
// The look of `order` on `state`'s page; asks for the security code where the card shows it.
Look lookOf(RoventoOrdersPageState &state, const DriverOrderRef &order);

// What `lookOf` reads of the page's state beyond the order itself: while these stay, a look
// made earlier for the same record revision is still the card's look.
struct LookInputs {
    bool multiSelect = false;
    QSet<QString> selectedIds;
    bool navigationShown = false;   // a running navigation with its order
    QString navigationId;
    bool navigationIsTrip = false;

    bool operator==(const LookInputs &) const = default;
};
LookInputs lookInputsOf(const RoventoOrdersPageState &state);

} // namespace DriverOrderCardRules
