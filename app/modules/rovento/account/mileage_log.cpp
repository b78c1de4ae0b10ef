/*
 * Keeps the page's mileage map, its cached copy and the backend in step, applying each change
 * locally before sending it. A save or removal updates the map, the cache and the waiting marks,
 * then sendMonth transmits that month and clearPending drops its mark on success. syncWithBackend
 * first sends the waiting months, then fetches the list and merges it with what still waits. The
 * marks live in the preferences and are read afresh at each use, because coroutines can
 * interleave. This object may be destroyed during a co_await, so members are touched afterwards
 * only behind a QPointer check.
 */
#include "modules/rovento/account/mileage_log.h"

#include "core/console.h"
#include "core/json/ordered_json.h"
#include "core/net/http_client.h"
#include "modules/rovento/account/account_page_state.h"
#include "modules/rovento/account/driver_account_sections.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "shared/services/backend_api.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;
using MileageRules::PendingSend;
using namespace std::chrono_literals;

namespace {

// Both names are the storage contract with earlier runs: under a new pending name, months still
// waiting would no longer be found and sent.
const QString mileageCacheKey = u"rovento_mileage_entries"_s;
const QString mileagePendingKey = u"rovento_mileage_pending"_s;
// A backend that never answers must not hold the log: what waits is sent again next time.
constexpr std::chrono::milliseconds mileageTimeout = 15s;

// Takes the raw key, as Http::segment is applied here. sendMonth appends the month as a further
// segment when it deletes.
QString mileagePath(const QString &driverKey)
{
    return u"/api/rovento/driver/"_s + Http::segment(driverKey) + u"/mileage"_s;
}

// Why a send did not reach the backend, short: the status or the connection's error.
QString mileageFailure(const HttpResponse &response)
{
    if (!response.errorText.isEmpty())
        return response.errorText;
    return u"status "_s + QString::number(response.status);
}

// Writes the whole map each time, so callers pass the complete set and not just the changed month.
void writeMileageCache(const MileageEntries &entries)
{
    Platform::preferences().setString(mileageCacheKey, MileageRules::cacheText(entries));
}

QCoro::Task<void> loadDriverMileage(RoventoAccountPageState &page)
{
    co_await page.part<DriverMileageLog>()._loadMileageEntries();
}

// Not referred to by name again: constructing it at start-up is what hands loadDriverMileage over
// for this kind of load.
const DriverAccountLoaderRegistration mileageLoader(DriverAccountLoad::mileageEntries, loadDriverMileage);

} // namespace

// The page is the QObject parent and owns this object, which keeps m_page valid. setEntries emits
// the same signal, so startSyncOnceKeyKnown also runs after this log's own changes.
DriverMileageLog::DriverMileageLog(RoventoAccountPageState &page) : QObject(&page), m_page(page)
{
    // The page's start loads the profile beside this log: the exchange waits for its key.
    connect(&page, &RoventoAccountPageState::changed, this, &DriverMileageLog::startSyncOnceKeyKnown);
}

// Evaluated at each call from the page's current profile. A save made before the profile arrives
// gets no key here and stays marked until an exchange runs.
std::optional<QString> DriverMileageLog::_driverIdForMileage() const
{
    // The fallback data (no profile could be had) carries no id, only a placeholder name:
    // nothing is filed under it.
    if (!m_page._userData || !m_page._userData->firstText({u"userId", u"id"}))
        return std::nullopt;
    return m_page._userData->firstText({u"userId", u"id", u"username"});
}

// A missing preference is read as empty text, which gives no waiting months.
MileageRules::PendingMonths DriverMileageLog::pending() const
{
    return MileageRules::pendingFromText(Platform::preferences().string(mileagePendingKey).value_or(QString()));
}

// Does not touch the cache: callers with new content write it themselves, while the load from the
// cache has nothing to write back.
void DriverMileageLog::setEntries(const MileageEntries &entries)
{
    m_page._mileageEntries = entries;
    emit m_page.changed();
}

// A month holds one action, the latest. Deleting a month whose save has not been sent leaves only
// the removal waiting.
void DriverMileageLog::markPending(const QString &monthKey, PendingSend action)
{
    MileageRules::PendingMonths months = pending();
    months.insert(monthKey, action);
    Platform::preferences().setString(mileagePendingKey, MileageRules::pendingText(months));
}

// The driver may have edited the month while the request was under way. If 1000 to 1200 was sent
// and 1000 to 1250 saved meanwhile, the map differs from `sent` and the mark stays; a removal made
// meanwhile changes the action and has the same effect.
void DriverMileageLog::clearPending(const QString &monthKey, PendingSend action, const QJsonObject &sent)
{
    MileageRules::PendingMonths months = pending();
    if (!months.contains(monthKey) || months.value(monthKey) != action)
        return;
    // A newer save of the month went out meanwhile: it waits for its own answer.
    if (action == PendingSend::save && m_page._mileageEntries.value(monthKey) != sent)
        return;
    months.remove(monthKey);
    if (months.isEmpty())
        Platform::preferences().remove(mileagePendingKey);
    else
        Platform::preferences().setString(mileagePendingKey, MileageRules::pendingText(months));
}

// An unreadable cache is skipped and leaves the map as it was. Without a key the load ends after
// the cache, and the exchange follows through the page's signal.
QCoro::Task<void> DriverMileageLog::_loadMileageEntries()
{
    const RoventoAccountPageState::RunningLoad running;
    QPointer<DriverMileageLog> self(this);
    if (const std::optional<QString> cached = Platform::preferences().string(mileageCacheKey)) {
        if (const std::optional<MileageEntries> entries = MileageRules::entriesFromCache(*cached))
            setEntries(*entries);
    }
    const std::optional<QString> driverKey = _driverIdForMileage();
    if (!driverKey)
        co_return;
    co_await syncWithBackend(*driverKey);
}

// m_syncedKey starts empty, so the first key passes, as does a different key later. It is set even
// if the exchange then fails, so another attempt for the same key comes from _loadMileageEntries,
// not from here.
void DriverMileageLog::startSyncOnceKeyKnown()
{
    const std::optional<QString> driverKey = _driverIdForMileage();
    if (!driverKey || driverKey == m_syncedKey)
        return;
    // The lambda captures nothing because the lambda object is gone after this statement while the
    // coroutine may still be suspended. Its parameters are copied into the coroutine and stay
    // valid.
    [](QPointer<DriverMileageLog> self, QString key) -> QCoro::Task<void> {
        const RoventoAccountPageState::RunningLoad running;
        if (self)
            co_await self->syncWithBackend(std::move(key));
    }(this, *driverKey);
}

// Texts are taken by value, since references could dangle once the coroutine suspends.
QCoro::Task<bool> DriverMileageLog::sendMonth(QString driverKey, QString monthKey, std::optional<QString> token)
{
    QPointer<DriverMileageLog> self(this);
    // Read at sending time: a save that became a removal while earlier months were being sent goes
    // out as a removal.
    const PendingSend action = pending().value(monthKey);
    HttpResponse response;
    QJsonObject sent;
    if (action == PendingSend::save) {
        const std::optional<MileageRules::Reading> reading = MileageRules::readingOf(m_page._mileageEntries.value(monthKey));
        if (!reading) {
            // Nothing left to send: the month went away without a removal of its own.
            clearPending(monthKey, action, m_page._mileageEntries.value(monthKey));
            co_return true;
        }
        // Built with entryOf, like the map's entries, so clearPending can compare the two for
        // equality.
        sent = MileageRules::entryOf(reading->startKm, reading->endKm);
        Json::Ordered body;
        body.insert(u"monthKey"_s, monthKey);
        body.insert(u"startKm"_s, reading->startKm);
        body.insert(u"endKm"_s, reading->endKm);
        response = co_await BackendApi::send("POST", mileagePath(driverKey), token, std::move(body),
                                             Platform::clock().scaled(mileageTimeout));
    } else {
        response = co_await BackendApi::send("DELETE", mileagePath(driverKey) + u'/' + Http::segment(monthKey), token,
                                             std::nullopt, Platform::clock().scaled(mileageTimeout));
    }
    if (!self)
        co_return false;
    // The mark is left in place on failure, which makes the next exchange send the month again.
    if (!response.isOk()) {
        consoleLine((action == PendingSend::save ? u"⚠️ Could not save mileage entry to backend: "_s
                                                 : u"⚠️ Could not delete mileage entry from backend: "_s)
                    + mileageFailure(response));
        co_return false;
    }
    clearPending(monthKey, action, sent);
    co_return true;
}

QCoro::Task<void> DriverMileageLog::syncWithBackend(QString driverKey)
{
    QPointer<DriverMileageLog> self(this);
    // Set before the first co_await, so a changed signal arriving during the exchange does not
    // start a second one for this key.
    m_syncedKey = driverKey;
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    // What did not reach the backend goes first, so the list below can hold it.
    const QStringList waiting = pending().keys();
    // Walks a snapshot of the keys, as sendMonth alters the marks. Its result is ignored: one
    // failed month does not hold up the others, and the merge below still covers it.
    for (const QString &monthKey : waiting) {
        co_await sendMonth(driverKey, monthKey, token);
        if (!self)
            co_return;
    }

    const HttpResponse response = co_await BackendApi::get(mileagePath(driverKey), token,
                                                           Platform::clock().scaled(mileageTimeout));
    if (!self)
        co_return;
    if (!response.errorText.isEmpty()) {
        consoleLine(u"⚠️ Could not sync mileage from backend (using local cache): "_s + response.errorText);
        co_return;
    }
    const std::optional<QJsonObject> body = response.jsonObject();
    // `success` must be the boolean true; the number 1 or the text "true" does not pass. Each
    // early return here leaves map and cache untouched.
    if (response.status != 200 || !body || body->value(u"success") != QJsonValue(true))
        co_return;
    QString why;
    const std::optional<MileageEntries> server = MileageRules::entriesFromAnswer(*body, &why);
    if (!server) {
        consoleLine(u"⚠️ Could not sync mileage from backend (using local cache): "_s + why);
        co_return;
    }
    // The marks are read again after the answer, so a month saved during the request wins over the
    // server's older list.
    const MileageEntries entries = MileageRules::withPending(*server, m_page._mileageEntries, pending());
    setEntries(entries);
    writeMileageCache(entries);
}

// Everything up to the mark runs before the first suspension, so the page is current even with no
// key or connection. An existing reading for the month is replaced.
QCoro::Task<void> DriverMileageLog::_saveMileageEntry(QString monthKey, double startKm, double endKm)
{
    const RoventoAccountPageState::RunningLoad running;
    MileageEntries entries = m_page._mileageEntries;
    entries.insert(monthKey, MileageRules::entryOf(startKm, endKm));
    setEntries(entries);
    writeMileageCache(entries);
    // Must precede sendMonth, which takes the action to send from this mark.
    markPending(monthKey, PendingSend::save);
    const std::optional<QString> driverKey = _driverIdForMileage();
    if (!driverKey)
        co_return;
    QPointer<DriverMileageLog> self(this);
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    co_await sendMonth(*driverKey, monthKey, token);
}

QCoro::Task<void> DriverMileageLog::_deleteMileageEntry(QString monthKey)
{
    const RoventoAccountPageState::RunningLoad running;
    MileageEntries entries = m_page._mileageEntries;
    entries.remove(monthKey);
    setEntries(entries);
    writeMileageCache(entries);
    // Without this mark the next load would bring the month back from the server's list. It is set
    // even if the month was never sent, so a DELETE goes out regardless.
    markPending(monthKey, PendingSend::remove);
    const std::optional<QString> driverKey = _driverIdForMileage();
    if (!driverKey)
        co_return;
    QPointer<DriverMileageLog> self(this);
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    co_await sendMonth(*driverKey, monthKey, token);
}
