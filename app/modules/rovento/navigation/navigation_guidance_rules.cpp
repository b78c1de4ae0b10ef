/*
 * Turns distances, instructions, route points and stops into what the navigation screen shows:
 * texts, an icon, coloured lines, marker groups, a progress share and addresses for map apps.
 * Distances come in as metres and are converted only while a text is built. manoeuvreText and
 * continueTowardsText write texts of fixed shapes that parseInstructionDistance splits again, so
 * their wording has to change together. Only RouteLines keeps state between calls: the last route,
 * its colours and the runs cut from them. The ids in mapApps are the ones mapAppUrl compares
 * against.
 */
#include "modules/rovento/navigation/navigation_guidance_rules.h"

#include "config/api_config.h"
#include "navigation_settings.h"
#include "shared/widgets/accent_colors.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr double metresPerMile = 1609.34;
constexpr double feetPerMetre = 3.28084;

QString wholeNumber(double value)
{
    // Halves round away from zero, so 849.5 reads "850".
    return QString::number(std::llround(value));
}

QString oneDecimal(double value)
{
    return QString::number(value, 'f', 1);
}

MapPolyline routeLine(QList<LatLng> points, const QColor &color, double width)
{
    MapPolyline line;
    line.points = std::move(points);
    line.color = color;
    line.width = width;
    return line;
}

QColor routeCasingWhite() { return QColor(0xFF, 0xFF, 0xFF); }

} // namespace

namespace NavigationGuidanceRules {

QString bareInstruction(const QString &instruction)
{
    // Only a text with "In " and a "km:" or "m:" counts as a preview line; "Turn left: Main
    // Street" therefore keeps its part before the colon.
    if (!instruction.contains(u"In ") || !(instruction.contains(u"km:") || instruction.contains(u"m:")))
        return instruction;
    const qsizetype colon = instruction.indexOf(u':');
    // With the colon as last character nothing would be left to show, so "In 200 m:" comes back
    // unchanged.
    if (colon < 0 || colon == instruction.size() - 1)
        return instruction;
    return instruction.mid(colon + 1).trimmed();
}

QString manoeuvreText(double metres, const QString &instruction, bool metric)
{
    // The limits themselves belong to the lower band: 1000 m reads "1000m" and 100,000 m "100.0
    // km". The bands are chosen in metres for imperial units too, so 1000 m reads "3281ft" and
    // 1500 m "0.9 mi".
    if (metres > 100'000) {
        const QString figure = metric ? wholeNumber(metres / 1000) + u" km"_s : wholeNumber(metres / metresPerMile) + u" mi"_s;
        return u"Continue for "_s + figure + u": "_s + instruction;
    }
    if (metres > 1000) {
        const QString figure = metric ? oneDecimal(metres / 1000) + u" km"_s : oneDecimal(metres / metresPerMile) + u" mi"_s;
        return u"In "_s + figure + u": "_s + instruction;
    }
    const QString figure = metric ? wholeNumber(metres) + u"m"_s : wholeNumber(metres * feetPerMetre) + u"ft"_s;
    return u"In "_s + figure + u": "_s + instruction;
}

QString continueTowardsText(const QString &place, double metres, bool metric)
{
    // Rounding comes before the band is chosen: 1000.4 m becomes 1000 and reads "1000m", where
    // manoeuvreText, comparing the raw value, says "1.0 km".
    const double whole = std::round(metres);
    QString figure;
    if (whole <= 1000)
        figure = metric ? wholeNumber(whole) + u"m"_s : wholeNumber(whole * feetPerMetre) + u" ft"_s;
    else if (whole <= 100'000)
        figure = metric ? oneDecimal(whole / 1000) + u" km"_s : oneDecimal(whole / metresPerMile) + u" mi"_s;
    else
        figure = metric ? wholeNumber(whole / 1000) + u" km"_s : wholeNumber(whole / metresPerMile) + u" mi"_s;
    return u"Continue towards "_s + place + u" for "_s + figure;
}

double shownManoeuvreDistance(double metres)
{
    // Exactly 50,000 m is still capped to 20,000, while 50,001 m passes through; 3 m becomes 10.
    if (metres > 50'000)
        return metres;
    return std::clamp(metres, 10.0, 20'000.0);
}

std::pair<QString, QString> parseInstructionDistance(const QString &text)
{
    // The first group is lazy and stops at the first ": ", so a later colon stays in the
    // instruction. The dot also matches line breaks, as \A and \z demand that the whole text fits.
    static const QRegularExpression manoeuvre(u"\\A(?:In |Continue for )(.*?): (.*)\\z"_s,
                                              QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression towards(u"\\AContinue towards (.*?) for (.*)\\z"_s,
                                            QRegularExpression::DotMatchesEverythingOption);
    if (const auto match = manoeuvre.match(text); match.hasMatch())
        return {match.captured(1).trimmed(), match.captured(2).trimmed()};
    // The distance is the second capture here, so the two are swapped, and the opening words are
    // put back in front of the place.
    if (const auto match = towards.match(text); match.hasMatch())
        return {match.captured(2).trimmed(), (u"Continue towards "_s + match.captured(1)).trimmed()};
    return {QString(), text};
}

VelkaroIcon navigationIcon(const QString &text, StopKind kind)
{
    const QString lower = text.toLower();
    const auto any = [&lower](std::initializer_list<QStringView> words) {
        return std::any_of(words.begin(), words.end(), [&lower](QStringView word) { return lower.contains(word); });
    };
    // The tests run in order and the first hit wins: "Turn right at the roundabout" gets the right
    // arrow, "Take the exit at the roundabout" the roundabout. The text is lower-cased, so a new
    // word has to be written in lower case to match.
    if (any({u"turn left", u"links"}))
        return Icons::turnLeft;
    if (any({u"turn right", u"rechts"}))
        return Icons::turnRight;
    if (any({u"straight", u"continue", u"geradeaus"}))
        return Icons::straight;
    if (any({u"roundabout", u"kreisverkehr"}))
        return Icons::roundabout;
    if (any({u"merge", u"einfahren"}))
        return Icons::straight;
    if (any({u"exit", u"ausfahrt"}))
        return Icons::exitToApp;
    if (any({u"arrived", u"angekommen"}))
        return Icons::locationOn;
    // The stop kind decides only when none of the words above occurs in the text, for example when
    // it is empty.
    switch (kind) {
    case StopKind::Pickup:
        return Icons::shoppingBag;
    case StopKind::Delivery:
        return Icons::house;
    case StopKind::Other:
        break;
    }
    return Icons::navigation;
}

QList<MapPolyline> trafficAwarePolylines(const QList<LatLng> &route, const QList<QColor> &segmentColors,
                                         bool navigating, qsizetype currentPointIndex)
{
    // The temporary object starts without runs, so each call cuts them anew.
    return RouteLines().linesAt(route, segmentColors, navigating, currentPointIndex);
}

QList<MapPolyline> RouteLines::linesAt(const QList<LatLng> &route, const QList<QColor> &segmentColors, bool navigating,
                                       qsizetype currentPointIndex)
{
    QList<MapPolyline> lines;
    const qsizetype n = route.size();
    if (n == 0)
        return lines;
    if (segmentColors.isEmpty()) {
        lines << routeLine(route, AccentColors::systemBlue, 6);
        return lines;
    }
    // Returning before the cache is touched keeps runs that were already cut.
    if (!navigating) {
        lines << routeLine(route, routeCasingWhite(), 10) << routeLine(route, QColor(0, 0, 0), 5);
        return lines;
    }
    // The runs are cut from the route's start, not from the driver's point: a tick then changes
    // only the run the driver is in (cut short at the driver), and the runs ahead stay the lines
    // the map has already drawn.
    if (route != m_route || segmentColors != m_colours || m_runs.isEmpty()) {
        m_route = route;
        m_colours = segmentColors;
        m_runs.clear();
        const qsizetype colours = segmentColors.size();
        qsizetype start = 0;
        // Colour s belongs to the segment from point s to point s + 1. With 8 points and 7 equal
        // colours the runs are 0 to 5 and 5 to 7: neighbours share a point, so the line has no
        // gap.
        while (start < n - 1 && start < colours) {
            const QColor colour = segmentColors[start];
            qsizetype end = start + 1;
            while (end < n - 1 && end < colours && segmentColors[end] == colour && end - start < 5)
                ++end;
            const QList<LatLng> run = route.mid(start, end - start + 1);
            m_runs.append({start, end, routeLine(run, routeCasingWhite(), 10), routeLine(run, colour, 5)});
            start = end;
        }
    }
    // The index is brought into the route's range, as the slices below count from it.
    const qsizetype i = std::clamp<qsizetype>(currentPointIndex, 0, n - 1);
    if (i > 0) {
        QColor faint = routeCasingWhite();
        faint.setAlphaF(0.5);
        // The driver's own point is included, so the driven part meets the line ahead; at index 0
        // there is no segment to draw.
        const QList<LatLng> driven = route.mid(0, i + 1);
        lines << routeLine(driven, faint, 10) << routeLine(driven, AccentColors::systemGreen, 5);
    }
    // The first run that ends past the driver: the runs lie in order of their ends.
    auto ahead = std::upper_bound(m_runs.cbegin(), m_runs.cend(), i, [](qsizetype at, const Run &run) { return at < run.end; });
    lines.reserve(lines.size() + 2 * (m_runs.cend() - ahead));
    for (; ahead != m_runs.cend(); ++ahead) {
        // With runs 0 to 5 and 5 to 7, a driver at point 5 gets the second run as stored. At point
        // 3 the first run is cut to points 3, 4 and 5, and the second is reused.
        if (ahead->start >= i) {
            lines << ahead->casing << ahead->line;
            continue;
        }
        const QList<LatLng> run = route.mid(i, ahead->end - i + 1);
        lines << routeLine(run, routeCasingWhite(), 10) << routeLine(run, ahead->line.color, 5);
    }
    return lines;
}

QList<PointGroup> groupStopPoints(const QList<LatLng> &points)
{
    QList<PointGroup> groups;
    QHash<QString, qsizetype> groupOf;
    for (qsizetype index = 0; index < points.size(); ++index) {
        const LatLng &point = points[index];
        // The key is the rounded text, so latitudes 52.123451 and 52.123449 both read 52.12345 and
        // fall into one group if their longitudes agree too.
        const QString key = QString::number(point.latitude, 'f', 5) + u',' + QString::number(point.longitude, 'f', 5);
        if (const auto found = groupOf.constFind(key); found != groupOf.constEnd()) {
            ++groups[*found].count;
            continue;
        }
        // The size before the append is the new group's index, so the insert has to come first.
        groupOf.insert(key, groups.size());
        groups << PointGroup{index, point, 1};
    }
    return groups;
}

double tripProgress(qsizetype stopsDone, qsizetype orders)
{
    if (orders <= 0)
        return 0;
    // Three stops done of 2 orders give 3 / 4 = 0.75; a count above 4 stays at 1.
    return std::clamp(double(stopsDone) / double(2 * orders), 0.0, 1.0);
}

std::span<const MapApp> mapApps()
{
    // The returned span only points at this array, which is static so that it outlives the call.
    static const MapApp apps[] = {
        {"none"_L1, "In-App Navigation"_L1, AccentColors::blue, Icons::mapOutline, {}},
        {"apple"_L1, "Apple Maps"_L1, QColor(0x61, 0x61, 0x61), Icons::map, {}},
        {"google"_L1, "Google Maps"_L1, QColor(0x42, 0x85, 0xF4), Icons::mapOutline, "comgooglemaps"_L1},
        {"waze"_L1, "Waze"_L1, QColor(0x33, 0xCC, 0xFF), Icons::car, "waze"_L1},
    };
    return apps;
}

QUrl mapAppUrl(QStringView id, const LatLng &destination)
{
    const QString pair = Geo::coordinateText(destination.latitude) + u',' + Geo::coordinateText(destination.longitude);
    if (id == u"google")
        return QUrl(u"comgooglemaps://?daddr="_s + pair + u"&directionsmode=driving"_s);
    if (id == u"waze")
        return QUrl(u"waze://?ll="_s + pair + u"&navigate=yes"_s);
    if (id == u"apple")
        return QUrl(u"maps://?daddr="_s + pair + u"&dirflg=d"_s);
    return {};
}

QUrl googleMapsWebUrl(const LatLng &destination)
{
    QString origin = QString::fromUtf8(NavigationSettings::mapDirectionsWebOrigin.data(), qsizetype(NavigationSettings::mapDirectionsWebOrigin.size())).trimmed();
    // Trailing slashes go because the path appended below begins with one.
    while (origin.endsWith(u'/'))
        origin.chop(1);
    // A plain-HTTP page only on this machine in a development build, as for every outside page.
    if (origin.isEmpty() || !ApiConfig::isAllowedBackendOrigin(origin))
        return {};
    const QString pair = Geo::coordinateText(destination.latitude) + u',' + Geo::coordinateText(destination.longitude);
    return QUrl(origin + u"/maps/dir/?api=1&destination="_s + pair + u"&travelmode=driving"_s);
}

} // namespace NavigationGuidanceRules
