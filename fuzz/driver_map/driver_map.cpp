// The map's readers and rules on any input: the open-order, auction, acceptance and vehicle
// answers read or are refused without a crash; the merged and filtered lists keep a subset of
// what they were given (each order and auction once at most); every point is finite; countdown
// texts keep their shape; a search answer gives a point on the earth or none; a unit reads or
// is told unknown.
#include "fuzz_support.h"

#include "modules/rovento/map/load_units.h"
#include "modules/rovento/map/map_answers.h"
#include "modules/rovento/map/map_rules.h"
#include "modules/rovento/map/vehicle_matching.h"
#include "support/fake_platform.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>
#include <cmath>

// Splits one fuzz input into texts, a number and three JSON bodies, and runs them through the
// map's readers and list rules. The orders, auctions and acceptances that read go on together:
// auctions are merged with orders first, and that merged list feeds both the order filter and the
// auction filter. A refused body counts as an empty list, so the later stages still run on the
// others. The application object is set up once, before the first input.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Static, because QCoreApplication keeps references to argc and argv and must outlive this
    // function.
    static QCoreApplication application(*argc, *argv);
    FakePlatform::install();
    return 0;
}

namespace {

// False for NaN and for either infinity, in one coordinate or both.
bool finitePoint(const LatLng &point)
{
    return std::isfinite(point.latitude) && std::isfinite(point.longitude);
}

} // namespace

// The order of the reads below decides which bytes become which field, so swapping two of them
// changes what every saved input means.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const QString unit = input.text();
    const QString wagonType = input.text();
    const double value = input.number();
    const QByteArray auctionsBody = input.bytes();
    const QByteArray acceptancesBody = input.bytes();
    const QByteArray ordersBody = input.rest();

    // Units: known ones convert, unknown ones are told apart and shown as given.
    const std::optional<double> base = LoadUnits::knownBaseValue(unit, value);
    // Checked both ways: a value without a known family fails, and so does a family without a
    // value.
    FUZZ_CHECK(base.has_value() == (LoadUnits::familyOf(unit) != LoadUnits::Family::unknown));
    if (!base)
        FUZZ_CHECK(LoadUnits::convertToUserUnit(unit, value, input.flag()).unit == unit);
    FUZZ_CHECK(!VehicleMatching::keywordsForWagonType(wagonType).isEmpty());

    const std::optional<QList<QJsonObject>> orders = MapAnswers::openOrders(ordersBody);
    const std::optional<QList<AuctionRecord>> auctions = MapAnswers::activeAuctions(auctionsBody);
    const std::optional<QList<QJsonObject>> accepted = MapAnswers::acceptances(acceptancesBody);
    (void)MapAnswers::vehicles(ordersBody);
    (void)MapAnswers::profileUser(ordersBody);
    // NaN fails these comparisons too, so a hit must hold real coordinates.
    if (const std::optional<LatLng> hit = MapRules::geocodingAnswerPoint(ordersBody))
        FUZZ_CHECK(std::abs(hit->latitude) <= 90 && std::abs(hit->longitude) <= 180);

    const QList<QJsonObject> orderList = orders.value_or(QList<QJsonObject>());
    const QList<AuctionRecord> auctionList = auctions.value_or(QList<AuctionRecord>());
    const QList<QJsonObject> acceptedList = accepted.value_or(QList<QJsonObject>());
    // A missing or non-array "items" reads as an empty array and fails here as well.
    for (const QJsonObject &order : orderList)
        FUZZ_CHECK(!order.value(QStringLiteral("items")).toArray().isEmpty());

    const QList<AuctionRecord> merged = MapRules::mergedAuctions(auctionList, orderList);
    // Order ids seen so far; a second merged auction for the same order fails.
    QSet<QString> auctionOrders;
    for (const AuctionRecord &auction : merged) {
        const QString orderId = MapRules::idText(auction.fields().value(QStringLiteral("order_id")));
        FUZZ_CHECK(!orderId.isEmpty());
        FUZZ_CHECK(!auctionOrders.contains(orderId));
        auctionOrders.insert(orderId);
        FUZZ_CHECK(finitePoint(MapRules::auctionPoint(auction.fields()).point));
        (void)MapRules::auctionWagonType(auction.fields(), orderList);
    }
    // Orders can contribute entries too, hence the sum: 2 auctions and 3 orders give at most 5.
    FUZZ_CHECK(merged.size() <= auctionList.size() + orderList.size());

    const MapRules::ProductPoints products;
    MapRules::Filters filters;
    filters.position = LatLng{52.52, 13.40};
    // An empty text means no wagon filter, not a filter for an empty type.
    filters.wagonType = wagonType.isEmpty() ? std::nullopt : std::optional(wagonType);
    const QList<QJsonObject> shown = MapRules::filteredOrders({orderList, acceptedList, merged, products}, filters);
    FUZZ_CHECK(shown.size() <= MapRules::mergedOrderEntries(orderList, acceptedList).size());
    for (const QJsonObject &order : shown) {
        FUZZ_CHECK(finitePoint(MapRules::orderPickupPoint(order, products).point));
        const double price = MapRules::orderPrice(order);
        // A NaN price fails both bounds.
        FUZZ_CHECK(price >= filters.minPrice && price <= filters.maxPrice);
    }

    // Hours are the largest unit, so 90061 seconds fits as "25h 1m 1s".
    static const QRegularExpression countdownShape(QStringLiteral("^(Expired|\\d+h \\d+m \\d+s|\\d+m \\d+s|\\d+s)$"));
    // A fixed clock makes the same input give the same result on every run.
    const QDateTime now(QDate(2030, 1, 1), QTime(0, 0), QTimeZone::utc());
    const QList<AuctionRecord> running = MapRules::filteredAuctions({orderList, acceptedList, merged, products}, filters, now);
    FUZZ_CHECK(running.size() <= merged.size());
    // Walks the merged list, not the filtered one, so auctions the filter dropped must also give a
    // time of zero or more.
    for (const AuctionRecord &auction : merged) {
        const std::chrono::milliseconds left = MapRules::remainingTime(auction.fields(), now);
        FUZZ_CHECK(left.count() >= 0);
        FUZZ_CHECK(countdownShape.match(MapRules::formatCountdown(left)).hasMatch());
    }
    return 0;
}
