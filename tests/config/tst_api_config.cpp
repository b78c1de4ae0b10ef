/*
 * Checks how ApiConfig picks its backend origin at start-up, which origins it accepts, and how it
 * turns paths and image references into URLs. ApiConfig keeps its state for the whole process, so
 * every test starts from a reset and four fresh loopback servers. A probe test hands out the
 * servers as cloud or local candidates, scripts their health answers, runs the probe to its end,
 * then reads the chosen base URL, the captured console text and the record of which servers were
 * asked. The later tests set candidates or a base URL directly and compare strings without any
 * network traffic.
 */
#include "config/api_config.h"
#include "deploy_settings.h"
#include "support/console_capture.h"
#include "support/fake_server.h"
#include "support/request_headers.h"

#include <QCoroTask>
#include <QtTest>

#include <algorithm>
#include <optional>

using namespace std::chrono_literals;

namespace {

// Long enough for a loopback answer under the sanitizers, short enough to keep the suite quick.
constexpr auto probeTimeout = 300ms;

// Blocks until the probe coroutine has finished. The wait runs a nested event loop, which also
// lets the fake servers in this process accept connections and answer; without it both sides would
// stand still.
void probe()
{
    QCoro::waitFor(ApiConfig::initializeNetworking());
}

// What penvira-devserver answers; a loopback candidate must say so to be taken.
const QJsonObject developmentHealth{{"status", "ok"}, {"service", "penvira-devserver"}};

} // namespace

// QtTest runs the private slots in the order they are declared. A slot named like a test with the
// suffix _data fills that test's table and is not run as a test itself; init() and cleanup() then
// surround each row, so rows share no ApiConfig state.
class TestApiConfig : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The first exchange of a process sets up the network stack; keep that out of the
        // time-outs measured below.
        FakeServer warmUp;
        // A server of its own is needed because m_servers is still empty here: init() first runs
        // after this slot. Whatever this probe chooses is dropped by the reset in init().
        ApiConfig::setCandidatesForTesting({warmUp.origin()}, {});
        probe();
    }
    // Runs before every test and every data row. The reset comes first because it also lets the
    // probe run again, which otherwise happens once per process; the time-out is set after it so
    // that the reset cannot undo it.
    void init()
    {
        ApiConfig::resetForTesting();
        ApiConfig::setProbeTimeoutForTesting(probeTimeout);
        for (auto &server : m_servers)
            server = std::make_unique<FakeServer>();
        m_order.clear();
        // The index is captured by value, so each connection keeps its own number. The connections
        // end with their server, which is why they are made anew for each test.
        for (int i = 0; i < int(m_servers.size()); ++i)
            connect(m_servers[i].get(), &FakeServer::requestReceived, this, [this, i] { m_order << i; });
    }
    // Runs after a failed test too, so neither a server still holding back an answer nor a changed
    // build flag reaches the next one.
    void cleanup()
    {
        for (auto &server : m_servers)
            server.reset();
        ApiConfig::resetForTesting();
    }

    // --- the start-up probe ------------------------------------------------------------------

    void firstCloudAnsweringIsChosenAtOnce()
    {
        // The others never answer: the probe does not wait for them once the first has.
        useCandidates(2, 2);
        server(0).on("GET", "/api/health").reply(200, QJsonObject{{"status", "ok"}});
        // If the probe did wait for these three, each would log a time-out after 300 ms and the
        // exact list of lines below would no longer match.
        for (int i : {1, 2, 3})
            server(i).on("GET", "/api/health").noAnswer();
        ConsoleCapture console;
        probe();

        QCOMPARE(ApiConfig::baseUrl(), origin(0));
        const FakeRequest &sent = server(0).requests().first();
        QCOMPARE(sent.method, QByteArray("GET"));
        QCOMPARE(sent.path, QString("/api/health"));
        QVERIFY(sent.body.isEmpty());
        QCOMPARE(applicationHeaderNames(sent), QList<QByteArray>{"content-type"});
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));

        // The whole output is compared, so an extra, missing or reordered line fails the test. The
        // four "Testing connection" lines stand before the first response, which shows that the
        // requests are started together and not one after another.
        QCOMPARE(console.lines(), (QStringList{
            "🚀 Initializing network connectivity...",
            "🔍 Testing multiple URLs to find working connection...",
            "🧪 Testing connection to " + origin(0) + "...",
            "🧪 Testing connection to " + origin(1) + "...",
            "🧪 Testing connection to " + origin(2) + "...",
            "🧪 Testing connection to " + origin(3) + "...",
            "📡 Response from " + origin(0) + ": 200",
            "📡 Response body: {\"status\":\"ok\"}",
            "✅ Successfully connected to: " + origin(0),
            "🌐 Active backend URL CONFIRMED: " + origin(0),
            QString(42, '='),
        }));
    }

    // Side by side: a candidate is asked while the one before it is still waiting for its
    // answer, so a start waits for the slowest candidate that matters, not for their sum.
    void candidatesAreAskedSideBySide()
    {
        // Server 0 is the cloud candidate and server 1 the loopback one, so server 1 has to answer
        // with developmentHealth to be accepted.
        useCandidates(1, 1);
        server(0).on("GET", "/api/health").noAnswer();
        server(1).on("GET", "/api/health").reply(200, developmentHealth);
        ConsoleCapture console;
        // Three outcomes are kept apart: empty means that server 1 was never asked, true that it
        // was asked only after server 0 had timed out, false that it was asked while server 0 was
        // still pending. Only the last one passes.
        std::optional<bool> firstHadTimedOut;
        connect(m_servers[1].get(), &FakeServer::requestReceived, this,
                [&] { firstHadTimedOut = console.all().contains("timed out"); });
        probe();

        QCOMPARE(firstHadTimedOut, std::optional<bool>(false));
        QCOMPARE(ApiConfig::baseUrl(), origin(1));
        // The 300 ms time-out set in init() is printed in seconds, hence 0.3.
        QVERIFY(console.contains("⏱️ Connection to " + origin(0) + " timed out after 0.3 seconds"));
    }

    // The lists' order decides, not the speed of the answers: a good later candidate waits
    // until every one before it has answered.
    void orderOfTheListsDecidesNotTheFastestAnswer_data()
    {
        QTest::addColumn<int>("firstStatus");
        QTest::addColumn<int>("chosen");
        // Server 1 answers 200 at once in both rows. With 200 from the slow server 0 the choice is
        // 0, although its answer comes later; with 503 it is 1.
        QTest::newRow("slow first answers well") << 200 << 0;
        QTest::newRow("slow first fails") << 503 << 1;
    }
    void orderOfTheListsDecidesNotTheFastestAnswer()
    {
        QFETCH(int, firstStatus);
        QFETCH(int, chosen);
        useCandidates(2, 0);
        // The 100 ms delay has to stay well below the 300 ms time-out. Otherwise server 0 would
        // count as timed out and its status would never be logged.
        server(0).on("GET", "/api/health").delay(100ms).reply(firstStatus, QJsonObject{{"status", "ok"}});
        server(1).on("GET", "/api/health").reply(200, QJsonObject{{"status", "ok"}});
        ConsoleCapture console;
        probe();

        QCOMPARE(ApiConfig::baseUrl(), origin(chosen));
        const qsizetype firstAnswer = console.lines().indexOf("📡 Response from " + origin(0) + ": " + QString::number(firstStatus));
        // indexOf gives -1 for a line that is absent, and -1 would pass the "comes before" check
        // below, so presence is checked first. A missing success line needs no such check: no
        // index from 0 up is less than -1.
        QVERIFY(firstAnswer >= 0);
        QVERIFY(firstAnswer < console.lines().indexOf("✅ Successfully connected to: " + origin(chosen)));
    }

    void candidatesAreTriedInOrderUntilOneAnswers200()
    {
        // The hosted origins' answers are not examined beyond their status.
        useCandidates(4, 0);
        server(0).on("GET", "/api/health").reply(503);
        // 204 is a success status in HTTP, yet the probe turns it down: only exactly 200 counts,
        // not the whole 2xx range.
        server(1).on("GET", "/api/health").reply(204);
        server(2).on("GET", "/api/health").reply(500, QJsonObject{{"status", "degraded"}});
        // A plain-text body is enough here because the server stands in the cloud list. The same
        // answer from a loopback candidate would be rejected.
        server(3).on("GET", "/api/health").replyRaw(200, "not even json", "text/plain");
        ConsoleCapture console;
        probe();

        QCOMPARE(asked(), (QList<int>{0, 1, 2, 3}));
        QCOMPARE(ApiConfig::baseUrl(), origin(3));
        QVERIFY(console.contains("❌ Bad response from " + origin(0) + ": 503"));
        QVERIFY(console.contains("📡 Response from " + origin(1) + ": 204"));
        QVERIFY(console.contains("❌ Bad response from " + origin(1) + ": 204"));
        QVERIFY(console.contains("✅ Successfully connected to: " + origin(3)));
    }

    void timedOutCloudsFallToTheLoopbackCandidate()
    {
        useCandidates(2, 1);
        server(0).on("GET", "/api/health").noAnswer();
        // An answer that comes too late is treated like none at all: 30 s is far beyond the 300 ms
        // time-out, so the 200 is never seen and no response line is logged for this server.
        server(1).on("GET", "/api/health").delay(30s).reply(200);
        server(2).on("GET", "/api/health").reply(200, developmentHealth);
        ConsoleCapture console;
        probe();

        QCOMPARE(ApiConfig::baseUrl(), origin(2));
        QCOMPARE(asked(), (QList<int>{0, 1, 2}));
        for (int i : {0, 1}) {
            QVERIFY(console.contains("⏱️ Connection to " + origin(i) + " timed out after 0.3 seconds"));
            QVERIFY(console.contains("❌ Failed to connect to " + origin(i) + ": Timeout"));
            QVERIFY(!console.all().contains("📡 Response from " + origin(i)));
        }
    }

    void refusedCandidateIsSkipped()
    {
        // Nothing listens on this port, so the connection is refused straight away instead of
        // running into the time-out.
        const QString closed = QString("http://127.0.0.1:%1").arg(FakeServer::closedPort());
        ApiConfig::setCandidatesForTesting({closed, origin(0)}, {});
        server(0).on("GET", "/api/health").reply(200);
        ConsoleCapture console;
        probe();

        QCOMPARE(ApiConfig::baseUrl(), origin(0));
        // Only the start of the message is compared, since the reason after the colon is worded by
        // the network stack and the platform.
        QVERIFY(console.all().contains("❌ Failed to connect to " + closed + ": "));
        QVERIFY(!console.all().contains("timed out"));
    }

    // A hosted name that does not resolve fails at its look-up: no connection (and for HTTPS no
    // TLS set-up) is made for it, and the next candidate is taken.
    void unresolvableHostedNameFailsAtItsLookUp()
    {
        // Replaces the 300 ms from init(). A slow resolver could take longer than that to report
        // the failure, and the log would then say "timed out" instead of "not found".
        ApiConfig::setProbeTimeoutForTesting(10s);
        // The top-level domain .invalid is reserved and never resolves, so the look-up fails on
        // any network that follows the standard.
        const QString unknown = QStringLiteral("https://no-such-backend.invalid");
        ApiConfig::setCandidatesForTesting({unknown}, {origin(0)});
        server(0).on("GET", "/api/health").reply(200, developmentHealth);
        ConsoleCapture console;
        probe();

        QCOMPARE(ApiConfig::baseUrl(), origin(0));
        QVERIFY(console.contains("❌ Failed to connect to " + unknown + ": Host no-such-backend.invalid not found"));
        QVERIFY(!console.all().contains("📡 Response from " + unknown));
    }

    void noAnswerFallsBackToTheFirstCloudOrigin()
    {
        useCandidates(2, 2);
        // Servers 0 and 2 answer 404, servers 1 and 3 answer 503. The fallback is therefore an
        // origin that has itself just failed its check: it is taken for its place at the head of
        // the cloud list, not for its answer.
        for (int i = 0; i < 4; ++i)
            server(i).on("GET", "/api/health").reply(i % 2 ? 503 : 404);
        ConsoleCapture console;
        probe();

        QCOMPARE(asked(), (QList<int>{0, 1, 2, 3}));
        QCOMPARE(ApiConfig::baseUrl(), origin(0));
        QCOMPARE(ApiConfig::fallbackUrls(), QStringList{origin(0)});
        QVERIFY(console.contains("⚠️ All health checks failed - using fallback: " + origin(0)));
        QCOMPARE(console.lines().last(), QString(42, '='));
    }

    void probeRunsOncePerProcess()
    {
        useCandidates(1, 1);
        server(0).on("GET", "/api/health").reply(503);
        server(1).on("GET", "/api/health").reply(200, developmentHealth);
        probe();
        QCOMPARE(ApiConfig::baseUrl(), origin(1));

        // Server 0 would now win, being first in the list and answering 200. That the base URL
        // stays at server 1 shows that the second call did not choose again.
        server(0).on("GET", "/api/health").reply(200);
        probe();
        QCOMPARE(ApiConfig::baseUrl(), origin(1));
        // A second round of requests would give {0, 0, 1, 1}, because asked() keeps repeats.
        QCOMPARE(asked(), (QList<int>{0, 1}));
    }

    // Any local program can listen on the development port first: a loopback candidate is
    // taken only when it answers as the development server.
    void loopbackCandidateMustBeTheDevelopmentServer()
    {
        useCandidates(1, 3);
        server(0).on("GET", "/api/health").reply(503);
        // Status 200 and "ok" would do for a cloud candidate; here the missing "service" entry is
        // what gets it rejected.
        server(1).on("GET", "/api/health").reply(200, QJsonObject{{"status", "ok"}});                 // a squatter
        // The expected name is in the body, but only as bare text. It has to be the value of
        // "service" in a JSON object, so searching the body for the name would not be enough.
        server(2).on("GET", "/api/health").replyRaw(200, "penvira-devserver", "text/plain");        // not JSON
        server(3).on("GET", "/api/health").reply(200, developmentHealth);
        ConsoleCapture console;
        probe();

        QCOMPARE(ApiConfig::baseUrl(), origin(3));
        QCOMPARE(asked(), (QList<int>{0, 1, 2, 3}));
        for (int i : {1, 2}) {
            QVERIFY(console.contains("❌ Not the development server at " + origin(i)
                                     + ": its health answer does not name penvira-devserver"));
        }
    }

    // A deployment build has no loopback candidates and no plain-HTTP backend at all: a
    // squatter on the loopback port is never asked, whatever it would answer.
    void deploymentBuildNeverAsksALoopbackPort()
    {
        ApiConfig::setDevelopmentBuildForTesting(false);
        // HTTPS keeps this origin in the list of a deployment build, while the closed port makes
        // its check fail. The probe thus ends without a working candidate and has to use its
        // fallback, which must not be one of the listening servers.
        const QString closedCloud = QString("https://127.0.0.1:%1").arg(FakeServer::closedPort());
        // One plain-HTTP origin is put into the cloud list and two into the local list, because
        // they are dropped differently: the first with a warning that names it, the local ones
        // without their origin being logged.
        ApiConfig::setCandidatesForTesting({closedCloud, origin(0)}, {origin(1), origin(2)});
        for (int i : {0, 1, 2})
            server(i).on("GET", "/api/health").reply(200, developmentHealth);
        ConsoleCapture console;
        probe();

        // All three servers would have answered as the development server, so an empty record
        // shows that they were never contacted, not merely that they were turned down.
        QVERIFY(m_order.isEmpty());
        QVERIFY(ApiConfig::localBackendUrls().isEmpty());
        QCOMPARE(ApiConfig::cloudBackendUrls(), QStringList{closedCloud});
        QCOMPARE(ApiConfig::baseUrl(), closedCloud);
        QVERIFY(console.contains("⚠️ Skipping " + origin(0)
                                 + ": plain HTTP is only allowed to this machine, in a development build (use HTTPS)"));
        QVERIFY(!console.all().contains(origin(1)));
        QVERIFY(console.contains("💡 A local development backend is tried by development builds only"));
    }

    void plainHttpOnlyToThisMachine_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https anywhere") << "https://api.penvira.example" << true;
        QTest::newRow("https on the LAN") << "https://192.168.1.20:3006" << true;
        QTest::newRow("loopback name") << "http://localhost:3006" << true;
        QTest::newRow("loopback IPv4") << "http://127.0.0.1:3006" << true;
        QTest::newRow("loopback range") << "http://127.0.1.1:3006" << true;
        QTest::newRow("loopback IPv6") << "http://[::1]:3006" << true;
        QTest::newRow("LAN over http") << "http://192.168.1.20:3006" << false;
        QTest::newRow("emulator host over http") << "http://10.0.2.2:3006" << false;
        // This row and the next guard against matching part of the host: a test for the ending
        // would let "evil-localhost" through, a test for the beginning "localhost.evil.example".
        QTest::newRow("name ending in localhost") << "http://evil-localhost:3006" << false;
        QTest::newRow("localhost as sub-domain") << "http://localhost.evil.example" << false;
        QTest::newRow("other scheme") << "ftp://127.0.0.1" << false;
        QTest::newRow("no host") << "http://" << false;
        QTest::newRow("empty") << "" << false;
    }
    void plainHttpOnlyToThisMachine()
    {
        QFETCH(QString, origin);
        QFETCH(bool, allowed);
        QCOMPARE(ApiConfig::isAllowedBackendOrigin(origin), allowed);
        // A deployment build allows HTTPS alone.
        ApiConfig::setDevelopmentBuildForTesting(false);
        QCOMPARE(ApiConfig::isAllowedBackendOrigin(origin), allowed && origin.startsWith("https://"));
    }

    void disallowedOriginsAreLeftOutOfTheLists()
    {
        // Each list mixes a refused origin with an accepted one, and the refused one stands first,
        // so taking the head of the unfiltered list as the base URL would be noticed.
        ApiConfig::setCandidatesForTesting({"http://192.168.1.20:3006", "https://api.test"},
                                           {"http://10.0.2.2:3006", "http://localhost:3006"});
        QCOMPARE(ApiConfig::cloudBackendUrls(), QStringList{"https://api.test"});
        QCOMPARE(ApiConfig::localBackendUrls(), QStringList{"http://localhost:3006"});
        // The plain-HTTP LAN origin never becomes the fallback either.
        QCOMPARE(ApiConfig::baseUrl(), QString("https://api.test"));
    }

    // A development build can be pointed at a development server on a free port of this
    // machine; the rule for plain HTTP holds for those origins too, and a deployment build reads
    // none of it. (Nothing is probed here.)
    void localOriginsFromTheEnvironment()
    {
        // QCOMPARE and QVERIFY return from the function when they fail, so the variable is removed
        // by a destructor. Left set, it would replace the built-in loopback origins that
        // deploymentCandidatesFollowTheRules expects.
        struct Unset {
            ~Unset() { qunsetenv("PENVIRA_LOCAL_BACKEND_URLS"); }
        } unset;
        ApiConfig::resetForTesting();
        qputenv("PENVIRA_LOCAL_BACKEND_URLS", " http://10.0.2.2:3006 ;http://127.0.0.1:41234/;;http://localhost:5/");
        QCOMPARE(ApiConfig::localBackendUrls(), (QStringList{"http://127.0.0.1:41234", "http://localhost:5"}));
        ApiConfig::setDevelopmentBuildForTesting(false);
        QVERIFY(ApiConfig::localBackendUrls().isEmpty());
    }

    void deploymentCandidatesFollowTheRules()
    {
        // Only the configured values are read here; nothing is probed.
        QVERIFY(!ApiConfig::cloudBackendUrls().isEmpty());
        for (const QString &origin : ApiConfig::cloudBackendUrls() + ApiConfig::localBackendUrls()) {
            QVERIFY2(ApiConfig::isAllowedBackendOrigin(origin), qPrintable(origin));
            // The URL builders append paths that begin with a slash, so an origin ending in one
            // would give "//api/...".
            QVERIFY2(!origin.endsWith('/'), qPrintable(origin));
        }
        // The loopback candidates exist in development builds only.
        const QStringList loopback = deploy::developmentBuild
            ? QStringList{"http://localhost:3006", "http://127.0.0.1:3006"} : QStringList{};
        QCOMPARE(ApiConfig::localBackendUrls(), loopback);
        QCOMPARE(ApiConfig::isDevelopmentBuild(), deploy::developmentBuild);
    }

    // --- URL builders ------------------------------------------------------------------------

    void buildersReadTheBaseUrlAtEachCall()
    {
        ApiConfig::setCandidatesForTesting({"https://cloud.test", "https://cloud2.test"}, {});
        // No probe has run, so the base URL is still the first cloud origin.
        QCOMPARE(ApiConfig::activeAuctionsUrl(), QString("https://cloud.test/api/auctions/active"));

        ApiConfig::setBaseUrlForTesting("http://127.0.0.1:3006");
        QCOMPARE(ApiConfig::baseUrl(), QString("http://127.0.0.1:3006"));
        QCOMPARE(ApiConfig::activeAuctionsUrl(), QString("http://127.0.0.1:3006/api/auctions/active"));
        QCOMPARE(ApiConfig::getAuctionBidUrl(17), QString("http://127.0.0.1:3006/api/auctions/17/bid"));
        // The id goes into the path as it is, sign included; the builder does no range check.
        QCOMPARE(ApiConfig::getProductUrl(-3), QString("http://127.0.0.1:3006/api/rovento/products/-3"));
        QCOMPARE(ApiConfig::roventoOrdersUrl(), QString("http://127.0.0.1:3006/api/rovento/orders"));
        // Changing the base URL leaves the fallback alone: it is still the first cloud origin, and
        // the second is not listed.
        QCOMPARE(ApiConfig::fallbackUrls(), QStringList{"https://cloud.test"});
    }

    // --- image URL candidates ----------------------------------------------------------------

    void imageUrlCandidates_data()
    {
        // Needed as a column of its own because a QString column cannot tell a missing reference
        // from an empty one. The row helper below always sets it to false.
        QTest::addColumn<bool>("absent");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<bool>("baseIsCloud");
        QTest::addColumn<QStringList>("expected");

        auto row = [](const char *name, const QString &reference, bool baseIsCloud, const QStringList &expected) {
            QTest::newRow(name) << false << reference << baseIsCloud << expected;
        };
        QTest::newRow("absent") << true << QString() << false << QStringList{};
        row("empty", "", false, {});
        row("white space only", " \t\n ", false, {});
        row("data URL", "data:image/png;base64,iVBORw0K", false, {"data:image/png;base64,iVBORw0K"});
        row("surrounding white space trimmed", "  data:x  ", false, {"data:x"});
        row("bucket path", "/{bucketName}/logos/a.png", false, {"{storage}/{bucketName}/logos/a.png"});
        row("account picture /a/", "/a/ACg8ocK", false, {"{pictures}/a/ACg8ocK"});
        row("account picture /a-/", "/a-/AOh14G", false, {"{pictures}/a-/AOh14G"});
        row("legacy logo path", "/uploads/ravevidi-logos/ravevidi-logo-7.png", false,
            {"{bucket}/ravevidi-logos/ravevidi-logo-7.png"});
        // The old host and the "/backend" prefix are both ignored; the file name alone decides the
        // place in the bucket.
        row("legacy logo URL on any host", "https://old.test/backend/uploads/ravevidi-logos/ravevidi-logo-7.png", false,
            {"{bucket}/ravevidi-logos/ravevidi-logo-7.png"});
        row("storage public URL", "{storage}/{bucketName}/x.png", false, {"{storage}/{bucketName}/x.png"});
        row("storage browser URL", "{browser}/browser/x.png", false, {"{browser}/browser/x.png"});
        // The order is the order of preference: the URL as given, then the base and the cloud
        // origin, each without and with "/backend", and last the URL's own host with "/backend".
        row("full URL under uploads", "https://cdn.test:8443/uploads/x.jpg", false,
            {"https://cdn.test:8443/uploads/x.jpg", "{base}/uploads/x.jpg", "{base}/backend/uploads/x.jpg",
             "{cloud}/uploads/x.jpg", "{cloud}/backend/uploads/x.jpg", "https://cdn.test:8443/backend/uploads/x.jpg"});
        // The same six candidates shrink to two, because given host, base and cloud are one origin
        // here and repeats are dropped with the first occurrence kept.
        row("full URL under uploads on the cloud itself", "{cloud}/uploads/x.jpg", true,
            {"{cloud}/uploads/x.jpg", "{cloud}/backend/uploads/x.jpg"});
        row("full URL elsewhere", "http://cdn.test/images/x.jpg?v=2", false, {"http://cdn.test/images/x.jpg?v=2"});
        row("unparsable full URL", "http://[bad/uploads/x.jpg", false, {"http://[bad/uploads/x.jpg"});
        row("uploads path", "uploads/x.jpg", false,
            {"{base}/uploads/x.jpg", "{base}/backend/uploads/x.jpg", "{cloud}/uploads/x.jpg", "{cloud}/backend/uploads/x.jpg"});
        row("uploads path, base is cloud", "/uploads/x.jpg", true, {"{cloud}/uploads/x.jpg", "{cloud}/backend/uploads/x.jpg"});
        row("relative path", "images/a.png", false, {"images/a.png"});
        row("logo name", "ravevidi-logo-3.png", false, {"{bucket}/ravevidi-logos/ravevidi-logo-3.png"});
        // Driver pictures get no cloud candidate after the base one, unlike the "profile-" names
        // further down, which list both.
        row("driver profile name", "driver-profile-9.jpg", false,
            {"{bucket}/driver-profiles/driver-profile-9.jpg", "{base}/uploads/driver-profiles/driver-profile-9.jpg"});
        row("driver profile name, base is cloud", "rovento-profile-1.jpg", true,
            {"{bucket}/driver-profiles/rovento-profile-1.jpg", "{cloud}/uploads/driver-profiles/rovento-profile-1.jpg"});
        row("profile name", "profile-5.jpg", false,
            {"{bucket}/profile-images/profile-5.jpg", "{base}/uploads/profile-images/profile-5.jpg",
             "{cloud}/uploads/profile-images/profile-5.jpg"});
        row("user profile name, base is cloud", "user-profile-5.jpg", true,
            {"{bucket}/profile-images/user-profile-5.jpg", "{cloud}/uploads/profile-images/user-profile-5.jpg"});
        // A name with no known prefix is looked up among the logos under uploads, and not in the
        // bucket.
        row("bare file name", " logo.png ", false,
            {"{base}/uploads/ravevidi-logos/logo.png", "{cloud}/uploads/ravevidi-logos/logo.png"});
        row("bare file name, base is cloud", "logo.png", true, {"{cloud}/uploads/ravevidi-logos/logo.png"});
    }
    void imageUrlCandidates()
    {
        QFETCH(bool, absent);
        QFETCH(QString, reference);
        QFETCH(bool, baseIsCloud);
        QFETCH(QStringList, expected);

        const QString cloud = "https://cloud.test";
        const QString base = baseIsCloud ? cloud : QString("http://127.0.0.1:3006");
        // The second cloud origin appears in no expected list, so a candidate built from it would
        // fail the comparison.
        ApiConfig::setCandidatesForTesting({cloud, "https://cloud2.test"}, {});
        ApiConfig::setBaseUrlForTesting(base);
        // Placeholders keep the table free of configured values. "{bucket}" must be replaced first
        // because it expands to "{storage}/{bucketName}", which the later steps fill in. The text
        // is taken by value since replace() changes it in place.
        auto fill = [&](QString text) {
            return text.replace("{bucket}", "{storage}/{bucketName}")
                .replace("{storage}", ApiConfig::storagePublicOrigin())
                .replace("{browser}", ApiConfig::storageBrowserOrigin())
                .replace("{bucketName}", ApiConfig::uploadsBucket())
                .replace("{pictures}", ApiConfig::accountPictureOrigin())
                .replace("{base}", base)
                .replace("{cloud}", cloud);
        };
        for (QString &url : expected)
            url = fill(url);
        const std::optional<QString> input = absent ? std::nullopt : std::optional<QString>(fill(reference));

        QCOMPARE(ApiConfig::getImageUrlCandidates(input), expected);
        // The single-URL form must agree with the list: its first entry, or an empty string when
        // there is none.
        QCOMPARE(ApiConfig::getImageUrl(input), expected.isEmpty() ? QString("") : expected.first());
    }

private:
    // The servers that were asked, each once, in index order (they are asked side by side).
    QList<int> asked() const
    {
        // Sorts a copy, as requests sent side by side may arrive in any order. Repeats are kept,
        // so a server asked twice shows up in the comparison.
        QList<int> sorted = m_order;
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }
    FakeServer &server(int i) { return *m_servers[size_t(i)]; }
    QString origin(int i) const { return m_servers[size_t(i)]->origin(); }
    // Deals out the servers by index, cloud first: useCandidates(2, 1) makes 0 and 1 cloud and 2
    // local. The sum must not exceed the four servers, as the index is not checked.
    void useCandidates(int cloud, int local)
    {
        QStringList cloudOrigins, localOrigins;
        for (int i = 0; i < cloud + local; ++i)
            (i < cloud ? cloudOrigins : localOrigins) << origin(i);
        ApiConfig::setCandidatesForTesting(cloudOrigins, localOrigins);
    }

    // Filled only between init() and cleanup(); outside that span the pointers are null and
    // server() and origin() must not be called.
    std::array<std::unique_ptr<FakeServer>, 4> m_servers;
    // Server indices in order of arrival, one entry per request.
    QList<int> m_order;
};

// Runs the tests under a QCoreApplication, which supplies the event loop the network code needs
// without requiring a display.
QTEST_GUILESS_MAIN(TestApiConfig)
#include "tst_api_config.moc"
