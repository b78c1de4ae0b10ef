// The selfie step: the face oval's geometry (oval, brackets, ripple rings, dashes), what the
// overlay paints in each state, and where the mirrored selfie goes.
#include "auth/pages/driver_registration/face_capture_rules.h"
#include "auth/pages/driver_registration/face_oval_painter.h"
#include "shared/widgets/accent_colors.h"

#include "support/fake_platform.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <numbers>

namespace {

QImage paintedOval(const FaceOvalPainter &painter, QSize size = QSize(400, 500))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter canvas(&image);
    painter.paint(canvas, QSizeF(size));
    return image;
}

} // namespace

class TestDriverFaceStep : public QObject {
    Q_OBJECT

private slots:
    void ovalGeometry_data()
    {
        QTest::addColumn<QSizeF>("area");
        QTest::addColumn<QRectF>("oval");
        QTest::newRow("sheet camera area") << QSizeF(600, 500) << QRectF(200, 118, 200, 264);
        QTest::newRow("smaller than the oval: same size, centred") << QSizeF(100, 100) << QRectF(-50, -82, 200, 264);
        QTest::newRow("odd size") << QSizeF(301, 265) << QRectF(50.5, 0.5, 200, 264);
    }
    void ovalGeometry()
    {
        QFETCH(QSizeF, area);
        QTEST(FaceOvalPainter::ovalRect(area), "oval");
    }

    void cornerBrackets()
    {
        const QList<QLineF> lines = FaceOvalPainter::cornerBracketLines(QRectF(0, 0, 200, 264));
        QCOMPARE(lines.size(), 8);
        // xl 4, xr 196, yt 12, yb 252: each stroke is 24 long and stops 11 short of its corner.
        QCOMPARE(lines.at(0), QLineF(4, 47, 4, 23));
        QCOMPARE(lines.at(1), QLineF(15, 12, 39, 12));
        QCOMPARE(lines.at(2), QLineF(196, 23, 196, 47));
        QCOMPARE(lines.at(3), QLineF(185, 12, 161, 12));
        QCOMPARE(lines.at(6), QLineF(196, 241, 196, 217));
        QCOMPARE(lines.at(7), QLineF(185, 252, 161, 252));
        for (const QLineF &line : lines)
            QCOMPARE(line.length(), 24.0);
    }

    void rippleRings_data()
    {
        QTest::addColumn<double>("ripple");
        QTest::addColumn<QList<double>>("grow");
        QTest::addColumn<QList<int>>("alpha");
        QTest::newRow("0: no ring") << 0.0 << QList<double>{} << QList<int>{};
        QTest::newRow("a third: only the first") << 1.0 / 3 << QList<double>{20} << QList<int>{57};
        QTest::newRow("0.5") << 0.5 << QList<double>{30, 10} << QList<int>{29, 86};
        QTest::newRow("1: two gone, the third half way") << 1.0 << QList<double>{40, 40, 20} << QList<int>{0, 0, 57};
    }
    void rippleRings()
    {
        QFETCH(double, ripple);
        QFETCH(QList<double>, grow);
        QFETCH(QList<int>, alpha);
        const QRectF oval(100, 100, 200, 264);
        const QList<FaceOvalPainter::RippleRing> rings = FaceOvalPainter::rippleRings(oval, ripple);
        QCOMPARE(rings.size(), grow.size());
        for (qsizetype i = 0; i < rings.size(); ++i) {
            QCOMPARE(rings.at(i).rect, oval.adjusted(-grow.at(i), -grow.at(i), grow.at(i), grow.at(i)));
            QCOMPARE(rings.at(i).alpha, alpha.at(i));
        }
    }

    void dashes()
    {
        const QRectF oval(0, 0, 200, 264);
        QPainterPath outline;
        outline.addEllipse(oval);
        const qreal length = outline.length();
        const QList<QPainterPath> pieces = FaceOvalPainter::dashPieces(oval);
        QCOMPARE(pieces.size(), qsizetype(std::ceil(length / 17)));
        // Each dash starts 17 after the one before, on the outline, and is 10 long (the last
        // one may be cut by the end of the outline).
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            const QPointF start = outline.pointAtPercent(outline.percentAtLength(17.0 * qreal(i)));
            QVERIFY(QLineF(pieces.at(i).elementAt(0), start).length() < 0.01);
            const qreal expected = std::min<qreal>(10, length - 17.0 * qreal(i));
            QVERIFY2(std::abs(pieces.at(i).length() - expected) < 0.05, qPrintable(QString::number(i)));
        }
    }

    void shouldRepaint()
    {
        const FaceOvalPainter base(1, 0.5, true, false);
        QVERIFY(!base.shouldRepaint(FaceOvalPainter(1, 0.5, true, false)));
        QVERIFY(base.shouldRepaint(FaceOvalPainter(1.01, 0.5, true, false)));
        QVERIFY(base.shouldRepaint(FaceOvalPainter(1, 0.6, true, false)));
        QVERIFY(base.shouldRepaint(FaceOvalPainter(1, 0.5, false, false)));
        QVERIFY(base.shouldRepaint(FaceOvalPainter(1, 0.5, true, true)));
    }

    void paintedStates_data()
    {
        QTest::addColumn<bool>("faceDetected");
        QTest::addColumn<bool>("capturing");
        QTest::addColumn<int>("veilAlpha");
        QTest::addColumn<bool>("greenRing");
        QTest::newRow("scanning") << false << false << 133 << false;
        QTest::newRow("face seen") << true << false << 97 << true;
        QTest::newRow("capturing") << false << true << 97 << true;
        QTest::newRow("both: capturing wins") << true << true << 97 << true;
    }
    void paintedStates()
    {
        QFETCH(bool, faceDetected);
        QFETCH(bool, capturing);
        QFETCH(int, veilAlpha);
        QFETCH(bool, greenRing);
        const QImage image = paintedOval(FaceOvalPainter(0.7, 0, faceDetected, capturing));
        // White under the veil: 255 × (1 − alpha) outside the oval, untouched in its middle.
        const int expectedGrey = int(std::lround(255.0 * (255 - veilAlpha) / 255.0));
        QVERIFY(std::abs(qRed(image.pixel(5, 5)) - expectedGrey) <= 1);
        QCOMPARE(image.pixel(200, 250), qRgb(255, 255, 255));
        // The ring's left edge (x 100) on the oval's middle line.
        const QColor edge = image.pixelColor(100, 250);
        const bool green = edge.green() > edge.red() + 40;
        QCOMPARE(green, greenRing);
    }

    void glowIsKept()
    {
        // The blurred glow is made once per width and opacity: a second frame in the same state
        // paints the same pixels.
        const QImage first = paintedOval(FaceOvalPainter(0, 0.4, true, false));
        const QImage second = paintedOval(FaceOvalPainter(0, 0.4, true, false));
        QCOMPARE(first, second);
        // The glow reaches past the solid ring.
        QVERIFY(qGreen(first.pixel(200, 250 - 132 - 12)) > qRed(first.pixel(200, 250 - 132 - 12)));
    }

    void mirroredNames_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("mirrored");
        QTest::newRow("camera still") << "/tmp/w/IMG_0001.jpg" << "/tmp/w/IMG_0001_flipped.jpg";
        QTest::newRow("upper-case suffix") << "/tmp/w/IMG_0001.JPG" << "/tmp/w/IMG_0001_flipped.jpg";
        QTest::newRow("jpg twice in the name") << "/tmp/a.jpg.d/x.jpg.jpg" << "/tmp/a.jpg.d/x.jpg_flipped.jpg";
        QTest::newRow("no suffix") << "/tmp/w/capture" << "/tmp/w/capture_flipped.jpg";
        QTest::newRow("png") << "/tmp/w/still.png" << "/tmp/w/still_flipped.jpg";
        QTest::newRow("already flipped") << "/tmp/w/s_flipped.jpg" << "/tmp/w/s_flipped_flipped.jpg";
        QTest::newRow("only a suffix") << "/tmp/w/.jpg" << "/tmp/w/_flipped.jpg";
        QTest::newRow("relative") << "still.jpeg" << "./still_flipped.jpg";
    }
    void mirroredNames()
    {
        QFETCH(QString, picture);
        const QString mirrored = FaceCapture::mirroredSelfiePath(picture);
        QTEST(mirrored, "mirrored");
        QVERIFY(mirrored.compare(picture, Qt::CaseInsensitive) != 0);
    }
};

QTEST_MAIN(TestDriverFaceStep)
#include "tst_driver_face_step.moc"
