// The stop's waiting and loading tickers, the waiting charge and its notices, and the reports
// of waiting, loading and scan times.
//
// The waiting count grows by one with each tick of its own 1 s timer (on the platform clock)
// and is never recomputed from the start time: only a restore derives it. The reports are
// filed under the current stop's order (in a trip, the trip's order at the stop), carry local
// times without a zone, and are neither retried nor shown to the driver: a failure is printed
// and leaves every field, timer and sheet as it was.
#include "modules/rovento/navigation/navigation_modal_state.h"

#include "core/console.h"
#include "core/json/ordered_json.h"
#include "core/net/http_client.h"
#include "modules/rovento/navigation/navigation_rules.h"
#include "modules/rovento/navigation/stop_rules.h"
#include "modules/rovento/records/waiting_settings_record.h"
#include "platform/clock.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/services/backend_api.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Counts the waiting and loading seconds of a stop, turns the waiting into a charge, notifies the
// driver about the free minutes and sends the times to the backend. Starting a ticker sets its
// start time and zeroes its count; stopping it keeps both, because the reports are made from them.
// The order is therefore stop, report, clear. The time reports share `putStopTimes`, which finds
// the order id and prints failures, while `sendStopReport` hands the answer to its caller to
// judge. The remaining methods clear the stop's fields and set the map and route going for the
// next leg.
constexpr std::chrono::milliseconds stopTickPeriod = 1s;
constexpr std::chrono::milliseconds secondImpactDelay = 200ms;

QString stopTimesPath(const QString &orderId, const QString &tail)
{
    return u"/api/rovento/orders/"_s + Http::segment(orderId) + u'/' + tail;
}

// Prints a report's outcome: 200 is success; the rest names the report and the status or error.
bool stopReportSucceeded(const HttpResponse &response, const QString &what, bool withBody = false)
{
    // The error text is looked at first, because a request that got no answer has no status worth
    // printing.
    if (!response.errorText.isEmpty()) {
        consoleLine(u"❌ Error saving "_s + what + u": "_s + response.errorText);
        return false;
    }
    // Exactly 200 counts, so a 201 or 204 is printed as a failure too.
    if (response.status != 200) {
        QString line = u"⚠️ Failed to save "_s + what + u": "_s + QString::number(response.status);
        if (withBody)
            line += u' ' + BackendApi::bodyExcerpt(response.body);
        consoleLine(line);
        return false;
    }
    return true;
}

} // namespace

// Connects the screen's callable members to the methods of this class. The lambdas hold a bare
// `this`, which works because they are members of the same object and go when it goes.
void NavigationModalState::installStopTimerSeams()
{
    loadWaitingTimeSettings = [this]() -> QCoro::Task<void> { return _loadWaitingTimeSettings(); };
    calculateWaitingCharges = [this] { _calculateWaitingCharges(); };
    showWaitingTimeWarning = [this] { _showWaitingTimeWarning(); };
    showFreeTimeExpiredNotification = [this] { _showFreeTimeExpiredNotification(); };
    saveWaitingStartToOrder = [this](QString side) { _saveWaitingStartToOrder(std::move(side)); };
}

// --- the waiting settings ------------------------------------------------------------------------

QCoro::Task<void> NavigationModalState::_loadWaitingTimeSettings()
{
    // One load at a time. The flag is lowered at the end of the method, and the early exits after
    // a wait are taken only when the screen no longer exists, so a living screen does not stay
    // marked as loading.
    if (_isLoadingWaitingSettings)
        co_return;
    _isLoadingWaitingSettings = true;
    redraw();
    QPointer<NavigationModalState> self(this);
    const RunningLoad running(this);
    const std::optional<qint64> driverId = _getDriverId();
    if (!driverId) {
        consoleLine(u"⚠️ No driver ID found, using default waiting settings"_s);
    } else {
        const std::optional<QString> token = co_await BackendApi::storedAuthToken();
        if (!self)
            co_return;
        const QString path = u"/api/rovento/driver/"_s + Http::segment(QString::number(*driverId)) + u"/waiting-settings"_s;
        const HttpResponse response = co_await BackendApi::get(path, token, requestLimit());
        if (!self)
            co_return;
        if (!response.errorText.isEmpty()) {
            consoleLine(u"❌ Error loading waiting settings: "_s + response.errorText);
        } else if (response.status == 200) {
            QJsonParseError parseError;
            const QJsonDocument document = QJsonDocument::fromJson(response.body, &parseError);
            if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
                consoleLine(u"❌ Error loading waiting settings: the answer is no JSON object"_s);
            } else {
                const WaitingSettingsRecord settings = WaitingSettingsRecord::fromJson(document.object());
                // An answer without `success` changes nothing, and a figure the answer lacks keeps
                // its earlier value. The charge is not computed here: the next tick, or the
                // stopping of the ticker, uses the new figures.
                if (settings.success) {
                    // The minutes are taken before the rate, so a bad rate keeps the minutes.
                    if (settings.freeMinutes)
                        _waitingFreeMinutes = *settings.freeMinutes;
                    if (settings.ratePerHour)
                        _waitingRatePerHour = *settings.ratePerHour;
                    if (settings.fault != WaitingSettingsRecord::Fault::none)
                        consoleLine(u"❌ Error loading waiting settings: "_s + settings.faultText);
                    else
                        consoleLine(u"✅ Waiting settings: %1 min free, %2 / hr"_s.arg(_waitingFreeMinutes)
                                        .arg(_waitingRatePerHour));
                    redraw();
                }
            }
        }
    }
    if (self && mounted()) {
        _isLoadingWaitingSettings = false;
        redraw();
    }
}

// --- the waiting ticker --------------------------------------------------------------------------

void NavigationModalState::_startWaitingTimer()
{
    // A new start forgets the earlier count, charge and shown notices, so both notices can come
    // again at the next stop.
    _waitingStartTime = Platform::clock().now();
    _waitingElapsedSeconds = 0;
    _freeTimeWarningShown = false;
    _freeTimeExpiredShown = false;
    _totalWaitingCharges = 0.0;
    stopTicker(_waitingTimer);
    _waitingTimer = new QTimer(this);
    _waitingTimer->setInterval(Platform::clock().scaled(stopTickPeriod));
    // The callback remembers which timer it belongs to. If a timeout of a replaced timer still
    // arrives, it finds another one in `_waitingTimer` and returns, so no second is counted twice.
    QTimer *const ticker = _waitingTimer;
    connect(ticker, &QTimer::timeout, this, [this, ticker] {
        if (ticker != _waitingTimer)
            return;
        if (!mounted()) {
            stopTicker(_waitingTimer);
            return;
        }
        // The count rises first, so the charge, the live status and both notices below work with
        // the same second.
        ++_waitingElapsedSeconds;
        _calculateWaitingCharges();
        redraw();
        // The argument is true at 60, 120, 180 and so on, and false on the ticks between.
        _updateLiveActivity(_waitingElapsedSeconds % 60 == 0);
        if (!_freeTimeWarningShown && StopRules::waitingWarningDue(_waitingElapsedSeconds, _waitingFreeMinutes)) {
            // Set before the notice is shown: the due test may hold on later ticks as well, and
            // the flag limits the notice to one for each start of the ticker.
            _freeTimeWarningShown = true;
            _showWaitingTimeWarning();
        }
        if (!_freeTimeExpiredShown && StopRules::waitingExpiryDue(_waitingElapsedSeconds, _waitingFreeMinutes)) {
            _freeTimeExpiredShown = true;
            _showFreeTimeExpiredNotification();
        }
    });
    _waitingTimer->start();
}

// Computes the charge once more, so settings that arrived after the last tick still count. Start
// time and count stay for `_saveWaitingTimeToOrder`, which has to run before they are cleared.
void NavigationModalState::_stopWaitingTimer()
{
    stopTicker(_waitingTimer);
    _calculateWaitingCharges();
}

// Works the charge out in full from the count each time instead of adding to it, so calling it
// twice for the same second changes nothing.
void NavigationModalState::_calculateWaitingCharges()
{
    _totalWaitingCharges = StopRules::waitingCharge(_waitingElapsedSeconds, _waitingFreeMinutes, _waitingRatePerHour);
}

// The vibration comes before the test, so it is felt even when the screen is closed; only the text
// needs the screen. That text has the five minutes written into it and has to agree with
// `StopRules::waitingWarningDue`, which decides when this is called.
void NavigationModalState::_showWaitingTimeWarning()
{
    Platform::haptics().heavyImpact();
    if (!mounted())
        return;
    emit titledNotice(NotificationType::warning, localizedText(u"fiveMinutesRemaining", u"5 Minutes Remaining"_s),
                      localizedText(u"freeWaitingTimeExpiresIn5Min", u"Free waiting time expires in 5 minutes."_s));
}

void NavigationModalState::_showFreeTimeExpiredNotification()
{
    Platform::haptics().heavyImpact();
    // The second impact belongs to the device, not to the screen: it comes also when the
    // screen has gone meanwhile.
    QTimer::singleShot(Platform::clock().scaled(secondImpactDelay), QCoreApplication::instance(),
                       [] { Platform::haptics().heavyImpact(); });
    if (!mounted())
        return;
    emit titledNotice(NotificationType::error, localizedText(u"freeWaitingTimeExpired", u"Free Waiting Time Expired"_s),
                      localizedText(u"chargingPerHourStartingNow", u"Charging per hour starting now."_s));
}

// --- the loading ticker --------------------------------------------------------------------------

void NavigationModalState::_startLoadingTimer()
{
    // Built like the waiting ticker, including the check against a replaced timer, but it only
    // counts: loading has no charge and no notices here.
    _loadingStartTime = Platform::clock().now();
    _loadingElapsedSeconds = 0;
    stopTicker(_loadingTimer);
    _loadingTimer = new QTimer(this);
    _loadingTimer->setInterval(Platform::clock().scaled(stopTickPeriod));
    QTimer *const ticker = _loadingTimer;
    connect(ticker, &QTimer::timeout, this, [this, ticker] {
        if (ticker != _loadingTimer)
            return;
        if (!mounted()) {
            stopTicker(_loadingTimer);
            return;
        }
        ++_loadingElapsedSeconds;
        redraw();
        _updateLiveActivity(_loadingElapsedSeconds % 60 == 0);
    });
    _loadingTimer->start();
}

// Leaves start time and count in place, since `_saveLoadingTimeToOrder` is called after this and
// needs both.
void NavigationModalState::_stopLoadingTimer()
{
    stopTicker(_loadingTimer);
}

void NavigationModalState::resetStopTimers()
{
    // Has to come before the clearing: it computes the charge from the old count, and would
    // overwrite a charge that had already been set to 0.
    _stopWaitingTimer();
    _stopLoadingTimer();
    _waitingStartTime.reset();
    _waitingElapsedSeconds = 0;
    _freeTimeWarningShown = false;
    _freeTimeExpiredShown = false;
    _totalWaitingCharges = 0.0;
    _loadingStartTime.reset();
    _loadingElapsedSeconds = 0;
}

// Makes the next accepted pickup scan a check-in again and puts the screen back into driving.
// Phase, stop indices and check-in times are not touched; the caller sets those.
void NavigationModalState::clearStopForNextLeg()
{
    resetStopTimers();
    _scanPhase = u"waiting"_s;
    _showSecurityCode = false;
    _showQRScanner = false;
    _showArrivedButton = false;
    _navigationStarted = true;
    _currentInstructionIndex = 0;
}

// Expects phase and stop index to be those of the new leg already. The route is asked for before
// the map is centred on it, and the state is saved last, after the other steps have been called.
// Callbacks that are not installed are skipped.
void NavigationModalState::followNextLeg()
{
    _updateLiveActivity(true);
    if (generateRoute)
        generateRoute();
    if (centerMapOnRoute)
        centerMapOnRoute();
    _zoomToNavigationView();
    if (updateCurrentDistanceAndTime)
        updateCurrentDistanceAndTime();
    _saveNavigationState();
}

// --- the reports ---------------------------------------------------------------------------------

QString NavigationModalState::stopOrderIdText() const
{
    // Prefers the current stop's order as `scannedStopOrderId` does, but answers with an empty
    // text instead of 0 when there is no usable id; `putStopTimes` takes that as a reason to send
    // nothing.
    const DriverOrderRef &stop = _currentOrder ? _currentOrder : order;
    const QString id = stop ? NavigationRules::idText(stop->idValue()) : QString();
    // A trip's own multi-order id and 0 name no order of the backend.
    if (id == "0"_L1 || id.startsWith("multi_"_L1))
        return {};
    return id;
}

// The arguments are taken by value so that they live in the coroutine's frame across the waits,
// whatever becomes of the caller's own copies.
QCoro::Task<HttpResponse> NavigationModalState::sendStopReport(QByteArray method, QString path, Json::Ordered body)
{
    QPointer<NavigationModalState> self(this);
    const RunningLoad running(this);
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    // A screen that has gone is reported as a response with an error text, so a caller such as
    // `_markOrderAsPickedUp` handles it through its ordinary failure path.
    if (!self) {
        HttpResponse closed;
        closed.errorText = u"the screen closed"_s;
        co_return closed;
    }
    co_return co_await BackendApi::send(std::move(method), std::move(path), token, std::move(body), requestLimit());
}

// Gives the response only for a 200 received while the screen still exists. A missing order id, an
// error and any other status are printed and give nothing; a closed screen gives nothing without a
// line.
QCoro::Task<std::optional<HttpResponse>> NavigationModalState::putStopTimes(QString what, QString route, Json::Ordered body,
                                                                             bool excerptOnRefusal)
{
    QPointer<NavigationModalState> self(this);
    const RunningLoad running(this);
    // Read before the first wait, so the report stays with the stop it was made for even if the
    // trip moves on while the token is fetched.
    const QString orderId = stopOrderIdText();
    if (orderId.isEmpty()) {
        consoleLine(u"⚠️ Failed to save "_s + what + u": no order id"_s);
        co_return std::nullopt;
    }
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return std::nullopt;
    const QString path = stopTimesPath(orderId, route);
    const HttpResponse response = co_await BackendApi::send("PUT", path, token, body, requestLimit());
    if (!self || !stopReportSucceeded(response, what, excerptOnRefusal))
        co_return std::nullopt;
    co_return response;
}

// Reports a wait that is still running, marked `in_progress`. `_saveWaitingTimeToOrder` later uses
// the same route with an end time and without that mark.
QCoro::Task<void> NavigationModalState::_saveWaitingStartToOrder(QString side)
{
    if (!_waitingStartTime)
        co_return;
    const Json::Ordered body{{u"phase"_s, side},
                             {u"waiting_start_time"_s, NavigationRules::localDateTimeText(*_waitingStartTime)},
                             {u"waiting_seconds"_s, _waitingElapsedSeconds},
                             {u"in_progress"_s, true}};
    const QString what = u"waiting start"_s;
    const QString route = u"waiting-time"_s;
    if (co_await putStopTimes(what, route, body))
        consoleLine(u"✅ ["_s + side + u"] Waiting start saved (timer still running)"_s);
}

QCoro::Task<void> NavigationModalState::_saveWaitingTimeToOrder(QString side)
{
    if (!_waitingStartTime)
        co_return;
    QPointer<NavigationModalState> self(this);
    // The start and end are clock times, while the seconds are counted ticks, so the difference
    // between the two times need not equal `waiting_seconds` exactly.
    const Json::Ordered body{{u"phase"_s, side},
                             {u"waiting_start_time"_s, NavigationRules::localDateTimeText(*_waitingStartTime)},
                             {u"waiting_end_time"_s, NavigationRules::localDateTimeText(Platform::clock().now())},
                             {u"waiting_seconds"_s, _waitingElapsedSeconds}};
    const QString what = u"waiting time"_s;
    const QString route = u"waiting-time"_s;
    const std::optional<HttpResponse> response = co_await putStopTimes(what, route, body);
    if (!response || !self)
        co_return;
    consoleLine(u"✅ ["_s + side + u"] Waiting time saved: "_s + StopRules::_formatWaitingTime(_waitingElapsedSeconds));
    // The backend's figure replaces the local one; without it the local charge stays.
    const QJsonValue charges = QJsonDocument::fromJson(response->body).object().value("waiting_charges"_L1);
    // Only a finite JSON number is taken: a text such as "12.5" fails `isDouble` and the local
    // charge remains. The figure taken lasts until `_calculateWaitingCharges` runs again.
    if (mounted() && charges.isDouble() && std::isfinite(charges.toDouble())) {
        _totalWaitingCharges = charges.toDouble();
        redraw();
    }
}

// Does nothing if loading was never started or its start time has already been cleared, so it
// belongs between stopping the ticker and clearing the stop.
QCoro::Task<void> NavigationModalState::_saveLoadingTimeToOrder(QString side)
{
    if (!_loadingStartTime)
        co_return;
    const Json::Ordered body{{u"phase"_s, side},
                             {u"loading_start_time"_s, NavigationRules::localDateTimeText(*_loadingStartTime)},
                             {u"loading_end_time"_s, NavigationRules::localDateTimeText(Platform::clock().now())},
                             {u"loading_seconds"_s, _loadingElapsedSeconds}};
    const QString what = u"loading time"_s;
    const QString route = u"loading-time"_s;
    if (co_await putStopTimes(what, route, body))
        consoleLine(u"✅ ["_s + side + u"] Loading time saved"_s);
}

// Only the times that are set get a key: a report with just `sellerCheckIn` contains
// `seller_check_in_at` and nothing else, and says nothing about the other three. With no time set,
// no request is made.
QCoro::Task<void> NavigationModalState::_saveCheckinCheckout(CheckinCheckout times)
{
    Json::Ordered body;
    const auto add = [&body](const QString &key, const std::optional<QDateTime> &time) {
        if (time)
            body.insert(key, NavigationRules::localDateTimeText(*time));
    };
    add(u"seller_check_in_at"_s, times.sellerCheckIn);
    add(u"seller_check_out_at"_s, times.sellerCheckOut);
    add(u"buyer_check_in_at"_s, times.buyerCheckIn);
    add(u"buyer_check_out_at"_s, times.buyerCheckOut);
    if (body.isEmpty())
        co_return;
    const QString what = u"check-in/check-out"_s;
    const QString route = u"checkin-checkout"_s;
    // The last argument adds an excerpt of the backend's answer to the line printed on a refusal.
    if (co_await putStopTimes(what, route, body, true))
        consoleLine(u"✅ Check-in/check-out saved"_s);
}
