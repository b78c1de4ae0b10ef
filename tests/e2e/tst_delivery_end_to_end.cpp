// One delivery end to end: a merchant and a driver, each with a session, preferences and
// secure store of their own, carry one order through the development server's routes, served
// in-process, with the real state classes of both sides and nothing faked between them.
//
// Both sides live in this one process, and the pages read the token anew from the platform's
// secure store before each request. So one side acts at a time: `act` waits until the other
// side's requests have ended, stops the other side's timers (its polls), then installs the
// acting side's stores and settings and starts its own timers again. No poll of a resting side
// can send under the wrong token; after every step the request log proves it (each route
// family went out with its own side's token only).
#include "modules/ravevidi/orders/order_details_state.h"
#include "modules/ravevidi/orders/orders_page_state.h"
#include "modules/ravevidi/orders/order_rules.h"
#include "modules/ravevidi/orders/order_details_sheet.h"
#include "modules/ravevidi/orders/pay_driver_state.h"
#include "modules/rovento/map/maps_page_state.h"
#include "modules/rovento/navigation/navigation_modal_state.h"
#include "modules/rovento/orders/orders_page_state.h"
#include "config/routing_service.h"
#include "platform/location.h"
#include "platform/qr_scanner.h"
#include "shared/navigation/route_result.h"
#include "shared/widgets/qr_code_view.h"
#include "support/fake_qr_scanning.h"
#include "core/json/json_fields.h"
#include "platform/platform.h"
#include "routes/delivery_market.h"
#include "routes/driver_auction_store.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "support/dev_server_fixture.h"
#include "support/task_result.h"

#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace Qt::Literals::StringLiterals;

// A check of a step: a failure names the step, what was expected and what each side showed.
#define EXPECT_STEP(condition, what)                                                                \
    do {                                                                                            \
        if (!(condition))                                                                           \
            QFAIL(qPrintable(failure(what)));                                                       \
    } while (false)
// A helper that checks on its own: the test ends with its failure.
#define CHECKED(call)                                                                               \
    do {                                                                                            \
        call;                                                                                       \
        if (QTest::currentTestFailed())                                                             \
            return;                                                                                 \
    } while (false)

namespace {

// The platform's stores, handed on to the side that acts.
class SidePreferences final : public PreferenceStore {
public:
    PreferenceStore *current = nullptr;
    std::optional<QString> string(const QString &key) const override { return current->string(key); }
    std::optional<bool> boolean(const QString &key) const override { return current->boolean(key); }
    std::optional<qint64> integer(const QString &key) const override { return current->integer(key); }
    std::optional<double> real(const QString &key) const override { return current->real(key); }
    std::optional<QStringList> stringList(const QString &key) const override { return current->stringList(key); }
    bool contains(const QString &key) const override { return current->contains(key); }
    QStringList keys() const override { return current->keys(); }
    void setString(const QString &key, const QString &value) override { current->setString(key, value); }
    void setBoolean(const QString &key, bool value) override { current->setBoolean(key, value); }
    void setInteger(const QString &key, qint64 value) override { current->setInteger(key, value); }
    void setReal(const QString &key, double value) override { current->setReal(key, value); }
    void setStringList(const QString &key, const QStringList &value) override { current->setStringList(key, value); }
    void remove(const QString &key) override { current->remove(key); }
    void clear() override { current->clear(); }
};

class SideSecrets final : public SecureStore {
public:
    SecureStore *current = nullptr;
    QCoro::Task<SecretResult> read(QString key) override { co_return co_await current->read(std::move(key)); }
    QCoro::Task<SecretResult> write(QString key, QString value) override
    {
        co_return co_await current->write(std::move(key), std::move(value));
    }
    QCoro::Task<SecretResult> remove(QString key) override { co_return co_await current->remove(std::move(key)); }
    QCoro::Task<SecretResult> clear() override { co_return co_await current->clear(); }
};

// One signed-in user: its stores, its token, the states that act for it and whether any of
// their requests still runs.
struct Side {
    explicit Side(QString sideName) : name(std::move(sideName)) {}
    QString name;
    FakePreferenceStore preferences;
    FakeSecureStore secrets;
    QString token;
    QList<QPointer<QObject>> states;
    std::function<bool()> idle = [] { return true; };
    QList<QPointer<QTimer>> paused;
};

// Which side a request belongs to, by its route.
bool isMerchantRoute(const FakeRequest &request)
{
    return request.path.startsWith(u"/api/ravevidi/"_s) || request.path.endsWith(u"/pay-shipping"_s);
}

} // namespace

class TestDeliveryEndToEnd : public QObject {
    Q_OBJECT

private:
    DevServerFixture dev;
    SidePreferences *preferences = nullptr;
    SideSecrets *secrets = nullptr;
    Side merchant{u"merchant"_s};
    Side driver{u"driver"_s};
    Side *acting = nullptr;
    QString m_step;
    qsizetype m_stepFirstRequest = 0;

    std::unique_ptr<OrdersPageState> desk;
    std::unique_ptr<OrderDetailsState> sheet;
    std::unique_ptr<RoventoMapsPageState> map;
    std::unique_ptr<RoventoOrdersPageState> driverOrders;
    std::unique_ptr<NavigationModalState> navigation;
    FakeQrScanning *cameras = nullptr;
    int scannerSheetsOpen = 0;
    qsizetype deskLoadsFinished = 0;
    qsizetype tripChecksAtCompletion = -1;

    static inline const QString orderId = u"7102"_s;

    // --- the two sessions ---------------------------------------------------------------------

    void act(Side &side)
    {
        if (acting == &side)
            return;
        if (acting) {
            Side &resting = *acting;
            QVERIFY2(waitUntil(resting.idle), qPrintable(m_step + u": the "_s + resting.name + u"'s requests did not end"_s));
            for (const QPointer<QObject> &state : std::as_const(resting.states)) {
                if (!state)
                    continue;
                for (QTimer *timer : state->findChildren<QTimer *>()) {
                    if (timer->isActive()) {
                        timer->stop();
                        resting.paused << timer;
                    }
                }
            }
        }
        preferences->current = &side.preferences;
        secrets->current = &side.secrets;
        acting = &side;
        const SessionResult loaded = resultOf(AppSettings::instance().loadUserData());
        QVERIFY2(loaded.ok, qPrintable(loaded.error));
        for (const QPointer<QTimer> &timer : std::exchange(side.paused, {})) {
            if (timer)
                timer->start();
        }
    }

    // Signs `user` in on `side` as the sign-in page leaves it: the session and the handle.
    void signIn(Side &side, const QString &user)
    {
        act(side);
        const QJsonObject account = *dev.seed().findAccount(user);
        side.token = dev.tokenOf(user);
        const SessionResult stored = resultOf(AppSettings::instance().setUserData(
            account.value("email"_L1).toString(), account.value("name"_L1).toString(), side.token,
            QString::number(account.value("id"_L1).toInteger()), account.value("userType"_L1).toString(),
            u"email"_s));
        QVERIFY2(stored.ok, qPrintable(stored.error));
        side.preferences.setString(u"username"_s, user);
    }

    // --- steps ---------------------------------------------------------------------------------

    void step(const QString &name)
    {
        checkTokens();
        m_step = name;
        m_stepFirstRequest = dev.server().requests().size();
    }

    // What each side shows of the order now, for a failure's message.
    QString sides() const
    {
        QString shown = u"merchant: "_s;
        if (!desk) {
            shown += u"no desk"_s;
        } else {
            shown += desk->_loadError.isEmpty() ? QString() : u"load error \""_s + desk->_loadError + u"\", "_s;
            bool found = false;
            for (const OrderRef &order : desk->_orders) {
                if (order->idText() == orderId) {
                    shown += u"order "_s + orderId + u" status \""_s + order->status().value_or(QString()) + u'"';
                    found = true;
                }
            }
            if (!found)
                shown += u"order "_s + orderId + u" not listed"_s;
            if (sheet)
                shown += u", acceptance "_s + QString::number(int(sheet->acceptance()));
        }
        shown += u"; driver: "_s;
        if (!map) {
            shown += u"no map"_s;
        } else {
            QStringList auctions;
            for (const AuctionRecord &auction : map->_auctions)
                auctions << auction.orderIdText().value_or(u"?"_s);
            shown += QString::number(map->_orders.size()) + u" open orders, auctions of orders ["_s
                     + auctions.join(u", "_s) + u']';
        }
        return shown;
    }

    QString failure(const QString &what) const { return u"step \""_s + m_step + u"\": "_s + what + u" — "_s + sides(); }

    // Every request since the step began went out under its own side's token.
    void checkTokens()
    {
        const QList<FakeRequest> requests = dev.server().requests();
        for (qsizetype i = m_stepFirstRequest; i < requests.size(); ++i) {
            const FakeRequest &request = requests.at(i);
            // The buyer's scans at the door come from no session.
            if (!request.path.startsWith(u"/api/"_s) || request.path.contains(u"/buyer-scan/"_s))
                continue;
            const QByteArray expected = "Bearer " + (isMerchantRoute(request) ? merchant.token : driver.token).toUtf8();
            if (request.header("Authorization") != expected)
                QFAIL(qPrintable(u"step \""_s + m_step + u"\": "_s + QString::fromLatin1(request.method) + u' ' + request.path
                                 + u" went out under the other side's token"_s));
        }
    }

    OrderRef deskOrder() const
    {
        for (const OrderRef &order : desk->_orders) {
            if (order->idText() == orderId)
                return order;
        }
        return {};
    }

    std::optional<AuctionRecord> auctionOnMap() const
    {
        for (const AuctionRecord &auction : map->_auctions) {
            if (auction.orderIdText() == orderId)
                return auction;
        }
        return std::nullopt;
    }

    bool mapListsOrder() const
    {
        return std::any_of(map->_orders.begin(), map->_orders.end(),
                           [](const MapOrder &order) { return Json::asText(order.value("id"_L1)) == orderId; });
    }

    bool driverIdle() const
    {
        return RoventoMapsPageState::loadsInFlight() == 0 && RoventoOrdersPageState::loadsInFlight() == 0
            && NavigationModalState::loadsInFlight() == 0;
    }

    // The navigation screen's sheets as its view would run them: the pickup sheet closes at
    // once; the scanner sheet hands the camera's reads on until the state closes it.
    void installSheets(NavigationModalState *state)
    {
        state->showPickupSheet = []() -> QCoro::Task<void> { co_return; };
        state->showScannerSheet = [this, state](QrScanner *scanner, std::function<void(const QString &)> onDetect) {
            return runScannerSheet(state, scanner, std::move(onDetect));
        };
    }

    QCoro::Task<void> runScannerSheet(NavigationModalState *state, QrScanner *scanner,
                                      std::function<void(const QString &)> onDetect)
    {
        auto open = std::make_shared<RoutePromise>();
        const RouteFuture closed = open->future();
        const QMetaObject::Connection reads = connect(scanner, &QrScanner::detected, this, onDetect);
        ++scannerSheetsOpen;
        state->_closeScannerSheet = [open] {
            if (!open->isFinished())
                open->complete();
        };
        co_await closed;
        --scannerSheetsOpen;
        disconnect(reads);
    }

    // Opens the scanner and reads `text` as its camera would; waits for the check's verdict.
    void scan(const QString &text)
    {
        QVERIFY(waitUntil([this] { return !navigation->_showQRScanner && scannerSheetsOpen == 0; }));
        navigation->_scanStatusMessage.clear();
        navigation->_showQRCodeScanner();
        QVERIFY(waitUntil([this] { return scannerSheetsOpen == 1 && cameras->last() && cameras->last()->isActive(); }));
        cameras->last()->inject(text);
        QVERIFY(waitUntil([this] {
            const QString &message = navigation->_scanStatusMessage;
            return message.startsWith(u"❌"_s) || message.startsWith(u"✅"_s);
        }, std::chrono::seconds(10)));
    }

    // The last position of the order the driver's reports left on the server.
    std::optional<LatLng> reportedPosition() const
    {
        const QJsonObject reported =
            dev.seed().object(u"driverLocations"_s).value(orderId).toObject().value("reported"_L1).toObject();
        if (!reported.value("latitude"_L1).isDouble())
            return std::nullopt;
        return LatLng{reported.value("latitude"_L1).toDouble(), reported.value("longitude"_L1).toDouble()};
    }

    // The position the merchant's desk shows for the order.
    std::optional<LatLng> merchantSeesDriverAt() const
    {
        const DriverLocationRecord *location = desk->liveLocationFor(orderId);
        if (!location || !location->hasPosition())
            return std::nullopt;
        return LatLng{*location->latitude, *location->longitude};
    }

private slots:
    void init()
    {
        DevServerFixture::Options options;
        // Real time: the screens' request limits (5 s for a scan's check) hold on a loaded
        // machine; the long timers are the test's (see below).
        options.clockScale = 1.0;
        QVERIFY2(dev.start(options), qPrintable(dev.errorString()));
        AppLocalizationsDelegate::load(QLocale(QLocale::English, QLocale::UnitedStates));
        auto sharedPreferences = std::make_unique<SidePreferences>();
        auto sharedSecrets = std::make_unique<SideSecrets>();
        preferences = sharedPreferences.get();
        secrets = sharedSecrets.get();
        Platform::setPreferences(std::move(sharedPreferences));
        Platform::setSecureStore(std::move(sharedSecrets));
        deskLoadsFinished = 0;
        tripChecksAtCompletion = -1;
        merchant.idle = [this] {
            return dev.server().requests("GET", u"/api/ravevidi/orders"_s).size() == deskLoadsFinished
                && OrdersPageState::liveLocationLoadsInFlight() == 0;
        };
        driver.idle = [this] { return driverIdle(); };
        RoutingService::setOriginForTesting(dev.origin());
        cameras = FakeQrScanning::install();
        QFile track(QStringLiteral(PENVIRA_TRACKS_DIR "/picked-up-order.nmea"));
        QVERIFY(track.open(QIODevice::ReadOnly));
        Platform::setLocation(std::make_unique<NmeaReplayLocation>(parseNmeaTrack(track.readAll())));
        CHECKED(signIn(merchant, u"demo-merchant"_s));
        CHECKED(signIn(driver, u"demo-driver"_s));
        QVERIFY(merchant.token != driver.token);
    }

    void cleanup()
    {
        if (navigation) {
            if (navigation->_closeScannerSheet)
                navigation->_closeScannerSheet();
            navigation->dispose();
        }
        sheet.reset();
        QVERIFY(waitUntil([this] { return driverIdle() && merchant.idle() && scannerSheetsOpen == 0; }));
        desk.reset();
        map.reset();
        navigation.reset();
        driverOrders.reset();
        QVERIFY(waitUntil([this] { return driverIdle(); }));
        RoutingService::setOriginForTesting(std::nullopt);
        acting = nullptr;
        dev.stop();
    }

    void oneDelivery()
    {
        // 1. The merchant marks the fresh order ready for pickup; the driver finds it among the
        //    open orders and on the map, and bids on it.
        CHECKED(step(u"1 ready for pickup, seen and bid on"_s));
        CHECKED(act(merchant));
        desk = std::make_unique<OrdersPageState>();
        merchant.states = {desk.get()};
        // Every reload sends one request and ends with `loadFinished`.
        connect(desk.get(), &OrdersPageState::loadFinished, this, [this] { ++deskLoadsFinished; });
        // The desk's 30 s reload is the test's to run: each step reloads when it looks, and no
        // reload started before a payment lands after it with the older state.
        for (QTimer *timer : desk->findChildren<QTimer *>()) {
            if (timer->interval() == 30'000)
                timer->stop();
        }
        QVERIFY(waitUntil([this] { return !desk->_isLoading; }));
        OrderRef fresh = deskOrder();
        EXPECT_STEP(bool(fresh), u"the desk lists the fresh order"_s);
        EXPECT_STEP(fresh->statusLower() == "accepted"_L1, u"the fresh order waits for the seller's data"_s);
        sheet = std::make_unique<OrderDetailsState>(desk.get(), fresh);
        EXPECT_STEP(sheet->sections().acceptedSellerForm, u"the sheet offers the seller form"_s);
        const QString format = AppSettings::instance().effectiveDateFormat();
        const QDate today = QDate::currentDate();
        sheet->form.bestBefore = today.addDays(10).toString(format);
        sheet->form.productionDate = today.toString(format);
        sheet->form.batchNumber = u"B-2612"_s;
        QSignalSpy closed(sheet.get(), &OrderDetailsState::closeRequested);
        CHECKED(finish(sheet->saveSellerInfo()));
        EXPECT_STEP(closed.count() == 1, u"the seller data was saved"_s);
        QVERIFY(waitUntil([this] { return deskOrder() && deskOrder()->statusLower() == "ready_for_pickup"_L1; }));
        sheet.reset();

        CHECKED(act(driver));
        map = std::make_unique<RoventoMapsPageState>();
        driver.states = {map.get()};
        QVERIFY(waitUntil([this] { return RoventoMapsPageState::loadsInFlight() == 0 && map->_locationTimer; }));
        EXPECT_STEP(mapListsOrder(), u"the driver's open orders hold the order"_s);
        const std::optional<AuctionRecord> auction = auctionOnMap();
        EXPECT_STEP(auction.has_value(), u"the map shows the order's auction"_s);
        map->_selectedAuction = *auction;
        EXPECT_STEP(resultOf(map->_showVehicleSelectionModal()), u"a vehicle of the driver suits the auction"_s);
        QSignalSpy notices(map.get(), &RoventoMapsPageState::notice);
        CHECKED(finish(map->_onPriceSubmitted(1450, 0, u"total"_s)));
        QVERIFY(waitUntil([] { return RoventoMapsPageState::loadsInFlight() == 0; }));
        const QList<FakeRequest> bids = dev.server().requests("POST", u"/api/auctions/"_s + QString::number(*auction->id()) + u"/bid"_s);
        EXPECT_STEP(bids.size() == 1, u"one bid went out"_s);
        EXPECT_STEP(notices.size() >= 1 && notices.first().at(0).value<NotificationType>() == NotificationType::success,
                    u"the driver was told the bid went through (told: "_s
                        + (notices.isEmpty() ? u"nothing"_s : notices.last().at(1).toString()) + u')');

        // 2. The auction ends as the backend ends it: the lowest bid wins. The merchant's desk
        //    announces the driver and shows who it is.
        CHECKED(step(u"2 the bid is accepted"_s));
        EXPECT_STEP(DeliveryMarket::award(dev.seed(), QString::number(*auction->id())) == orderId, u"the auction was awarded"_s);
        CHECKED(act(merchant));
        QSignalSpy banners(desk.get(), &OrdersPageState::notice);
        CHECKED(finish(desk->_loadOrders()));
        const OrderRef accepted = deskOrder();
        EXPECT_STEP(accepted && accepted->statusLower() == "driver_accepted"_L1, u"the desk shows the driver's acceptance"_s);
        const bool announced = std::any_of(banners.begin(), banners.end(), [](const QList<QVariant> &args) {
            return args.at(1).toString().contains(u"Order Accepted By Driver #"_s);
        });
        EXPECT_STEP(announced, u"the desk's acceptance banner was shown"_s);
        sheet = std::make_unique<OrderDetailsState>(desk.get(), accepted);
        EXPECT_STEP(sheet->sections().driverAcceptance, u"the sheet has the driver's section"_s);
        sheet->reloadAcceptance();
        QVERIFY(waitUntil([this] { return sheet->acceptance() != OrderDetailsState::Acceptance::loading; }));
        EXPECT_STEP(sheet->acceptance() == OrderDetailsState::Acceptance::loaded, u"the driver's details loaded"_s);
        EXPECT_STEP(sheet->acceptanceRecord()->driverName == u"Dario Demo"_s, u"the driver's details name the driver"_s);

        // 3. The driver starts the navigation from the orders page; the replayed track's
        //    positions reach the server, and the merchant's live location follows the driver.
        CHECKED(step(u"3 under way"_s));
        CHECKED(act(driver));
        // The map's part is done; its own position fixes would take the track's next ones.
        map.reset();
        const qsizetype acceptanceLoads = dev.server().requests("GET", u"/api/rovento/driver-acceptances/2"_s).size();
        driverOrders = std::make_unique<RoventoOrdersPageState>();
        driverOrders->hooks.pushNavigation = [this](DriverOrderRef order, RoventoOrdersPageHooks::Callback started,
                                                    RoventoOrdersPageHooks::Callback completed,
                                                    RoventoOrdersPageHooks::Callback) {
            // The page's own follow-up of a finished trip comes a moment after it: counted from here.
            RoventoOrdersPageHooks::Callback noted = [this, completed] {
                tripChecksAtCompletion = dev.server().requests("GET", u"/api/navigation/active/2"_s).size();
                completed();
            };
            navigation = std::make_unique<NavigationModalState>(std::move(order), started, noted);
        };
        // The page loads on the next turn of the event loop.
        QVERIFY(waitUntil([this, acceptanceLoads] {
            return driverIdle()
                && dev.server().requests("GET", u"/api/rovento/driver-acceptances/2"_s).size() > acceptanceLoads;
        }));
        DriverOrderRef carried;
        for (const DriverOrderRef &order : std::as_const(driverOrders->_allOrders)) {
            if (order->idText() == orderId)
                carried = order;
        }
        QStringList held;
        for (const DriverOrderRef &order : std::as_const(driverOrders->_allOrders))
            held << order->idText() + u' ' + order->value(u"status").toString();
        EXPECT_STEP(bool(carried), u"the driver's orders hold the won order (they hold: "_s + held.join(u", "_s) + u')');
        driverOrders->_openNavigationModal(carried);
        EXPECT_STEP(bool(navigation), u"the navigation screen opened"_s);
        installSheets(navigation.get());
        navigation->initState();
        navigation->firstFrameDrawn();
        driver.states = {driverOrders.get(), navigation.get()};
        QVERIFY(waitUntil([this] { return navigation->startUpFinished() && driverIdle(); }, std::chrono::seconds(15)));
        // The screen's 2 s tracking ticks come from the test, one position of the replayed
        // track each: how far the driver gets never depends on how fast this machine runs.
        QVERIFY(waitUntil([this] { return navigation->_locationTimer != nullptr; }));
        navigation->_locationTimer->stop();
        CHECKED(finish(navigation->_startNavigation()));
        EXPECT_STEP(navigation->_navigationStarted, u"the driver is under way"_s);
        navigation->locationTick(15);
        QVERIFY(waitUntil([this] { return driverIdle(); }));
        const std::optional<LatLng> firstReport = reportedPosition();
        EXPECT_STEP(firstReport.has_value(), u"the driver's position reached the server"_s);

        CHECKED(act(merchant));
        desk->_startLiveLocationTracking(orderId, sheet.get());
        QVERIFY2(waitUntil([this, firstReport] { return merchantSeesDriverAt() == firstReport; }),
                 qPrintable(failure(u"the merchant's live location shows the reported position"_s)));

        CHECKED(act(driver));
        for (int tick = 2; tick <= 6; ++tick) {
            navigation->locationTick(15 * tick);
            QVERIFY(waitUntil([this] { return driverIdle(); }));
        }
        const std::optional<LatLng> laterReport = reportedPosition();
        EXPECT_STEP(laterReport && laterReport->latitude < firstReport->latitude - 1e-4,
                    u"the driver moved along the track"_s);
        CHECKED(act(merchant));
        // The sheet asks at once when it starts following again, not at the poll's next 10 s.
        desk->_startLiveLocationTracking(orderId, sheet.get());
        QVERIFY2(waitUntil([this, laterReport] { return merchantSeesDriverAt() == laterReport; }),
                 qPrintable(failure(u"the merchant's live location follows the driver"_s)));

        // 4. At the pickup: the waiting time runs; the merchant's sheet draws the pickup QR, the
        //    driver's scanner reads it from the pixels, and the scan matches (check-in, then
        //    check-out).
        CHECKED(step(u"4 at the pickup"_s));
        CHECKED(act(driver));
        const QDateTime arrived = QDateTime::currentDateTime();
        dev.fakes().clock->current = arrived;
        navigation->_currentLocation = navigation->_pickupLocation;
        CHECKED(finish(navigation->_markAsArrived()));
        QVERIFY(waitUntil([this] { return driverIdle(); }));
        EXPECT_STEP(navigation->_waitingStartTime.has_value(), u"the waiting time runs"_s);
        // Twenty minutes at the ramp (the demo driver's first minute is free): the waiting
        // ticker's seconds, on the clock the reports read.
        EXPECT_STEP(navigation->_waitingTimer != nullptr, u"the waiting ticker runs"_s);
        for (int second = 1; second <= 20 * 60; ++second) {
            dev.fakes().clock->current = arrived.addSecs(second);
            QMetaObject::invokeMethod(navigation->_waitingTimer, "timeout", Qt::DirectConnection);
        }
        EXPECT_STEP(navigation->_waitingElapsedSeconds >= 20 * 60, u"twenty minutes of waiting count"_s);

        CHECKED(act(merchant));
        CHECKED(finish(desk->_loadOrders()));
        const OrderRef ready = deskOrder();
        EXPECT_STEP(ready && ready->statusLower() == "ready_for_pickup"_L1, u"the desk shows the order ready for its driver"_s);
        sheet = std::make_unique<OrderDetailsState>(desk.get(), ready);
        EXPECT_STEP(sheet->sections().progressAndPickupCode, u"the sheet shows the progress and the pickup code"_s);
        QStringList decoded;
        {
            // The sheet owns the state it shows.
            OrderDetailsSheet drawn(new OrderDetailsState(desk.get(), ready));
            drawn.resize(420, 1600);
            drawn.show();
            QrCodeView *qr = drawn.findChild<QrCodeView *>(u"pickupQr"_s);
            EXPECT_STEP(qr != nullptr, u"the sheet draws the pickup QR"_s);
            // The picture as the merchant's screen shows it, read back from its pixels.
            decoded = decodeQrCodes(qr->grab().toImage());
        }
        EXPECT_STEP(decoded.size() == 1 && decoded.first() == ready->textOf(u"security_code"),
                    u"the QR decodes to the order's pickup code (read: "_s + decoded.join(u", "_s) + u')');

        CHECKED(act(driver));
        CHECKED(scan(decoded.first()));
        EXPECT_STEP(navigation->_scanStatusMessage.startsWith(u"✅"_s) && navigation->_scanPhase == u"loading"_s,
               u"the check-in scan matched (\""_s + navigation->_scanStatusMessage + u"\")"_s);
        dev.fakes().clock->current = arrived.addSecs(25 * 60);
        CHECKED(scan(decoded.first()));
        EXPECT_STEP(navigation->_scanStatusMessage.startsWith(u"✅"_s), u"the check-out scan matched"_s);
        QVERIFY(waitUntil([this] { return navigation->_currentPhase == NavigationPhase::toDelivery && driverIdle(); }));

        CHECKED(act(merchant));
        CHECKED(finish(desk->_loadOrders()));
        EXPECT_STEP(deskOrder()->statusLower() == "picked_up"_L1, u"the desk shows the order picked up"_s);
        EXPECT_STEP(deskOrder()->numberOf(u"seller_waiting_charges") > 0,
                    u"the desk shows the waiting charges (the stop: "_s
                        + QString::fromUtf8(QJsonDocument(dev.seed().object(u"driverStops"_s).value(orderId).toObject())
                                                .toJson(QJsonDocument::Compact))
                        + u')');

        // 5. At the door: delivered; the merchant pays the waiting charges and the driver's
        //    shipping, each once for two taps, and both sides show paid.
        CHECKED(step(u"5 delivered and paid"_s));
        CHECKED(act(driver));
        navigation->_currentLocation = navigation->_deliveryLocation;
        CHECKED(finish(navigation->_markArrivedAtDelivery()));
        QVERIFY(waitUntil([this] { return driverIdle(); }));
        // The buyer scans the order's code at the door with a device of its own (no session):
        // check-in, then check-out; the driver's screen learns of it at its next poll.
        const qsizetype reloadsBefore = dev.server().requests("GET", u"/api/rovento/driver-acceptances/2"_s).size();
        const QString door = u"/api/rovento/orders/7102/buyer-scan/"_s + decoded.first();
        EXPECT_STEP(dev.get(door).status == 200 && dev.get(door).status == 200, u"the buyer's scans were taken"_s);
        QVERIFY2(waitUntil([this] {
                     return driverIdle() && !dev.server().requests("POST", u"/api/rovento/orders/7102/mark-delivered"_s).isEmpty();
                 }, std::chrono::seconds(15)),
                 qPrintable(u"step 5: the delivery was not reported — "_s + navigation->_scanStatusMessage + u"; "_s + sides()));
        // The finished trip reloads the driver's orders a moment later: that, too, happens
        // while the driver acts.
        QVERIFY2(waitUntil([this, reloadsBefore] {
                     return driverIdle() && tripChecksAtCompletion >= 0
                         && dev.server().requests("GET", u"/api/navigation/active/2"_s).size() > tripChecksAtCompletion
                         && dev.server().requests("GET", u"/api/rovento/driver-acceptances/2"_s).size() > reloadsBefore;
                 }),
                 qPrintable(failure(u"the driver's orders reloaded after the trip"_s)));

        CHECKED(act(merchant));
        CHECKED(finish(desk->_loadOrders()));
        const OrderRef delivered = deskOrder();
        EXPECT_STEP(delivered->statusLower() == "delivered"_L1, u"the desk shows the order delivered"_s);
        const double owed = delivered->waitingChargesTotal();
        EXPECT_STEP(owed > 0 && !delivered->waitingChargesPaid(), u"the waiting charges are owed"_s);
        sheet = std::make_unique<OrderDetailsState>(desk.get(), delivered);
        QCoro::Task<void> firstTap = sheet->payWaitingCharges();
        QCoro::Task<void> secondTap = sheet->payWaitingCharges();
        CHECKED(finish(std::move(firstTap)));
        CHECKED(finish(std::move(secondTap)));
        EXPECT_STEP(dev.server().requests("POST", u"/api/ravevidi/orders/7102/pay-waiting-charges"_s).size() == 1,
               u"one transfer of the waiting charges"_s);
        EXPECT_STEP(deskOrder()->waitingChargesPaid(), u"the desk shows the waiting charges paid"_s);

        PayDriverState payment(desk.get(), deskOrder());
        QVERIFY(waitUntil([&payment] { return payment.loaded; }));
        QSignalSpy paid(&payment, &PayDriverState::paid);
        QCoro::Task<void> payTap = payment.pay();
        QCoro::Task<void> againTap = payment.pay();
        CHECKED(finish(std::move(payTap)));
        CHECKED(finish(std::move(againTap)));
        EXPECT_STEP(paid.count() == 1, u"the shipping payment went through"_s);
        EXPECT_STEP(dev.server().requests("POST", u"/api/rovento/orders/7102/pay-shipping"_s).size() == 1,
               u"one payment of the shipping"_s);
        CHECKED(finish(desk->_loadOrders()));
        EXPECT_STEP(deskOrder()->waitingChargesPaid() && deskOrder()->textOf(u"shipping_payment_status") == u"paid"_s,
               u"the desk shows both paid"_s);
        checkTokens();
    }
};

QTEST_MAIN(TestDeliveryEndToEnd)
#include "tst_delivery_end_to_end.moc"
