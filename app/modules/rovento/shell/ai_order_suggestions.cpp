/*
 * Looks for a delivery near the driver at intervals and carries the driver's answer to the server.
 * A check runs as one coroutine: guards, position, vehicles, candidates, then the offer sheet,
 * whose closing ends it. From the sheet the keypad opens, and the keypad starts the bid, which
 * runs outside the check under its own flag. Any wait can outlast the shell, so the code looks
 * whether this object and the shell still exist before it touches members again. While they do, a
 * started check leaves through `endCheck()` and a started bid through its `report`, since a flag
 * left set would block the next one.
 */
#include "modules/rovento/shell/ai_order_suggestions.h"

#include "core/console.h"
#include "core/net/http_client.h"
#include "modules/rovento/pages/ai_suggestion_sheet.h"
#include "modules/rovento/records/auction_record.h"
#include "modules/rovento/records/bid_request_record.h"
#include "modules/rovento/shell/driver_signals.h"
#include "modules/rovento/shell/suggestion_rules.h"
#include "platform/clock.h"
#include "platform/haptics.h"
#include "platform/location.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "shared/services/app_settings.h"
#include "shared/services/backend_api.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"

#include <QTimer>

using namespace Qt::Literals::StringLiterals;
using namespace SuggestionRules;

namespace {

// The signed-in driver's id: the preference `user_id` (stored as text) as a whole number; 0
// when it is missing or no positive number: then nothing is sent.
qint64 suggestionDriverId()
{
    const std::optional<QString> stored = Platform::preferences().string(u"user_id"_s);
    bool ok = false;
    // The whole trimmed text must be a number: " 42 " gives 42, while "12.5", "abc" and "-3" all
    // end as 0.
    const qint64 id = stored ? stored->trimmed().toLongLong(&ok) : 0;
    return ok && id > 0 ? id : 0;
}

bool isGranted(LocationPermission permission)
{
    return permission == LocationPermission::WhileInUse || permission == LocationPermission::Always;
}

void printSuggestionError(const QString &error)
{
    consoleLine(u"❌ AI order suggestion error: "_s + error);
}

} // namespace

AiOrderSuggestions::AiOrderSuggestions(QWidget *shell) : QObject(shell), m_shell(shell)
{
    _aiSuggestionTimer = new QTimer(this);
    _aiSuggestionTimer->setInterval(Platform::clock().scaled(checkPeriod));
    connect(_aiSuggestionTimer, &QTimer::timeout, this, [this] { _checkAiOrderSuggestions(); });
    // The first check at 15 s and the first timer tick at 120 s lie 105 s apart, so the 90 s limit
    // between checks does not swallow that tick.
    _aiSuggestionTimer->start();
    // This object is the context: the first check dies with the shell.
    QTimer::singleShot(Platform::clock().scaled(firstCheckDelay), this, [this] { _checkAiOrderSuggestions(); });
}

AiOrderSuggestions::~AiOrderSuggestions()
{
    // The sheets act on this object; they do not outlive the shell. They close on a later turn:
    // the shell may be going inside a change of the navigator that holds them.
    for (QWidget *sheet : {m_bidKeypad.data(), m_suggestionSheet.data()}) {
        // The sheet is itself the context of the queued call: if it is deleted before that turn,
        // the call is dropped and the captured pointer is not used.
        if (sheet)
            QMetaObject::invokeMethod(sheet, [sheet] { VelkaroBottomSheet::close(sheet); }, Qt::QueuedConnection);
    }
}

bool AiOrderSuggestions::_isExpectedAiLocationFailure(const QString &error)
{
    return isExpectedAiLocationFailure(error);
}

double AiOrderSuggestions::_calcDistanceMeters(double latitude1, double longitude1, double latitude2, double longitude2)
{
    return calcDistanceMeters(latitude1, longitude1, latitude2, longitude2);
}

VelkaroIcon AiOrderSuggestions::_getVehicleIcon(const QString &vehicleType)
{
    return vehicleChipIcon(vehicleType);
}

void AiOrderSuggestions::endCheck()
{
    // The flag falls before the signal goes out, so a directly connected slot can start the next
    // check. The sheet flag is not touched here; whoever set it clears it first.
    _aiCheckRunning = false;
    emit checkFinished();
}

void AiOrderSuggestions::unmuteLater(qint64 orderId)
{
    // This object is the context: after the shell has gone nothing is left to unmute.
    QTimer::singleShot(Platform::clock().scaled(muteDuration), this,
                       [this, orderId] { _mutedAiOrderIds.remove(orderId); });
}

QCoro::Task<void> AiOrderSuggestions::_checkAiOrderSuggestions()
{
    // 1-3: the shell, the setting, one check at a time.
    if (!m_shell)
        co_return;
    if (!AppSettings::instance().lastMileEnabled || _aiCheckRunning) {
        // Only the signal, not `endCheck()`: the running flag may belong to another check that is
        // still waiting, and clearing it would let a further one in beside it.
        emit checkFinished();
        co_return;
    }
    // Lives in the coroutine's frame and turns null when this object is destroyed, which a
    // captured `this` cannot show.
    QPointer<AiOrderSuggestions> self(this);
    // After each wait: the shell may have closed meanwhile, and then nothing more happens.
    const auto shellClosed = [&self, this] {
        // `self` has to be tested first: `m_shell` is read through `this`, which is dangling once
        // the object has gone.
        if (self && m_shell)
            return false;
        consoleLine(u"🤖 AI order suggestion check dropped: the driver shell has closed"_s);
        return true;
    };
    // Set with no wait since the test above, so two calls cannot both pass it. It stays set
    // through every wait below, including the time the offer is open.
    _aiCheckRunning = true;

    // 4-6: at most one check per 90 s, none while navigating or while a sheet is open.
    const QDateTime now = Platform::clock().now();
    if (checkedTooRecently(_lastAiCheckAt, now)
        || DriverSignals::navigationModalOpenNotifier().value() || _aiSheetVisible) {
        endCheck();
        co_return;
    }
    // Noted only after the guards, so a check refused by them does not push the next one back. A
    // check that fails further down, for example for want of a position, still uses up its 90 s.
    _lastAiCheckAt = now;

    // 7-9: the driver's position.
    const bool serviceOn = co_await Platform::location().isLocationServiceEnabled();
    if (shellClosed())
        co_return;
    // The service is asked about before the permission, so the driver gets no permission request
    // while location is switched off.
    if (!serviceOn) {
        endCheck();
        co_return;
    }
    LocationPermission permission = co_await Platform::location().checkPermission();
    if (shellClosed())
        co_return;
    // Only these two states lead to a request. Whatever the state is afterwards, only the two
    // granted ones get past `isGranted`.
    if (permission == LocationPermission::Denied || permission == LocationPermission::NotDetermined) {
        permission = co_await Platform::location().requestPermission();
        if (shellClosed())
            co_return;
    }
    if (!isGranted(permission)) {
        endCheck();
        co_return;
    }
    const PositionResult position = co_await Platform::location().currentPosition(
        Platform::clock().scaled(positionTimeLimit), PositionAccuracy::Medium);
    if (shellClosed())
        co_return;
    if (!position.fix) {
        // Expected failures end the check without a line on the console; the others are printed,
        // and neither kind reaches the screen.
        if (!isExpectedAiLocationFailure(position.error))
            printSuggestionError(position.error);
        endCheck();
        co_return;
    }
    const LatLng driver{position.fix->latitude, position.fix->longitude};

    // 10-11: the driver and the vehicle to offer; without vehicles the offer goes on.
    const qint64 driverId = suggestionDriverId();
    if (driverId == 0) {
        endCheck();
        co_return;
    }
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (shellClosed())
        co_return;
    const HttpResponse vehiclesReply = co_await BackendApi::get(u"/api/rovento/vehicles/"_s + Http::segment(driverId),
                                                                token, Platform::clock().scaled(vehiclesTimeout));
    if (shellClosed())
        co_return;
    QList<VehicleRecord> vehicles;
    // A failed request, another status or a body that is no object leaves the list empty and the
    // check goes on. The offer then has no vehicle, and a bid made from it names `truck`.
    if (vehiclesReply.errorText.isEmpty() && vehiclesReply.status == 200) {
        if (const std::optional<QJsonObject> body = vehiclesReply.jsonObject())
            vehicles = VehicleRecord::listFromReply(*body, /*acceptData*/ true);
    }

    // 12-13: the candidates around the driver.
    const qint64 radius = radiusMeters(AppSettings::instance().aiSuggestionRadiusKm);
    const HttpResponse reply = co_await BackendApi::get(opportunitiesPathAndQuery(driverId, driver, radius), token,
                                                        Platform::clock().scaled(opportunitiesTimeout));
    if (shellClosed())
        co_return;
    // Unlike the vehicles, the candidates are essential, so each failure from here on ends the
    // check. Transport errors and unreadable bodies are printed; a status other than 200 ends it
    // silently.
    if (!reply.errorText.isEmpty()) {
        printSuggestionError(reply.errorText);
        endCheck();
        co_return;
    }
    if (reply.status != 200) {
        endCheck();
        co_return;
    }
    const std::optional<QJsonObject> body = reply.jsonObject();
    if (!body) {
        printSuggestionError(u"FormatException: the answer is not a JSON object: "_s
                             + BackendApi::bodyExcerpt(reply.body));
        endCheck();
        co_return;
    }

    // 14-15: the best candidate that was not offered lately.
    const std::optional<LastMileOpportunityRecord> best =
        bestOpportunity(LastMileOpportunityRecord::listFromReply(*body), driver, _mutedAiOrderIds);
    if (!best || _aiSheetVisible) {
        endCheck();
        co_return;
    }
    // The first vehicle in the order of the answer goes with the offer; an empty list gives an
    // empty optional, which the sheet and the bid both accept.
    const std::optional<VehicleRecord> vehicle = vehicles.isEmpty() ? std::nullopt : std::optional(vehicles.first());

    // 16: offer it, and not again for 1800 s.
    Platform::haptics().mediumImpact();
    _aiSheetVisible = true;
    // The order is muted before the sheet opens, so it counts as offered even if the driver just
    // closes it. An order whose number reads as -1 is offered but not muted, because every such
    // order would share that one entry.
    if (const qint64 orderId = best->orderIdNumber(); orderId != -1) {
        _mutedAiOrderIds.insert(orderId);
        unmuteLater(orderId);
    }
    co_await _showAiOrderSuggestionSheet(*best, vehicle);
    if (shellClosed())
        co_return;
    // Cleared before `endCheck()`, so whoever hears `checkFinished` finds both flags down.
    _aiSheetVisible = false;
    endCheck();
}

// `best` and `vehicle` are taken by value because a coroutine keeps its parameters in its frame:
// references could dangle once the first wait returns control to the caller.
QCoro::Task<void> AiOrderSuggestions::_showAiOrderSuggestionSheet(LastMileOpportunityRecord best,
                                                                  std::optional<VehicleRecord> vehicle)
{
    if (!m_shell)
        co_return;
    QPointer<AiOrderSuggestions> self(this);
    const bool light = AppSettings::instance().isLightMode(m_shell);
    const SuggestionTexts texts = suggestionTextsFor(best, vehicle);
    // Used in two ways: handed to the sheet as a callback and called below on the sheet's result.
    // It holds `self`, not `this`, because the sheet may still call it after this object has gone.
    const auto openKeypad = [self, light, best, vehicle, texts] {
        if (self)
            self->_showAiBidNumpad(light, best, vehicle, texts.pickupAddress, texts.deliveryAddress,
                                   texts.distanceToPickup, texts.tripLength, texts.orderValue);
    };
    auto *sheet = new AiSuggestionSheet(texts, light, openKeypad);
    m_suggestionSheet = sheet;
    const QVariant choice = co_await VelkaroBottomSheet::show(m_shell, sheet);
    if (!self || !m_shell)
        co_return;
    m_suggestionSheet = nullptr;
    // "Place Bid" has closed the offer; the keypad takes its place.
    if (choice.toString() == AiSuggestionSheet::placeBidResult)
        openKeypad();
}

void AiOrderSuggestions::_showAiBidNumpad(bool isLightMode, const LastMileOpportunityRecord &best,
                                          const std::optional<VehicleRecord> &vehicle, const QString &pickupAddress,
                                          const QString &deliveryAddress, double distanceToPickup, double tripLength,
                                          double orderValue)
{
    // A second request while a keypad is up does nothing, so the two ways of opening it cannot
    // stack two keypads.
    if (!m_shell || m_bidKeypad)
        return;
    SuggestionTexts texts = suggestionTextsFor(best, vehicle);
    // The five values handed in replace the freshly computed ones, so the keypad shows the
    // caller's addresses and figures.
    texts.pickupAddress = pickupAddress;
    texts.deliveryAddress = deliveryAddress;
    texts.distanceToPickup = distanceToPickup;
    texts.tripLength = tripLength;
    texts.orderValue = orderValue;
    QPointer<AiOrderSuggestions> self(this);
    // The task returned by `_submitAiBid` is dropped on purpose: a QCoro task starts at once and
    // runs on without its handle. `best` and `vehicle` are copied into the callback, since the
    // references end with this call.
    auto *keypad = new AiBidKeypadSheet(texts, isLightMode, [self, best, vehicle](double bidDollars) {
        if (self)
            self->_submitAiBid(best, vehicle, bidDollars);
    });
    m_bidKeypad = keypad;
    // A closed keypad no longer counts as open, even while its panel slides out.
    VelkaroBottomSheet::show(m_shell, keypad).then(this, [this, keypad](const QVariant &) {
        // The comparison keeps the late closing of an earlier keypad from clearing the pointer to
        // a newer one.
        if (m_bidKeypad == keypad)
            m_bidKeypad = nullptr;
    });
}

QCoro::Task<void> AiOrderSuggestions::_submitAiBid(LastMileOpportunityRecord best, std::optional<VehicleRecord> vehicle,
                                                   double bidDollars)
{
    // Test and set happen without a wait between them, so a double tap sends one bid. The second
    // call ends with no banner and no `bidFinished`.
    if (!m_shell || m_bidRunning)
        co_return;
    QPointer<AiOrderSuggestions> self(this);
    m_bidRunning = true;
    const auto shellClosed = [&self, this] {
        if (self && m_shell)
            return false;
        consoleLine(u"🤖 AI bid dropped: the driver shell has closed"_s);
        return true;
    };
    // Each path that ends with the shell still open calls this once. It uses `this` unguarded, so
    // after a wait it may only be called once `shellClosed()` has returned false.
    const auto report = [this](bool succeeded, const QString &message) {
        m_bidRunning = false;
        if (succeeded) {
            Platform::haptics().heavyImpact();
            TopNotification::success(m_shell, message);
        } else {
            consoleLine(u"❌ AI bid failed: "_s + message);
            TopNotification::error(m_shell, bidFailedMessage(message));
        }
        emit bidFinished();
    };

    // 1: what the bid is about, and who bids.
    const QString orderId = best.orderIdText();
    const qint64 driverId = suggestionDriverId();
    const QString userName =
        Platform::preferences().firstString({u"username"_s, u"rovento_username"_s}).value_or(QString());
    // This text is for the banner only; the requests carry `bidDollars` as the number that was
    // typed.
    const QString formattedBid = AppSettings::instance().formatCurrency(bidDollars);
    if (driverId == 0) {
        report(false, u"Exception: no driver is signed in"_s);
        co_return;
    }
    if (orderId.isEmpty()) {
        report(false, u"Exception: the order has no id"_s);
        co_return;
    }
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (shellClosed())
        co_return;

    // 2: the order's open auction, if it has one. Without a readable list nobody can tell, so
    // nothing is sent: accepting at the typed price could skip an auction.
    const HttpResponse auctionsReply = co_await BackendApi::get(u"/api/rovento/auctions?status=open"_s, token,
                                                                Platform::clock().scaled(auctionsTimeout));
    if (shellClosed())
        co_return;
    if (!auctionsReply.errorText.isEmpty()) {
        report(false, auctionsReply.errorText);
        co_return;
    }
    if (auctionsReply.status != 200) {
        report(false, refusalText(auctionsReply.status));
        co_return;
    }
    const std::optional<QJsonDocument> document = auctionsReply.jsonDocument();
    const std::optional<QList<AuctionRecord>> auctions =
        document ? AuctionRecord::listFromReply(*document) : std::nullopt;
    // No list and an empty list differ: without a list the bid stops here, while an empty one
    // leaves `auction` unset and leads to the acceptance at the end.
    if (!auctions) {
        report(false, u"FormatException: the answer holds no list of auctions"_s);
        co_return;
    }
    std::optional<AuctionRecord> auction;
    for (const AuctionRecord &candidate : *auctions) {
        // Ids are compared as text, and the first auction that matches is taken.
        if (candidate.orderIdText() == orderId) {
            auction = candidate;
            break;
        }
    }

    if (auction) {
        // 3: a bid on that auction.
        const std::optional<qint64> auctionId = auction->id();
        // An auction without an id stops the bid here. Going on to the acceptance would pass over
        // an auction that is known to exist.
        if (!auctionId) {
            report(false, u"Exception: the auction of order #"_s + orderId + u" has no id"_s);
            co_return;
        }
        BidRequestRecord bid;
        bid.driverId = driverId;
        bid.driverUsername = userName;
        bid.bidAmount = bidDollars;
        // `truck` stands in both when there is no vehicle and when the vehicle has no type.
        bid.vehicleType = vehicle ? vehicle->vehicleType().value_or(u"truck"_s) : u"truck"_s;
        bid.message = u"AI suggestion"_s;
        const HttpResponse sent = co_await BackendApi::send(
            "POST", u"/api/rovento/auctions/"_s + Http::segment(*auctionId) + u"/bids"_s, token, bid.toJson());
        if (shellClosed())
            co_return;
        if (!sent.errorText.isEmpty())
            report(false, sent.errorText);
        else if (sent.status == 200 || sent.status == 201)
            report(true, bidSubmittedMessage(orderId, formattedBid));
        else
            report(false, refusalText(sent.status));
        // A refused bid ends here as well; falling through would accept the order at the typed
        // price despite its auction.
        co_return;
    }

    // 4: no auction: the order is accepted at the typed price.
    const Json::Ordered acceptance{{u"driver_id"_s, driverId},
                                   {u"accepted_via"_s, u"ai_suggestion_background"_s},
                                   {u"bid_amount"_s, bidDollars}};
    const HttpResponse accepted = co_await BackendApi::send(
        "POST", u"/api/rovento/accept-order/"_s + Http::segment(orderId), token, acceptance);
    if (shellClosed())
        co_return;
    // Only 200 counts as accepted here, while a bid above also succeeds with 201.
    if (!accepted.errorText.isEmpty())
        report(false, accepted.errorText);
    else if (accepted.status == 200)
        report(true, orderAcceptedMessage(orderId, formattedBid));
    else
        report(false, refusalText(accepted.status));
}
