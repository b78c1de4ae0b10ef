/*
 * Checks the distance, bearing, text and bounds functions of the geo code against known figures.
 * Most tests are table-driven: a _data function fills the rows, and the function of the same name
 * fetches one row per run and compares within a tolerance. Zero distance, poles, antimeridian,
 * near antipodes and NaN get rows or tests of their own, because formulas with angles tend to
 * break there. The tests share no state and may run in any order.
 */
#include "platform/geo.h"

#include <QtTest>
#include <cmath>
#include <limits>

namespace {

// Degrees, minutes and seconds, as survey tables give them.
double dms(int degrees, int minutes, double seconds)
{
    // The parts are added without a sign and the sign of the degrees is put on the sum, so that
    // minutes and seconds point the same way: -37, 57, 3.7203 gives -(37 + 0.95 + 0.00103342) =
    // -37.95103342. Adding them to -37 directly would give about -36.05. An int has no minus zero,
    // so an angle between -1° and 0° cannot be written this way.
    const double value = std::abs(degrees) + minutes / 60.0 + seconds / 3600.0;
    return degrees < 0 ? -value : value;
}

} // namespace

class TestGeo : public QObject {
    Q_OBJECT

private slots:
    void haversineDistance_data()
    {
        QTest::addColumn<LatLng>("a");
        QTest::addColumn<LatLng>("b");
        QTest::addColumn<double>("radius");
        QTest::addColumn<double>("metres");
        QTest::addColumn<double>("tolerance");

        // One degree of arc is 2πR / 360.
        QTest::newRow("equator, 1° of longitude, mean radius") << LatLng{0, 0} << LatLng{0, 1} << Geo::meanEarthRadius << 111'194.93 << 0.01;
        // The same arc as above with a larger radius gives about 124.6 m more, which shows that
        // the radius argument is used.
        QTest::newRow("equator, 1° of longitude, WGS-84 radius") << LatLng{0, 0} << LatLng{0, 1} << Geo::equatorialEarthRadius << 111'319.49 << 0.01;
        QTest::newRow("meridian, 1° of latitude") << LatLng{10, 20} << LatLng{11, 20} << Geo::meanEarthRadius << 111'194.93 << 0.01;
        QTest::newRow("Cambridge to Paris") << LatLng{52.205, 0.119} << LatLng{48.857, 2.351} << Geo::meanEarthRadius << 404'279.16 << 0.5;
        // Half a great circle is πR, about 20,015,086.8 m. Here the haversine term reaches its
        // maximum of 1, where a rounding error upwards would take an arcsine out of its range.
        QTest::newRow("pole to pole") << LatLng{90, 0} << LatLng{-90, 0} << Geo::meanEarthRadius << M_PI * 6'371'000 << 0.01;
        QTest::newRow("antipodes on the equator") << LatLng{0, 0} << LatLng{0, 180} << Geo::meanEarthRadius << M_PI * 6'371'000 << 0.01;
        // The plain difference of the longitudes is 359°, yet the points are 1° apart. The squared
        // sine of half the angle is the same for both, so the short way must come out.
        QTest::newRow("across the antimeridian") << LatLng{0, 179.5} << LatLng{0, -179.5} << Geo::meanEarthRadius << 111'194.93 << 0.01;
        // With a tolerance of 0 the distance must be exactly 0.
        QTest::newRow("same point") << LatLng{52.52, 13.40} << LatLng{52.52, 13.40} << Geo::meanEarthRadius << 0.0 << 0.0;
    }
    void haversineDistance()
    {
        QFETCH(LatLng, a);
        QFETCH(LatLng, b);
        QFETCH(double, radius);
        QFETCH(double, metres);
        QFETCH(double, tolerance);
        QVERIFY2(std::abs(Geo::haversineDistance(a, b, radius) - metres) <= tolerance,
                 qPrintable(QString::number(Geo::haversineDistance(a, b, radius), 'f', 3)));
        // Swapping the points must not change the distance. QCOMPARE on doubles is relative, so
        // differences in the last bits are let through.
        QCOMPARE(Geo::haversineDistance(a, b, radius), Geo::haversineDistance(b, a, radius));
    }

    void haversineOfNaNIsNaN()
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // A NaN coordinate has to show in the result. A clamp inside the formula can swallow it:
        // std::min(1.0, nan) is 1.0, which would turn into a believable distance.
        QVERIFY(std::isnan(Geo::haversineDistance({nan, 0}, {0, 0})));
    }

    void vincentyDistance_data()
    {
        QTest::addColumn<LatLng>("a");
        QTest::addColumn<LatLng>("b");
        QTest::addColumn<double>("metres");
        QTest::addColumn<double>("tolerance");

        // Vincenty's own worked example (1975): Flinders Peak to Buninyong, 54,972.271 m.
        QTest::newRow("Flinders Peak to Buninyong")
            << LatLng{dms(-37, 57, 3.72030), dms(144, 25, 29.52440)} << LatLng{dms(-37, 39, 10.15610), dms(143, 55, 35.38390)}
            << 54'972.271 << 0.001;
        // A quarter meridian of WGS-84 is 10,001,965.729 m; a degree of the equator a·π/180.
        QTest::newRow("equator to pole") << LatLng{0, 0} << LatLng{90, 0} << 10'001'965.729 << 0.001;
        // Along the equator cos²α is 0, and Vincenty's formula divides by it, so this line needs a
        // case of its own.
        QTest::newRow("equator, 1° of longitude") << LatLng{0, 0} << LatLng{0, 1} << 111'319.491 << 0.001;
        // For one and the same point sin σ is 0, another divisor of the formula; the result must
        // be 0 and not NaN.
        QTest::newRow("same point") << LatLng{48.1, 11.5} << LatLng{48.1, 11.5} << 0.0 << 0.0;
    }
    void vincentyDistance()
    {
        QFETCH(LatLng, a);
        QFETCH(LatLng, b);
        QFETCH(double, metres);
        QFETCH(double, tolerance);
        QVERIFY2(std::abs(Geo::vincentyDistance(a, b) - metres) <= tolerance,
                 qPrintable(QString::number(Geo::vincentyDistance(a, b), 'f', 4)));
    }

    void vincentyNearAntipodesStaysFinite()
    {
        // The iteration does not settle here; the great-circle distance stands in.
        const LatLng a{0, 0}, b{0.5, 179.7};
        const double metres = Geo::vincentyDistance(a, b);
        QVERIFY(std::isfinite(metres));
        // The margin of 1 % is wide enough for the choice of radius: the mean and the equatorial
        // one differ by about 0.1 %.
        QVERIFY(std::abs(metres - Geo::haversineDistance(a, b)) < 0.01 * metres);
    }

    void initialBearing_data()
    {
        QTest::addColumn<LatLng>("from");
        QTest::addColumn<LatLng>("to");
        QTest::addColumn<double>("degrees");

        QTest::newRow("north") << LatLng{0, 0} << LatLng{1, 0} << 0.0;
        QTest::newRow("east") << LatLng{0, 0} << LatLng{0, 1} << 90.0;
        QTest::newRow("south") << LatLng{1, 0} << LatLng{0, 0} << 180.0;
        // An arctangent gives -90° here; the expected value is the same direction counted
        // clockwise from north, 270°.
        QTest::newRow("west") << LatLng{0, 0} << LatLng{0, -1} << 270.0;
        QTest::newRow("Cambridge to Paris") << LatLng{52.205, 0.119} << LatLng{48.857, 2.351} << 156.1666;
        // There is no direction from a point to itself; 0 is the agreed answer.
        QTest::newRow("same point") << LatLng{52.52, 13.4} << LatLng{52.52, 13.4} << 0.0;
    }
    void initialBearing()
    {
        QFETCH(LatLng, from);
        QFETCH(LatLng, to);
        QFETCH(double, degrees);
        const double bearing = Geo::initialBearing(from, to);
        QVERIFY2(std::abs(bearing - degrees) < 1e-3, qPrintable(QString::number(bearing, 'f', 6)));
        // The range is half open: north is 0 and not 360.
        QVERIFY(bearing >= 0 && bearing < 360);
    }

    void bearingJustWestOfNorthStaysBelow360()
    {
        // The raw angle is about -5.7e-11°. A full turn added to it lands just below 360, where a
        // rounded result would leave the half-open range.
        const double bearing = Geo::initialBearing({0, 0}, {1, -1e-12});
        QVERIFY(bearing >= 0 && bearing < 360);
    }

    void coordinateText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");

        QTest::newRow("six decimals") << 52.520008 << "52.520008";
        QTest::newRow("whole number keeps .0") << 13.0 << "13.0";
        QTest::newRow("zero") << 0.0 << "0.0";
        // The sign of zero is kept, although -0.0 == 0.0 holds; a test for value < 0 would miss
        // it.
        QTest::newRow("negative zero") << -0.0 << "-0.0";
        QTest::newRow("negative") << -122.4194155 << "-122.4194155";
        QTest::newRow("tiny, no exponent") << 1e-7 << "0.0000001";
        QTest::newRow("huge, no exponent") << 1e21 << "1000000000000000000000.0";
        // The sum is not the double nearest to 0.3, so 17 digits are needed to tell the two apart.
        QTest::newRow("shortest that reads back") << 0.1 + 0.2 << "0.30000000000000004";
        QTest::newRow("full precision kept") << 6.585299999999999 << "6.585299999999999";
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << "NaN";
        QTest::newRow("infinity") << -std::numeric_limits<double>::infinity() << "-Infinity";
    }
    void coordinateText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(Geo::coordinateText(value), text);
        // Reading the text back must give the number again. This comparison is relative, to about
        // one part in 10^12, so it is the text comparison above that pins the last digits.
        if (std::isfinite(value))
            QCOMPARE(Geo::coordinateText(value).toDouble(), value);
    }

    void boundsGrowAndWiden()
    {
        LatLngBounds bounds = LatLngBounds::around({52.5, 13.4});
        bounds.extend({48.1, 11.5});
        bounds.extend({50.0, 14.0});
        // The order is south, west, north, east. The second point moves south and west, and the
        // third lies inside in latitude and only pushes east from 13.4 to 14.0.
        QCOMPARE(bounds, (LatLngBounds{48.1, 11.5, 52.5, 14.0}));
        QCOMPARE(bounds.center(), (LatLng{50.3, 12.75}));
        const LatLngBounds wide = LatLngBounds::around({1, 2}).widened(0.01);
        // Each side moves out by 0.01, so the box of a single point ends up 0.02 wide and high.
        QCOMPARE(wide.north - wide.south, 0.02);
        QCOMPARE(wide.east - wide.west, 0.02);
    }
};

QTEST_APPLESS_MAIN(TestGeo)
#include "tst_geo.moc"
