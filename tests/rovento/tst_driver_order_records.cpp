// The driver's order records as tables: the one status normaliser with its classes and labels,
// the texts of the card (pickup and delivery address, business name, seller phone, the code to
// show), the pay, the cart, ids as canonical text, the batch of a trip, the driver's readings of
// an item, and the answers that count or are refused.
#include "modules/rovento/orders/order_card_rules.h"
#include "modules/rovento/orders/order_texts.h"
#include "modules/rovento/records/driver_order_record.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Text that does not parse gives an empty object here, not an error, so a typo in a test's JSON
// shows up as a record with no fields.
QJsonObject parsed(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Builds the record from a finished QJsonObject, the general path. Rows made by the fast reader
// come from DriverOrderReplies::acceptancesFromJsonBytes instead and are compared with these
// further down.
DriverOrderRecord recordOf(const char *json)
{
    return DriverOrderRecord(parsed(json));
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data is not a test itself:
// it fills the table for the slot of the same name without the ending, which then runs once per
// row. Renaming one of a pair without the other cuts the link.
class TestDriverOrderRecords : public QObject {
    Q_OBJECT

private slots:
    // --- statuses ---

    void statusClasses_data()
    {
        // The values of a row are streamed in the order the columns are added here, and QFETCH and
        // QTEST find a column by its name and exact type. Adding or moving a column therefore
        // means changing the rows below as well.
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("normalized");
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("delivered");
        QTest::addColumn<bool>("allPage");
        QTest::addColumn<bool>("allFilter");
        QTest::addColumn<bool>("navigable");
        QTest::addColumn<QString>("label");
        QTest::newRow("accepted") << "accepted" << "accepted" << true << false << false << true << true << true
                                  << "Accepted - Ready for pickup";
        // The prefix is taken off before a status is classed: "rovento_ready_for_pickup" becomes
        // "ready_for_pickup", which is both open and ready. Ready is thus a narrower class within
        // open here, not an alternative to it.
        QTest::newRow("prefixed ready") << "rovento_ready_for_pickup" << "ready_for_pickup" << true << true << false
                                        << true << true << true << "Ready for Pickup";
        QTest::newRow("capitals") << "PICKED_UP" << "picked_up" << true << false << false << true << true << true
                                  << "Picked up - In transit";
        // Delivered ends the open state but not the visibility: the order stays on the page of all
        // orders and in the filter for all, and it still counts as navigable. Whether a button is
        // offered is decided elsewhere, see mainButton_data.
        QTest::newRow("prefixed capitals delivered") << "ROVENTO_DELIVERED" << "delivered" << false << false << true
                                                     << true << true << true << "Delivered - Completed";
        QTest::newRow("prefixed accepted is navigable") << "rovento_accepted" << "accepted" << true << false << false
                                                        << true << true << true << "Accepted - Ready for pickup";
        // A cancelled order belongs to none of the six classes, yet keeps a label of its own.
        QTest::newRow("cancelled") << "cancelled" << "cancelled" << false << false << false << false << false << false
                                   << "Cancelled";
        QTest::newRow("prefixed cancelled") << "rovento_cancelled" << "cancelled" << false << false << false << false
                                            << false << false << "Cancelled";
        // The two kinds of "all" differ here: the filter lets "awaiting_pickup" through while the
        // page leaves it out. Merging isShownOnAllPage and isVisibleInAll would break this row.
        QTest::newRow("awaiting") << "awaiting_pickup" << "awaiting_pickup" << false << false << false << false << true
                                  << false << "Unknown Status";
        // Shares its label with "accepted" and is open like it, but is not navigable. Code must
        // not infer navigability from the label or from the order being open.
        QTest::newRow("driver accepted") << "driver_accepted" << "driver_accepted" << true << false << false << true
                                         << true << false << "Accepted - Ready for pickup";
        // "completed" is not another word for "delivered": it gets no class and the fallback
        // label, although the label of delivered contains the word Completed.
        QTest::newRow("completed") << "completed" << "completed" << false << false << false << false << false << false
                                   << "Unknown Status";
        // The label reads "Cancelled" although the status is not exactly "cancelled", while the
        // filter for all still shows the order. Label and visibility use different tests, so one
        // cannot be derived from the other.
        QTest::newRow("cancel inside") << "cancel_requested" << "cancel_requested" << false << false << false << false
                                       << true << false << "Cancelled";
        // An empty status is hidden from both lists, unlike the unlisted "awaiting_pickup", which
        // the filter lets through.
        QTest::newRow("empty") << "" << "" << false << false << false << false << false << false << "Unknown Status";
        // The prefix comes off repeatedly and in whatever case it is written:
        // "Rovento_ROVENTO_picked_up" loses two of them and leaves "picked_up". Taking off a
        // single prefix would leave "rovento_picked_up", which none of the classes is shown to
        // know.
        QTest::newRow("double prefix") << "Rovento_ROVENTO_picked_up" << "picked_up" << true << false << false << true
                                       << true << true << "Picked up - In transit";
    }
    void statusClasses()
    {
        QFETCH(QString, raw);
        const QString status = DriverStatus::normalized(raw);
        QTEST(status, "normalized");
        // Normalising a second time must change nothing, since a status may pass through the
        // normaliser again after the record has already done so.
        QCOMPARE(DriverStatus::normalized(status), status);
        QTEST(DriverStatus::isOpen(status), "open");
        QTEST(DriverStatus::isReady(status), "ready");
        QTEST(DriverStatus::isDelivered(status), "delivered");
        QTEST(DriverStatus::isShownOnAllPage(status), "allPage");
        QTEST(DriverStatus::isVisibleInAll(status), "allFilter");
        QTEST(DriverStatus::isNavigable(status), "navigable");
        QTEST(DriverOrderTexts::statusLabel(status), "label");
        // The record reads its status through the same normaliser.
        QCOMPARE(DriverOrderRecord(QJsonObject{{"status", raw}}).status(), status);
    }

    void aRecordWithoutStatusHasTheEmptyOne()
    {
        // A missing key and an explicit null both read as the empty status. A null QString equals
        // an empty one in Qt, so this holds for either form of emptiness.
        QCOMPARE(recordOf(R"({"order_id": 1})").status(), QString());
        QCOMPARE(recordOf(R"({"order_id": 1, "status": null})").status(), QString());
    }

    // --- ids ---

    void idsReadAsCanonicalText_data()
    {
        // The integer column counts only where hasInteger is true. The zeros in the other rows are
        // fillers that the test does not compare.
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("idText");
        QTest::addColumn<bool>("hasInteger");
        QTest::addColumn<qint64>("integer");
        QTest::newRow("number") << R"({"order_id": 17})" << "17" << true << qint64(17);
        QTest::newRow("text") << R"({"order_id": "17"})" << "17" << true << qint64(17);
        QTest::newRow("id alias") << R"({"id": 8})" << "8" << true << qint64(8);
        // With both keys present "order_id" is taken, so this row reads as 9 and not 8. The order
        // in which the keys are written plays no part, because QJsonObject keeps its keys sorted.
        QTest::newRow("order_id wins") << R"({"id": 8, "order_id": 9})" << "9" << true << qint64(9);
        // A null "order_id" counts as absent, so the reading goes on to "id" and gives 8 and not
        // an empty text.
        QTest::newRow("null order_id") << R"({"order_id": null, "id": 8})" << "8" << true << qint64(8);
        // The id of a trip is text that is no number: it stays whole as text and has no integer
        // form. Callers that need an integer must be ready for none.
        QTest::newRow("multi") << R"({"order_id": "multi_1700000000000"})" << "multi_1700000000000" << false << qint64(0);
        QTest::newRow("none") << R"({"status": "accepted"})" << "" << false << qint64(0);
        // A fraction keeps its text but is not rounded or cut to an integer; 4.5 must not be
        // mistaken for order 4.
        QTest::newRow("real") << R"({"order_id": 4.5})" << "4.5" << false << qint64(0);
    }
    void idsReadAsCanonicalText()
    {
        QFETCH(QString, json);
        const DriverOrderRecord record(QJsonDocument::fromJson(json.toUtf8()).object());
        QTEST(record.idText(), "idText");
        QFETCH(bool, hasInteger);
        // The presence of the integer is checked before it is dereferenced below, since reading an
        // empty optional is undefined.
        QCOMPARE(record.integerId().has_value(), hasInteger);
        if (hasInteger)
            QTEST(*record.integerId(), "integer");
    }

    void seventeenAndItsTextAreOneOrder()
    {
        // Identity goes by the canonical id, so the number 17 under "order_id" and the text "17"
        // under "id" are one order. Two records without an id are not the same order even when
        // their fields are equal; otherwise unrelated rows without ids would be taken for one
        // another.
        QVERIFY(recordOf(R"({"order_id": 17})").sameOrder(recordOf(R"({"id": "17"})")));
        QVERIFY(!recordOf(R"({"status": "x"})").sameOrder(recordOf(R"({"status": "x"})")));
    }

    // --- the batch ---

    void aBatchSharesItsOrders()
    {
        // Shared pointers, because the trip is to hold these same records next to the caller's own
        // references.
        auto first = std::make_shared<DriverOrderRecord>(parsed(R"({"order_id": 1, "status": "accepted"})"));
        auto second = std::make_shared<DriverOrderRecord>(parsed(R"({"order_id": "2"})"));
        // The number passed in becomes the tail of the trip's id: 1700000000123 gives
        // "multi_1700000000123". Taking it as an argument makes the id predictable in a test.
        const DriverOrderRef trip = DriverOrderRecord::batch({first, second}, 1700000000123);
        QVERIFY(trip->isBatch());
        QVERIFY(trip->hasMultiId());
        QCOMPARE(trip->idText(), u"multi_1700000000123"_s);
        QCOMPARE(trip->batchOrders().size(), 2);
        // The page's own records, not copies: what the trip writes the list sees.
        QCOMPARE(trip->batchOrders().first().get(), first.get());
        // Written through the trip and read back through the first record: a batch that copied its
        // orders would leave first at "accepted".
        trip->batchOrders().first()->setField(u"status"_s, u"delivered"_s);
        QCOMPARE(first->status(), u"delivered"_s);
        const QJsonObject json = trip->toJson();
        // QJsonObject gives its keys in sorted order, so "batch_orders" stands before "order_id".
        // The comparison also shows that the trip writes nothing but these two keys, and in
        // particular no status of its own.
        QCOMPARE(json.keys(), (QStringList{u"batch_orders"_s, u"order_id"_s}));
        QCOMPARE(json.value("batch_orders"_L1).toArray().size(), 2);
        // Read back, it is a batch again.
        QVERIFY(DriverOrderRecord(json).isBatch());
        QVERIFY(!first->isBatch());
    }

    void aMultiIdNeedsText()
    {
        // A plain number is no trip id. The next line shows that the "multi_" text is also
        // recognised under the alias "id", so the check works on the id as read and not on one
        // fixed key.
        QVERIFY(!recordOf(R"({"order_id": 5})").hasMultiId());
        QVERIFY(recordOf(R"({"id": "multi_9"})").hasMultiId());
    }

    // --- the code to show ---

    void storedSecurityCode_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("shown");   // empty: none fit to show
        QTest::newRow("code") << R"({"securityCode": "4821"})" << "4821";
        // The four letters "null" sent as text are treated like a missing code, and the reading
        // moves on to "qrCode". Showing them would give the driver a useless word.
        QTest::newRow("null text falls to qr") << R"({"securityCode": "null", "qrCode": "QR-1"})" << "QR-1";
        // A data URL of an image is not something that can be read out as text, so it is passed
        // over as well.
        QTest::newRow("picture falls to qr") << R"({"securityCode": "data:image/png;base64,AA", "qrCode": "QR-2"})" << "QR-2";
        QTest::newRow("blank falls to qr") << R"({"securityCode": "  ", "qrCode": "QR-3"})" << "QR-3";
        QTest::newRow("number") << R"({"securityCode": 90412})" << "90412";
        QTest::newRow("qr null") << R"({"qrCode": "null"})" << "";
        // An object under "qrCode" is shown as its compact JSON, with the space after the colon
        // gone.
        QTest::newRow("qr object") << R"({"qrCode": {"c": 1}})" << R"({"c":1})";
        QTest::newRow("none") << R"({"order_id": 5})" << "";
    }
    void storedSecurityCode()
    {
        QFETCH(QString, json);
        QFETCH(QString, shown);
        const std::optional<QString> code =
            DriverOrderTexts::storedSecurityCode(DriverOrderRecord(QJsonDocument::fromJson(json.toUtf8()).object()));
        // An absent code and an empty one both become the empty text here, matching the rows where
        // nothing is fit to show.
        QCOMPARE(code.value_or(QString()), shown);
    }

    // --- addresses, names, phone ---

    void pickupAddress_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("shop");
        QTest::addColumn<QString>("address");
        // Traced: the street is trimmed to "Oranienstr. 25", zip and city are joined by a space to
        // "10999 Berlin", and the country comes last. The parts are joined by a comma and a space.
        QTest::newRow("street zip city country")
            << R"({"pickup_street": " Oranienstr. 25 ", "pickup_zip": "10999", "pickup_city": "Berlin", "pickup_country": "DE"})"
            << "" << "Oranienstr. 25, 10999 Berlin, DE";
        QTest::newRow("street city") << R"({"pickup_street": "Oranienstr. 25", "pickup_city": "Berlin"})" << ""
                                     << "Oranienstr. 25, Berlin";
        // The zip arrives as a number and is read as text; without a city it stands alone after
        // the street.
        QTest::newRow("street zip") << R"({"pickup_street": "Oranienstr. 25", "pickup_zip": 10999})" << ""
                                    << "Oranienstr. 25, 10999";
        // The city is looked for in the street without regard to case. Since "BERLIN" is already
        // there, city and zip are both left out, while the country is still added.
        QTest::newRow("street holds the city")
            << R"({"pickup_street": "Alexanderplatz 1, BERLIN", "pickup_city": "berlin", "pickup_zip": "10178", "pickup_country": "DE"})"
            << "" << "Alexanderplatz 1, BERLIN, DE";
        // A cart with an apple item sends the driver to the shop passed as the second argument,
        // ahead of the order's own "ravevidiAddress". The next row shows the same order with an
        // empty shop, which falls back to "Shop 1".
        QTest::newRow("apple item, shop set") << R"({"cart": [{"title": "Apple juice"}], "ravevidiAddress": "Shop 1"})"
                                              << "Fixed Shop 9" << "Fixed Shop 9";
        QTest::newRow("apple item, shop unset") << R"({"cart": [{"title": "Apple juice"}], "ravevidiAddress": "Shop 1"})"
                                                << "" << "Shop 1";
        // "Pineapple" contains "apple", so a plain substring search would wrongly choose the fixed
        // shop. The escaped quotes become real ones when the outer JSON is read, so the cart
        // arrives as text that itself holds a JSON list.
        QTest::newRow("pineapple is no apple") << R"({"cart": "[{\u0022name\u0022: \u0022Pineapple juice\u0022}]"})" << "Fixed Shop 9"
                                               << "Store Location - Contact Seller";
        // A street of blanks counts as no street, and the address taken in its place is trimmed.
        QTest::newRow("business address") << R"({"pickup_street": "  ", "ravevidiAddress": " Gartenweg 7 "})" << ""
                                          << "Gartenweg 7";
        QTest::newRow("nothing") << R"({})" << "" << "Store Location - Contact Seller";
    }
    void pickupAddress()
    {
        QFETCH(QString, json);
        QFETCH(QString, shop);
        const DriverOrderRecord order(QJsonDocument::fromJson(json.toUtf8()).object());
        QTEST(DriverOrderTexts::pickupAddress(order, shop), "address");
    }

    void deliveryAddress_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("address");
        // The delivery address is expected as text that holds a JSON object, hence the escaped
        // quotes. A full "address" line beats the separate parts, so the street "x" is ignored.
        QTest::newRow("line") << R"({"deliveryAddress": "{\u0022address\u0022: \u0022Main St 1, Bonn\u0022, \u0022street\u0022: \u0022x\u0022}"})"
                              << "Main St 1, Bonn";
        QTest::newRow("street and city") << R"({"deliveryAddress": "{\u0022street\u0022: \u0022Main St 1\u0022, \u0022city\u0022: \u0022Bonn\u0022}"})"
                                         << "Main St 1, Bonn";
        // When at least one part is known, the missing one is filled with a placeholder. The
        // general fallback text appears only when there is nothing to read, as in the last three
        // rows.
        QTest::newRow("city only") << R"({"deliveryAddress": "{\u0022city\u0022: \u0022Bonn\u0022}"})" << "Unknown Street, Bonn";
        // An empty "address" does not win over the street; it counts as missing and the parts are
        // used.
        QTest::newRow("empty line") << R"({"deliveryAddress": "{\u0022address\u0022: \u0022\u0022, \u0022street\u0022: \u0022S\u0022}"})"
                                    << "S, Unknown City";
        // A real object in place of text is not read, even though it has an address. Accepting
        // both forms would change what this row expects.
        QTest::newRow("object") << R"({"deliveryAddress": {"address": "Main St 1"}})" << "Delivery Address";
        QTest::newRow("not json") << R"({"deliveryAddress": "Main St"})" << "Delivery Address";
        QTest::newRow("absent") << R"({})" << "Delivery Address";
    }
    void deliveryAddress()
    {
        QFETCH(QString, json);
        QTEST(DriverOrderTexts::deliveryAddressText(DriverOrderRecord(QJsonDocument::fromJson(json.toUtf8()).object())),
              "address");
    }

    void ravevidiName_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("name");
        QTest::newRow("name") << R"({"ravevidi_name": "Backstube", "seller_ravevidi_name": "B"})" << "Backstube";
        // "Unknown Seller" is a filler and not a name, so the search goes on to the next key.
        QTest::newRow("unknown falls through") << R"({"ravevidi_name": "Unknown Seller", "seller_ravevidi_name": "B"})"
                                               << "B";
        // The same filler is skipped inside a cart item: its "seller" is passed over for its
        // "sellerName".
        QTest::newRow("cart seller") << R"({"cart": [{"seller": "Unknown Seller", "sellerName": "Cart Co"}]})" << "Cart Co";
        QTest::newRow("cart text") << R"({"cart": "[{\u0022seller\u0022: \u0022Text Co\u0022}]"})" << "Text Co";
        // This key is the exception: its value is returned as it stands, filler included. Applying
        // the filler check to the whole chain would change the result to the fallback.
        QTest::newRow("product seller keeps unknown") << R"({"product_seller": "Unknown Seller"})" << "Unknown Seller";
        QTest::newRow("first name") << R"({"seller_firstname": "Greta"})" << "Greta";
        // First and last name are joined by a space; the row before shows that a first name alone
        // leaves no trailing blank.
        QTest::newRow("full name") << R"({"seller_firstname": "Greta", "seller_lastname": "Gärtner"})" << "Greta Gärtner";
        QTest::newRow("seller name") << R"({"sellerName": "Plain"})" << "Plain";
        // "sellerName" does skip the filler, so nothing is left and the fixed fallback is
        // returned.
        QTest::newRow("none") << R"({"sellerName": "Unknown Seller"})" << "Ravevidi Label";
    }
    void ravevidiName()
    {
        QFETCH(QString, json);
        QTEST(DriverOrderTexts::ravevidiName(DriverOrderRecord(QJsonDocument::fromJson(json.toUtf8()).object())), "name");
    }

    void sellerPhone_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("phone");
        QTest::newRow("first") << R"({"seller_ravevidi_phone": " 1 ", "seller_phone": "2"})" << "1";
        // Blanks alone do not stop the search. The value is trimmed before it is judged, as the
        // row above shows with " 1 " becoming "1".
        QTest::newRow("blank skipped") << R"({"seller_ravevidi_phone": "  ", "ravevidi_phone": "3"})" << "3";
        QTest::newRow("number") << R"({"user_phone": 4930})" << "4930";
        QTest::newRow("none") << R"({})" << "Not provided";
    }
    void sellerPhone()
    {
        QFETCH(QString, json);
        QTEST(DriverOrderTexts::sellerPhone(DriverOrderRecord(QJsonDocument::fromJson(json.toUtf8()).object())), "phone");
    }

    // --- money and flags ---

    void pay_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<double>("pay");
        // The bid comes before the shipping cost: 18.5 is returned, neither 3 nor the sum of the
        // two.
        QTest::newRow("bid") << R"({"bid_amount": 18.5, "shipping_cost": 3})" << 18.5;
        QTest::newRow("shipping text") << R"({"shipping_cost": "9.75"})" << 9.75;
        QTest::newRow("fee") << R"({"delivery_fee": 14})" << 14.0;
        QTest::newRow("negative keeps its sign") << R"({"bid_amount": -12.5})" << -12.5;
        // A bid that is present but unreadable ends the search with 0. It does not fall through to
        // the shipping cost of 3, so a broken bid is not replaced by another amount.
        QTest::newRow("not a number") << R"({"bid_amount": "n/a", "shipping_cost": 3})" << 0.0;
        QTest::newRow("none") << R"({})" << 0.0;
    }
    void pay()
    {
        QFETCH(QString, json);
        QTEST(DriverOrderRecord(QJsonDocument::fromJson(json.toUtf8()).object()).pay(), "pay");
    }

    void flags()
    {
        // The two flags read their values differently: "has_issue" takes the number 1 but not the
        // text "1", while the certificate flag takes the text "1" but not "yes". One shared helper
        // for both would break one of these lines.
        QVERIFY(recordOf(R"({"has_issue": 1})").hasIssue());
        QVERIFY(!recordOf(R"({"has_issue": "1"})").hasIssue());
        QVERIFY(recordOf(R"({"requires_cleaning_certificate": "1"})").requiresCleaningCertificate());
        QVERIFY(!recordOf(R"({"requires_cleaning_certificate": "yes"})").requiresCleaningCertificate());
        // A cleaning of the full truck names no section, so the result is empty. Another scope,
        // such as "Front", is returned as the section with its case kept.
        QCOMPARE(recordOf(R"({"cleaning_scope": "full_truck"})").cleanedSection(), std::nullopt);
        QCOMPARE(recordOf(R"({"cleaning_scope": "Front"})").cleanedSection(), u"Front"_s);
        // Without an incoterm the answer is EXW, even though this order does carry a payment
        // field.
        QCOMPARE(recordOf(R"({"delivery_payment_by": "buyer"})").incotermOrExw(), u"EXW"_s);
        QVERIFY(recordOf(R"({"delivery_payment_by": "seller"})").sellerPaysDelivery());
        QVERIFY(!recordOf(R"({})").hasPaymentTerms());
        QCOMPARE(recordOf(R"({"ravevidiName": "Hof"})").tripLabel(), u"Hof"_s);
        // With no name to use, the trip label is built from the id: 7 gives "Ravevidi #7".
        QCOMPARE(recordOf(R"({"order_id": 7})").tripLabel(), u"Ravevidi #7"_s);
        QCOMPARE(DriverAcceptanceRecord::sectionNameOf(recordOf(R"({"section_name": "Rear", "section_index": 1})")),
                 u"Rear"_s);
        QCOMPARE(DriverAcceptanceRecord::sectionIndexOf(recordOf(R"({"section_index": 1})")), qint64(1));
    }

    void cartReadsListOrText()
    {
        // The flag tells a cart that could not be read from one that is merely empty, since both
        // give a list of size 0.
        bool failed = false;
        // The number 3 among the items is dropped and the two objects stay. Such an entry is not a
        // failure, as the next line checks; the whole cart is not lost for it.
        QCOMPARE(recordOf(R"({"cart": [{"name": "a"}, 3, {"name": "b"}]})").cart(&failed).size(), 2);
        QVERIFY(!failed);
        QCOMPARE(recordOf(R"({"cart": "[{\u0022name\u0022: \u0022a\u0022}]"})").cart(&failed).size(), 1);
        QCOMPARE(recordOf(R"({"cart": "not json"})").cart(&failed).size(), 0);
        QVERIFY(failed);
        QCOMPARE(recordOf(R"({"cart": 5})").cart(&failed).size(), 0);
    }

    void itemsReadTheDriversChains()
    {
        // The values are chosen so that neighbouring keys differ, which reveals which key a
        // reading took: "selectedWeight" is 2, "fillAmount" 3 and "amount" 4. Giving two of them
        // the same value would hide a change in the order of the chains.
        const OrderItemRecord item{parsed(R"({"title": "Juice", "product_name": "P", "sellerName": "Hof",
                                             "selectedWeight": "2", "unitPrice": "1.5", "fillUnit": "l",
                                             "fillAmount": 3, "amount": 4, "subtotal": 6,
                                             "short_description": "cold", "imageUrl": "/i.png",
                                             "mainCategory": "drinks"})")};
        QCOMPARE(item.driverName(), u"Juice"_s);
        QCOMPARE(item.name(), u"P"_s);   // the merchant's chain tries the product names first
        QCOMPARE(item.driverSeller(), u"Hof"_s);
        QCOMPARE(item.driverQuantity(), u"2"_s);
        QCOMPARE(item.driverUnitPrice(), 1.5);
        QCOMPARE(item.driverUnit(), u"l"_s);
        // The weight on the badge comes from "fillAmount", so it is 3 and not the 2 used for
        // quantity and price.
        QCOMPARE(item.driverBadgeWeight(), u"3"_s);
        QCOMPARE(item.driverPriceWeight(), 2.0);   // selectedWeight comes before amount here
        QCOMPARE(item.driverLineTotal(), 6.0);
        QCOMPARE(item.driverDescription(), u"cold"_s);
        QCOMPARE(item.driverImage(), u"/i.png"_s);
        QCOMPARE(item.driverCategory(), u"drinks"_s);
        // An item without fields, or with just the filler seller, yields an empty optional and no
        // placeholder text. Choosing a fallback is left to the caller.
        QCOMPARE(OrderItemRecord{}.driverName(), std::nullopt);
        QCOMPARE(OrderItemRecord{parsed(R"({"seller": "Unknown Seller"})")}.driverSeller(), std::nullopt);
    }

    // --- the card ---

    void mainButton_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("multiSelect");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("active");
        // The enum travels as an int, a type Qt Test can store and print without a metatype being
        // declared for it.
        QTest::addColumn<int>("button");
        using B = DriverOrderCardRules::MainButton;
        QTest::newRow("navigate") << "accepted" << false << false << false << int(B::navigate);
        QTest::newRow("active") << "picked_up" << false << false << true << int(B::active);
        // Multi-select is judged before the active trip: the order is both selected and active
        // here, and the selection decides.
        QTest::newRow("selected") << "ready_for_pickup" << true << true << true << int(B::selected);
        // With multi-select on, an order that is not selected gets its own button state. The
        // prefix does not matter, as the status is read in its normalised form.
        QTest::newRow("unselected") << "rovento_accepted" << true << false << false << int(B::unselected);
        // No button for a delivered order, although statusClasses_data lists that status as
        // navigable. The card must therefore not decide on isNavigable alone.
        QTest::newRow("delivered") << "delivered" << false << false << false << int(B::none);
        QTest::newRow("prefixed delivered") << "ROVENTO_DELIVERED" << true << false << false << int(B::none);
        QTest::newRow("cancelled") << "cancelled" << false << false << false << int(B::none);
        QTest::newRow("no status") << "" << false << false << false << int(B::none);
    }
    void mainButton()
    {
        QFETCH(QString, status);
        QFETCH(bool, multiSelect);
        QFETCH(bool, selected);
        QFETCH(bool, active);
        const DriverOrderRecord order(QJsonObject{{"order_id", 1}, {"status", status}});
        QTEST(int(DriverOrderCardRules::mainButtonOf(order, multiSelect, selected, active)), "button");
    }

    void theTintFollowsTheNormalisedStatus()
    {
        using T = DriverOrderCardRules::Tint;
        QCOMPARE(DriverOrderCardRules::tintOf(recordOf(R"({"status": "rovento_delivered"})")), T::delivered);
        QCOMPARE(DriverOrderCardRules::tintOf(recordOf(R"({"status": "PICKED_UP"})")), T::pickedUp);
        // An issue outweighs the status: a delivered order with an issue gets the issue tint, not
        // the delivered one.
        QCOMPARE(DriverOrderCardRules::tintOf(recordOf(R"({"status": "delivered", "has_issue": true})")), T::issue);
        QCOMPARE(DriverOrderCardRules::tintOf(recordOf(R"({"status": "accepted"})")), T::plain);
    }

    void entrancesArriveOneAfterAnother_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("ms");
        // The duration starts at 400 ms and grows by 60 ms per position up to 700: position 4
        // gives 400 + 4 * 60 = 640 and position 5 gives 700. Position 40 would come to 2800
        // without the cap, so cards far down the list would crawl in.
        QTest::newRow("first") << 0 << 400;
        QTest::newRow("second") << 1 << 460;
        QTest::newRow("fifth") << 4 << 640;
        QTest::newRow("sixth") << 5 << 700;
        QTest::newRow("later") << 40 << 700;
    }
    void entrancesArriveOneAfterAnother()
    {
        QFETCH(int, position);
        QTEST(int(DriverOrderCardRules::entranceDuration(position).count()), "ms");
    }

    void entranceKeysNameOrderAndFilter()
    {
        // The key is built from the canonical id and the filter. The number 17 and the text "17"
        // give the same key, so an order whose id changes form between answers is still recognised
        // under the same filter.
        QCOMPARE(DriverOrderCardRules::entranceKey(recordOf(R"({"order_id": 17})"), u"open"_s), u"order_anim_17_open"_s);
        QCOMPARE(DriverOrderCardRules::entranceKey(recordOf(R"({"id": "17"})"), u"open"_s), u"order_anim_17_open"_s);
    }

    void theErrorViewDropsTheExceptionWord()
    {
        // Just the leading word with its colon goes; the later colon after "HTTP 404" stays.
        // Cutting at the last colon would lose the status code.
        QCOMPARE(DriverOrderCardRules::errorViewText(u"Exception: HTTP 404: not found"_s), u"HTTP 404: not found"_s);
        QCOMPARE(DriverOrderCardRules::errorViewText(std::nullopt), u"Unknown error"_s);
        QCOMPARE(DriverOrderCardRules::emptyViewOf(u"requests"_s).title, u"No Requests"_s);
        // A filter name without a text of its own gets the general title.
        QCOMPARE(DriverOrderCardRules::emptyViewOf(u"anything"_s).title, u"No Orders Found"_s);
    }

    // --- the answers ---

    void acceptancesAnswers_data()
    {
        // A bare string literal streamed into a row is stored as QString, so bodies for this
        // column must be wrapped in QByteArray.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("rows");   // -1: refused
        QTest::addColumn<QString>("why");
        QTest::newRow("rows") << QByteArray(R"({"success": true, "acceptances": [{"order_id": 1}, {"id": "2"}]})") << 2 << "";
        // An empty list is an accepted answer with no rows, which callers can tell from a refusal:
        // 0 here, -1 in the rows that follow.
        QTest::newRow("empty") << QByteArray(R"({"success": true, "acceptances": []})") << 0 << "";
        QTest::newRow("success false") << QByteArray(R"({"success": false, "acceptances": []})") << -1
                                       << "API returned success: false";
        // Success must be the JSON value true. The text "true" is refused, with the same message
        // as false.
        QTest::newRow("success text") << QByteArray(R"({"success": "true", "acceptances": []})") << -1
                                      << "API returned success: false";
        QTest::newRow("missing") << QByteArray(R"({"success": true})") << -1 << "no acceptances in the answer";
        QTest::newRow("not a list") << QByteArray(R"({"success": true, "acceptances": {}})") << -1
                                    << "acceptances is not a list";
        // One entry that is no object refuses the whole answer. This is stricter than a cart,
        // where such entries are dropped.
        QTest::newRow("entry not object") << QByteArray(R"({"success": true, "acceptances": [1]})") << -1
                                          << "an acceptance is not an object";
        QTest::newRow("not json") << QByteArray("<html>") << -1 << "the answer is not a JSON object";
        QTest::newRow("a list") << QByteArray("[]") << -1 << "the answer is not a JSON object";
        // The number is too large for a 64-bit integer, yet the row is kept. An odd id must not
        // cost the driver the rest of the list.
        QTest::newRow("huge integer") << QByteArray(R"({"success": true, "acceptances": [{"order_id": 123456789012345678901234}]})")
                                      << 1 << "";
    }
    void acceptancesAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, rows);
        QString why;
        const std::optional<DriverOrderList> fast = DriverOrderReplies::acceptancesFromJsonBytes(body, &why);
        QCOMPARE(fast ? int(fast->size()) : -1, rows);
        QTEST(why, "why");
        // The general reader agrees.
        const QJsonDocument document = QJsonDocument::fromJson(body);
        // The general reader takes an object, so there is nothing to hand it when the body is
        // broken or is a list. Those rows are settled by the checks on the fast reader above.
        if (document.isObject()) {
            const std::optional<DriverOrderList> general = DriverOrderReplies::acceptancesFromJson(document.object());
            QCOMPARE(general ? int(general->size()) : -1, rows);
        }
    }

    void theFastReaderReadsWhatTheGeneralOneDoes()
    {
        // The row names its status twice and gives the bid as text, so it covers repeated keys and
        // number conversion together.
        const QByteArray body = R"({"success": true, "acceptances": [
            {"order_id": 7, "status": "ROVENTO_PICKED_UP", "cart": [{"name": "a"}], "bid_amount": "3.5",
             "section_name": "Front", "status": "accepted"}]})";
        const DriverOrderRef fast = DriverOrderReplies::acceptancesFromJsonBytes(body)->first();
        const DriverOrderRef general = DriverOrderReplies::acceptancesFromJson(QJsonDocument::fromJson(body).object())->first();
        // The last of duplicate keys counts in both.
        QCOMPARE(fast->status(), u"accepted"_s);
        QCOMPARE(fast->status(), general->status());
        QCOMPARE(fast->idText(), u"7"_s);
        QCOMPARE(fast->fields(), general->fields());
        QCOMPARE(fast->pay(), 3.5);
    }

    // Rows of one answer that write the same status share it; each still reads as the general
    // reader reads it.
    void statusesReadFastAsGenerally_data()
    {
        // The column holds bare rows separated by commas; the test wraps them into a full answer.
        QTest::addColumn<QByteArray>("rows");
        QTest::newRow("shared") << QByteArray(R"({"status": "accepted"}, {"status": "accepted"}, {"status": "ROVENTO_READY"})");
        // The first row ends with the status 3, as the last of repeated keys counts. The text
        // "accepted" seen on the way must not stick to that row, and the second row must still get
        // it.
        QTest::newRow("text, then a number") << QByteArray(R"({"status": "accepted", "status": 3}, {"status": "accepted"})");
        QTest::newRow("a number, then text") << QByteArray(R"({"status": 3, "status": "picked_up"}, {"status": null})");
        // The second status is the beginning of the first. Sharing on a matching start, or on a
        // cut-off copy, would give one row the status of the other.
        QTest::newRow("a long text")
            << QByteArray(R"({"status": "rovento_accepted_and_waiting_for_the_driver_to_arrive"}, {"status": "rovento_accepted"})");
        QTest::newRow("escaped") << QByteArray(R"({"status": "Picked_up"}, {"status": "picked_up"})");
    }
    void statusesReadFastAsGenerally()
    {
        QFETCH(QByteArray, rows);
        const QByteArray body = R"({"success": true, "acceptances": [)" + rows + "]}";
        const DriverOrderList fast = *DriverOrderReplies::acceptancesFromJsonBytes(body);
        const DriverOrderList general = *DriverOrderReplies::acceptancesFromJson(QJsonDocument::fromJson(body).object());
        QCOMPARE(fast.size(), general.size());
        for (qsizetype i = 0; i < fast.size(); ++i) {
            QCOMPARE(fast[i]->status(), general[i]->status());
            // The raw values are compared too, because two different spellings can normalise to
            // the same status and hide a wrong one.
            QCOMPARE(fast[i]->value(u"status"), general[i]->value(u"status"));
        }
    }

    // The fast reader and the general one give the same answer for anything: the same refusal
    // with the same text, or the same rows reading alike key by key, whether a key is one read
    // at once or read from the row's text when asked.
    void theFastAndTheGeneralReaderAgree_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("rows");   // -1: refused
        // Rows that are easy to read differently. 9007199254740993 is one above 2 to the power of
        // 53, so a detour through double would turn it into 9007199254740992. Others repeat a key
        // with another type, write key names with escapes, mix non-objects into a batch, or carry
        // their own "acceptances" and "success", which must not be taken for those of the answer.
        const QByteArray mixed = R"({"success": true, "acceptances": [
            {"order_id": 1, "status": "ROVENTO_ACCEPTED", "bid_amount": "4.25", "username": null, "section_name": "Back"},
            {"id": "2", "status": 3, "cart": "[{}, 1]", "section_index": "7", "shipping_cost": 6},
            {"id": "2b", "cart": "not a list", "username": 12},
            {},
            {"order_id": 9007199254740993, "status": null, "has_issue": 1, "incoterm": "DAP", "delivery_fee": 1e3},
            {"order_id": 5, "order_id": "05", "status": "picked_up", "status": "Delivered", "pickup_city": "Berlin",
             "pickup_city": 4, "bid_amount": 2, "bid_amount": null},
            {"batch_orders": [{"order_id": 11}, 2, {"order_id": "12", "status": "ready"}], "status": "accepted", "order_id": "multi_1"},
            {"batch_orders": null, "order_id": 13},
            {"order_id": true, "id": [1], "username": {"a": 1}, "delivery_payment_by": "seller", "cart": {"name": "y"}},
            {"order_id": -0.5, "id": 8, "status": "", "requires_cleaning_certificate": "1", "cleaning_scope": "left"},
            {"order\u005fid": 14, "st\u0061tus": "Ready", "ravevidiName": "B\u00e4ckerei", "section_index": 2.5},
            {"order_id": 15, "status": "rovento_rovento_picked_up", "acceptances": 3, "success": false}
        ]})";
        // The empty object counts as a row as well, which makes twelve.
        QTest::newRow("mixed rows") << mixed << 12;
        QTest::newRow("a cart as text")
            << QByteArray("{\"success\": true, \"acceptances\": [{\"order_id\": 3, \"cart\": \"[{\\\"name\\\": \\\"x\\\", "
                          "\\\"quantity\\\": 2}, 3]\"}]}")
            << 1;
        QTest::newRow("spaced") << QByteArray("  {\n\"success\" :true ,\"acceptances\":[ {\"order_id\" : 1 } ] }\n") << 1;
        QTest::newRow("a big integer in a row")
            << QByteArray(R"({"success": true, "acceptances": [{"order_id": 123456789012345678901234, "status": "accepted"}, {"id": 2}]})")
            << 2;
        // The oversized number belongs to a key the reader does not need. It still has to be
        // stepped over without refusing the answer.
        QTest::newRow("a big integer beside the list")
            << QByteArray(R"({"count": -123456789012345678901234, "success": true, "acceptances": [{"order_id": 1}]})") << 1;
        QTest::newRow("success false") << QByteArray(R"({"success": false, "acceptances": [{"order_id": 1}]})") << -1;
        QTest::newRow("success 1") << QByteArray(R"({"success": 1, "acceptances": [{"order_id": 1}]})") << -1;
        // The last "success" counts, so a good list read earlier must still be refused.
        QTest::newRow("success true, then false")
            << QByteArray(R"({"success": true, "acceptances": [], "success": false})") << -1;
        // The reverse: a first false must not end the reading early. The verdict can be given only
        // after the whole object has been read.
        QTest::newRow("success false, then true")
            << QByteArray(R"({"success": false, "acceptances": [{"id": 3}], "success": true})") << 1;
        QTest::newRow("no success") << QByteArray(R"({"acceptances": [{"id": 3}]})") << -1;
        QTest::newRow("acceptances null") << QByteArray(R"({"success": true, "acceptances": null})") << -1;
        QTest::newRow("acceptances text") << QByteArray(R"({"success": true, "acceptances": "[]"})") << -1;
        // The later value replaces the list even though it is unusable. Keeping the earlier row
        // would differ from QJsonDocument, where the last of repeated keys remains.
        QTest::newRow("a list, then not one")
            << QByteArray(R"({"success": true, "acceptances": [{"id": 1}], "acceptances": {"id": 2}})") << -1;
        QTest::newRow("not a list, then one")
            << QByteArray(R"({"success": true, "acceptances": 5, "acceptances": [{"id": 1}, {"id": 2}]})") << 2;
        QTest::newRow("two lists: the last counts")
            << QByteArray(R"({"success": true, "acceptances": [{"id": 1}, {"id": 2}], "acceptances": [{"id": 3}]})") << 1;
        QTest::newRow("an entry not an object")
            << QByteArray(R"({"success": true, "acceptances": [{"id": 1}, "two", {"id": 3}]})") << -1;
        QTest::newRow("an entry null") << QByteArray(R"({"success": true, "acceptances": [null]})") << -1;
        // The first list would be refused for its numbers, but it is replaced. The refusal has to
        // be forgotten along with the list it belonged to.
        QTest::newRow("a bad entry in a list replaced")
            << QByteArray(R"({"success": true, "acceptances": [1, 2], "acceptances": [{"id": 1}]})") << 1;
        // Keys count as the answer's own at the top level alone; the same names inside a row, or
        // deeper still, are plain fields of that row.
        QTest::newRow("the lists nested in a row are not the answer's")
            << QByteArray(R"({"success": true, "acceptances": [{"id": 1, "acceptances": [2], "batch": {"acceptances": 1}}]})")
            << 1;
        QTest::newRow("a list at the top") << QByteArray(R"([{"success": true, "acceptances": []}])") << -1;
        // The list and the outer object are not closed. The complete row before the cut is not
        // handed out; the answer is refused as a whole.
        QTest::newRow("cut short") << QByteArray(R"({"success": true, "acceptances": [{"id": 1})") << -1;
    }
    void theFastAndTheGeneralReaderAgree()
    {
        QFETCH(QByteArray, body);
        QString fastWhy;
        QString generalWhy;
        const std::optional<DriverOrderList> fast = DriverOrderReplies::acceptancesFromJsonBytes(body, &fastWhy);
        const QJsonDocument document = QJsonDocument::fromJson(body);
        // A body that is not an object leaves the general result empty and its text unset, so the
        // reason is checked against the fixed wording below instead.
        const std::optional<DriverOrderList> general =
            document.isObject() ? DriverOrderReplies::acceptancesFromJson(document.object(), &generalWhy) : std::nullopt;
        QTEST(fast ? int(fast->size()) : -1, "rows");
        if (!document.isObject()) {
            QCOMPARE(fastWhy, u"the answer is not a JSON object"_s);
            return;
        }
        // The reasons must match word for word, also for accepted answers, where neither reader
        // may leave a text that the other does not.
        QCOMPARE(fastWhy, generalWhy);
        QCOMPARE(fast.has_value(), general.has_value());
        if (!fast)
            return;
        // The list mixes keys found in some rows with "absent", which no row has, so a missing key
        // is compared as well. The views point at string literals, which live as long as the
        // program.
        const QList<QStringView> keys{u"order_id", u"id", u"status", u"bid_amount", u"shipping_cost", u"username",
                                      u"cart", u"section_index", u"section_name", u"pickup_city", u"has_issue",
                                      u"incoterm", u"batch_orders", u"ravevidiName", u"absent"};
        for (qsizetype i = 0; i < fast->size(); ++i) {
            const DriverOrderRecord &f = *fast->at(i);
            const DriverOrderRecord &g = *general->at(i);
            // Read before the row is made a map: the keys read at once and those read from the text.
            for (QStringView key : keys) {
                QCOMPARE(f.value(key), g.value(key));
                QCOMPARE(f.has(key), g.has(key));
                QCOMPARE(f.textOf(key), g.textOf(key));
            }
            QCOMPARE(f.idText(), g.idText());
            QCOMPARE(f.idValue(), g.idValue());
            QCOMPARE(f.integerId(), g.integerId());
            QCOMPARE(f.status(), g.status());
            QCOMPARE(f.hasMultiId(), g.hasMultiId());
            QCOMPARE(f.pay(), g.pay());
            QCOMPARE(f.hasIssue(), g.hasIssue());
            QCOMPARE(f.requiresCleaningCertificate(), g.requiresCleaningCertificate());
            QCOMPARE(f.cleanedSection(), g.cleanedSection());
            QCOMPARE(f.username(), g.username());
            QCOMPARE(f.hasPaymentTerms(), g.hasPaymentTerms());
            QCOMPARE(f.incotermOrExw(), g.incotermOrExw());
            QCOMPARE(f.tripLabel(), g.tripLabel());
            QCOMPARE(f.cart().size(), g.cart().size());
            QCOMPARE(DriverAcceptanceRecord::sectionIndexOf(f), DriverAcceptanceRecord::sectionIndexOf(g));
            QCOMPARE(f.isBatch(), g.isBatch());
            QCOMPARE(f.batchOrders().size(), g.batchOrders().size());
            for (qsizetype j = 0; j < f.batchOrders().size(); ++j) {
                QCOMPARE(f.batchOrders().at(j)->idText(), g.batchOrders().at(j)->idText());
                QCOMPARE(f.batchOrders().at(j)->status(), g.batchOrders().at(j)->status());
            }
            // Equal content counts as unchanged for a single order but not for a batch, so a trip
            // is taken as changed on each comparison. The two sides come from different readers,
            // which shows that the comparison does not depend on how a row was read.
            QVERIFY(f.unchangedBy(g) == !f.isBatch());
            // Must stay behind the checks above: asking for the fields makes the row a map, after
            // which single keys would no longer be read from its text.
            QCOMPARE(f.fields(), g.fields());
            QCOMPARE(f.toJson(), g.toJson());
        }
    }

    // A reload mostly brings the rows it brought before: a row written as before (the same JSON
    // once written compactly) keeps its record; any other difference does not.
    void rowsReadAgainCompareByTheirCompactText_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<bool>("unchanged");
        const QByteArray row = R"({"order_id": 7, "status": "accepted", "cart": [{"name": "a"}], "bid_amount": 3.5})";
        QTest::newRow("the same bytes") << row << row << true;
        QTest::newRow("spaced otherwise")
            << row << QByteArray(R"({ "order_id":7,"status" : "accepted","cart":[ {"name":"a"} ],"bid_amount":3.5 })") << true;
        // The escape stands for the letter a, so both rows have the same text once written
        // compactly.
        QTest::newRow("escaped otherwise")
            << row << QByteArray(R"({"order_id": 7, "status": "\u0061ccepted", "cart": [{"name": "a"}], "bid_amount": 3.5})")
            << true;
        QTest::newRow("a value changed")
            << row << QByteArray(R"({"order_id": 7, "status": "accepted", "cart": [{"name": "b"}], "bid_amount": 3.5})") << false;
        // The order of keys counts as a difference although the two objects are equal in JSON. The
        // cost is small: the row is taken as changed and its new record is used.
        QTest::newRow("keys in another order")
            << row << QByteArray(R"({"status": "accepted", "order_id": 7, "cart": [{"name": "a"}], "bid_amount": 3.5})") << false;
        // An extra key counts even when its value is null.
        QTest::newRow("a key more")
            << row << QByteArray(R"({"order_id": 7, "status": "accepted", "cart": [{"name": "a"}], "bid_amount": 3.5, "x": null})")
            << false;
        QTest::newRow("another id")
            << row << QByteArray(R"({"order_id": 8, "status": "accepted", "cart": [{"name": "a"}], "bid_amount": 3.5})") << false;
    }
    void rowsReadAgainCompareByTheirCompactText()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(bool, unchanged);
        // The lambda returns a copy of the shared reference, made before the temporary list goes
        // away, so the row outlives the answer it came from.
        const auto rowOf = [](const QByteArray &row) {
            return DriverOrderReplies::acceptancesFromJsonBytes(R"({"success": true, "acceptances": [)" + row + "]}")->first();
        };
        QCOMPARE(rowOf(before)->unchangedBy(*rowOf(after)), unchanged);
        // The comparison must hold in both directions, since either record may be the one asked.
        QCOMPARE(rowOf(after)->unchangedBy(*rowOf(before)), unchanged);
        // A row shown in full (a card read its map) compares alike.
        const DriverOrderRef shown = rowOf(before);
        // Called for its effect and not its result: it turns the row into a map, the state a shown
        // card leaves it in.
        shown->fields();
        QCOMPARE(shown->unchangedBy(*rowOf(after)), unchanged);
        QCOMPARE(rowOf(after)->unchangedBy(*shown), unchanged);
        // Written here since it arrived: never unchanged.
        shown->setField(u"securityCode"_s, u"1234"_s);
        // In the rows marked as unchanged the incoming text still equals what first arrived, and
        // the local write alone makes the difference.
        QVERIFY(!shown->unchangedBy(*rowOf(after)));
    }

    void answersStillReadAreNotOverwrittenByLaterOnes()
    {
        // The fast reader uses a parsed answer's memory again once nothing reads it: lists that
        // are still held keep their own rows, however many answers come after them.
        const auto answer = [](int id) {
            // One arg call replaces both places marked %1, so id 3 gives the order 3 and the user
            // name "u3". A row holding another answer's data is thereby noticed.
            return u"{\"success\": true, \"acceptances\": [{\"order_id\": %1, \"status\": \"accepted\", \"username\": \"u%1\"}]}"_s
                .arg(id).toUtf8();
        };
        QList<DriverOrderList> held;
        // Four answers are held at the same time, so their memory may not be shared or taken back
        // while the list lives.
        for (int id = 1; id <= 4; ++id)
            held << *DriverOrderReplies::acceptancesFromJsonBytes(answer(id));
        // The results are dropped on purpose: each answer is free again at once, which gives the
        // reader the chance to use its memory for the next.
        for (int round = 0; round < 3; ++round)
            DriverOrderReplies::acceptancesFromJsonBytes(answer(100 + round));   // read, then let go
        for (int id = 1; id <= 4; ++id) {
            const DriverOrderRef row = held.at(id - 1).first();
            QCOMPARE(row->idText(), QString::number(id));
            // The fields are first asked for here, after the later answers were read. Had a held
            // row's text been overwritten, its user name would come from another answer.
            QCOMPARE(row->fields().value(u"username"_s).toString(), u"u%1"_s.arg(id));
        }
    }

    void orderAndCodeAnswers()
    {
        QVERIFY(DriverOrderReplies::orderFromJson(parsed(R"({"success": true, "order": {"status": "Delivered"}})")));
        // Two dereferences: the first opens the optional, the second the shared record inside it.
        // The status comes out normalised, as it does for list rows.
        QCOMPARE((*DriverOrderReplies::orderFromJson(parsed(R"({"success": true, "order": {"status": "Delivered"}})")))->status(),
                 u"delivered"_s);
        // Success without an order is refused, and so is an order without success on the next
        // line; both are needed.
        QVERIFY(!DriverOrderReplies::orderFromJson(parsed(R"({"success": true})")));
        QVERIFY(!DriverOrderReplies::orderFromJson(parsed(R"({"success": false, "order": {}})")));
        // A code sent as a number is returned as text, so callers handle one type. A null code is
        // refused below and does not turn into an empty text.
        QCOMPARE(DriverOrderReplies::securityCodeFromJson(parsed(R"({"success": true, "security_code": 90412})")), u"90412"_s);
        QCOMPARE(DriverOrderReplies::securityCodeFromJson(parsed(R"({"success": true, "security_code": "A1"})")), u"A1"_s);
        QVERIFY(!DriverOrderReplies::securityCodeFromJson(parsed(R"({"success": true, "security_code": null})")));
        QVERIFY(!DriverOrderReplies::securityCodeFromJson(parsed(R"({"success": false, "security_code": "A1"})")));
        // The entry 2 is left out and the object stays, whereas the acceptances answer is refused
        // for such an entry. A missing list is still a refusal and not an empty result, as the
        // next line checks.
        QCOMPARE(DriverOrderReplies::activeOrdersFromJson(parsed(R"({"success": true, "active_orders": [{"id": 1}, 2]})"))->size(), 1);
        QVERIFY(!DriverOrderReplies::activeOrdersFromJson(parsed(R"({"success": true})")));
    }
};

// Provides main with a QCoreApplication, so the tests run without a display. The moc file is
// included after it because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestDriverOrderRecords)
#include "tst_driver_order_records.moc"
