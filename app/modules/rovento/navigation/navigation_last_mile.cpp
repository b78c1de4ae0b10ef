// The last-mile offer while driving: a nearby order that fits the trip, its card and the bid.
//
// The search asks the backend for open orders around the driver at most once per 120 s (a
// failed search waits too) and shows the best one that fits the leg being driven; a search
// that finds nothing leaves a shown card alone. The bid goes into the order's open auction,
// else accepts the order at the typed price. Without a readable list of auctions nobody can
// tell whether the order is up for auction, so nothing is accepted then: the bid fails.
//
// The driver is the stored `user_id`; without one nothing is sent. Answers that arrive after
// the screen closed change nothing and show nothing.
#include "modules/rovento/navigation/navigation_modal_state.h"

#include "core/console.h"
#include "core/json/ordered_json.h"
#include "core/net/http_client.h"
#include "modules/rovento/navigation/last_mile_rules.h"
#include "modules/rovento/records/last_mile_opportunity_record.h"
#include "modules/rovento/shell/suggestion_rules.h"
#include "platform/clock.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/services/backend_api.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QUrlQuery>

using namespace Qt::Literals::StringLiterals;

namespace {

// The signed-in driver: the stored `user_id` as a positive decimal integer, else nothing.
std::optional<qint64> lastMileDriverId()
{
    const std::optional<QString> stored = Platform::preferences().string(u"user_id"_s);
    bool ok = false;
    const qint64 id = stored ? stored->trimmed().toLongLong(&ok) : 0;
    if (!ok || id <= 0)
        return std::nullopt;
    return id;
}

// Holds an order's bid in flight until the submission ends, however it ends.
struct LastMileBidFlight {
    QPointer<NavigationModalState> state;
    QString orderId;
    ~LastMileBidFlight()
    {
        if (state)
            state->_lastMileBidsInFlight.removeAll(orderId);
    }
};

void printLastMileSearchError(const QString &error)
{
    consoleLine(u"❌ AI suggestions error: "_s + error);
}

} // namespace

void NavigationModalState::installLastMileSeams()
{
    checkLastMileOpportunities = [this] { _checkLastMileOpportunities(); };
}

void NavigationModalState::_checkLastMileOpportunities()
{
    runLastMileSearch();
}

QCoro::Task<void> NavigationModalState::runLastMileSearch()
{
    // 1-2: the gates; the time is taken before any request, so a failed search also waits.
    if (!mounted() || !_navigationStarted || !AppSettings::instance().lastMileEnabled || !_currentLocation)
        co_return;
    const QDateTime now = Platform::clock().now();
    if (!LastMileRules::searchDue(_lastLastMileCheck, now))
        co_return;
    _lastLastMileCheck = now;

    const std::optional<qint64> driverId = lastMileDriverId();
    if (!driverId) {
        printLastMileSearchError(u"no driver is signed in"_s);
        co_return;
    }
    const LatLng position = *_currentLocation;
    QPointer<NavigationModalState> self(this);
    const RunningLoad running(this);
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self || !mounted())
        co_return;
    const qint64 radius = SuggestionRules::radiusMeters(AppSettings::instance().aiSuggestionRadiusKm);
    const HttpResponse reply = co_await BackendApi::get(
        SuggestionRules::opportunitiesPathAndQuery(*driverId, position, radius), token, requestLimit());
    if (!self || !mounted())
        co_return;

    // 3-4: a refusal ends the search quietly; a failure is printed.
    if (!reply.errorText.isEmpty()) {
        printLastMileSearchError(reply.errorText);
        co_return;
    }
    if (reply.status != 200)
        co_return;
    const std::optional<QJsonObject> body = reply.jsonObject();
    if (!body) {
        printLastMileSearchError(u"FormatException: the answer is not a JSON object: "_s
                                 + BackendApi::bodyExcerpt(reply.body));
        co_return;
    }
    const QJsonValue opportunities = body->value("opportunities"_L1);
    if (!opportunities.isUndefined() && !opportunities.isNull() && !opportunities.isArray()) {
        printLastMileSearchError(u"opportunities is not a list"_s);
        co_return;
    }
    if (opportunities.toArray().isEmpty()) {
        consoleLine(u"✅ AI: No open orders nearby"_s);
        co_return;
    }

    // 5-6: the best match, if any, replaces what is shown.
    const std::optional<QJsonObject> best = _findBestLastMileMatch(opportunities.toArray());
    if (!best)
        co_return;
    _lastMileSuggestion = *best;
    _showLastMileSuggestion = true;
    Platform::haptics().mediumImpact();
    redraw();
}

std::optional<QJsonObject> NavigationModalState::_findBestLastMileMatch(const QJsonArray &opportunities) const
{
    if (opportunities.isEmpty() || !_currentLocation)
        return std::nullopt;
    const bool towardsPickup =
        _currentPhase == NavigationPhase::toPickup || _currentPhase == NavigationPhase::multiOrderPickups;
    const LatLng target = towardsPickup ? _pickupLocation : _deliveryLocation;
    QStringList errors;
    std::optional<QJsonObject> best = LastMileRules::bestMatch(opportunities, *_currentLocation, target, &errors);
    for (const QString &error : std::as_const(errors))
        consoleLine(u"Error scoring opportunity: "_s + error);
    return best;
}

void NavigationModalState::_declineLastMileOrder()
{
    _showLastMileSuggestion = false;
    _lastMileSuggestion.reset();
    Platform::haptics().lightImpact();
    redraw();
}

void NavigationModalState::_showBidBottomSheet()
{
    if (!_lastMileSuggestion || !showLastMileBidSheet)
        return;
    Platform::haptics().mediumImpact();
    showLastMileBidSheet(*_lastMileSuggestion);
}

bool NavigationModalState::lastMileBidInFlight(const QString &orderId) const
{
    return _lastMileBidsInFlight.contains(orderId);
}

QCoro::Task<void> NavigationModalState::_submitAiBid(double amount, QJsonObject suggestion)
{
    // 1: the order the sheet showed; nothing once the offer has gone.
    if (!mounted() || !_lastMileSuggestion)
        co_return;
    const LastMileOpportunityRecord offer(suggestion);
    const QString orderId = offer.orderIdText();
    if (orderId.isEmpty() || _lastMileBidsInFlight.contains(orderId))
        co_return;
    QPointer<NavigationModalState> self(this);
    _lastMileBidsInFlight.append(orderId);
    const RunningLoad running(this);
    const auto fail = [this, &self](const QString &error) {
        if (!self || !mounted())
            return;
        consoleLine(u"❌ AI bid error: "_s + error);
        emit notice(NotificationType::error, localizedText(u"bidFailed", u"Bid failed. Please try again."_s));
    };
    const LastMileBidFlight flight{self, orderId};
    const auto succeed = [this, &self, &orderId, amount](const QString &line, const QString &prefix) {
        if (!self || !mounted())
            return;
        consoleLine(line);
        Platform::haptics().heavyImpact();
        emit notice(NotificationType::success, LastMileRules::successNotice(prefix, orderId, amount));
        _showLastMileSuggestion = false;
        _lastMileSuggestion.reset();
        redraw();
    };

    // 2: who bids.
    const std::optional<qint64> driverId = lastMileDriverId();
    if (!driverId) {
        fail(u"no driver is signed in"_s);
        co_return;
    }
    const QString userName = Platform::preferences().string(u"username"_s).value_or(u"driver"_s);
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self || !mounted())
        co_return;

    // 3: the order's open auction.
    QUrlQuery auctionsQuery;
    auctionsQuery.addQueryItem(u"driver_id"_s, QString::number(*driverId));
    const HttpResponse auctionsReply = co_await BackendApi::get(
        u"/api/auctions/active?"_s + auctionsQuery.toString(QUrl::FullyEncoded), token, requestLimit());
    if (!self || !mounted())
        co_return;
    if (!auctionsReply.errorText.isEmpty() || auctionsReply.status != 200) {
        fail(u"auctions: "_s + auctionsReply.statusText());
        co_return;
    }
    const std::optional<QJsonDocument> document = auctionsReply.jsonDocument();
    const LastMileRules::AuctionLookup lookup =
        document ? LastMileRules::auctionFor(*document, orderId) : LastMileRules::AuctionLookup{};
    if (!lookup.readable) {
        fail(u"FormatException: the answer holds no list of auctions"_s);
        co_return;
    }

    if (lookup.auctionId) {
        // 4: a bid in that auction.
        const Json::Ordered bid{{u"driver_id"_s, *driverId},
                                {u"driver_username"_s, userName},
                                {u"bid_amount"_s, amount},
                                {u"price_mode"_s, u"total"_s},
                                {u"vehicle_type"_s, u"truck"_s},
                                {u"message"_s, localizedText(u"aiSuggestionDuringNav",
                                                             u"AI suggestion during navigation"_s)}};
        const HttpResponse sent = co_await BackendApi::send(
            "POST", u"/api/auctions/"_s + Http::segment(*lookup.auctionId) + u"/bid"_s, token, bid, requestLimit());
        if (!self || !mounted())
            co_return;
        const std::optional<QJsonObject> answer = sent.jsonObject();
        const bool placed = sent.errorText.isEmpty() && (sent.status == 200 || sent.status == 201) && answer
                            && answer->value("success"_L1) == QJsonValue(true);
        if (placed) {
            succeed(u"✅ AI bid submitted successfully!"_s,
                    localizedText(u"bidSubmittedForOrder", u"Bid submitted for Order"_s));
        } else {
            const QString why = answer ? answer->value("error"_L1).toString() : QString();
            fail(u"bid: "_s + sent.statusText() + (why.isEmpty() ? QString() : u" "_s + why.left(120)));
        }
        co_return;
    }

    // 5: no auction: the order is accepted at the typed price.
    const Json::Ordered acceptance{
        {u"driver_id"_s, *driverId}, {u"accepted_via"_s, u"ai_suggestion"_s}, {u"bid_amount"_s, amount}};
    const HttpResponse accepted = co_await BackendApi::send(
        "POST", u"/api/rovento/accept-order/"_s + Http::segment(orderId), token, acceptance, requestLimit());
    if (!self || !mounted())
        co_return;
    if (accepted.errorText.isEmpty() && accepted.status == 200)
        succeed(u"✅ Order direkt angenommen (keine Auktion)"_s, localizedText(u"orderAccepted", u"Order accepted"_s));
    else
        fail(u"accept: "_s + accepted.statusText());
}
