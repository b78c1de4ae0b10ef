#include "shared/appearance/appearance_controller.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/velkaro_icons.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include "support/fake_platform.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// A widget standing in a subtree of the given theme.
std::unique_ptr<QWidget> themed(bool light)
{
    auto widget = std::make_unique<QWidget>();
    widget->setPalette(light ? lightThemePalette() : darkThemePalette());
    return widget;
}

qreal pixelSize(const QFont &font)
{
    return font.pointSizeF() * 96.0 / 72.0;
}

} // namespace

class TestVelkaroTheme : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;

private slots:
    void init()
    {
        fakes = FakePlatform::install();
        AppSettings::instance().resetForTesting();
        AppearanceController::instance().apply();
    }
    void cleanup()
    {
        AppSettings::instance().setSelectedTheme(QStringLiteral("System"));
        AppSettings::instance().setRoventoTextSize(QStringLiteral("Medium"));
        AppearanceController::instance().apply();
    }

    void colours_data()
    {
        QTest::addColumn<bool>("light");
        QTest::addColumn<QRgb>("ink");
        QTest::addColumn<QRgb>("surface");
        QTest::addColumn<QRgb>("fill");
        QTest::addColumn<QRgb>("hint");
        QTest::addColumn<QRgb>("hint03");
        QTest::addColumn<QRgb>("icon");
        QTest::newRow("light") << true << 0xFF000000u << 0xFFFFFFFFu << 0x0F000000u << 0x66000000u << 0x4D000000u
                               << 0x80000000u;
        QTest::newRow("dark") << false << 0xFFFFFFFFu << 0xFF000000u << 0x0FFFFFFFu << 0x66FFFFFFu << 0x4DFFFFFFu
                              << 0x80FFFFFFu;
    }
    void colours()
    {
        QFETCH(QRgb, ink);
        QFETCH(QRgb, surface);
        QFETCH(QRgb, fill);
        QFETCH(QRgb, hint);
        QFETCH(QRgb, hint03);
        QFETCH(QRgb, icon);
        QFETCH(bool, light);
        const auto view = themed(light);
        QCOMPARE(VelkaroTheme::isLight(view.get()), light);
        QCOMPARE(VelkaroTheme::destructiveColor(view.get()).rgba(), ink);
        QCOMPARE(VelkaroTheme::surfaceColor(view.get()).rgba(), surface);
        QCOMPARE(VelkaroTheme::fillColor(view.get()).rgba(), fill);
        QCOMPARE(VelkaroTheme::hintColor(view.get()).rgba(), hint);
        QCOMPARE(VelkaroTheme::hintColor(view.get(), 0.3).rgba(), hint03);
        QCOMPARE(VelkaroTheme::iconColor(view.get()).rgba(), icon);
        QCOMPARE(VelkaroTheme::iconColor(view.get(), 0).alpha(), 0);
        // bodySmall is the hint colour at 0.6.
        QCOMPARE(VelkaroTheme::bodySmall(view.get()).color.alpha(), 0x99);
    }

    void fadedColoursReplaceTheAlpha()
    {
        const QColor half = QColor::fromRgba(0x80FF0000u);
        QCOMPARE(VelkaroTheme::withAlpha(half, 0.45).rgba(), 0x73FF0000u);
        QCOMPARE(VelkaroTheme::withAlpha(half, 1.0).rgba(), 0xFFFF0000u);
    }

    void aSubtreeWithItsOwnThemeDrawsInIt()
    {
        const auto window = themed(true);
        auto *panel = new QWidget(window.get());
        panel->setPalette(darkThemePalette());
        auto *inner = new QWidget(panel);
        QVERIFY(VelkaroTheme::isLight(window.get()));
        QVERIFY(!VelkaroTheme::isLight(inner));
        QCOMPARE(VelkaroTheme::destructiveColor(inner), QColor(Qt::white));
    }

    void textStyles_data()
    {
        QTest::addColumn<VelkaroTextStyle>("style");
        QTest::addColumn<qreal>("size");
        QTest::addColumn<int>("weight");
        QTest::addColumn<qreal>("spacing");
        QTest::addColumn<QRgb>("colour");
        const auto view = themed(true);
        QTest::newRow("bodySmall") << VelkaroTheme::bodySmall(view.get()) << 13.0 << 400 << 0.0 << 0x99000000u;
        QTest::newRow("bodyMedium") << VelkaroTheme::bodyMedium(view.get()) << 16.0 << 500 << 0.0 << 0xFF000000u;
        QTest::newRow("titleSmall") << VelkaroTheme::titleSmall(view.get()) << 15.0 << 700 << -0.2 << 0xFF000000u;
        QTest::newRow("titleMedium") << VelkaroTheme::titleMedium(view.get()) << 22.0 << 800 << -0.7 << 0xFF000000u;
        QTest::newRow("titleLarge") << VelkaroTheme::titleLarge(view.get()) << 28.0 << 800 << -0.8 << 0xFF000000u;
        QTest::newRow("inputStyle") << VelkaroTheme::inputStyle(view.get()) << 16.0 << 500 << -0.2 << 0xFF000000u;
        QTest::newRow("inputHintStyle") << VelkaroTheme::inputHintStyle(view.get()) << 16.0 << 500 << -0.2
                                        << 0x4D000000u;
    }
    void textStyles()
    {
        QFETCH(VelkaroTextStyle, style);
        QFETCH(qreal, size);
        QFETCH(int, weight);
        QFETCH(qreal, spacing);
        QFETCH(QRgb, colour);
        QCOMPARE(style.size, size);
        QCOMPARE(style.weight, weight);
        QCOMPARE(style.letterSpacing, spacing);
        QCOMPARE(style.color.rgba(), colour);
        const QFont font = style.font();
        QCOMPARE(pixelSize(font), style.size);
        QCOMPARE(font.weight(), QFont::Weight(style.weight));
        // Qt keeps spacings in 1/64 pixel.
        QVERIFY(qAbs(font.letterSpacing() - style.letterSpacing) <= 1.0 / 64);
    }

    void radii()
    {
        QCOMPARE(VelkaroTheme::borderRadiusSmall, 10.0);
        QCOMPARE(VelkaroTheme::borderRadiusLarge, 18.0);
        QCOMPARE(VelkaroTheme::inputSurfaceBorderRadius(), 18.0);
    }

    void paletteSwitchColours_data()
    {
        QTest::addColumn<bool>("light");
        QTest::addColumn<QList<QRgb>>("colours");   // thumb on/off, track on/off, outline on/off
        QTest::newRow("light") << true
                               << QList<QRgb>{0xFFFFFFFF, 0x66000000, 0xFF000000, 0x26000000, 0x00000000, 0x00000000};
        QTest::newRow("dark") << false
                              << QList<QRgb>{0xFFFFFFFF, 0x66FFFFFF, 0xFFFFFFFF, 0x00000000, 0x00000000, 0x80FFFFFF};
    }
    void paletteSwitchColours()
    {
        QFETCH(bool, light);
        QFETCH(QList<QRgb>, colours);
        const PaletteSwitchColors c = VelkaroTheme::paletteSwitch(light);
        const QList<QRgb> got{c.thumbOn.rgba(), c.thumbOff.rgba(), c.trackOn.rgba(),
                              c.trackOff.rgba(), c.outlineOn.rgba(), c.outlineOff.rgba()};
        QCOMPARE(got, colours);
    }

    void fontsAreBuiltInWithTheirFallbacks()
    {
        const QFont font = VelkaroTheme::font(16, 800);
        QCOMPARE(QFontInfo(font).family(), QStringLiteral("Poppins"));
        QCOMPARE(QFontInfo(font).weight(), int(QFont::ExtraBold));
        QVERIFY(QFontDatabase::families().contains(QStringLiteral("Material Icons")));
        // Poppins has no Cyrillic; the next family of the list does.
        QVERIFY(!QRawFont::fromFont(font).supportsCharacter(QChar(0x0416)));
        QVERIFY(font.families().size() > 1);
        QVERIFY(QRawFont::fromFont(QFont(font.families().at(1))).supportsCharacter(QChar(0x0416)));
        QVERIFY(QRawFont::fromFont(VelkaroTheme::iconFont(24)).supportsCharacter(VelkaroIcons::checkCircle.codepoint));
        // The application font is the kit's family at the base size.
        QCOMPARE(QFontInfo(QApplication::font()).family(), QStringLiteral("Poppins"));
        QCOMPARE(pixelSize(AppearanceController::instance().baseFont()), VelkaroTheme::baseFontSize);
    }

    void textScaleAndThemeReachAKitLabelLive()
    {
        QWidget window;
        window.setPalette(lightThemePalette());
        auto *page = new QWidget(&window);
        (new QVBoxLayout(&window))->addWidget(page);
        auto *layout = new QVBoxLayout(page);
        auto *title = new VelkaroText(QStringLiteral("Kit"), &VelkaroTheme::titleLarge, page);
        layout->addWidget(title);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const int heightBefore = title->sizeHint().height();
        QCOMPARE(pixelSize(title->currentFont()), 28.0);

        AppSettings::instance().setRoventoTextSize(QStringLiteral("Extra Large"));
        AppSettings::instance().setSelectedTheme(QStringLiteral("Dark"));
        AppearanceController::instance().apply();
        QCOMPARE(pixelSize(title->currentFont()), 28.0 * 1.3);
        QVERIFY(title->sizeHint().height() > heightBefore);
        QTRY_VERIFY(title->height() >= title->sizeHint().height());
        QCOMPARE(title->textStyle().color, QColor(Qt::white));
    }

    void textIsShownAsPlainText()
    {
        VelkaroText text(QStringLiteral("<b>bold</b> &amp;"), &VelkaroTheme::bodyMedium);
        QCOMPARE(text.text(), QStringLiteral("<b>bold</b> &amp;"));
        const QFontMetricsF metrics(text.currentFont());
        QCOMPARE(text.sizeHint().width(), qCeil(metrics.horizontalAdvance(QStringLiteral("<b>bold</b> &amp;"))));
    }

    void longTextIsCutAtItsLineLimit()
    {
        VelkaroText text(QString(200, u'w'), &VelkaroTheme::bodyMedium);
        text.setWordWrap(true);
        text.setMaxLines(3);
        text.resize(120, text.heightForWidth(120));
        QVERIFY(text.isTruncated());
        const QFontMetricsF metrics(text.currentFont());
        QCOMPARE(text.heightForWidth(120), qCeil(3 * metrics.height()));
        text.setText(QStringLiteral("w"));
        QVERIFY(!text.isTruncated());
        QCOMPARE(text.heightForWidth(120), qCeil(metrics.height()));
    }

    // The laid-out text is kept per width: a width asked before and one asked anew both answer
    // as a label made fresh would.
    void heightsForWidthsMatchAFreshLabel()
    {
        const QString words = QStringLiteral("one two three four five six seven eight nine ten");
        VelkaroText text(words, &VelkaroTheme::bodyMedium);
        text.setWordWrap(true);
        for (int width : {300, 80, 300, 40, 80}) {
            VelkaroText fresh(words, &VelkaroTheme::bodyMedium);
            fresh.setWordWrap(true);
            QCOMPARE(text.heightForWidth(width), fresh.heightForWidth(width));
        }
        QVERIFY(text.heightForWidth(40) > text.heightForWidth(300));
        text.setMaxLines(1);
        QCOMPARE(text.heightForWidth(40), text.heightForWidth(300));
    }
};

QTEST_MAIN(TestVelkaroTheme)
#include "tst_velkaro_theme.moc"
