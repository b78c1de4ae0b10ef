/*
 * Loads a driver's account data and reviews over the network, runs the registered extra loaders,
 * and drives the page header and sign-out. Each request written here takes a number, waits for its
 * answer, checks that the state still exists and that nothing newer was applied, then writes its
 * fields and emits `changed`. Profile and user data replace `_userData` whole; earnings and
 * statistics are merged into it under a counter of their own. Coroutines that touch the state
 * after a wait hold a QPointer, because it can be destroyed meanwhile.
 */
#include "modules/rovento/account/account_page_state.h"

#include "core/console.h"
#include "core/net/http_client.h"
#include "modules/rovento/records/driver_review_record.h"
#include "modules/rovento/shell/driver_signals.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/services/backend_api.h"
#include "shared/services/local_data.h"
#include "shared/widgets/velkaro_theme.h"

#include <QEasingCurve>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVariantAnimation>

#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr auto headerEntranceDuration = 600ms;
constexpr auto headerVisibilityDuration = 300ms;
constexpr auto reviewsTimeout = 5s;

QVariantAnimation *accountAnimation(QObject *owner, std::chrono::milliseconds duration, double start)
{
    auto *animation = new QVariantAnimation(owner);
    animation->setDuration(VelkaroTheme::animationMs(duration));
    animation->setStartValue(start);
    animation->setEndValue(1.0);
    return animation;
}

// The body of an answer that counts: status 200, a JSON object with `success` true.
std::optional<QJsonObject> accountSuccessBody(const HttpResponse &response)
{
    if (!response.errorText.isEmpty() || response.status != 200)
        return std::nullopt;
    const std::optional<QJsonObject> body = response.jsonObject();
    // Compared as a JSON value, so a missing `success`, the string "true" or the number 1 all
    // fail; only the boolean counts.
    if (!body || body->value("success"_L1) != QJsonValue(true))
        return std::nullopt;
    return body;
}

QString accountWhy(const HttpResponse &response)
{
    // The tests run in the same order as in `accountSuccessBody`, so the reason named is the first
    // one that failed there. The last line covers both a body that is no JSON object and one
    // without a true `success`.
    if (!response.errorText.isEmpty())
        return response.errorText;
    if (response.status != 200)
        return u"status "_s + QString::number(response.status);
    return u"the answer did not report success"_s;
}

// The first preference of `keys` that is stored; nothing when none is, or when the first stored
// one is empty (the chain ends there).
std::optional<QString> accountPreferenceChain(std::initializer_list<QString> keys)
{
    const PreferenceStore &preferences = Platform::preferences();
    for (const QString &key : keys) {
        if (std::optional<QString> value = preferences.string(key)) {
            if (value->isEmpty())
                return std::nullopt;
            return value;
        }
    }
    return std::nullopt;
}

QString pendingText()
{
    return localizedText(u"pending", u"Pending"_s);
}

} // namespace

RoventoAccountPageState::RoventoAccountPageState(QObject *parent)
    : QObject(parent), _headerAnimController(accountAnimation(this, headerEntranceDuration, 0.0)),
      _headerVisibilityController(accountAnimation(this, headerVisibilityDuration, 1.0))
{
    connect(_headerAnimController, &QVariantAnimation::finished, this, &RoventoAccountPageState::changed);
    _headerAnimController->start();
    _headerVisibilityController->setStartValue(1.0);
    _headerVisibilityController->setEndValue(1.0);

    // With `this` as context the call is dropped if the state is destroyed before the event loop
    // turns. The tasks are not awaited: each runs to its first wait and goes on by itself.
    QTimer::singleShot(0, this, [this] {
        loadProfileThenGroups();
        _loadMileageEntries();
        _loadWaitingChargeCredits();
        _loadReviews();
    });
}

RoventoAccountPageState::~RoventoAccountPageState() = default;

RoventoAccountPageState::View RoventoAccountPageState::view() const
{
    // During a refresh `_loadUserData` sets `_isLoading` too; testing `_isRefreshing` keeps the
    // data on screen instead of a spinner.
    if (_isLoading && !_isRefreshing)
        return View::loading;
    return _userData ? View::shown : View::noData;
}

QCoro::Task<void> RoventoAccountPageState::loadProfileThenGroups()
{
    QPointer<RoventoAccountPageState> self(this);
    co_await _loadUserData();
    if (!self)
        co_return;
    co_await _loadUserGroups();
}

QCoro::Task<void> RoventoAccountPageState::_refreshAllData()
{
    QPointer<RoventoAccountPageState> self(this);
    _isRefreshing = true;
    emit changed();
    // A QCoro task starts when it is called, so all five are under way before the first is
    // awaited. Awaiting them one after another ends with the slowest, whatever order they finish
    // in.
    std::vector<QCoro::Task<void>> running;
    running.push_back(_loadUserData());
    running.push_back(_loadUserGroups());
    running.push_back(_loadMileageEntries());
    running.push_back(_loadWaitingChargeCredits());
    running.push_back(_loadReviews());
    for (QCoro::Task<void> &task : running)
        co_await task;
    // Checked only after the loop: the tasks live in this coroutine's frame, so they can be
    // awaited even when the state has gone.
    if (!self)
        co_return;
    _isRefreshing = false;
    emit changed();
}

QCoro::Task<void> RoventoAccountPageState::_loadUserData()
{
    // Lives in the coroutine's frame, so the count falls at whichever `co_return` ends the load,
    // also after the state has gone.
    const RunningLoad running;
    QPointer<RoventoAccountPageState> self(this);
    if (!_isLoading) {
        _isLoading = true;
        emit changed();
    }

    const AppSettings &settings = AppSettings::instance();
    std::optional<QString> identity = accountPreferenceChain({u"username"_s, u"rovento_username"_s});
    // The chain gives nothing both for missing keys and for an empty value. The session's e-mail
    // or name stands in only when neither key exists; a stored empty `username` leads to the
    // fallback data instead.
    if (!identity && !Platform::preferences().contains(u"username"_s) && !Platform::preferences().contains(u"rovento_username"_s)) {
        identity = settings.userEmail ? settings.userEmail : settings.userName;
        if (identity && identity->isEmpty())
            identity.reset();
    }
    if (!identity) {
        consoleLine(u"⚠️ [DriverAccount] No driver identity: showing the session's data"_s);
        _setFallbackUserData();
        co_return;
    }

    // Numbered before the first wait, so the numbers follow the order of the calls and not of the
    // answers.
    const int request = ++m_dataRequests;
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    const HttpResponse response = co_await BackendApi::get(u"/api/rovento/profile/"_s + Http::segment(*identity), token);
    if (!self)
        co_return;
    // If request 2 was applied while request 1 was waiting, 1 < 2 drops the older answer; an equal
    // number passes. The test comes before the body is examined, so a late failure cannot put the
    // fallback over newer data.
    if (request < m_dataApplied) {
        consoleLine(u"👤 [DriverAccount] An older profile answer was dropped"_s);
        co_return;
    }
    const std::optional<QJsonObject> body = accountSuccessBody(response);
    const QJsonValue user = body ? body->value("user"_L1) : QJsonValue();
    if (!user.isObject()) {
        consoleLine(u"❌ [DriverAccount] Profile not loaded: "_s + (body ? u"no user in the answer"_s : accountWhy(response)));
        _setFallbackUserData();
        co_return;
    }
    m_dataApplied = request;
    const QJsonObject profile = user.toObject();
    if (const std::optional<QString> name = Json::asText(profile.value("username"_L1)); name && !name->isEmpty())
        Platform::preferences().setString(u"rovento_username"_s, *name);
    consoleLine(u"✅ [DriverAccount] Profile loaded with "_s + QString::number(profile.size()) + u" fields"_s);
    _userData = std::make_shared<DriverAccountDataRecord>(DriverAccountDataRecord::fromProfile(profile, *identity, pendingText()));
    _isLoading = false;
    emit changed();

    const std::optional<QString> driverId = accountPreferenceChain({u"user_id"_s, u"userId"_s});
    if (!driverId)
        co_return;
    const int figures = ++m_figuresRequests;
    const HttpResponse earnings =
        co_await BackendApi::get(u"/api/rovento/driver/"_s + Http::segment(*driverId) + u"/earnings"_s, token);
    if (!self)
        co_return;
    const std::optional<QJsonObject> earned = accountSuccessBody(earnings);
    if (!earned) {
        consoleLine(u"⚠️ [DriverAccount] Earnings not loaded: "_s + accountWhy(earnings));
        co_return;
    }
    if (figures < m_figuresApplied || !_userData)
        co_return;
    if (!_userData->mergeEarnings(*earned)) {
        consoleLine(u"⚠️ [DriverAccount] Earnings answer of an unexpected shape: ignored"_s);
        co_return;
    }
    // Advanced only after a merge that succeeded, so an answer of the wrong shape does not shut
    // out an older good one still on its way.
    m_figuresApplied = figures;
    emit changed();
}

void RoventoAccountPageState::_setFallbackUserData()
{
    const AppSettings &settings = AppSettings::instance();
    _userData = std::make_shared<DriverAccountDataRecord>(DriverAccountDataRecord::fallback(
        settings.userName, settings.userEmail, localizedText(u"driverLabel", u"Driver"_s), pendingText()));
    // A fallback is the newest word until a later request answers.
    m_dataApplied = m_dataRequests;
    _isLoading = false;
    emit changed();
}

// The id is taken by value because the caller's string may be gone once the coroutine has
// suspended.
QCoro::Task<void> RoventoAccountPageState::_loadSpecificUserData(QString id)
{
    const RunningLoad running;
    QPointer<RoventoAccountPageState> self(this);
    if (id.isEmpty())
        co_return;
    // The same counter as in `_loadUserData`, so profile and user-data answers are ordered against
    // each other: once this one is applied as number 5, a profile answer numbered 4 is dropped.
    const int request = ++m_dataRequests;
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    const HttpResponse response = co_await BackendApi::get(u"/api/driver/user-data/"_s + Http::segment(id), token);
    if (!self)
        co_return;
    const std::optional<QJsonObject> body = accountSuccessBody(response);
    const QJsonValue data = body ? body->value("data"_L1) : QJsonValue();
    // A failure leaves both the map and `m_dataApplied` alone, so an older request still waiting
    // may yet be applied. A valid answer that comes too late ends here without a console line.
    if (!data.isObject() || request < m_dataApplied) {
        if (!data.isObject())
            consoleLine(u"⚠️ [DriverAccount] User data not reloaded: "_s + (body ? u"no data in the answer"_s : accountWhy(response)));
        _isLoading = false;
        emit changed();
        co_return;
    }
    m_dataApplied = request;
    _userData = std::make_shared<DriverAccountDataRecord>(data.toObject());
    _isLoading = false;
    emit changed();
    // Both keys are written because `_loadUserData` reads `username` first; an old name left there
    // would win over the new one.
    if (const std::optional<QString> name = _userData->text(u"username"); name && !name->isEmpty()) {
        Platform::preferences().setString(u"username"_s, *name);
        Platform::preferences().setString(u"rovento_username"_s, *name);
    }

    const int figures = ++m_figuresRequests;
    // The id goes into a query here, so it is percent-encoded: "a&b" must travel as "a%26b", or
    // the part after the ampersand would be read as another parameter.
    const HttpResponse stats = co_await BackendApi::get(
        u"/api/delivery-stats?driverId="_s + QString::fromLatin1(QUrl::toPercentEncoding(id)), token);
    if (!self)
        co_return;
    const std::optional<QJsonObject> counted = accountSuccessBody(stats);
    if (!counted)
        consoleLine(u"⚠️ [DriverAccount] Delivery statistics not loaded: "_s + accountWhy(stats));
    else if (figures >= m_figuresApplied && _userData && _userData->mergeDeliveryStats(*counted)) {
        m_figuresApplied = figures;
        emit changed();
    }
    co_await _loadUserGroups();
}

QCoro::Task<void> RoventoAccountPageState::_loadReviews()
{
    const RunningLoad running;
    QPointer<RoventoAccountPageState> self(this);
    const std::optional<QString> driverId = accountPreferenceChain({u"userId"_s, u"user_id"_s});
    // Numbered before the id is looked at, so that clearing the list for a missing id counts as
    // the newest result and an older answer cannot fill it again.
    const int request = ++m_reviewRequests;
    if (!driverId) {
        m_reviewsApplied = request;
        _reviews.clear();
        _averageRating = 0;
        _isLoadingReviews = false;
        emit changed();
        co_return;
    }
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    const HttpResponse response = co_await BackendApi::get(u"/api/reviews/driver/"_s + Http::segment(*driverId), token,
                                                           Platform::clock().scaled(reviewsTimeout));
    if (!self || request < m_reviewsApplied)
        co_return;
    // Set before the answer is judged: a failure counts as applied too, empties the list and shuts
    // out older answers.
    m_reviewsApplied = request;
    const std::optional<DriverReviewsAnswer> answer =
        accountSuccessBody(response) ? DriverReviewRecord::fromAnswer(*response.jsonObject()) : std::nullopt;
    if (!answer) {
        consoleLine(u"⚠️ [DriverAccount] Reviews not loaded: "_s + (response.timedOut ? u"status 408"_s : accountWhy(response)));
        _reviews.clear();
        _averageRating = 0;
    } else {
        _reviews = answer->reviews;
        _averageRating = answer->averageRating;
    }
    _isLoadingReviews = false;
    emit changed();
}

QCoro::Task<void> RoventoAccountPageState::runRegistered(DriverAccountLoad slot)
{
    // Counted like the page's own loads, so whoever waits for those waits for these too.
    const RunningLoad running;
    // `load` stays in this frame until the loader has finished. No check of the state follows
    // because nothing of it is touched after the wait.
    if (const DriverAccountLoader load = driverAccountLoader(slot))
        co_await load(*this);
}

QCoro::Task<void> RoventoAccountPageState::_loadUserGroups()
{
    return runRegistered(DriverAccountLoad::userGroups);
}

QCoro::Task<void> RoventoAccountPageState::_loadMileageEntries()
{
    return runRegistered(DriverAccountLoad::mileageEntries);
}

QCoro::Task<void> RoventoAccountPageState::_loadWaitingChargeCredits()
{
    return runRegistered(DriverAccountLoad::waitingChargeCredits);
}

void RoventoAccountPageState::animateHeader(double to)
{
    _headerVisibilityController->stop();
    // Starts from where the header stands: a show that interrupts a hide at 0.4 runs from 0.4 to
    // 1.0, without a jump. With no current value it starts from the opposite end, 1.0 for a hide
    // and 0.0 for a show.
    _headerVisibilityController->setStartValue(_headerVisibilityController->currentValue().isValid()
                                                   ? _headerVisibilityController->currentValue().toDouble()
                                                   : 1.0 - to);
    _headerVisibilityController->setEndValue(to);
    _headerVisibilityController->setEasingCurve(QEasingCurve::InOutCubic);
    _headerVisibilityController->start();
}

void RoventoAccountPageState::_hideHeader()
{
    if (_isHeaderHidden)
        return;
    _isHeaderHidden = true;
    emit changed();
    animateHeader(0.0);
}

void RoventoAccountPageState::_showHeader()
{
    if (!_isHeaderHidden)
        return;
    _isHeaderHidden = false;
    emit changed();
    animateHeader(1.0);
}

void RoventoAccountPageState::whileSheetOpen(const RouteFuture &sheet, SheetConvention convention)
{
    const bool large = convention == SheetConvention::large;
    _hideHeader();
    if (large)
        DriverSignals::bottomSheetOpenNotifier().set(true);
    // The continuation may run after the state has been destroyed; the QPointer is then null and
    // only the header step is skipped.
    QPointer<RoventoAccountPageState> self(this);
    // Tied to the process-wide flag, not to the page: the flag must come back even when the
    // page has gone while the sheet was open.
    sheet.then(&DriverSignals::bottomSheetOpenNotifier(), [self, large](const QVariant &) {
        if (large)
            DriverSignals::bottomSheetOpenNotifier().set(false);
        if (self)
            self->_showHeader();
    });
}

void RoventoAccountPageState::_onProfileImageUpdated(const QString &url)
{
    if (_userData) {
        // The map is changed in place under both spellings of the key, so a reader of either one
        // finds the new address before the reload answers.
        _userData->insert(u"profile_image"_s, url);
        _userData->insert(u"profileImage"_s, url);
        emit changed();
    }
    DriverValue<int> &refresh = DriverSignals::refreshUserDataNotifier();
    refresh.set(refresh.value() + 1);
    if (!_userData)
        return;
    if (const std::optional<QString> identity = _userData->reloadIdentity())
        _loadSpecificUserData(*identity);
}

QCoro::Task<bool> RoventoAccountPageState::_signOut()
{
    QPointer<RoventoAccountPageState> self(this);
    // The secrets go first: when they cannot be cleared the session stays whole, and says so.
    const SecretResult cleared = co_await LocalData::clearEverything();
    if (!cleared.ok) {
        consoleLine(u"❌ [DriverAccount] Sign-out failed: "_s + cleared.error);
        if (self)
            emit notice(NotificationType::error, localizedText(u"errorSigningOut", u"Error signing out"_s) + u": "_s + cleared.error);
        co_return false;
    }
    const SessionResult ended = co_await AppSettings::instance().logout();
    // The secrets are gone by now, so a failed `logout` is only logged and the sign-out goes on.
    if (!ended.ok)
        consoleLine(u"⚠️ [DriverAccount] The session could not be reset: "_s + ended.error);
    // Whatever `logout` stored on its way out goes too: nothing of the session stays.
    Platform::preferences().clear();
    consoleLine(u"👋 [DriverAccount] Signed out"_s);
    // False here means that the state has gone, not that the session is still there: the
    // preferences have been cleared already.
    if (!self)
        co_return false;
    _userData.reset();
    emit changed();
    co_return true;
}
