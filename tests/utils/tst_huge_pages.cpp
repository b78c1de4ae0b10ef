#include "core/memory/huge_pages.h"

#include <QImage>
#include <QPainter>
#include <QTest>

// A window's picture in mapped memory must behave as any picture: every row of it writable,
// painted and drawn like one of the usual allocation, and alive while a copy still holds it.
class TestHugePages : public QObject {
    Q_OBJECT

private slots:
    void pictureIsWholeAndWritable_data()
    {
        QTest::addColumn<QSize>("pixels");
        QTest::newRow("a window") << QSize(1400, 900);
        QTest::newRow("an odd width") << QSize(1187, 3);
        QTest::newRow("exactly one huge page") << QSize(1024, 512);
        QTest::newRow("one pixel") << QSize(1, 1);
    }
    void pictureIsWholeAndWritable()
    {
        QFETCH(QSize, pixels);
        QImage picture = Memory::opaqueImageOnHugePages(pixels);
        QCOMPARE(picture.size(), pixels);
        QCOMPARE(picture.format(), QImage::Format_RGB32);
        QVERIFY(picture.bytesPerLine() >= pixels.width() * 4);
        // The last pixel of the last row lies inside the mapping.
        picture.fill(QColor(0x12, 0x34, 0x56));
        QCOMPARE(picture.pixel(0, 0), QColor(0x12, 0x34, 0x56).rgb());
        QCOMPARE(picture.pixel(pixels.width() - 1, pixels.height() - 1), QColor(0x12, 0x34, 0x56).rgb());
        picture.setPixel(pixels.width() - 1, pixels.height() - 1, 0xFF654321u);
        QCOMPARE(picture.pixel(pixels.width() - 1, pixels.height() - 1), 0xFF654321u);
    }

    void paintsAsAUsualPicture()
    {
        const QSize pixels(640, 360);
        const auto paint = [](QImage &picture) {
            picture.fill(Qt::white);
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(QColor(20, 120, 200, 160));
            painter.drawRoundedRect(QRectF(10.5, 20.25, 300, 200), 20, 20);
            painter.drawText(QPointF(40, 300), QStringLiteral("Order #10042"));
        };
        QImage mapped = Memory::opaqueImageOnHugePages(pixels);
        QImage usual(pixels, QImage::Format_RGB32);
        paint(mapped);
        paint(usual);
        QCOMPARE(mapped, usual);
        // Drawn onto another picture, as the sheet draws its backdrop.
        QImage target(pixels, QImage::Format_RGB32);
        target.fill(Qt::black);
        QPainter(&target).drawImage(QPoint(), mapped);
        QCOMPARE(target, usual);
    }

    void copyOutlivesTheOriginal()
    {
        QImage copy;
        {
            QImage picture = Memory::opaqueImageOnHugePages(QSize(800, 600));
            picture.fill(QColor(1, 2, 3));
            copy = picture;
        }
        // The memory is let go of with the last copy, not the first.
        QCOMPARE(copy.pixel(799, 599), QColor(1, 2, 3).rgb());
        QVERIFY(copy.isDetached());
        copy.setPixel(0, 0, 0xFF000000u);
        QCOMPARE(copy.pixel(0, 0), 0xFF000000u);
    }

    void emptySizeGivesNoPicture()
    {
        QVERIFY(Memory::opaqueImageOnHugePages(QSize()).isNull());
        QVERIFY(Memory::opaqueImageOnHugePages(QSize(0, 10)).isNull());
    }
};

QTEST_MAIN(TestHugePages)
#include "tst_huge_pages.moc"
