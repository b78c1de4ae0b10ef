// The kit gallery: every section in both themes, rendered to PNG files under the build folder
// (tests/kit-gallery/) so the kit can be looked at after every build.
#include "shared/appearance/appearance_controller.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/gallery/kit_gallery.h"
#include "shared/widgets/velkaro_section_header.h"
#include "shared/widgets/velkaro_slider.h"
#include "shared/widgets/velkaro_text.h"

#include "support/fake_platform.h"

#include <QDir>
#include <QImage>
#include <QtTest>

class TestKitGallery : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;

    // The build folder macro is a string literal, so the compiler joins it with the suffix before
    // QStringLiteral sees it.
    static QString outputDir() { return QStringLiteral(QT_TESTCASE_BUILDDIR "/kit-gallery"); }

private slots:
    void init()
    {
        // The fakes come first so that the settings are reset on top of them. The appearance is
        // applied last because it follows the settings.
        fakes = FakePlatform::install();
        AppSettings::instance().resetForTesting();
        AppearanceController::instance().apply();
    }
    void cleanup()
    {
        // Settings and appearance outlive each gallery. Without this, the text size picked on the
        // slider would carry over into whatever runs next.
        AppSettings::instance().roventoTextSize = QStringLiteral("Medium");
        AppearanceController::instance().apply();
    }

    void isAskedForByItsFlag()
    {
        QVERIFY(KitGallery::isRequested({"Penvira_Ravevidi", "--kit-gallery"}));
        // A sign-in callback link also arrives as a program argument and must not open the
        // gallery.
        QVERIFY(!KitGallery::isRequested({"Penvira_Ravevidi", "penvira-business:/callback?code=1"}));
    }

    void everySectionInBothThemesRenderedToPng()
    {
        KitGallery gallery;
        gallery.resize(1160, 900);
        gallery.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gallery));
        const QList<KitGallerySection> sections = KitGallery::sections();
        QVERIFY(sections.size() >= 14);
        QVERIFY(QDir().mkpath(outputDir()));
        for (bool light : {true, false}) {
            QWidget *pane = gallery.pane(light);
            // Direct children only: a header shown as a sample inside a section would otherwise be
            // counted and shift the comparison by index below.
            const auto headers = pane->findChildren<VelkaroSectionHeader *>(Qt::FindDirectChildrenOnly);
            QCOMPARE(headers.size(), sections.size());
            for (qsizetype i = 0; i < sections.size(); ++i)
                QCOMPARE(headers.at(i)->titleView()->text(), sections.at(i).title.toUpper());

            const QImage image = pane->grab().toImage();
            QVERIFY(!image.isNull());
            QVERIFY(image.height() > 2000);   // the whole column, not just what the window shows
            // The pixel lies in the margin at the corner, where only the pane's background shows,
            // so it tells which theme was drawn.
            QCOMPARE(image.pixelColor(2, 2), light ? QColor(Qt::white) : QColor(Qt::black));
            const QString file = outputDir() + (light ? QStringLiteral("/kit_gallery_light.png")
                                                      : QStringLiteral("/kit_gallery_dark.png"));
            QVERIFY(image.save(file));
            // And in parts a screen high, easier to look at.
            const int part = 1100;
            // The last part takes what is left: a height of 2500 gives parts of 1100, 1100 and
            // 300. chopped(4) removes ".png", so the names end in "_1.png", "_2.png" and so on.
            for (int top = 0, n = 1; top < image.height(); top += part, ++n)
                QVERIFY(image.copy(0, top, image.width(), qMin(part, image.height() - top))
                            .save(file.chopped(4) + QStringLiteral("_%1.png").arg(n)));
            qInfo("%s", qPrintable(file));
        }
    }

    void textSizeOfTheHeaderReachesEveryColumn()
    {
        KitGallery gallery;
        gallery.resize(1160, 900);
        gallery.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gallery));
        auto *textSize = gallery.findChild<VelkaroSlider *>(QStringLiteral("galleryTextSize"));
        QVERIFY(textSize);
        // The slider belongs to the gallery but the title is taken from the dark pane, so the new
        // size has to travel from one to the other.
        auto *title = gallery.pane(false)->findChild<VelkaroSectionHeader *>()->titleView();
        const qreal before = title->currentFont().pointSizeF();
        // Ten pixels from the right edge hits the last step, index 3. Its factor of 1.3 is
        // relative to the size read before the click, so 10 pt would become 13 pt.
        QTest::mouseClick(textSize, Qt::LeftButton, {}, QPoint(textSize->width() - 10, textSize->height() / 2));
        QCOMPARE(textSize->selectedIndex(), 3);
        QCOMPARE(title->currentFont().pointSizeF(), before * 1.3);
    }
};

QTEST_MAIN(TestKitGallery)
#include "tst_kit_gallery.moc"
