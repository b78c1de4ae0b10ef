// The orders page and its sheets as views, in a shell with the desktop side panel: the cards
// the page shows for the fake backend's orders, filters, pins, the empty state and the error
// after a failed reload; a tap that marks the order read and opens its details; the details'
// sections and the seller form's save; the driver payment sheet; the revenue chart sheet and
// the live-location map sheet.
#include "config/api_config.h"
#include "shared/appearance/appearance_controller.h"
#include "modules/ravevidi/orders/driver_sections.h"
#include "modules/ravevidi/orders/filter_chips.h"
#include "modules/ravevidi/orders/live_location_state.h"
#include "modules/ravevidi/orders/order_card.h"
#include "modules/ravevidi/orders/order_details_sheet.h"
#include "modules/ravevidi/orders/order_details_state.h"
#include "modules/ravevidi/orders/pay_driver_sheet.h"
#include "modules/ravevidi/orders/pay_driver_state.h"
#include "modules/ravevidi/orders/revenue_chart_sheet.h"
#include "modules/ravevidi/pages/orders_page.h"
#include "platform/map/map_tile_loader.h"
#include "platform/map/map_view.h"
#include "shared/appearance/transform_effect.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/desktop_sheet_navigator.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card_list.h"
#include "shared/widgets/velkaro_swipe_action.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/navigation_helpers.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QScrollBar>
#include <QSet>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using Controller = PenviraDesktopSheetStackController;

namespace {

// Malformed text gives an empty object rather than an error, because QJsonDocument::fromJson
// returns a null document for it. A typo in one of the literals below therefore shows up as an
// order without fields, not as a parse failure.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// The tests pick these orders by position as well as by id, so their order matters: at(1) is order
// 2, the one with the driver strip, and at(3) is order 4. Orders 1 and 4 lack
// seller_info_completed and so form the default "needs info" list. Order 1 also lacks is_read and
// counts as new. Order 3 has only paid_at as its date, which the revenue chart test relies on.
const QJsonArray someOrders{
    parse(R"({"id": 1, "status": "pending", "username": "anna", "amount": 12.5, "created_at": "2024-03-05T10:00:00"})"),
    parse(R"({"id": 2, "status": "ready_for_pickup", "rovento": 1, "seller_info_completed": 1, "is_read": 1,
              "shipping_payment_status": "seller_pays", "shipping_cost": 14.5, "security_code": "PK-2",
              "items": [{"name": "Loaf", "quantity": 2, "price": 4.5, "pickup_address": "Mill 2"}]})"),
    parse(R"({"id": 3, "status": "delivered", "seller_info_completed": 1, "amount": 30, "paid_at": "2024-03-20T10:00:00"})"),
    parse(R"({"id": 4, "status": "accepted", "rovento": 1})"),
};

// Keeps the order of the list it is given, so comparing its result checks the sorting as well as
// the selection.
QStringList numbersOf(const QList<OrderCard *> &cards)
{
    QStringList numbers;
    for (const OrderCard *card : cards)
        numbers << card->look().number;
    return numbers;
}

// Which of the widgets it watches were painted.
class PaintWatch final : public QObject {
public:
    // Entries are only added, never removed, and the pointers serve purely as identities. A test
    // that wants to watch a second step needs a fresh watch.
    QSet<QObject *> painted;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Paint events are only noted. Returning false passes every event on, so the watched
        // widget still draws itself as usual.
        if (event->type() == QEvent::Paint)
            painted.insert(watched);
        return false;
    }
};

// The point is in the widget's own coordinates. A null point stands for the centre, so an explicit
// (0, 0) also clicks the centre. The widget is used without a check, so a lookup passed in here
// has to have succeeded.
void click(QWidget *widget, QPoint at = {})
{
    const QPoint point = at.isNull() ? widget->rect().center() : at;
    QTest::mouseClick(widget, Qt::LeftButton, {}, point);
}

} // namespace

// Each private slot is one test with its own server, settings and window: init() builds the server
// and settings, openPage() the window, and cleanup() takes them down. Tests that only draw cards
// never call openPage(), so window, navigator and page mean nothing there.
class TestOrdersPage : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;
    // Declared after the server so that it is destroyed first, the same order that cleanup()
    // follows by hand.
    std::unique_ptr<QWidget> window;
    Navigator *navigator = nullptr;
    // A plain pointer into the window's widgets. It dangles once cleanup() has reset the window,
    // until the next openPage() sets it again.
    OrdersPage *page = nullptr;

    // The page on the left of a shell, the side panel for its sheets on the right.
    void openPage(const QJsonArray &orders)
    {
        // The reply has to be in place before the page is built below, since the wait at the end
        // of this method is for the page's own first load.
        backend->on("GET", "/api/ravevidi/orders").reply(200, QJsonObject{{"success", true}, {"orders", orders}});
        NavigatorWindow shown(QSize(1400, 900));
        // The local NavigatorWindow ends with this method, so the window is moved into the fixture
        // to keep it open for the test.
        window = std::move(shown.window);
        navigator = shown.navigator;
        auto *shell = new QWidget;
        auto *row = new QHBoxLayout(shell);
        row->setContentsMargins(0, 0, 0, 0);
        page = new OrdersPage;
        // The stretch of 1 gives the page all the width that the side panel, added without
        // stretch, leaves over.
        row->addWidget(page, 1);
        row->addWidget(VelkaroBottomSheet::buildDesktopPanelHost(false, 560));
        navigator->push(std::make_unique<Route>(shell, RouteSettings{u"/main"_s, {}}));
        settle(*navigator);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Callers read cards right after this method, so it returns only when the first load has
        // ended. The load counts as ended on failure too, as only the loading flag is looked at.
        QVERIFY(waitUntil([&] { return !page->state()->_isLoading; }));
    }

    template<typename T>
    T *sheetOf()
    {
        T *found = nullptr;
        // QVERIFY expands to a plain return, which a function returning a pointer cannot contain,
        // hence the lambda without a result. Existing is not enough: the sheet must also be
        // visible, since clicks and visibility checks follow. After a timeout the result may be
        // null or a hidden sheet.
        [&] { QVERIFY(waitUntil([&] { return (found = window->findChild<T *>()) != nullptr && found->isVisible(); })); }();
        return found;
    }

    // Searches only the cards the page has at this moment, so the order must pass the current
    // filter and, in a long list, be scrolled near first. Otherwise the result is null. Cards are
    // reused for other orders, so look one up again after a filter change or a scroll instead of
    // keeping the pointer.
    OrderCard *cardNumbered(const QString &number)
    {
        for (OrderCard *card : page->cards()) {
            if (card->look().number == number)
                return card;
        }
        return nullptr;
    }

private slots:
    // Runs once for the whole class. The tile loader is shared and init() does not touch it, so
    // this setting holds for every test.
    void initTestCase()
    {
        // Map tiles stay in memory: nothing of a test run lands in the user's cache.
        MapTileLoader::shared().setDiskDirectory({});
    }
    // Runs before each test and before each row of a data-driven one. The settings are a shared
    // instance, so they are reset first and then fixed to known values. The expected texts depend
    // on these: "$12.50" on the currency and number format, "05.03.2024" on the date format.
    void init()
    {
        fakes = FakePlatform::install();
        fakes.clock->scale = 1.0;
        AppSettings::instance().resetForTesting();
        AppSettings::instance().selectedTheme = u"Light"_s;
        AppSettings::instance().roventoCurrency = u"USD"_s;
        AppSettings::instance().roventoNumberFormat = u"1,234.56"_s;
        AppSettings::instance().selectedDateFormat = u"dd.MM.yyyy"_s;
        // The server has to exist before the configuration below, which asks it for its origin.
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        // A development backend on this machine: the maps take their tiles from it too.
        ApiConfig::setDevelopmentBuildForTesting(true);
        ApiConfig::setCandidatesForTesting({}, {backend->origin()});
        ApiConfig::setBaseUrlForTesting(backend->origin());
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-123"_s);
    }
    // Runs after failed tests too. The window goes first, then the objects waiting on deleteLater,
    // and only then the server, so that widgets are torn down while the server they talk to still
    // exists. The short wait lets remaining events run before the next init().
    void cleanup()
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        backend.reset();
        QTest::qWait(20);
    }

    void cardsFiltersAndPins()
    {
        openPage(someOrders);
        // The default filter: the orders that still need information.
        QCOMPARE(numbersOf(page->cards()), (QStringList{u"#1"_s, u"#4"_s}));
        // The first card is order 1, whose amount of 12.5 and created_at of 2024-03-05 appear here
        // in the formats that init() fixed.
        OrderCard *first = page->cards().first();
        QCOMPARE(first->look().customer, u"@anna"_s);
        QCOMPARE(first->look().amount, u"$12.50"_s);
        QCOMPARE(first->look().date, u"05.03.2024"_s);
        // The sections enter once; afterwards nothing of the page is drawn aside any more.
        QVERIFY(waitUntil([&] { return page->findChildren<TransformEffect *>().isEmpty(); }));
        QVERIFY(first->look().isNew && first->look().needsInfo);
        // The badge counts the same two orders, 1 and 4, that the default list shows.
        QCOMPARE(page->findChild<FilterChip *>(u"filterChip_needs_info"_s)->badge(), 2);

        click(page->findChild<FilterChip *>(u"filterChip_all"_s));
        QCOMPARE(numbersOf(page->cards()), (QStringList{u"#1"_s, u"#2"_s, u"#3"_s, u"#4"_s}));
        QCOMPARE(fakes.haptics->events.last(), u"selection"_s);
        // Order 2 has the strip because it is a rovento order whose seller pays shipping; its
        // shipping_cost of 14.5 becomes the amount in the text. The look holds an optional text,
        // empty for order 1, which is why the next check tests it as a flag.
        QCOMPARE(*cardNumbered(u"#2"_s)->look().payDriver, u"Pay Driver · $14.50"_s);
        QVERIFY(!cardNumbered(u"#1"_s)->look().payDriver);

        // Pinning moves order 3 from third place to the front. Unpinning must put it back in its
        // old place, not merely drop the mark.
        page->state()->togglePin(u"3"_s);
        QCOMPARE(numbersOf(page->cards()).first(), u"#3"_s);
        QVERIFY(page->cards().first()->look().pinned);
        page->state()->togglePin(u"3"_s);
        QCOMPARE(numbersOf(page->cards()), (QStringList{u"#1"_s, u"#2"_s, u"#3"_s, u"#4"_s}));

        // A sheet's change to an order shows on its card at the next redraw.
        cardNumbered(u"#2"_s)->order()->setField(u"rovento"_s, 0);
        // Selecting the filter that is already active serves as the redraw: the list stays the
        // same, but the looks are taken anew.
        page->state()->selectFilter(u"all"_s);
        QVERIFY(!cardNumbered(u"#2"_s)->look().payDriver);

        // None of the sample orders is cancelled, so this filter is the way to an empty list while
        // the page still has orders loaded.
        click(page->findChild<FilterChip *>(u"filterChip_cancelled"_s));
        QVERIFY(page->cards().isEmpty());
        QVERIFY(page->findChild<QWidget *>(u"ordersEmpty"_s)->isVisible());
    }

    // The page keeps each order's look while nothing it shows changed: a change of the settings
    // reaches the cards in view and the cards of orders shown before, bound again later.
    void aSettingsChangeReachesCardsShownBefore()
    {
        openPage(someOrders);
        page->state()->selectFilter(u"all"_s);
        QCOMPARE(cardNumbered(u"#1"_s)->look().amount, u"$12.50"_s);
        // No sample order is cancelled, so at the moment the currency changes no card shows order
        // 1 or 2. Their looks were already made in dollars, and a look kept without regard to the
        // settings would come back unchanged.
        page->state()->selectFilter(u"cancelled"_s);
        AppSettings::instance().setRoventoCurrency(u"Euro"_s);
        page->state()->selectFilter(u"all"_s);
        // The euro amounts are the dollar ones times 0.92: 12.50 × 0.92 = 11.50 for the order and
        // 14.50 × 0.92 = 13.34 for the strip.
        QCOMPARE(cardNumbered(u"#1"_s)->look().amount, u"€11.50"_s);
        QCOMPARE(*cardNumbered(u"#2"_s)->look().payDriver, u"Pay Driver · €13.34"_s);
        // This second change happens while the cards are in view, the other case: they must follow
        // without a new filter selection.
        AppSettings::instance().setRoventoCurrency(u"Dollar"_s);
        QCOMPARE(cardNumbered(u"#1"_s)->look().amount, u"$12.50"_s);
        QCOMPARE(*cardNumbered(u"#2"_s)->look().payDriver, u"Pay Driver · $14.50"_s);
    }

    // A pooled card keeps its texts laid out between repaints; bound to another order (or made
    // wider) it draws exactly what a card that only ever showed that order draws.
    void aRecycledCardDrawsOnlyWhatItShowsNow_data()
    {
        QTest::addColumn<QJsonObject>("before");
        QTest::addColumn<QJsonObject>("after");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<int>("width");
        // Each row starts from a card that showed its "before" order unpinned, new and 600 wide. A
        // row then changes the order, the marks or the width, so a failing row name tells which
        // kind of leftover was drawn.
        const QJsonObject anna = someOrders.at(0).toObject();
        const QJsonObject strip = someOrders.at(1).toObject();
        QJsonObject longName = anna;
        longName.insert("username", u"a.customer.whose.name.is.far.too.long.for.the.card.of.this.order"_s);
        QTest::newRow("another order") << anna << someOrders.at(2).toObject() << false << true << 600;
        QTest::newRow("a name cut short") << anna << longName << false << true << 600;
        QTest::newRow("read and pinned") << anna << anna << true << false << 600;
        QTest::newRow("with the strip") << anna << strip << false << false << 600;
        // The order is the same on both sides and only the width grows from 600 to 900. A name cut
        // short for the narrow card must be laid out again to use the added room.
        QTest::newRow("wider") << longName << longName << false << true << 900;
    }
    void aRecycledCardDrawsOnlyWhatItShowsNow()
    {
        QFETCH(QJsonObject, before);
        QFETCH(QJsonObject, after);
        QFETCH(bool, pinned);
        QFETCH(bool, isNew);
        QFETCH(int, width);
        const auto first = std::make_shared<MerchantOrderRecord>(before);
        const auto second = std::make_shared<MerchantOrderRecord>(after);
        OrderCard recycled;
        recycled.resize(600, OrderCard::heightFor(*first));
        recycled.setOrder(first, OrderCard::lookOf(*first, false, true));
        (void)recycled.grab();   // its texts laid out for the first order
        // The reused card gets its order first and its size second, the fresh card below the other
        // way round. The images must match all the same, so drawing may not depend on which came
        // first.
        recycled.setOrder(second, OrderCard::lookOf(*second, pinned, isNew));
        recycled.resize(width, OrderCard::heightFor(*second));
        OrderCard fresh;
        fresh.resize(width, OrderCard::heightFor(*second));
        fresh.setOrder(second, OrderCard::lookOf(*second, pinned, isNew));
        // Compares whole images pixel by pixel, so a leftover anywhere on the card fails, not just
        // a wrong text.
        QCOMPARE(recycled.grab().toImage(), fresh.grab().toImage());
    }

    // Cards share the lines they lay out: a card drawn from lines another card laid out (at
    // another width, in the bolder face of a new order, at another text size) draws exactly what
    // it draws alone.
    void aCardDrawsFromSharedLinesWhatItDrawsAlone_data()
    {
        QTest::addColumn<QJsonObject>("order");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<int>("otherWidth");
        QTest::addColumn<bool>("otherIsNew");
        QTest::addColumn<QString>("otherTextSize");
        const QJsonObject anna = someOrders.at(0).toObject();
        QJsonObject longName = anna;
        longName.insert("username", u"a.customer.whose.name.is.far.too.long.for.the.card.of.this.order"_s);
        const QString usual = u"Medium"_s;
        // The first width and newness describe the card under test. The "other" values describe
        // the card that lays out the shared lines before it.
        QTest::newRow("a name cut short, after it whole") << longName << 320 << true << 900 << true << usual;
        QTest::newRow("a whole name, after it cut short") << longName << 900 << true << 320 << true << usual;
        QTest::newRow("read, after new") << anna << 600 << false << 600 << true << usual;
        QTest::newRow("new, after read") << anna << 600 << true << 600 << false << usual;
        QTest::newRow("the strip, after a narrower one") << someOrders.at(1).toObject() << 600 << false << 360 << false << usual;
        QTest::newRow("after the largest text size") << anna << 600 << true << 600 << true << u"Extra Large"_s;
    }
    void aCardDrawsFromSharedLinesWhatItDrawsAlone()
    {
        QFETCH(QJsonObject, order);
        QFETCH(int, width);
        QFETCH(bool, isNew);
        QFETCH(int, otherWidth);
        QFETCH(bool, otherIsNew);
        QFETCH(QString, otherTextSize);
        const auto record = std::make_shared<MerchantOrderRecord>(order);
        // Each call draws with a new card that is gone afterwards. Whatever carries over from one
        // call to the next therefore comes from the shared lines and not from the card itself.
        const auto drawn = [&record](int cardWidth, bool cardIsNew) {
            OrderCard card;
            card.resize(cardWidth, OrderCard::heightFor(*record));
            card.setOrder(record, OrderCard::lookOf(*record, false, cardIsNew));
            return card.grab().toImage();
        };
        // Clearing the lines makes the reference image start from nothing. They are cleared a
        // second time below so that the other card, and not this one, is the first to lay them
        // out.
        OrderCard::forgetShapedLines();
        const QImage alone = drawn(width, isNew);
        OrderCard::forgetShapedLines();
        AppSettings::instance().setRoventoTextSize(otherTextSize);
        AppearanceController::instance().apply();
        const QImage other = drawn(otherWidth, otherIsNew);
        // The text size goes back before the last drawing, because the reference was drawn at the
        // usual size. It also keeps the larger size from reaching later tests: init() resets the
        // settings but does not apply the appearance again.
        AppSettings::instance().setRoventoTextSize(u"Medium"_s);
        AppearanceController::instance().apply();
        // Guards the row itself: if the other card looked the same as the reference, the
        // comparison that follows would prove nothing about the shared lines.
        QVERIFY(other != alone);
        QCOMPARE(drawn(width, isNew), alone);
    }

    // At the largest text size every chip keeps its whole label: the row scrolls sideways
    // instead of squeezing them ("eeds Info").
    void filterChipsKeepTheirLabelsAtTheLargestTextSize()
    {
        openPage(someOrders);
        AppSettings::instance().setRoventoTextSize(u"Extra Large"_s);
        AppearanceController::instance().apply();
        const auto chips = page->findChildren<FilterChip *>();
        // The count matters for the check below, since all_of is true for an empty list and would
        // pass if no chip were found.
        QCOMPARE(chips.size(), 6);
        // Polled rather than checked once, because the layout may give the chips their new sizes
        // only after apply() has returned.
        QVERIFY(waitUntil([&] {
            return std::all_of(chips.cbegin(), chips.cend(), [](const FilterChip *chip) {
                return chip->width() >= chip->sizeHint().width() && chip->height() > 34;
            });
        }));
        AppSettings::instance().setRoventoTextSize(u"Medium"_s);
        AppearanceController::instance().apply();
    }

    void aBusyMerchantsListMakesCardsOnlyForWhatIsInView()
    {
        QJsonArray many;
        // All orders have their seller information, so the default filter would hide them; the
        // tests below switch to "all" for that reason. Ids start at 1 while rows start at 0, so
        // row 2600 holds order 2601.
        for (int i = 1; i <= 3000; ++i)
            many.append(QJsonObject{{"id", i}, {"status", "pending"}, {"is_read", 0}, {"seller_info_completed", 1},
                                    {"username", u"buyer%1"_s.arg(i)}});
        backend->on("PATCH", "/api/ravevidi/orders/:id/read").reply(200, QJsonObject{{"success", true}});
        openPage(many);
        page->state()->selectFilter(u"all"_s);
        QCOMPARE(page->shownOrders().size(), 3000);
        // The limit is far below 3000 so that it fails if cards are made per order, yet leaves
        // room for more cards than are exactly in view.
        QVERIFY2(page->findChildren<OrderCard *>().size() < 30, qPrintable(QString::number(page->findChildren<OrderCard *>().size())));

        // Far down, a swipe pins the order it was made on, though its card showed others before.
        page->scrollArea()->scrollToRow(2600);
        // The row is looked up through the record instead of assuming that list position and row
        // are equal, which would stop being true with a pin or another filter.
        const int row = int(page->shownOrders().indexOf(page->state()->_orders.at(2600)));
        auto *swipe = qobject_cast<VelkaroSwipeAction *>(page->scrollArea()->rowWidgetAt(row));
        QVERIFY(swipe);
        QWidget *target = swipe->row();
        const QPoint start = target->rect().center();
        QTest::mousePress(target, Qt::LeftButton, {}, start);
        // Ten moves of 15 pixels, 20 ms apart, drag 150 pixels to the right. The steps give the
        // gesture a course to follow, where a single jump would be only a press and a release.
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(target, start + QPoint(step * 15, 0), 20);
        QTest::mouseRelease(target, Qt::LeftButton, {}, start + QPoint(150, 0));
        QVERIFY(page->state()->_pinnedOrderIds.contains(u"2601"_s));
        QCOMPARE(page->shownOrders().first()->idText(), u"2601"_s);

        // A tap opens the order under it.
        page->scrollArea()->scrollToRow(2900);
        // Order 2900 is at row 2899, one above the row scrolled to. The pin did not shift it:
        // order 2601 left its place above and came back at the front, also above.
        OrderCard *card = cardNumbered(u"#2900"_s);
        QVERIFY(card);
        click(card, QPoint(60, 30));
        QVERIFY(waitUntil([&] { return !backend->requests(QByteArrayView("PATCH"), u"/api/ravevidi/orders/2900/read"_s).isEmpty(); }));
        auto *sheet = sheetOf<OrderDetailsSheet>();
        QCOMPARE(sheet->findChild<VelkaroText *>(u"orderNumber"_s)->text(), u"#2900"_s);
    }

    // A wheel step moves what the list shows and paints only the strip it uncovers: the cards
    // that stay in view are not painted again.
    void aScrollStepPaintsOnlyTheStripItUncovers()
    {
        QJsonArray many;
        for (int i = 1; i <= 200; ++i)
            many.append(QJsonObject{{"id", i}, {"status", "pending"}, {"is_read", 1}, {"seller_info_completed", 1},
                                    {"username", u"buyer%1"_s.arg(i)}});
        openPage(many);
        page->state()->selectFilter(u"all"_s);
        VelkaroCardList *list = page->scrollArea();
        list->scrollToRow(100);
        // Lets the repaints caused by the jump to row 100 finish before the watch is installed, or
        // they would be counted as part of the small step.
        QTest::qWait(50);
        PaintWatch watch;
        const QList<OrderCard *> cards = page->cards();
        for (OrderCard *card : cards)
            card->installEventFilter(&watch);
        QScrollBar *bar = list->verticalScrollBar();
        bar->setValue(bar->value() + 24);
        // The first paint shows that the step has been drawn. The further wait gives surplus
        // paints time to arrive, since those are what the test is looking for.
        QVERIFY(waitUntil([&] { return !watch.painted.isEmpty(); }));
        QTest::qWait(50);
        // Raising the scroll bar by 24 moves the content up by 24 pixels, so the uncovered strip
        // is the bottom 24 pixels of the viewport.
        const QRect strip(0, list->viewport()->height() - 24, list->viewport()->width(), 24);
        int inView = 0;
        for (OrderCard *card : cards) {
            const QRect shown(card->mapTo(list->viewport(), QPoint()), card->size());
            inView += shown.intersects(list->viewport()->rect()) ? 1 : 0;
            // Works in both directions: a card touching the strip must have been painted, and a
            // card outside it must not. Positions are read after the step, so they match what was
            // painted.
            QCOMPARE(watch.painted.contains(card), shown.intersects(strip));
        }
        // Without several cards in view the comparison above could hold for lack of cards to
        // repaint.
        QVERIFY2(inView > 4, qPrintable(QString::number(inView)));
    }

    // A reload that changed nothing keeps the records, measures nothing again, and the cards in
    // view go on showing the same orders; a read mark still reaches its card.
    void aReloadThatChangedNothingKeepsRecordsAndHeights()
    {
        openPage(someOrders);
        page->state()->selectFilter(u"all"_s);
        const OrderList shown = page->shownOrders();
        const QList<OrderCard *> cards = page->cards();
        // A running count of how often the list asked for a row's height. Taken before the reload,
        // it reveals any measuring done later, even when the heights come out the same.
        const int heights = page->scrollArea()->heightQueries();
        bool finished = false;
        // Connected before the reload starts so that the signal cannot be missed.
        const QMetaObject::Connection done =
            connect(page->state(), &OrdersPageState::loadFinished, this, [&] { finished = true; });
        page->state()->_loadOrders();
        // The outcome is stored and checked only after the disconnect. A QVERIFY here would return
        // on a timeout and leave the connection behind with a reference to the local flag.
        const bool reloaded = waitUntil([&] { return finished; });
        disconnect(done);
        QVERIFY(reloaded);
        QCOMPARE(page->shownOrders(), shown);
        QCOMPARE(page->cards(), cards);
        QCOMPARE(page->scrollArea()->heightQueries(), heights);
        for (OrderCard *card : cards)
            QVERIFY(shown.contains(card->order()));

        OrderCard *first = cardNumbered(u"#1"_s);
        QVERIFY(first->look().isNew);
        backend->on("PATCH", "/api/ravevidi/orders/1/read").reply(200, QJsonObject{{"success", true}});
        page->state()->_markOrderRead(first->order());
        // Checked without waiting: the mark shows at once, before the server has answered. The
        // request itself is awaited at the end.
        QVERIFY(!cardNumbered(u"#1"_s)->look().isNew);
        QCOMPARE(page->scrollArea()->heightQueries(), heights);
        QVERIFY(waitUntil([&] { return !backend->requests(QByteArrayView("PATCH"), u"/api/ravevidi/orders/1/read"_s).isEmpty(); }));
    }

    void aFailedReloadKeepsTheCardsAndSaysSo()
    {
        openPage(someOrders);
        // Registering the same route again replaces the earlier reply, so the page that has just
        // loaded meets a 500 on its next request.
        backend->on("GET", "/api/ravevidi/orders").reply(500, QJsonObject{});
        page->state()->_loadOrders();
        QVERIFY(waitUntil([&] { return !page->state()->_loadError.isEmpty(); }));
        // The two cards are orders 1 and 4 of the default filter, still there from the load that
        // succeeded.
        QCOMPARE(page->cards().size(), 2);
        auto *error = page->findChild<VelkaroText *>(u"loadError"_s);
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), u"Failed to load orders: Server error: 500"_s);
        backend->on("GET", "/api/ravevidi/orders").reply(200, QJsonObject{{"success", true}, {"orders", someOrders}});
        click(page->findChild<VelkaroButton *>(u"retryLoad"_s));
        QVERIFY(waitUntil([&] { return page->state()->_loadError.isEmpty(); }));
        QVERIFY(!error->isVisible());
    }

    void aTapMarksTheOrderReadAndOpensIt()
    {
        backend->on("PATCH", "/api/ravevidi/orders/:id/read").reply(200, QJsonObject{{"success", true}});
        openPage(someOrders);
        OrderCard *card = cardNumbered(u"#1"_s);
        // A spot near the card's top left corner. Where on the card a tap lands matters, as a card
        // with the driver strip opens the payment sheet from there.
        click(card, QPoint(60, 30));
        QVERIFY(waitUntil([&] { return !backend->requests(QByteArrayView("PATCH"), u"/api/ravevidi/orders/1/read"_s).isEmpty(); }));
        QVERIFY(!cardNumbered(u"#1"_s)->look().isNew);
        auto *sheet = sheetOf<OrderDetailsSheet>();
        QCOMPARE(sheet->findChild<VelkaroText *>(u"orderNumber"_s)->text(), u"#1"_s);
        // Pending without the flag: the seller form of a self-shipped order, no shipping card.
        QVERIFY(sheet->findChild<QWidget *>(u"sellerInfoForm"_s));
        QVERIFY(!sheet->findChild<QWidget *>(u"shippingMethod"_s));
        QVERIFY(sheet->findChild<QWidget *>(u"customerSection"_s));
        QCOMPARE(sheet->findChild<VelkaroText *>(u"totalAmount"_s)->text(), u"$12.50"_s);
    }

    void theSellerFormSavesAndCloses()
    {
        backend->on("PUT", "/api/ravevidi/orders/:id").reply(200, QJsonObject{{"success", true}});
        openPage(someOrders);
        // Position 3 is order 4, accepted and a rovento order without seller information. That
        // combination brings both the form and the shipping card, unlike order 1, which gets the
        // form alone.
        auto *state = new OrderDetailsState(page->state(), page->state()->_orders.at(3));
        VelkaroBottomSheet::show(page, new OrderDetailsSheet(state));
        auto *sheet = sheetOf<OrderDetailsSheet>();
        QVERIFY(sheet->findChild<QWidget *>(u"sellerInfoForm"_s));
        QVERIFY(sheet->findChild<QWidget *>(u"shippingMethod"_s));
        // The two dates are put straight into the form, in the dd.MM.yyyy format chosen in init().
        // The batch number is typed instead, to check that the field writes into the form as the
        // user types.
        state->form.bestBefore = u"05.03.2026"_s;
        state->form.productionDate = u"01.03.2026"_s;
        auto *batch = sheet->findChild<VelkaroTextField *>(u"batchNumberField"_s);
        QTest::keyClicks(batch->lineEdit(), u"B-9"_s);
        QCOMPARE(state->form.batchNumber, u"B-9"_s);
        click(sheet->findChild<VelkaroButton *>(u"saveSellerInfo"_s));
        QVERIFY(waitUntil([&] { return !backend->requests(QByteArrayView("PUT"), u"/api/ravevidi/orders/4"_s).isEmpty(); }));
        // Saving the information also moves the order on: it was "accepted" when loaded and is
        // sent as "ready_for_pickup".
        QCOMPARE(backend->requests(QByteArrayView("PUT"), u"/api/ravevidi/orders/4"_s).first().jsonObject().value("status"_L1),
                 QJsonValue(u"ready_for_pickup"_s));
        QVERIFY(waitUntil([] { return Controller::instance().count() == 0; }));
    }

    void readyForPickupShowsProgressAndCode()
    {
        openPage(someOrders);
        // Position 1 is order 2, whose security code, pickup address and item fill the sections
        // checked below.
        auto *state = new OrderDetailsState(page->state(), page->state()->_orders.at(1));
        VelkaroBottomSheet::show(page, new OrderDetailsSheet(state));
        auto *sheet = sheetOf<OrderDetailsSheet>();
        QVERIFY(sheet->findChild<QWidget *>(u"orderProgress"_s));
        QCOMPARE(sheet->findChild<VelkaroText *>(u"securityCodeText"_s)->text(), u"PK-2"_s);
        QVERIFY(sheet->findChild<QWidget *>(u"pickupSection"_s));
        QVERIFY(sheet->findChild<QWidget *>(u"itemsSection"_s));
        // The pill under the code shows its whole caption.
        for (VelkaroText *caption : sheet->findChild<VelkaroTap *>(u"enlargeQr"_s)->findChildren<VelkaroText *>()) {
            QVERIFY2(caption->width() >= caption->sizeHint().width(), qPrintable(caption->text()));
            QVERIFY2(caption->height() >= caption->sizeHint().height(), qPrintable(caption->text()));
        }
        // Opening the enlarged code adds a tab of its own.
        click(sheet->findChild<VelkaroTap *>(u"enlargeQr"_s));
        QVERIFY(waitUntil([] { return Controller::instance().count() == 2; }));
    }

    void payingTheDriverFromTheCard()
    {
        backend->on("GET", "/api/ravevidi/payment-methods")
            .reply(200, parse(R"({"success": true, "methods": [{"id": 7, "type": "card", "label": "Visa", "detail": "•••• 4242"}]})"));
        backend->on("POST", "/api/rovento/orders/:id/pay-shipping").reply(200, QJsonObject{{"success", true}});
        openPage(someOrders);
        page->state()->selectFilter(u"all"_s);
        OrderCard *card = cardNumbered(u"#2"_s);
        // The click goes to the strip and not to the card's centre, because the strip opens the
        // payment sheet while a tap elsewhere opens the details.
        click(card, card->payDriverRect().center());
        QCOMPARE(fakes.haptics->events.last(), u"medium"_s);
        auto *sheet = sheetOf<PayDriverSheet>();
        // The rows for the payment methods come from the server, so method_7 can be looked up only
        // after the load.
        QVERIFY(waitUntil([&] { return sheet->state()->loaded; }));
        QCOMPARE(sheet->findChild<VelkaroText *>(u"shippingCost"_s)->text(), u"$14.50"_s);
        QCOMPARE(sheet->payButton()->label(), u"Pay from Zarell Wallet"_s);
        click(sheet->findChild<QWidget *>(u"method_7"_s));
        QCOMPARE(sheet->payButton()->label(), u"Pay with selected method"_s);
        click(sheet->payButton());
        QVERIFY(waitUntil([] { return Controller::instance().count() == 0; }));
        const auto posts = backend->requests(QByteArrayView("POST"), u"/api/rovento/orders/2/pay-shipping"_s);
        QCOMPARE(posts.size(), 1);
        // The server names the method with the number 7, but the payment sends the id as text.
        QCOMPARE(posts.first().jsonObject().value("payment_method_id"_L1), QJsonValue(u"7"_s));
    }

    void twoTapsAndTwoPressesPayTheDriverOnce()
    {
        backend->on("GET", "/api/ravevidi/payment-methods").reply(200, parse(R"({"success": true, "methods": []})"));
        // The delay keeps the first payment under way for 200 ms, so that the second press below
        // falls before the answer.
        backend->on("POST", "/api/rovento/orders/:id/pay-shipping").delay(200ms).reply(200, QJsonObject{{"success", true}});
        openPage(someOrders);
        page->state()->selectFilter(u"all"_s);
        OrderCard *card = cardNumbered(u"#2"_s);
        click(card, card->payDriverRect().center());
        auto *sheet = sheetOf<PayDriverSheet>();
        // Another sheet comes on top; a second tap on the strip brings the open payment sheet
        // forward instead of opening another.
        VelkaroBottomSheet::show(page, new QWidget);
        QVERIFY(waitUntil([] { return Controller::instance().count() == 2 && Controller::instance().selectedIndex() == 1; }));
        click(cardNumbered(u"#2"_s), cardNumbered(u"#2"_s)->payDriverRect().center());
        // Index 0 is the payment sheet, opened first. The count stays at 2 and only the selection
        // moves, which tells bringing forward apart from opening anew.
        QVERIFY(waitUntil([] { return Controller::instance().selectedIndex() == 0; }));
        QCOMPARE(window->findChildren<PayDriverSheet *>().size(), 1);
        QCOMPARE(Controller::instance().count(), 2);
        QVERIFY(waitUntil([&] { return sheet->state()->loaded; }));
        click(sheet->payButton());
        click(sheet->payButton());
        // Only the payment sheet closes after paying; the one left is the plain widget shown on
        // top of it earlier.
        QVERIFY(waitUntil([] { return Controller::instance().count() == 1; }));
        // Paid: the strip opens nothing more, and nothing more is sent.
        click(cardNumbered(u"#2"_s), cardNumbered(u"#2"_s)->payDriverRect().center());
        QCoreApplication::processEvents();
        QCOMPARE(Controller::instance().count(), 1);
        QCOMPARE(backend->requests(QByteArrayView("POST"), u"/api/rovento/orders/2/pay-shipping"_s).size(), 1);
    }

    void twoTapsAndTwoConfirmationsPayTheWaitingChargesOnce()
    {
        backend->on("POST", "/api/ravevidi/orders/:id/pay-waiting-charges").delay(200ms).reply(200, QJsonObject{{"success", true}});
        const QJsonArray orders{parse(R"({"id": 6, "status": "delivered", "seller_info_completed": 1, "amount": 10,
                                         "seller_waiting_charges": 2, "buyer_waiting_charges": 1.5})")};
        openPage(orders);
        auto *state = new OrderDetailsState(page->state(), page->state()->_orders.first());
        VelkaroBottomSheet::show(page, new OrderDetailsSheet(state));
        auto *sheet = sheetOf<OrderDetailsSheet>();
        // Looked up afresh on each use, because the details drop the button once the charges are
        // paid. A kept pointer could outlive it, while the lookup simply gives null.
        const auto payButton = [&] { return sheet->findChild<VelkaroButton *>(u"payWaitingCharges"_s); };
        QVERIFY(payButton());
        click(payButton());
        QVERIFY(waitUntil([&] { return window->findChild<QWidget *>(u"waitingTransferConfirmation"_s); }));
        QCOMPARE(Controller::instance().count(), 2);
        click(payButton());   // the confirmation is already open: no second one
        // Gives a second confirmation the chance to open before the sheets are counted, so that
        // the check does not pass merely by being early.
        QCoreApplication::processEvents();
        QCOMPARE(Controller::instance().count(), 2);
        QWidget *confirmation = window->findChild<QWidget *>(u"waitingTransferConfirmation"_s);
        click(confirmation->findChild<VelkaroButton *>(u"confirmTransfer"_s));
        QVERIFY(waitUntil([&] { return Controller::instance().count() == 1; }));
        // While the transfer runs, and once it went through, the card's button opens no confirmation.
        if (VelkaroButton *again = payButton())
            click(again);
        QCoreApplication::processEvents();
        QCOMPARE(Controller::instance().count(), 1);
        // Waits for both conditions: the order carries the paid mark and the transfer is no longer
        // running. Either alone could be seen in the middle of the change.
        QVERIFY(waitUntil([&] { return state->displayed()->waitingChargesPaid() && !state->isPayingWaitingCharges(); }));
        QVERIFY(waitUntil([&] { return sheet->findChild<VelkaroText *>(u"waitingPill"_s)
                                       && sheet->findChild<VelkaroText *>(u"waitingPill"_s)->text() == u"Paid"_s; }));
        QVERIFY(!payButton());
        QCOMPARE(backend->requests(QByteArrayView("POST"), u"/api/ravevidi/orders/6/pay-waiting-charges"_s).size(), 1);
    }

    void theRevenueChart()
    {
        // Set before the page is built, because the chart's periods end at the current day. All
        // the dates expected below follow from 31 March 2024.
        fakes.clock->current = QDateTime(QDate(2024, 3, 31), QTime(12, 0));
        openPage(someOrders);
        page->_showRevenueChart();
        auto *sheet = sheetOf<RevenueChartSheet>();
        // 1M: only the delivered order of 20 March counts.
        QCOMPARE(sheet->totalText(), u"$30.00"_s);
        // One month back from 31 March falls on 29 February, the last day of that month in 2024.
        // With both ends counted that is 1 + 31 = 32 days. The labels name the first, the middle
        // and the last day: 16 days after 29 February is 16 March.
        QCOMPARE(sheet->series().size(), 32);
        QCOMPARE(sheet->dateLabels(), (QStringList{u"29.2"_s, u"16.3"_s, u"31.3"_s}));
        QCOMPARE(sheet->trendText(), u"100.0%"_s);
        // With a single counted order the peak equals the total.
        QCOMPARE(sheet->figureTexts().at(1), u"PEAK: $30.00"_s);
        // The week before 31 March begins on 24 March, after the order of the 20th. A period
        // without revenue gives an empty series and no labels, not a row of zeros.
        sheet->setPeriod(u"1W"_s);
        QCOMPARE(sheet->totalText(), u"$0.00"_s);
        QVERIFY(sheet->series().isEmpty());
        QVERIFY(sheet->dateLabels().isEmpty());
    }

    void theLiveLocationSheet()
    {
        QImage tile(256, 256, QImage::Format_RGB32);
        tile.fill(Qt::lightGray);
        QByteArray png;
        QBuffer buffer(&png);
        // QImage::save opens the buffer itself for writing, so it needs no open() here. The bytes
        // land in png.
        tile.save(&buffer, "PNG");
        backend->on("GET", "/tiles/*").replyRaw(200, png, "image/png");
        // The latitude comes as text and the longitude as a number on purpose: the checks below
        // expect 48.1 as a number either way.
        backend->on("GET", "/api/ravevidi/orders/:id/driver-location")
            .reply(200, parse(R"({"success": true, "location": {"latitude": "48.1", "longitude": 11.5}})"));
        openPage({});
        // The page has no orders at all here. The sheet works from the id it is given and does not
        // need the order in the list.
        _showLiveLocationModal(page, u"3"_s);
        auto *sheet = sheetOf<LiveLocationSheet>();
        QVERIFY(sheet->map());
        QVERIFY(waitUntil([&] { return sheet->state()->lastUpdate.has_value(); }));
        QCOMPARE(sheet->state()->latitude, 48.1);
        QCOMPARE(sheet->map()->markers().size(), 1);
        QCOMPARE(sheet->map()->markers().first().point.latitude, 48.1);
        // Refreshing is still on after the first position has arrived, so the sheet goes on
        // following the driver rather than stopping at one answer.
        QVERIFY(sheet->state()->isRefreshing());
        QVERIFY(sheet->findChild<VelkaroText *>(u"liveStatus"_s)->text().endsWith(u"s ago"_s));
        // The map has its tiles from the backend.
        QVERIFY(waitUntil([] { return !MapTileLoader::shared().isBusy(); }));
    }
};

// The test class is declared in this source file, so the moc output has to be included here, after
// the class, for its slots to be found and linked.
QTEST_MAIN(TestOrdersPage)
#include "tst_orders_page.moc"
