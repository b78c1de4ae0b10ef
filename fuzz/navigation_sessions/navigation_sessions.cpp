// The navigation screen's readers of saved and fetched trips: any list of orders gives one pickup
// and one delivery point per distinct order id (never for a "multi_" id), the two lists always
// of one length; any saved phase reads as one of the six phases and what is written reads back
// as itself; a route is thinned keeping its ends and never grows; the live status of any order
// is one of the known words.
#include "fuzz_support.h"

#include "modules/rovento/navigation/navigation_rules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const QByteArray body = input.rest();
    const QJsonDocument document = QJsonDocument::fromJson(body);
    QJsonArray entries = document.isArray() ? document.array() : QJsonArray{};
    if (document.isObject())
        entries = document.object().value(QLatin1String("all_orders")).toArray();

    DriverOrderList orders;
    QSet<QString> distinct;
    for (const QJsonValue &entry : std::as_const(entries)) {
        if (!entry.isObject())
            continue;
        auto order = std::make_shared<DriverOrderRecord>(entry.toObject());
        if (!NavigationRules::isMultiId(order->idText()))
            distinct.insert(order->idText());
        orders.append(order);
    }
    const NavigationRules::TripStops stops = NavigationRules::extractAllLocations(orders);
    FUZZ_CHECK(stops.pickups.size() == stops.deliveries.size());
    FUZZ_CHECK(stops.pickups.size() == distinct.size());
    FUZZ_CHECK(NavigationRules::distinctStopOrders(orders).size() == distinct.size());

    QList<LatLng> route;
    for (const DriverOrderRef &order : std::as_const(orders))
        route.append(NavigationRules::pickupPoint(*order));
    for (const LatLng &point : stops.deliveries)
        route.append(point);
    const QList<LatLng> kept = NavigationRules::simplifyRoute(route);
    FUZZ_CHECK(kept.size() <= route.size());
    if (!route.isEmpty()) {
        FUZZ_CHECK(kept.first() == route.first());
        FUZZ_CHECK(kept.last() == route.last());
    }

    const QString phaseText = QString::fromUtf8(body.left(64));
    const NavigationPhase phase = NavigationRules::phaseFromSavedText(phaseText);
    FUZZ_CHECK(NavigationRules::phaseFromSavedText(navigationPhaseText(phase)) == phase);

    static const QSet<QString> statuses{QStringLiteral("scanning"),   QStringLiteral("loadingGoods"),
                                        QStringLiteral("unloadingGoods"), QStringLiteral("toDelivery"),
                                        QStringLiteral("toPickup"),   QStringLiteral("atPickup"),
                                        QStringLiteral("atDelivery")};
    for (const DriverOrderRef &order : std::as_const(orders)) {
        NavigationRules::LiveActivityInput live;
        live.phase = phase;
        live.waiting = order->hasText(u"status");
        const NavigationRules::LiveActivity activity = NavigationRules::liveActivityFor(*order, live);
        FUZZ_CHECK(statuses.contains(activity.status));
        FUZZ_CHECK(!activity.orderId.isEmpty());
        NavigationRules::singleOrderDeliveryPoint(*order, {});
    }
    return 0;
}
