// The routing service's answers as the client reads them, and the one fetch: the request it
// sends (path, query, headers, never a token) and how each kind of answer comes out.
#include "config/api_config.h"
#include "config/routing_service.h"
#include "shared/routing/route_answer.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/task_result.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// Feeds routing answers to the parser directly and through a local server, and checks the route,
// the outcome and the request that come of them. Each test points the routing service at a fresh
// server, and some then replace that origin to see which addresses are accepted. Coordinates
// travel as longitude then latitude, while the client's points hold latitude first, so the swap is
// checked both in the answers read and in the URLs built. An origin or a point that is not
// accepted yields an empty URL.
Q_DECLARE_METATYPE(RouteOutcome)

namespace {

// Builds an answer with two legs, of one step and of two, so that a reader must join three steps
// and keep their leg numbers. The distance is a JSON value and not a number so that a test can put
// text or a negative there.
QJsonObject okRoute(const QJsonArray &coordinates, const QJsonValue &distance = 1234.5)
{
    const QJsonObject step{{"maneuver", QJsonObject{{"type", "turn"}, {"modifier", "left"}, {"location", QJsonArray{13.4, 52.5}}}},
                           {"name", "Hauptstraße"}, {"distance", 80}, {"duration", 7.5}};
    const QJsonObject route{{"distance", distance}, {"duration", 321.0},
                            {"geometry", QJsonObject{{"type", "LineString"}, {"coordinates", coordinates}}},
                            {"legs", QJsonArray{QJsonObject{{"steps", QJsonArray{step}}},
                                                QJsonObject{{"steps", QJsonArray{step, step}}}}}};
    return QJsonObject{{"code", "Ok"}, {"routes", QJsonArray{route}}};
}

QByteArray bytesOf(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// init and cleanup run around each test and each data row, so one row's origin, build kind or
// handler does not reach the next.
class TestRouteAnswers : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    std::unique_ptr<FakeServer> service;

private slots:
    void init()
    {
        fakes = FakePlatform::install();
        service = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        // This origin is an override that stays until it is replaced. cleanup takes it back with
        // nullopt, or it would go on naming a server that is gone.
        RoutingService::setOriginForTesting(service->origin());
    }
    void cleanup()
    {
        service.reset();
        RoutingService::setOriginForTesting(std::nullopt);
        ApiConfig::resetForTesting();
    }

    void readsTheFirstRoute()
    {
        const RouteAnswer answer = RouteAnswers::read(
            bytesOf(okRoute(QJsonArray{QJsonArray{13.1, 52.1}, QJsonArray{13.2, 52.2}, QJsonArray{13.3, 52.3}})));
        QVERIFY(answer.found);
        // The first pair arrives as 13.1, 52.1 and has to come out as latitude 52.1, longitude
        // 13.1.
        QCOMPARE(answer.points, (QList<LatLng>{{52.1, 13.1}, {52.2, 13.2}, {52.3, 13.3}}));
        QCOMPARE(answer.distance, 1234.5);
        QCOMPARE(answer.duration, 321.0);
        QCOMPARE(answer.steps.size(), 3);
        QCOMPARE(answer.steps.at(0).leg, 0);
        // Steps of all legs form one list: index 0 is from leg 0, and indexes 1 and 2 are both
        // from leg 1.
        QCOMPARE(answer.steps.at(2).leg, 1);
        QCOMPARE(answer.steps.at(0).maneuver.type, u"turn"_s);
        QCOMPARE(answer.steps.at(0).maneuver.modifier, u"left"_s);
        QCOMPARE(answer.steps.at(0).maneuver.location, std::optional(LatLng{52.5, 13.4}));
        QCOMPARE(answer.steps.at(0).name, u"Hauptstraße"_s);
        QCOMPARE(answer.steps.at(0).distance, 80.0);
    }

    void leavesOutPointsOffTheGlobe()
    {
        // Five entries are dropped: a longitude past 180, a latitude past -90, numbers given as
        // text, a lone number and a null. The first and the last entry remain, in their order.
        const RouteAnswer answer = RouteAnswers::read(bytesOf(okRoute(QJsonArray{
            QJsonArray{13.1, 52.1}, QJsonArray{200.0, 52.0}, QJsonArray{13.0, -91.0}, QJsonArray{"13", "52"},
            QJsonArray{13.0}, QJsonValue(), QJsonArray{13.4, 52.4}})));
        QCOMPARE(answer.points, (QList<LatLng>{{52.1, 13.1}, {52.4, 13.4}}));
    }

    void emptyAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code");
        QTest::newRow("not JSON") << QByteArray("<html>") << QString();
        QTest::newRow("a list") << QByteArray("[]") << QString();
        QTest::newRow("no route") << QByteArray(R"({"code":"NoRoute","message":"Impossible route"})") << u"NoRoute"_s;
        QTest::newRow("ok without routes") << QByteArray(R"({"code":"Ok","routes":[]})") << u"Ok"_s;
        // The geometry here is sound, yet a distance that cannot be used voids the whole answer,
        // points and steps included. The code is still kept, so a caller can see what the service
        // said.
        QTest::newRow("distance as text") << bytesOf(okRoute({QJsonArray{13.0, 52.0}}, u"12"_s)) << u"Ok"_s;
        QTest::newRow("negative distance") << bytesOf(okRoute({QJsonArray{13.0, 52.0}}, -1)) << u"Ok"_s;
        // A code that is not text reads as empty and is not turned into "1".
        QTest::newRow("code not text") << QByteArray(R"({"code":1,"routes":[{"distance":3}]})") << QString();
    }
    void emptyAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, code);
        const RouteAnswer answer = RouteAnswers::read(body);
        QVERIFY(!answer.found);
        QCOMPARE(answer.code, code);
        QVERIFY(answer.points.isEmpty());
        QVERIFY(answer.steps.isEmpty());
        QCOMPARE(answer.distance, 0.0);
    }

    void serviceOrigin_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<bool>("developmentBuild");
        QTest::addColumn<QString>("used");
        // The trailing slash is dropped, so that a path starting with a slash can be added without
        // doubling it.
        QTest::newRow("https") << u"https://route.example/"_s << false << u"https://route.example"_s;
        // A development build opens plain http for loopback addresses and for no other host, so
        // this one is refused even there.
        QTest::newRow("plain http elsewhere") << u"http://route.example"_s << true << QString();
        QTest::newRow("loopback while developing") << u"http://127.0.0.1:5000"_s << true << u"http://127.0.0.1:5000"_s;
        QTest::newRow("loopback in a deployment build") << u"http://127.0.0.1:5000"_s << false << QString();
        QTest::newRow("a query would be kept") << u"https://route.example/?key=1"_s << false << QString();
    }
    void serviceOrigin()
    {
        QFETCH(QString, configured);
        QFETCH(bool, developmentBuild);
        QFETCH(QString, used);
        ApiConfig::setDevelopmentBuildForTesting(developmentBuild);
        RoutingService::setOriginForTesting(configured);
        QCOMPARE(RoutingService::origin(), used);
        // Without a usable origin there is no route URL either, although both points are valid.
        QCOMPARE(RoutingService::drivingRouteUrl({{52, 13}, {53, 14}}).isEmpty(), used.isEmpty());
    }

    void theDevelopmentBackendAnswersRoutes()
    {
        const QStringList local = ApiConfig::localBackendUrls();
        QVERIFY(!local.isEmpty());
        // Takes away the override that init set, so the origin has to follow from the backend's
        // base URL.
        RoutingService::setOriginForTesting(std::nullopt);
        ApiConfig::setBaseUrlForTesting(local.first());
        QCOMPARE(RoutingService::origin(), local.first());
    }

    void routeUrls_data()
    {
        QTest::addColumn<QList<LatLng>>("points");
        QTest::addColumn<QString>("path");
        // Longitude comes first in the path, all six decimals are kept, and a whole number is
        // written with a decimal place, as in 13.0.
        QTest::newRow("two points") << QList<LatLng>{{52.520008, 13.404954}, {52.0, 13.0}}
                                    << u"/route/v1/driving/13.404954,52.520008;13.0,52.0"_s;
        QTest::newRow("three points") << QList<LatLng>{{1, 2}, {3, 4}, {-5.5, -6.25}}
                                      << u"/route/v1/driving/2.0,1.0;4.0,3.0;-6.25,-5.5"_s;
        QTest::newRow("one point") << QList<LatLng>{{1, 2}} << QString();
        // One bad point voids the whole request. This differs from reading an answer, where such
        // points are left out and the rest is kept.
        QTest::newRow("off the globe") << QList<LatLng>{{91, 2}, {3, 4}} << QString();
        // NaN compares false with everything, so a check that merely looks for values past the
        // limits would let it through.
        QTest::newRow("not finite") << QList<LatLng>{{qQNaN(), 2}, {3, 4}} << QString();
    }
    void routeUrls()
    {
        QFETCH(QList<LatLng>, points);
        QFETCH(QString, path);
        const QUrl url = RoutingService::drivingRouteUrl(points, u"overview=false"_s);
        QCOMPARE(url.isEmpty(), path.isEmpty());
        if (!path.isEmpty()) {
            QCOMPARE(url.path(), path);
            QCOMPARE(url.query(), u"overview=false"_s);
        }
    }

    void fetchSendsNoToken()
    {
        // Even a session token the backend would take stays at home: the service is an outside one.
        ApiConfig::setBaseUrlForTesting(service->origin());
        service->on("GET", "/route/v1/driving/*").reply(200, okRoute({QJsonArray{13.0, 52.0}, QJsonArray{13.1, 52.1}}));
        const RouteFetchResult result = resultOf(RouteAnswers::fetch(
            {{{52.0, 13.0}, {52.1, 13.1}}, u"overview=full&geometries=geojson&steps=true"_s, "Penvira Delivery App", true, 5s}));
        QCOMPARE(result.outcome, RouteOutcome::Found);
        QCOMPARE(result.answer.points.size(), 2);
        QCOMPARE(service->requests().size(), 1);
        const FakeRequest &sent = service->requests().first();
        QCOMPARE(sent.path, u"/route/v1/driving/13.0,52.0;13.1,52.1"_s);
        // The caller's query has to arrive as it was given, with the same parameters in the same
        // order.
        QCOMPARE(sent.query.toString(), u"overview=full&geometries=geojson&steps=true"_s);
        QCOMPARE(sent.header("User-Agent"), QByteArray("Penvira Delivery App"));
        QCOMPARE(sent.header("Accept"), QByteArray("application/json"));
        QVERIFY(!sent.hasHeader("Authorization"));
    }

    void fetchOutcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // A column can hold this enum because it is declared as a meta-type at the top.
        QTest::addColumn<RouteOutcome>("outcome");
        QTest::newRow("found") << 200 << bytesOf(okRoute({QJsonArray{13.0, 52.0}})) << RouteOutcome::Found;
        QTest::newRow("no route") << 200 << QByteArray(R"({"code":"NoRoute"})") << RouteOutcome::NoRoute;
        // The body holds a full route, but the status decides first: an answer of 500 counts as no
        // route and its body is not taken as one.
        QTest::newRow("server error") << 500 << bytesOf(okRoute({QJsonArray{13.0, 52.0}})) << RouteOutcome::NoRoute;
        QTest::newRow("refused with the code") << 400 << QByteArray(R"({"code":"NoRoute"})") << RouteOutcome::NoRoute;
        // With status 200 an unreadable body is a failure and not a missing route, so the two stay
        // apart for the caller.
        QTest::newRow("not JSON") << 200 << QByteArray("oops{") << RouteOutcome::Failed;
        QTest::newRow("distance unreadable") << 200 << bytesOf(okRoute({QJsonArray{13.0, 52.0}}, u"far"_s))
                                             << RouteOutcome::Failed;
    }
    void fetchOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(RouteOutcome, outcome);
        // The handler holds references to this row's locals, so the fetch must be over before the
        // function returns; waiting for its result below sees to that.
        service->on("GET", "/route/v1/driving/*").handle([&](const FakeRequest &) { return FakeResponse::raw(status, body); });
        const RouteFetchResult result = resultOf(RouteAnswers::fetch({{{52.0, 13.0}, {52.1, 13.1}}, {}, {}, false, 5s}));
        QCOMPARE(result.outcome, outcome);
        QCOMPARE(result.status, status);
        QCOMPARE(result.answer.found, outcome == RouteOutcome::Found);
        // An error text comes with Failed alone. A missing route is an ordinary answer and brings
        // none.
        QCOMPARE(result.errorText.isEmpty(), outcome != RouteOutcome::Failed);
        // The service's raw body must not turn up in the error text. An empty body is let off
        // because every string contains the empty string.
        QVERIFY(!result.errorText.contains(QString::fromUtf8(body)) || body.isEmpty());
    }

    void fetchTimesOut()
    {
        service->on("GET", "/route/v1/driving/*").noAnswer();
        const RouteFetchResult result = resultOf(RouteAnswers::fetch({{{52.0, 13.0}, {52.1, 13.1}}, {}, {}, false, 200ms}));
        QCOMPARE(result.outcome, RouteOutcome::Failed);
        // The outcome is Failed as for other errors, so this flag is what tells a caller that time
        // ran out.
        QVERIFY(result.timedOut);
        QVERIFY(!result.answer.found);
    }

    void fetchWithoutServiceSendsNothing()
    {
        // Plain http to a host other than loopback is refused as an origin, so there is no URL to
        // fetch. The local server still runs and would have recorded a request sent to it.
        RoutingService::setOriginForTesting(u"http://route.example"_s);
        const RouteFetchResult result = resultOf(RouteAnswers::fetch({{{52.0, 13.0}, {52.1, 13.1}}, {}, {}, false, 5s}));
        QCOMPARE(result.outcome, RouteOutcome::Failed);
        QVERIFY(service->requests().isEmpty());
    }
};

QTEST_MAIN(TestRouteAnswers)
#include "tst_route_answers.moc"
