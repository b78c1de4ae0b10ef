// The order-details sheet's state and every action it sends, against the fake backend: the
// split family and the section rules, the seller data, the switch to self-shipping, messages,
// waiting charges, the driver's acceptance with the live-location poll that ends with its sheet,
// the driver payment sheet and the live-location map's reloads. Each action is checked for the
// request it sends and for what success and each kind of failure show.
#include "config/api_config.h"
#include "modules/ravevidi/orders/live_location_state.h"
#include "modules/ravevidi/orders/order_details_state.h"
#include "modules/ravevidi/orders/pay_driver_state.h"
#include "modules/ravevidi/orders/waiting_charges_card.h"
#include "shared/services/app_settings.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Text that fails to parse becomes an empty object without an error, so a typo in a fixture shows
// up later as missing fields rather than here.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

using Notices = QList<QPair<NotificationType, QString>>;

// Shared by the tests that need a complete acceptance. Its shippingCost of 14.5 is the amount the
// payment sheet must show when the order's own cost is 0.
const QJsonObject acceptanceReply = parse(R"({"success": true, "driverAcceptance": {
    "driver": {"name": "Dora", "phone": "0170 1"}, "vehicle": {"info": "Van", "licensePlate": "AB-1"},
    "shippingCost": 14.5}})");

} // namespace

// The data tables store these types in QVariant-based columns, which needs the metatype
// declaration. It has to stand at global scope, outside the anonymous namespace, and before the
// first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(FakeResponse)
Q_DECLARE_METATYPE(SellerForm)

class TestOrderActions : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    // Declared before the page, so even default destruction, which runs in reverse order, takes
    // the page down before the server it talks to.
    std::unique_ptr<FakeServer> backend;
    std::unique_ptr<OrdersPageState> page;
    // Filled in order of arrival by the connection made in openPage. Tests read last(), which
    // requires that at least one notice has come in.
    Notices notices;

    // Runs a nested event loop until the task finishes, so timers and replies are still served
    // while the test waits. The task is taken by value: a task held in a named variable has to be
    // moved in and cannot be awaited again.
    template<typename T>
    T await(QCoro::Task<T> task)
    {
        return QCoro::waitFor(std::move(task));
    }

    // A page whose list holds `orders`.
    void openPage(const QJsonArray &orders)
    {
        // The route is registered before the page is built because nothing here asks for the list:
        // the page loads it on its own. The same reply answers later reloads, so a reload brings
        // back the original field values.
        backend->on("GET", "/api/ravevidi/orders").reply(200, QJsonObject{{"success", true}, {"orders", orders}});
        page = std::make_unique<OrdersPageState>();
        connect(page.get(), &OrdersPageState::notice, this,
                [this](NotificationType type, const QString &text) { notices.append({type, text}); });
        // A failing check returns from this helper and not from the calling test, which then
        // carries on with whatever the page holds.
        QVERIFY(waitUntil([&] { return !page->_isLoading; }));
    }

    // Compares the text form of the id, so a fixture may write it as a number. The first match
    // wins, and an unknown id gives a null reference, so callers ask for ids that their own
    // fixture contains.
    OrderRef listed(const QString &id) const
    {
        for (const OrderRef &o : page->_orders) {
            if (o->idText() == id)
                return o;
        }
        // Reached when no listed order has this id.
        return {};
    }

    // openPage accounts for the first load. A count of 2 therefore means that an action caused a
    // reload, and a count of 1 that it did not.
    int orderLoads() const { return int(backend->requests(QByteArrayView("GET"), u"/api/ravevidi/orders"_s).size()); }

private slots:
    // Runs before each test and before each row of a data-driven test, so rows cannot influence
    // one another through the settings, the clock or the recorded requests.
    void init()
    {
        fakes = FakePlatform::install();
        // Full-length intervals by default, which keeps periodic reloads out of the request
        // counts. Tests that need fast polling lower the scale themselves before opening the page.
        fakes.clock->scale = 1.0;
        // The settings are a singleton that outlives a test, and sellerDataIsSent changes the date
        // format for its rows. Without the reset that format would leak into the next test.
        AppSettings::instance().resetForTesting();
        // The currency and the number format determine the amounts expected in banners and invoice
        // rows, such as $12.50 and $5.00.
        AppSettings::instance().roventoCurrency = u"USD"_s;
        AppSettings::instance().roventoNumberFormat = u"1,234.56"_s;
        AppSettings::instance().selectedDateFormat = u"dd.MM.yyyy"_s;
        // A new server starts with no routes and no recorded requests, which the exact request
        // counts rely on. The base URL can be set only after this, since it comes from the new
        // server's origin.
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
        // sellerDataIsSent expects this value back as the bearer token in the Authorization
        // header.
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-123"_s);
        notices.clear();
    }
    void cleanup()
    {
        // The page goes first because it may still have timers or requests aimed at the server.
        page.reset();
        backend.reset();
    }

    // --- the sheet's frame ---------------------------------------------------------------------

    void splitFamilies()
    {
        // The list is out of order on purpose: part 2 comes before part 1, and the parent id
        // appears both as a number and as text. Order 201 names a parent, 200, that is not in the
        // list.
        openPage({parse(R"({"id": 100, "status": "pending"})"),
                  parse(R"({"id": 102, "parent_order_id": 100, "split_order_part": 2})"),
                  parse(R"({"id": 101, "parent_order_id": "100", "split_order_part": 1})"),
                  parse(R"({"id": 201, "parent_order_id": 200, "split_order_part": 1})")});
        const auto ids = [](const OrderList &family) {
            QStringList list;
            for (const OrderRef &o : family)
                list << o->idText();
            return list;
        };
        const OrderList fromParent = OrderDetailsState::_findSplitFamily(listed(u"100"_s), page->_orders);
        // The parent comes first and the parts follow by split_order_part, whatever their place in
        // the list. Starting from part 102 below must give the same family.
        QCOMPARE(ids(fromParent), (QStringList{u"100"_s, u"101"_s, u"102"_s}));
        QCOMPARE(OrderDetailsState::_findCurrentSplitIndex(listed(u"100"_s), fromParent), 0);
        const OrderList fromPart = OrderDetailsState::_findSplitFamily(listed(u"102"_s), page->_orders);
        QCOMPARE(ids(fromPart), (QStringList{u"100"_s, u"101"_s, u"102"_s}));
        // The index counts from zero and includes the parent, so part 2 of this family sits at
        // index 2.
        QCOMPARE(OrderDetailsState::_findCurrentSplitIndex(listed(u"102"_s), fromPart), 2);
        // With its parent absent and no siblings, a part forms a family of one instead of an empty
        // list.
        QCOMPARE(ids(OrderDetailsState::_findSplitFamily(listed(u"201"_s), page->_orders)), QStringList{u"201"_s});

        // Another part shows its own number and sections; the opened order's items stay.
        OrderDetailsState sheet(page.get(), listed(u"102"_s));
        // The sheet starts on the order it was opened with, not on the first member of the family.
        QCOMPARE(sheet.displayed()->idText(), u"102"_s);
        // The argument is an index into the sorted family and not an order id: 0 selects parent
        // 100. Only the displayed order moves, while opened() stays at 102.
        sheet.selectPart(0);
        QCOMPARE(sheet.displayed()->displayNumber(), u"100"_s);
        QCOMPARE(sheet.opened()->idText(), u"102"_s);
    }

    // The names in a row must follow the order of the flags table in sections(), because the two
    // lists are compared element by element. A new section needs an entry there as well as in the
    // rows that show it.
    void sections_data()
    {
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<QStringList>("shown");
        // A missing rovento field counts as self-shipping, the same as an explicit 0.
        QTest::newRow("no flag, pending, no driver") << parse(R"({"id": 1, "status": "pending"})")
                                                     << QStringList{"selfShippingForm"};
        QTest::newRow("platform pending") << parse(R"({"id": 1, "status": "pending", "rovento": 1})")
                                          << QStringList{"shippingMethod", "shippingSwitchEnabled"};
        // The capital letter does not hide the seller form here, so this status is matched without
        // regard to case. The ready_for_pickup rows below behave differently.
        QTest::newRow("platform Accepted") << parse(R"({"id": 1, "status": "Accepted", "rovento": 1})")
                                           << QStringList{"acceptedSellerForm", "shippingMethod", "shippingSwitchEnabled"};
        // The presence of driver_id decides, not its value: even 0 counts as an assigned driver
        // and locks the switch, while the shipping method itself stays visible.
        QTest::newRow("driver 0 disables the switch")
            << parse(R"({"id": 1, "status": "pending", "rovento": 1, "driver_id": 0})")
            << QStringList{"shippingMethod"};
        QTest::newRow("ready for pickup") << parse(R"({"id": 1, "status": "ready_for_pickup", "rovento": 1, "seller_info_completed": 1})")
                                          << QStringList{"progressAndPickupCode", "shippingMethod", "shippingSwitchEnabled"};
        // The same order as in the row above apart from the capital R, which is enough to lose the
        // progress and pickup code section. That comparison is case-sensitive, and normalising the
        // status would change what is shown.
        QTest::newRow("Ready_for_pickup in capitals")
            << parse(R"({"id": 1, "status": "Ready_for_pickup", "rovento": 1, "seller_info_completed": 1})")
            << QStringList{"shippingMethod", "shippingSwitchEnabled"};
        // Once the driver has accepted, the shipping method disappears altogether and the
        // acceptance and the live-location button take its place.
        QTest::newRow("driver accepted") << parse(R"({"id": 1, "status": "driver_accepted", "rovento": 1, "driver_id": 4})")
                                         << QStringList{"driverAcceptance", "liveLocationButton"};
        QTest::newRow("Picked_up") << parse(R"({"id": 1, "status": "Picked_Up", "rovento": 1})") << QStringList{};
        QTest::newRow("self-shipped, data in") << parse(R"({"id": 1, "status": "confirmed", "rovento": 0, "seller_info_completed": 1})")
                                               << QStringList{"selfShippedWaiting"};
        // Differs from the row above only in its status: a completed order no longer shows the
        // waiting section, although the seller data is in.
        QTest::newRow("self-shipped, Completed") << parse(R"({"id": 1, "status": "Completed", "rovento": 0, "seller_info_completed": 1})")
                                                 << QStringList{};
        // One item with a pickup address is enough for the pickup section, even when the first
        // item has none. The charge is sent as text and must still count as an amount.
        QTest::newRow("items with pickup and waiting charges")
            << parse(R"({"id": 1, "status": "delivered", "rovento": 1, "seller_waiting_charges": "3.5",
                         "items": [{"name": "Loaf"}, {"name": "Jam", "pickup_address": "Mill 2"}]})")
            << QStringList{"pickupInformation", "orderItems", "waitingCharges"};
    }
    void sections()
    {
        QFETCH(QJsonObject, fields);
        QFETCH(QStringList, shown);
        openPage({fields});
        OrderDetailsState sheet(page.get(), page->_orders.first());
        const OrderDetailsState::Sections s = sheet.sections();
        // Pairs each flag with the name used in the data rows, so a mismatch prints the section
        // names instead of a bare true or false.
        const QList<QPair<QString, bool>> flags{
            {u"selfShippingForm"_s, s.selfShippingForm},         {u"selfShippedWaiting"_s, s.selfShippedWaiting},
            {u"driverAcceptance"_s, s.driverAcceptance},         {u"acceptedSellerForm"_s, s.acceptedSellerForm},
            {u"progressAndPickupCode"_s, s.progressAndPickupCode}, {u"liveLocationButton"_s, s.liveLocationButton},
            {u"pickupInformation"_s, s.pickupInformation},       {u"orderItems"_s, s.orderItems},
            {u"shippingMethod"_s, s.shippingMethod},             {u"shippingSwitchEnabled"_s, s.shippingSwitchEnabled},
            {u"waitingCharges"_s, s.waitingCharges}};
        QStringList on;
        for (const auto &[name, value] : flags) {
            if (value)
                on << name;
        }
        QCOMPARE(on, shown);
    }

    // Shows how stored values enter the form: an ISO date is rewritten in the merchant's format, a
    // text that is no date is kept as it stands, and a missing field leaves its input empty.
    void theFormStartsFromTheStoredData()
    {
        openPage({parse(R"({"id": 1, "status": "pending", "best_before_date": "2026-03-05", "production_date": "soon",
                            "batch_number": "B-7"})")});
        OrderDetailsState sheet(page.get(), page->_orders.first());
        // The stored 2026-03-05 passes through the dd.MM.yyyy format set in init and becomes
        // 05.03.2026.
        QCOMPARE(sheet.form.bestBefore, u"05.03.2026"_s);
        QCOMPARE(sheet.form.productionDate, u"soon"_s);
        QCOMPARE(sheet.form.batchNumber, u"B-7"_s);
        QCOMPARE(sheet.form.notes, QString());
    }

    // --- seller data ---------------------------------------------------------------------------

    void sellerDataIsSent_data()
    {
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<QString>("dateFormat");
        QTest::addColumn<SellerForm>("form");
        QTest::addColumn<QJsonObject>("body");
        // With the day first, 03/05/2026 is the third of May and goes out as 2026-05-03. Batch
        // number and notes keep their spaces, so nothing is trimmed on the way. The rovento flag
        // makes the new status ready_for_pickup.
        QTest::newRow("platform order, day first")
            << parse(R"({"id": 7, "status": "accepted", "rovento": 1})") << "dd/MM/yyyy"
            << SellerForm{u"03/05/2026"_s, u"01/05/2026"_s, u" B "_s, u"  "_s}
            << parse(R"({"best_before_date": "2026-05-03", "production_date": "2026-05-01", "batch_number": " B ",
                         "seller_notes": "  ", "status": "ready_for_pickup"})");
        // The same text 03/05/2026 now means the fifth of March, because the month comes first. A
        // production date already in ISO form passes unchanged although it does not fit the chosen
        // format. Without the flag the new status is confirmed.
        QTest::newRow("no flag ships itself")
            << parse(R"({"id": 7, "status": "pending"})") << "MM/dd/yyyy"
            << SellerForm{u"03/05/2026"_s, u"2026-03-01"_s, u"B"_s, u"Fragile"_s}
            << parse(R"({"best_before_date": "2026-03-05", "production_date": "2026-03-01", "batch_number": "B",
                         "seller_notes": "Fragile", "status": "confirmed"})");
    }
    void sellerDataIsSent()
    {
        QFETCH(QJsonObject, fields);
        QFETCH(QString, dateFormat);
        QFETCH(SellerForm, form);
        // Set before the page and the sheet exist, so both work with this row's format from the
        // start. The next init puts the default back.
        AppSettings::instance().selectedDateFormat = dateFormat;
        backend->on("PUT", "/api/ravevidi/orders/:id").reply(200, QJsonObject{{"success", true}});
        openPage({fields});
        OrderDetailsState sheet(page.get(), page->_orders.first());
        // The spy must be attached before saving, since it records only signals sent after its
        // creation.
        QSignalSpy closed(&sheet, &OrderDetailsState::closeRequested);
        sheet.form = form;
        await(sheet.saveSellerInfo());
        const auto puts = backend->requests(QByteArrayView("PUT"), u"/api/ravevidi/orders/7"_s);
        QCOMPARE(puts.size(), 1);
        QCOMPARE(puts.first().header("Authorization"), QByteArray("Bearer tok-123"));
        QCOMPARE(puts.first().header("Content-Type"), QByteArray("application/json"));
        // QTEST compares with the column of that name in the current row, which is why body is not
        // fetched above.
        QTEST(puts.first().jsonObject(), "body");
        QCOMPARE(closed.count(), 1);
        QCOMPARE(notices.last(), (QPair{NotificationType::success, u"Seller Info Saved Successfully"_s}));
        // The reload is not part of the awaited save, so the test has to poll for the second list
        // request.
        QVERIFY(waitUntil([&] { return orderLoads() == 2; }));
    }

    void sellerDataRefused_data()
    {
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<SellerForm>("form");
        QTest::addColumn<FakeResponse>("reply");
        // Tells a refusal made by the sheet itself, where no PUT goes out, from one that came back
        // from the server.
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("banner");
        // The notes are left empty on purpose. The rows that use this form and expect a request
        // show that notes are not required.
        const SellerForm filled{u"05.03.2026"_s, u"01.03.2026"_s, u"B"_s, {}};
        const auto ok = FakeResponse::json(200, QJsonObject{{"success", true}});
        // All required fields are filled, so the unpaid 12.50 alone stops the save. The server
        // would have accepted it, which shows that the check runs before the request.
        QTest::newRow("unpaid pickup waiting")
            << parse(R"({"id": 7, "seller_waiting_charges": 12.5, "waiting_charges_paid": 0})") << filled << ok << false
            << "Waiting Charges — $12.50 must be paid before completing the order";
        QTest::newRow("a required field empty") << parse(R"({"id": 7})") << SellerForm{u"05.03.2026"_s, {}, u"B"_s, {}}
                                                << ok << false << "Please Fill In All Required Fields";
        // A charge that is not a number does not block the save: the request goes out and the
        // server's 500 is what the merchant sees.
        QTest::newRow("server error") << parse(R"({"id": 7, "seller_waiting_charges": "none"})") << filled
                                      << FakeResponse::json(500, QJsonObject{}) << true
                                      << "Error: Exception: Server error: 500";
        // A charge of 4 is no obstacle once it is marked paid. Here that mark is a JSON true,
        // while the row above the others uses the number 0 for unpaid.
        QTest::newRow("refused with a message")
            << parse(R"({"id": 7, "seller_waiting_charges": 4, "waiting_charges_paid": true})") << filled
            << FakeResponse::json(200, QJsonObject{{"success", false}, {"message", "Batch locked"}}) << true
            << "Error: Exception: Batch locked";
        QTest::newRow("refused without one") << parse(R"({"id": 7})") << filled
                                             << FakeResponse::json(200, QJsonObject{{"success", false}}) << true
                                             << "Error: Exception: Failed To Save";
        QTest::newRow("malformed JSON") << parse(R"({"id": 7})") << filled << FakeResponse::raw(200, "{oops") << true
                                        << "Error: FormatException: the reply is not a JSON object";
    }
    void sellerDataRefused()
    {
        QFETCH(QJsonObject, fields);
        QFETCH(SellerForm, form);
        QFETCH(FakeResponse, reply);
        // The handler holds its own copy of the reply and returns it whole, so a row can supply
        // any status or even a body that is not JSON.
        backend->on("PUT", "/api/ravevidi/orders/:id").handle([reply](const FakeRequest &) { return reply; });
        openPage({fields});
        OrderDetailsState sheet(page.get(), page->_orders.first());
        QSignalSpy closed(&sheet, &OrderDetailsState::closeRequested);
        sheet.form = form;
        await(sheet.saveSellerInfo());
        QTEST(!backend->requests(QByteArrayView("PUT"), u"/api/ravevidi/orders/7"_s).isEmpty(), "sent");
        QCOMPARE(notices.last().first, NotificationType::error);
        QTEST(notices.last().second, "banner");
        // After a refusal the sheet stays open with the typed values and with the saving flag
        // cleared, so the merchant can correct the data and save again.
        QCOMPARE(closed.count(), 0);
        QCOMPARE(sheet.form.batchNumber, form.batchNumber);
        QVERIFY(!sheet.isSavingSellerInfo());
    }

    // --- platform delivery -----------------------------------------------------------------------

    void switchingToSelfShipping()
    {
        backend->on("PATCH", "/api/ravevidi/orders/:id/rovento").reply(200, QJsonObject{{"success", true}});
        openPage({parse(R"({"id": 9, "status": "pending", "rovento": 1})")});
        OrderDetailsState sheet(page.get(), page->_orders.first());
        QVERIFY(sheet.sections().shippingMethod);
        await(sheet.switchToSelfShipping());
        const auto patches = backend->requests(QByteArrayView("PATCH"), u"/api/ravevidi/orders/9/rovento"_s);
        QCOMPARE(patches.size(), 1);
        QCOMPARE(patches.first().jsonObject(), parse(R"({"rovento_enabled": false})"));
        // The backend keeps listing this order with rovento 1, so the 0 must have been written on
        // the client after the successful PATCH. The request carries a JSON false, whereas the
        // record holds the number 0.
        QCOMPARE(sheet.displayed()->value(u"rovento"), QJsonValue(0));
        // The sections are worked out again from the changed record: the shipping method gives way
        // to the self-shipping form without reopening the sheet.
        QVERIFY(!sheet.sections().shippingMethod);
        QVERIFY(sheet.sections().selfShippingForm);
        QCOMPARE(notices.last(), (QPair{NotificationType::warning, u"Rovento Disabled Handle Shipping"_s}));
        QCOMPARE(fakes.haptics->events, QStringList{u"light"_s});
        // Checked last, because the reloaded list again says rovento 1 and could replace the local
        // value the checks above look at.
        QVERIFY(waitUntil([&] { return orderLoads() == 2; }));
    }

    void aRefusedSwitchChangesNothing_data()
    {
        QTest::addColumn<FakeResponse>("reply");
        QTest::addColumn<QString>("banner");
        // The banner repeats itself because the fallback error text equals the prefix put before
        // every error of this action.
        QTest::newRow("no message") << FakeResponse::json(200, QJsonObject{{"success", false}})
                                    << "Failed to toggle Rovento: Exception: Failed to toggle Rovento";
        QTest::newRow("conflict") << FakeResponse::json(409, QJsonObject{{"success", false}})
                                  << "Failed to toggle Rovento: Exception: Server error: 409";
    }
    void aRefusedSwitchChangesNothing()
    {
        QFETCH(FakeResponse, reply);
        backend->on("PATCH", "/api/ravevidi/orders/:id/rovento").handle([reply](const FakeRequest &) { return reply; });
        openPage({parse(R"({"id": 9, "status": "pending", "rovento": 1})")});
        OrderDetailsState sheet(page.get(), page->_orders.first());
        await(sheet.switchToSelfShipping());
        // The flag stays at 1 because the local record is changed only after the server agrees.
        QCOMPARE(sheet.displayed()->value(u"rovento"), QJsonValue(1));
        QTEST(notices.last().second, "banner");
        // A reload would start a little later, so the test allows 20 ms for a stray one before it
        // counts. The one load is the one from openPage.
        QTest::qWait(20);
        QCOMPARE(orderLoads(), 1);
    }

    // --- messages ------------------------------------------------------------------------------

    void messages()
    {
        backend->on("POST", "/api/ravevidi/send-message").reply(200, QJsonObject{{"success", true}});
        openPage({});
        // The page sends messages by itself, so neither a sheet nor a listed order is needed. The
        // recipient type is lowercased for the request but keeps its capital in the banner, and
        // the text is trimmed before the order line is put in front.
        QVERIFY(await(page->_sendMessage(u"@anna"_s, u"Customer"_s, QJsonValue(7101), u"  Ready at noon \n"_s)));
        const FakeRequest sent = backend->requests(QByteArrayView("POST"), u"/api/ravevidi/send-message"_s).first();
        QCOMPARE(sent.jsonObject(), (QJsonObject{{"recipient_name", "@anna"}, {"recipient_type", "customer"},
                                                 {"order_id", 7101}, {"message", "Regarding Order #7101\n\nReady at noon"}}));
        QCOMPARE(notices.last(), (QPair{NotificationType::success, u"Message sent to @anna (Customer)"_s}));
    }

    void aFailedMessage_data()
    {
        QTest::addColumn<FakeResponse>("reply");
        QTest::addColumn<QString>("banner");
        QTest::newRow("status") << FakeResponse::json(500, QJsonObject{})
                                << "Failed to send message: Exception: Server error: 500";
        QTest::newRow("refused") << FakeResponse::json(200, QJsonObject{{"success", false}, {"message", "Blocked"}})
                                 << "Failed to send message: Exception: Blocked";
    }
    void aFailedMessage()
    {
        QFETCH(FakeResponse, reply);
        backend->on("POST", "/api/ravevidi/send-message").handle([reply](const FakeRequest &) { return reply; });
        openPage({});
        // The order id may be a text such as N/A instead of a number. The result is false on
        // failure, so the caller can tell the outcome without reading the notice.
        QVERIFY(!await(page->_sendMessage(u"Dora"_s, u"Driver"_s, QJsonValue(u"N/A"_s), u"Hi"_s)));
        QCOMPARE(notices.last().first, NotificationType::error);
        QTEST(notices.last().second, "banner");
    }

    // --- waiting charges -----------------------------------------------------------------------

    void waitingChargesArePaidOnce()
    {
        // The delay keeps the first payment unanswered long enough for the second press to fall
        // into it.
        backend->on("POST", "/api/ravevidi/orders/:id/pay-waiting-charges").delay(100ms).reply(200, QJsonObject{{"success", true}});
        openPage({parse(R"({"id": 5, "status": "delivered", "seller_waiting_charges": "3.5", "buyer_waiting_charges": 1.5})")});
        OrderDetailsState sheet(page.get(), page->_orders.first());
        // A QCoro task starts running when it is called and not when it is awaited. The payment is
        // therefore already under way on the next line, where the busy flag is checked.
        auto first = sheet.payWaitingCharges();
        QVERIFY(sheet.isPayingWaitingCharges());
        await(sheet.payWaitingCharges());   // a second press while the first runs does nothing
        await(std::move(first));
        const auto posts = backend->requests(QByteArrayView("POST"), u"/api/ravevidi/orders/5/pay-waiting-charges"_s);
        QCOMPARE(posts.size(), 1);
        // Both sides are added up, the text 3.5 and the number 1.5, giving 5.0. The raw bytes are
        // compared because after parsing 5 and 5.0 would be equal.
        QCOMPARE(posts.first().body, QByteArray(R"({"amount":5.0})"));
        QVERIFY(sheet.displayed()->waitingChargesPaid());
        QCOMPARE(notices.last(), (QPair{NotificationType::success, u"Waiting charges paid · $5.00"_s}));
        // A single entry shows that the ignored second press gave no haptic feedback either.
        QCOMPARE(fakes.haptics->events, QStringList{u"heavy"_s});
    }

    void waitingChargesFromTwoSheetsArePaidOnce()
    {
        backend->on("POST", "/api/ravevidi/orders/:id/pay-waiting-charges").delay(100ms).reply(200, QJsonObject{{"success", true}});
        openPage({parse(R"({"id": 5, "status": "delivered", "seller_waiting_charges": 2})"),
                  parse(R"({"id": 9, "status": "delivered", "seller_waiting_charges": 2, "waiting_charges_paid": 1})")});
        // Two details sheets of one order, each confirmed once.
        OrderDetailsState first(page.get(), listed(u"5"_s));
        OrderDetailsState second(page.get(), listed(u"5"_s));
        auto running = first.payWaitingCharges();
        // The second sheet has started nothing, yet it reports the payment as running. The lock
        // therefore belongs to the order through the shared page, not to one sheet.
        QVERIFY(second.isPayingWaitingCharges());
        await(second.payWaitingCharges());
        await(std::move(running));
        await(second.payWaitingCharges());   // paid by now: nothing goes out either
        QCOMPARE(backend->requests(QByteArrayView("POST"), u"/api/ravevidi/orders/5/pay-waiting-charges"_s).size(), 1);
        // An order the backend reports paid is never paid again.
        QVERIFY(!await(page->_transferWaitingCharges(listed(u"9"_s), 2)));
        // The page method itself refuses order 9, so the rule holds even for a caller that
        // bypasses the sheet.
        QVERIFY(backend->requests(QByteArrayView("POST"), u"/api/ravevidi/orders/9/pay-waiting-charges"_s).isEmpty());
    }

    // A failure must release the order. If the first attempt left it marked as running or done,
    // the second call would send nothing and calls would stay at 1.
    void aFailedTransferMayBeTriedAgain()
    {
        int calls = 0;
        backend->on("POST", "/api/ravevidi/orders/:id/pay-waiting-charges").handle([&calls](const FakeRequest &) {
            return ++calls == 1 ? FakeResponse::json(500, QJsonObject{}) : FakeResponse::json(200, QJsonObject{{"success", true}});
        });
        openPage({parse(R"({"id": 5, "seller_waiting_charges": 2})")});
        QVERIFY(!await(page->_transferWaitingCharges(listed(u"5"_s), 2)));
        QVERIFY(await(page->_transferWaitingCharges(listed(u"5"_s), 2)));
        QCOMPARE(calls, 2);
    }

    void theWaitingInvoice_data()
    {
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<QStringList>("rows");
        // The free time is taken once from the sum of both waits: 600 + 700 = 1300 s, less the
        // default 15 minutes or 900 s, leaves 400 s, shown as 6m 40s. Taken from each side
        // separately, nothing would be chargeable.
        QTest::newRow("both sides, default free time")
            << parse(R"({"seller_waiting_seconds": 600, "buyer_waiting_seconds": 700, "driver_name": "Dora"})")
            << QStringList{"Date: 31.03.2024", "Driver: Dora", "Free Waiting: 15 min", "Pickup Waiting: 10m 0s",
                           "Delivery Waiting: 11m 40s", "Total Waited: 21m 40s", "Chargeable Time: 6m 40s"};
        // The free 20.7 minutes are cut to 20, or 1200 s. The wait of 900 s stays below that, and
        // the chargeable time stops at 0 instead of going negative. A side without seconds gets no
        // row, and a missing driver name falls back to Driver.
        QTest::newRow("within the free time, with a rate")
            << parse(R"({"seller_waiting_seconds": 900, "waiting_free_minutes": 20.7, "waiting_rate_per_hour": 12})")
            << QStringList{"Date: 31.03.2024", "Driver: Driver", "Free Waiting: 20 min", "Pickup Waiting: 15m 0s",
                           "Total Waited: 15m 0s", "Chargeable Time: 0s", "Rate/hr: $12.00"};
    }
    void theWaitingInvoice()
    {
        QFETCH(QJsonObject, fields);
        QStringList rows;
        // The date is passed in, so the expected rows do not depend on the day the test runs.
        for (const auto &[label, value] : waitingInvoiceRows(MerchantOrderRecord(fields), QDate(2024, 3, 31)))
            rows << label + u": "_s + value;
        QTEST(rows, "rows");
    }

    void aRefusedTransfer_data()
    {
        // When the reply carries both fields, error wins over message. The other rows cover the
        // fallback text and a status outside the success range.
        QTest::addColumn<FakeResponse>("reply");
        QTest::addColumn<QString>("banner");
        QTest::newRow("error before message")
            << FakeResponse::json(200, QJsonObject{{"success", false}, {"error", "Wallet empty"}, {"message", "No"}})
            << "Error: Exception: Wallet empty";
        QTest::newRow("nothing said") << FakeResponse::json(200, QJsonObject{{"success", false}})
                                      << "Error: Exception: Transfer failed";
        QTest::newRow("status") << FakeResponse::json(402, QJsonObject{{"success", false}})
                                << "Error: Exception: Server error: 402";
    }
    void aRefusedTransfer()
    {
        QFETCH(FakeResponse, reply);
        backend->on("POST", "/api/ravevidi/orders/:id/pay-waiting-charges").handle([reply](const FakeRequest &) { return reply; });
        openPage({parse(R"({"id": 5, "seller_waiting_charges": 2.25})")});
        OrderDetailsState sheet(page.get(), page->_orders.first());
        await(sheet.payWaitingCharges());
        // The POST is the last request of all, so a refused transfer has not triggered a list
        // reload at this point.
        QCOMPARE(backend->requests().last().body, QByteArray(R"({"amount":2.25})"));
        QVERIFY(!sheet.displayed()->waitingChargesPaid());
        QTEST(notices.last().second, "banner");
    }

    // --- the driver and the live-location poll ----------------------------------------------------

    void theDriverIsLoadedAndTrackedWhileTheSheetIsOpen()
    {
        // Must precede openPage, so that timers started by the page already use the short
        // intervals.
        fakes.clock->scale = 0.001;   // 10 ms polls, 30 ms list reloads
        backend->on("GET", "/api/ravevidi/orders/:id/driver-acceptance").reply(200, acceptanceReply);
        backend->on("GET", "/api/ravevidi/orders/:id/driver-location")
            .reply(200, parse(R"({"success": true, "location": {"latitude": 48.1, "longitude": 11.5, "timestamp": "2024-07-01T08:00:00Z"}})"));
        openPage({parse(R"({"id": 3, "status": "driver_accepted", "rovento": 1})"), parse(R"({"id": 4, "status": "pending"})")});
        auto sheet = std::make_unique<OrderDetailsState>(page.get(), listed(u"3"_s));
        // The constructor starts the request on its own and returns before the answer arrives,
        // which makes loading the first visible state.
        QCOMPARE(sheet->acceptance(), OrderDetailsState::Acceptance::loading);
        QVERIFY(waitUntil([&] { return sheet->acceptance() == OrderDetailsState::Acceptance::loaded; }));
        QCOMPARE(sheet->acceptanceRecord()->driverName, u"Dora"_s);
        // Tracking begins once the acceptance is loaded. The page owns the poll, and the sheet
        // decides how long it lasts.
        QVERIFY(page->isTrackingLiveLocation());
        const QString locationPath = u"/api/ravevidi/orders/3/driver-location"_s;
        // Three requests show that the poll repeats, which a single load on opening would not.
        QVERIFY(waitUntil([&] { return backend->requests(QByteArrayView("GET"), locationPath).size() >= 3; }));
        // The server may have taken three polls before the client read the first answer.
        QVERIFY(waitUntil([&] { return sheet->liveLocation() != nullptr; }));
        QCOMPARE(*sheet->liveLocation()->latitude, 48.1);
        // The position is the tracked order's, not another's.
        QVERIFY(!page->liveLocationFor(u"4"_s));

        // Destroying the sheet has to end the page's poll, or the page would go on asking for a
        // position nobody sees.
        sheet.reset();
        QVERIFY(!page->isTrackingLiveLocation());
        // Counts loads the client has begun instead of requests the server has seen. A request
        // sent just before the sheet closed could still reach the server during the wait and make
        // that count unreliable.
        const int started = page->liveLocationLoadsStarted();
        QTest::qWait(60);   // six periods
        QCOMPARE(page->liveLocationLoadsStarted(), started);
    }

    // A successful reply can still be incomplete: this one names a driver but gives neither a
    // vehicle nor a shipping cost. The sheet then reports unknown, and no location poll starts.
    void noAcceptanceIsShownAsUnknown()
    {
        backend->on("GET", "/api/ravevidi/orders/:id/driver-acceptance")
            .reply(200, parse(R"({"success": true, "driverAcceptance": {"driver": {"name": "Dora"}}})"));
        openPage({parse(R"({"id": 3, "status": "rovento_accepted", "rovento": 1})")});
        OrderDetailsState sheet(page.get(), page->_orders.first());
        QVERIFY(waitUntil([&] { return sheet.acceptance() == OrderDetailsState::Acceptance::unknown; }));
        QVERIFY(!page->isTrackingLiveLocation());
    }

    // --- paying the driver's shipping ---------------------------------------------------------

    void payDriverLoadsCostAndMethods()
    {
        // Stored before the sheet is created, because the payment body takes its seller_username
        // from here.
        fakes.preferences->setString(u"username"_s, u"demo-merchant"_s);
        backend->on("GET", "/api/ravevidi/orders/:id/driver-acceptance").reply(200, acceptanceReply);
        backend->on("GET", "/api/ravevidi/payment-methods")
            .reply(200, parse(R"({"success": true, "methods": [{"id": 7, "type": "card", "label": "Visa"}]})"));
        backend->on("POST", "/api/rovento/orders/:id/pay-shipping").reply(200, QJsonObject{{"success", true}});
        openPage({parse(R"({"id": 8, "rovento": 1, "shipping_payment_status": "seller_pays", "shipping_cost": 0})")});
        PayDriverState sheet(page.get(), page->_orders.first());
        QVERIFY(waitUntil([&] { return sheet.loaded; }));
        // The order itself says 0, so the amount comes from the acceptance reply.
        QCOMPARE(sheet.shippingCost, 14.5);
        QCOMPARE(sheet.methods.size(), 1);
        // The wallet is preselected even though a card is on offer, and its body carries no
        // payment_method_id. Choosing a card below adds the id, sent as the text "7" although the
        // method list gives the number 7.
        QCOMPARE(sheet.selection, u"wallet"_s);
        QCOMPARE(sheet.paymentBody().toObject(), parse(R"({"seller_username": "demo-merchant", "payment_type": "wallet"})"));
        sheet.select(PayDriverState::selectionFor(sheet.methods.first()));
        QSignalSpy paid(&sheet, &PayDriverState::paid);
        await(sheet.pay());
        const FakeRequest post = backend->requests(QByteArrayView("POST"), u"/api/rovento/orders/8/pay-shipping"_s).first();
        QCOMPARE(post.jsonObject(),
                 parse(R"({"seller_username": "demo-merchant", "payment_type": "card", "payment_method_id": "7"})"));
        QCOMPARE(paid.count(), 1);
        QCOMPARE(notices.last(), (QPair{NotificationType::success, u"Driver payment confirmed!"_s}));
        QVERIFY(waitUntil([&] { return orderLoads() == 2; }));
    }

    void payDriverFailures_data()
    {
        QTest::addColumn<FakeResponse>("reply");
        QTest::addColumn<bool>("paid");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused with a reason")
            << FakeResponse::json(402, QJsonObject{{"success", false}, {"message", "Card declined"}}) << false << "Card declined";
        QTest::newRow("refused silently") << FakeResponse::json(400, QJsonObject{{"success", false}}) << false << "Payment failed";
        QTest::newRow("not JSON") << FakeResponse::raw(502, "<html>", "text/html") << false
                                  << "Payment failed: the reply is not JSON";
        // A 409 saying the order is already paid counts as success despite its error status: the
        // sheet reports paid and shows no message.
        QTest::newRow("already paid") << FakeResponse::json(409, QJsonObject{{"already_paid", true}}) << true << "";
    }
    void payDriverFailures()
    {
        QFETCH(FakeResponse, reply);
        // Failing to load the payment methods must not block the sheet. It still becomes loaded
        // with an empty list, and the wallet remains available.
        backend->on("GET", "/api/ravevidi/payment-methods").reply(500, QJsonObject{});
        backend->on("POST", "/api/rovento/orders/:id/pay-shipping").handle([reply](const FakeRequest &) { return reply; });
        openPage({parse(R"({"id": 8, "shipping_cost": "9.90"})")});
        PayDriverState sheet(page.get(), page->_orders.first());
        QVERIFY(waitUntil([&] { return sheet.loaded; }));
        // The cost arrives as the text 9.90 and, being above zero, is used directly. No acceptance
        // route is registered in this test.
        QCOMPARE(sheet.shippingCost, 9.9);
        QVERIFY(sheet.methods.isEmpty());
        QCOMPARE(sheet.paymentBody().toObject(), parse(R"({"seller_username": "", "payment_type": "wallet"})"));
        QSignalSpy paid(&sheet, &PayDriverState::paid);
        await(sheet.pay());
        QTEST(paid.count() == 1, "paid");
        QTEST(sheet.message.value_or(QString()), "message");
        // The busy flag has to be cleared after each of these outcomes, or the sheet could not be
        // used for another attempt.
        QVERIFY(!sheet.busy);
    }

    void onePaymentAtATimeAndALateSuccess()
    {
        backend->on("GET", "/api/ravevidi/payment-methods").reply(200, parse(R"({"success": true, "methods": []})"));
        // The long delay leaves room for both the second press and the closing of the sheet before
        // the answer comes.
        backend->on("POST", "/api/rovento/orders/:id/pay-shipping").delay(150ms).reply(200, QJsonObject{{"success", true}});
        openPage({parse(R"({"id": 8, "shipping_cost": 3})")});
        auto sheet = std::make_unique<PayDriverState>(page.get(), page->_orders.first());
        QVERIFY(waitUntil([&] { return sheet->loaded; }));
        auto running = sheet->pay();
        QVERIFY(sheet->busy);
        // Returns without sending because the first payment is busy. Its task is dropped here, and
        // dropping a QCoro task does not cancel the work it stands for.
        sheet->pay();
        // The merchant closes the sheet before the answer comes.
        sheet.reset();
        // The running payment must survive the destruction of its sheet, so after the reply it may
        // not touch the sheet's members unguarded. The notice still arrives because it is sent by
        // the page, which lives on.
        await(std::move(running));
        QCOMPARE(backend->requests(QByteArrayView("POST"), u"/api/rovento/orders/8/pay-shipping"_s).size(), 1);
        QCOMPARE(notices.last(), (QPair{NotificationType::success, u"Driver payment confirmed!"_s}));
    }

    void twoSheetsOfOneOrderPayTheDriverOnce()
    {
        backend->on("GET", "/api/ravevidi/payment-methods").reply(200, parse(R"({"success": true, "methods": []})"));
        backend->on("POST", "/api/rovento/orders/:id/pay-shipping").delay(100ms).reply(200, QJsonObject{{"success", true}});
        openPage({parse(R"({"id": 8, "shipping_cost": 3})")});
        PayDriverState first(page.get(), page->_orders.first());
        PayDriverState second(page.get(), page->_orders.first());
        QVERIFY(waitUntil([&] { return first.loaded && second.loaded; }));
        auto running = first.pay();
        await(second.pay());
        // The sheet that was turned away must not be left busy, since no reply will come to
        // release it.
        QVERIFY(!second.busy);
        await(std::move(running));
        await(second.pay());   // paid by now
        QCOMPARE(backend->requests(QByteArrayView("POST"), u"/api/rovento/orders/8/pay-shipping"_s).size(), 1);
        // The page remembers the payment under a key made from the order id. That is why the
        // second sheet, whose own state knows nothing of the first, also sends nothing after the
        // success.
        QVERIFY(page->_moneyActions.isDone(OrdersPageState::shippingPaymentKey(u"8"_s)));
    }

    void aRefusedDriverPaymentMayBeTriedAgain()
    {
        int calls = 0;
        backend->on("GET", "/api/ravevidi/payment-methods").reply(200, parse(R"({"success": true, "methods": []})"));
        backend->on("POST", "/api/rovento/orders/:id/pay-shipping").handle([&calls](const FakeRequest &) {
            return ++calls == 1 ? FakeResponse::json(402, QJsonObject{{"success", false}, {"message", "Card declined"}})
                                : FakeResponse::json(200, QJsonObject{{"success", true}});
        });
        openPage({parse(R"({"id": 8, "shipping_cost": 3})")});
        PayDriverState sheet(page.get(), page->_orders.first());
        QVERIFY(waitUntil([&] { return sheet.loaded; }));
        await(sheet.pay());
        // The refusal stays on the sheet as its message. The retry then has to reach the server,
        // so the order's key may be marked done only by a success.
        QCOMPARE(sheet.message, std::optional(u"Card declined"_s));
        await(sheet.pay());
        QCOMPARE(calls, 2);
    }

    // --- the live-location map --------------------------------------------------------------------

    void theMapSheetReloadsUntilItCloses()
    {
        fakes.clock->scale = 0.001;   // a 30 ms reload
        int calls = 0;
        // The loader gives these in turn: no position yet, a full position, then one without a
        // latitude. They cover the start position, a move and an unusable reply.
        QList<std::optional<DriverLocationRecord>> answers;
        DriverLocationRecord moved;
        moved.latitude = 48.1;
        moved.longitude = 11.5;
        moved.timestamp = u"2024-07-01T08:00:00Z"_s;
        DriverLocationRecord noLatitude;
        noLatitude.longitude = 11.5;
        answers << std::nullopt << moved << noLatitude;
        // The lambda refers to calls and answers in this function, so the map that uses it must be
        // gone before they are. Declaring the map after them ensures this even when a check fails
        // early.
        auto loader = [&](QString orderId) -> QCoro::Task<std::optional<DriverLocationRecord>> {
            // QCOMPARE contains a plain return, which a coroutine does not allow. The inner lambda
            // gives it an ordinary function to return from, so a mismatch is recorded but does not
            // stop the loader.
            [&] { QCOMPARE(orderId, u"3"_s); }();
            // The index stops at the last entry: calls 0, 1 and 2 pick the three answers, and each
            // later reload gets the one without a latitude again.
            co_return answers.at(std::min<int>(calls++, answers.size() - 1));
        };
        auto map = std::make_unique<LiveLocationState>(u"3"_s, loader);
        QSignalSpy recentred(map.get(), &LiveLocationState::recentre);
        // The loader finishes without suspending, so the first load is complete when start()
        // returns and loading can be checked at once.
        map->start();
        QVERIFY(!map->loading);
        // The first answer was empty, so the map keeps its default position and has no time of a
        // last update.
        QCOMPARE(map->latitude, LiveLocationState::startLatitude);
        QVERIFY(!map->lastUpdate);
        QVERIFY(waitUntil([&] { return calls >= 2; }));
        QCOMPARE(map->latitude, 48.1);
        QCOMPARE(map->longitude, 11.5);
        // The Z in the timestamp means UTC. The expected value is converted to local time as well,
        // so the check holds in any time zone.
        QCOMPARE(map->lastUpdate, QDateTime(QDate(2024, 7, 1), QTime(8, 0), Qt::UTC).toLocalTime());
        // wait() counts only a signal sent after it begins, so the map must ask for recentring
        // later than it stores the new position. The first argument is the latitude.
        QVERIFY(recentred.wait(1000));
        QCOMPARE(recentred.first().at(0).toDouble(), 48.1);
        QVERIFY(waitUntil([&] { return calls >= 3; }));
        QCOMPARE(map->latitude, 48.1);   // a reply without a latitude keeps the marker
        const int made = calls;
        map.reset();
        // More than two reload periods of 30 ms, so a timer that outlived the map would raise
        // calls above the saved count.
        QTest::qWait(80);
        QCOMPARE(calls, made);
    }
};

// Supplies main() with an application object, which the timers, the network and the nested event
// loops need. The moc file is included below because the Q_OBJECT class is defined in a source
// file and not in a header.
QTEST_MAIN(TestOrderActions)
#include "tst_order_actions.moc"
