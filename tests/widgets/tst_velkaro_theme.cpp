/*
 * Checks the theme's colours, text styles, fonts and radii, and the layout and painting of the
 * VelkaroText label. The plain tests compare values asked of VelkaroTheme for a widget whose
 * palette sets a light or dark theme. The picture tests describe a label with LabelSetup, apply it
 * with setUp, render the label into an image and compare that, pixel for pixel, with a second
 * image: either a reference drawn line by line with QPainter or a label made fresh. Text size and
 * theme are application-wide settings, so they are put back around each test, and a change to them
 * counts only after apply on the AppearanceController.
 */
#include "shared/appearance/appearance_controller.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/velkaro_icons.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include "support/fake_platform.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// A widget standing in a subtree of the given theme.
std::unique_ptr<QWidget> themed(bool light)
{
    // Has no parent, so the caller's unique_ptr owns it. Tests make their labels as its children,
    // and those are deleted along with it.
    auto widget = std::make_unique<QWidget>();
    widget->setPalette(light ? lightThemePalette() : darkThemePalette());
    return widget;
}

qreal pixelSize(const QFont &font)
{
    // Points to pixels at 96 dots per inch: 12 pt gives 12 * 96 / 72 = 16 px.
    return font.pointSizeF() * 96.0 / 72.0;
}

// How a label is set up for one picture of the comparisons below.
struct LabelSetup {
    // The data tables fill this struct by position, so a new field belongs at the end, or the rows
    // below would put their values into the wrong fields.
    QString text;
    VelkaroText::Style style;
    // Stays 0 in the rows whose test works out the width itself from the label's natural width.
    int width = 0;
    bool wrap = false;
    // 0 sets no limit on the lines.
    int maxLines = 0;
    bool elide = true;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    Qt::LayoutDirection direction = Qt::LeftToRight;
};

// The lines of `text` and the baseline of each, broken as the label breaks them.
QList<QPair<QString, qreal>> referenceLines(const LabelSetup &setup, const QString &text, const QFont &font, qreal lineHeight)
{
    const QFontMetricsF metrics(font);
    // Centres the font's height in the line box and goes down by the ascent. With a line height of
    // 24, a font height of 20 and an ascent of 15 the baseline lies at 2 + 15 = 17.
    const qreal baseline = (lineHeight - metrics.height()) / 2 + metrics.ascent();
    QList<QPair<QString, qreal>> lines;
    // A wrapping label limited to one line is treated like one that does not wrap: line breaks
    // become spaces and the whole text stands on a single line.
    if (!setup.wrap || setup.maxLines == 1) {
        QString line = text;
        line.replace(u'\n', u' ');
        // The small tolerance keeps a line that fits exactly from being elided because of rounding
        // in the measured advance.
        if (setup.elide && metrics.horizontalAdvance(line) > setup.width + 0.01)
            line = metrics.elidedText(line, Qt::ElideRight, setup.width);
        return {{line, baseline}};
    }
    QString content = text;
    // QTextLayout breaks lines at the line separator character, not at a newline. One character
    // replaces one, so positions in the content stay those of the text.
    content.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(content, font);
    QTextOption option;
    // Lets a word wider than the label break inside itself instead of running past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int index = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine(), ++index) {
        // The width has to be set before textStart and textLength are read, because it decides how
        // much text the line takes.
        line.setLineWidth(setup.width);
        const qreal y = index * lineHeight + baseline;
        // On the last line allowed, with text still left over, the line is replaced by everything
        // from its start onwards. Eliding then places the ellipsis by width; without eliding the
        // full rest is returned and the painter's clip cuts it. Text that ends exactly on this
        // line is left as it is.
        if (setup.maxLines > 0 && index == setup.maxLines - 1 && line.textStart() + line.textLength() < content.size()) {
            QString rest = content.mid(line.textStart());
            rest.replace(QChar::LineSeparator, u' ');
            lines.append({setup.elide ? metrics.elidedText(rest, Qt::ElideRight, setup.width) : rest, y});
            break;
        }
        // The layout counts trailing spaces and the separator as part of the line. They are cut
        // here, since they would widen the advance and shift a centred or right-aligned line. An
        // empty line stays in the list, so the lines after it keep their height.
        QString part = content.mid(line.textStart(), line.textLength());
        while (!part.isEmpty() && (part.back().isSpace() || part.back() == QChar::LineSeparator))
            part.chop(1);
        lines.append({part, y});
    }
    layout.endLayout();
    return lines;
}

// `text` painted line by line with QPainter::drawText, as the label painted before it kept its
// shaped lines.
void paintReference(QPainter &painter, const VelkaroText &label, const LabelSetup &setup, const QString &text,
                    qreal opacity, qreal offsetY)
{
    const VelkaroTextStyle style = label.textStyle();
    const QFont font = style.font();
    const QFontMetricsF metrics(font);
    // A style's line height is a factor on its size and grows with the text scale: factor 1.5,
    // size 16 and scale 1.3 give 31.2 px. A factor of 0 takes the font's own height.
    const qreal lineHeight = style.lineHeight > 0 ? style.lineHeight * style.size * VelkaroTheme::textScale() : metrics.height();
    const QList<QPair<QString, qreal>> lines = referenceLines(setup, text, font, lineHeight);
    // Counts at least one line, so a text without lines still takes up one line when it is aligned
    // vertically.
    const qreal height = qMax<qsizetype>(1, lines.size()) * lineHeight;
    painter.setOpacity(opacity);
    // Stays 0 for top alignment, which has no branch of its own below.
    qreal top = 0;
    if (setup.alignment & Qt::AlignVCenter)
        top = (label.height() - height) / 2;
    else if (setup.alignment & Qt::AlignBottom)
        top = label.height() - height;
    // The offset comes after the alignment, so a text that is part of a change moves relative to
    // its resting place.
    top += offsetY;
    for (const auto &[line, y] : lines) {
        // The advance as the label measured it: with the painter's font, not the style's.
        const qreal advance = metrics.horizontalAdvance(line);
        // The direction in the setup is not looked at: AlignLeft means the left edge for a
        // right-to-left label as well, and the label is held to that.
        qreal x = 0;
        if (setup.alignment & Qt::AlignHCenter)
            x = (label.width() - advance) / 2;
        else if (setup.alignment & Qt::AlignRight)
            x = label.width() - advance;
        // The point given to drawText is the left end of the baseline, which is why y already
        // contains the ascent.
        painter.drawText(QPointF(x, top + y), line);
    }
}

QImage blankPicture(QSize size, qreal dpr)
{
    // The image is sized in device pixels while painting stays in logical ones: a label of 100 x
    // 20 at a ratio of 2 gets an image of 200 x 40. The ratio must be set before a painter opens
    // on the image.
    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    // An opaque fill common to both pictures, so the blended edges of the glyphs can be compared
    // exactly.
    image.fill(QColor(250, 248, 240));
    return image;
}

// The caller owns the painter and must destroy it before reading the image, and the image has to
// outlive it.
QPainter *beginReference(QImage &image, const VelkaroText &label)
{
    // A widget's painter lays text in the application's direction, not the widget's.
    auto *painter = new QPainter(&image);
    painter->setRenderHint(QPainter::TextAntialiasing);
    painter->setFont(label.textStyle().font());
    // The colour is resolved against the label itself, so it follows the theme of the subtree the
    // label stands in.
    painter->setPen(label.textStyle().resolvedColor(&label));
    // Cuts lines that run past the label, as in the rows without eliding, where a widget would cut
    // them too.
    painter->setClipRect(label.rect());
    return painter;
}

// Can be applied again to a label already in use, which is how the tests change a width or pick up
// a new text size.
void setUp(VelkaroText &label, const LabelSetup &setup)
{
    label.setTextStyle(setup.style);
    label.setWordWrap(setup.wrap);
    label.setMaxLines(setup.maxLines);
    label.setElide(setup.elide);
    label.setAlignment(setup.alignment);
    label.setLayoutDirection(setup.direction);
    // A wrapped label's height depends on its width, so it is asked for the target width; an
    // unwrapped one has a single natural height.
    const int height = setup.wrap ? label.heightForWidth(setup.width) : label.sizeHint().height();
    // The 6 px to spare make the vertical alignments differ: the text starts about 0 px down for
    // top, 3 px for centre and 6 px for bottom. Without them a wrong alignment would give the same
    // picture.
    label.resize(setup.width, height + 6);
}

QImage pictureOf(VelkaroText &label, qreal dpr)
{
    QImage image = blankPicture(label.size(), dpr);
    // The empty flags replace render's defaults, which would draw the window background and the
    // children too. Only the label's own painting lands on the fill that the reference also starts
    // from.
    label.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

} // namespace

// Has to stand outside the unnamed namespace, because the macro specialises a template of Qt's at
// global scope. It lets a LabelSetup be a test data column.
Q_DECLARE_METATYPE(LabelSetup)

class TestVelkaroTheme : public QObject {
    Q_OBJECT

private:
    // Kept as a member so that a test can reach the fake clock; init renews it.
    FakePlatform fakes;

private slots:
    // Qt Test calls this before each test function and again before each data row, so rows do not
    // see one another's settings.
    void init()
    {
        fakes = FakePlatform::install();
        AppSettings::instance().resetForTesting();
        // Comes after the reset, so that palette and font are worked out from the default settings
        // and not from those of the previous test.
        AppearanceController::instance().apply();
    }
    void cleanup()
    {
        // Runs after a failed test as well. Without it an enlarged text size or a fixed theme
        // would stay in the application-wide settings.
        AppSettings::instance().setSelectedTheme(QStringLiteral("System"));
        AppSettings::instance().setRoventoTextSize(QStringLiteral("Medium"));
        AppearanceController::instance().apply();
    }

    void colours_data()
    {
        // Values are 0xAARRGGBB. The alphas follow from opacities times 255, rounded: 0.4 gives
        // 102 or 0x66, 0.3 gives 76.5 and so 0x4D, 0.5 gives 0x80.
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
        // The starting alpha of one half must leave no trace: 0.45 * 255 = 114.75 gives 115, or
        // 0x73. Multiplying it into the old alpha would give 0x3A.
        const QColor half = QColor::fromRgba(0x80FF0000u);
        QCOMPARE(VelkaroTheme::withAlpha(half, 0.45).rgba(), 0x73FF0000u);
        QCOMPARE(VelkaroTheme::withAlpha(half, 1.0).rgba(), 0xFFFF0000u);
    }

    void aSubtreeWithItsOwnThemeDrawsInIt()
    {
        const auto window = themed(true);
        auto *panel = new QWidget(window.get());
        // Only the panel gets the dark palette. The inner widget sets none and has to find the
        // theme through its parent, while the window above stays light.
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
        // This widget is gone by the time textStyles runs, so the rows carry finished style values
        // with their colours already resolved.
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
        // Holds at the Medium text size that init and cleanup leave behind; at a larger size the
        // font would be scaled and differ from the style.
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
        // A value with alpha 00 means that the part is not visible: in the light theme neither
        // outline shows, and in the dark one the switched-off track gives way to a half-opaque
        // outline.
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
        // The order has to match the one noted at the data column, since the lists are compared
        // element by element.
        const QList<QRgb> got{c.thumbOn.rgba(), c.thumbOff.rgba(), c.trackOn.rgba(),
                              c.trackOff.rgba(), c.outlineOn.rgba(), c.outlineOff.rgba()};
        QCOMPARE(got, colours);
    }

    void fontsAreBuiltInWithTheirFallbacks()
    {
        const QFont font = VelkaroTheme::font(16, 800);
        // QFontInfo describes the font that was really matched. QFont would repeat the requested
        // name even if the family were not available.
        QCOMPARE(QFontInfo(font).family(), QStringLiteral("Poppins"));
        QCOMPARE(QFontInfo(font).weight(), int(QFont::ExtraBold));
        QVERIFY(QFontDatabase::families().contains(QStringLiteral("Material Icons")));
        // Poppins has no Cyrillic; the next family of the list does.
        QVERIFY(!QRawFont::fromFont(font).supportsCharacter(QChar(0x0416)));
        // Must come before the access to the second family below, which would be out of range on a
        // shorter list.
        QVERIFY(font.families().size() > 1);
        // Builds a font from the second family alone, so the Cyrillic letter U+0416 has to come
        // from that family.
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
        // The label sits two layouts deep, so its new size hint has to pass through the page
        // before the window's layout can give it more room.
        auto *layout = new QVBoxLayout(page);
        // The style is handed over as a function of the widget and not as a finished value, so it
        // can be asked again once the theme has changed.
        auto *title = new VelkaroText(QStringLiteral("Kit"), &VelkaroTheme::titleLarge, page);
        layout->addWidget(title);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const int heightBefore = title->sizeHint().height();
        QCOMPARE(pixelSize(title->currentFont()), 28.0);

        AppSettings::instance().setRoventoTextSize(QStringLiteral("Extra Large"));
        AppSettings::instance().setSelectedTheme(QStringLiteral("Dark"));
        // The two setters above only store the choices; this call carries both to the widgets. The
        // title then measures 28 * 1.3 = 36.4 px.
        AppearanceController::instance().apply();
        QCOMPARE(pixelSize(title->currentFont()), 28.0 * 1.3);
        QVERIFY(title->sizeHint().height() > heightBefore);
        // The size hint is new at once, but layouts give out sizes from the event loop, so the
        // height is waited for.
        QTRY_VERIFY(title->height() >= title->sizeHint().height());
        QCOMPARE(title->textStyle().color, QColor(Qt::white));
    }

    void textIsShownAsPlainText()
    {
        VelkaroText text(QStringLiteral("<b>bold</b> &amp;"), &VelkaroTheme::bodyMedium);
        QCOMPARE(text.text(), QStringLiteral("<b>bold</b> &amp;"));
        const QFontMetricsF metrics(text.currentFont());
        // The tags and the entity count towards the width as written; a label that read them as
        // markup would be narrower. The advance is rounded up to whole pixels so that the last
        // glyph is not cut.
        QCOMPARE(text.sizeHint().width(), qCeil(metrics.horizontalAdvance(QStringLiteral("<b>bold</b> &amp;"))));
    }

    void longTextIsCutAtItsLineLimit()
    {
        // 200 letters without a space form one word, so the label must break inside it to fill its
        // lines.
        VelkaroText text(QString(200, u'w'), &VelkaroTheme::bodyMedium);
        text.setWordWrap(true);
        text.setMaxLines(3);
        text.resize(120, text.heightForWidth(120));
        QVERIFY(text.isTruncated());
        const QFontMetricsF metrics(text.currentFont());
        // The sum is rounded up once and not line by line: a line height of 22.4 gives 67.2 and so
        // 68, where rounding each line would give 69.
        QCOMPARE(text.heightForWidth(120), qCeil(3 * metrics.height()));
        text.setText(QStringLiteral("w"));
        // No resize in between: setting the text alone has to bring the truncated state and the
        // height up to date.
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
        // The second 300 and the second 80 are asked again after other widths have been laid out;
        // the remaining widths are new at their turn.
        for (int width : {300, 80, 300, 40, 80}) {
            VelkaroText fresh(words, &VelkaroTheme::bodyMedium);
            fresh.setWordWrap(true);
            QCOMPARE(text.heightForWidth(width), fresh.heightForWidth(width));
        }
        // Makes sure the widths really break the words differently, as equal heights throughout
        // would make the comparisons above say nothing.
        QVERIFY(text.heightForWidth(40) > text.heightForWidth(300));
        // Changing the line limit has to drop the heights kept so far. With one line the width no
        // longer matters.
        text.setMaxLines(1);
        QCOMPARE(text.heightForWidth(40), text.heightForWidth(300));
    }

    // A label laid out and painted at its natural size, then at another width, lays out and
    // paints there as a label made at that width: wider, it keeps its natural lines (shaped
    // once); narrower, or where a wrapped line would just fit, it breaks them anew.
    void aWidthAfterTheNaturalOneMatchesAFreshLabel_data()
    {
        QTest::addColumn<LabelSetup>("setup");
        QTest::addColumn<int>("extra");   // pixels beyond the natural width (negative: short of it)
        const QString words = QStringLiteral("Fresh bread, olives and two litres of milk");
        const QString arabic = QStringLiteral("طلبك في الطريق إلى المتجر الآن");
        const QList<QPair<const char *, LabelSetup>> setups{
            {"one line", {words, &VelkaroTheme::bodyMedium}},
            {"bold spaced", {words, VelkaroText::inkStyle(17.5, 700, 0.8, 0.3)}},
            {"clipped", {words, &VelkaroTheme::bodyMedium, 0, false, 0, false}},
            {"wrapped", {words, &VelkaroTheme::bodyMedium, 0, true}},
            {"wrapped one line", {words, &VelkaroTheme::bodyMedium, 0, true, 1}},
            {"new lines", {QStringLiteral("first line\nsecond, longer line\n\nfourth"), &VelkaroTheme::bodyMedium, 0, true}},
            {"new lines at two", {QStringLiteral("first line\nsecond line\nthird"), &VelkaroTheme::bodySmall, 0, true, 2}},
            {"arabic wrapped", {arabic, &VelkaroTheme::bodyMedium, 0, true}},
        };
        for (const auto &[name, setup] : setups) {
            // Covers the exact width, the pixels right beside it where rounding decides, and
            // widths clearly above and below. The eight setups and six offsets give 48 rows.
            for (int extra : {0, 1, 2, 60, -1, -40})
                QTest::addRow("%s %+d", name, extra) << setup << extra;
        }
    }

    void aWidthAfterTheNaturalOneMatchesAFreshLabel()
    {
        QFETCH(LabelSetup, setup);
        QFETCH(int, extra);
        auto context = themed(true);
        auto *label = new VelkaroText(setup.text, setup.style, context.get());
        LabelSetup natural = setup;
        // Asked before setUp, so this is the hint under the label's initial wrapping and line
        // settings, not those of the row.
        natural.width = label->sizeHint().width();
        // Lays the label out and paints it once at the natural width, so that it has kept lines to
        // reuse or drop when the width changes below.
        setUp(*label, natural);
        (void)pictureOf(*label, 1.0);

        setup.width = natural.width + extra;
        auto *fresh = new VelkaroText(setup.text, setup.style, context.get());
        // The same setup goes to both labels, so a difference can only come from what the older
        // one went through before.
        setUp(*fresh, setup);
        setUp(*label, setup);
        QCOMPARE(label->size(), fresh->size());
        QCOMPARE(label->isTruncated(), fresh->isTruncated());
        QCOMPARE(label->heightForWidth(setup.width), fresh->heightForWidth(setup.width));
        QCOMPARE(pictureOf(*label, 1.0), pictureOf(*fresh, 1.0));
        // Back at the natural width, as it was.
        QCOMPARE(label->sizeHint(), fresh->sizeHint());
    }

    // The label keeps its lines shaped between paints; what it paints must stay what drawing
    // each line as text paints, pixel for pixel.
    void paintsAsDrawingItsLinesAsText_data()
    {
        QTest::addColumn<LabelSetup>("setup");
        QTest::addColumn<qreal>("dpr");
        const QString words = QStringLiteral("Fresh bread, olives and two litres of milk for the evening");
        const QString arabic = QStringLiteral("طلبك في الطريق إلى المتجر الآن");
        const QString mixed = QStringLiteral("Order 1042 طلبك جاهز ✓");
        // The emoji lie outside the basic plane and take two UTF-16 units each, so cutting or
        // shaping must not split a pair.
        const QString emoji = QStringLiteral("Delivered 🎉 thanks 👍 Спасибо");
        // The widths are chosen per row: 170 is too narrow for the sentence, so it is elided or
        // clipped, while 600 leaves it whole.
        const QList<QPair<const char *, LabelSetup>> setups{
            {"body", {words, &VelkaroTheme::bodyMedium, 600}},
            {"small hint", {words, &VelkaroTheme::bodySmall, 600}},
            {"title small", {QStringLiteral("Today's orders"), &VelkaroTheme::titleSmall, 300}},
            {"title large", {QStringLiteral("Welcome back"), &VelkaroTheme::titleLarge, 400}},
            {"bold spaced", {words, VelkaroText::inkStyle(17.5, 700, 0.8, 0.3), 700}},
            {"light odd size", {words, VelkaroText::inkStyle(11.3, 300), 500}},
            {"elided", {words, &VelkaroTheme::bodyMedium, 170}},
            {"clipped", {words, &VelkaroTheme::bodyMedium, 170, false, 0, false}},
            {"wrapped", {words, &VelkaroTheme::bodyMedium, 190, true}},
            {"wrapped at three lines", {words + u' ' + words, &VelkaroTheme::bodySmall, 150, true, 3}},
            {"new lines", {QStringLiteral("first line\nsecond line\n\nfourth"), &VelkaroTheme::bodyMedium, 300, true}},
            {"centred", {words, &VelkaroTheme::bodyMedium, 190, true, 0, true, Qt::AlignHCenter | Qt::AlignTop}},
            {"right", {QStringLiteral("12.40 €"), &VelkaroTheme::titleMedium, 240, false, 0, true, Qt::AlignRight | Qt::AlignBottom}},
            {"arabic", {arabic, &VelkaroTheme::bodyMedium, 400}},
            {"arabic right to left", {arabic, &VelkaroTheme::bodyMedium, 400, false, 0, true, Qt::AlignRight | Qt::AlignVCenter, Qt::RightToLeft}},
            {"arabic wrapped", {arabic + u' ' + arabic, &VelkaroTheme::bodyMedium, 160, true, 2}},
            {"mixed directions", {mixed, &VelkaroTheme::bodyMedium, 400}},
            {"mixed right to left", {mixed, &VelkaroTheme::bodyMedium, 400, false, 0, true, Qt::AlignLeft | Qt::AlignVCenter, Qt::RightToLeft}},
            {"emoji and cyrillic", {emoji, &VelkaroTheme::bodyMedium, 400}},
            {"emoji elided", {emoji, &VelkaroTheme::titleSmall, 120}},
        };
        for (const auto &[name, setup] : setups) {
            for (qreal dpr : {1.0, 2.0})
                QTest::addRow("%s @%gx", name, dpr) << setup << dpr;
        }
    }

    void paintsAsDrawingItsLinesAsText()
    {
        QFETCH(LabelSetup, setup);
        QFETCH(qreal, dpr);
        auto context = themed(true);
        auto *label = new VelkaroText(setup.text, setup.style, context.get());
        setUp(*label, setup);

        // Created after setUp, because the image takes the size the label was given there.
        QImage expected = blankPicture(label->size(), dpr);
        {
            // The inner block ends the painter before the image is compared.
            std::unique_ptr<QPainter> painter(beginReference(expected, *label));
            paintReference(*painter, *label, setup, setup.text, 1, 0);
        }
        QCOMPARE(pictureOf(*label, dpr), expected);
        // Painted again from the kept lines, and once the text size has changed the font.
        QCOMPARE(pictureOf(*label, dpr), expected);
        AppSettings::instance().setRoventoTextSize(QStringLiteral("Large"));
        AppearanceController::instance().apply();
        // The larger font needs more height, so the label is sized anew before the reference image
        // takes its size.
        setUp(*label, setup);
        QImage larger = blankPicture(label->size(), dpr);
        {
            std::unique_ptr<QPainter> painter(beginReference(larger, *label));
            paintReference(*painter, *label, setup, setup.text, 1, 0);
        }
        // Shows that the new text size took effect; otherwise the last comparison would only
        // repeat the first.
        QVERIFY(larger != expected);
        QCOMPARE(pictureOf(*label, dpr), larger);
    }

    // Halfway through a change both texts show at their opacities and offsets.
    void aChangingTextPaintsAsDrawingBothAsText_data()
    {
        // The enum travels as an int and is cast back in the test.
        QTest::addColumn<int>("change");
        QTest::addColumn<qreal>("dpr");
        for (qreal dpr : {1.0, 2.0}) {
            QTest::addRow("cross-fade @%gx", dpr) << int(VelkaroText::TextChange::CrossFade) << dpr;
            QTest::addRow("rise @%gx", dpr) << int(VelkaroText::TextChange::Rise) << dpr;
        }
    }

    void aChangingTextPaintsAsDrawingBothAsText()
    {
        QFETCH(int, change);
        QFETCH(qreal, dpr);
        auto context = themed(false);
        const LabelSetup setup{QStringLiteral("14 min"), &VelkaroTheme::titleMedium, 160};
        auto *label = new VelkaroText(setup.text, setup.style, context.get());
        setUp(*label, setup);
        // Time at its own pace, so that the change can be stopped at a known point.
        fakes.clock->scale = 1;
        // With 100 seconds for the change, the animation hardly moves by itself between being set
        // to a point and being painted.
        label->setTextChange(VelkaroText::TextChange(change), std::chrono::milliseconds(100000), 0.5);
        context->show();
        QVERIFY(QTest::qWaitForWindowExposed(context.get()));
        label->setText(QStringLiteral("12 min"));
        // The animation is found as a child object of the label, and it is looked for only after
        // setText has started the change.
        auto *run = label->findChild<QVariantAnimation *>();
        QVERIFY(run != nullptr);
        QCOMPARE(run->state(), QAbstractAnimation::Running);
        QVERIFY(run->duration() > 0);
        run->setCurrentTime(run->duration() * 3 / 10);
        // Read from the animation instead of being taken as 0.3, since an easing curve may give
        // another value at three tenths of the time.
        const qreal in = run->currentValue().toReal();
        QVERIFY(in > 0.1 && in < 0.9);

        // The factor is the one passed to setTextChange above. With a label 40 px high the
        // distance is 20 px, and at a value of 0.3 the new text is drawn at opacity 0.3, 20 * 0.7
        // = 14 px below its resting place.
        const qreal rise = VelkaroText::TextChange(change) == VelkaroText::TextChange::Rise ? 0.5 * label->height() : 0;
        QImage expected = blankPicture(label->size(), dpr);
        {
            std::unique_ptr<QPainter> painter(beginReference(expected, *label));
            // The old text goes down first and the new one over it; the order shows where their
            // half-transparent glyphs overlap.
            paintReference(*painter, *label, setup, setup.text, 1 - in, rise * in);
            paintReference(*painter, *label, setup, QStringLiteral("12 min"), in, rise * (1 - in));
        }
        QCOMPARE(pictureOf(*label, dpr), expected);
    }
};

// The test class is declared in a .cpp file, so its moc code has to be included here as well for
// the meta-object to be defined.
QTEST_MAIN(TestVelkaroTheme)
#include "tst_velkaro_theme.moc"
