#include "config/api_config.h"

#include "core/console.h"
#include "core/net/http_client.h"
#include "deploy_settings.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QHostAddress>
#include <QHostInfo>
#include <QJsonObject>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Short: the candidates are asked side by side, and one that has not answered by then is not
// one to work with.
constexpr auto defaultProbeTimeout = 2000ms;

struct State {
    std::optional<QStringList> cloudOverride;
    std::optional<QStringList> localOverride;
    std::chrono::milliseconds probeTimeout = defaultProbeTimeout;
    QString activeBaseUrl;
    bool probeStarted = false;
    bool developmentBuild = deploy::developmentBuild;
};

State &state()
{
    static State instance;
    return instance;
}

// Origins are written without a trailing slash everywhere paths are appended to them.
QString withoutTrailingSlash(QString origin)
{
    origin = origin.trimmed();
    while (origin.endsWith(QLatin1Char('/')))
        origin.chop(1);
    return origin;
}

QStringList originsOf(std::span<const std::string_view> settings)
{
    QStringList origins;
    for (std::string_view setting : settings) {
        const QString origin = withoutTrailingSlash(deploy::text(setting));
        if (!origin.isEmpty())
            origins << origin;
    }
    return origins;
}

// The lists as configured, before the plain-HTTP rule has dropped anything.
QStringList configuredCloud()
{
    const State &s = state();
    return s.cloudOverride ? *s.cloudOverride : originsOf(deploy::cloudBackendUrls);
}

// A development build can be pointed at a development server on another port of this machine
// (PENVIRA_LOCAL_BACKEND_URLS, origins separated by ';'): a benchmark or a second checkout takes
// a free port instead of the built one. The plain-HTTP rule still keeps it to this machine, and
// the health answer must still name the development server.
QStringList localFromEnvironment()
{
    QStringList origins;
    const QString listed = qEnvironmentVariable("PENVIRA_LOCAL_BACKEND_URLS");
    for (const QString &entry : listed.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString origin = withoutTrailingSlash(entry);
        if (!origin.isEmpty())
            origins << origin;
    }
    return origins;
}

QStringList configuredLocal()
{
    const State &s = state();
    if (s.localOverride)
        return *s.localOverride;
    if (s.developmentBuild) {
        QStringList fromEnvironment = localFromEnvironment();
        if (!fromEnvironment.isEmpty())
            return fromEnvironment;
    }
    return originsOf(deploy::localBackendUrls);
}

QStringList allowedOnly(const QStringList &origins)
{
    QStringList allowed;
    for (const QString &origin : origins) {
        if (ApiConfig::isAllowedBackendOrigin(origin))
            allowed << origin;
    }
    return allowed;
}

QString firstCloud()
{
    const QStringList cloud = ApiConfig::cloudBackendUrls();
    return cloud.isEmpty() ? QString() : cloud.first();
}

QString cut(const QString &text, qsizetype length)
{
    return text.size() > length ? text.left(length) + QStringLiteral("...") : text;
}

// The development server says who it is; a program that merely listens on its port does not.
bool namesDevelopmentServer(const HttpResponse &response)
{
    const std::optional<QJsonObject> body = response.jsonObject();
    return body && body->value(QLatin1String("service")).toString() == QLatin1String(ApiConfig::developmentServerName);
}

QString seconds(std::chrono::milliseconds duration)
{
    return QString::number(double(duration.count()) / 1000.0);
}

QString rule()
{
    return QString(42, QLatin1Char('='));
}

// The upload-path candidates of a path: under the current base, then under the first cloud
// origin, each also behind the "/backend" prefix some deployments serve uploads from.
QStringList uploadPathCandidates(QString path, const QString &base, const QString &cloud)
{
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    const bool underUploads = path.startsWith(QLatin1String("/uploads/"));
    QStringList origins{base};
    if (cloud != base)
        origins << cloud;
    QStringList candidates;
    for (const QString &origin : origins) {
        candidates << origin + path;
        if (underUploads)
            candidates << origin + QStringLiteral("/backend") + path;
    }
    return candidates;
}

QStringList uniqueUrls(const QStringList &urls)
{
    QStringList unique;
    for (const QString &url : urls) {
        const QString trimmed = url.trimmed();
        if (!trimmed.isEmpty() && !unique.contains(trimmed))
            unique << trimmed;
    }
    return unique;
}

// The HTTP layer asks here, at every request, where the backend is and whether a token may
// travel over plain HTTP (Http::mayReceiveToken).
const bool backendOriginInstalled = (Http::setBackendOrigin(&ApiConfig::baseUrl, &ApiConfig::isDevelopmentBuild), true);

enum class ProbeVerdict { Pending, Failed, Good };

// The verdicts of one round of probes, as they arrive, and the choice they allow: the first
// candidate in the lists' order that answered well, as soon as every one before it has failed.
class ProbeRound final : public QObject {
    Q_OBJECT

public:
    explicit ProbeRound(qsizetype candidates) : m_verdicts(size_t(candidates), ProbeVerdict::Pending) {}

    void record(qsizetype index, ProbeVerdict verdict)
    {
        if (m_ended)
            return;
        m_verdicts[size_t(index)] = verdict;
        decideIfPossible();
    }
    void decideIfPossible()
    {
        if (m_ended)
            return;
        const auto undecided = std::find_if(m_verdicts.cbegin(), m_verdicts.cend(),
                                            [](ProbeVerdict v) { return v != ProbeVerdict::Failed; });
        if (undecided != m_verdicts.cend() && *undecided == ProbeVerdict::Pending)
            return;
        if (undecided != m_verdicts.cend())
            m_chosen = qsizetype(undecided - m_verdicts.cbegin());
        m_ended = true;
        // Once: the awaiting start-up resumes on a later turn, and answers that come after it
        // no longer count.
        emit decided();
    }
    // Whether a choice (or the lack of any) is known; later answers are dropped.
    bool ended() const { return m_ended; }
    std::optional<qsizetype> chosen() const { return m_chosen; }

signals:
    void decided();

private:
    std::vector<ProbeVerdict> m_verdicts;
    std::optional<qsizetype> m_chosen;
    bool m_ended = false;
};

// One name look-up on Qt's look-up threads, answered on the thread that asked.
class NameLookup final : public QObject {
    Q_OBJECT

public:
    explicit NameLookup(const QString &host)
    {
        QHostInfo::lookupHost(host, this, [this](const QHostInfo &info) {
            emit answered(info.error() == QHostInfo::NoError && !info.addresses().isEmpty());
        });
    }

signals:
    void answered(bool resolved);
};

// Whether `host` resolves within `timeout`; nothing when the look-up did not answer in time.
QCoro::Task<std::optional<bool>> nameResolves(QString host, std::chrono::milliseconds timeout)
{
    const std::unique_ptr<NameLookup> lookup = std::make_unique<NameLookup>(host);
    co_return co_await qCoro(lookup.get(), &NameLookup::answered, timeout);
}

// Asks one candidate and records what it answered in `round`, unless the round has ended: then
// its answer no longer matters and is not printed.
QCoro::Task<void> probeCandidate(QPointer<ProbeRound> round, qsizetype index, QString candidate, bool loopback,
                                 std::chrono::milliseconds timeout)
{
    const auto settle = [&](ProbeVerdict verdict) { round->record(index, verdict); };
    HttpRequest request;
    request.url = QUrl(candidate + QStringLiteral("/api/health"));
    request.headers = {{"Content-Type", "application/json"}};
    request.timeout = timeout;

    // A hosted name is looked up before the HTTP layer sets up a connection for it, which for
    // HTTPS loads the TLS library: a start without a network (or with a name that does not
    // resolve) never loads it for a candidate that cannot answer. The look-up is kept by Qt, so
    // the request that follows does not repeat it. A failed look-up is reported as the request's
    // own failure would be.
    HttpResponse response;
    if (!loopback) {
        const QString host = request.url.host();
        const std::optional<bool> resolved = co_await nameResolves(host, timeout);
        if (!round || round->ended())
            co_return;
        if (!resolved) {
            response.timedOut = true;
            response.errorText = QStringLiteral("Timeout");
        } else if (!*resolved) {
            response.errorText = QStringLiteral("Host ") + host + QStringLiteral(" not found");
        } else if (request.url.scheme() == QLatin1String("https")) {
            co_await Http::loadTlsAside();
            if (!round || round->ended())
                co_return;
        }
    }
    if (response.errorText.isEmpty()) {
        response = co_await Http::send(std::move(request));
        if (!round || round->ended())
            co_return;
    }
    if (response.timedOut) {
        consoleLine(QStringLiteral("⏱️ Connection to ") + candidate + QStringLiteral(" timed out after ")
                    + seconds(timeout) + QStringLiteral(" seconds"));
    }
    if (!response.errorText.isEmpty()) {
        consoleLine(QStringLiteral("❌ Failed to connect to ") + candidate + QStringLiteral(": ")
                    + cut(response.errorText, 100));
        co_return settle(ProbeVerdict::Failed);
    }
    consoleLine(QStringLiteral("📡 Response from ") + candidate + QStringLiteral(": ") + QString::number(response.status));
    if (response.status != 200) {
        consoleLine(QStringLiteral("❌ Bad response from ") + candidate + QStringLiteral(": ")
                    + QString::number(response.status));
        co_return settle(ProbeVerdict::Failed);
    }
    consoleLine(QStringLiteral("📡 Response body: ") + cut(response.text(), 50));
    if (loopback && !namesDevelopmentServer(response)) {
        consoleLine(QStringLiteral("❌ Not the development server at ") + candidate
                    + QStringLiteral(": its health answer does not name ")
                    + QLatin1String(ApiConfig::developmentServerName));
        co_return settle(ProbeVerdict::Failed);
    }
    settle(ProbeVerdict::Good);
}

} // namespace

QStringList ApiConfig::cloudBackendUrls()
{
    return allowedOnly(configuredCloud());
}

QStringList ApiConfig::localBackendUrls()
{
    return isDevelopmentBuild() ? allowedOnly(configuredLocal()) : QStringList();
}

bool ApiConfig::isDevelopmentBuild()
{
    return state().developmentBuild;
}

QString ApiConfig::storagePublicOrigin()
{
    return withoutTrailingSlash(deploy::text(deploy::storagePublicOrigin));
}

QString ApiConfig::storageBrowserOrigin()
{
    return withoutTrailingSlash(deploy::text(deploy::storageBrowserOrigin));
}

QString ApiConfig::uploadsBucket()
{
    return deploy::text(deploy::uploadsBucket);
}

QString ApiConfig::businessUploadsBucket()
{
    return deploy::text(deploy::businessUploadsBucket);
}

QStringList ApiConfig::legacyImageHosts()
{
    QStringList hosts;
    for (std::string_view host : deploy::legacyImageHosts)
        hosts << deploy::text(host);
    return hosts;
}

QStringList ApiConfig::legacyPdfHosts()
{
    QStringList hosts;
    for (std::string_view host : deploy::legacyPdfHosts)
        hosts << deploy::text(host);
    return hosts;
}

QString ApiConfig::accountPictureOrigin()
{
    return withoutTrailingSlash(deploy::text(deploy::accountPictureOrigin));
}

bool ApiConfig::isAllowedBackendOrigin(const QString &origin)
{
    const QUrl url(origin, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http") || !isDevelopmentBuild())
        return false;
    // Plain HTTP is readable by anyone on the network path, so only this machine qualifies.
    if (url.host() == QLatin1String("localhost"))
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

QCoro::Task<void> ApiConfig::initializeNetworking()
{
    State &s = state();
    if (s.probeStarted)
        co_return;
    s.probeStarted = true;

    consoleLine(QStringLiteral("🚀 Initializing network connectivity..."));
    consoleLine(QStringLiteral("🔍 Testing multiple URLs to find working connection..."));

    const QStringList cloud = configuredCloud();
    const QStringList candidates = cloud + (isDevelopmentBuild() ? configuredLocal() : QStringList());
    // Every candidate is asked at once, each within its own time-out: the start waits for the
    // slowest candidate that matters, never for the sum of them (a hosted name that does not
    // resolve costs its look-up while the development server has long answered).
    auto *round = new ProbeRound(candidates.size());
    const QPointer<ProbeRound> roundAlive(round);
    for (qsizetype index = 0; index < candidates.size(); ++index) {
        const QString &candidate = candidates[index];
        if (!isAllowedBackendOrigin(candidate)) {
            consoleLine(QStringLiteral("⚠️ Skipping ") + candidate
                        + QStringLiteral(": plain HTTP is only allowed to this machine, in a development build (use HTTPS)"));
            round->record(index, ProbeVerdict::Failed);
            continue;
        }
        consoleLine(QStringLiteral("🧪 Testing connection to ") + candidate + QStringLiteral("..."));
        probeCandidate(roundAlive, index, candidate, index >= cloud.size(), s.probeTimeout);
    }
    // The round may have ended already: no candidate, every one skipped, or refused before it
    // was sent.
    round->decideIfPossible();
    if (!round->ended())
        co_await qCoro(round, &ProbeRound::decided);
    const std::optional<qsizetype> chosen = round->chosen();
    round->deleteLater();

    if (chosen) {
        const QString &candidate = candidates[*chosen];
        s.activeBaseUrl = candidate;
        consoleLine(QStringLiteral("✅ Successfully connected to: ") + candidate);
        consoleLine(QStringLiteral("🌐 Active backend URL CONFIRMED: ") + candidate);
        consoleLine(rule());
        co_return;
    }

    s.activeBaseUrl = firstCloud();
    consoleLine(QStringLiteral("⚠️ All health checks failed - using fallback: ") + s.activeBaseUrl);
    if (isDevelopmentBuild()) {
        consoleLine(QStringLiteral("💡 For local development, start penvira-devserver (it listens on port 3006)"));
        consoleLine(QStringLiteral("💡 It must answer GET /api/health on http://localhost:3006 or http://127.0.0.1:3006"));
    } else {
        consoleLine(QStringLiteral("💡 A local development backend is tried by development builds only"));
        consoleLine(QStringLiteral("💡 Configure with -DPENVIRA_DEVELOPMENT_BUILD=ON and start penvira-devserver on port 3006"));
    }
    consoleLine(rule());
}

QString ApiConfig::baseUrl()
{
    const QString &active = state().activeBaseUrl;
    return active.isEmpty() ? firstCloud() : active;
}

QStringList ApiConfig::fallbackUrls()
{
    const QString cloud = firstCloud();
    return cloud.isEmpty() ? QStringList() : QStringList{cloud};
}

QString ApiConfig::activeAuctionsUrl()
{
    return baseUrl() + QStringLiteral("/api/auctions/active");
}

QString ApiConfig::getAuctionBidUrl(qint64 auctionId)
{
    return baseUrl() + QStringLiteral("/api/auctions/") + QString::number(auctionId) + QStringLiteral("/bid");
}

QString ApiConfig::getProductUrl(qint64 productId)
{
    return baseUrl() + QStringLiteral("/api/rovento/products/") + QString::number(productId);
}

QString ApiConfig::roventoOrdersUrl()
{
    return baseUrl() + QStringLiteral("/api/rovento/orders");
}

QStringList ApiConfig::getImageUrlCandidates(const std::optional<QString> &reference)
{
    if (!reference)
        return {};
    const QString r = reference->trimmed();
    if (r.isEmpty())
        return {};

    const QString base = baseUrl();
    const QString cloud = firstCloud();
    const QString bucketUrl = storagePublicOrigin() + QLatin1Char('/') + uploadsBucket();
    auto startsWith = [&r](const QString &prefix) { return r.startsWith(prefix); };

    if (startsWith(QStringLiteral("data:")))
        return {r};
    if (startsWith(QLatin1Char('/') + uploadsBucket() + QLatin1Char('/')))
        return {storagePublicOrigin() + r};
    if (startsWith(QStringLiteral("/a-/")) || startsWith(QStringLiteral("/a/")))
        return {accountPictureOrigin() + r};
    if (r.contains(QStringLiteral("/uploads/ravevidi-logos/ravevidi-logo-")))
        return {bucketUrl + QStringLiteral("/ravevidi-logos/") + r.section(QLatin1Char('/'), -1)};
    if (startsWith(storagePublicOrigin() + QLatin1Char('/')) || startsWith(storageBrowserOrigin() + QLatin1Char('/')))
        return {r};
    if (startsWith(QStringLiteral("http://")) || startsWith(QStringLiteral("https://"))) {
        const QUrl url(r, QUrl::StrictMode);
        if (!url.isValid())
            return {r};
        const QString path = url.path(QUrl::FullyEncoded);
        if (!path.startsWith(QLatin1String("/uploads/")))
            return {r};
        return uniqueUrls(QStringList{r} + uploadPathCandidates(path, base, cloud)
                          + QStringList{url.scheme() + QStringLiteral("://") + url.authority(QUrl::FullyEncoded)
                                        + QStringLiteral("/backend") + path});
    }
    if (startsWith(QStringLiteral("/uploads/")) || startsWith(QStringLiteral("uploads/")))
        return uniqueUrls(uploadPathCandidates(r, base, cloud));
    if (r.contains(QLatin1Char('/')))
        return {r};
    if (startsWith(QStringLiteral("ravevidi-logo-")))
        return {bucketUrl + QStringLiteral("/ravevidi-logos/") + r};
    if (startsWith(QStringLiteral("driver-profile-")) || startsWith(QStringLiteral("rovento-profile-")))
        return {bucketUrl + QStringLiteral("/driver-profiles/") + r, base + QStringLiteral("/uploads/driver-profiles/") + r};
    if (startsWith(QStringLiteral("profile-")) || startsWith(QStringLiteral("user-profile-"))) {
        return uniqueUrls({bucketUrl + QStringLiteral("/profile-images/") + r,
                           base + QStringLiteral("/uploads/profile-images/") + r,
                           cloud + QStringLiteral("/uploads/profile-images/") + r});
    }
    QStringList bareName{base + QStringLiteral("/uploads/ravevidi-logos/") + r};
    for (const QString &fallback : fallbackUrls())
        bareName << fallback + QStringLiteral("/uploads/ravevidi-logos/") + r;
    return uniqueUrls(bareName);
}

QString ApiConfig::getImageUrl(const std::optional<QString> &reference)
{
    const QStringList candidates = getImageUrlCandidates(reference);
    return candidates.isEmpty() ? QString() : candidates.first();
}

void ApiConfig::setCandidatesForTesting(QStringList cloud, QStringList local)
{
    state().cloudOverride = std::move(cloud);
    state().localOverride = std::move(local);
}

void ApiConfig::setProbeTimeoutForTesting(std::chrono::milliseconds timeout)
{
    state().probeTimeout = timeout;
}

void ApiConfig::setBaseUrlForTesting(QString baseUrl)
{
    state().activeBaseUrl = std::move(baseUrl);
}

void ApiConfig::setDevelopmentBuildForTesting(bool developmentBuild)
{
    state().developmentBuild = developmentBuild;
}

void ApiConfig::resetForTesting()
{
    state() = State{};
}

#include "api_config.moc"
