/*
 * Fetches a driving route and turns the service's JSON into a RouteAnswer with an outcome. The
 * fetch builds the URL, awaits the reply and sorts out transport errors, other statuses and
 * non-JSON bodies in that order before it calls read, which takes the first listed route. The
 * local helpers filter numbers and positions, so a malformed value becomes a default or is left
 * out, except the route's distance, without which no route counts as found.
 */
#include "shared/routing/route_answer.h"

#include "config/routing_service.h"
#include "core/json/json_fields.h"
#include "core/net/http_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// A finite, non-negative number; nothing for anything else (text included: the protocol
// writes numbers).
std::optional<double> routeAmount(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number < 0)
        return std::nullopt;
    return number;
}

// A GeoJSON position ([longitude, latitude, ...]) on the globe.
std::optional<LatLng> routePosition(const QJsonValue &value)
{
    // toArray gives an empty array for anything that is not one, so a missing location fails the
    // size check.
    const QJsonArray pair = value.toArray();
    if (pair.size() < 2 || !pair.at(0).isDouble() || !pair.at(1).isDouble())
        return std::nullopt;
    // The order is swapped because GeoJSON puts longitude first: [16.37, 48.21] becomes latitude
    // 48.21, longitude 16.37.
    const LatLng point{pair.at(1).toDouble(), pair.at(0).toDouble()};
    if (!std::isfinite(point.latitude) || !std::isfinite(point.longitude) || std::abs(point.latitude) > 90
        || std::abs(point.longitude) > 180)
        return std::nullopt;
    return point;
}

// A step is never dropped for a bad field: texts fall back to empty, amounts to 0, and the
// location stays unset.
RouteStep routeStepOf(const QJsonObject &step, int leg)
{
    RouteStep read;
    read.leg = leg;
    read.name = Json::string(step, {u"name"}).value_or(QString());
    read.distance = routeAmount(step.value("distance"_L1)).value_or(0);
    read.duration = routeAmount(step.value("duration"_L1)).value_or(0);
    const QJsonObject maneuver = step.value("maneuver"_L1).toObject();
    read.maneuver.type = Json::string(maneuver, {u"type"}).value_or(QString());
    read.maneuver.modifier = Json::string(maneuver, {u"modifier"}).value_or(QString());
    read.maneuver.location = routePosition(maneuver.value("location"_L1));
    read.maneuver.instruction = Json::string(maneuver, {u"instruction"}).value_or(QString());
    return read;
}

} // namespace

bool RouteAnswers::isJsonObject(const QByteArray &body)
{
    // Parsed apart from read, which reports a broken body and a refused route alike with `found`
    // false; fetch needs the difference to choose between Failed and NoRoute.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    return error.error == QJsonParseError::NoError && document.isObject();
}

RouteAnswer RouteAnswers::read(const QByteArray &body)
{
    RouteAnswer answer;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return answer;
    const QJsonObject root = document.object();
    answer.code = Json::string(root, {u"code"}).value_or(QString());
    answer.message = Json::string(root, {u"message"}).value_or(QString());
    const QJsonArray routes = root.value("routes"_L1).toArray();
    // Set before the early return below, so that fetch can tell an "Ok" with an unreadable
    // distance from an "Ok" with an empty list.
    answer.routeCount = routes.size();
    if (answer.code != "Ok"_L1 || routes.isEmpty())
        return answer;
    const QJsonObject route = routes.first().toObject();
    // The distance decides whether geometry and steps are read at all; a missing duration merely
    // reads as 0.
    const std::optional<double> distance = routeAmount(route.value("distance"_L1));
    if (!distance)
        return answer;
    answer.found = true;
    answer.distance = *distance;
    answer.duration = routeAmount(route.value("duration"_L1)).value_or(0);
    const QJsonArray coordinates = route.value("geometry"_L1).toObject().value("coordinates"_L1).toArray();
    answer.points.reserve(coordinates.size());
    // Dropping a bad position joins its neighbours: of three positions whose middle one has
    // latitude 95, two points remain, so indexes into `points` need not match the service's array.
    for (const QJsonValue &position : coordinates) {
        if (const std::optional<LatLng> point = routePosition(position))
            answer.points.append(*point);
    }
    const QJsonArray legs = route.value("legs"_L1).toArray();
    // The index counts legs without steps too: legs with 2, 0 and 1 steps give steps marked 0, 0
    // and 2.
    for (int leg = 0; leg < legs.size(); ++leg) {
        for (const QJsonValue &step : legs.at(leg).toObject().value("steps"_L1).toArray())
            answer.steps.append(routeStepOf(step.toObject(), leg));
    }
    return answer;
}

QCoro::Task<RouteFetchResult> RouteAnswers::fetch(RouteFetchRequest request)
{
    RouteFetchResult result;
    const QUrl url = RoutingService::drivingRouteUrl(request.points, request.query);
    // The outcome starts as Failed, so the early returns for failures only fill in the reason.
    if (url.isEmpty()) {
        result.errorText = u"No routing service"_s;
        co_return result;
    }
    HttpRequest http;
    http.url = url;
    if (!request.userAgent.isEmpty())
        http.headers.append({QByteArray("User-Agent"), request.userAgent});
    if (request.acceptJson)
        http.headers.append({QByteArray("Accept"), QByteArray("application/json")});
    http.timeout = request.timeout;
    // An outside service: the request names no token, so none goes with it.
    const HttpResponse response = co_await Http::send(std::move(http));
    result.status = response.status;
    result.timedOut = response.timedOut;
    if (!response.errorText.isEmpty()) {
        result.errorText = response.errorText;
        co_return result;
    }
    // Tested before the body is parsed, so for another status the service's `code` and `message`
    // are not read and the answer stays empty.
    if (response.status != 200) {
        result.outcome = RouteOutcome::NoRoute;
        co_return result;
    }
    if (!isJsonObject(response.body)) {
        result.errorText = u"Not JSON"_s;
        co_return result;
    }
    RouteAnswer answer = read(response.body);
    if (answer.found) {
        result.outcome = RouteOutcome::Found;
        result.answer = std::move(answer);
    } else if (answer.code == "Ok"_L1 && answer.routeCount > 0) {
        // A route is there but its distance cannot be read: the answer is not usable.
        result.errorText = u"Unreadable route distance"_s;
    } else {
        // Only the two texts are carried over; the route count in the result stays 0.
        result.outcome = RouteOutcome::NoRoute;
        result.answer.code = answer.code;
        result.answer.message = answer.message;
    }
    co_return result;
}
