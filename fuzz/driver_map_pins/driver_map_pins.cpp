// The map's pins read any order and auction: the load label is a number followed by a unit
// (or "x"), a refusal only comes for a taken order, a cluster's count is its size and its
// marks follow its orders, the auction pin's second line ends in the bid count or is the own
// bid, and clustering puts every one of the first 30 points in exactly one cluster.
#include "fuzz_support.h"

#include "modules/rovento/map/map_pin_rules.h"
#include "shared/services/app_settings.h"
#include "support/fake_platform.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    FakePlatform::install();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const bool pounds = input.flag();
    const double zoom = input.number();
    AppSettings::instance().roventoWeightUnit = pounds ? QStringLiteral("Pounds") : QStringLiteral("Kilograms");
    const QJsonDocument document = QJsonDocument::fromJson(input.rest());
    QList<QJsonObject> records;
    if (document.isArray()) {
        for (const QJsonValue &value : document.array())
            records << value.toObject();
    } else if (document.isObject()) {
        records << document.object();
    }

    QList<LatLng> points;
    for (const QJsonObject &record : records) {
        const MapPins::OrderPinLook look = MapPins::orderPinLook(record);
        FUZZ_CHECK(!look.label.isEmpty());
        FUZZ_CHECK(!look.refusesTap() || look.taken);
        FUZZ_CHECK(look.showsItemBadge() == (look.itemCount >= 2));
        FUZZ_CHECK(look.itemCount >= 0);

        const MapPins::AuctionPinLook auction = MapPins::auctionPinLook(record, QStringLiteral("1m 1s"));
        FUZZ_CHECK(!auction.price.isEmpty());
        FUZZ_CHECK(auction.ownBid || auction.secondLine.startsWith(QStringLiteral("1m 1s · ")));
        FUZZ_CHECK(auction.ownBid || auction.secondLine.endsWith(u'x'));

        const MapPins::ClusterRowLook row = MapPins::clusterRowLook(record);
        FUZZ_CHECK(row.tappable == (!row.taken || row.issue));
        FUZZ_CHECK(!row.issue || !row.struckThrough);

        const QJsonObject like = MapPins::auctionLikeRecord(record);
        FUZZ_CHECK(like.contains(QStringLiteral("order_id")) && like.contains(QStringLiteral("pickup_address")));

        points << LatLng{record.value(QStringLiteral("pickup_lat")).toDouble(), record.value(QStringLiteral("pickup_lng")).toDouble()};
    }

    const MapPins::ClusterPinLook cluster = MapPins::clusterPinLook(records);
    FUZZ_CHECK(cluster.count == records.size());

    const auto clusters = MapPins::clusterIndices(points, MapPins::clusterDistance(zoom));
    QSet<qsizetype> seen;
    for (const auto &members : clusters) {
        FUZZ_CHECK(!members.isEmpty());
        for (qsizetype index : members) {
            FUZZ_CHECK(index >= 0 && index < std::min(points.size(), MapPins::maxClusteredOrders));
            FUZZ_CHECK(!seen.contains(index));
            seen.insert(index);
        }
    }
    FUZZ_CHECK(seen.size() == std::min(points.size(), MapPins::maxClusteredOrders));
    return 0;
}
