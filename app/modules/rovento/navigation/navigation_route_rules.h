// The navigation screen's route rules as plain functions: the instruction texts of a routing
// answer's manoeuvres, the offline stand-in route and its texts, the simulated segment colours,
// the duration text and the straight-line arrival estimate. No state: the screen's state calls
// these and keeps what they answer.
#pragma once

#include "platform/geo.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

class QRandomGenerator;

namespace NavigationRouteRules {

// --- manoeuvre texts -------------------------------------------------------------------------

// The localized instruction for one manoeuvre `type` (compared exactly) with the answer's own
// `text` (tested in lower case): "depart" -> "Start your journey", "turn" by side, roundabout
// exits by number, unknown types their text or "Follow the route".
QString convertOSRMInstruction(QStringView type, const QString &text);
// One step of an answer as the screen lists it: a "turn" with a modifier takes its side (or
// "straight") from the modifier before the table applies.
QString stepInstruction(const QString &type, const QString &modifier, const QString &instruction);
// Whether a step's text goes into the list: not empty and not the departure text.
bool listsInstruction(const QString &text);
// The four texts shown when the routing service gave no usable route.
QStringList genericInstructions();

// --- geometry --------------------------------------------------------------------------------

// Great-circle metres (haversine, 6371 km) and the initial bearing (0 to below 360).
double calculateDistance(const LatLng &a, const LatLng &b);
double calculateBearing(const LatLng &from, const LatLng &to);
// Exactly (0, 0): a point that is not known.
inline bool isUnknown(const LatLng &point) { return point.latitude == 0 && point.longitude == 0; }
inline bool inRange(const LatLng &point)
{
    return point.latitude >= -90 && point.latitude <= 90 && point.longitude >= -180 && point.longitude <= 180;
}

// A gently curved stand-in for a road: max(8, round(metres / 5000)) segments, a sideways bow
// over 1 km that depends only on the start latitude, so the same ends give the same route.
QList<LatLng> generateSimpleRoute(const LatLng &from, const LatLng &to);

// The colour of each segment of a route of `pointCount` points, drawn from a sine over the
// route with a random part (no traffic data behind it): red, orange, yellow or blue.
QList<QColor> generateTrafficColors(qsizetype pointCount, QRandomGenerator &random);
QColor trafficRed();
QColor trafficOrange();
QColor trafficYellow();
QColor trafficBlue();

// --- figures ---------------------------------------------------------------------------------

// "45 min", "2 h", "2 h 30 min".
QString formatDuration(qint64 minutes);
// Halves away from zero, as every figure on the screen rounds.
qint64 roundedMinutes(double minutes);
// Driving minutes for a straight-line distance: 2 per km from 2 km on (never below 4.8), 2.4
// per km below (never below 1), so the estimate never falls as the distance grows.
double straightLineMinutes(double metres);
// Two minutes per straight-line kilometre, the estimate of previews and offline routes.
qint64 offlineMinutes(double metres);

// --- offline route to the current stop ---------------------------------------------------------

// Which stop of a trip the offline texts name: "pickup 2 of 3", "delivery 1 of 2".
struct StopLabel {
    bool pickup = true;
    int number = 1;
    int count = 1;
    QString text() const;
};
// The instructions of the offline route over `metres` (straight line); `stop` for a trip of
// several orders. Over 100 km the long-distance set.
QStringList offlineInstructions(double metres, const std::optional<StopLabel> &stop);
// " (offline)" or " (multi-order offline)" after the distance.
QString offlineDistanceText(double metres, bool multiOrder);
// The estimate + " (est.)".
QString offlineArrivalText(double metres);

// One segment of a route as a fetch gave it: the road's points and figures, or the offline
// stand-in's when the routing service had none (`fellBack`).
struct RouteMetrics {
    QList<LatLng> points;
    double distance = 0;   // metres
    double duration = 0;   // seconds
    bool fellBack = false;
};

// --- previews --------------------------------------------------------------------------------

// Before the first fix, one order, pickup to delivery `metres` apart; `online` when the road
// geometry came from the routing service.
QStringList previewWithoutFixInstructions(double metres, bool online);
// Before the first fix, a trip: `pickupLegs` are the straight-line metres between consecutive
// pickups, `firstDeliveryLeg` last pickup to first delivery, `deliveryLegs` between deliveries.
struct TripLegs {
    QList<double> pickupLegs;
    double firstDeliveryLeg = 0;
    QList<double> deliveryLegs;
    double total() const;
};
QStringList tripPreviewWithoutFixInstructions(const TripLegs &legs, int pickups, int deliveries, int orders, bool online);
// The full preview from the fix over the pickup to the delivery.
QStringList fullPreviewInstructions(double toPickupMetres, double toDeliveryMetres);
QStringList fullPreviewOfflineInstructions();
// The trip preview from the fix: one line per leg ("📦 Pickup 1: 2.1 km", "🏠 Delivery 1: ...").
QStringList tripPreviewInstructions(int pickups, int deliveries, const QList<double> &pickupLegs,
                                    const QList<double> &deliveryLegs);
QStringList tripPreviewOfflineInstructions(int pickups, int deliveries);

} // namespace NavigationRouteRules
