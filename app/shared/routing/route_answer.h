// Road routes from the routing service (OSRM's `route/v1/driving` protocol): the one reader of
// its answers and the one fetch, shared by the auction sheet, the route preview and the
// navigation. Only the fields read here are relied on; everything read is finite, every point
// on the globe, and an answer without a usable route reads as an empty one.
#pragma once

#include "platform/geo.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>

struct RouteManeuver {
    QString type;                      // "depart", "turn", "arrive", ...
    QString modifier;                  // "left", "slight right", ...; empty when none
    std::optional<LatLng> location;    // where it happens; none when missing or unusable
    QString instruction;               // a text the service wrote for it; empty when none
};

struct RouteStep {
    RouteManeuver maneuver;
    QString name;                      // the road's name; empty when none
    double distance = 0;               // metres, >= 0
    double duration = 0;               // seconds, >= 0
    int leg = 0;                       // index of the leg (between two of the asked points)
};

struct RouteAnswer {
    QString code;                      // the answer's `code` ("Ok", "NoRoute", ...); empty when unreadable
    QString message;                   // the service's `message`, when it gave one
    bool found = false;                // `code` "Ok" with a first route whose distance is a number
    qsizetype routeCount = 0;          // how many routes the answer listed (found or not)
    QList<LatLng> points;              // the first route's geometry (GeoJSON), in order; bad points left out
    double distance = 0;               // metres, >= 0 (0 unless found)
    double duration = 0;               // seconds, >= 0 (0 unless found)
    QList<RouteStep> steps;            // every leg's steps, in order
};

namespace RouteAnswers {

// `body` as the routing service's answer. Not JSON, not an object, a `code` other than "Ok",
// no route or a route whose `distance` is not a number give an answer with `found` false and
// nothing else but `code` and `message`.
RouteAnswer read(const QByteArray &body);

// Whether `body` is a JSON object at all (a routing failure, not a "no route" answer, when not).
bool isJsonObject(const QByteArray &body);

} // namespace RouteAnswers

// How one request for a route went.
enum class RouteOutcome {
    Found,       // status 200, `code` "Ok" and a route
    NoRoute,     // an answer, but another status, another `code` or no route in it
    Failed,      // no usable answer: no service, no connection, the time limit, a body that is not JSON
};

struct RouteFetchResult {
    RouteOutcome outcome = RouteOutcome::Failed;
    RouteAnswer answer;                // empty unless Found
    int status = 0;                    // the HTTP status; 0 without an answer
    QString errorText;                 // why it failed (transport error, "Timeout", "No routing service",
                                       // "Not JSON"); never a body
    bool timedOut = false;
};

struct RouteFetchRequest {
    QList<LatLng> points;              // at least two
    QString query;                     // e.g. "overview=full&geometries=geojson&steps=true"
    QByteArray userAgent;              // sent as `User-Agent` when not empty
    bool acceptJson = false;           // sends `Accept: application/json`
    std::optional<std::chrono::milliseconds> timeout;  // none: no limit of its own
};

namespace RouteAnswers {

// GETs the route from the routing service (no token goes with it) and reads it.
QCoro::Task<RouteFetchResult> fetch(RouteFetchRequest request);

} // namespace RouteAnswers
