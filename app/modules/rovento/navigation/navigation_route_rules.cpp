#include "modules/rovento/navigation/navigation_route_rules.h"

#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "modules/rovento/navigation/navigation_colors.h"
#include "shared/widgets/accent_colors.h"

#include <QRandomGenerator>

#include <cmath>
#include <numbers>

using namespace Qt::Literals::StringLiterals;

namespace {

// formatDistance is handed kilometres, so the metres are divided here; the distances in the texts
// below all take this path.
QString routeDistanceText(double metres)
{
    return AppSettings::instance().formatDistance(metres / 1000);
}

// Over this the offline texts suggest the motorway.
constexpr double longDistanceMetres = 100'000;

QStringList longDistanceInstructions(const QString &head, double metres)
{
    // One hour per 100 km with halves rounded up: 250 km gives 2.5 and so 3 hours. The callers
    // come here only above longDistanceMetres, so the figure is at least 1.
    const qint64 hours = std::llround(metres / 1000 / 100);
    return {head,
            u"Take highway/Autobahn for long-distance travel"_s,
            u"Continue for approximately "_s + QString::number(hours) + u" hours"_s,
            localizedText(u"followSignsTowardsDestination", u"Follow signs towards destination city"_s),
            localizedText(u"exitHighwayNearDestination", u"Exit highway near destination area"_s),
            localizedText(u"navigateToFinalDestination", u"Navigate to final destination"_s)};
}

} // namespace

namespace NavigationRouteRules {

QString convertOSRMInstruction(QStringView type, const QString &text)
{
    const QString lower = text.toLower();
    if (type == u"depart")
        return localizedText(u"startYourJourney", u"Start your journey"_s);
    // A text that names neither side is returned as it came. This lets a side text that
    // stepInstruction has already translated pass through unchanged in a language without the
    // English words.
    if (type == u"turn") {
        if (lower.contains(u"left"))
            return localizedText(u"turnLeft", u"Turn left"_s);
        if (lower.contains(u"right"))
            return localizedText(u"turnRight", u"Turn right"_s);
        if (!text.isEmpty())
            return text;
        return localizedText(u"turnInstruction", u"Turn"_s);
    }
    if (type == u"new name")
        return localizedText(u"continueOnRoad", u"Continue on the road"_s);
    if (type == u"continue")
        return localizedText(u"continueStraight", u"Continue straight"_s);
    if (type == u"arrive")
        return localizedText(u"arrivedAtDestination", u"You have arrived at your destination"_s);
    if (type == u"merge")
        return localizedText(u"mergeOntoMainRoad", u"Merge onto the main road"_s);
    if (type == u"on ramp")
        return localizedText(u"takeOnRamp", u"Take the on-ramp"_s);
    if (type == u"off ramp")
        return localizedText(u"takeExit", u"Take the exit"_s);
    if (type == u"fork")
        return localizedText(u"atForkKeepRight", u"At the fork, keep right"_s);
    if (type == u"end of road")
        return localizedText(u"atEndOfRoadTurn", u"At the end of the road, turn"_s);
    if (type == u"roundabout" || type == u"rotary")
        return localizedText(u"enterRoundabout", u"Enter the roundabout"_s);
    // The type comparison is exact, so the plain roundabout case above does not catch this one.
    // The exit number comes from the ordinal in the text, and a text with none of the three gets
    // the wording without a number.
    if (type == u"roundabout turn") {
        if (lower.contains(u"1st"))
            return localizedText(u"takeFirstExitRoundabout", u"Take the 1st exit at the roundabout"_s);
        if (lower.contains(u"2nd"))
            return localizedText(u"takeSecondExitRoundabout", u"Take the 2nd exit at the roundabout"_s);
        if (lower.contains(u"3rd"))
            return localizedText(u"takeThirdExitRoundabout", u"Take the 3rd exit at the roundabout"_s);
        return localizedText(u"takeExitAtRoundabout", u"Take the exit at the roundabout"_s);
    }
    if (type == u"notification")
        return localizedText(u"roadNameChanges", u"Road name changes"_s);
    if (!text.isEmpty())
        return text;
    return localizedText(u"followRoute", u"Follow the route"_s);
}

QString stepInstruction(const QString &type, const QString &modifier, const QString &instruction)
{
    QString text = instruction;
    // A "slight left" and a "sharp left" both contain the side and give the same text. A modifier
    // outside the three cases, such as "uturn", leaves the step's own instruction in place.
    if (type == u"turn" && !modifier.isEmpty()) {
        if (modifier.contains(u"left"))
            text = localizedText(u"turnLeft", u"Turn left"_s);
        else if (modifier.contains(u"right"))
            text = localizedText(u"turnRight", u"Turn right"_s);
        else if (modifier == u"straight")
            text = localizedText(u"continueStraight", u"Continue straight"_s);
    }
    return convertOSRMInstruction(type, text);
}

bool listsInstruction(const QString &text)
{
    // The departure step is recognised by its finished text, not by its type. The key and fallback
    // must therefore stay equal to those of the depart case in convertOSRMInstruction, or the
    // departure line would show up in the list.
    return !text.isEmpty() && text != localizedText(u"startYourJourney", u"Start your journey"_s);
}

QStringList genericInstructions()
{
    return {localizedText(u"headTowardsDestination", u"Head towards your destination"_s),
            localizedText(u"followMainRoads", u"Follow the main roads"_s),
            localizedText(u"turnWhenNecessary", u"Turn when necessary based on GPS"_s),
            localizedText(u"youWillArriveAtDestination", u"You will arrive at your destination"_s)};
}

double calculateDistance(const LatLng &a, const LatLng &b)
{
    return Geo::haversineDistance(a, b);
}

double calculateBearing(const LatLng &from, const LatLng &to)
{
    return Geo::initialBearing(from, to);
}

QList<LatLng> generateSimpleRoute(const LatLng &from, const LatLng &to)
{
    // The length sets the segment count: 3 km gets the minimum of 8, 100 km gets 20. The list
    // holds one point more than there are segments.
    const double metres = calculateDistance(from, to);
    // Far beyond any road the count would be absurd; the bow is the same at any count.
    const qint64 count = std::clamp<qint64>(std::llround(metres / 5000), 8, 4096);
    // One value per route: seeded by the start latitude alone, so redrawing gives the same line.
    const double random = QRandomGenerator(quint32(std::llround(from.latitude * 1000))).generateDouble();
    // The bow is added to the coordinate that changes less, so it pushes the line sideways instead
    // of along itself. A route spanning 0.3 degrees of latitude and 0.1 of longitude is shifted in
    // longitude.
    const bool northSouth = std::abs(to.latitude - from.latitude) > std::abs(to.longitude - from.longitude);
    QList<LatLng> points;
    points.reserve(count + 1);
    points << from;
    // The loop covers the inner points only. Both ends are appended exactly as given, so the line
    // meets the real positions and joins a following segment without a gap.
    for (qint64 i = 1; i < count; ++i) {
        const double f = double(i) / double(count);
        LatLng point{from.latitude + f * (to.latitude - from.latitude), from.longitude + f * (to.longitude - from.longitude)};
        if (metres > 1000) {
            // One full sine wave over the route bends it one way in the first half and the other
            // way in the second. At a quarter of the way the sine part is 0.002 degrees, and the
            // random part moves the whole curve by at most 0.0005 either way.
            const double offset = 0.002 * std::sin(2 * std::numbers::pi * f) + (random - 0.5) * 0.001;
            if (northSouth)
                point.longitude += offset;
            else
                point.latitude += offset;
        }
        points << point;
    }
    points << to;
    return points;
}

QColor trafficRed() { return AccentColors::systemRed; }
QColor trafficOrange() { return AccentColors::systemOrange; }
QColor trafficYellow() { return NavigationColors::trafficYellow; }
QColor trafficBlue() { return AccentColors::systemBlue; }

QList<QColor> generateTrafficColors(qsizetype pointCount, QRandomGenerator &random)
{
    QList<QColor> colors;
    // A segment needs two points, so an empty route or a single point gets no colours.
    if (pointCount < 2)
        return colors;
    colors.reserve(pointCount - 1);
    const QColor red = trafficRed(), orange = trafficOrange(), yellow = trafficYellow(), blue = trafficBlue();
    for (qsizetype i = 0; i + 1 < pointCount; ++i) {
        const double t = double(i) / double(pointCount - 1);
        // Two sine waves run over the route with up to 0.15 of noise either way. With 9 points,
        // segment 1 has t = 0.125 and v around 1.0, which is red; segment 3 has t = 0.375 and v
        // around 0.2 after the middle's extra 0.2, which is blue.
        double v = 0.5 + 0.5 * std::sin(4 * std::numbers::pi * t) + (random.generateDouble() - 0.5) * 0.3;
        if (t > 0.2 && t < 0.8)
            v += 0.2;
        // The tests run from the highest threshold down, so each colour takes what the ones before
        // it left. The value may lie outside 0 to 1, which is harmless because it is only
        // compared.
        colors << (v > 0.8 ? red : v > 0.6 ? orange : v > 0.4 ? yellow : blue);
    }
    return colors;
}

QString formatDuration(qint64 minutes)
{
    if (minutes < 60)
        return QString::number(minutes) + u" min"_s;
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    if (rest == 0)
        return QString::number(hours) + u" h"_s;
    return QString::number(hours) + u" h "_s + QString::number(rest) + u" min"_s;
}

qint64 roundedMinutes(double minutes)
{
    // Rounding an infinite or not-a-number value to an integer has no defined result, so such
    // input becomes 0.
    return std::isfinite(minutes) ? std::llround(minutes) : 0;
}

double straightLineMinutes(double metres)
{
    const double km = metres / 1000;
    // Without the 4.8 floor the estimate would drop at the change of rate: just under 2 km gives
    // nearly 4.8 minutes, while 2 km at the lower rate would give 4. The floor holds until 2.4 km,
    // where 2 per km reaches 4.8 itself.
    if (metres >= 2000)
        return std::max(km * 2, 4.8);
    return std::max(km * 2.4, 1.0);
}

qint64 offlineMinutes(double metres)
{
    // There is no lower limit here, unlike in straightLineMinutes: 200 m gives 0.4 and rounds to 0
    // minutes.
    return roundedMinutes(metres / 1000 * 2);
}

QString StopLabel::text() const
{
    return (pickup ? u"pickup "_s : u"delivery "_s) + QString::number(number) + u" of "_s + QString::number(count);
}

QStringList offlineInstructions(double metres, const std::optional<StopLabel> &stop)
{
    const QString distance = routeDistanceText(metres);
    if (stop) {
        const QString label = stop->text();
        // Exactly 100 km still gets the short set. The stop's label goes into the heading of both
        // sets, but the closing line about the next destination belongs to the short one.
        if (metres > longDistanceMetres)
            return longDistanceInstructions(u"Head towards "_s + label + u" ("_s + distance + u" away)"_s, metres);
        return {u"Head towards your "_s + label + u" ("_s + distance + u" away)"_s,
                localizedText(u"followMainRoadsTowardsDestination", u"Follow the main roads towards destination"_s),
                localizedText(u"navigateUsingBestJudgment", u"Navigate using your best judgment"_s),
                u"Complete "_s + label + u", then continue to next destination"_s};
    }
    if (metres > longDistanceMetres)
        return longDistanceInstructions(u"Head towards destination ("_s + distance + u" away)"_s, metres);
    return {u"Head towards your destination ("_s + distance + u" away)"_s,
            localizedText(u"followMainRoads", u"Follow the main roads"_s),
            localizedText(u"navigateUsingBestJudgment", u"Navigate using your best judgment"_s),
            localizedText(u"youWillArriveAtDestination", u"You will arrive at your destination"_s)};
}

QString offlineDistanceText(double metres, bool multiOrder)
{
    return routeDistanceText(metres) + (multiOrder ? u" (multi-order offline)"_s : u" (offline)"_s);
}

QString offlineArrivalText(double metres)
{
    return formatDuration(offlineMinutes(metres)) + u" (est.)"_s;
}

QStringList previewWithoutFixInstructions(double metres, bool online)
{
    QStringList lines{u"📍 Route preview (GPS loading...)"_s, u"📦 Start at pickup location"_s};
    // The distance is named only when the road came from the service; otherwise the line stays
    // general, and the list is one entry shorter.
    if (online)
        lines << u"🚚 Drive "_s + routeDistanceText(metres) + u" to delivery"_s << u"✅ Complete delivery at destination"_s;
    else
        lines << u"🚚 Navigate to delivery location"_s;
    return lines;
}

double TripLegs::total() const
{
    // The leg between the last pickup and the first delivery always counts, so a trip with one
    // pickup and one delivery totals just that leg.
    double sum = firstDeliveryLeg;
    for (double leg : pickupLegs)
        sum += leg;
    for (double leg : deliveryLegs)
        sum += leg;
    return sum;
}

QStringList tripPreviewWithoutFixInstructions(const TripLegs &legs, int pickups, int deliveries, int orders, bool online)
{
    QStringList lines{u"📍 Multi-order route preview (GPS loading...)"_s};
    // Offline the legs are not read at all; the three counts are enough for the texts.
    if (!online) {
        lines << u"📦 Collect "_s + QString::number(pickups) + u" pickups"_s
              << u"🚚 Deliver to "_s + QString::number(deliveries) + u" locations"_s
              << u"✅ Complete all "_s + QString::number(orders) + u" orders"_s;
        return lines;
    }
    lines << u"📦 Start at Pickup 1"_s;
    // The preview starts at Pickup 1, so leg 0 leads to Pickup 2, hence the 2 added to the index.
    // The delivery legs below are numbered the same way, because firstDeliveryLeg already reaches
    // Delivery 1.
    for (qsizetype p = 0; p < legs.pickupLegs.size(); ++p)
        lines << u"🚗 Drive "_s + routeDistanceText(legs.pickupLegs[p]) + u" to Pickup "_s + QString::number(p + 2);
    lines << u"📦 All pickups collected!"_s
          << u"🚚 Drive "_s + routeDistanceText(legs.firstDeliveryLeg) + u" to first delivery"_s
          << u"🏠 Complete Delivery 1"_s;
    for (qsizetype q = 0; q < legs.deliveryLegs.size(); ++q)
        lines << u"🚚 Drive "_s + routeDistanceText(legs.deliveryLegs[q]) + u" to Delivery "_s + QString::number(q + 2);
    lines << u"✅ All "_s + QString::number(orders) + u" orders completed!"_s;
    return lines;
}

QStringList fullPreviewInstructions(double toPickupMetres, double toDeliveryMetres)
{
    return {u"📍 Full route preview"_s,
            u"🚗 Drive "_s + routeDistanceText(toPickupMetres) + u" to pickup location"_s,
            u"📦 Collect items at pickup"_s,
            u"🚚 Drive "_s + routeDistanceText(toDeliveryMetres) + u" to delivery"_s,
            u"✅ Complete delivery at destination"_s};
}

QStringList fullPreviewOfflineInstructions()
{
    return {u"📍 Route preview (offline)"_s, u"🚗 Navigate to pickup location first"_s,
            u"🚚 Then proceed to delivery location"_s,
            u"📱 Tap "_s + localizedText(u"goExclamation", u"Go!"_s) + u" to start navigation"_s};
}

QStringList tripPreviewInstructions(int pickups, int deliveries, const QList<double> &pickupLegs,
                                    const QList<double> &deliveryLegs)
{
    QStringList lines{u"📍 Complete multi-order route preview"_s,
                      u"📦 Step 1: Pick up from "_s + QString::number(pickups) + u" location(s)"_s};
    // Here leg 0 runs from the driver's position to Pickup 1, so the number is the index plus 1,
    // unlike in tripPreviewWithoutFixInstructions.
    for (qsizetype i = 0; i < pickupLegs.size(); ++i)
        lines << u"📦 Pickup "_s + QString::number(i + 1) + u": "_s + routeDistanceText(pickupLegs[i]);
    lines << u"🚚 Step 2: Deliver to "_s + QString::number(deliveries) + u" location(s)"_s;
    for (qsizetype j = 0; j < deliveryLegs.size(); ++j)
        lines << u"🏠 Delivery "_s + QString::number(j + 1) + u": "_s + routeDistanceText(deliveryLegs[j]);
    lines << u"📱 Tap "_s + localizedText(u"goExclamation", u"Go!"_s) + u" to start navigation"_s;
    return lines;
}

QStringList tripPreviewOfflineInstructions(int pickups, int deliveries)
{
    return {u"📍 Multi-order route preview (offline)"_s,
            u"📦 Collect "_s + QString::number(pickups) + u" pickup(s)"_s,
            u"🚚 Deliver to "_s + QString::number(deliveries) + u" location(s)"_s,
            u"📱 Tap "_s + localizedText(u"goExclamation", u"Go!"_s) + u" to start navigation"_s};
}

} // namespace NavigationRouteRules
