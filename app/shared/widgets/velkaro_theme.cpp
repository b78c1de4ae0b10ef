#include "shared/widgets/velkaro_theme.h"

#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/appearance/appearance_controller.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QList>
#include <QPalette>
#include <QResource>
#include <QWidget>

#include <cmath>
#include <mutex>

namespace {

const QString iconFamily = QStringLiteral("Material Icons");

// Poppins has no Cyrillic: Russian texts fall back to DejaVu Sans, emoji to Noto Color Emoji.
const QStringList &textFamilies()
{
    static const QStringList families{QStringLiteral("Poppins"), QStringLiteral("DejaVu Sans"),
                                      QStringLiteral("Noto Color Emoji")};
    return families;
}

// The weights the kit draws with are built into the library; the icon font comes from the
// system (fonts-material-design-icons-iconfont), by path where fontconfig does not list it.
// Once per process, from whichever thread asks first (the start-up warms it on a worker): the
// font database is thread-safe, and a second caller waits until the first has finished.
void registerKitFonts()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        // The fonts are stored uncompressed in the library: the database reads them where they
        // lie instead of from a copy of each on the heap.
        for (const char *weight : {"400Regular", "500Medium", "600SemiBold", "700Bold", "800ExtraBold"}) {
            const QResource resource(QStringLiteral(":/assets/fonts/Poppins_%1.ttf").arg(QLatin1String(weight)));
            if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression)
                QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
                    reinterpret_cast<const char *>(resource.data()), qsizetype(resource.size())));
            else
                QFontDatabase::addApplicationFont(resource.fileName());
        }
        if (!QFontDatabase::families().contains(iconFamily))
            QFontDatabase::addApplicationFont(
                QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"));
    });
}

// Qt measures fonts in points; the kit in logical pixels at the standard 96 dpi.
constexpr qreal pointsPerPixel = 72.0 / 96.0;

// The font as a description: making one registers no font file.
QFont describedFont(qreal px, int weight, qreal letterSpacing, qreal scale)
{
    // A font made anew looks its face up in the font database again at its first measurement
    // (most of a text's sizing on a page that builds a hundred of them); a copy of a font already
    // made shares the face it found. The kit draws with a few dozen sizes and weights. Per
    // thread: a font's face is resolved for the thread that measures it.
    struct Kept {
        qreal px;
        int weight;
        qreal letterSpacing;
        qreal scale;
        QFont font;
    };
    thread_local QList<Kept> kept;
    for (const Kept &entry : std::as_const(kept)) {
        if (entry.px == px && entry.weight == weight && entry.letterSpacing == letterSpacing && entry.scale == scale)
            return entry.font;
    }
    QFont font;
    font.setFamilies(textFamilies());
    font.setPointSizeF(qMax(0.5, px * scale * pointsPerPixel));
    font.setWeight(QFont::Weight(qBound(100, weight, 900)));
    if (letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    // Bounded: a text scale animated through many values does not keep every step.
    if (kept.size() >= 64)
        kept.removeFirst();
    kept.append({px, weight, letterSpacing, scale, font});
    return font;
}

QFont textFont(qreal px, int weight, qreal letterSpacing, qreal scale)
{
    registerKitFonts();
    return describedFont(px, weight, letterSpacing, scale);
}

} // namespace

// --- VelkaroTextStyle ----------------------------------------------------------------------

QFont VelkaroTextStyle::font() const
{
    return VelkaroTheme::font(size, weight, letterSpacing);
}

QColor VelkaroTextStyle::resolvedColor(const QWidget *context) const
{
    if (color.isValid())
        return color;
    return context ? context->palette().color(QPalette::WindowText) : VelkaroTheme::destructiveColor(nullptr);
}

// --- VelkaroTheme --------------------------------------------------------------------------

bool VelkaroTheme::isLight(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightness() >= 128;
}

bool VelkaroTheme::isLight(const QWidget *context)
{
    if (context == nullptr)
        return !AppearanceController::instance().isDark();
    return isLight(context->palette());
}

QColor VelkaroTheme::withAlpha(QColor colour, qreal opacity)
{
    colour.setAlpha(qBound(0, int(std::lround(opacity * 255.0)), 255));
    return colour;
}

QColor VelkaroTheme::mix(const QColor &from, const QColor &to, qreal t)
{
    auto at = [t](float a, float b) { return a + (b - a) * float(t); };
    return QColor::fromRgbF(at(from.redF(), to.redF()), at(from.greenF(), to.greenF()), at(from.blueF(), to.blueF()),
                            at(from.alphaF(), to.alphaF()));
}

QColor VelkaroTheme::destructiveColor(const QWidget *context)
{
    return ink(isLight(context));
}

QColor VelkaroTheme::surfaceColor(const QWidget *context)
{
    return ink(!isLight(context));
}

QColor VelkaroTheme::fillColor(const QWidget *context)
{
    return withAlpha(destructiveColor(context), 0.06);
}

QColor VelkaroTheme::hintColor(const QWidget *context, qreal opacity)
{
    return withAlpha(destructiveColor(context), opacity);
}

QColor VelkaroTheme::iconColor(const QWidget *context, qreal opacity)
{
    return withAlpha(destructiveColor(context), opacity);
}

PaletteSwitchColors VelkaroTheme::paletteSwitch(bool light)
{
    if (light)
        return {QColor(0xFFFFFFFFu), QColor::fromRgba(0x66000000u), QColor(0xFF000000u),
                QColor::fromRgba(0x26000000u), QColor::fromRgba(0x00000000u), QColor::fromRgba(0x00000000u)};
    return {QColor(0xFFFFFFFFu), QColor::fromRgba(0x66FFFFFFu), QColor(0xFFFFFFFFu),
            QColor::fromRgba(0x00000000u), QColor::fromRgba(0x00000000u), QColor::fromRgba(0x80FFFFFFu)};
}

VelkaroTextStyle VelkaroTheme::bodySmall(const QWidget *context)
{
    return {13, 400, 0, hintColor(context, 0.6)};
}

VelkaroTextStyle VelkaroTheme::bodyMedium(const QWidget *context)
{
    return {16, 500, 0, destructiveColor(context)};
}

VelkaroTextStyle VelkaroTheme::titleSmall(const QWidget *context)
{
    return {15, 700, -0.2, destructiveColor(context)};
}

VelkaroTextStyle VelkaroTheme::titleMedium(const QWidget *context)
{
    return {22, 800, -0.7, destructiveColor(context)};
}

VelkaroTextStyle VelkaroTheme::titleLarge(const QWidget *context)
{
    return {28, 800, -0.8, destructiveColor(context)};
}

VelkaroTextStyle VelkaroTheme::inputStyle(const QWidget *context)
{
    return {16, 500, -0.2, destructiveColor(context)};
}

VelkaroTextStyle VelkaroTheme::inputHintStyle(const QWidget *context)
{
    return {16, 500, -0.2, hintColor(context, 0.3)};
}

qreal VelkaroTheme::textScale()
{
    return AppearanceController::instance().textScale();
}

QFont VelkaroTheme::font(qreal px, int weight, qreal letterSpacing)
{
    return textFont(px, weight, letterSpacing, textScale());
}

QFont VelkaroTheme::baseFont()
{
    return describedFont(baseFontSize, 400, 0, 1.0);
}

void VelkaroTheme::registerFonts()
{
    registerKitFonts();
}

QFont VelkaroTheme::iconFont(qreal px)
{
    registerKitFonts();
    QFont font(iconFamily);
    font.setPointSizeF(qMax(0.5, px * pointsPerPixel));
    return font;
}

void VelkaroTheme::prepareFaces()
{
    for (int weight : {400, 500, 600, 700, 800})
        (void)QFontMetricsF(textFont(baseFontSize, weight, 0, 1.0)).height();
    (void)QFontMetricsF(iconFont(24)).height();
}

int VelkaroTheme::animationMs(std::chrono::milliseconds period)
{
    return int(Platform::clock().scaled(period).count());
}

QEasingCurve VelkaroTheme::cubic(qreal x1, qreal y1, qreal x2, qreal y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}
