// The navigation screen's guidance rules as plain functions: the banner's manoeuvre and
// destination texts in metric or imperial units, how a banner text splits into its distance and
// its instruction, the banner icon, the next manoeuvre's shown distance, the route lines by
// colour run, the trip's marker groups and progress, and the map-app addresses.
#pragma once

#include "platform/geo.h"
#include "platform/map/map_layers.h"
#include "shared/widgets/velkaro_icons.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringView>
#include <QUrl>
#include <span>
#include <utility>

namespace NavigationGuidanceRules {

// --- banner texts ----------------------------------------------------------------------------

// An instruction of the list as the banner shows it: a leading "In 3.2 km:" of a preview line
// cut off.
QString bareInstruction(const QString &instruction);
// "In 850m: Turn left", "In 1.3 km: ...", "Continue for 120 km: ..." (or ft and mi) for the
// next manoeuvre `metres` ahead.
QString manoeuvreText(double metres, const QString &instruction, bool metric);
// "Continue towards Pickup Location for 250m" (or " ft", " km", " mi").
QString continueTowardsText(const QString &place, double metres, bool metric);
// The shown distance of the next manoeuvre for `metres` to the chosen point: never below 10 m,
// capped at 20 km up to 50 km, the true distance beyond.
double shownManoeuvreDistance(double metres);

// The banner's large figure and its line: "In 850m: Turn left" -> ("850m", "Turn left"),
// "Continue towards X for 2.0 km" -> ("2.0 km", "Continue towards X"); else ("", text).
std::pair<QString, QString> parseInstructionDistance(const QString &text);

// Which kind of stop the driver heads for, for what falls back on it.
enum class StopKind { Pickup, Delivery, Other };
// The banner icon for the guidance text (English and German words), else by stop kind.
VelkaroIcon navigationIcon(const QString &text, StopKind kind);

namespace Icons {
inline constexpr VelkaroIcon turnLeft{0xeb35};
inline constexpr VelkaroIcon turnRight{0xeb36};
inline constexpr VelkaroIcon straight{0xeb95};
inline constexpr VelkaroIcon roundabout{0xeb38};   // a circular arrow
inline constexpr VelkaroIcon exitToApp{0xe879};
inline constexpr VelkaroIcon locationOn{0xe0c8};
inline constexpr VelkaroIcon shoppingBag{0xf1cc};
inline constexpr VelkaroIcon house{0xea44};
inline constexpr VelkaroIcon navigation{0xe55d};   // the filled north arrow
inline constexpr VelkaroIcon nearMe{0xe569};
inline constexpr VelkaroIcon nearMeOutline{0xf18d};
inline constexpr VelkaroIcon map{0xe55b};
inline constexpr VelkaroIcon mapOutline{0xf1a5};
inline constexpr VelkaroIcon car{0xe531};
inline constexpr VelkaroIcon qrScanner{0xf206};
inline constexpr VelkaroIcon timer{0xe425};
inline constexpr VelkaroIcon badge{0xea67};
inline constexpr VelkaroIcon receipt{0xe8b0};
} // namespace Icons

// --- route lines -----------------------------------------------------------------------------

// The route as the map draws it, casing lines first. Without colours one blue line; before
// the start white under black; while navigating the driven part green over a faint white, the
// rest in runs of one colour of at most 5 segments, cut from the route's start (the run the
// driver is in starts at the driver).
QList<MapPolyline> trafficAwarePolylines(const QList<LatLng> &route, const QList<QColor> &segmentColors,
                                         bool navigating, qsizetype currentPointIndex);

// The same lines, for a screen that asks again on every tick: the runs are cut once per route
// and colours, and a tick hands the runs ahead on as they were (their points shared), cutting
// only the driver's run and the part driven.
class RouteLines {
public:
    QList<MapPolyline> linesAt(const QList<LatLng> &route, const QList<QColor> &segmentColors, bool navigating,
                               qsizetype currentPointIndex);

private:
    struct Run {
        qsizetype start = 0;
        qsizetype end = 0;   // the index of its last point
        MapPolyline casing;
        MapPolyline line;
    };
    QList<LatLng> m_route;
    QList<QColor> m_colours;
    QList<Run> m_runs;
};

// --- trip markers ----------------------------------------------------------------------------

// Points that read alike to 5 decimals share a marker, at the first one, in order of first
// appearance.
struct PointGroup {
    qsizetype firstIndex = 0;
    LatLng point;
    int count = 1;
};
QList<PointGroup> groupStopPoints(const QList<LatLng> &points);

// The trip's share done, 0 to 1: `stopsDone` over two stops per order; 0 without orders.
double tripProgress(qsizetype stopsDone, qsizetype orders);

// --- map apps --------------------------------------------------------------------------------

struct MapApp {
    QLatin1StringView id;
    QLatin1StringView label;   // passed through the translation table as its own key
    QColor accent;
    VelkaroIcon icon;
    QLatin1StringView probe;   // the scheme asked for first; empty: always offered
};
// "none" (in-app guidance), "apple", "google", "waze", in the order the sheet lists them.
std::span<const MapApp> mapApps();
// The app's directions address to `destination`; empty for "none" and unknown ids.
QUrl mapAppUrl(QStringView id, const LatLng &destination);
// The Google Maps directions page on the web, under the deployment's host.
QUrl googleMapsWebUrl(const LatLng &destination);

} // namespace NavigationGuidanceRules
