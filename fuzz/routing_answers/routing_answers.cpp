// Any answer of the routing service reads as a route whose points are on the globe and in the
// answer's order, with finite, non-negative figures, or as the empty leg. The same bytes as a
// bid's answer count as taken only with status 200 or 201 and `success` exactly true.
#include "fuzz_support.h"

#include "modules/rovento/bidding/bid_rules.h"
#include "shared/routing/route_answer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace {

bool routingFuzzAmount(double value)
{
    return std::isfinite(value) && value >= 0;
}

bool routingFuzzPoint(const LatLng &point)
{
    return std::isfinite(point.latitude) && std::isfinite(point.longitude) && std::abs(point.latitude) <= 90
        && std::abs(point.longitude) <= 180;
}

} // namespace

// --- the navigation screen's reading of the steps -------------------------------------------------
// Every step's manoeuvre, whatever its type and modifier, gives an instruction text; the banner's
// split of any text gives a figure that reads as a finite number or none.
#include "modules/rovento/navigation/navigation_guidance_rules.h"
#include "modules/rovento/navigation/navigation_route_rules.h"

#include <QRegularExpression>
#include <cmath>

static void checkNavigationGuidanceOf(const RouteAnswer &answer, const QByteArray &body)
{
    for (const RouteStep &step : answer.steps) {
        const QString text = NavigationRouteRules::stepInstruction(step.maneuver.type, step.maneuver.modifier,
                                                                   step.maneuver.instruction);
        FUZZ_CHECK(!text.isEmpty());
        const QString banner = NavigationGuidanceRules::manoeuvreText(step.distance, text, true);
        const auto [figure, line] = NavigationGuidanceRules::parseInstructionDistance(banner);
        static const QRegularExpression number(QStringLiteral("[-+]?[0-9]+(?:\\.[0-9]+)?"));
        const auto match = number.match(figure);
        if (match.hasMatch())
            FUZZ_CHECK(std::isfinite(match.captured(0).toDouble()));
        Q_UNUSED(line)
    }
    const QString any = QString::fromUtf8(body.left(400));
    const auto [figure, line] = NavigationGuidanceRules::parseInstructionDistance(any);
    FUZZ_CHECK(figure.isEmpty() || any.contains(figure));
    FUZZ_CHECK(!line.isNull() || any.isEmpty());
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    const bool taken = BidRules::bidAccepted(201, body);
    FUZZ_CHECK(taken == (QJsonDocument::fromJson(body).isObject()
                         && QJsonDocument::fromJson(body).object().value(QStringLiteral("success")) == QJsonValue(true)));
    FUZZ_CHECK(!BidRules::bidAccepted(400, body) && !BidRules::bidAccepted(0, body));
    FUZZ_CHECK(BidRules::bidAccepted(200, body) == taken);
    const RouteAnswer answer = RouteAnswers::read(body);
    FUZZ_CHECK(routingFuzzAmount(answer.distance) && routingFuzzAmount(answer.duration));
    if (!answer.found) {
        FUZZ_CHECK(answer.points.isEmpty() && answer.steps.isEmpty());
        FUZZ_CHECK(answer.distance == 0 && answer.duration == 0);
        return 0;
    }
    FUZZ_CHECK(answer.code == QStringLiteral("Ok") && answer.routeCount > 0);
    for (const LatLng &point : answer.points)
        FUZZ_CHECK(routingFuzzPoint(point));
    int lastLeg = 0;
    for (const RouteStep &step : answer.steps) {
        FUZZ_CHECK(routingFuzzAmount(step.distance) && routingFuzzAmount(step.duration));
        FUZZ_CHECK(step.leg >= lastLeg);
        lastLeg = step.leg;
        if (step.maneuver.location)
            FUZZ_CHECK(routingFuzzPoint(*step.maneuver.location));
    }
    // The points are the geometry's usable positions, in the answer's order.
    const QJsonArray coordinates = QJsonDocument::fromJson(body)
                                       .object()
                                       .value(QStringLiteral("routes"))
                                       .toArray()
                                       .first()
                                       .toObject()
                                       .value(QStringLiteral("geometry"))
                                       .toObject()
                                       .value(QStringLiteral("coordinates"))
                                       .toArray();
    qsizetype next = 0;
    for (const QJsonValue &position : coordinates) {
        const QJsonArray pair = position.toArray();
        if (next < answer.points.size() && pair.size() >= 2
            && answer.points.at(next) == LatLng{pair.at(1).toDouble(), pair.at(0).toDouble()})
            ++next;
    }
    FUZZ_CHECK(next == answer.points.size());
    checkNavigationGuidanceOf(answer, body);
    return 0;
}
