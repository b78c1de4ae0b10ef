/*
 * Decides what an order card shows, as plain values that can be compared. `lookOf` combines the
 * small rules here with texts asked of the page state and returns one finished look.
 * `lookInputsOf` takes a snapshot of the page fields behind that look, so an unchanged snapshot
 * and record revision allow an earlier look to be reused. A page field newly read by `lookOf`
 * therefore has to join the snapshot too, or cards would keep stale looks.
 */
#include "modules/rovento/orders/order_card_rules.h"

#include "modules/rovento/orders/orders_page_state.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace DriverOrderCardRules {

Tint tintOf(const DriverOrderRecord &order)
{
    // An issue outranks the status, so a delivered order with an issue still gets the issue tint.
    if (order.hasIssue())
        return Tint::issue;
    if (order.status() == "delivered"_L1)
        return Tint::delivered;
    if (order.status() == "picked_up"_L1)
        return Tint::pickedUp;
    return Tint::plain;
}

MainButton mainButtonOf(const DriverOrderRecord &order, bool multiSelect, bool selected, bool activeInNavigation)
{
    // Delivered is tested by itself, so such an order has no button whatever `isOpen` says of it.
    if (order.status() == "delivered"_L1 || !DriverStatus::isOpen(order.status()))
        return MainButton::none;
    // Selection mode comes before navigation: while selecting, even the order being navigated
    // shows its selection state.
    if (multiSelect)
        return selected ? MainButton::selected : MainButton::unselected;
    return activeInNavigation ? MainButton::active : MainButton::navigate;
}

QString payText(double usd)
{
    // The amount is formatted without its sign, so the prefix below is the only one: -12.5 becomes
    // "- " and the amount for 12.5. Zero gets "+ ".
    const QString amount = AppSettings::instance().formatCurrency(std::fabs(usd));
    return (usd < 0 ? u"- "_s : u"+ "_s) + amount;
}

QString entranceKey(const DriverOrderRecord &order, const QString &filter)
{
    // The filter is part of the key, so the same order has a separate entrance on each tab, as in
    // "order_anim_42_open".
    return u"order_anim_"_s + order.idText() + u'_' + filter;
}

std::chrono::milliseconds entranceDuration(int position)
{
    // Each place down the list adds 60 ms up to the cap: position 0 takes 400 ms, position 3 takes
    // 580, and 5 or later takes 700. Negative positions count as 0.
    return std::chrono::milliseconds(std::min(400 + 60 * std::max(0, position), 700));
}

EmptyView emptyViewOf(const QString &filter)
{
    if (filter == "open"_L1)
        return {localizedText(u"noOpenOrders", u"No Open Orders"_s), u"Accept orders from the map to see them here"_s};
    if (filter == "requests"_L1)
        return {u"No Requests"_s, u"New order requests will appear here"_s};
    if (filter == "delivered"_L1)
        return {localizedText(u"noDeliveredOrders", u"No Delivered Orders"_s),
                u"Complete some deliveries to see them here"_s};
    // The fallback for any filter not matched above.
    return {localizedText(u"noOrdersFound", u"No Orders Found"_s), u"Start accepting orders to build your history"_s};
}

QString errorViewText(const std::optional<QString> &message)
{
    if (!message)
        return localizedText(u"unknownError", u"Unknown error"_s);
    QString text = *message;
    // Removes every occurrence of the prefix, not just a leading one.
    text.remove(u"Exception: "_s);
    return text;
}

// `order` must not be null, as it is read without a check. `state` is not const because asking for
// the security code goes through the page.
Look lookOf(RoventoOrdersPageState &state, const DriverOrderRef &order)
{
    Look look;
    const QString id = order->idText();
    look.number = localizedText(u"orderNumber", u"Order #"_s) + (id.isEmpty() ? u"N/A"_s : id);
    look.pay = payText(order->pay());
    look.business = state._getRavevidiName(*order);
    look.deliveredBadge = order->status() == "delivered"_L1;
    // Without payment terms the badge stays unset and `sellerPays` keeps its default of false.
    if (order->hasPaymentTerms()) {
        look.sellerPays = order->sellerPaysDelivery();
        look.paymentBadge = order->incotermOrExw() + u" · "_s + (look.sellerPays ? u"Seller pays"_s : u"Buyer pays"_s);
    }
    look.pickupName = look.business;
    look.pickupAddress = state._getPickupAddress(*order);
    const std::optional<QString> user = order->username();
    look.deliveryName = user ? u'@' + *user : localizedText(u"customer", u"Customer"_s);
    look.deliveryAddress = state._getDeliveryAddressText(*order);
    // The code is requested for picked-up orders only; any other status leaves the row unset.
    if (order->status() == "picked_up"_L1)
        look.securityCode = state._getSecurityCode(order);
    look.tint = tintOf(*order);
    look.button = mainButtonOf(*order, state._isMultiSelectMode, state._selectedOrderIds.contains(id),
                               state._isOrderActiveInNavigation(*order));
    switch (look.button) {
    case MainButton::selected:
        look.buttonLabel = localizedText(u"selectedLabel", u"Selected"_s);
        break;
    case MainButton::unselected:
        look.buttonLabel = localizedText(u"select", u"Select"_s);
        break;
    case MainButton::active:
        look.buttonLabel = localizedText(u"routeActive", u"Route Active"_s);
        break;
    case MainButton::navigate:
        look.buttonLabel = localizedText(u"navigation", u"NAVIGATION"_s);
        break;
    case MainButton::none:
        break;
    }
    return look;
}

LookInputs lookInputsOf(const RoventoOrdersPageState &state)
{
    LookInputs inputs;
    inputs.multiSelect = state._isMultiSelectMode;
    inputs.selectedIds = state._selectedOrderIds;
    // As `_isOrderActiveInNavigation` reads it.
    inputs.navigationShown = state._hasActiveNavigation && state._activeNavigationOrder;
    // Without a running navigation the id and trip flag keep their defaults, so leftover
    // navigation data cannot make two snapshots differ.
    if (inputs.navigationShown) {
        inputs.navigationId = state._activeNavigationOrder->idText();
        inputs.navigationIsTrip = state._activeNavigationOrder->hasMultiId();
    }
    return inputs;
}

} // namespace DriverOrderCardRules
