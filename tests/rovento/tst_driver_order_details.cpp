// The order details sheet: the item rows' quantity badge and price column in kilograms and
// pounds, the status icon and when the QR code shows, the refresh before the sheet opens (keys
// the fresh order holds are copied, absent ones keep the local value; refusals, malformed JSON
// and a time-out open the sheet with the local record), a double tap that asks once, a page that
// goes away while the refresh runs, and the sheet's code card, whose QR code decodes back.
#include "config/api_config.h"
#include "modules/rovento/orders/order_details_rules.h"
#include "modules/rovento/orders/orders_page_state.h"
#include "modules/rovento/pages/driver_order_details_sheet.h"
#include "platform/qr_scanner.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/qr_code_view.h"
#include "shared/widgets/velkaro_text.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/task_result.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Wraps the fields in a shared record. The refresh writes into this same record, so a test keeps
// the reference and reads the result from it afterwards.
DriverOrderRef detailsOrder(QJsonObject fields)
{
    return std::make_shared<DriverOrderRecord>(std::move(fields));
}

QString shownText(const QWidget *root, const QString &name)
{
    const auto *label = root->findChild<VelkaroText *>(name);
    return label ? label->text() : u"<none>"_s;
}

} // namespace

// Three layers are tested here: the rules that turn an item or an order into texts, the widgets
// built from them, and the refresh that RoventoOrdersPageState runs before it opens the sheet. For
// the refresh the page's hook notes the order in shown and opens no sheet, so the tests can tell
// how often a sheet would have opened and with which record. The record is shared between page,
// sheet and test, and the fresh values land in it.
class TestDriverOrderDetails : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;
    QList<DriverOrderRef> shown;

    // Replaces the opening of the sheet by a note in shown. Every test of the refresh needs this
    // hook in place before it calls _openOrderDetailsModal.
    std::unique_ptr<RoventoOrdersPageState> pageState()
    {
        auto state = std::make_unique<RoventoOrdersPageState>();
        state->hooks.showOrderDetailsSheet = [this](DriverOrderRef order, bool) { shown << order; };
        return state;
    }

private slots:
    void init()
    {
        fakes = FakePlatform::install();
        fakes.clock->scale = 1.0;
        AppSettings::instance().resetForTesting();
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-drv"_s);
        fakes.preferences->setString(u"user_id"_s, u"42"_s);
        backend->on("GET", "/api/rovento/driver-acceptances/:id").reply(200, QJsonObject{{"success", true}, {"acceptances", QJsonArray{}}});
        // All slots run on one instance of this class, so the orders noted by the test before
        // would still be there.
        shown.clear();
    }
    void cleanup()
    {
        // The server goes first and the wait follows, since requests that lose their server still
        // have to end before the next test installs new fakes.
        backend.reset();
        QVERIFY(waitUntil([] { return RoventoOrdersPageState::loadsInFlight() == 0; }));
    }

    // --- the item rows ---

    void itemLines_data()
    {
        QTest::addColumn<QJsonObject>("item");
        QTest::addColumn<bool>("pounds");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<double>("lineTotal");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<double>("unitPrice");   // < 0: no unit price line
        QTest::addColumn<QString>("suffix");
        QTest::newRow("pieces, three") << QJsonObject{{"quantity", 3}, {"price", 2}, {"unit", "piece"}} << false << "3x" << 6.0
                                       << "3x" << 2.0 << "/ea";
        QTest::newRow("pieces, one") << QJsonObject{{"quantity", 1}, {"price", 2}, {"unit", "pcs"}} << false << "1" << 2.0 << "1x"
                                     << -1.0 << "";
        // 2 kg times 2.20462 is 4.409, shown as 4.41 lb. The line total stays 2 x 5 = 10 whatever
        // unit is shown, while the unit price is divided by the same factor, about 2.27 per pound.
        QTest::newRow("kg for a pounds user")
            << QJsonObject{{"unit", "kg"}, {"weight", 2}, {"price", 5}} << true << "4.41 lb" << 10.0 << "4.41 lb" << 5 / 2.20462 << "/lb";
        QTest::newRow("kg for a kilogram user")
            << QJsonObject{{"unit", "kg"}, {"weight", 2}, {"price", 5}} << false << "2.00 kg" << 10.0 << "2 kg" << 5.0 << "/kg";
        // A weight that comes as text is read as a number: 10 lb divided by 2.20462 is 4.54 kg.
        // The badge converts it, but the price column falls back to "1x" and gives no unit price.
        QTest::newRow("lb for a kilogram user")
            << QJsonObject{{"unit", "lb"}, {"weight", "10"}, {"price", 1}} << false << "4.54 kg" << 10.0 << "1x" << -1.0 << "";
        // 1500 x 0.01 makes 15. From a kilo up the price column writes the amount in kilograms,
        // but the unit price stays per gram, as the price was given.
        QTest::newRow("grams over a kilo")
            << QJsonObject{{"unit", "g"}, {"selectedWeight", 1500}, {"price", 0.01}} << false << "1500 g" << 15.0 << "1.50 kg"
            << 0.01 << "/g";
        // 2 t are 2000 kg, or 4409 lb in the badge without decimals. The price column stays in
        // tons even for a pounds user, so 100 per ton and 200 in all still fit together.
        QTest::newRow("tons are tons in both columns")
            << QJsonObject{{"unit", "tons"}, {"weight", 2}, {"price", 100}} << true << "4409 lb" << 200.0 << "2 t" << 100.0 << "/t";
        QTest::newRow("litres") << QJsonObject{{"unit", "L"}, {"quantity", 2.5}, {"price", 4}} << false << "2.5 L" << 10.0 << "2.50 L"
                                << 4.0 << "/L";
        // The weight still multiplies the price, 0.5 x 8 = 4, though the badge counts a single
        // piece.
        QTest::newRow("a piece with a weight") << QJsonObject{{"unit", "piece"}, {"weight", 0.5}, {"price", 8}} << false << "1" << 4.0
                                               << "1x" << -1.0 << "";
        // The total that comes with the item, here as text, goes before the product 2 x 3 = 6.
        QTest::newRow("a line total wins") << QJsonObject{{"quantity", 2}, {"price", 3}, {"totalPrice", "9.5"}} << false << "2x"
                                           << 9.5 << "2x" << 3.0 << "/ea";
        QTest::newRow("unreadable quantity counts one") << QJsonObject{{"quantity", "lots"}, {"price", 3}} << false << "1" << 3.0
                                                        << "1x" << -1.0 << "";
        // An unknown unit stands in the badge by its own name, and the price column treats the
        // item as pieces.
        QTest::newRow("a unit without a weight") << QJsonObject{{"quantity", 4}, {"unit", "crates"}, {"price", 1}} << false
                                                 << "4 crates" << 4.0 << "4x" << 1.0 << "/ea";
    }
    void itemLines()
    {
        QFETCH(QJsonObject, item);
        QFETCH(bool, pounds);
        const OrderDetailsRules::ItemLine line = OrderDetailsRules::itemLineOf(OrderItemRecord{item}, pounds);
        QTEST(line.badge, "badge");
        QTEST(line.amountText, "amount");
        QFETCH(double, lineTotal);
        // qFuzzyCompare is of no use when a value is zero, so both sides are raised by one.
        QVERIFY2(qFuzzyCompare(line.lineTotalUsd + 1, lineTotal + 1), qPrintable(QString::number(line.lineTotalUsd)));
        QFETCH(double, unitPrice);
        // The negative number in the table stands for "no unit price", which the rules give as an
        // empty optional. The suffix is compared only when there is a price to put it on.
        QCOMPARE(line.unitPriceUsd.has_value(), unitPrice >= 0);
        if (line.unitPriceUsd) {
            QVERIFY(qFuzzyCompare(*line.unitPriceUsd, unitPrice));
            QTEST(line.unitPriceSuffix, "suffix");
        }
        // None of the rows names its item, so each of them must show the fallback name.
        QCOMPARE(line.name, u"Unknown Item"_s);
    }

    void itemsViewInPounds()
    {
        // The list builder is handed no unit, so it has to follow this setting. init resets it
        // before the next test.
        AppSettings::instance().setRoventoWeightUnit(u"Pounds"_s);
        // The first item is named by name and the second by title, and both must reach the row.
        // The delivery time belongs to the order and not to the item, yet it is shown in the
        // item's row.
        const DriverOrderRecord order(QJsonObject{{"cart", QJsonArray{QJsonObject{{"name", "Flour"}, {"unit", "kg"}, {"weight", 2}, {"price", 5}},
                                                                   QJsonObject{{"title", "Eggs"}, {"quantity", 12}, {"price", 0.3}}}},
                                                  {"product_delivery_time", "2 days"}});
        // The list is built without a parent widget, so the test has to own it.
        std::unique_ptr<QWidget> list(DriverOrderDetailsSheet::buildOrderItemsList(order, true));
        QWidget *first = list->findChild<QWidget *>(u"itemRow0"_s);
        QVERIFY(first);
        QCOMPARE(shownText(first, u"itemName"_s), u"Flour"_s);
        QCOMPARE(shownText(first, u"itemBadge"_s), u"4.41 lb"_s);
        QCOMPARE(shownText(first, u"itemTotal"_s), AppSettings::instance().formatCurrency(10));
        QCOMPARE(shownText(first, u"itemDelivery"_s), u"2 days"_s);
        QWidget *second = list->findChild<QWidget *>(u"itemRow1"_s);
        QCOMPARE(shownText(second, u"itemBadge"_s), u"12x"_s);
        QCOMPARE(shownText(second, u"itemUnitPrice"_s), AppSettings::instance().formatCurrency(0.3) + u"/ea"_s);
        QVERIFY(!list->findChild<VelkaroText *>(u"noItemsFound"_s));

        // An order without any cart still gives a widget, with a notice in place of the rows.
        std::unique_ptr<QWidget> empty(DriverOrderDetailsSheet::buildOrderItemsList(DriverOrderRecord(QJsonObject{}), true));
        QVERIFY(empty->findChild<VelkaroText *>(u"noItemsFound"_s));
    }

    // --- status and code ---

    void statusAndQr_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("icon");
        QTest::addColumn<bool>("qr");
        using I = OrderDetailsRules::StatusIcon;
        QTest::newRow("picked_up") << "picked_up" << int(I::pickedUp) << true;
        QTest::newRow("capitals") << "PICKED_UP" << int(I::pickedUp) << true;
        QTest::newRow("prefixed") << "rovento_picked_up" << int(I::pickedUp) << true;
        // The two rules part here: the icon overlooks the blank at the end, but the QR code asks
        // for the exact status and stays hidden.
        QTest::newRow("trailing blank") << "picked_up " << int(I::pickedUp) << false;
        QTest::newRow("delivered") << "rovento_delivered" << int(I::delivered) << false;
        QTest::newRow("ready") << "ready_for_pickup" << int(I::waiting) << false;
        QTest::newRow("none") << "" << int(I::other) << false;
        QTest::newRow("cancelled") << "cancelled" << int(I::other) << false;
    }
    void statusAndQr()
    {
        QFETCH(QString, status);
        // Every row has a code, so whether it shows is decided by the status alone.
        QJsonObject fields{{"qrCode", "PV-1"}};
        // For the empty row the key is left out altogether, which tests an order without a status.
        if (!status.isEmpty())
            fields.insert(u"status"_s, status);
        const DriverOrderRecord order(fields);
        QTEST(int(OrderDetailsRules::statusIconOf(order.status())), "icon");
        QTEST(OrderDetailsRules::codeCardOf(order).qrText.has_value(), "qr");
    }

    void qrDecodesBack()
    {
        const DriverOrderRef order = detailsOrder({{"order_id", 9}, {"status", "picked_up"}, {"driverName", "Dario"},
                                                   {"securityCode", "4821"}, {"qrCode", QJsonObject{{"order", 9}}}});
        const auto state = pageState();
        DriverOrderDetailsSheet sheet(state.get(), order, true);
        QCOMPARE(shownText(&sheet, u"codeValue"_s), u"4821"_s);
        QCOMPARE(shownText(&sheet, u"codeDriverName"_s), u"Dario"_s);
        auto *view = sheet.findChild<QrCodeView *>(u"qrCodeView"_s);
        // The widget is painted into an image and read back by the scanner, so the test proves
        // that the code on screen can be scanned and not only that the text was set.
        QVERIFY(view);
        // A value that is no text is encoded as its JSON text.
        QCOMPARE(decodeQrCodes(view->grab().toImage()), QStringList{u"{\"order\":9}"_s});

        // No code keys at all: no code card.
        DriverOrderDetailsSheet bare(state.get(), detailsOrder({{"order_id", 10}}), true);
        QVERIFY(!bare.findChild<QWidget *>(u"codeCard"_s));
        // An order that carries no customer shows fallback texts, never an empty line.
        QCOMPARE(shownText(&bare, u"customerNameValue"_s), u"Unknown User"_s);
        QCOMPARE(shownText(&bare, u"customerPhoneValue"_s), u"Not provided"_s);
    }

    // --- the refresh ---

    void freshCopy_data()
    {
        QTest::addColumn<QJsonObject>("fresh");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("certificate");
        // The status arrives in capitals and is read back in small letters, and the number 1
        // counts as a yes for the certificate.
        QTest::newRow("every key") << QJsonObject{{"status", "PICKED_UP"}, {"securityCode", "9999"}, {"qrCode", "Q"},
                                                  {"requires_cleaning_certificate", 1}, {"cleaning_certificate_url", "/c.jpg"}}
                                   << "picked_up" << "9999" << true;
        QTest::newRow("code left out") << QJsonObject{{"status", "delivered"}} << "delivered" << "1111" << false;
        // A null counts like a missing key: the local 1111 stays, so a fresh order without a code
        // cannot wipe the one the driver needs.
        QTest::newRow("code null") << QJsonObject{{"securityCode", QJsonValue::Null}} << "accepted" << "1111" << false;
        QTest::newRow("nothing") << QJsonObject{} << "accepted" << "1111" << false;
    }
    void freshCopy()
    {
        QFETCH(QJsonObject, fresh);
        backend->on("GET", "/api/rovento/orders/:id").reply(200, QJsonObject{{"success", true}, {"order", fresh}});
        const DriverOrderRef order = detailsOrder({{"order_id", 77}, {"status", "accepted"}, {"securityCode", "1111"}});
        const auto state = pageState();
        // finish waits for the whole refresh, so the sheet has been asked for and the record
        // updated by the time the checks run.
        finish(state->_openOrderDetailsModal(order, true));
        QCOMPARE(shown.size(), 1);
        // Compared by pointer: the fresh values are copied into the record already held, and no
        // new record takes its place. Whoever else holds it sees them too.
        QCOMPARE(shown.first().get(), order.get());
        QTEST(order->status(), "status");
        QTEST(order->textOf(u"securityCode"), "code");
        QTEST(order->hasCleaningCertificate(), "certificate");
        const QList<FakeRequest> sent = backend->requests("GET", u"/api/rovento/orders/77"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().header("authorization"), QByteArray("Bearer tok-drv"));
    }

    void failedRefreshKeepsLocal_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("silent");
        // The body is sound and carries the code X, so only the status can keep it out. The next
        // row does the same with a good status and success set to false.
        QTest::newRow("refused") << 500 << QByteArray(R"({"success":true,"order":{"securityCode":"X"}})") << false;
        QTest::newRow("success false") << 200 << QByteArray(R"({"success":false,"order":{"securityCode":"X"}})") << false;
        QTest::newRow("no order") << 200 << QByteArray(R"({"success":true})") << false;
        QTest::newRow("malformed") << 200 << QByteArray("{\"success\":tru") << false;
        QTest::newRow("time-out") << 0 << QByteArray() << true;
    }
    void failedRefreshKeepsLocal()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, silent);
        if (silent) {
            // Must be set before the refresh starts, since this row ends only by its time-out.
            fakes.clock->scale = 0.001;
            backend->on("GET", "/api/rovento/orders/:id").noAnswer();
        } else {
            backend->on("GET", "/api/rovento/orders/:id").replyRaw(status, body);
        }
        // This order has its number under id instead of order_id, and as text; the request path
        // must take it from there.
        const DriverOrderRef order = detailsOrder({{"id", "A-1"}, {"status", "accepted"}, {"securityCode", "1111"}});
        const auto state = pageState();
        finish(state->_openOrderDetailsModal(order, false));
        QCOMPARE(shown.size(), 1);
        QCOMPARE(order->textOf(u"securityCode"), u"1111"_s);
        QCOMPARE(order->status(), u"accepted"_s);
        // A time-out may end before the server has read the request; every answer is asked for.
        if (!silent)
            QCOMPARE(backend->requests("GET", u"/api/rovento/orders/A-1"_s).size(), 1);
    }

    void doubleTapAsksOnce()
    {
        // The delay keeps the first refresh open while the second tap comes.
        backend->on("GET", "/api/rovento/orders/:id").delay(50ms).reply(200, QJsonObject{{"success", true}, {"order", QJsonObject{}}});
        const DriverOrderRef order = detailsOrder({{"order_id", 5}});
        const auto state = pageState();
        state->_openOrderDetailsModal(order, true);
        finish(state->_openOrderDetailsModal(order, true));
        // The second call may end at once because the first is still running, so finishing it does
        // not mean the sheet has opened; hence the two waits before the counts.
        QVERIFY(waitUntil([&] { return !shown.isEmpty(); }));
        QVERIFY(waitUntil([] { return RoventoOrdersPageState::loadsInFlight() == 0; }));
        QCOMPARE(shown.size(), 1);
        QCOMPARE(backend->requests("GET", u"/api/rovento/orders/5"_s).size(), 1);
    }

    void pageGoneMidRefresh()
    {
        backend->on("GET", "/api/rovento/orders/:id").delay(100ms).reply(
            200, QJsonObject{{"success", true}, {"order", QJsonObject{{"securityCode", "LATE"}}}});
        const DriverOrderRef order = detailsOrder({{"order_id", 6}, {"securityCode", "1111"}});
        auto state = pageState();
        state->_openOrderDetailsModal(order, true);
        // The page may go only once the server has the request, so that the answer really comes
        // back to a page that is gone.
        QVERIFY(waitUntil([&] { return backend->requests("GET", u"/api/rovento/orders/6"_s).size() == 1; }));
        state.reset();
        QVERIFY(waitUntil([] { return RoventoOrdersPageState::loadsInFlight() == 0; }));
        // The late answer must do neither of its two jobs: no sheet opens, and the code LATE is
        // not written into the record, which the test still holds.
        QVERIFY(shown.isEmpty());
        QCOMPARE(order->textOf(u"securityCode"), u"1111"_s);
    }
};

QTEST_MAIN(TestDriverOrderDetails)
#include "tst_driver_order_details.moc"
