// The Requests tab as a view in a window, against a fake backend: the cards with number,
// seller, amount, address, summary and chips (none without pick-up coordinates, only the
// delivery chip without a position), Accept and Reject by their painted buttons (busy while
// running, the banner over the window), the pricing and join buttons opening their sheets.
#include "config/api_config.h"
#include "modules/rovento/pages/driver_orders_list.h"
#include "modules/rovento/pages/driver_requests_list.h"
#include "modules/rovento/pages/join_order_sheet.h"
#include "modules/rovento/pages/request_pricing_sheet.h"
#include "modules/rovento/pages/rovento_orders_page.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/swipe_page_view.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "support/fake_location.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/navigation_helpers.h"
#include "support/task_result.h"

#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The first request mixes the forms a reply may take: number and amount as text, a blank seller
// name that must give way to sellerName, the cart as JSON inside a string, and a delivery latitude
// as text beside a longitude called "lon". The second has little more than a number, so it shows
// the fallbacks.
const QJsonArray tabRequests{
    QJsonObject{{"order_id", "17"}, {"amount", "14.5"}, {"seller_ravevidi_name", "  "}, {"sellerName", "Hofladen"},
                {"pickup_street", "Marktplatz 3"}, {"pickup_city", "Potsdam"}, {"pickup_lat", 52.52}, {"pickup_lng", 13.40},
                {"cart", "[{\"name\":\"Apples\",\"quantity\":3,\"unit\":\"kg\"},{\"name\":\"Pears\"}]"},
                {"deliveryAddress", "{\"coordinates\":{\"latitude\":\"52.53\",\"lon\":13.40}}"}},
    QJsonObject{{"order_id", 18}, {"product_seller", "Kiosk"}},
};

// The buttons of a card are painted, not widgets, so a click goes to the view's viewport at a
// point taken from the button's rectangle, in the viewport's own coordinates.
void clickAt(QWidget *widget, QPoint at)
{
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
}

// Gives an empty string when no banner is up or it is of another type, so it can be polled inside
// waitUntil before the banner appears.
QString bannerText()
{
    auto *banner = qobject_cast<TopNotificationWidget *>(TopNotification::currentBanner());
    return banner ? banner->message() : QString();
}

} // namespace

// Each test starts from init() with a new fake backend, then calls openRequestsTab(), unless it
// paints a card directly. What the backend or the position should do differently is set before
// that call, because opening the page starts the loads.
class TestDriverRequestsTab : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    FakeLocation *location = nullptr;
    std::unique_ptr<FakeServer> backend;
    std::unique_ptr<QWidget> window;
    Navigator *navigator = nullptr;
    // A QPointer, since the page is handed to its route and goes with the window; the pointer
    // turns null then instead of dangling.
    QPointer<RoventoOrdersPage> page;

    // Opens the page in its own window and returns once the Requests tab stands still and no load
    // is running, so tests can count requests and read cards without racing a late answer.
    void openRequestsTab()
    {
        NavigatorWindow shown(QSize(1200, 900));
        // The window is moved out of the local helper object into the fixture, otherwise it would
        // be destroyed at the end of this function.
        window = std::move(shown.window);
        navigator = shown.navigator;
        page = new RoventoOrdersPage;
        navigator->push(std::make_unique<Route>(page, RouteSettings{u"/orders"_s, {}}));
        settle(*navigator);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The first load of the requests is awaited before the tab is chosen, and the wait for
        // running loads follows it: a count of 0 alone could also mean that nothing had started
        // yet.
        QVERIFY(waitUntil([&] { return page->state()->_requestsLoadedOnce; }));
        QVERIFY(waitUntil([] { return RoventoOrdersPageState::loadsInFlight() == 0; }));
        page->chooseTab(3);
        // The slide to the tab has to end too, since clicks are aimed at rectangles of a view that
        // must no longer move.
        QVERIFY(waitUntil([&] { return page->pages()->isSettled() && !page->state()->_isLoadingRequests; }));
        QVERIFY(waitUntil([] { return RoventoOrdersPageState::loadsInFlight() == 0; }));
    }

    DriverRequestsListView *list() { return page->tabPage(3)->requestsList(); }

private slots:
    void initTestCase() { AppLocalizationsDelegate::load(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void init()
    {
        fakes = FakePlatform::install();
        fakes.clock->scale = 1.0;
        location = FakeLocation::install();
        AppSettings &settings = AppSettings::instance();
        // The settings are one shared instance, so values from an earlier test are dropped first.
        // The currency, number format and distance unit set below decide the texts compared later,
        // such as "$14.50" and "1.1 km".
        settings.resetForTesting();
        settings.selectedTheme = u"Light"_s;
        settings.roventoCurrency = u"Dollar"_s;
        settings.roventoNumberFormat = u"1,234.56"_s;
        settings.setRoventoDistanceUnit(u"Kilometers"_s);
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-drv"_s);
        // This id ends up in the request paths; the pricing test looks for /driver/42/.
        fakes.preferences->setString(u"user_id"_s, u"42"_s);
        backend->on("GET", "/api/rovento/driver-acceptances/:id").reply(200, QJsonObject{{"success", true}, {"acceptances", QJsonArray{}}});
        backend->on("GET", "/api/rovento/driver-requests/:id").reply(200, QJsonObject{{"success", true}, {"requests", tabRequests}});
        backend->on("GET", "/api/rovento/driver/:id/pricing-settings").reply(200, QJsonObject{{"success", true}});
    }
    void cleanup()
    {
        // The order matters: without the backend, requests still open can end, the wait then sees
        // the count of loads reach 0, and only after that is the window with its page destroyed.
        backend.reset();
        QVERIFY(waitUntil([] { return RoventoOrdersPageState::loadsInFlight() == 0; }));
        window.reset();
    }

    void cardsShowTheRequests()
    {
        openRequestsTab();
        QCOMPARE(page->tabPage(3)->shownView(), 3);
        QCOMPARE(list()->requestsModel()->rowCount(), 2);
        const DriverRequestCard::Look &first = list()->lookAt(0);
        QCOMPARE(first.number, u"#17"_s);
        QCOMPARE(first.seller, u"Hofladen"_s);
        // The text "14.5" is read as a number and written with two decimals.
        QCOMPARE(first.amount, u"$14.50"_s);
        QCOMPARE(first.address, u"Marktplatz 3, Potsdam"_s);
        // The first item is written out with quantity and unit, the others are only counted:
        // Apples, plus Pears as "1 more".
        QCOMPARE(first.summary, u"Apples (3 kg) + 1 more"_s);
        // The fake position lies some 336 m east of the pick-up; 0.01° of latitude is 1.1 km.
        QVERIFY(first.toPickup);
        QCOMPARE(*first.toPickup, u"You → Pickup: 336 m"_s);
        QCOMPARE(first.pickupToDelivery.value_or(QString()), u"Pickup → Delivery: 1.1 km"_s);
        const DriverRequestCard::Look &second = list()->lookAt(1);
        QCOMPARE(second.seller, u"Kiosk"_s);
        // A request without an amount counts as zero, and one without a cart gets the plain word
        // "Product" as its summary.
        QCOMPARE(second.amount, u"$0.00"_s);
        QCOMPARE(second.summary, u"Product"_s);
        // Without pick-up coordinates no chip at all.
        QVERIFY(!second.toPickup && !second.pickupToDelivery);
        QVERIFY(second.address.isEmpty());
        QVERIFY(!list()->acceptButtonRect(0).isEmpty());
    }

    // A card's kept text is laid out again for whatever changed: painted with the text kept
    // from before the change it looks as painted with none kept.
    void cardPaintsWithWhatChanged_data()
    {
        // Each value picks one branch in the test below. A value without a branch would leave both
        // looks equal and fail the check that the pictures differ.
        QTest::addColumn<QString>("change");
        QTest::newRow("amount") << u"amount"_s;
        QTest::newRow("seller") << u"seller"_s;
        QTest::newRow("summary") << u"summary"_s;
        QTest::newRow("chip") << u"chip"_s;
        QTest::newRow("busy") << u"busy"_s;
        QTest::newRow("narrower") << u"width"_s;
    }
    void cardPaintsWithWhatChanged()
    {
        QFETCH(QString, change);
        DriverRequestCard::Look before;
        before.number = u"#17"_s;
        before.seller = u"Hofladen am Marktplatz"_s;
        before.amount = u"$14.50"_s;
        before.address = u"Marktplatz 3, Potsdam"_s;
        before.summary = u"Apples (3 kg), Pears (2 kg), Plums (1 kg), Cherries (500 g) and a crate of cider"_s;
        before.toPickup = u"You → Pickup: 336 m"_s;
        before.pickupToDelivery = u"Pickup → Delivery: 1.1 km"_s;
        before.acceptLabel = u"Accept"_s;
        before.rejectLabel = u"Reject"_s;
        DriverRequestCard::Look after = before;
        int width = 420;
        if (change == "amount"_L1)
            after.amount = u"$1,214.50"_s;
        else if (change == "seller"_L1)
            after.seller = u"Kiosk"_s;
        else if (change == "summary"_L1)
            after.summary = u"Product"_s;
        else if (change == "chip"_L1)
            after.toPickup = u"You → Pickup: 12.4 km"_s;
        else if (change == "busy"_L1)
            after.busy = true;
        else if (change == "width"_L1)
            width = 260;
        // The height comes from the card's own geometry for this look and width, so a change of
        // layout may also change the size of the image. The lines are passed by reference because
        // painting fills them and the next call may use them again.
        const auto painted = [](const DriverRequestCard::Look &look, int width, DriverRequestCard::Lines &lines) {
            const int height = DriverRequestCard::geometryOf(look, width).height;
            QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            DriverRequestCard::paint(painter, QRect(0, 0, width, height), look, true, lines);
            return image;
        };
        // The same lines serve both paints, so the second one starts with text laid out for the
        // look before the change.
        DriverRequestCard::Lines kept;
        const QImage first = painted(before, 420, kept);
        const QImage again = painted(after, width, kept);
        DriverRequestCard::Lines none;
        // Makes sure the change can be seen at all; with equal pictures the comparison below would
        // prove nothing about stale text.
        QVERIFY(again != first);
        QCOMPARE(again, painted(after, width, none));
    }

    // Only the cards in view keep their text: a list shorter than its view keeps one per card,
    // and a card that goes with a reload takes its text along.
    void onlyCardsInViewKeepTheirText()
    {
        openRequestsTab();
        // repaint() paints at once, so the cards in view have laid out their text before it is
        // counted.
        list()->viewport()->repaint();
        QCOMPARE(list()->keptLines(), 2);
        DriverOrderList fewer;
        // Keeps only the second request and hands it straight to the list, without going through
        // the backend.
        fewer << list()->requestsModel()->orderAt(1);
        list()->setRequests(fewer);
        QCOMPARE(list()->keptLines(), 1);
    }

    void withoutAPositionOnlyTheDeliveryChip()
    {
        // Switched off before the page opens. The chip to the pick-up needs the driver's position,
        // while the delivery chip is worked out from the order's own two points.
        location->serviceEnabled = false;
        openRequestsTab();
        QVERIFY(!list()->lookAt(0).toPickup);
        QVERIFY(list()->lookAt(0).pickupToDelivery);
    }

    void acceptByItsButton()
    {
        // The delay keeps the request open long enough to see the busy card and to click it a
        // second time.
        backend->on("POST", "/api/rovento/accept-order").reply(200, QJsonObject{{"success", true}}).delay(200ms);
        openRequestsTab();
        clickAt(list()->viewport(), list()->acceptButtonRect(0).center());
        QVERIFY(waitUntil([&] { return list()->lookAt(0).busy; }));
        // Busy: a second click sends nothing.
        clickAt(list()->viewport(), list()->rejectButtonRect(0).center());
        QVERIFY(waitUntil([&] { return bannerText() == u"Order Accepted #17"_s; }));
        QVERIFY(waitUntil([] { return RoventoOrdersPageState::loadsInFlight() == 0; }));
        // The second click went to Reject on the busy card, so one accept and no reject must have
        // arrived.
        QCOMPARE(backend->requests("POST", u"/api/rovento/accept-order"_s).size(), 1);
        QVERIFY(backend->requests("POST", u"/api/rovento/reject-order"_s).isEmpty());
        // The backend would still answer with both requests, so the accepted card went by the
        // page's own doing, and #18 moved up to row 0.
        QCOMPARE(list()->requestsModel()->rowCount(), 1);
        QCOMPARE(list()->lookAt(0).number, u"#18"_s);
    }

    void rejectRefusedByItsButton()
    {
        backend->on("POST", "/api/rovento/reject-order").reply(500, QJsonObject{{"message", "Backend down"}});
        openRequestsTab();
        // Row 1 is the card without address and chips, so its button must be found by that card's
        // own layout.
        clickAt(list()->viewport(), list()->rejectButtonRect(1).center());
        QVERIFY(waitUntil([&] { return bannerText() == u"Error Backend down"_s; }));
        // A refused reject takes nothing away: the card stays and is free again for another try.
        QCOMPARE(list()->requestsModel()->rowCount(), 2);
        QVERIFY(!list()->lookAt(1).busy);
    }

    void headerButtonsOpenTheirSheets()
    {
        openRequestsTab();
        auto *pricing = page->findChild<VelkaroButton *>(u"requestPricing"_s);
        QVERIFY(pricing && pricing->isVisible());
        QTest::mouseClick(pricing, Qt::LeftButton);
        // The sheet is looked for in the whole window, not under the page.
        QVERIFY(waitUntil([&] { return window->findChild<RequestPricingSheet *>() != nullptr; }));
        QVERIFY(waitUntil([] { return RoventoOrdersPageState::loadsInFlight() == 0; }));
        // The button reloaded the prices first.
        QCOMPARE(backend->requests("GET", u"/api/rovento/driver/42/pricing-settings"_s).size(), 2);
        RequestPricingSheet *sheet = window->findChild<RequestPricingSheet *>();
        VelkaroBottomSheet::close(sheet);
        // Closing takes time, so the test goes on only when the sheet can no longer be found in
        // the window.
        QVERIFY(waitUntil([&] { return window->findChild<RequestPricingSheet *>() == nullptr; }));

        // The join button is looked for on the first tab, and only after the slide has ended, so
        // that it is visible and the click meets it.
        page->chooseTab(0);
        QVERIFY(waitUntil([&] { return page->pages()->isSettled(); }));
        auto *join = page->findChild<VelkaroButton *>(u"joinOrder"_s);
        QVERIFY(join && join->isVisible());
        QTest::mouseClick(join, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return window->findChild<JoinOrderSheet *>() != nullptr; }));
        VelkaroBottomSheet::close(window->findChild<JoinOrderSheet *>());
        QVERIFY(waitUntil([&] { return window->findChild<JoinOrderSheet *>() == nullptr; }));
    }
};

// Supplies main() for the test class. The moc file is included below it because a class with
// Q_OBJECT is declared in this .cpp and not in a header.
QTEST_MAIN(TestDriverRequestsTab)
#include "tst_driver_requests_tab.moc"
