// The order desk's rules: the order record's readers, order numbers, the filters with the
// pinned-first order, status presentation, the list totals, the date and time formats, the
// seller dates, and the revenue chart's buckets across months and daylight-saving changes
// (fixed clock, time zone Europe/Berlin).
#include "core/json/iso_date_time.h"
#include "modules/ravevidi/orders/order_rules.h"
#include "modules/ravevidi/orders/revenue_chart.h"
#include "modules/ravevidi/records/order_driver_record.h"
#include "modules/ravevidi/records/merchant_order_record.h"
#include "modules/ravevidi/records/payment_method_record.h"
#include "shared/services/app_settings.h"
#include "support/fake_platform.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <ctime>

using namespace Qt::Literals::StringLiterals;

namespace {

// Wraps a JSON object in a record backed by a map, the kind the filter, count and chart tests work
// on. Records that OrdersReply::fromJsonBytes() makes read from the parsed answer instead, and are
// tested apart further down.
OrderRef order(const QJsonObject &fields)
{
    return std::make_shared<MerchantOrderRecord>(fields);
}

// A text that is no JSON object gives an empty object and no error. A typing slip in a row's
// literal would therefore test an order without fields instead of stopping the test, so check new
// literals with care.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// Uses idText() because displayNumber() is empty for ids that are letters or come from order_id.
// Order and duplicates are kept, so a comparison with a list of ids checks the sequence as well as
// the content.
QStringList idsOf(const OrderList &orders)
{
    QStringList ids;
    for (const OrderRef &o : orders)
        ids << o->idText();
    return ids;
}

} // namespace

// Qt Test runs initTestCase() once, and init() before every test function and again before every
// data row. A slot ending in _data fills the table for the slot of the same name. The settings
// object is shared by all tests, so a test may change it freely only because init() puts it back.
class TestOrderRules : public QObject {
    Q_OBJECT

private:
    // Assigned anew by init() and held as a member, so what install() returned is still there
    // while the test body runs.
    FakePlatform fakes;

private slots:
    void initTestCase()
    {
        // tzset() makes the C library read TZ again, so the variable has to be set first. The
        // local times expected below hold only for Berlin: one hour ahead of UTC in winter, two in
        // summer.
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }
    void init()
    {
        fakes = FakePlatform::install();
        // The reset comes before the assignments that follow, which give each row the same known
        // formats. Without it, orderDates() and the round trip of the seller dates would leave
        // their date format behind for later tests.
        AppSettings::instance().resetForTesting();
        AppSettings::instance().selectedDateFormat = u"dd.MM.yyyy"_s;
        AppSettings::instance().roventoCurrency = u"USD"_s;
        AppSettings::instance().roventoNumberFormat = u"1,234.56"_s;
    }

    // Two readings of one order. idText() is the id as text and falls back to order_id.
    // displayNumber() does not use that fallback and is empty for an id that is no number. For a
    // split order it is the parent's id, a dot and the part: parent 100 and part 2 give "100.2".
    void idsAndNumbers_data()
    {
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<QString>("idText");
        QTest::addColumn<QString>("number");
        QTest::newRow("plain") << parse(R"({"id": 42})") << "42" << "42";
        QTest::newRow("order_id") << parse(R"({"order_id": "77"})") << "77" << "";
        QTest::newRow("part 2 of 100") << parse(R"({"id": 102, "parent_order_id": 100, "split_order_part": 2})")
                                       << "102" << "100.2";
        QTest::newRow("part as text") << parse(R"({"id": 102, "parent_order_id": "100", "split_order_part": "2"})")
                                      << "102" << "100.2";
        // Part 0 stands for the parent order itself, so the number is "100" and not "100.0". The
        // next row asks the same of a part sent as text.
        QTest::newRow("part 0") << parse(R"({"id": 101, "parent_order_id": 100, "split_order_part": 0})") << "101"
                                << "100";
        QTest::newRow("part text 0") << parse(R"({"id": 101, "parent_order_id": 100, "split_order_part": "0"})")
                                     << "101" << "100";
        QTest::newRow("letters") << parse(R"({"id": "A-7"})") << "A-7" << "";
        // The two readings differ for a real number: the id text keeps "5.7", while the number
        // shown is cut to "5".
        QTest::newRow("real id truncated") << parse(R"({"id": 5.7})") << "5.7" << "5";
        QTest::newRow("zero") << parse(R"({"id": 0})") << "0" << "0";
        QTest::newRow("negative") << parse(R"({"id": -1203})") << "-1203" << "-1203";
        // 2^53 - 1: up to here a double holds every whole number exactly. Both texts must show all
        // sixteen digits, with no exponent and no rounding.
        QTest::newRow("the largest exact whole number") << parse(R"({"id": 9007199254740991})") << "9007199254740991"
                                                        << "9007199254740991";
        QTest::newRow("no id") << parse(R"({})") << "" << "";
        QTest::newRow("null id falls to order_id") << parse(R"({"id": null, "order_id": 9})") << "9" << "";
    }
    void idsAndNumbers()
    {
        QFETCH(QJsonObject, fields);
        const MerchantOrderRecord record(fields);
        QTEST(record.idText(), "idText");
        QTEST(record.displayNumber(), "number");
    }

    // isSelfShipped() and isPlatformDelivered() are not opposites. Without the rovento field both
    // are true; with the number 1 only the second is, with the number 0 only the first. The value
    // true or the text "1" makes both false, and roventoIsOne() accepts the number 1 alone.
    void flags_data()
    {
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<bool>("selfShipped");
        QTest::addColumn<bool>("platform");
        QTest::addColumn<bool>("roventoOne");
        QTest::addColumn<bool>("hasDriver");
        QTest::addColumn<bool>("switchable");
        QTest::newRow("no flag, no driver") << parse(R"({})") << true << true << false << false << true;
        QTest::newRow("rovento 1") << parse(R"({"rovento": 1})") << false << true << true << false << true;
        QTest::newRow("rovento 0") << parse(R"({"rovento": 0})") << true << false << false << false << true;
        QTest::newRow("rovento true") << parse(R"({"rovento": true})") << false << false << false << false << true;
        QTest::newRow("rovento text 1") << parse(R"({"rovento": "1"})") << false << false << false << false << true;
        // hasDriver() and driverKeysAbsent() are not opposites either. The number 0 is no driver,
        // yet the key counts as present, so both are false. An empty text or false counts as
        // absent.
        QTest::newRow("driver 0") << parse(R"({"driver_id": 0})") << true << true << false << false << false;
        QTest::newRow("driver empty text") << parse(R"({"driverId": ""})") << true << true << false << false << true;
        QTest::newRow("driver false") << parse(R"({"order_driver_id": false})") << true << true << false << false
                                      << true;
        QTest::newRow("assigned driver") << parse(R"({"assigned_driver_id": 8})") << true << true << false << true
                                         << false;
        // The text "0" goes the other way from the number 0: it counts as a driver and as an
        // absent key at once, so both readings are true. Code that needs one of the two answers
        // must call the matching method and not negate the other.
        QTest::newRow("driver text 0") << parse(R"({"driverId": "0"})") << true << true << false << true << true;
    }
    void flags()
    {
        QFETCH(QJsonObject, fields);
        const MerchantOrderRecord record(fields);
        QTEST(record.isSelfShipped(), "selfShipped");
        QTEST(record.isPlatformDelivered(), "platform");
        QTEST(record.roventoIsOne(), "roventoOne");
        QTEST(record.hasDriver(), "hasDriver");
        QTEST(record.driverKeysAbsent(), "switchable");
    }

    // The needs_info filter shows orders that are pending, accepted or without a status, as long
    // as seller_info_completed is neither the number 1 nor true. The other filters gather several
    // spellings under one key, whatever the case of the letters.
    void filters_data()
    {
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("shown");
        QTest::newRow("pending needs info") << parse(R"({"status": "pending"})") << "needs_info" << true;
        QTest::newRow("accepted needs info") << parse(R"({"status": "accepted"})") << "needs_info" << true;
        QTest::newRow("info entered") << parse(R"({"status": "pending", "seller_info_completed": 1})")
                                      << "needs_info" << false;
        QTest::newRow("info entered as true") << parse(R"({"status": "pending", "seller_info_completed": true})")
                                              << "needs_info" << false;
        // The text "1" is not taken as completed, so the order stays in the list of those that
        // need details.
        QTest::newRow("info as text 1 still needed")
            << parse(R"({"status": "pending", "seller_info_completed": "1"})") << "needs_info" << true;
        // Statuses are compared with their blanks. " closed " is an unknown status: it neither
        // needs info nor counts as cancelled, as the next row shows.
        QTest::newRow("closed with blanks") << parse(R"({"status": " closed "})") << "needs_info" << false;
        QTest::newRow("closed with blanks not cancelled") << parse(R"({"status": " closed "})") << "cancelled"
                                                          << false;
        QTest::newRow("no status needs info") << parse(R"({})") << "needs_info" << true;
        QTest::newRow("Delivered is completed") << parse(R"({"status": "DeLiVeReD"})") << "completed" << true;
        QTest::newRow("confirmed is completed") << parse(R"({"status": "confirmed"})") << "completed" << true;
        QTest::newRow("preparing is processing") << parse(R"({"status": "preparing"})") << "processing" << true;
        QTest::newRow("canceled is cancelled") << parse(R"({"status": "canceled"})") << "cancelled" << true;
        QTest::newRow("pending not completed") << parse(R"({"status": "pending"})") << "completed" << false;
        QTest::newRow("all shows all") << parse(R"({"status": "weird"})") << "all" << true;
        // A filter key that is not known hides nothing and acts like "all", so a wrong key leads
        // to a full list and not to an empty one.
        QTest::newRow("unknown key shows all") << parse(R"({"status": "weird"})") << "nonsense" << true;
    }
    void filters()
    {
        QFETCH(QJsonObject, fields);
        QFETCH(QString, filter);
        QTEST(OrderRules::filterShows(filter, MerchantOrderRecord(fields)), "shown");
    }

    // applyFilter() drops the orders the filter hides, then puts the pinned ones first. Within the
    // pinned and the unpinned group the order of the reply stays. Pinning 3 under "pending" leaves
    // orders 1 and 3 and gives 3, 1.
    void pinnedFirst_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("pinned");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no pins keep the reply's order") << "all" << QStringList{} << QStringList{"1", "2", "3", "4"};
        QTest::newRow("a pinned order comes first") << "all" << QStringList{"3"} << QStringList{"3", "1", "2", "4"};
        // The pins reach applyFilter() as a set, so the sequence in which they were pinned is
        // lost. Pins 4 and 2 come out as 2, 4, their order in the reply.
        QTest::newRow("two pins keep their order") << "all" << QStringList{"4", "2"}
                                                   << QStringList{"2", "4", "1", "3"};
        QTest::newRow("under a filter") << "pending" << QStringList{"3"} << QStringList{"3", "1"};
        // Order 2 is delivered, so the filter hides it although it is pinned: a pin moves an order
        // up but never brings it back into a filtered list.
        QTest::newRow("a pin the filter hides") << "pending" << QStringList{"2"} << QStringList{"1", "3"};
    }
    void pinnedFirst()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, pinned);
        const OrderList orders{order(parse(R"({"id": 1, "status": "pending"})")),
                               order(parse(R"({"id": 2, "status": "delivered"})")),
                               order(parse(R"({"id": 3, "status": "Pending"})")),
                               order(parse(R"({"id": 4, "status": "cancelled"})"))};
        QTEST(idsOf(OrderRules::applyFilter(orders, filter, QSet<QString>(pinned.begin(), pinned.end()))),
              "expected");
    }

    void needsInfoCountIgnoresTheFilter()
    {
        const OrderList orders{order(parse(R"({"id": 1, "status": "pending"})")),
                               order(parse(R"({"id": 2, "status": "delivered"})")),
                               order(parse(R"({"id": 3, "status": "accepted", "seller_info_completed": 1})")),
                               order(parse(R"({"id": 4})"))};
        // Order 1 is pending and order 4 has no status, which counts as pending, so two need
        // details. Order 2 is delivered and order 3 has its seller data completed.
        QCOMPARE(OrderRules::needsInfoCount(orders), 2);
        QCOMPARE(OrderRules::needsInfoCount({}), 0);
    }

    void cardStatus_data()
    {
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QColor>("colour");
        // The missing status is already turned into a pending one by the record's status(), before
        // cardStatus() sees it. The colours here have no alpha byte; QColor ignores the alpha of a
        // QRgb and makes them opaque.
        QTest::newRow("absent is pending") << parse("{}") << "Pending" << QColor(QRgb(0xFF9800));
        QTest::newRow("Delivered") << parse(R"({"status": "Delivered"})") << "Completed" << QColor(QRgb(0x4CAF50));
        QTest::newRow("ready") << parse(R"({"status": "ready_for_pickup"})") << "Ready for Pickup" << QColor(QRgb(0x009688));
        QTest::newRow("driver accepted") << parse(R"({"status": "driver_accepted"})") << "Rovento Accepted"
                                         << QColor(QRgb(0x2196F3));
        QTest::newRow("closed") << parse(R"({"status": "closed"})") << "Cancelled" << QColor(QRgb(0xF44336));
        // A status that is not known keeps its text exactly, blanks included, and is drawn in
        // black. A new status from the server is thus shown raw and not mislabelled.
        QTest::newRow("unknown unchanged") << parse(R"({"status": " closed "})") << " closed " << QColor(QRgb(0x000000));
    }
    void cardStatus()
    {
        QFETCH(QJsonObject, fields);
        const OrderRules::CardStatus look = OrderRules::cardStatus(MerchantOrderRecord(fields).status());
        QTEST(look.label, "label");
        QTEST(look.colour, "colour");
    }

    // The badge has its own texts and colours, apart from those of the card: "delivered" is
    // "Delivered" here but "Completed" on the card. An unknown status is put in upper case here,
    // where the card leaves it unchanged.
    void statusBadge_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("delivered") << "DELIVERED" << "Delivered" << QColor(QRgb(0x4CAF50));
        QTest::newRow("accepted") << "accepted" << "Accepted - Awaiting Details" << QColor(QRgb(0xFFB300));
        QTest::newRow("pending") << "pending" << "Pending" << QColor(QRgb(0xF57C00));
        QTest::newRow("other in upper case") << "on_hold" << "ON_HOLD" << QColor(QRgb(0x616161));
    }
    void statusBadge()
    {
        QFETCH(QString, status);
        const OrderRules::StatusBadge badge = OrderRules::statusBadge(status);
        QTEST(badge.text, "text");
        QTEST(badge.colour, "colour");
        // Asked of every row, the unknown status among them: a badge has an icon whatever the
        // status is.
        QVERIFY(!badge.icon.isNull());
    }

    void replyTotals_data()
    {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("orders");
        QTest::addColumn<double>("revenue");
        // Without stats the count is the length of the list, and the revenue adds up the delivered
        // orders only: 10.5 from a text plus 4 from seller_amount is 14.5. The 99 of the
        // "completed" order is left out, although the completed filter treats similar statuses as
        // one group.
        const QJsonArray list{parse(R"({"id": 1, "status": "Delivered", "amount": "10.5"})"),
                              parse(R"({"id": 2, "status": "completed", "amount": 99})"),
                              parse(R"({"id": 3, "status": "delivered", "seller_amount": 4})")};
        QTest::newRow("without stats") << QJsonObject{{"success", true}, {"orders", list}} << true << qint64(3)
                                       << 14.5;
        // When stats are sent they win over the list. The count is cut to a whole number, 12.9 to
        // 12, and the revenue is 7 and not the 14.5 of the list.
        QTest::newRow("stats as numbers")
            << QJsonObject{{"success", true}, {"orders", list}, {"stats", parse(R"({"total_orders": 12.9, "gross_revenue": 7})")}}
            << true << qint64(12) << 7.0;
        // Numbers sent as text are read too, and "revenue" is taken when there is no
        // "gross_revenue".
        QTest::newRow("count as text") << QJsonObject{{"success", true}, {"orders", list},
                                                      {"stats", parse(R"({"total_orders": "12", "revenue": "3.5"})")}}
                                       << true << qint64(12) << 3.5;
        // The two totals treat an unreadable value differently. The count "12a" falls back to the
        // three orders of the list, while the revenue "n/a" becomes 0 and does not fall back to
        // 14.5.
        QTest::newRow("count with letters")
            << QJsonObject{{"success", true}, {"orders", list}, {"stats", parse(R"({"total_orders": "12a", "gross_revenue": "n/a"})")}}
            << true << qint64(3) << 0.0;
        QTest::newRow("no success") << QJsonObject{{"orders", list}} << false << qint64(0) << 0.0;
        QTest::newRow("no orders") << QJsonObject{{"success", true}} << false << qint64(0) << 0.0;
        // One element that is no object makes the whole reply fail; it is not skipped. A list
        // shown is therefore never a part of what the server sent.
        QTest::newRow("an order that is no object")
            << QJsonObject{{"success", true}, {"orders", QJsonArray{1}}} << false << qint64(0) << 0.0;
    }
    void replyTotals()
    {
        QFETCH(QJsonObject, body);
        const std::optional<OrdersReply> reply = OrdersReply::fromJson(body);
        QTEST(reply.has_value(), "ok");
        // Totals exist only for an accepted reply. The zeros in the rows that expect none merely
        // complete the row and are not compared.
        if (reply) {
            QTEST(reply->totalOrders(), "orders");
            QTEST(reply->totalRevenue(), "revenue");
        }
    }

    // Rows hold only an input, since the expected outcome is whatever the general reader makes of
    // the same bytes. A new form of answer can be added here without working out its result by
    // hand.
    void bothReadersAgree_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("plain") << QByteArray(R"({"success": true, "orders": [{"id": 7, "status": "Pending", "amount": "4.5"}]})");
        QTest::newRow("fields read when asked")
            << QByteArray(R"({"success": true, "orders": [{"id": 8, "rovento": 1, "shipping_payment_status": "seller_pays", "username": "anna", "username": "ben", "items": [{"name": "Loaf"}], "address": {"city": "Köln"}, "städt": "ü", "parent_order_id": null}]})");
        // "success" is false before the list and true after it, so the reader cannot decide at the
        // first one it meets. In the same way the order ends with the id "x", the status
        // "delivered" and completed seller data.
        QTest::newRow("duplicate keys: the last counts")
            << QByteArray(R"({"success": false, "orders": [{"id": 1, "id": "x", "status": "a", "status": "delivered", "seller_info_completed": 0, "seller_info_completed": true}], "success": true})");
        // This is 2^53 + 1, which no double can hold: passing through one would give
        // 9007199254740992. Qt keeps whole numbers of up to 64 bits exactly, and the fast reader
        // has to match it.
        QTest::newRow("integers beyond doubles") << QByteArray(R"({"success": true, "orders": [{"id": 9007199254740993}]})");
        // The id is beyond 64 bits and the amount beyond the largest double, about 1.8e308. What
        // matters is that both readers do the same with such numbers, be it a value or a refusal.
        QTest::newRow("integers beyond 64 bits")
            << QByteArray(R"({"success": true, "orders": [{"id": 123456789012345678901234567890, "amount": 1e400}]})");
        QTest::newRow("ids as text, null and nested")
            << QByteArray(R"({"success": true, "orders": [{"id": null, "order_id": "A-1"}, {"id": {"n": 1}}, {}], "stats": {"total_orders": "2"}})");
        // The byte 0xFF occurs nowhere in UTF-8. An ordinary literal is used because a raw one
        // would keep the backslash and the letters instead of making the byte.
        QTest::newRow("not UTF-8") << QByteArray("{\"success\": true, \"orders\": [{\"id\": \"\xff\"}]}");
        QTest::newRow("no success") << QByteArray(R"({"orders": []})");
        QTest::newRow("orders not a list") << QByteArray(R"({"success": true, "orders": {}})");
        QTest::newRow("an order that is a number") << QByteArray(R"({"success": true, "orders": [1]})");
        QTest::newRow("no object") << QByteArray(R"([1, 2])");
        QTest::newRow("truncated") << QByteArray(R"({"success": true, "orders": [)");
        // Every value is checked, also those no record reads at once.
        QTest::newRow("a bad escape in a field read later") << QByteArray("{\"success\": true, \"orders\": [{\"id\": 1, \"note\": \"a\\qb\"}]}");
        QTest::newRow("a bad word in an item") << QByteArray(R"({"success": true, "orders": [{"id": 1, "items": [tru]}]})");
        QTest::newRow("a bad number beside the list") << QByteArray(R"({"success": true, "extra": [01], "orders": [{"id": 1}]})");
        QTest::newRow("text after the answer") << QByteArray(R"({"success": true, "orders": [{"id": 1}]} x)");
        // The key written with an escape spells "status", so names have to be compared after their
        // escapes are resolved; otherwise the order would seem to have no status. The pair of
        // escapes at the end is one character outside the 16-bit range.
        QTest::newRow("escapes in names and texts")
            << QByteArray("{\"success\": true, \"orders\": [{\"st\\u0061tus\": \"p\\u00e9nding\", \"id\": 2, "
                          "\"note\": \"say \\\"hi\\\"\\n\", \"n\\u00e4me\": \"\\ud83d\\ude00\"}]}");
        QTest::newRow("the last list counts")
            << QByteArray(R"({"success": true, "orders": [{"id": 1}, 2], "orders": [{"id": 2, "status": "a"}, {"id": 3}]})");
        QTest::newRow("a list, then none") << QByteArray(R"({"success": true, "orders": [{"id": 1}], "orders": null})");
        QTest::newRow("blanks between orders")
            << QByteArray("{\"success\": true, \"orders\": [ {\"id\": 1} ,\n\t{\"id\": 2, \"items\": [ {} ] }\r\n]}");
        // Statuses repeat in one case and another, more kinds than the reader shares, some too
        // long to share; the fields read at once come and go from one order to the next.
        QByteArray many = "{\"success\": true, \"orders\": [";
        const QList<QByteArray> statuses{"Pending", "pending", "PENDING", "a status longer than twenty-four letters",
                                         "A Status Longer Than Twenty-Four Letters", "Zugestellt", "zugestellt"};
        for (int i = 0; i < 60; ++i) {
            // Every third order gets a made-up status, such as "s5X" for 5 and "s8x" for 8, which
            // adds twenty different ones to the seven of the list. The other orders take their
            // turn from the list, so its statuses come back again and again.
            const QByteArray status = i % 3 == 2 ? "s" + QByteArray::number(i % 23) + (i % 2 ? "X" : "x") : statuses[i % statuses.size()];
            QByteArray order = "{\"id\": " + QByteArray::number(i) + ", \"status\": \"" + status + "\"";
            // Only odd orders have these two fields. If the reader failed to clear what it read at
            // once for the order before, an even order would show its neighbour's values.
            if (i % 2)
                order += ", \"rovento\": 1, \"shipping_payment_status\": \"seller_pays\"";
            // A second "status" key replaces the first, here with null and below with a number.
            // Orders 0 and 35 meet both conditions, carry three statuses and end with the 3.
            if (i % 5 == 0)
                order += ", \"status\": null";
            if (i % 7 == 0)
                order += ", \"status\": 3";
            many += (i ? ", " : "") + order + "}";
        }
        QTest::newRow("many statuses, fields coming and going") << many + "]}";
    }
    // Each answer is read twice, by the fast reader from the bytes and by QJsonDocument with
    // fromJson(). Both must accept or refuse it together, and an accepted one must agree in its
    // totals and in each order. The general reader sets the standard, so a difference points to
    // the fast one.
    void bothReadersAgree()
    {
        QFETCH(QByteArray, body);
        const std::optional<OrdersReply> fast = OrdersReply::fromJsonBytes(body);
        const QJsonDocument document = QJsonDocument::fromJson(body);
        // An array at the top, or bytes that do not parse, leave a document that is no object.
        // That counts as a refusal, as when fromJson() itself gives nothing.
        const std::optional<OrdersReply> general = document.isObject() ? OrdersReply::fromJson(document.object()) : std::nullopt;
        QCOMPARE(fast.has_value(), general.has_value());
        if (!fast)
            return;
        QCOMPARE(fast->orders.size(), general->orders.size());
        QCOMPARE(fast->totalOrders(), general->totalOrders());
        QCOMPARE(fast->totalRevenue(), general->totalRevenue());
        for (qsizetype i = 0; i < fast->orders.size(); ++i) {
            const MerchantOrderRecord &a = *fast->orders[i];
            const MerchantOrderRecord &b = *general->orders[i];
            // Field by field from the parsed answer, before any map is made, then the map.
            for (const QString &key : b.fields().keys())
                QCOMPARE(a.value(key), b.value(key));
            // A field that is missing has to be Undefined and not Null, for the two are different
            // values in Qt and an order can send a real null.
            QCOMPARE(a.value(u"absent"), QJsonValue(QJsonValue::Undefined));
            // Also those of the fields read at once that this order lacks.
            for (QStringView key : {u"id", u"order_id", u"status", u"seller_info_completed", u"amount", u"total_amount",
                                    u"seller_subtotal", u"product_subtotal", u"sellerAmount", u"seller_amount", u"rovento",
                                    u"shipping_payment_status"})
                QCOMPARE(a.value(key), b.value(key));
            // From here on the derived readings are compared. They may rest on values the fast
            // reader set aside while parsing, so equal fields alone would not prove them equal.
            QCOMPARE(a.idText(), b.idText());
            QCOMPARE(a.statusLower(), b.statusLower());
            QCOMPARE(a.sellerPaysShipping(), b.sellerPaysShipping());
            QCOMPARE(a.roventoIsOne(), b.roventoIsOne());
            QCOMPARE(OrderRules::orderNeedsInfo(a), OrderRules::orderNeedsInfo(b));
            QCOMPARE(a.revenueAmount(), b.revenueAmount());
            QCOMPARE(a.fields(), b.fields());
        }
    }

    // A reload keeps the record of every order written as before (so what was drawn from it
    // stays current) and makes new ones for the others; kept records read the new answer.
    void aReloadKeepsTheRecordsOfUnchangedOrders()
    {
        auto first = OrdersReply::fromJsonBytes(
            R"({"success": true, "orders": [{"id": 1, "status": "pending", "amount": 2.5}, {"id": 2, "status": "pending"}, )"
            R"({"id": 3, "status": "pending", "items": [{"name": "Rye"}]}, {"id": 4, "status": "pending"}, {"id": 5}, {"id": 5}, {"id": 6, "x": 1}]})");
        QVERIFY(first);
        // Copying the list copies the shared pointers, so these are the very records of the first
        // reply. That lets the comparisons below tell a kept record from a new one with the same
        // content.
        OrderList before = first->orders;
        before[3]->setField(u"note"_s, u"changed here"_s);   // a map made by a sheet: not kept
        // New on top, 2 accepted, 3 moved down, 4 as sent before, both 5, 6 as text, 1 written
        // with its keys in another order.
        QByteArray second = R"({"success": true, "orders": [{"id": 9, "status": "pending"}, {"id": 2, "status": "driver_accepted"}, )"
                            R"({"id": 4, "status": "pending"}, {"id": 5}, {"id": 5}, {"id": 3, "status": "pending", "items": [{"name": "Rye"}]}, )"
                            R"({"id": "6", "x": 1}, {"amount": 2.5, "id": 1, "status": "pending"}]})";
        auto reply = OrdersReply::fromJsonBytes(second, nullptr, &before);
        QVERIFY(reply);
        second.fill('#');   // nothing is read from the bytes afterwards
        // Orders are matched by how they are written, not by what they mean. Order 1 has the same
        // fields and values as before but in another sequence, so it gets a new record; order 3
        // has only moved and keeps its own.
        const QList<bool> expected{false, false, false, true, true, true, false, false};
        QCOMPARE(reply->unchanged, expected);
        QCOMPARE(idsOf(reply->orders), (QStringList{u"9"_s, u"2"_s, u"4"_s, u"5"_s, u"5"_s, u"3"_s, u"6"_s, u"1"_s}));
        // The two orders with id 5 are written alike. Each takes a different earlier record, in
        // sequence, so one record never stands in the list twice.
        QCOMPARE(reply->orders[3], before[4]);
        QCOMPARE(reply->orders[4], before[5]);
        QCOMPARE(reply->orders[5], before[2]);
        // Order 4 came with the same text as before, but its record had been changed by
        // setField(). Keeping it would show the local note as if the server had sent it.
        QVERIFY(reply->orders[2] != before[3]);
        QCOMPARE(reply->orders[1]->statusLower(), u"driver_accepted"_s);
        // The first answer goes with the records that read it, and its parsed form takes another
        // answer: the kept records read the second.
        before.clear();
        first.reset();
        const auto other = OrdersReply::fromJsonBytes(R"({"success": true, "orders": [{"id": 70, "status": "cancelled", "items": [{"name": "Other"}]}]})");
        QVERIFY(other);
        // The items were not read before now, so this reaches into the parsed answer at a time
        // when the first answer is gone and a third has been read. Finding "Other" here would mean
        // that the record points into a reused buffer.
        QCOMPARE(reply->orders[5]->items()->first().name(), u"Rye"_s);
        QCOMPARE(reply->orders[5]->fields().value("status"_L1), QJsonValue(u"pending"_s));

        // Without a previous list nothing is kept and nothing is told.
        const auto alone = OrdersReply::fromJsonBytes(R"({"success": true, "orders": [{"id": 1}]})");
        QVERIFY(alone && alone->unchanged.isEmpty());
    }

    // A poll that brings the last answer again, byte for byte, is not read: what it gives must
    // be what reading it would give, record for record (kept or made anew), field for field.
    void anAnswerAsBeforeGivesWhatReadingItGives_data()
    {
        QTest::addColumn<int>("opened");    // an order whose map was made since (-1: none)
        QTest::addColumn<int>("changed");   // an order a sheet changed since (-1: none)
        QTest::newRow("nothing touched") << -1 << -1;
        QTest::newRow("one opened") << 1 << -1;
        QTest::newRow("one changed") << -1 << 3;
        // The numbers are positions in the list, not ids. Position 4 is the second order with id
        // 5, so this row opens one of two orders that are written alike and changes the first
        // order.
        QTest::newRow("a duplicate opened, another changed") << 4 << 0;
    }
    void anAnswerAsBeforeGivesWhatReadingItGives()
    {
        QFETCH(int, opened);
        QFETCH(int, changed);
        const QByteArray answer = R"({"success": true, "orders": [{"id": 1, "status": "delivered", "amount": 2.5}, )"
                                  R"({"id": 2, "status": "pending", "items": [{"name": "Rye"}]}, {"id": 5}, )"
                                  R"({"id": 3, "rovento": 1, "shipping_payment_status": "seller_pays"}, {"id": 5}], )"
                                  R"("stats": {"total_orders": 12, "gross_revenue": 40.5}})";
        const auto last = OrdersReply::fromJsonBytes(answer);
        QVERIFY(last);
        const OrderList shown = last->orders;
        // Asking for fields() makes the record's map, as opening the order does. That is the whole
        // effect wanted here; the check only makes sure that the call is used.
        if (opened >= 0)
            QVERIFY(!shown[opened]->fields().isEmpty());
        if (changed >= 0)
            shown[changed]->setField(u"rovento"_s, 0);
        // Another buffer with the same bytes, as the next poll's answer is.
        const QByteArray again(answer.constData(), answer.size());
        const auto repeated = OrdersReply::repeated(again, *last, &shown);
        QVERIFY(repeated);
        // The poll after it keeps every record of this one (before the maps below are made).
        const auto third = OrdersReply::repeated(answer, *repeated, &repeated->orders);
        QVERIFY(third);
        QCOMPARE(third->orders, repeated->orders);
        // Every flag is true even in the rows where an order was opened or changed: the second
        // reply already holds usable records for all of them, and nothing has touched those since.
        QCOMPARE(third->unchanged, QList<bool>(shown.size(), true));
        const auto read = OrdersReply::fromJsonBytes(again, nullptr, &shown);
        QVERIFY(read);
        QCOMPARE(repeated->unchanged, read->unchanged);
        QCOMPARE(repeated->orders.size(), read->orders.size());
        for (qsizetype i = 0; i < read->orders.size(); ++i) {
            // Compares whether each side kept the earlier record, not the two records with each
            // other. Where both made a new one the pointers differ by nature, and only the
            // contents below have to agree.
            QCOMPARE(repeated->orders[i] == shown[i], read->orders[i] == shown[i]);
            const MerchantOrderRecord &a = *repeated->orders[i];
            const MerchantOrderRecord &b = *read->orders[i];
            QCOMPARE(a.idText(), b.idText());
            QCOMPARE(a.statusLower(), b.statusLower());
            QCOMPARE(a.roventoIsOne(), b.roventoIsOne());
            QCOMPARE(a.sellerPaysShipping(), b.sellerPaysShipping());
            QCOMPARE(a.revenueAmount(), b.revenueAmount());
            QCOMPARE(a.value(u"items"), b.value(u"items"));
            QCOMPARE(a.fields(), b.fields());
        }
        QCOMPARE(repeated->totalOrders(), read->totalOrders());
        QCOMPARE(repeated->totalRevenue(), read->totalRevenue());
    }

    // Read in steps, an answer gives what reading it at once gives: the answer as before (its
    // records kept), another one, or one the fast reader refuses. A record opened or changed
    // after the reading kept it is made again from the answer, as a reading at once would.
    void aReplyReadInStepsIsTheReplyReadAtOnce_data()
    {
        // With kind 0 the bytes are the same again. Kind 1 changes the status of one order out of
        // 2000, and kind 2 adds an order the fast reader does not take. Each runs once untouched
        // and once with two orders touched during the reading.
        QTest::addColumn<int>("kind");      // 0: as before, 1: another answer, 2: beyond the fast reader
        QTest::addColumn<bool>("touch");    // an order opened and one changed halfway
        for (const bool touch : {false, true}) {
            const char *suffix = touch ? ", orders touched halfway" : "";
            QTest::addRow("the answer as before%s", suffix) << 0 << touch;
            QTest::addRow("another answer%s", suffix) << 1 << touch;
            QTest::addRow("an answer beyond the fast reader%s", suffix) << 2 << touch;
        }
    }
    void aReplyReadInStepsIsTheReplyReadAtOnce()
    {
        QFETCH(int, kind);
        QFETCH(bool, touch);
        // Built as a document (moc reads raw strings with unmatched brackets badly).
        const auto answer = [](int count, int changedId, bool huge) {
            QJsonArray orders;
            for (int i = 0; i < count; ++i) {
                // Each order has its own id and item name, so no two are written alike. The order
                // whose position is changedId gets another status; -1 matches none and leaves all
                // of them pending.
                orders.append(QJsonObject{{"id", i}, {"status", i == changedId ? "Delivered" : "pending"}, {"amount", i % 13},
                                          {"items", QJsonArray{QJsonObject{{"name", QStringLiteral("Loaf %1").arg(i)}}}}});
            }
            QByteArray bytes = QJsonDocument(QJsonObject{{"success", true}, {"stats", QJsonObject{{"total_orders", 7}}}, {"orders", orders}})
                                   .toJson(QJsonDocument::Compact);
            // 2^64, beyond the fast reader, as the last order's id.
            if (huge)
                bytes.insert(bytes.lastIndexOf("]"), ",{\"id\":18446744073709551616}");
            return bytes;
        };
        const QByteArray first = answer(2000, -1, false);
        const auto last = OrdersReply::fromJsonBytes(first);
        QVERIFY(last);
        const OrderList shown = last->orders;
        // For kind 0 the bytes are copied into a buffer of their own, as a new answer from the
        // network would be. The other kinds change order 1500, so most orders are still written as
        // before.
        const QByteArray next = kind == 0 ? QByteArray(first.constData(), first.size()) : answer(2000, 1500, kind == 2);

        OrdersReplyReading reading(next, *last, shown);
        int steps = 0;
        // advance() returns true once the reading is complete. It is given the present moment at
        // each call, and the 2000 orders make the work long enough to be spread over several
        // calls.
        while (!reading.advance(OrdersReplyReading::Clock::now())) {
            // After the third unfinished step the two orders are touched through the list on show,
            // whose records the reading may already have chosen to keep. Such a choice must not
            // stand at the end.
            if (++steps == 3 && touch) {
                QVERIFY(!shown[3]->fields().isEmpty());   // opened
                shown[5]->setField(u"rovento"_s, 0);      // changed
            }
        }
        // A reading that ended sooner would never have been touched halfway, and the rows for it
        // would pass without testing anything.
        QVERIFY(steps > 3);
        QString why;
        const std::optional<OrdersReply> inSteps = reading.take(&why);
        QVERIFY2(inSteps, qPrintable(why));
        // At once, the same orders touched before.
        const auto atOnce = kind == 0 ? OrdersReply::repeated(next, *last, &shown) : OrdersReply::fromJsonBytes(next, nullptr, &shown);
        QVERIFY(atOnce);
        QCOMPARE(idsOf(inSteps->orders), idsOf(atOnce->orders));
        QCOMPARE(inSteps->unchanged, atOnce->unchanged);
        for (qsizetype i = 0; i < atOnce->orders.size(); ++i) {
            // value(i) gives an empty pointer beyond the end of the list, where an index would be
            // out of range. This is needed for kind 2, which has 2001 orders against the 2000 on
            // show.
            QCOMPARE(inSteps->orders[i] == shown.value(i), atOnce->orders[i] == shown.value(i));
            QCOMPARE(inSteps->orders[i]->statusLower(), atOnce->orders[i]->statusLower());
            QCOMPARE(inSteps->orders[i]->fields(), atOnce->orders[i]->fields());
        }
        if (touch) {
            // The changed order has to be a new record, and its rovento has to be absent, as in
            // the answer. A value of 0 would be the local change that survived the reload.
            QVERIFY(inSteps->orders[5] != shown[5]);
            QCOMPARE(inSteps->orders[5]->value(u"rovento"), QJsonValue(QJsonValue::Undefined));
        }
        QCOMPARE(inSteps->totalOrders(), atOnce->totalOrders());
        QCOMPARE(inSteps->totalRevenue(), atOnce->totalRevenue());
    }

    // Anything else is read: another answer, however alike, or an answer the general reader read.
    void anAnswerNotAsBeforeIsRead()
    {
        const QByteArray answer = R"({"success": true, "orders": [{"id": 1, "status": "pending"}, {"id": 2}]})";
        const auto last = OrdersReply::fromJsonBytes(answer);
        QVERIFY(last);
        // The two answers have the same length and differ in one digit, so comparing sizes or the
        // beginning would not be enough.
        QVERIFY(!OrdersReply::repeated(R"({"success": true, "orders": [{"id": 1, "status": "pending"}, {"id": 3}]})", *last,
                                       &last->orders));
        // A blank at the end means nothing in JSON, yet the answer no longer counts as the same.
        // The comparison is of bytes, and a refusal here only means that the caller has to read
        // the answer.
        QVERIFY(!OrdersReply::repeated(QByteArray(answer).append(' '), *last, &last->orders));
        // Without a list it replaces, new records, none told unchanged, as a first read.
        const auto alone = OrdersReply::repeated(answer, *last);
        QVERIFY(alone && alone->unchanged.isEmpty());
        QCOMPARE(idsOf(alone->orders), (QStringList{u"1"_s, u"2"_s}));
        QVERIFY(alone->orders[0] != last->orders[0]);
        QCOMPARE(alone->orders[0]->statusLower(), u"pending"_s);
        // 2^64 is beyond the fast reader: the general one reads it, every time.
        const QByteArray general = R"({"success": true, "orders": [{"id": 18446744073709551616}]})";
        const auto generalLast = OrdersReply::fromJsonBytes(general);
        QVERIFY(generalLast && generalLast->orders.size() == 1);
        // The very same bytes are offered and still refused. A reply from the general reader
        // cannot be repeated, so a caller must be ready to read again even when nothing has
        // changed.
        QVERIFY(!OrdersReply::repeated(general, *generalLast, &generalLast->orders));
    }

    // The reader's buffers are used again and grow with longer answers: an answer held by its
    // records keeps what they read while others, longer ones among them, are read meanwhile.
    void recordsKeepTheirAnswerWhileLongerOnesAreRead()
    {
        const auto answer = [](int count, const QString &tag) {
            QByteArray body = R"({"success": true, "orders": [)";
            for (int i = 0; i < count; ++i) {
                // The first arg() fills each %1 with the number and the second each %2 with the
                // tag. For number 1 and tag "b" the status is "b" and the item's name "b 1", so
                // every value tells which answer and which order it came from.
                body += (i ? ", " : "") + QStringLiteral(R"({"id": %1, "status": "%2", "items": [{"name": "%2 %1"}]})")
                                                .arg(i).arg(tag).toUtf8();
            }
            return body + "]}";
        };
        // Looks at the last order because it lies at the far end of the answer, where a buffer
        // that was too short or had been overwritten would show first. The tags are lower case, so
        // statusLower() gives them back unchanged.
        const auto lastReads = [](const std::optional<OrdersReply> &reply, int count, const QString &tag) {
            const MerchantOrderRecord &last = *reply->orders.last();
            return reply->orders.size() == count && last.idText() == QString::number(count - 1) && last.statusLower() == tag
                && last.items()->first().name() == tag + u' ' + QString::number(count - 1);
        };
        auto a = OrdersReply::fromJsonBytes(answer(1, u"a"_s));
        auto b = OrdersReply::fromJsonBytes(answer(3000, u"b"_s));
        auto c = OrdersReply::fromJsonBytes(answer(9000, u"c"_s));   // a third held at once
        QVERIFY(a && b && c);
        QVERIFY(lastReads(a, 1, u"a"_s));
        QVERIFY(lastReads(b, 3000, u"b"_s));
        QVERIFY(lastReads(c, 9000, u"c"_s));
        b.reset();
        auto d = OrdersReply::fromJsonBytes(answer(30000, u"d"_s));   // in b's place, grown
        QVERIFY(d);
        // The answers still held are read once more, since the growth for the longest one could
        // have moved or overwritten what their records point to.
        QVERIFY(lastReads(a, 1, u"a"_s));
        QVERIFY(lastReads(c, 9000, u"c"_s));
        QVERIFY(lastReads(d, 30000, u"d"_s));
        QCOMPARE(d->orders[12345]->items()->first().name(), u"d 12345"_s);
    }

    void aReadOrderIsMadeWholeWhenChanged()
    {
        const auto reply = OrdersReply::fromJsonBytes(R"({"success": true, "orders": [{"id": 3, "rovento": 1, "items": [{"name": "Loaf"}]}]})");
        QVERIFY(reply);
        OrderRef order = reply->orders.first();
        QVERIFY(order->roventoIsOne());
        QCOMPARE(order->items()->first().name(), u"Loaf"_s);
        // The first change turns a record that reads from the answer into one with a map of its
        // own. The id and all the other fields have to come along, not just the field being set.
        order->setField(u"rovento"_s, 0);
        QVERIFY(order->isSelfShipped());
        QCOMPARE(order->idText(), u"3"_s);
        QCOMPARE(order->fields().value("rovento"_L1), QJsonValue(0));
    }

    void readingsFollowAChange_data()
    {
        QTest::addColumn<QByteArray>("order");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("sellerInfoDone");
        QTest::addColumn<bool>("roventoOne");
        QTest::addColumn<bool>("sellerPays");
        // The change touches only what depends on it: with rovento at 0 the order is self-shipped,
        // but sellerPaysShipping() still follows shipping_payment_status and stays true.
        QTest::newRow("to self-shipping") << QByteArray(R"({"id": 1, "rovento": 1, "shipping_payment_status": "seller_pays"})")
                                          << u"rovento"_s << QJsonValue(0) << false << false << true;
        QTest::newRow("seller data completed") << QByteArray(R"({"id": 1, "seller_info_completed": 0})")
                                               << u"seller_info_completed"_s << QJsonValue(true) << true << false << false;
        QTest::newRow("shipping paid") << QByteArray(R"({"id": 1, "rovento": 1, "shipping_payment_status": "seller_pays"})")
                                       << u"shipping_payment_status"_s << QJsonValue(u"paid"_s) << false << true << false;
        // A number is not the text "seller_pays", so setting one leaves the reading false.
        QTest::newRow("seller pays as a number") << QByteArray(R"({"id": 1})") << u"shipping_payment_status"_s
                                                 << QJsonValue(1) << false << false << false;
    }
    void readingsFollowAChange()
    {
        QFETCH(QByteArray, order);
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        // Read from an answer and from a map alike, before and after the change.
        const auto reply = OrdersReply::fromJsonBytes(R"({"success": true, "orders": [)" + order + "]}");
        QVERIFY(reply);
        OrderRef fast = reply->orders.first();
        MerchantOrderRecord mapped(QJsonDocument::fromJson(order).object());
        // The readings are asked before the change as well as after it. A record that remembered
        // its first result would pass this part and fail below.
        QCOMPARE(fast->sellerInfoCompletedOrTrue(), mapped.sellerInfoCompletedOrTrue());
        QCOMPARE(fast->roventoIsOne(), mapped.roventoIsOne());
        QCOMPARE(fast->sellerPaysShipping(), mapped.sellerPaysShipping());
        for (MerchantOrderRecord *record : {fast.get(), &mapped}) {
            record->setField(key, value);
            QTEST(record->sellerInfoCompletedOrTrue(), "sellerInfoDone");
            QTEST(record->roventoIsOne(), "roventoOne");
            QTEST(record->sellerPaysShipping(), "sellerPays");
        }
    }

    // deliveryAddress() is read from the address field alone. contactDetails() uses the email and
    // phone inside the address when that can be read in full, and otherwise falls back to the
    // fields of the order itself.
    void addresses_data()
    {
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("contactEmail");
        QTest::addColumn<QString>("contactPhone");
        QTest::newRow("one line") << parse(R"({"address": {"address": "Main St 1", "email": "a@b.c", "phone": "01"}})")
                                  << "Main St 1" << "a@b.c" << "01" << "a@b.c" << "01";
        // The address may also arrive as a text that holds JSON. Its parts are joined as street
        // and number, then zip code and city, then country.
        QTest::newRow("parts as JSON text")
            << QJsonObject{{"address", R"({"street": "Ring", "house_number": "4", "zip_code": "10115", "city": "Berlin", "country": "DE"})"}}
            << "Ring 4, 10115 Berlin, DE" << "" << "" << "" << "";
        // The separators before the city are written even when street and zip code are missing,
        // which leaves a comma and two blanks in front. A missing country takes its comma with it.
        QTest::newRow("city only") << parse(R"({"address": {"city": "Köln"}})") << ",  Köln" << "" << "" << "" << "";
        QTest::newRow("plain text")
            << parse(R"({"address": "Somewhere 5", "customer_email": "c@d.e", "phone": "02"})") << "Somewhere 5" << ""
            << "" << "c@d.e" << "02";
        // A phone sent as a number spoils the reading of the parts, so the address line becomes
        // the compact JSON with its keys sorted. The email inside is still read for the delivery,
        // but the contact now uses the order's own email and has no phone.
        QTest::newRow("a phone that is no text")
            << parse(R"({"address": {"street": "Ring", "email": "x@y.z", "phone": 123}, "email": "o@p.q"})")
            << R"({"email":"x@y.z","phone":123,"street":"Ring"})" << "x@y.z" << "" << "o@p.q" << "";
        QTest::newRow("absent") << parse("{}") << "" << "" << "" << "" << "";
        // An address that is neither text nor object empties the contact details as well, although
        // the order has an email of its own.
        QTest::newRow("a number") << parse(R"({"address": 5, "email": "o@p.q"})") << "" << "" << "" << "" << "";
    }
    void addresses()
    {
        QFETCH(QJsonObject, fields);
        const MerchantOrderRecord record(fields);
        const OrderAddress delivery = record.deliveryAddress();
        QTEST(delivery.address, "address");
        QTEST(delivery.email, "email");
        QTEST(delivery.phone, "phone");
        const OrderAddress contact = record.contactDetails();
        QTEST(contact.email, "contactEmail");
        QTEST(contact.phone, "contactPhone");
    }

    void customerLabels()
    {
        // A username comes before the customer's name and is marked with "@". The name from
        // user_name is shown without the mark, and the caller's text stands in when there is no
        // name at all.
        QCOMPARE(MerchantOrderRecord(parse(R"({"username": "anna", "customer_name": "Anna K"})")).customerLabel(u"Customer"_s),
                 u"@anna"_s);
        QCOMPARE(MerchantOrderRecord(parse(R"({"user_name": "Ben"})")).customerLabel(u"Customer"_s), u"Ben"_s);
        QCOMPARE(MerchantOrderRecord(parse(R"({})")).customerLabel(u"Customer"_s), u"Customer"_s);
    }

    void items()
    {
        bool failed = false;
        // The product_ keys are read like the short ones. A missing quantity is the text "1", and
        // a price sent as text becomes a number.
        const auto fromItems = MerchantOrderRecord(parse(R"({"items": [{"product_name": "Loaf", "product_price": "4.5"}]})")).items(&failed);
        QVERIFY(fromItems && !failed);
        QCOMPARE(fromItems->size(), 1);
        QCOMPARE(fromItems->at(0).name(), u"Loaf"_s);
        QCOMPARE(fromItems->at(0).quantity(), u"1"_s);
        QCOMPARE(fromItems->at(0).price(), 4.5);

        // Without items the cart is used, here as a text that holds JSON. A price that cannot be
        // read counts as 0 and does not make the reading fail.
        const auto fromCartText = MerchantOrderRecord(QJsonObject{{"cart", R"([{"title": "Jam", "quantity": 2, "price": "x"}])"}}).items(&failed);
        QVERIFY(fromCartText && !failed);
        QCOMPARE(fromCartText->at(0).name(), u"Jam"_s);
        QCOMPARE(fromCartText->at(0).quantity(), u"2"_s);
        QCOMPARE(fromCartText->at(0).price(), 0.0);

        const auto broken = MerchantOrderRecord(QJsonObject{{"cart", "not json"}}).items(&failed);
        // A cart that cannot be parsed gives an empty list and sets the flag. An order with
        // neither key gives no list at all, so a caller can tell "broken" from "not sent".
        QVERIFY(broken && broken->isEmpty() && failed);
        QVERIFY(!MerchantOrderRecord(parse("{}")).items(&failed).has_value());

        const OrderItemRecord pickup{parse(R"({"pickup_address": "Mill 2", "pickup_city": "Bonn", "pickup_country": "DE"})")};
        QCOMPARE(pickup.name(), u"Item"_s);
        // Built like the delivery address: the zip code is missing, and its blank stays in front
        // of the city.
        QCOMPARE(pickup.pickupLine(), u"Mill 2,  Bonn, DE"_s);
    }

    void isoDateTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QDateTime>("local");
        QTest::newRow("date") << "2024-03-05" << true << QDateTime(QDate(2024, 3, 5), QTime(0, 0));
        QTest::newRow("local time") << "2024-03-05T10:30" << true << QDateTime(QDate(2024, 3, 5), QTime(10, 30));
        // Winter time adds one hour, which moves 23:30 UTC to half past midnight on the next day.
        // The fraction is cut to milliseconds, so .123456 becomes 123.
        QTest::newRow("UTC in winter") << "2024-03-05 23:30:00.123456Z" << true
                                       << QDateTime(QDate(2024, 3, 6), QTime(0, 30, 0, 123));
        QTest::newRow("offset in summer") << "2024-07-01T10:00:00+02:00" << true
                                          << QDateTime(QDate(2024, 7, 1), QTime(10, 0));
        // 10:00 at an offset of minus 1:30 is 11:30 UTC, and Berlin's summer time makes that
        // 13:30. An offset applied with the wrong sign would give 10:30.
        QTest::newRow("compact offset") << "2024-07-01T10:00:00-0130" << true
                                        << QDateTime(QDate(2024, 7, 1), QTime(13, 30));
        QTest::newRow("no such day") << "2024-02-30" << false << QDateTime();
        QTest::newRow("hour 25") << "2024-02-03T25:00" << false << QDateTime();
        // The whole text has to be a date: nothing is trimmed before it and nothing is ignored
        // after it. Callers that get no result show the text as it came.
        QTest::newRow("blank around") << " 2024-02-03" << false << QDateTime();
        QTest::newRow("trailing junk") << "2024-02-03Tx" << false << QDateTime();
        QTest::newRow("day first") << "05.03.2024" << false << QDateTime();
    }
    void isoDateTimes()
    {
        QFETCH(QString, text);
        const std::optional<IsoDateTime> parsed = parseIsoDateTime(text);
        QTEST(parsed.has_value(), "ok");
        if (!parsed)
            return;
        QTEST(parsed->toLocal(), "local");
        // The same moment, kept in the offset the text gives.
        const QDateTime moment = parsed->moment();
        // QDateTime compares moments, not clock readings, so this holds whatever offset each side
        // is kept in. The checks below then look at the offset itself.
        QCOMPARE(moment, parsed->toLocal());
        if (parsed->offsetSeconds)
            QCOMPARE(moment.offsetFromUtc(), *parsed->offsetSeconds);
        else
            QCOMPARE(moment.timeSpec(), Qt::LocalTime);
    }

    void orderDates()
    {
        // The day is taken as written in the text. In Berlin this moment is already 6 March,
        // 00:30, yet the order date stays the 5th; formatDateTime(), in contrast, converts to
        // local time.
        QCOMPARE(OrderRules::formatOrderDate(u"2024-03-05T23:30:00Z"_s), u"05.03.2024"_s);
        QCOMPARE(OrderRules::formatOrderDate(u"yesterday"_s), u"yesterday"_s);
        QCOMPARE(OrderRules::formatOrderDate(std::nullopt), QString());
        // An empty text is treated like a missing one and gives the fallback, which is empty
        // unless the caller names one. A text that is no date is returned unchanged instead.
        QCOMPARE(OrderRules::formatOrderDate(QString(), u"N/A"_s), u"N/A"_s);
        // The format is looked up at each call, so a change in the settings shows at once.
        AppSettings::instance().selectedDateFormat = u"MM/dd/yyyy"_s;
        QCOMPARE(OrderRules::formatOrderDate(u"2024-03-05"_s), u"03/05/2024"_s);
    }

    void formatSeconds_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0s";
        QTest::newRow("59") << qint64(59) << "59s";
        QTest::newRow("60") << qint64(60) << "1m 0s";
        QTest::newRow("3599") << qint64(3599) << "59m 59s";
        QTest::newRow("3600") << qint64(3600) << "1h 0m";
        // From an hour on the seconds are dropped: 7530 is two hours, five minutes and 30 seconds,
        // and the last part is not shown. It is cut, not rounded.
        QTest::newRow("7530") << qint64(7530) << "2h 5m";
    }
    void formatSeconds()
    {
        QFETCH(qint64, seconds);
        QTEST(OrderRules::formatSeconds(seconds), "text");
    }

    // Both forms count whole units only, so 90 seconds are one minute. The long form moves on to
    // hours, while the short one stays with minutes: 7800 seconds are "2 hours ago" and "130m
    // ago". A time in the future counts as no age at all and never shows a minus.
    void ages_data()
    {
        QTest::addColumn<int>("secondsAgo");
        QTest::addColumn<QString>("long");
        QTest::addColumn<QString>("short");
        QTest::newRow("future") << -20 << "Just now" << "0s ago";
        QTest::newRow("29 s") << 29 << "Just now" << "29s ago";
        QTest::newRow("45 s") << 45 << "45 seconds ago" << "45s ago";
        QTest::newRow("90 s") << 90 << "1 minute ago" << "1m ago";
        QTest::newRow("2 min") << 120 << "2 minutes ago" << "2m ago";
        QTest::newRow("2 h 10 min") << 7800 << "2 hours ago" << "130m ago";
        QTest::newRow("1 h") << 3600 << "1 hour ago" << "60m ago";
    }
    void ages()
    {
        QFETCH(int, secondsAgo);
        const QDateTime now(QDate(2024, 3, 31), QTime(12, 0));
        const QDateTime then = now.addSecs(-secondsAgo);
        // The long form gets a UTC text, as the server sends it, while its "now" is local. A
        // reading that took the text for local time would be two hours off on this day.
        QTEST(OrderRules::formatLocationTimestamp(then.toUTC().toString(Qt::ISODate), now), "long");
        QTEST(OrderRules::formatLastUpdate(then, now), "short");
    }

    void ageEdges()
    {
        const QDateTime now(QDate(2024, 3, 31), QTime(12, 0));
        // The edge cases differ by intent: an empty time is unknown, a text that is no time is
        // shown as it is, and no update so far means that the data is still loading.
        QCOMPARE(OrderRules::formatLocationTimestamp(QString(), now), u"Unknown"_s);
        QCOMPARE(OrderRules::formatLocationTimestamp(u"soon"_s, now), u"soon"_s);
        QCOMPARE(OrderRules::formatLastUpdate(std::nullopt, now), u"Loading..."_s);
    }

    void dateTimesAreLocal()
    {
        QCOMPARE(OrderRules::formatDateTime(u"2024-07-01T08:05:00Z"_s), u"01.07.2024 10:05"_s);
        // The conversion can change day, month and year together: 23:30 UTC on the last of
        // December is 00:30 on the first of January.
        QCOMPARE(OrderRules::formatDateTime(u"2024-12-31T23:30:00Z"_s), u"01.01.2025 00:30"_s);
        QCOMPARE(OrderRules::formatDateTime(u"later"_s), u"later"_s);
    }

    void sellerDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("iso");
        QTest::newRow("iso") << "2026-03-05" << "dd.MM.yyyy" << "2026-03-05";
        QTest::newRow("dotted") << "05.03.2026" << "dd.MM.yyyy" << "2026-03-05";
        // With slashes both parts could be the month, so the user's format decides: 03/05 is 5
        // March here and 3 May in the next row.
        QTest::newRow("month first") << "03/05/2026" << "MM/dd/yyyy" << "2026-03-05";
        QTest::newRow("day first by the user's format") << "03/05/2026" << "dd/MM/yyyy" << "2026-05-03";
        // The format has to give way when it makes no sense. There is no month 25, so the first
        // number is the day although the format puts the month first.
        QTest::newRow("day first above 12") << "25/03/2026" << "MM/dd/yyyy" << "2026-03-25";
        QTest::newRow("year first") << "2026/3/5" << "yyyy-MM-dd" << "2026-03-05";
        // A year of two digits is not completed. The text is returned as typed, as for every text
        // that names no real day.
        QTest::newRow("short year unchanged") << "5.3.26" << "dd.MM.yyyy" << "5.3.26";
        QTest::newRow("no such day unchanged") << "31/02/2026" << "dd/MM/yyyy" << "31/02/2026";
        QTest::newRow("empty") << "" << "dd.MM.yyyy" << "";
        QTest::newRow("words unchanged") << "next week" << "dd.MM.yyyy" << "next week";
        // ISO years have four digits; "24-05-03" would read as no date at all.
        QTest::newRow("year below 1000") << "05/03/0024" << "MM/dd/yyyy" << "0024-05-03";
    }
    void sellerDates()
    {
        QFETCH(QString, text);
        QFETCH(QString, format);
        QTEST(OrderRules::sellerDateToIso(text, format), "iso");
    }

    void sellerDatesRoundTripEveryFormat_data()
    {
        QTest::addColumn<QString>("format");
        for (const char *format : {"MM/dd/yyyy", "dd/MM/yyyy", "yyyy-MM-dd", "dd.MM.yyyy"})
            QTest::newRow(format) << QString::fromLatin1(format);
    }
    void sellerDatesRoundTripEveryFormat()
    {
        // What the picker writes into a field is read back as the same day, whatever the format.
        QFETCH(QString, format);
        AppSettings::instance().selectedDateFormat = format;
        // 5 March and 1 December also make valid dates with day and month swapped, so a wrong
        // order would show as another day. 31 January has only one reading and covers the end of a
        // month.
        for (const QDate day : {QDate(2026, 3, 5), QDate(2026, 12, 1), QDate(2026, 1, 31)}) {
            const QString shown = AppSettings::instance().formatDate(QDateTime(day, QTime(9, 0)));
            QCOMPARE(OrderRules::parseSellerDate(shown, AppSettings::instance().effectiveDateFormat()), day);
        }
    }

    void driverRecords()
    {
        // The reply mixes types on purpose: the rating is a number but kept as the text "4.8",
        // while the shipping cost is a text and read as 14.5.
        const QJsonObject reply = parse(R"({"success": true, "driverAcceptance": {
            "driver": {"name": "Dora", "phone": "0170", "rating": 4.8},
            "vehicle": {"info": "Van", "licensePlate": "AB-123", "licenseCountryCode": "DE",
                        "licenseCountry": "Germany", "licenseState": "BY"},
            "sectionName": "Rear", "acceptedAt": "2024-07-01T08:05:00Z", "shippingCost": "14.5"}})");
        const std::optional<OrderDriverRecord> record = OrderDriverRecord::fromReply(reply);
        QVERIFY(record);
        QCOMPARE(record->driverName, u"Dora"_s);
        QCOMPARE(record->rating, u"4.8"_s);
        // The country's code is preferred to its name, and the state follows after a slash. Below,
        // without a code, the name takes its place, and a state of blanks is left out together
        // with the slash.
        QCOMPARE(record->plateText(), u"AB-123 (DE / BY)"_s);
        QCOMPARE(OrderDriverRecord::shippingCostOf(reply), 14.5);
        OrderDriverRecord plain = *record;
        plain.licenseCountryCode.clear();
        plain.licenseState = u"  "_s;
        QCOMPARE(plain.plateText(), u"AB-123 (Germany)"_s);
        plain.licensePlate = u"   "_s;
        // Without a plate nothing is shown, even though a country is still known.
        QCOMPARE(plain.plateText(), QString());
        // The driver is there but the vehicle is missing, which is enough to have no record. In
        // the next line both are there and the failed "success" alone decides.
        QVERIFY(!OrderDriverRecord::fromReply(parse(R"({"success": true, "driverAcceptance": {"driver": {}}})")));
        QVERIFY(!OrderDriverRecord::fromReply(parse(R"({"success": false, "driverAcceptance": {"driver": {}, "vehicle": {}}})")));

        const auto location = DriverLocationRecord::fromReply(u"7"_s, parse(R"({"success": true, "location": {"latitude": "48.1", "longitude": 11.5}})"));
        QVERIFY(location && location->hasPosition());
        QCOMPARE(*location->latitude, 48.1);
        // The order's id comes from the caller, since the reply does not contain it.
        QCOMPARE(location->orderId, u"7"_s);
        const auto noLatitude = DriverLocationRecord::fromReply(u"7"_s, parse(R"({"success": true, "location": {"latitude": null, "longitude": 11.5}})"));
        // A latitude of null still gives a record, but one without a position, so hasPosition()
        // has to be asked before a coordinate is used. A location that is null as a whole gives no
        // record.
        QVERIFY(noLatitude && !noLatitude->hasPosition());
        QVERIFY(!DriverLocationRecord::fromReply(u"7"_s, parse(R"({"success": true, "location": null})")));
    }

    void paymentMethods()
    {
        const auto methods = PaymentMethodRecord::listFromReply(parse(R"({"success": true, "methods": [
            {"id": 7, "type": "card", "label": "Visa", "detail": "•••• 4242"},
            {"id": "s1", "type": "sepa_debit"}, {"id": 9, "type": "paypal", "label": "PayPal"}]})"));
        QVERIFY(methods);
        QCOMPARE(methods->size(), 3);
        QCOMPARE(methods->at(0).id, u"7"_s);
        QCOMPARE(methods->at(0).kind, PaymentMethodRecord::Kind::card);
        // A method without a label gets a general one. Ids become text whether they were sent as a
        // number or not, and a type that is not known becomes "other" and does not fail.
        QCOMPARE(methods->at(1).label, u"Payment method"_s);
        QCOMPARE(methods->at(1).kind, PaymentMethodRecord::Kind::sepaDebit);
        QCOMPARE(methods->at(2).kind, PaymentMethodRecord::Kind::other);
        // As with the orders, one element that is no object fails the whole list.
        QVERIFY(!PaymentMethodRecord::listFromReply(parse(R"({"success": true, "methods": [1]})")));
        QVERIFY(!PaymentMethodRecord::listFromReply(parse(R"({"success": false, "methods": []})")));
    }

    // --- the revenue chart --------------------------------------------------------------------

    void bucketsAcrossMonthsAndDst_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("bucket");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("next");
        using RevenueChart::Bucket;
        QTest::newRow("day before spring DST") << QDate(2024, 3, 30) << int(Bucket::day) << QDate(2024, 3, 30)
                                               << QDate(2024, 3, 31);
        QTest::newRow("day of spring DST") << QDate(2024, 3, 31) << int(Bucket::day) << QDate(2024, 3, 31)
                                           << QDate(2024, 4, 1);
        // This day has 25 hours. Adding 24 of them to its start would end at 23:00 on the same
        // date, and a loop from bucket to bucket would stand still, so the steps have to be made
        // in dates.
        QTest::newRow("day of autumn DST") << QDate(2024, 10, 27) << int(Bucket::day) << QDate(2024, 10, 27)
                                           << QDate(2024, 10, 28);
        // 31 March 2024 is a Sunday. Weeks start on Monday, so it belongs to the week of the 25th,
        // which the clock change makes an hour shorter.
        QTest::newRow("week over DST") << QDate(2024, 3, 31) << int(Bucket::week) << QDate(2024, 3, 25)
                                       << QDate(2024, 4, 1);
        QTest::newRow("Monday starts its week") << QDate(2024, 4, 1) << int(Bucket::week) << QDate(2024, 4, 1)
                                                << QDate(2024, 4, 8);
        QTest::newRow("week over the year") << QDate(2025, 1, 1) << int(Bucket::week) << QDate(2024, 12, 30)
                                            << QDate(2025, 1, 6);
        QTest::newRow("December") << QDate(2024, 12, 31) << int(Bucket::month) << QDate(2024, 12, 1)
                                  << QDate(2025, 1, 1);
        QTest::newRow("leap February") << QDate(2024, 2, 29) << int(Bucket::month) << QDate(2024, 2, 1)
                                       << QDate(2024, 3, 1);
    }
    void bucketsAcrossMonthsAndDst()
    {
        QFETCH(QDate, date);
        QFETCH(int, bucket);
        const auto kind = RevenueChart::Bucket(bucket);
        const QDate start = RevenueChart::bucketStart(date, kind);
        QTEST(start, "start");
        // nextBucket() is given the start of a bucket and not the date itself, so every step from
        // there lands on a start again.
        QTEST(RevenueChart::nextBucket(start, kind), "next");
    }

    void monthsAgo_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("months");
        QTest::addColumn<QDate>("expected");
        // February has no 31st, so the day is brought back to the last of the month and does not
        // run over into March. The rows for 1900 and 2000 cover the rule for centuries: only those
        // divisible by 400 are leap years.
        QTest::newRow("31 March, leap year") << QDate(2024, 3, 31) << 1 << QDate(2024, 2, 29);
        QTest::newRow("31 March") << QDate(2023, 3, 31) << 1 << QDate(2023, 2, 28);
        QTest::newRow("31 March 1900") << QDate(1900, 3, 31) << 1 << QDate(1900, 2, 28);
        QTest::newRow("31 March 2000") << QDate(2000, 3, 31) << 1 << QDate(2000, 2, 29);
        QTest::newRow("over the year") << QDate(2024, 2, 15) << 6 << QDate(2023, 8, 15);
        QTest::newRow("31 May, 3 months") << QDate(2024, 5, 31) << 3 << QDate(2024, 2, 29);
    }
    void monthsAgo()
    {
        QFETCH(QDate, today);
        QFETCH(int, months);
        QTEST(RevenueChart::monthsAgo(today, months), "expected");
    }

    void periodBucketCounts_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("period");
        QTest::addColumn<int>("count");
        QTest::addColumn<QDate>("first");
        const QDateTime spring(QDate(2024, 3, 31), QTime(12, 0));
        // Both ends count: 24 to 31 March are eight days.
        QTest::newRow("1W: 8 days over DST") << spring << "1W" << 8 << QDate(2024, 3, 24);
        QTest::newRow("1M on 31 March") << spring << "1M" << 32 << QDate(2024, 2, 29);
        // Three months back is Sunday, 31 December, whose week began on the 25th. From there to
        // the week of 25 March are 91 days, that is 13 steps and 14 buckets.
        QTest::newRow("3M in weeks") << spring << "3M" << 14 << QDate(2023, 12, 25);
        QTest::newRow("1Y: 13 months") << spring << "1Y" << 13 << QDate(2023, 3, 1);
        // A year earlier there is no 29 February, and the period starts in March 2023. Starting on
        // the 28th would add the bucket of February 2023 and make it 13.
        QTest::newRow("1Y on 29 February: 12") << QDateTime(QDate(2024, 2, 29), QTime(9, 0)) << "1Y" << 12
                                               << QDate(2023, 3, 1);
    }
    void periodBucketCounts()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, period);
        // One order a day for two years, so every bucket of every period has revenue.
        OrderList orders;
        // Two years reach further back than the longest period tested, so the first bucket is set
        // by the period and not by the oldest order.
        for (QDate day = now.date().addYears(-2); day <= now.date(); day = day.addDays(1))
            orders << order(QJsonObject{{"status", "paid"}, {"amount", 1}, {"paid_at", day.toString(Qt::ISODate) + u"T10:00:00"_s}});
        const QList<RevenueChart::BucketAmount> series = RevenueChart::computeSeries(orders, period, now);
        QTEST(int(series.size()), "count");
        QTEST(series.first().start, "first");
        QCOMPARE(series.last().start, RevenueChart::bucketStart(now.date(), RevenueChart::bucketOf(period)));
    }

    void whatCounts()
    {
        const QDateTime now(QDate(2024, 3, 31), QTime(12, 0));
        // Three orders count: 11 is paid and dated by "date", 17 is dated by completed_at in spite
        // of its unknown status, and 2 comes from sellerAmount. Left out are the pending one,
        // those without a usable date, amounts of 0 or below, the one after "now", and the 23,
        // since the chart does not read seller_amount as the list's revenue does.
        const OrderList orders{
            order(parse(R"({"status": "PENDING", "amount": 5, "paid_at": "2024-03-30T10:00:00"})")),
            order(parse(R"({"status": "paid", "amount": 7, "paid_at": ""})")),
            order(parse(R"({"status": "paid", "amount": 11, "date": "2024-03-29T10:00:00"})")),
            order(parse(R"({"status": "weird", "amount": 13, "date": "2024-03-29T10:00:00"})")),
            order(parse(R"({"status": "weird", "amount": 17, "completed_at": "2024-03-28T10:00:00"})")),
            order(parse(R"({"status": "delivered", "amount": 0, "paid_at": "2024-03-28T10:00:00"})")),
            order(parse(R"({"status": "delivered", "amount": -3, "paid_at": "2024-03-28T10:00:00"})")),
            order(parse(R"({"status": "delivered", "total_amount": "19", "delivered_at": "2024-04-02T10:00:00"})")),
            order(parse(R"({"status": "delivered", "seller_amount": 23, "paid_at": "2024-03-28T10:00:00"})")),
            order(parse(R"({"status": "delivered", "sellerAmount": "2", "paid_at": "2024-03-30T23:30:00Z"})")),
        };
        const QList<RevenueChart::BucketAmount> series = RevenueChart::computeSeries(orders, u"1W", now);
        QCOMPARE(series.size(), 8);
        QCOMPARE(RevenueChart::figuresOf(series).total, 11.0 + 17.0 + 2.0);
        // 23:30 UTC is already the next day in Berlin.
        QCOMPARE(series.last().amount, 2.0);
        // The series begins on 24 March, so position 5 is the 29th. Days without revenue keep
        // their bucket, otherwise the positions would shift.
        QCOMPARE(series.at(5).amount, 11.0);
    }

    void onlyFutureOrders()
    {
        const QDateTime now(QDate(2024, 3, 31), QTime(12, 0));
        const OrderList orders{order(parse(R"({"status": "paid", "amount": 5, "paid_at": "2024-04-05T10:00:00"})"))};
        // The future bucket received an amount, so the period shows, with nothing in it.
        const auto zeros = RevenueChart::computeSeries(orders, u"1M", now);
        QCOMPARE(zeros.size(), 32);
        QCOMPARE(RevenueChart::figuresOf(zeros).total, 0.0);
        QCOMPARE(RevenueChart::figuresOf(zeros).activeBuckets, 0);
        const OrderList mixed{order(parse(R"({"status": "paid", "amount": 5, "paid_at": "2024-04-05T10:00:00"})")),
                              order(parse(R"({"status": "paid", "amount": 5, "paid_at": "2023-01-05T10:00:00"})"))};
        // Only the order of January 2023 adds to the total. The later one lies after "now" and
        // must not stretch or fill the chart.
        const auto series = RevenueChart::computeSeries(mixed, u"ALL", now);
        QCOMPARE(RevenueChart::figuresOf(series).total, 5.0);
    }

    void allTimeAndTrend()
    {
        const QDateTime now(QDate(2024, 3, 31), QTime(12, 0));
        OrderList orders;
        orders << order(parse(R"({"status": "paid", "amount": 4, "paid_at": "2019-03-15T10:00:00"})"))
               << order(parse(R"({"status": "paid", "amount": 6, "paid_at": "2024-03-15T10:00:00"})"));
        const auto series = RevenueChart::computeSeries(orders, u"ALL", now);
        // From March 2019 to March 2024 are 60 steps of a month, so 61 buckets with both ends,
        // most of them empty.
        QCOMPARE(series.size(), 61);
        QCOMPARE(RevenueChart::fmtDate(series.first().start, RevenueChart::Bucket::month), u"3/19"_s);
        QCOMPARE(RevenueChart::fmtDate(QDate(2025, 3, 7), RevenueChart::Bucket::day), u"7.3"_s);
        const RevenueChart::Figures figures = RevenueChart::figuresOf(series);
        QCOMPARE(figures.activeBuckets, 2);
        // The average is taken over the two buckets with revenue, 10 / 2, and not over all 61.
        QCOMPARE(figures.average, 5.0);
        QCOMPARE(figures.peak, 6.0);
        QCOMPARE(RevenueChart::toCumulative(series).last().amount, 10.0);
        // The trend compares the sums of the two halves of the series: 4 in the earlier one and 6
        // in the later one are a rise of 50 percent.
        QCOMPARE(RevenueChart::computeTrend(series), 50.0);

        const auto single = RevenueChart::computeSeries({orders.last()}, u"ALL", now);
        QCOMPARE(single.size(), 1);
        // A single bucket has no earlier half to compare with, so the trend is 0.
        QCOMPARE(RevenueChart::computeTrend(single), 0.0);
        using Series = QList<RevenueChart::BucketAmount>;
        // With nothing in the earlier half there is no base to divide by, so any revenue in the
        // later half counts as 100 percent. With both halves empty, as in the last case, the trend
        // is 0.
        QCOMPARE(RevenueChart::computeTrend(Series{{QDate(), 0}, {QDate(), 0}, {QDate(), 3}}), 100.0);
        // With an odd count the middle bucket belongs to the later half: 4 against 2 + 1 is a fall
        // of a quarter.
        QCOMPARE(RevenueChart::computeTrend(Series{{QDate(), 4}, {QDate(), 2}, {QDate(), 1}}), -25.0);
        QCOMPARE(RevenueChart::computeTrend(Series{{QDate(), 0}, {QDate(), 0}}), 0.0);
    }
};

// Starts a QCoreApplication and no GUI application, so the tests run without a display. The moc
// file is included below because the class with Q_OBJECT is declared in a source file and not in a
// header.
QTEST_GUILESS_MAIN(TestOrderRules)
#include "tst_order_rules.moc"
