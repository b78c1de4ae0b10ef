// The routing service's stand-in: a road between the asked points in the protocol's shape, read
// back through the client's reader; no road through the lake; the slow point; malformed asks;
// no token needed.
#include "config/routing_service.h"
#include "shared/routing/route_answer.h"
#include "support/dev_server_fixture.h"
#include "support/task_result.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// Asks the development server for driving routes and checks what comes back, found or refused. Two
// paths lead there: RouteAnswers::fetch goes to whatever origin RoutingService holds, so init has
// to point that at the running server first, while dev.get sends a raw path whose body is then
// handed to RouteAnswers::read or opened as JSON. The raw paths put longitude before latitude,
// LatLng the other way round: 13.3,52.5 in a path is LatLng{52.5, 13.3} in a check.
class TestDevServerRouting : public QObject {
    Q_OBJECT

private:
    DevServerFixture dev;

private slots:
    void init()
    {
        // The origin below is read from the started server; a failed start leaves init here and
        // the origin unset.
        QVERIFY2(dev.start(), qPrintable(dev.errorString()));
        RoutingService::setOriginForTesting(dev.origin());
    }
    void cleanup()
    {
        // The origin is kept outside this object and would otherwise go on naming a stopped
        // server.
        RoutingService::setOriginForTesting(std::nullopt);
        dev.stop();
    }

    void anLShapedRoadWithTurns()
    {
        // South-west to north-east through Berlin: east first, then north, so a left turn.
        const LatLng from{52.50, 13.30};
        const LatLng to{52.52, 13.40};
        const RouteFetchResult result = resultOf(RouteAnswers::fetch(
            {{from, to}, u"overview=full&geometries=geojson&steps=true"_s, "Penvira Delivery App", false, 10s}));
        QCOMPARE(result.outcome, RouteOutcome::Found);
        const RouteAnswer &route = result.answer;
        QVERIFY(route.points.size() > 50);
        QCOMPARE(route.points.first(), from);
        QCOMPARE(route.points.last(), to);
        // The corner lies at 52.50, 13.40: about 6.77 km east, then 2.22 km north, so near 8.99
        // km, where the straight line would be about 7.1 km.
        const double expected = Geo::haversineDistance(from, {from.latitude, to.longitude})
            + Geo::haversineDistance({from.latitude, to.longitude}, to);
        QVERIFY(std::abs(route.distance - expected) < 1.0);
        // Keeps the average speed between 10 and 12 units of distance per unit of time.
        QVERIFY(route.duration > route.distance / 12 && route.duration < route.distance / 10);
        QStringList kinds;
        // The trim drops the space left over when a step has no modifier, as with depart.
        for (const RouteStep &step : route.steps)
            kinds << (step.maneuver.type + u' ' + step.maneuver.modifier).trimmed();
        QCOMPARE(kinds, (QStringList{u"depart"_s, u"turn left"_s, u"arrive"_s}));
        QCOMPARE(route.steps.at(1).maneuver.location, std::optional(LatLng{from.latitude, to.longitude}));
        QVERIFY(!route.steps.at(1).name.isEmpty());
        // Points in order: the longitude grows along the first stretch, then the latitude.
        for (qsizetype i = 1; i < route.points.size(); ++i) {
            // Equal neighbours are fine, since one of the two coordinates stands still on each
            // stretch.
            QVERIFY(route.points.at(i).longitude >= route.points.at(i - 1).longitude);
            QVERIFY(route.points.at(i).latitude >= route.points.at(i - 1).latitude);
        }
    }

    void legsThroughSeveralPoints()
    {
        const HttpResponse answer = dev.get(u"/route/v1/driving/13.3,52.5;13.4,52.5;13.4,52.45?steps=true&overview=full"_s);
        QCOMPARE(answer.status, 200);
        const RouteAnswer route = RouteAnswers::read(answer.body);
        QVERIFY(route.found);
        QCOMPARE(route.steps.first().leg, 0);
        // Three points make two legs, numbered from 0, so the last step carries a 1.
        QCOMPARE(route.steps.last().leg, 1);
        QCOMPARE(route.points.last(), (LatLng{52.45, 13.4}));
        const QJsonArray legs = QJsonDocument::fromJson(answer.body)["routes"][0]["legs"].toArray();
        QCOMPARE(legs.size(), 2);
    }

    void overviewFalseLeavesTheGeometryOut()
    {
        const HttpResponse answer = dev.get(u"/route/v1/driving/13.3,52.5;13.4,52.52?overview=false"_s);
        QCOMPARE(answer.status, 200);
        const QJsonObject route = QJsonDocument::fromJson(answer.body)["routes"][0].toObject();
        QVERIFY(!route.contains("geometry"_L1));
        QVERIFY(route.value("distance"_L1).toDouble() > 0);
        // The request names no steps; a leg without the key would read as an empty array too.
        QVERIFY(route.value("legs"_L1)[0]["steps"].toArray().isEmpty());
    }

    void annotationsPerSegment()
    {
        const HttpResponse answer = dev.get(u"/route/v1/driving/13.3,52.5;13.31,52.5?overview=full&annotations=true"_s);
        const QJsonObject route = QJsonDocument::fromJson(answer.body)["routes"][0].toObject();
        const qsizetype points = route.value("geometry"_L1)["coordinates"].toArray().size();
        // Speeds belong to the segments between points, so n points have n - 1 of them. With the
        // geometry missing, points would be 0 and the comparison with -1 would fail.
        QCOMPARE(route.value("legs"_L1)[0]["annotation"]["speed"].toArray().size(), points - 1);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("coordinates");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        // A well-formed ask that merely has no road; the rows below fail on their form instead.
        QTest::newRow("into the lake") << u"13.4,52.5;13.65,52.44"_s << 400 << u"NoRoute"_s;
        QTest::newRow("one point") << u"13.4,52.5"_s << 400 << u"InvalidQuery"_s;
        QTest::newRow("not a number") << u"13.4,north;13.5,52.5"_s << 400 << u"InvalidUrl"_s;
        // The second number is the latitude, and 95 is beyond the 90 degrees of the pole.
        QTest::newRow("off the globe") << u"13.4,95;13.5,52.5"_s << 400 << u"InvalidUrl"_s;
        QTest::newRow("three numbers") << u"13.4,52.5,1;13.5,52.5"_s << 400 << u"InvalidUrl"_s;
    }
    void refusals()
    {
        QFETCH(QString, coordinates);
        QFETCH(int, status);
        QFETCH(QString, code);
        const HttpResponse answer = dev.get(u"/route/v1/driving/"_s + coordinates + u"?overview=false"_s);
        QCOMPARE(answer.status, status);
        // The reader must cope with a refusal's body as well and pass its code on.
        const RouteAnswer read = RouteAnswers::read(answer.body);
        QVERIFY(!read.found);
        QCOMPARE(read.code, code);
    }

    void noTokenNeededAndAnyTokenIgnored()
    {
        QCOMPARE(dev.get(u"/route/v1/driving/13.3,52.5;13.4,52.52"_s).status, 200);
        QCOMPARE(dev.get(u"/route/v1/driving/13.3,52.5;13.4,52.52"_s, dev.tokenOf(u"demo-driver"_s)).status, 200);
    }

    void theMarkedPointAnswersTooSlowly()
    {
        // The first point is answered normally in other tests, so the second is the slow one; the
        // server has to hold its answer for longer than 300 ms.
        const RouteFetchResult result = resultOf(RouteAnswers::fetch({{{52.5, 13.3}, {52.4, 13.1}}, {}, {}, false, 300ms}));
        QCOMPARE(result.outcome, RouteOutcome::Failed);
        QVERIFY(result.timedOut);
    }
};

QTEST_MAIN(TestDevServerRouting)
#include "tst_devserver_routing.moc"
