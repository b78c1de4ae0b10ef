// Points on the earth and the distances and headings between them. Pure functions: no state,
// no allocation beyond the returned text.
#pragma once

#include <QString>

struct LatLng {
    double latitude = 0;    // degrees, north positive
    double longitude = 0;   // degrees, east positive

    friend bool operator==(const LatLng &, const LatLng &) = default;
};

// The smallest box holding a set of points (no wrap across the antimeridian).
struct LatLngBounds {
    double south = 0;
    double west = 0;
    double north = 0;
    double east = 0;

    static LatLngBounds around(const LatLng &point) { return {point.latitude, point.longitude, point.latitude, point.longitude}; }
    void extend(const LatLng &point);
    // Every side moved outwards by `degrees`.
    LatLngBounds widened(double degrees) const;
    LatLng center() const { return {(south + north) / 2, (west + east) / 2}; }

    friend bool operator==(const LatLngBounds &, const LatLngBounds &) = default;
};

namespace Geo {

// Radius of the sphere that great-circle distances are measured on, in metres.
inline constexpr double meanEarthRadius = 6'371'000.0;          // mean radius
inline constexpr double equatorialEarthRadius = 6'378'137.0;    // WGS-84 semi-major axis

// Great-circle distance in metres by the haversine formula on a sphere of `radius` metres.
double haversineDistance(const LatLng &a, const LatLng &b, double radius = meanEarthRadius);

// Geodesic distance in metres on the WGS-84 ellipsoid by Vincenty's inverse formula. Nearly
// antipodal points, where the iteration does not settle, get the great-circle distance on the
// mean radius instead (off by well under 1 %). Equal points give 0.
double vincentyDistance(const LatLng &a, const LatLng &b);

// Initial bearing of the great circle from `from` to `to`, in degrees from north, 0 to below 360.
double initialBearing(const LatLng &from, const LatLng &to);

// The shortest decimal text that reads back as the same double, never in exponent form; a whole
// number keeps ".0" ("13.0", "52.520008", "0.0000001", "-0.0"). NaN and infinities read "NaN",
// "Infinity" and "-Infinity".
QString coordinateText(double value);

} // namespace Geo
