/*
 * Works out boxes, distances and bearings from points in degrees and writes coordinates as text.
 * The trigonometric functions convert to radians on entry. `vincentyDistance` iterates on the
 * ellipsoid and turns to `haversineDistance` when the iteration does not settle.
 */
#include "platform/geo.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace {

constexpr double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

} // namespace

void LatLngBounds::extend(const LatLng &point)
{
    // The box only grows, so it has to start from a real point with `around`: a default box sits
    // at 0, 0 and would keep that point inside.
    south = std::min(south, point.latitude);
    north = std::max(north, point.latitude);
    west = std::min(west, point.longitude);
    east = std::max(east, point.longitude);
}

LatLngBounds LatLngBounds::widened(double degrees) const
{
    // Nothing is clamped: a north side of 89.5 widened by 1 becomes 90.5.
    return {south - degrees, west - degrees, north + degrees, east + degrees};
}

namespace Geo {

double haversineDistance(const LatLng &a, const LatLng &b, double radius)
{
    const double phiA = radians(a.latitude);
    const double phiB = radians(b.latitude);
    const double sinHalfPhi = std::sin((phiB - phiA) / 2);
    const double sinHalfLambda = std::sin(radians(b.longitude - a.longitude) / 2);
    const double h = sinHalfPhi * sinHalfPhi + std::cos(phiA) * std::cos(phiB) * sinHalfLambda * sinHalfLambda;
    // h runs from 0 for equal points to 1 for opposite ones. One degree along the equator gives h
    // of about 0.0000762, an angle of 0.01745 radians and, on the mean radius, about 111,195 m.
    return 2 * std::atan2(std::sqrt(h), std::sqrt(1 - h)) * radius;
}

double vincentyDistance(const LatLng &a, const LatLng &b)
{
    constexpr double semiMajor = equatorialEarthRadius;
    constexpr double flattening = 1 / 298.257223563;
    constexpr double semiMinor = (1 - flattening) * semiMajor;

    const double lambdaSpan = radians(b.longitude - a.longitude);
    // Reduced latitudes, which carry the ellipsoid's points onto a sphere: 45° becomes about
    // 44.904°, while the equator stays at 0.
    const double u1 = std::atan((1 - flattening) * std::tan(radians(a.latitude)));
    const double u2 = std::atan((1 - flattening) * std::tan(radians(b.latitude)));
    const double sinU1 = std::sin(u1), cosU1 = std::cos(u1);
    const double sinU2 = std::sin(u2), cosU2 = std::cos(u2);

    // The first guess is the plain longitude difference; each round corrects it for the
    // flattening.
    double lambda = lambdaSpan;
    double sinSigma = 0, cosSigma = 0, sigma = 0, cosSqAlpha = 0, cos2SigmaM = 0;
    bool settled = false;
    for (int iteration = 0; iteration < 200; ++iteration) {
        const double sinLambda = std::sin(lambda), cosLambda = std::cos(lambda);
        const double crossA = cosU2 * sinLambda;
        const double crossB = cosU1 * sinU2 - sinU1 * cosU2 * cosLambda;
        sinSigma = std::sqrt(crossA * crossA + crossB * crossB);
        // Leaving here also keeps the division by `sinSigma` below from dividing by zero.
        if (sinSigma == 0)
            return 0;   // the same point
        cosSigma = sinU1 * sinU2 + cosU1 * cosU2 * cosLambda;
        sigma = std::atan2(sinSigma, cosSigma);
        const double sinAlpha = cosU1 * cosU2 * sinLambda / sinSigma;
        cosSqAlpha = 1 - sinAlpha * sinAlpha;
        // Both points on the equator: cos²α is 0 and the term drops out.
        cos2SigmaM = cosSqAlpha != 0 ? cosSigma - 2 * sinU1 * sinU2 / cosSqAlpha : 0;
        const double c = flattening / 16 * cosSqAlpha * (4 + flattening * (4 - 3 * cosSqAlpha));
        const double previous = lambda;
        lambda = lambdaSpan
            + (1 - c) * flattening * sinAlpha
                * (sigma + c * sinSigma * (cos2SigmaM + c * cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM)));
        if (std::abs(lambda) > std::numbers::pi)
            break;   // nearly antipodal: the series runs away
        // 1e-12 radians is about 6 micrometres along the equator.
        if (std::abs(lambda - previous) < 1e-12) {
            settled = true;
            break;
        }
    }
    // Reached unsettled either through the break above or after 200 rounds; the values of the last
    // round are then not used.
    if (!settled)
        return haversineDistance(a, b, meanEarthRadius);

    // Along the equator `uSq` is 0, so `bigA` is 1, `bigB` is 0 and the result is `semiMinor *
    // sigma`. There `lambda` has settled at `lambdaSpan / (1 - flattening)`, which makes the
    // result `semiMajor * lambdaSpan`: about 111,319 m for one degree.
    const double uSq = cosSqAlpha * (semiMajor * semiMajor - semiMinor * semiMinor) / (semiMinor * semiMinor);
    const double bigA = 1 + uSq / 16384 * (4096 + uSq * (-768 + uSq * (320 - 175 * uSq)));
    const double bigB = uSq / 1024 * (256 + uSq * (-128 + uSq * (74 - 47 * uSq)));
    const double deltaSigma = bigB * sinSigma
        * (cos2SigmaM
           + bigB / 4
               * (cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM)
                  - bigB / 6 * cos2SigmaM * (-3 + 4 * sinSigma * sinSigma) * (-3 + 4 * cos2SigmaM * cos2SigmaM)));
    return semiMinor * bigA * (sigma - deltaSigma);
}

double initialBearing(const LatLng &from, const LatLng &to)
{
    const double phi1 = radians(from.latitude);
    const double phi2 = radians(to.latitude);
    const double deltaLambda = radians(to.longitude - from.longitude);
    const double theta = std::atan2(std::sin(deltaLambda) * std::cos(phi2),
                                    std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(deltaLambda));
    // atan2 answers from -180 to 180 degrees; adding a turn and taking the remainder maps -90 to
    // 270 and leaves 90 at 90.
    const double degrees = std::fmod(theta * 180.0 / std::numbers::pi + 360.0, 360.0);
    return degrees >= 360.0 ? 0.0 : degrees;
}

QString coordinateText(double value)
{
    // NaN and the infinities are handled first, because to_chars would spell them in its own way.
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Fixed notation at the shortest precision that reads back exactly; the largest double
    // needs 309 digits before the point.
    char buffer[400];
    // Without a precision argument to_chars picks the shortest exact form, and it ignores the
    // locale, so the separator is always a point. Small values need the most room: 5e-324 takes
    // 326 characters.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (error != std::errc())
        return QString::number(value, 'f', 17);
    QString text = QString::fromLatin1(buffer, end - buffer);
    if (!text.contains(QLatin1Char('.')))
        text += QLatin1String(".0");
    return text;
}

} // namespace Geo
