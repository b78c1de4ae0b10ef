/*
 * Reports the driver's position to the backend, once at the start and then on a repeating timer.
 * `startDriverLocationService` checks the permission, awaits a first `sendPing` and then creates
 * the timer, whose ticks call `sendPing` again. One `ServiceState` for the process ties starts and
 * stops together: its generation number tells a start that was waiting whether a stop came in
 * between. `driverLocationBaseUrl` is asked anew for each report that gets as far as sending, so a
 * changed preference takes effect without a restart.
 */
#include "shared/services/driver_location_service.h"

#include "config/api_config.h"
#include "core/console.h"
#include "core/net/http_client.h"
#include "deploy_settings.h"
#include "platform/clock.h"
#include "platform/location.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace {

using namespace std::chrono_literals;

// At normal clock speed a report may spend 7 s on the position and 6 s on the request, 13 s in all
// against a period of 10 s, which is how two can overlap.
constexpr auto reportPeriod = 10s;
constexpr auto positionTimeLimit = 7s;
constexpr auto reportTimeout = 6s;

struct ServiceState {
    // Becomes null by itself when the timer is destroyed along with the application object.
    QPointer<QTimer> timer;
    bool starting = false;   // a start is sending its first report
    // Every stop moves it on; a start that sees it moved while it waited gives up.
    quint64 generation = 0;
};

ServiceState &state()
{
    // Being static, the state outlives every coroutine, so a reference to it stays valid across a
    // `co_await`.
    static ServiceState s;
    return s;
}

void log(const QString &line) { consoleLine(QStringLiteral("[DriverLocationService] ") + line); }

bool isRefused(LocationPermission permission)
{
    return permission == LocationPermission::Denied || permission == LocationPermission::DeniedForever;
}

// One report. Any obstacle is logged and ends this report alone; the timer runs on, and the next
// tick checks permission, position and token afresh.
QCoro::Task<void> sendPing()
{
    const LocationPermission permission = co_await Platform::location().checkPermission();
    if (isRefused(permission)) {
        log(QStringLiteral("No location permission, skipping ping"));
        co_return;
    }
    const PositionResult position = co_await Platform::location().currentPosition(
        Platform::clock().scaled(positionTimeLimit), PositionAccuracy::High);
    if (!position.fix) {
        log(QStringLiteral("Ping error: ") + position.error);
        co_return;
    }
    // The session token lives in the secure store only.
    const SecretResult token = co_await Platform::secureStore().read(QStringLiteral("auth_token"));
    // A store that cannot be read is logged as an error; a missing or empty token, below, is
    // merely a skipped report.
    if (!token.ok) {
        log(QStringLiteral("Ping error: ") + token.error);
        co_return;
    }
    if (!token.value || token.value->isEmpty()) {
        log(QStringLiteral("No auth token, skipping ping"));
        co_return;
    }

    // Read once, so that the URL and `trustedOrigin` name the same origin even if the preference
    // changes meanwhile.
    const QString origin = driverLocationBaseUrl();
    HttpRequest request;
    request.method = "PATCH";
    request.url = QUrl(origin + QStringLiteral("/api/driver/location"));
    request.json = Json::Ordered{{QStringLiteral("lat"), position.fix->latitude},
                               {QStringLiteral("lng"), position.fix->longitude}};
    request.bearerToken = *token.value;
    request.trustedOrigin = origin;
    request.timeout = Platform::clock().scaled(reportTimeout);
    const HttpResponse response = co_await Http::send(std::move(request));
    if (!response.errorText.isEmpty())
        log(QStringLiteral("Ping error: ") + response.errorText);
    else if (response.status == 200)
        log(QStringLiteral("✓ Ping OK: %1, %2").arg(position.fix->latitude, 0, 'f', 5).arg(position.fix->longitude, 0, 'f', 5));
    else
        log(QStringLiteral("Ping failed: %1 ").arg(response.status) + response.text().left(200));
}

} // namespace

namespace {

// An unset value means the build's own origin; a set but empty one means none is deployed, which
// leads on to the cloud list.
std::optional<QString> &deployedOriginOverride()
{
    static std::optional<QString> origin;
    return origin;
}

} // namespace

void setDeployedDriverLocationOriginForTesting(std::optional<QString> origin)
{
    deployedOriginOverride() = std::move(origin);
}

QString driverLocationBaseUrl()
{
    QString preferred = Platform::preferences().string(QStringLiteral("driver_location_base_url")).value_or(QString());
    while (preferred.endsWith(u'/'))
        preferred.chop(1);
    if (!preferred.isEmpty()) {
        // Reports carry the session token: never in the clear to another machine.
        if (ApiConfig::isAllowedBackendOrigin(preferred))
            return preferred;
        log(QStringLiteral("Ignoring driver_location_base_url: only HTTPS or this machine"));
    }
    const QString deployed = deployedOriginOverride().value_or(
        QString::fromUtf8(deploy::driverLocationBaseUrl.data(), qsizetype(deploy::driverLocationBaseUrl.size())));
    if (!deployed.isEmpty() && ApiConfig::isAllowedBackendOrigin(deployed))
        return deployed;
    // The second address is taken only when there are at least two; otherwise reports go to the
    // general base URL.
    const QStringList cloud = ApiConfig::cloudBackendUrls();
    return cloud.size() >= 2 ? cloud[1] : ApiConfig::baseUrl();
}

QCoro::Task<void> startDriverLocationService()
{
    ServiceState &s = state();
    // Remembered before the first wait. If it is 3 here and a stop makes it 4, the comparison
    // after the wait fails and this start ends.
    const quint64 generation = s.generation;
    const LocationPermission permission = co_await Platform::location().checkPermission();
    if (s.generation != generation)
        co_return;   // stopped meanwhile
    if (isRefused(permission)) {
        log(QStringLiteral("Location permission not granted – not starting"));
        co_return;
    }
    // No wait lies between this check and setting `starting`, so of two starts waiting together
    // only one gets through.
    if (s.timer || s.starting) {
        log(QStringLiteral("Foreground timer already running"));
        co_return;
    }
    s.starting = true;
    co_await sendPing();
    // `starting` is left alone here: the stop has already cleared it, and a newer start may have
    // set it for itself since.
    if (s.generation != generation)
        co_return;   // stopped during the first report: no timer
    s.starting = false;

    auto *timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(Platform::clock().scaled(reportPeriod));
    // Each tick starts a report without waiting for it: a slow one may overlap the next.
    QObject::connect(timer, &QTimer::timeout, timer, [] { sendPing(); });
    // The first tick comes a full period later; the report at the start was the one awaited above.
    timer->start();
    s.timer = timer;
    log(QStringLiteral("Foreground timer started"));
}

void stopDriverLocationService()
{
    ServiceState &s = state();
    // Moved on even when no timer exists, because a start may still be waiting for its permission
    // or first report.
    ++s.generation;
    s.starting = false;
    if (s.timer) {
        s.timer->stop();
        // Deletion waits for the event loop, so a stop is possible even from within the timer's
        // own signal.
        s.timer->deleteLater();
        // Cleared by hand because the object still exists until that deletion; a start right after
        // the stop would otherwise find a timer already running.
        s.timer = nullptr;
    }
    log(QStringLiteral("Foreground timer stopped"));
}

bool isDriverLocationServiceRunning()
{
    // Still false while the first report is under way, since the timer is stored after it.
    return state().timer != nullptr;
}
