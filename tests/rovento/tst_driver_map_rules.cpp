// The map's rules as tables: numbers, prices and their bands, required vehicle types and the
// type filter, points of orders and auctions (with the stand-ins flagged), remaining time and
// countdowns, addresses, the merge of auctions and of acceptances, the order and auction
// filters, the payout account test, vehicle matching, and load units.
#include "modules/rovento/map/load_units.h"
#include "modules/rovento/map/map_rules.h"
#include "modules/rovento/map/vehicle_matching.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>
#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Checks the map's rules with small JSON texts written into the rows, comparing what MapRules,
// VehicleMatching and LoadUnits return with values worked out by hand. Each slot ending in _data
// fills a table, and Qt Test runs the slot of the same name without that ending once per row,
// fetching the columns by name and type. The helpers here turn JSON text into objects and records,
// and turn results back into lists of ids that compare in one step. The slots share no state, and
// the current time is passed in as a fixed value, so they can run in any order.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Ids go through idText, so 2 and "2" give the same string. The list keeps the order of the
// entries, so a comparison checks their order as well as their presence.
QStringList ids(const QList<QJsonObject> &entries)
{
    QStringList list;
    for (const QJsonObject &entry : entries)
        list << MapRules::idText(entry.value("id"_L1));
    return list;
}

// Lists the order each auction belongs to rather than the auction's own id, because merging and
// filtering are judged here by order.
QStringList auctionOrderIds(const QList<AuctionRecord> &auctions)
{
    QStringList list;
    for (const AuctionRecord &auction : auctions)
        list << MapRules::idText(auction.fields().value("order_id"_L1));
    return list;
}

// Text that does not parse gives an empty document and so an empty list. A typing error in a row's
// JSON therefore shows up as missing entries, not as a parse error.
QList<AuctionRecord> auctionsOf(const char *json)
{
    QList<AuctionRecord> list;
    for (const QJsonValue &entry : QJsonDocument::fromJson(QByteArray(json)).array())
        list << AuctionRecord(entry.toObject());
    return list;
}

// Works like auctionsOf but leaves the entries as plain objects. An array element that is no
// object becomes an empty object and still takes its place in the list.
QList<QJsonObject> objectsOf(const char *json)
{
    QList<QJsonObject> list;
    for (const QJsonValue &entry : QJsonDocument::fromJson(QByteArray(json)).array())
        list << entry.toObject();
    return list;
}

const QJsonArray someItems{QJsonObject{{"id", 1}, {"name", "Milk"}}};

} // namespace

// Lets Subject be a column of typeFilter_data, since Qt Test keeps row values through the
// meta-type system. The macro specialises a global template, so it has to stand outside the
// unnamed namespace.
Q_DECLARE_METATYPE(MapRules::Subject)

class TestDriverMapRules : public QObject {
    Q_OBJECT

private slots:
    void toDouble_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<double>("expected");
        QTest::newRow("number") << QJsonValue(12.5) << 12.5;
        QTest::newRow("numeric text") << QJsonValue(u" 7.25 "_s) << 7.25;
        QTest::newRow("text that is no number") << QJsonValue(u"abc"_s) << -1.0;
        // Qt's own text conversion accepts "inf" as a number, so the rule needs its own test for
        // finite values. Without it an infinite price or coordinate could get into later sums.
        QTest::newRow("not finite text") << QJsonValue(u"inf"_s) << -1.0;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << -1.0;
        QTest::newRow("boolean") << QJsonValue(true) << -1.0;
        QTest::newRow("list") << QJsonValue(QJsonArray{1}) << -1.0;
    }
    void toDouble()
    {
        QFETCH(QJsonValue, value);
        QFETCH(double, expected);
        // A fallback of -1 tells "not readable" apart from a value that was read as 0.
        QCOMPARE(MapRules::toDouble(value, -1), expected);
    }

    void prices_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<double>("order");
        QTest::addColumn<double>("auction");
        QTest::addColumn<double>("distribution");
        // One record gives different prices: the order and the distribution take product_subtotal,
        // 80, while the auction passes over it and takes amount, 90, before total.
        QTest::newRow("subtotal first") << QByteArray(R"({"product_subtotal": "80", "amount": 90, "total": 100})") << 80.0 << 90.0 << 80.0;
        // The search stops at the first key that is present and not null, even if its value cannot
        // be read. "n/a" therefore gives 0 and amount is not tried; the auction does not read the
        // subtotal and still finds 90.
        QTest::newRow("a present unreadable value decides") << QByteArray(R"({"product_subtotal": "n/a", "amount": 90})") << 0.0 << 90.0 << 0.0;
        // Unlike unreadable text, null lets the search go on, so the order reaches total, 120. The
        // auction and the distribution do not read total and stay at 0.
        QTest::newRow("null is absent") << QByteArray(R"({"product_subtotal": null, "total": 120})") << 120.0 << 0.0 << 0.0;
        // Cart prices are in cents: 250 times 2 is 500 cents, so 5.0. The auction price does not
        // look at the cart.
        QTest::newRow("cart in cents") << QByteArray(R"({"cart": [{"price": 250, "quantity": 2}]})") << 5.0 << 0.0 << 5.0;
        // The price may be text, and a missing quantity counts as one: 300 cents give 3.0. The
        // bare 4 is no object and adds nothing.
        QTest::newRow("cart quantity defaults to one") << QByteArray(R"({"cart": [{"price": "300"}, 4]})") << 3.0 << 0.0 << 3.0;
        // starting_price comes before order_total, so the auction costs 55 and not 700. Neither
        // key counts towards the order or the distribution price.
        QTest::newRow("auction keys in order") << QByteArray(R"({"starting_price": 55, "order_total": 700})") << 0.0 << 55.0 << 0.0;
        QTest::newRow("nothing") << QByteArray("{}") << 0.0 << 0.0 << 0.0;
    }
    void prices()
    {
        QFETCH(QByteArray, record);
        QFETCH(double, order);
        QFETCH(double, auction);
        QFETCH(double, distribution);
        const QJsonObject fields = object(record.constData());
        QCOMPARE(MapRules::orderPrice(fields), order);
        QCOMPARE(MapRules::auctionPrice(fields), auction);
        QCOMPARE(MapRules::distributionPrice(fields), distribution);
    }

    void priceBands()
    {
        // A band includes its lower bound: 49.99 is still in band 0 and 50 opens band 1. The last
        // band, 9, starts at 1000 and has no upper end.
        QCOMPARE(MapRules::priceBandOf(0), 0);
        QCOMPARE(MapRules::priceBandOf(49.99), 0);
        QCOMPARE(MapRules::priceBandOf(50), 1);
        QCOMPARE(MapRules::priceBandOf(999), 8);
        QCOMPARE(MapRules::priceBandOf(1000), 9);
        // The amounts 10 and 45 fall into band 0 together with the order priced 0, which makes
        // three; 5000 goes to the open last band.
        const auto counts = MapRules::priceDistribution(objectsOf(R"([{"amount": 10}, {"amount": 45}, {"amount": 5000}, {"total": 500}])"));
        // `total` is not counted: that order lands in the first band.
        QCOMPARE(counts, (std::array<int, 10>{3, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    }

    void requiredTypes_data()
    {
        QTest::addColumn<QByteArray>("order");
        QTest::addColumn<QString>("expected");
        // The value is lowercased and mapped to its group, so callers get liquid_food and never
        // the specific name milk_tanker.
        QTest::newRow("own key, normalised") << QByteArray(R"({"wagon_type": "Milk_Tanker"})") << "liquid_food";
        QTest::newRow("later alias") << QByteArray(R"({"required_vehicle_type": "frozen"})") << "frozen";
        // Text made of blanks still counts as present: it ends the search before vehicle_type and
        // normalises to an empty type, not to the default.
        QTest::newRow("blanks are taken and read empty") << QByteArray(R"({"wagon_type": "  ", "vehicle_type": "grain"})") << "";
        // A value that is not text is passed over, so here the search does go on to the next key.
        QTest::newRow("a number is no type") << QByteArray(R"({"wagon_type": 5, "vehicle_type": "oil"})") << "oil";
        // Lines are searched in turn until one names a type: the 3 is no object, the second line
        // has no type key, and the third gives box_truck, which belongs to dry_goods.
        QTest::newRow("items line") << QByteArray(R"({"items": [3, {"name": "x"}, {"vehicle_type": "box_truck"}]})") << "dry_goods";
        // An items value that is no list is treated as absent, so the cart is searched next, where
        // a line may use the key product_wagon_type.
        QTest::newRow("cart line") << QByteArray(R"({"items": "no list", "cart": [{"product_wagon_type": "bakery"}]})") << "bakery";
        // With no key and no lines the order counts as refrigerated, so a caller gets an empty
        // type only from blank text.
        QTest::newRow("default") << QByteArray("{}") << "refrigerated";
    }
    void requiredTypes()
    {
        QFETCH(QByteArray, order);
        QFETCH(QString, expected);
        QCOMPARE(MapRules::orderRequiredVehicleType(object(order.constData())), expected);
    }

    void auctionTypeFallsBackToItsOrder()
    {
        const QList<QJsonObject> orders = objectsOf(R"([{"id": 7, "wagon_type": "grain_tipper"}])");
        // The text "7" finds the order with the number 7, because the ids are compared without
        // regard to their JSON type.
        QCOMPARE(MapRules::auctionWagonType(object(R"({"order_id": "7"})"), orders), u"grain"_s);
        // The auction's own type wins over that of its order, and is trimmed and lowercased first.
        QCOMPARE(MapRules::auctionWagonType(object(R"({"order_id": 7, "vehicle_type": " Oil "})"), orders), u"oil"_s);
        // Blanks do not settle the type of an auction as they do for an order: the search moves
        // on, finds no order 8 and ends at refrigerated.
        QCOMPARE(MapRules::auctionWagonType(object(R"({"order_id": 8, "wagon_type": "  "})"), orders), u"refrigerated"_s);
    }

    void typeFilter_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<MapRules::Subject>("subject");
        QTest::addColumn<bool>("passes");
        const auto order = MapRules::Subject::order;
        const auto auction = MapRules::Subject::auction;
        QTest::newRow("equal") << "meat" << "meat" << order << true;
        // A filter accepts a whole family of types, so cold_store passes under refrigerated
        // although the two texts differ.
        QTest::newRow("cold under refrigerated") << "cold_store" << "refrigerated" << order << true;
        // This row and the next differ only in the subject: the same type passes as an auction and
        // fails as an order. Treating both subjects alike would break one of them.
        QTest::newRow("food_safe only for auctions") << "x_food_safe" << "refrigerated" << order << false;
        QTest::newRow("food_safe for an auction") << "x_food_safe" << "refrigerated" << auction << true;
        // The filter is mapped to its group before the comparison, so milk_tanker becomes
        // liquid_food and equals the type.
        QTest::newRow("specific chip finds its group") << "liquid_food" << "milk_tanker" << order << true;
        QTest::newRow("chip in capitals") << "grain" << " GRAIN " << auction << true;
        QTest::newRow("tanker under oil") << "fuel_tanker_x" << "oil" << order << true;
        QTest::newRow("other group") << "dry_goods" << "frozen" << order << false;
        // A filter without a family of its own is looked for inside the type, and specialty_meat
        // contains meat.
        QTest::newRow("other value is its own keyword") << "specialty_meat" << "meat" << order << true;
    }
    void typeFilter()
    {
        QFETCH(QString, type);
        QFETCH(QString, filter);
        QFETCH(MapRules::Subject, subject);
        QFETCH(bool, passes);
        QCOMPARE(MapRules::typeFilterAccepts(type, filter, subject), passes);
    }

    void orderPoints_data()
    {
        QTest::addColumn<QByteArray>("order");
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<bool>("approximate");
        // While an issue is flagged, its own coordinates win over the pickup point. The flag may
        // be the number 1 and a coordinate may be text.
        QTest::newRow("emergency coordinates") << QByteArray(R"({"has_issue": 1, "issue_latitude": "52.1", "issue_longitude": 13.2, "pickup_lat": 1, "pickup_lng": 2})") << 52.1 << 13.2 << false;
        // A zero in the issue coordinates makes the pair unusable, so the point is read from the
        // text after "truck location:" in the pickup street. The minus sign has to survive that
        // reading.
        QTest::newRow("emergency zero, written location") << QByteArray(R"({"emergency": true, "issue_latitude": 0, "issue_longitude": 13, "pickup_street": "Road 1 - truck location: 52.5, -13.25"})") << 52.5 << -13.25 << false;
        // An issue flag with no point to go with it does not end the search; the pickup keys are
        // read as for any other order.
        QTest::newRow("emergency without a point falls through") << QByteArray(R"({"has_issue": true, "pickup_lat": "3", "pickup_lng": "4"})")
                                                                 << 3.0 << 4.0 << false;
        QTest::newRow("no issue ignores the issue point") << QByteArray(R"({"has_issue": 0, "issue_latitude": 9, "issue_longitude": 9, "pickup_lat": 5, "pickup_lng": 6})") << 5.0 << 6.0 << false;
        // Zeros in the pickup keys of an order are a real point and are not flagged as
        // approximate. Issue coordinates and auctions treat zeros as missing, so the three cases
        // cannot share one test for zero.
        QTest::newRow("zeros are used") << QByteArray(R"({"pickup_lat": "0", "pickup_lng": "0"})") << 0.0 << 0.0 << false;
        QTest::newRow("pickup coordinates") << QByteArray(R"({"pickup": {"coordinates": {"lat": 48.1, "lng": 11.5}}})") << 48.1 << 11.5 << false;
        QTest::newRow("coordinates as text do not count") << QByteArray(R"({"id": 1, "pickup": {"coordinates": {"lat": "48", "lng": "11"}}})")
                                                          << 53.55 << 9.991 << true;
        QTest::newRow("product of the first line") << QByteArray(R"({"items": [{"id": 4, "product": {"lat": 50.5, "lng": 7.5}}]})") << 50.5 << 7.5 << false;
        // The text id "77" finds the entry 77 in the product table that orderPoints passes in.
        QTest::newRow("looked-up product") << QByteArray(R"({"items": [{"id": "77"}]})") << 52.4 << 13.1 << false;
        QTest::newRow("product looked up without a point") << QByteArray(R"({"id": 3, "items": [{"id": 78}]})") << 53.552 << 9.993 << true;
        // The offset is the remainder of the id by 10, in steps of 0.001: 23 leaves 3, so 53.549
        // becomes 53.552 and 9.99 becomes 9.993.
        QTest::newRow("fallback offset of order 23") << QByteArray(R"({"id": 23})") << 53.552 << 9.993 << true;
        // The same digits as text give no offset, so the marker stays on the base point.
        QTest::newRow("text id has no offset") << QByteArray(R"({"id": "23"})") << 53.549 << 9.99 << true;
        // In C++ -3 % 10 is -3, so the rule has to bring the remainder into 0 to 9: it becomes 7,
        // giving 53.556 and 9.997.
        QTest::newRow("negative id, non-negative remainder") << QByteArray(R"({"id": -3})") << 53.556 << 9.997 << true;
    }
    void orderPoints()
    {
        QFETCH(QByteArray, order);
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(bool, approximate);
        // An entry holding nullopt stands for a product that was looked up and has no point, which
        // is different from a product missing from the table.
        const MapRules::ProductPoints products{{77, LatLng{52.4, 13.1}}, {78, std::nullopt}};
        const MapRules::MapPoint point = MapRules::orderPickupPoint(object(order.constData()), products);
        QVERIFY2(std::abs(point.point.latitude - latitude) < 1e-9, qPrintable(QString::number(point.point.latitude, 'f', 6)));
        QVERIFY2(std::abs(point.point.longitude - longitude) < 1e-9, qPrintable(QString::number(point.point.longitude, 'f', 6)));
        QCOMPARE(point.approximate, approximate);
    }

    void auctionPoints_data()
    {
        QTest::addColumn<QByteArray>("auction");
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<bool>("approximate");
        QTest::newRow("pickup") << QByteArray(R"({"pickup_lat": "52.5", "pickup_lng": 13.4})") << 52.5 << 13.4 << false;
        QTest::newRow("pickup zeros skipped") << QByteArray(R"({"id": 1, "pickup_lat": 0, "pickup_lng": 0})") << 51.3438 << 6.5903 << true;
        // The address may arrive as JSON text inside the JSON. Building the row with QJsonDocument
        // escapes the inner quotes correctly.
        QTest::newRow("delivery point in text") << QJsonDocument(QJsonObject{{"delivery_address", uR"({"latitude": "50.1", "longitude": 8.6})"_s}}).toJson()
                                                << 50.1 << 8.6 << false;
        // The city matches in capitals and with a district appended. Id 4 leaves the remainder 0,
        // so the point is the base itself.
        QTest::newRow("krefeld") << QByteArray(R"({"id": 4, "delivery_address": {"city": "KREFELD-Uerdingen"}})") << 51.3388 << 6.5853 << true;
        QTest::newRow("address that is no object") << QByteArray(R"({"id": 4, "delivery_address": "[1]"})") << 51.3388 << 6.5853 << true;
        // 23 leaves 3 by 4, so the offset is 0.015: 51.3538 and 6.6003.
        QTest::newRow("fallback offset of auction 23") << QByteArray(R"({"id": 23})") << 51.3538 << 6.6003 << true;
    }
    void auctionPoints()
    {
        QFETCH(QByteArray, auction);
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(bool, approximate);
        const MapRules::MapPoint point = MapRules::auctionPoint(object(auction.constData()));
        QVERIFY(std::abs(point.point.latitude - latitude) < 1e-9);
        QVERIFY(std::abs(point.point.longitude - longitude) < 1e-9);
        QCOMPARE(point.approximate, approximate);
    }

    void countdowns_data()
    {
        QTest::addColumn<QString>("endTime");
        QTest::addColumn<QString>("text");
        QTest::newRow("hours") << "2030-01-01T03:05:09Z" << "3h 5m 9s";
        // Leading units that are zero are dropped, so there is no "0h". The end time may carry
        // milliseconds.
        QTest::newRow("minutes") << "2030-01-01T00:01:01.000Z" << "1m 1s";
        QTest::newRow("seconds") << "2030-01-01T00:00:59Z" << "59s";
        QTest::newRow("past") << "2029-12-31T23:00:00Z" << "Expired";
        // A missing end time and an unreadable one have different defaults, 48 hours here and 24
        // hours in the next row. Neither shows as expired.
        QTest::newRow("no end time") << "" << "48h 0m 0s";
        QTest::newRow("unreadable") << "next week" << "24h 0m 0s";
    }
    void countdowns()
    {
        QFETCH(QString, endTime);
        QFETCH(QString, text);
        // A fixed time in UTC, the zone the rows' "Z" stands for, keeps the results independent of
        // the clock and time zone of the machine.
        const QDateTime now(QDate(2030, 1, 1), QTime(0, 0), QTimeZone::utc());
        const QJsonObject auction{{"end_time", endTime}};
        QCOMPARE(MapRules::formatCountdown(MapRules::remainingTime(auction, now)), text);
    }

    void deliveryAddresses_data()
    {
        QTest::addColumn<QByteArray>("order");
        QTest::addColumn<QString>("text");
        // The parts are joined with commas in a fixed order, the house number may be a JSON
        // number, and Germany is left out as the home country.
        QTest::newRow("parts without Germany") << QByteArray(R"({"delivery": {"street": "Main St", "house_number": 5, "postal_code": "10115", "city": "Berlin", "country": "Germany"}})") << "Main St, 5, 10115, Berlin";
        QTest::newRow("other country") << QByteArray(R"({"delivery": {"city": "Wien", "country": "Austria"}})") << "Wien, Austria";
        // A complete address, once trimmed, is used alone; the separate city is not appended to
        // it.
        QTest::newRow("whole address first") << QByteArray(R"({"delivery": {"address": "  Kantstr. 4 ", "city": "X"}})") << "Kantstr. 4";
        // A postal code alone is too little for an address, so the result is empty and not "1".
        QTest::newRow("no street or city") << QByteArray(R"({"delivery": {"postal_code": "1"}})") << "";
        QTest::newRow("delivery not a map") << QByteArray(R"({"delivery": "Berlin"})") << "";
    }
    void deliveryAddresses()
    {
        QFETCH(QByteArray, order);
        QFETCH(QString, text);
        QCOMPARE(MapRules::deliveryAddressFromOrder(object(order.constData())), text);
    }

    void geocoding()
    {
        // The query groups street with number and postal code with city, and ends in the country,
        // which the record itself does not name.
        QCOMPARE(MapRules::geocodingQueryText(object(R"({"street": "Main", "house_number": 5, "zip_code": "10115", "city": "Berlin"})")),
                 u"Main 5, 10115 Berlin, Germany"_s);
        // The first answer is taken, and its coordinates are texts. The service's key for the
        // longitude is "lon", not "lng" as in the orders.
        QCOMPARE(MapRules::geocodingAnswerPoint(R"([{"lat": "52.5", "lon": "13.4"}, {"lat": "1", "lon": "1"}])"),
                 std::optional(LatLng{52.5, 13.4}));
        QCOMPARE(MapRules::geocodingAnswerPoint("[]"), std::nullopt);
        // A latitude of 95 lies outside -90 to 90, so the answer is refused and not clamped. The
        // next two checks refuse an object in place of the list and broken JSON.
        QCOMPARE(MapRules::geocodingAnswerPoint(R"([{"lat": "95", "lon": "13"}])"), std::nullopt);
        QCOMPARE(MapRules::geocodingAnswerPoint(R"({"lat": "52", "lon": "13"})"), std::nullopt);
        QCOMPARE(MapRules::geocodingAnswerPoint("[{"), std::nullopt);
    }

    void mergedAuctions()
    {
        // Auctions 2 and 3 have no usable order id and drop out. Auctions 1 and 5 both belong to
        // order 10, once as a number and once as text, so they become one entry.
        const QList<AuctionRecord> backend = auctionsOf(R"([{"id": 1, "order_id": 10, "status": "active"}, {"id": 2}, {"id": 3, "order_id": ""}, {"id": 4, "order_id": 11}, {"id": 5, "order_id": "10", "current_bid": 9}])");
        // Order 11 already has auction 4, so its active_auction_id 99 adds nothing. Order 12 has
        // no record and gets one built from its own fields; order 13 names no auction and gets
        // none.
        const QList<QJsonObject> orders = objectsOf(R"([{"id": 11, "active_auction_id": 99}, {"id": 12, "active_auction_id": 98, "amount": 40, "items": [{"wagon_type": "Milk_Tanker"}], "username": "buyer"}, {"id": 13}])");
        const QList<AuctionRecord> merged = MapRules::mergedAuctions(backend, orders);
        // QCOMPARE leaves the slot on failure, so the indexing below is reached only with three
        // entries. The parentheses keep the macro from splitting the braced list at its commas.
        QCOMPARE(auctionOrderIds(merged), (QStringList{u"10"_s, u"11"_s, u"12"_s}));
        // The first one's place, the last one's content.
        QCOMPARE(merged[0].fields().value("id"_L1).toInt(), 5);
        // The record built for order 12 takes its id from active_auction_id, its total from amount
        // and its type from the first line, already normalised. The status, the bid count and the
        // 60 minutes are defaults, as the order carries none of them.
        const QJsonObject synthetic = merged[2].fields();
        QCOMPARE(synthetic.value("id"_L1).toInt(), 98);
        QCOMPARE(synthetic.value("status"_L1).toString(), u"active"_s);
        QCOMPARE(synthetic.value("total_bids"_L1).toInt(), 0);
        QCOMPARE(synthetic.value("auction_duration_minutes"_L1).toInt(), 60);
        QCOMPARE(synthetic.value("order_total"_L1).toInt(), 40);
        QCOMPARE(synthetic.value("wagon_type"_L1).toString(), u"liquid_food"_s);
        QCOMPARE(synthetic.value("buyer_username"_L1).toString(), u"buyer"_s);
    }

    void auctionRecordReads_data()
    {
        QTest::addColumn<QByteArray>("auction");
        QTest::addColumn<qint64>("bids");
        QTest::addColumn<double>("ownBid");   // -1: none
        QTest::addColumn<bool>("certificate");
        // bid_amount is read before amount, so the bid is 150 and not 9. The count may be text and
        // the certificate flag may be the number 1.
        QTest::newRow("own bid under bid_amount") << QByteArray(R"({"total_bids": "3", "my_bid": {"bid_amount": 150, "amount": 9}, "requires_cleaning_certificate": 1})")
                                                  << qint64(3) << 150.0 << true;
        QTest::newRow("own bid under amount") << QByteArray(R"({"total_bids": 1, "my_bid": {"amount": "12.5"}})") << qint64(1) << 12.5 << false;
        // Nothing here can be read: the count becomes 0, a bid that is no object gives no amount,
        // and the text "true" does not count as a set flag.
        QTest::newRow("nothing readable") << QByteArray(R"({"total_bids": "many", "my_bid": "150", "requires_cleaning_certificate": "true"})")
                                          << qint64(0) << -1.0 << false;
    }
    void auctionRecordReads()
    {
        QFETCH(QByteArray, auction);
        QFETCH(qint64, bids);
        QFETCH(double, ownBid);
        QFETCH(bool, certificate);
        const AuctionRecord record(object(auction.constData()));
        QCOMPARE(record.totalBids(), bids);
        // An absent own bid is an empty optional; -1 stands for it in the table because the column
        // is a plain double.
        QCOMPARE(record.myBidAmount().value_or(-1), ownBid);
        QCOMPARE(record.requiresCleaningCertificate(), certificate);
    }

    void ordersMergeWithAcceptances()
    {
        const QList<QJsonObject> orders = objectsOf(R"([{"id": 1, "items": [1]}, {"id": "2", "items": [1], "status": "open"}])");
        // The acceptance for order 2 matches the id "2" across types. Order 3 is not in the open
        // list and is appended after it, and the entry with an empty order id is dropped.
        const QList<QJsonObject> accepted = objectsOf(R"([{"order_id": 2, "status": "accepted", "acceptance_status": "picked_up", "security_code": "X1"}, {"order_id": 3, "status": "accepted"}, {"order_id": ""}])");
        const QList<QJsonObject> entries = MapRules::mergedOrderEntries(orders, accepted);
        QCOMPARE(ids(entries), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
        // An open order without an acceptance is marked available, a value the order filter later
        // treats as not accepted.
        QCOMPARE(entries[0].value("acceptance_status"_L1).toString(), u"available"_s);
        QCOMPARE(entries[1].value("acceptance_status"_L1).toString(), u"picked_up"_s);
        QCOMPARE(entries[1].value("security_code"_L1).toString(), u"X1"_s);
        QCOMPARE(entries[1].value("status"_L1).toString(), u"open"_s);   // the order's own status stays
        // An acceptance the open list lacks keeps its own keys.
        QVERIFY(!entries[2].contains("acceptance_status"_L1));
        QCOMPARE(entries[2].value("status"_L1).toString(), u"accepted"_s);
    }

    void orderRules_data()
    {
        QTest::addColumn<QByteArray>("orders");
        QTest::addColumn<QByteArray>("accepted");
        QTest::addColumn<QByteArray>("auctions");
        QTest::addColumn<double>("radiusKm");
        QTest::addColumn<QString>("wagonType");
        QTest::addColumn<QStringList>("kept");
        const QByteArray none("[]");
        // Infinity means no radius limit; orderRules also takes it as the sign to set no position.
        const double all = std::numeric_limits<double>::infinity();
        // Order 1 has an active auction, while the auction of order 2 is merely "open" and does
        // not count. Order 3 stays through the record mergedAuctions builds from its
        // active_auction_id.
        QTest::newRow("needs an auction or an acceptance")
            << QByteArray(R"([{"id": 1}, {"id": 2}, {"id": 3, "active_auction_id": 5}])") << none
            << QByteArray(R"([{"order_id": 1, "status": "active"}, {"order_id": 2, "status": "open"}])") << all << QString()
            << QStringList{u"1"_s, u"3"_s};
        QTest::newRow("available acceptance counts as none")
            << QByteArray(R"([{"id": 1}])") << QByteArray(R"([{"order_id": 1, "acceptance_status": "available"}])") << none
            << all << QString() << QStringList{};
        // The status is compared without regard to case and with the prefix "rovento_" ignored.
        // All four orders have an acceptance, so the status alone decides.
        QTest::newRow("finished statuses leave, prefixed too")
            << QByteArray(R"([{"id": 1, "status": "DELIVERED"}, {"id": 2, "status": "rovento_cancelled"}, {"id": 3, "status": "completed"}, {"id": 4, "status": "accepted"}])")
            << QByteArray(R"([{"order_id": 1}, {"order_id": 2}, {"order_id": 3}, {"order_id": 4}])") << none << all << QString()
            << QStringList{u"4"_s};
        // Order 1 lies exactly at the driver's position, so its distance 0 equals the radius 0 and
        // it stays. Order 2 is one degree of longitude away.
        QTest::newRow("radius: on the edge stays, beyond leaves")
            << QByteArray(R"([{"id": 1, "pickup_lat": 52.0, "pickup_lng": 13.0}, {"id": 2, "pickup_lat": 52.0, "pickup_lng": 14.0}])")
            << QByteArray(R"([{"order_id": 1}, {"order_id": 2}])") << none << 0.0 << QString() << QStringList{u"1"_s};
        // The range 50 to 100 is set in orderRules: 100 itself stays, while 100.01 and 49.99
        // leave.
        QTest::newRow("price band bounds included")
            << QByteArray(R"([{"id": 1, "amount": 100}, {"id": 2, "amount": 100.01}, {"id": 3, "amount": 49.99}])")
            << QByteArray(R"([{"order_id": 1}, {"order_id": 2}, {"order_id": 3}])") << none << all << QString() << QStringList{u"1"_s};
        QTest::newRow("type filter")
            << QByteArray(R"([{"id": 1, "wagon_type": "milk_tanker"}, {"id": 2, "wagon_type": "grain"}])")
            << QByteArray(R"([{"order_id": 1}, {"order_id": 2}])") << none << all << u"liquid_food"_s << QStringList{u"1"_s};
    }
    void orderRules()
    {
        QFETCH(QByteArray, orders);
        QFETCH(QByteArray, accepted);
        QFETCH(QByteArray, auctions);
        QFETCH(double, radiusKm);
        QFETCH(QString, wagonType);
        QFETCH(QStringList, kept);
        const QList<QJsonObject> orderList = objectsOf(orders.constData());
        const QList<QJsonObject> acceptedList = objectsOf(accepted.constData());
        // The auctions are merged with the orders before filtering, because the filter relies on
        // the records built from active_auction_id.
        const QList<AuctionRecord> merged = MapRules::mergedAuctions(auctionsOf(auctions.constData()), orderList);
        const MapRules::ProductPoints products;
        MapRules::Filters filters;
        filters.radiusKm = radiusKm;
        if (std::isfinite(radiusKm))
            filters.position = LatLng{52.0, 13.0};
        if (!wagonType.isEmpty())
            filters.wagonType = wagonType;
        // Two doubles are needed by this one row only, so they are set by its name and not by
        // columns. Renaming the row without this line would lift the limits and keep all three
        // orders.
        if (QTest::currentDataTag() == "price band bounds included"_L1) {
            filters.minPrice = 50;
            filters.maxPrice = 100;
        }
        QCOMPARE(ids(MapRules::filteredOrders({orderList, acceptedList, merged, products}, filters)), kept);
    }

    void radiusMeasuresOnTheEquatorialSphere()
    {
        const QList<QJsonObject> orders = objectsOf(R"([{"id": 1, "pickup_lat": 0.0, "pickup_lng": 1.0}])");
        const QList<QJsonObject> accepted = objectsOf(R"([{"order_id": 1}])");
        const QList<AuctionRecord> merged;
        const MapRules::ProductPoints products;
        MapRules::Filters filters;
        filters.position = LatLng{0, 0};
        // One degree of longitude on the equator: 111.319 km at 6,378,137 m (111.195 km on the mean sphere).
        filters.radiusKm = 111.3;
        // On the mean sphere the distance, 111.195 km, would lie within 111.3 and the order would
        // stay. The empty result is what tells the two radii apart.
        QVERIFY(MapRules::filteredOrders({orders, accepted, merged, products}, filters).isEmpty());
        filters.radiusKm = 111.32;
        QCOMPARE(MapRules::filteredOrders({orders, accepted, merged, products}, filters).size(), 1);
    }

    void auctionRules()
    {
        const QList<QJsonObject> orders;
        // Auction 2 ended before the fixed time, auction 3 differs in the case of its incoterm,
        // and auction 4 with 60000 lies above the default upper price of Filters. Auction 5 has
        // neither price nor end time and still passes.
        const QList<AuctionRecord> merged = auctionsOf(R"([ {"id": 1, "order_id": 1, "end_time": "2030-01-02T00:00:00Z", "incoterm": "FOB", "starting_price": 10}, {"id": 2, "order_id": 2, "end_time": "2029-12-31T00:00:00Z", "incoterm": "FOB"}, {"id": 3, "order_id": 3, "incoterm": "fob"}, {"id": 4, "order_id": 4, "incoterm": "FOB", "starting_price": 60000}, {"id": 5, "order_id": 5, "incoterm": "FOB", "wagon_type": "grain"}])");
        const MapRules::ProductPoints products;
        const QDateTime now(QDate(2030, 1, 1), QTime(0, 0), QTimeZone::utc());
        MapRules::Filters filters;
        filters.incoterm = u"FOB"_s;
        QCOMPARE(auctionOrderIds(MapRules::filteredAuctions({orders, orders, merged, products}, filters, now)),
                 (QStringList{u"1"_s, u"5"_s}));
        // Auction 5 is grain and leaves. Auction 1 names no type and there are no orders to ask,
        // so it counts as refrigerated and stays.
        filters.wagonType = u"refrigerated"_s;
        QCOMPARE(auctionOrderIds(MapRules::filteredAuctions({orders, orders, merged, products}, filters, now)),
                 (QStringList{u"1"_s}));
    }

    void payoutAccounts_data()
    {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<bool>("usable");
        QTest::newRow("stripe with holder") << QByteArray(R"({"stripe_bank_account_id": "ba_1234", "accountHolderName": "A"})") << true;
        // The keys are read in both spellings, with underscores and in camel case. A bank account
        // id without the holder's name is not enough.
        QTest::newRow("stripe without holder") << QByteArray(R"({"stripeBankAccountId": "ba_1234"})") << false;
        // The word "null" in place of a name counts as missing, whatever its case and surrounding
        // blanks.
        QTest::newRow("holder written null") << QByteArray(R"({"stripe_bank_account_id": "ba_1234", "account_holder_name": " NULL "})") << false;
        // Six digits are enough for the routing number, and the five of the next row are not. The
        // account number may be a JSON number.
        QTest::newRow("us account") << QByteArray(R"({"routing_number": "110000", "account_number": 123456, "account_holder_name": "A"})") << true;
        QTest::newRow("short routing number") << QByteArray(R"({"routing_number": "11000", "account_number": "123456", "account_holder_name": "A"})") << false;
        // Asterisks mark a number shortened for display, which cannot be paid to although its last
        // digits are real.
        QTest::newRow("masked account number") << QByteArray(R"({"routing_number": "110000", "account_number": "****3456", "account_holder_name": "A"})") << false;
        QTest::newRow("iban and bic") << QByteArray(R"({"iban": "DE89370400440532", "swift_bic": "COBADEFF", "account_holder_name": "A"})") << true;
        // Bullets count as masking too. This text is longer than the IBAN accepted above, so its
        // length is not the reason for the refusal.
        QTest::newRow("masked iban") << QByteArray(R"({"iban": "DE89••••0440532013", "swift_bic": "COBADEFF", "account_holder_name": "A"})") << false;
        // A BIC needs at least eight characters; this one has seven.
        QTest::newRow("short bic") << QByteArray(R"({"iban": "DE89370400440532", "swift_bic": "COBADEF", "account_holder_name": "A"})") << false;
    }
    void payoutAccounts()
    {
        QFETCH(QByteArray, user);
        QFETCH(bool, usable);
        QCOMPARE(MapRules::payoutAccountUsable(object(user.constData())), usable);
    }

    void vehicleMatching_data()
    {
        QTest::addColumn<QByteArray>("vehicle");
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<bool>("suits");
        // Case, the trailing blank and the hyphen are evened out before the types are compared, so
        // "Dry-Goods " equals dry_goods.
        QTest::newRow("type rule") << QByteArray(R"({"vehicle_type": "Dry-Goods "})") << "dry_goods" << true;
        // Without a type on the vehicle, the keywords of the wanted type are looked for in its
        // make and model; "reefer" is one of those for frozen.
        QTest::newRow("keyword in the model") << QByteArray(R"({"vehicle_make": "Schmitz", "vehicle_model": "Reefer 3000"})") << "frozen" << true;
        QTest::newRow("label rule") << QByteArray(R"({"vehicle_model": "Liquid Food hauler"})") << "liquid_food" << true;
        QTest::newRow("nothing in common") << QByteArray(R"({"vehicle_make": "MAN", "vehicle_type": "flatbed"})") << "oil" << false;
        // An empty wanted type does not match everything: it is replaced by refrigerated, whose
        // keywords include one found in this model.
        QTest::newRow("empty wanted type uses refrigerated") << QByteArray(R"({"vehicle_model": "Thermo King"})") << "" << true;
    }
    void vehicleMatching()
    {
        QFETCH(QByteArray, vehicle);
        QFETCH(QString, wanted);
        QFETCH(bool, suits);
        QCOMPARE(VehicleMatching::vehicleMatchesWagonType(VehicleRecord(object(vehicle.constData())), wanted), suits);
    }

    void keywordRows_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("firstKeyword");
        QTest::newRow("own row") << " Grain " << "grain";
        // oil_heavy has no row of its own; the part before the underscore leads to the row for
        // oil.
        QTest::newRow("head of the id") << "oil_heavy" << "tanker";
        QTest::newRow("dry bulk") << "dry_stuff_bulk" << "hopper";
        QTest::newRow("egg") << "eggs_transport" << "reefer";
        // "coil" contains "oil", yet the row must not be the tanker one. A plain substring search
        // for "oil" would send steel coils to a tanker.
        QTest::newRow("coil only") << "steel_coil" << "van";
        QTest::newRow("milk") << "raw_milk" << "tanker";
        QTest::newRow("tea") << "green_tea" << "transit";
        QTest::newRow("empty") << "" << "reefer";
    }
    void keywordRows()
    {
        QFETCH(QString, type);
        QFETCH(QString, firstKeyword);
        // value(0) gives an empty string for an empty list, so a missing row fails the comparison
        // and does not stop the program.
        QCOMPARE(VehicleMatching::keywordsForWagonType(type).value(0), firstKeyword);
    }

    void keywordRowsPickTheRightRow()
    {
        // Different rows can begin with the same keyword, as "reefer" does for several types. The
        // last keyword confirms which row was picked.
        QCOMPARE(VehicleMatching::keywordsForWagonType(u"eggs_transport"_s).last(), u"meat"_s);
        QCOMPARE(VehicleMatching::keywordsForWagonType(u"steel_coil"_s).last(), u"insulated"_s);
        // Each call is a copy: changing one leaves the table alone.
        QStringList row = VehicleMatching::keywordsForWagonType(u"grain"_s);
        // If the list shared its data with the table, this would empty the grain row for all later
        // calls; its eight keywords must still be there.
        row.clear();
        QCOMPARE(VehicleMatching::keywordsForWagonType(u"grain"_s).size(), 8);
    }

    void firstSuitingVehicleWins()
    {
        const QList<VehicleRecord> vehicles{VehicleRecord(object(R"({"id": 1, "vehicle_type": "flatbed"})")),
                                            VehicleRecord(object(R"({"id": 2, "vehicle_model": "reefer"})")),
                                            VehicleRecord(object(R"({"id": 3, "vehicle_type": "refrigerated"})"))};
        // Vehicle 3 has the exact type, but vehicle 2 comes first and suits by its model. The
        // order of the list decides, not the quality of the match.
        QCOMPARE(VehicleMatching::firstMatchingVehicle(vehicles, u"refrigerated"_s)->idText(), u"2"_s);
        QVERIFY(!VehicleMatching::firstMatchingVehicle(vehicles, u"oil"_s));
        QVERIFY(!VehicleMatching::firstMatchingVehicle({}, u"oil"_s));
    }

    void unknownUnitsAreToldApart()
    {
        // Units are trimmed and compared without case: 2 tonnes are 2 times 1000, so 2000. An
        // unknown unit gives nullopt, so its 3 cannot be mistaken for a converted amount.
        QCOMPARE(LoadUnits::knownBaseValue(u" Tonnes "_s, 2), std::optional(2000.0));
        QCOMPARE(LoadUnits::knownBaseValue(u"pallets"_s, 3), std::nullopt);
        QVERIFY(!LoadUnits::isVolumeUnit(u"pallets"_s));
        QVERIFY(LoadUnits::isVolumeUnit(u"CBM"_s));
    }

    void imperialQuantities_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("shown");
        QTest::addColumn<QString>("shownUnit");
        // 500 g are 0.5 kg, times 2.20462 is 1.10231 lb. The 40 g of the next row are shown in
        // ounces instead: 40 / 28.3495 is 1.41096.
        QTest::newRow("500 g") << "g" << 500.0 << 1.10231 << "lb";
        QTest::newRow("40 g") << "g" << 40.0 << 1.41096 << "oz";
        // Units that are already imperial are rescaled too: 20 oz / 16 is 1.25 lb.
        QTest::newRow("20 oz") << "oz" << 20.0 << 1.25 << "lb";
        QTest::newRow("250 mL") << "ml" << 250.0 << 8.4535 << "fl oz";
        // 2000 mL / 3785.41 is 0.528344 gal, so the larger unit is used even below one whole
        // gallon. The unit is recognised in capitals.
        QTest::newRow("2000 mL") << "ML" << 2000.0 << 0.528344 << "gal";
        // Centilitres go through millilitres: 2 cL are 20 mL, times 0.033814 is 0.67628 fl oz.
        QTest::newRow("2 cL") << "cl" << 2.0 << 0.67628 << "fl oz";
        // A unit with no conversion comes back untouched, with its value, its capitals and even
        // its leading blank.
        QTest::newRow("cubic yards as given") << " Cubic Yard" << 3.0 << 3.0 << " Cubic Yard";
    }
    void imperialQuantities()
    {
        QFETCH(QString, unit);
        QFETCH(double, value);
        QFETCH(double, shown);
        QFETCH(QString, shownUnit);
        // The last argument asks for imperial units.
        const LoadUnits::Quantity quantity = LoadUnits::convertToUserUnit(unit, value, true);
        // The expected numbers are rounded to a few decimals, so the tolerance is far wider than
        // for the map points.
        QVERIFY2(std::abs(quantity.value - shown) < 1e-4, qPrintable(QString::number(quantity.value)));
        QCOMPARE(quantity.unit, shownUnit);
    }
};

// Starts the tests with a QCoreApplication, without a window system. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDriverMapRules)
#include "tst_driver_map_rules.moc"
