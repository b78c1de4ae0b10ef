// The routing service's stand-in (OSRM's `route/v1/driving`), so a development run reaches no
// outside service. Like the real one it takes no token and answers anyone.
//
// Between each pair of asked points the road goes first east or west along the start's
// latitude and then north or south to the next point (an L), with a point every ~100 m, a
// turn at the corner and a depart and arrive manoeuvre per leg; driving at 40 km/h. A point
// inside the Müggelsee box (52.425..52.455 N, 13.62..13.69 E) has no road: "NoRoute". A route
// touching the marked point 52.4, 13.1 is answered slowly (a byte per 100 ms), past every
// client's time limit. Geometries are always GeoJSON; `overview=false` leaves the geometry
// out, `steps=true` adds the steps, `annotations=true` each leg's per-segment figures.
#include "dev_routes.h"
#include "dev_seed.h"
#include "platform/geo.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr double routingSpeed = 40.0 / 3.6;       // metres per second
constexpr double routingPointSpacing = 100.0;     // metres between geometry points
constexpr int routingMaxPointsPerStretch = 400;   // so a continent-wide ask stays small
constexpr qsizetype routingMaxWaypoints = 25;
constexpr std::chrono::milliseconds routingSlowPause{100};

FakeResponse routingFailure(int status, const QString &code, const QString &message)
{
    return FakeResponse::json(status, QJsonObject{{"code", code}, {"message", message}});
}

QJsonArray routingPosition(const LatLng &point)
{
    return QJsonArray{point.longitude, point.latitude};
}

bool routingInLake(const LatLng &point)
{
    return point.latitude >= 52.425 && point.latitude <= 52.455 && point.longitude >= 13.62 && point.longitude <= 13.69;
}

bool routingSlowPoint(const LatLng &point)
{
    return point.latitude == 52.4 && point.longitude == 13.1;
}

// "lng,lat;lng,lat;..." as the protocol writes it; nothing when any piece is not a coordinate.
std::optional<QList<LatLng>> routingWaypoints(const QString &text)
{
    QList<LatLng> points;
    for (const QString &pair : text.split(u';')) {
        const QStringList parts = pair.split(u',');
        if (parts.size() != 2)
            return std::nullopt;
        bool lngOk = false;
        bool latOk = false;
        const double lng = parts.at(0).toDouble(&lngOk);
        const double lat = parts.at(1).toDouble(&latOk);
        if (!lngOk || !latOk || !std::isfinite(lat) || !std::isfinite(lng) || std::abs(lat) > 90 || std::abs(lng) > 180)
            return std::nullopt;
        points.append({lat, lng});
    }
    return points;
}

// "left" or "right" for the corner from heading `before` to heading `after` (degrees).
QString routingTurnSide(double before, double after)
{
    const double change = std::fmod(after - before + 540.0, 360.0) - 180.0;
    return change < 0 ? u"left"_s : u"right"_s;
}

const QStringList &routingStreetNames()
{
    static const QStringList names{u"Hauptstraße"_s, u"Ringstraße"_s, u"Lindenallee"_s, u"Am Kanal"_s,
                                   u"Bahnhofstraße"_s, u"Gartenweg"_s};
    return names;
}

struct RoutingStretch {
    LatLng from;
    LatLng to;
    double distance = 0;
    QString name;
};

struct RoutingLeg {
    QList<RoutingStretch> stretches;   // one or two (no corner when the points share a side)
    double distance = 0;
};

RoutingLeg routingLegBetween(const LatLng &from, const LatLng &to, int legIndex)
{
    RoutingLeg leg;
    const LatLng corner{from.latitude, to.longitude};
    const QStringList &names = routingStreetNames();
    const auto add = [&](const LatLng &a, const LatLng &b) {
        if (a == b)
            return;
        const double distance = Geo::haversineDistance(a, b);
        leg.stretches.append({a, b, distance, names.at((legIndex * 2 + leg.stretches.size()) % names.size())});
        leg.distance += distance;
    };
    add(from, corner);
    add(corner, to);
    return leg;
}

// Points along a stretch, its start included and its end left out (the next one starts there).
void routingAppendPoints(QList<LatLng> &points, const RoutingStretch &stretch)
{
    const int pieces = std::clamp(int(std::ceil(stretch.distance / routingPointSpacing)), 1, routingMaxPointsPerStretch);
    for (int i = 0; i < pieces; ++i) {
        const double t = double(i) / pieces;
        points.append({stretch.from.latitude + (stretch.to.latitude - stretch.from.latitude) * t,
                       stretch.from.longitude + (stretch.to.longitude - stretch.from.longitude) * t});
    }
}

QJsonObject routingStep(const QString &type, const QString &modifier, const LatLng &at, const QString &name,
                        double distance)
{
    QJsonObject maneuver{{"type", type}, {"location", routingPosition(at)}};
    if (!modifier.isEmpty())
        maneuver.insert("modifier"_L1, modifier);
    return QJsonObject{{"maneuver", maneuver}, {"name", name}, {"mode", "driving"},
                       {"distance", distance}, {"duration", distance / routingSpeed}};
}

QJsonArray routingLegSteps(const RoutingLeg &leg, const LatLng &end)
{
    QJsonArray steps;
    for (int i = 0; i < leg.stretches.size(); ++i) {
        const RoutingStretch &stretch = leg.stretches.at(i);
        if (i == 0) {
            steps.append(routingStep(u"depart"_s, QString(), stretch.from, stretch.name, stretch.distance));
        } else {
            const RoutingStretch &previous = leg.stretches.at(i - 1);
            const QString side = routingTurnSide(Geo::initialBearing(previous.from, previous.to),
                                                 Geo::initialBearing(stretch.from, stretch.to));
            steps.append(routingStep(u"turn"_s, side, stretch.from, stretch.name, stretch.distance));
        }
    }
    if (leg.stretches.isEmpty())
        steps.append(routingStep(u"depart"_s, QString(), end, QString(), 0));
    steps.append(routingStep(u"arrive"_s, QString(), end, leg.stretches.isEmpty() ? QString() : leg.stretches.last().name, 0));
    return steps;
}

QJsonObject routingAnnotation(const QList<LatLng> &points)
{
    QJsonArray distances;
    QJsonArray durations;
    QJsonArray speeds;
    for (qsizetype i = 1; i < points.size(); ++i) {
        const double distance = Geo::haversineDistance(points.at(i - 1), points.at(i));
        distances.append(distance);
        durations.append(distance / routingSpeed);
        speeds.append(routingSpeed);
    }
    return QJsonObject{{"distance", distances}, {"duration", durations}, {"speed", speeds}};
}

FakeResponse routingDrive(const FakeRequest &request, DevSeed &)
{
    static const QString prefix = u"/route/v1/driving/"_s;
    const QString coordinates = request.path.mid(prefix.size());
    const std::optional<QList<LatLng>> points = routingWaypoints(coordinates);
    if (!points)
        return routingFailure(400, u"InvalidUrl"_s, u"URL string malformed close to position 1"_s);
    if (points->size() < 2)
        return routingFailure(400, u"InvalidQuery"_s, u"Query string malformed close to position 1"_s);
    if (points->size() > routingMaxWaypoints)
        return routingFailure(400, u"TooBig"_s, u"Too many trace coordinates"_s);
    if (std::any_of(points->begin(), points->end(), routingInLake))
        return routingFailure(400, u"NoRoute"_s, u"Impossible route between points"_s);

    const QString overview = request.query.queryItemValue(u"overview"_s);
    const bool withGeometry = overview != "false"_L1;
    const bool withSteps = request.query.queryItemValue(u"steps"_s) == "true"_L1;
    const bool withAnnotations = request.query.queryItemValue(u"annotations"_s) == "true"_L1;

    QList<LatLng> geometry;
    QJsonArray legs;
    double total = 0;
    for (qsizetype i = 1; i < points->size(); ++i) {
        const RoutingLeg leg = routingLegBetween(points->at(i - 1), points->at(i), int(i - 1));
        QList<LatLng> legPoints;
        for (const RoutingStretch &stretch : leg.stretches)
            routingAppendPoints(legPoints, stretch);
        legPoints.append(points->at(i));
        QJsonObject legJson{{"distance", leg.distance}, {"duration", leg.distance / routingSpeed},
                            {"summary", leg.stretches.isEmpty() ? QString() : leg.stretches.first().name},
                            {"steps", withSteps ? routingLegSteps(leg, points->at(i)) : QJsonArray()}};
        if (withAnnotations)
            legJson.insert("annotation"_L1, routingAnnotation(legPoints));
        legs.append(legJson);
        total += leg.distance;
        if (!geometry.isEmpty())
            legPoints.removeFirst();   // the leg starts where the last one ended
        geometry.append(legPoints);
    }

    QJsonObject route{{"distance", total}, {"duration", total / routingSpeed}, {"weight", total / routingSpeed},
                      {"weight_name", "routability"}, {"legs", legs}};
    if (withGeometry) {
        QJsonArray positions;
        for (const LatLng &point : std::as_const(geometry))
            positions.append(routingPosition(point));
        route.insert("geometry"_L1, QJsonObject{{"type", "LineString"}, {"coordinates", positions}});
    }
    QJsonArray waypoints;
    for (const LatLng &point : *points)
        waypoints.append(QJsonObject{{"location", routingPosition(point)}, {"name", ""}});
    FakeResponse answer = FakeResponse::json(200, QJsonObject{{"code", "Ok"}, {"routes", QJsonArray{route}},
                                                              {"waypoints", waypoints}});
    if (std::any_of(points->begin(), points->end(), routingSlowPoint))
        answer.bytePause = routingSlowPause;
    return answer;
}

const DevRouteGroup routing(u"routing"_s, [] {
    return QList<DevRoute>{
        {"GET", u"/route/v1/driving/*"_s, routingDrive},
    };
});

} // namespace
