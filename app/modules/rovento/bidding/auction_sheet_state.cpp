/*
 * Collects what the auction sheet shows before it opens, then keeps its countdown going. The
 * factory coroutine waits in turn for the vehicles, a geocoded delivery point where needed and the
 * road distance, and fills one heap object that the caller ends up owning. After each of those
 * waits it looks again whether the page still exists. Once the sheet is open, a build creates the
 * one ticker, whose ticks are passed on as a signal, and later builds work the header out again
 * from the clock.
 */
#include "modules/rovento/bidding/auction_sheet_state.h"

#include "core/console.h"
#include "core/json/json_fields.h"
#include "modules/rovento/bidding/bid_rules.h"
#include "modules/rovento/map/map_rules.h"
#include "modules/rovento/map/maps_page_state.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/routing/route_answer.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"

#include <QTimer>

using namespace Qt::Literals::StringLiterals;

AuctionSheetState::AuctionSheetState(AuctionRecord auction, LatLng at, QObject *parent)
    : QObject(parent), record(std::move(auction)), shownAt(at)
{
}

QCoro::Task<double> AuctionSheetState::roadDistanceKm(LatLng pickup, LatLng delivery)
{
    RouteFetchRequest request;
    request.points = {pickup, delivery};
    request.query = u"overview=false"_s;
    request.userAgent = routingUserAgent;
    // The sheet waits for this before it opens: it must end.
    request.timeout = Platform::clock().scaled(routingTimeout);
    const RouteFetchResult result = co_await RouteAnswers::fetch(std::move(request));
    // Stays 0 for an outcome that is neither Found nor Failed, and distanceText() turns 0 into
    // "--".
    double km = 0;
    if (result.outcome == RouteOutcome::Found) {
        // The route's distance is in metres: 12340 becomes 12.34 km and is logged as 12.3.
        km = result.answer.distance / 1000.0;
        consoleLine(u"✅ OSRM route distance: "_s + QString::number(km, 'f', 1) + u" km"_s);
    } else if (result.outcome == RouteOutcome::Failed) {
        consoleLine(u"⚠️ OSRM routing failed, falling back to straight line: "_s + result.errorText);
        km = AuctionSheetRules::straightLineKm(pickup, delivery);
    }
    consoleLine(u"📏 Final distance: "_s + QString::number(km, 'f', 1) + u" km"_s);
    co_return km;
}

QCoro::Task<std::unique_ptr<AuctionSheetState>> AuctionSheetState::prepare(QPointer<RoventoMapsPageState> page,
                                                                            AuctionRecord auction, LatLng shownAt,
                                                                            bool isLight)
{
    if (!page)
        co_return std::unique_ptr<AuctionSheetState>();
    // The page can be destroyed while this coroutine is suspended. The QPointer then reads null,
    // so it has to be tested after every co_await that comes before another use of the page.
    co_await page->_loadDriverVehicles();
    if (!page)
        co_return std::unique_ptr<AuctionSheetState>();
    auto state = std::make_unique<AuctionSheetState>(std::move(auction), shownAt);
    // `auction` has been moved into the state by now, so the fields must be read from the state's
    // own record.
    const QJsonObject &fields = state->record.fields();
    state->isLight = isLight;
    state->goodsValue = MapRules::toDouble(fields.value("order_total"_L1));
    QString error;
    state->deliveryAddress = AuctionSheetRules::deliveryAddressMap(fields.value("delivery_address"_L1), &error);
    if (!error.isEmpty())
        consoleLine(u"Error parsing delivery address: "_s + error);
    // Cleared so that a failure to read the address is not reported a second time as a cart error.
    error.clear();
    state->cart = AuctionSheetRules::cartList(fields.value("order_cart"_L1), &error);
    if (!error.isEmpty())
        consoleLine(u"Error parsing cart: "_s + error);
    state->pickupText = Json::text(fields, {u"pickup_address"})
                            .value_or(localizedText(u"pickupAddressNotAvailable", u"Pickup address not available"_s));

    AuctionSheetRules::DeliveryPoint delivery = AuctionSheetRules::deliveryPointOf(fields, state->deliveryAddress);
    if (delivery.needsGeocoding && state->deliveryAddress) {
        const std::optional<LatLng> found = co_await page->_geocodeDeliveryAddress(*state->deliveryAddress);
        if (!page)
            co_return std::unique_ptr<AuctionSheetState>();
        if (found) {
            delivery.point = *found;
            consoleLine(u"✅ Geocoded delivery: "_s + QString::number(found->latitude) + u", "_s
                        + QString::number(found->longitude));
        }
    }
    // When the geocoding finds nothing this is still the point from the record, and a zero
    // coordinate in it makes the next step skip the routing request.
    state->deliveryPoint = delivery.point;

    const LatLng pickup = AuctionSheetRules::pickupPointOf(fields);
    if (AuctionSheetRules::distanceAskable(pickup, state->deliveryPoint)) {
        state->distanceKm = co_await roadDistanceKm(pickup, state->deliveryPoint);
        if (!page)
            co_return std::unique_ptr<AuctionSheetState>();
    }
    state->quantity = MapRules::toDouble(fields.value("total_quantity"_L1));
    state->unit = Json::text(fields, {u"quantity_unit"}).value_or(u"t"_s);
    state->requiresCleaning = BidRules::requiresCleaningCertificate(state->record);
    co_return std::move(state);
}

// Worked out from the clock at each call, so the header and the countdown text need no stored time
// that could go stale.
std::chrono::milliseconds AuctionSheetState::remaining() const
{
    return MapRules::remainingTime(record.fields(), Platform::clock().now());
}

QString AuctionSheetState::countdownText() const
{
    return MapRules::formatCountdown(remaining());
}

QString AuctionSheetState::distanceText() const
{
    return distanceKm > 0 ? AppSettings::instance().formatDistance(distanceKm) : u"--"_s;
}

bool AuctionSheetState::tickerActive() const
{
    return _ticker && _ticker->isActive();
}

AuctionSheetRules::Header AuctionSheetState::build()
{
    // Tests the pointer, not whether the timer runs: a stopped ticker stays in place, so a build
    // after the end cannot start a second one.
    if (!_ticker) {
        _ticker = new QTimer(this);
        _ticker->setInterval(Platform::clock().scaled(tickPeriod));
        connect(_ticker, &QTimer::timeout, this, [this] {
            // Guards against a timeout arriving after the end was noticed, which would ask for one
            // more rebuild.
            if (_isTicking)
                emit tick();
        });
        _ticker->start();
    }
    const AuctionSheetRules::Header header = AuctionSheetRules::headerOf(record.fields(), remaining());
    // Only Ended stops the ticker; with Live or NoEndTime it runs on.
    if (header == AuctionSheetRules::Header::Ended) {
        _ticker->stop();
        _isTicking = false;
    }
    return header;
}
