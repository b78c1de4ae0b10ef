// The frost under a floating panel: fine detail behind it (stripes, text) comes through as a
// soft, even tone, colours come through as themselves, and nothing is drawn from a widget that
// is hidden or does not lie under the panel.
#include "shared/widgets/frosted_backdrop.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

namespace {

// One-pixel black and white stripes with a colour band under them.
class StripedGround final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        for (int x = 0; x < width(); x += 2)
            painter.fillRect(x, 0, 1, height() / 2, Qt::black);
        painter.fillRect(0, height() / 2, width(), height() - height() / 2, QColor(0, 122, 255));
    }
};

int luminance(QRgb pixel)
{
    return (qRed(pixel) * 299 + qGreen(pixel) * 587 + qBlue(pixel) * 114) / 1000;
}

} // namespace

class TestFrostedBackdrop : public QObject {
    Q_OBJECT

private:
    // The panel's backdrop as painted into a picture of the panel's size.
    static QImage frostOf(const QWidget &panel, QWidget *behind)
    {
        QImage image(panel.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintFrostedBackdrop(painter, panel, QRectF(panel.rect()), behind);
        return image;
    }

private slots:
    void detailBehindBecomesAnEvenTone()
    {
        QWidget window;
        window.resize(400, 300);
        auto *ground = new StripedGround(&window);
        ground->setGeometry(0, 0, 400, 300);
        auto *panel = new QWidget(&window);
        panel->setGeometry(40, 100, 320, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const QImage frost = frostOf(*panel, ground);
        // Away from the edge between the two grounds: the stripes are one grey, the band keeps
        // its colour.
        int darkest = 255;
        int lightest = 0;
        for (int y = 4; y < 36; ++y) {
            for (int x = 8; x < 312; ++x) {
                const int value = luminance(frost.pixel(x, y));
                darkest = std::min(darkest, value);
                lightest = std::max(lightest, value);
            }
        }
        QVERIFY2(lightest - darkest < 40, qPrintable(QStringLiteral("%1..%2").arg(darkest).arg(lightest)));
        QVERIFY(darkest > 60 && lightest < 200);
        const QColor band = QColor::fromRgba(frost.pixel(160, 90));
        QVERIFY(band.blue() > 200 && band.red() < 40);
        QCOMPARE(qAlpha(frost.pixel(160, 90)), 255);
    }

    void nothingFromAWidgetNotUnderThePanel_data()
    {
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<QRect>("groundGeometry");
        QTest::newRow("hidden") << true << QRect(0, 0, 400, 300);
        QTest::newRow("beside the panel") << false << QRect(0, 0, 30, 300);
    }
    void nothingFromAWidgetNotUnderThePanel()
    {
        QFETCH(bool, hidden);
        QFETCH(QRect, groundGeometry);
        QWidget window;
        window.resize(400, 300);
        auto *ground = new StripedGround(&window);
        ground->setGeometry(groundGeometry);
        auto *panel = new QWidget(&window);
        panel->setGeometry(40, 100, 320, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ground->setHidden(hidden);

        const QImage frost = frostOf(*panel, ground);
        for (int y = 0; y < frost.height(); y += 7)
            for (int x = 0; x < frost.width(); x += 7)
                QCOMPARE(qAlpha(frost.pixel(x, y)), 0);
    }
};

QTEST_MAIN(TestFrostedBackdrop)
#include "tst_frosted_backdrop.moc"
