#include "config/api_config.h"
#include "platform/location.h"
#include "shared/services/driver_location_service.h"

#include "support/console_capture.h"
#include "support/fake_location.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"

#include <QTest>

class TestDriverLocationService : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    FakeLocation *location = nullptr;
    std::unique_ptr<FakeServer> backend;
    std::unique_ptr<FakeServer> reports;   // the second hosted origin: where reports go

    void signIn() { fakes.secureStore->secrets.insert(QStringLiteral("auth_token"), QStringLiteral("session-token")); }
    QList<FakeRequest> pings(const FakeServer &server) const
    {
        return server.requests("PATCH", QStringLiteral("/api/driver/location"));
    }

private slots:
    void init()
    {
        fakes = FakePlatform::install();
        fakes.clock->scale = 1.0;   // real periods and time-outs; tests that need ticks shrink them
        location = FakeLocation::install();
        backend = std::make_unique<FakeServer>();
        reports = std::make_unique<FakeServer>();
        for (FakeServer *server : {backend.get(), reports.get()})
            server->on("PATCH", "/api/driver/location").reply(200, QJsonObject{{"success", true}});
        ApiConfig::resetForTesting();
        ApiConfig::setCandidatesForTesting({backend->origin(), reports->origin()}, {});
        ApiConfig::setBaseUrlForTesting(backend->origin());
        // Whatever this build deploys (the development build of the run script names the
        // development server): the reports' own default, the second hosted origin, is tested.
        setDeployedDriverLocationOriginForTesting(QString());
    }
    void cleanup()
    {
        setDeployedDriverLocationOriginForTesting(std::nullopt);
        stopDriverLocationService();
        location->answerPending();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        backend.reset();
        reports.reset();
    }

    void reportsAtOnceThenEveryPeriod()
    {
        signIn();
        ConsoleCapture console;
        QCoro::waitFor(startDriverLocationService());
        QCOMPARE(pings(*reports).size(), 1);   // the first report is awaited by the start
        QVERIFY(isDriverLocationServiceRunning());
        QVERIFY(console.contains(QStringLiteral("[DriverLocationService] ✓ Ping OK: 52.52001, 13.40495")));
        QVERIFY(console.contains(QStringLiteral("[DriverLocationService] Foreground timer started")));
        QCOMPARE(location->lastTimeLimit, std::chrono::milliseconds(7000));
        QVERIFY(location->lastAccuracy == PositionAccuracy::High);

        const FakeRequest sent = pings(*reports).first();
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer session-token"));
        QCOMPARE(sent.jsonObject(), (QJsonObject{{"lat", 52.520008}, {"lng", 13.404954}}));   // unrounded
        QVERIFY(pings(*backend).isEmpty());   // reports do not follow the backend

        // Ticks: a 10 s period is 500 ms at this scale, the 6 s time-out 300 ms (the requests
        // are counted as they arrive, so a slow answer would not matter).
        stopDriverLocationService();
        fakes.clock->scale = 0.05;
        QCoro::waitFor(startDriverLocationService());
        QVERIFY(reports->waitForRequests(5, std::chrono::seconds(10)));
        QVERIFY(!console.all().contains(QStringLiteral("session-token")));
    }

    void reportTarget_data()
    {
        QTest::addColumn<QString>("preference");   // "third": a third loopback server
        QTest::addColumn<QString>("target");       // "reports" or "third"
        QTest::newRow("default") << "" << "reports";
        QTest::newRow("loopback override") << "third" << "third";
        QTest::newRow("override with a slash") << "third/" << "third";
        QTest::newRow("plain HTTP elsewhere is ignored") << "http://reports.example" << "reports";
        QTest::newRow("not a URL") << "::" << "reports";
    }
    void reportTarget()
    {
        QFETCH(QString, preference);
        QFETCH(QString, target);
        FakeServer third;
        third.on("PATCH", "/api/driver/location").reply(200, QJsonObject{});
        if (!preference.isEmpty())
            fakes.preferences->setString(QStringLiteral("driver_location_base_url"),
                                         QString(preference).replace(QStringLiteral("third"), third.origin()));
        signIn();
        QCoro::waitFor(startDriverLocationService());
        FakeServer &expected = target == u"third" ? third : *reports;
        QCOMPARE(pings(expected).size(), 1);
        QCOMPARE(pings(expected).first().header("Authorization"), QByteArray("Bearer session-token"));
        QCOMPARE(ApiConfig::baseUrl(), backend->origin());
        stopDriverLocationService();
    }

    void withoutATokenEveryTickSkips()
    {
        fakes.clock->scale = 0.001;
        ConsoleCapture console;
        QCoro::waitFor(startDriverLocationService());
        QVERIFY(isDriverLocationServiceRunning());
        QTRY_VERIFY(console.lines().count(QStringLiteral("[DriverLocationService] No auth token, skipping ping")) >= 3);
        QVERIFY(reports->requests().isEmpty());
    }

    void refusedPermissionKeepsTheServiceIdle_data()
    {
        QTest::addColumn<LocationPermission>("permission");
        QTest::newRow("denied") << LocationPermission::Denied;
        QTest::newRow("denied forever") << LocationPermission::DeniedForever;
    }
    void refusedPermissionKeepsTheServiceIdle()
    {
        QFETCH(LocationPermission, permission);
        signIn();
        location->permission = permission;
        ConsoleCapture console;
        QCoro::waitFor(startDriverLocationService());
        QVERIFY(!isDriverLocationServiceRunning());
        QVERIFY(console.contains(
            QStringLiteral("[DriverLocationService] Location permission not granted – not starting")));
        QCOMPARE(location->positionRequests, 0);
    }

    void startingTwiceKeepsOneTimerAndStopThenStartReportsAtOnce()
    {
        signIn();
        QCoro::waitFor(startDriverLocationService());
        ConsoleCapture console;
        QCoro::waitFor(startDriverLocationService());
        QVERIFY(console.contains(QStringLiteral("[DriverLocationService] Foreground timer already running")));
        QCOMPARE(pings(*reports).size(), 1);

        stopDriverLocationService();
        QVERIFY(!isDriverLocationServiceRunning());
        QVERIFY(console.contains(QStringLiteral("[DriverLocationService] Foreground timer stopped")));
        QCoro::waitFor(startDriverLocationService());
        QCOMPARE(pings(*reports).size(), 2);
        QVERIFY(isDriverLocationServiceRunning());
    }

    void aStopDuringTheFirstReportLeavesNoTimer()
    {
        signIn();
        location->holdRequests = true;
        auto starting = startDriverLocationService();
        QTRY_COMPARE(location->positionRequests, 1);
        stopDriverLocationService();
        location->answerPending();
        QCoro::waitFor(std::move(starting));
        QVERIFY(!isDriverLocationServiceRunning());
        QVERIFY(reports->waitForRequests(1));   // the report under way still finishes

        // A start after the stop, while the old first report is still out, is not refused.
        location->holdRequests = true;
        auto first = startDriverLocationService();
        QTRY_COMPARE(location->positionRequests, 2);
        stopDriverLocationService();
        auto second = startDriverLocationService();
        QTRY_COMPARE(location->positionRequests, 3);
        location->answerPending();
        QCoro::waitFor(std::move(first));
        QCoro::waitFor(std::move(second));
        QVERIFY(isDriverLocationServiceRunning());
        stopDriverLocationService();
        QVERIFY(!isDriverLocationServiceRunning());
    }

    void failedReportsArePrintedAndTheTimerGoesOn_data()
    {
        QTest::addColumn<int>("kind");   // 0: status 500, 1: no answer, 2: no position
        QTest::addColumn<QString>("line");
        QTest::newRow("500") << 0 << "[DriverLocationService] Ping failed: 500 {\"message\":\"down\"}";
        QTest::newRow("time-out") << 1 << "[DriverLocationService] Ping error: Timeout";
        QTest::newRow("no position") << 2 << "[DriverLocationService] Ping error: No position within the time limit";
    }
    void failedReportsArePrintedAndTheTimerGoesOn()
    {
        QFETCH(int, kind);
        QFETCH(QString, line);
        signIn();
        if (kind == 0)
            reports->on("PATCH", "/api/driver/location").reply(500, QJsonObject{{"message", "down"}});
        else if (kind == 1) {
            reports->on("PATCH", "/api/driver/location").noAnswer();
            fakes.clock->scale = 0.001;   // 6 s become 6 ms
        }
        else
            location->answer = PositionResult{std::nullopt, QStringLiteral("No position within the time limit")};
        ConsoleCapture console;
        QCoro::waitFor(startDriverLocationService());
        QTRY_VERIFY2(console.contains(line), qPrintable(console.all()));
        QVERIFY(isDriverLocationServiceRunning());
    }

    void nmeaSentences_data()
    {
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::newRow("GGA") << "$GPGGA,123519,5231.2005,N,01324.2972,E,1,08,0.9,545.4,M,46.9,M,,*4D" << true
                             << 52.52000833 << 13.40495333;
        QTest::newRow("RMC, southern and western") << "$GNRMC,123519,A,3351.9200,S,15112.7800,W,0.1,0,230394,,,A"
                                                   << true << -33.86533333 << -151.213;
        QTest::newRow("RMC void") << "$GPRMC,123519,V,5231.2005,N,01324.2972,E,0.1,0,230394,," << false << 0.0 << 0.0;
        QTest::newRow("GGA without fix") << "$GPGGA,123519,5231.2005,N,01324.2972,E,0,00,,,M,,M,," << false << 0.0
                                         << 0.0;
        QTest::newRow("bad checksum") << "$GPGGA,123519,5231.2005,N,01324.2972,E,1,08,0.9,545.4,M,46.9,M,,*00" << false
                                      << 0.0 << 0.0;
        QTest::newRow("minutes beyond 60") << "$GPGGA,123519,5261.0000,N,01324.2972,E,1,08,0.9,545.4,M,46.9,M,,"
                                           << false << 0.0 << 0.0;
        QTest::newRow("letters in a field") << "$GPGGA,123519,52x1.2005,N,01324.2972,E,1,08,0.9,545.4,M,46.9,M,,"
                                            << false << 0.0 << 0.0;
        QTest::newRow("no hemisphere") << "$GPGGA,123519,5231.2005,,01324.2972,E,1,08" << false << 0.0 << 0.0;
        QTest::newRow("other sentence") << "$GPGSV,3,1,11,03,03,111,00" << false << 0.0 << 0.0;
        QTest::newRow("truncated") << "$GPGGA,1" << false << 0.0 << 0.0;
        QTest::newRow("empty") << "" << false << 0.0 << 0.0;
    }
    void nmeaSentences()
    {
        QFETCH(QString, sentence);
        QFETCH(bool, valid);
        const std::optional<PositionFix> fix = parseNmeaSentence(sentence);
        QCOMPARE(fix.has_value(), valid);
        if (valid) {
            QFETCH(double, latitude);
            QFETCH(double, longitude);
            QVERIFY(qAbs(fix->latitude - latitude) < 1e-6);
            QVERIFY(qAbs(fix->longitude - longitude) < 1e-6);
        }
    }

    void replayGoesRoundTheTrack()
    {
        const QByteArray track = "$GPGSV,3,1,11\n$GPRMC,1,A,5230.0000,N,01320.0000,E,0,0,1,,\r\n"
                                 "garbage\n$GPRMC,2,A,5231.0000,N,01321.0000,E,0,0,1,,\n";
        NmeaReplayLocation replay(parseNmeaTrack(track));
        const auto take = [&] { return QCoro::waitFor(replay.currentPosition(std::chrono::seconds(1), PositionAccuracy::High)).fix->latitude; };
        QCOMPARE(take(), 52.5);
        QVERIFY(qAbs(take() - (52 + 31.0 / 60)) < 1e-9);
        QCOMPARE(take(), 52.5);
        NmeaReplayLocation empty({});
        QVERIFY(!QCoro::waitFor(empty.currentPosition(std::chrono::seconds(1), PositionAccuracy::High)).fix);
    }
};

QTEST_GUILESS_MAIN(TestDriverLocationService)
#include "tst_driver_location_service.moc"
