// The driver's orders page as a view in a window, against a fake backend: the open chip, the
// tabs and their pages (by the strip and by the page view), the cards of each page with their
// tint, badges, pay, code row and main button, the error view with its reason and Retry, the
// empty views, the multi-order selection with its "Start with" button, the header's buttons
// per tab, F5, and a page closed while its load runs.
#include "config/api_config.h"
#include "shared/appearance/appearance_controller.h"
#include "modules/rovento/orders/order_card_rules.h"
#include "modules/rovento/pages/driver_order_card.h"
#include "modules/rovento/pages/driver_orders_list.h"
#include "modules/rovento/pages/kept_card_picture.h"
#include "modules/rovento/pages/rovento_orders_page.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/swipe_page_view.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_text.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/navigation_helpers.h"
#include "support/task_result.h"

#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using DriverOrderCardRules::MainButton;
using DriverOrderCardRules::Tint;

namespace {

// Wraps rows in the answer that the fake route gives. An empty array makes a successful answer
// with no orders, which is how the empty views are reached.
QJsonObject acceptances(const QJsonArray &rows)
{
    return {{"success", true}, {"acceptances", rows}};
}

// Shared by most tests, which count on these ids, their order and their statuses: 31 to 33 land on
// the open tab, 34 and 35 on the delivered one. The rows differ on purpose in where the amount
// sits (bid_amount, shipping_cost as a string, delivery_fee, or nowhere), so changing a row
// changes expected texts further down.
const QJsonArray someOrders{
    QJsonObject{{"order_id", 31}, {"status", "accepted"}, {"bid_amount", 18.5}, {"ravevidi_name", "Backstube"},
                {"username", "lina"}, {"delivery_payment_by", "buyer"}},
    QJsonObject{{"order_id", 32}, {"status", "rovento_ready_for_pickup"}, {"shipping_cost", "9.75"},
                {"incoterm", "DAP"}, {"delivery_payment_by", "seller"}},
    QJsonObject{{"order_id", 33}, {"status", "picked_up"}, {"delivery_fee", 14}, {"securityCode", "4821"}},
    QJsonObject{{"order_id", 34}, {"status", "delivered"}, {"bid_amount", -12.5}, {"has_issue", 1}},
    QJsonObject{{"order_id", 35}, {"status", "rovento_delivered"}},
};

// Without a point the click goes to the widget's centre. QPoint(0, 0) counts as null too, so the
// top left corner can't be asked for. A failed QVERIFY marks the test as failed but returns from
// this helper alone.
void click(QWidget *widget, QPoint at = {})
{
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
}

// Empty when there is no banner or when the current one is of another widget type, so a comparison
// with an expected message then fails instead of crashing.
QString bannerText()
{
    auto *banner = qobject_cast<TopNotificationWidget *>(TopNotification::currentBanner());
    return banner ? banner->message() : QString();
}

} // namespace

// Each test gets new fakes, settings and a backend from init(), may replace the route, and then
// opens the page through openPage() or openLoadedPage(). The page's public state is read and
// sometimes written directly, so these tests depend on its field names.
class TestDriverOrdersPage : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    // Held by pointer so that cleanup() can end the server before the window goes.
    std::unique_ptr<FakeServer> backend;
    std::unique_ptr<QWidget> window;
    // Borrowed from the window that openPage() keeps; valid as long as that window lives.
    Navigator *navigator = nullptr;
    // Destroyed along with the window, at which point the QPointer turns null.
    // aPageClosedWhileItLoads relies on this.
    QPointer<RoventoOrdersPage> page;

    // Pushes the page as a route and returns once the window is exposed, without waiting for the
    // orders. A test that needs the load still running calls this one directly.
    void openPage()
    {
        NavigatorWindow shown(QSize(1200, 900));
        // Moved out of the local helper object, otherwise the window would be destroyed on return.
        window = std::move(shown.window);
        navigator = shown.navigator;
        page = new RoventoOrdersPage;
        navigator->push(std::make_unique<Route>(page, RouteSettings{u"/orders"_s, {}}));
        settle(*navigator);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    // The spy can't exist before the page does, so the load may already have ended by then. The
    // second half of the condition covers that case through the orders already held; an error or
    // an empty answer is recognised by the signal.
    void openLoadedPage()
    {
        openPage();
        QSignalSpy finished(page->state(), &RoventoOrdersPageState::loadFinished);
        QVERIFY(waitUntil([&] { return finished.count() >= 1 || (!page->state()->_isLoading && !page->state()->_allOrders.isEmpty()); }));
        QVERIFY(waitUntil([&] { return !page->state()->_isLoading; }));
    }

    // Tabs are numbered 0 open, 1 delivered, 2 all and 3 Requests. This is used for the first
    // three, which show order lists.
    DriverOrdersListView *listOf(int tab) { return page->tabPage(tab)->list(); }

    // Reads the model, not the screen, so rows scrolled out of view are included, in list order.
    QStringList idsShown(int tab)
    {
        QStringList ids;
        for (const DriverOrderRef &order : listOf(tab)->ordersModel()->orders())
            ids << order->idText();
        return ids;
    }

    // Gives -1 when the tab doesn't hold the order.
    int rowOf(int tab, const QString &id)
    {
        return int(idsShown(tab).indexOf(id));
    }

    // The main button is an area inside a list row and not a widget of its own, so the click goes
    // to the viewport at that area's centre. The row is scrolled into view before the rectangle is
    // asked for, because scrolling changes where the button lies.
    void clickMainButton(int tab, const QString &id)
    {
        DriverOrdersListView *list = listOf(tab);
        const int row = rowOf(tab, id);
        QVERIFY(row >= 0);
        list->scrollTo(list->ordersModel()->index(row));
        const QRect button = list->mainButtonRect(row);
        QVERIFY(!button.isEmpty());
        click(list->viewport(), button.center());
    }

private slots:
    // The tests compare against literal English labels, so the English texts have to be loaded
    // before any page is built.
    void initTestCase() { AppLocalizationsDelegate::load(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Puts the process-wide settings back to known values before each test. Currency and number
    // format are fixed because pay texts such as "+ $18.50" are compared letter by letter. The
    // server must exist before its origin can be set as the base URL, and that is done after the
    // ApiConfig reset.
    void init()
    {
        fakes = FakePlatform::install();
        fakes.clock->scale = 1.0;
        AppSettings &settings = AppSettings::instance();
        settings.resetForTesting();
        settings.selectedTheme = u"Light"_s;
        settings.roventoCurrency = u"Dollar"_s;
        settings.roventoNumberFormat = u"1,234.56"_s;
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-drv"_s);
        fakes.preferences->setString(u"user_id"_s, u"42"_s);
        backend->on("GET", "/api/rovento/driver-acceptances/:id").reply(200, acceptances(someOrders));
    }
    // The order matters: the server ends first, then the wait lets the loads still counted run
    // out, and the window goes last. A load left over would otherwise run into the next test's
    // fakes.
    void cleanup()
    {
        backend.reset();
        QVERIFY(waitUntil([] { return RoventoOrdersPageState::loadsInFlight() == 0; }));
        window.reset();
    }

    void theTabsShowTheirOrders()
    {
        openLoadedPage();
        QCOMPARE(idsShown(0), (QStringList{u"31"_s, u"32"_s, u"33"_s}));
        QCOMPARE(idsShown(1), (QStringList{u"34"_s, u"35"_s}));
        QCOMPARE(idsShown(2), (QStringList{u"31"_s, u"32"_s, u"33"_s, u"34"_s, u"35"_s}));
        // The views are numbered 1 for the error, 2 for the empty view and 3 for the list.
        QCOMPARE(page->tabPage(0)->shownView(), 3);
        auto *count = page->findChild<VelkaroText *>(u"openCount"_s);
        // This figure is not the row count: the open tab has three rows here while the text says
        // 1.
        QCOMPARE(count->text(), u"1 Open"_s);
        // The strip moves the page view there.
        page->chooseTab(1);
        QCOMPARE(page->state()->_selectedFilter, u"delivered"_s);
        // The filter changes at once, but the page view moves over time, so both its rest and its
        // page are waited for.
        QVERIFY(waitUntil([&] { return page->pages()->isSettled() && page->pages()->currentPage() == 1; }));
        // A swipe of the page view changes the filter too.
        page->pages()->showPage(2);
        QVERIFY(waitUntil([&] { return page->state()->_selectedFilter == "all"_L1; }));
        QCOMPARE(page->state()->_selectedTabIndex, 2);
    }

    void theCardsReadTheirOrders()
    {
        openLoadedPage();
        DriverOrdersListView *all = listOf(2);
        // Finds the row by id on every call, so a look taken after a settings change is read anew.
        // The "all" tab is used because it holds all five orders.
        const auto look = [&](const QString &id) { return all->lookAt(rowOf(2, id)); };
        QCOMPARE(look(u"31"_s).tint, Tint::plain);
        QCOMPARE(look(u"31"_s).pay, u"+ $18.50"_s);
        // Order 31 carries no incoterm and has the buyer paying, which gives EXW; order 32 brings
        // its own DAP.
        QCOMPARE(look(u"31"_s).paymentBadge, u"EXW · Buyer pays"_s);
        QCOMPARE(look(u"31"_s).deliveryName, u"@lina"_s);
        QCOMPARE(look(u"31"_s).button, MainButton::navigate);
        QCOMPARE(look(u"31"_s).buttonLabel, u"NAVIGATION"_s);
        QCOMPARE(look(u"32"_s).paymentBadge, u"DAP · Seller pays"_s);
        QCOMPARE(look(u"32"_s).deliveryName, u"Customer"_s);
        QCOMPARE(look(u"33"_s).tint, Tint::pickedUp);
        QCOMPARE(look(u"33"_s).securityCode, u"4821"_s);
        QVERIFY(!look(u"31"_s).securityCode);
        // An issue tints red even when delivered; a charge keeps its sign.
        QCOMPARE(look(u"34"_s).tint, Tint::issue);
        QVERIFY(look(u"34"_s).deliveredBadge);
        QCOMPARE(look(u"34"_s).pay, u"- $12.50"_s);
        QCOMPARE(look(u"34"_s).button, MainButton::none);
        // The prefixed delivered status reads as delivered everywhere.
        QCOMPARE(look(u"35"_s).tint, Tint::delivered);
        QVERIFY(look(u"35"_s).deliveredBadge);
        // Order 35 has no amount under any key: it reads as zero with a plus sign.
        QCOMPARE(look(u"35"_s).pay, u"+ $0.00"_s);
        // The pay follows the currency without a reload.
        const qsizetype before = backend->requests().size();
        // The field is written directly, so the signal has to be emitted by hand for the page to
        // hear of it.
        AppSettings::instance().roventoCurrency = u"Euro"_s;
        emit AppSettings::instance().changed();
        QVERIFY(look(u"31"_s).pay.startsWith(u"+ €"_s));
        QCOMPARE(backend->requests().size(), before);
    }

    // Checks geometry instead of counting paint calls: the model holds all 300 rows, yet the last
    // one's rectangle doesn't touch the viewport.
    void onlyTheCardsInViewArePainted()
    {
        QJsonArray many;
        for (int i = 0; i < 300; ++i)
            many.append(QJsonObject{{"order_id", 1000 + i}, {"status", "accepted"}});
        // Drops the route that init() set up, so that the new answer takes its place.
        backend->clearRoutes();
        backend->on("GET", "/api/rovento/driver-acceptances/:id").reply(200, acceptances(many));
        openLoadedPage();
        DriverOrdersListView *open = listOf(0);
        QCOMPARE(open->ordersModel()->rowCount(), 300);
        // The last row is far below the viewport: it has no place on screen.
        const QRect last = open->visualRect(open->ordersModel()->index(299));
        QVERIFY(!open->viewport()->rect().intersects(last));
    }

    void theErrorViewShowsTheReasonAndRetries()
    {
        backend->clearRoutes();
        backend->on("GET", "/api/rovento/driver-acceptances/:id").replyRaw(404, "not found", "text/plain");
        openLoadedPage();
        QVERIFY(waitUntil([&] { return page->tabPage(0)->shownView() == 1; }));
        // One load feeds all three order tabs, so a failure has to show on each of them.
        for (int tab = 0; tab < 3; ++tab)
            QCOMPARE(page->tabPage(tab)->shownView(), 1);
        auto *text = page->tabPage(0)->findChild<VelkaroText *>(u"ordersErrorText"_s);
        QCOMPARE(text->text(), u"HTTP 404: not found"_s);
        // The Requests tab is not affected.
        QVERIFY(page->tabPage(3)->shownView() != 1);
        // The good answer must be in place before the click, because Retry sends its request to
        // whatever route is set then.
        backend->clearRoutes();
        backend->on("GET", "/api/rovento/driver-acceptances/:id").reply(200, acceptances(someOrders));
        click(page->tabPage(0)->findChild<VelkaroButton *>(u"ordersRetry"_s));
        QVERIFY(waitUntil([&] { return page->tabPage(0)->shownView() == 3; }));
        QCOMPARE(idsShown(0).size(), 3);
    }

    // The status is 200 and the body is broken, so this covers a parse failure, not an HTTP one.
    // The orders loaded before give way to the error view.
    void aRefreshThatFailsShowsTheErrorView()
    {
        openLoadedPage();
        backend->clearRoutes();
        backend->on("GET", "/api/rovento/driver-acceptances/:id").replyRaw(200, "{not json", "application/json");
        QTest::keyClick(page->tabPage(0)->list(), Qt::Key_F5);
        QVERIFY(waitUntil([&] { return page->tabPage(0)->shownView() == 1; }));
        QCOMPARE(page->tabPage(0)->findChild<VelkaroText *>(u"ordersErrorText"_s)->text(),
                 u"the answer is not a JSON object"_s);
    }

    void emptyViews_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("title");
        QTest::newRow("open") << 0 << "No Open Orders";
        QTest::newRow("delivered") << 1 << "No Delivered Orders";
        QTest::newRow("all") << 2 << "No Orders Found";
    }
    // Runs once per row of the data function. The answer is a success without orders, and each tab
    // has its own title for it.
    void emptyViews()
    {
        QFETCH(int, tab);
        backend->clearRoutes();
        backend->on("GET", "/api/rovento/driver-acceptances/:id").reply(200, acceptances({}));
        openLoadedPage();
        QVERIFY(waitUntil([&] { return page->tabPage(tab)->shownView() == 2; }));
        QTEST(page->tabPage(tab)->findChild<VelkaroText *>(u"ordersEmptyTitle"_s)->text(), "title");
    }

    void aMultiOrderSelection()
    {
        openLoadedPage();
        auto *start = page->findChild<VelkaroButton *>(u"startWithOrders"_s);
        QVERIFY(!start->isVisible());
        click(page->findChild<VelkaroButton *>(u"multiSelect"_s));
        QVERIFY(page->state()->_isMultiSelectMode);
        // Row 0 is order 31. Turning the mode on replaces its navigation button with an unselected
        // one.
        QCOMPARE(listOf(0)->lookAt(0).button, MainButton::unselected);
        clickMainButton(0, u"32"_s);
        // The selection is kept by order id, not by row.
        QCOMPARE(page->state()->_selectedOrderIds, QSet<QString>{u"32"_s});
        QCOMPARE(listOf(0)->lookAt(rowOf(0, u"32"_s)).button, MainButton::selected);
        QVERIFY(start->isVisible());
        QCOMPARE(start->label(), u"Start with 1"_s);
        // The selection stays on the Requests tab, where the header shows the pricing button.
        page->chooseTab(3);
        QVERIFY(page->findChild<VelkaroButton *>(u"requestPricing"_s)->isVisible());
        QVERIFY(!page->findChild<VelkaroButton *>(u"joinOrder"_s)->isVisible());
        QVERIFY(!page->findChild<VelkaroButton *>(u"multiSelect"_s)->isVisible());
        QVERIFY(start->isVisible());
        // Switching the mode off clears the selection and the button.
        page->chooseTab(0);
        click(page->findChild<VelkaroButton *>(u"multiSelect"_s));
        QVERIFY(page->state()->_selectedOrderIds.isEmpty());
        QVERIFY(!start->isVisible());
    }

    // No real navigation is started: the state fields are set by hand and changed() is emitted so
    // that the page and its cards read them. The first order is 31, which is also row 0 of the
    // open tab. The click on multi-select must then leave the mode off and raise the banner.
    void multiSelectWarnsDuringANavigation()
    {
        openLoadedPage();
        page->state()->_hasActiveNavigation = true;
        page->state()->_activeNavigationOrder = page->state()->_allOrders.first();
        emit page->state()->changed();
        QVERIFY(page->findChild<VelkaroButton *>(u"resumeNavigation"_s)->isVisible());
        QCOMPARE(listOf(0)->lookAt(0).button, MainButton::active);
        QCOMPARE(listOf(0)->lookAt(0).buttonLabel, u"Route Active"_s);
        click(page->findChild<VelkaroButton *>(u"multiSelect"_s));
        QVERIFY(!page->state()->_isMultiSelectMode);
        QCOMPARE(bannerText(), u"Complete current navigation before starting multi-select"_s);
    }

    void theHeaderHidesWhileANavigationShows()
    {
        openLoadedPage();
        // Like the other state fields, this one takes effect on the header through changed(), so
        // each write is followed by the signal.
        page->state()->_navigationStarted = true;
        emit page->state()->changed();
        QVERIFY(!page->header()->isVisible());
        page->state()->_navigationStarted = false;
        emit page->state()->changed();
        QVERIFY(page->header()->isVisible());
    }

    // A card's texts are kept between paints, and laid out again when the text scale changes
    // their fonts: the pay, drawn at the right, then reaches further left.
    void cardTextsFollowTheTextScale()
    {
        // Built by hand, so this test needs neither a page nor an answer from the backend.
        DriverOrderCardRules::Look look;
        look.number = u"Order #31"_s;
        look.pay = u"$18.50"_s;
        look.business = u"Backstube"_s;
        look.pickupName = u"Backstube"_s;
        look.pickupAddress = u"Hauptstra\u00dfe 5, 10115 Berlin, a long way round to the back door"_s;
        look.deliveryName = u"@lina"_s;
        look.deliveryAddress = u"Kastanienallee 7"_s;
        QWidget context;
        // Paints the same look with the same context widget each time, so two pictures can differ
        // only through what changed in between, here the text scale.
        const auto picture = [&] {
            QImage image(600, 600, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            DriverOrderCard::paint(painter, QRect(0, 0, 600, DriverOrderCard::geometryOf(look, 600).height), look, true,
                                   &context);
            return image;
        };
        // Where the pay's green begins in the header.
        const auto payLeft = [](const QImage &image) {
            // Scans column by column from the left, within the header's rows 20 to 53, and returns
            // the first column holding a pixel whose green exceeds its red by more than 60. White
            // and grey have a difference of zero and are passed over. The result is -1 when
            // nothing matches.
            for (int x = 300; x < image.width(); ++x) {
                for (int y = 20; y < 54; ++y) {
                    const QColor pixel = image.pixelColor(x, y);
                    if (pixel.green() - pixel.red() > 60)
                        return x;
                }
            }
            return -1;
        };
        const QImage before = picture();
        QCOMPARE(picture(), before);
        const int left = payLeft(before);
        // Exactly 300 would mean that the pay may begin left of the scanned part, and -1 that none
        // was found; both fail here.
        QVERIFY(left > 300);

        AppSettings::instance().setRoventoTextSize(u"Extra Large"_s);
        AppearanceController::instance().scheduleApply();   // as the root view does
        // The change is scheduled, not applied at once, so the new scale is waited for before
        // painting.
        QTRY_COMPARE(AppearanceController::instance().textScale(), 1.3);
        const int grown = payLeft(picture());
        // 580 is taken as the pay's right end, and the text must have grown by more than a fifth
        // of its width. With left at 500 the width is 80, so the new start must lie before 484; a
        // scale of 1.3 would put it near 476.
        QVERIFY2(grown < left - (580 - left) / 5, qPrintable(u"%1 against %2"_s.arg(grown).arg(left)));

        // Going back checks that the first picture returns pixel for pixel, and also leaves the
        // shared controller at scale 1.0 for the tests that follow.
        AppSettings::instance().setRoventoTextSize(u"Medium"_s);
        AppearanceController::instance().scheduleApply();
        QTRY_COMPARE(AppearanceController::instance().textScale(), 1.0);
        QCOMPARE(picture(), before);
    }

    // A card scrolled into view is painted into the memory of a card that left: it must come
    // out as the card painted into a new picture, nothing of the card before showing through.
    void aCardPaintedIntoKeptMemoryIsTheCardPaintedAnew_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("1x") << 1.0;
        QTest::newRow("2x") << 2.0;
    }

    void aCardPaintedIntoKeptMemoryIsTheCardPaintedAnew()
    {
        QFETCH(qreal, ratio);
        const QSize size(173, 61);
        // The half-transparent fill and the rounded corners are what make this card a good probe:
        // red left in the memory would show through the fill and in the corners.
        const auto card = [](QPainter &painter, QRect rect) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(20, 40, 200, 90));
            painter.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        };
        // The reference picture. Its size is in device pixels, 346 by 122 at ratio 2, while the
        // card is still drawn in logical ones.
        QPixmap fresh(size * ratio);
        fresh.setDevicePixelRatio(ratio);
        // A new QPixmap has undefined contents, so it has to be cleared before a translucent card
        // is drawn on it.
        fresh.fill(Qt::transparent);
        {
            // The block ends the painter before the pixmap is read.
            QPainter painter(&fresh);
            card(painter, QRect(QPoint(), size));
        }

        KeptCardPicture left;
        // Qt keeps the serial number of the pixmap's data in the upper 32 bits of the cache key
        // and a change counter in the lower ones. Shifting the counter away lets the same memory
        // be recognised after it has been painted again.
        const qint64 leftMemory =
            left.at(size, ratio, true, [](QPainter &painter, QRect rect) { painter.fillRect(rect, Qt::red); }).cacheKey() >> 32;
        // Must come before the second card asks for its picture: dropping is what makes this
        // memory available to it.
        left.drop();
        KeptCardPicture entering;
        const QPixmap &shown = entering.at(size, ratio, true, card);
        QCOMPARE(shown.cacheKey() >> 32, leftMemory);   // the memory was the left card's
        QCOMPARE(shown.devicePixelRatio(), ratio);
        QCOMPARE(shown.toImage(), fresh.toImage());
    }

    void keptMemoryIsBounded()
    {
        QList<KeptCardPicture> cards(30);
        // Thirty pictures of different heights, far more than the eight that may be kept. At four
        // bytes a pixel each takes about 1.2 to 1.3 MB, so eight of them stay below the 16 MB
        // limit and the count is the bound reached first.
        for (int i = 0; i < cards.size(); ++i)
            cards[i].at(QSize(1000, 300 + i), 1.0, true, [](QPainter &, QRect) {});
        // Destroying the cards gives up their pictures, which is when the limits apply.
        cards.clear();
        QVERIFY(KeptCardPicture::spareCount() <= 8);
        QVERIFY(KeptCardPicture::spareBytes() <= 16 * 1024 * 1024);
        // Without this check, keeping no memory at all would pass as well.
        QVERIFY(KeptCardPicture::spareCount() > 0);
    }

    void aPageClosedWhileItLoads()
    {
        backend->clearRoutes();
        // The delay holds the answer back long enough for the window to be destroyed in between.
        backend->on("GET", "/api/rovento/driver-acceptances/:id").delay(200ms).reply(200, acceptances(someOrders));
        openPage();
        // Makes sure the request has reached the server, so the page really closes in the middle
        // of a load.
        QVERIFY(backend->waitForRequests(1));
        window.reset();
        QVERIFY(!page);
        // The in-flight counter is static and outlives the page, so it can show that the load came
        // to its end after the page was gone.
        QVERIFY(waitUntil([] { return RoventoOrdersPageState::loadsInFlight() == 0; }));
    }
};

// Supplies main() with the application object that widgets need. The moc include below it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestDriverOrdersPage)
#include "tst_driver_orders_page.moc"
