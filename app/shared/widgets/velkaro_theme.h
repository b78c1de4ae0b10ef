// The design kit's palette, type scale, corner radii, durations and curves: the one place a
// colour, font size or animation time of the kit is written down.
//
// The kit is monochrome. Its ink is black on a light theme and white on a dark one, its
// surface the opposite, and every grey is the ink at a reduced alpha (the alpha replaces the
// colour's own, it never multiplies it). Light or dark is read at each call from the widget
// the call is made for, so a subtree with a palette of its own (a dark panel, the kit
// gallery's dark half) draws dark whatever the window does.
//
// Text styles are the only place a font size is set. They give sizes in logical pixels at a
// text scale of 1 and multiply them by the text scale in force when the font is made, so a
// kit control makes its fonts when it lays out and paints and never stores one on itself;
// Qt's FontChange (the application font follows the text scale) and PaletteChange (windows
// take the theme's palette) then reach every kit control, which lays out and paints again.
#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QString>

#include <chrono>
#include <optional>

class QPalette;
class QWidget;

struct VelkaroTextStyle {
    qreal size = 14;              // logical pixels at a text scale of 1
    int weight = 400;             // 100 ... 900
    qreal letterSpacing = 0;      // logical pixels
    QColor color;                 // invalid: the ambient text colour of the widget
    qreal lineHeight = 0;         // a multiple of the size; 0: the font's own line spacing

    // Poppins (with the Cyrillic and emoji fall-backs) at `size` × the text scale in force.
    QFont font() const;
    // The colour to draw with at `context`: `color`, else the context's text colour.
    QColor resolvedColor(const QWidget *context) const;

    VelkaroTextStyle withColor(QColor c) const { auto s = *this; s.color = c; return s; }
    VelkaroTextStyle withSize(qreal px) const { auto s = *this; s.size = px; return s; }
    VelkaroTextStyle withWeight(int w) const { auto s = *this; s.weight = w; return s; }
    VelkaroTextStyle withLetterSpacing(qreal px) const { auto s = *this; s.letterSpacing = px; return s; }

    bool operator==(const VelkaroTextStyle &) const = default;
};

// The colours of the application theme's own on/off switch (not `VelkaroSwitch`, which carries
// its status colours itself).
struct PaletteSwitchColors {
    QColor thumbOn, thumbOff;
    QColor trackOn, trackOff;
    QColor outlineOn, outlineOff;

    bool operator==(const PaletteSwitchColors &) const = default;
};

class VelkaroTheme {
public:
    VelkaroTheme() = delete;

    // --- light or dark ---------------------------------------------------------------------
    // Whether the theme in force at `context` is light (its window colour is light); without
    // a context, the application's.
    static bool isLight(const QWidget *context);
    static bool isLight(const QPalette &palette);

    // --- colours ---------------------------------------------------------------------------
    // The ink: text, icons and primary fills (black on light, white on dark; not a red).
    static QColor destructiveColor(const QWidget *context);
    static QColor surfaceColor(const QWidget *context);
    static QColor fillColor(const QWidget *context);                          // ink at 0.06
    static QColor hintColor(const QWidget *context, qreal opacity = 0.4);
    static QColor iconColor(const QWidget *context, qreal opacity = 0.5);
    static QColor ink(bool light) { return light ? QColor(0xFF000000u) : QColor(0xFFFFFFFFu); }
    static QColor inkAt(const QWidget *context, qreal opacity) { return withAlpha(destructiveColor(context), opacity); }
    // `colour` with its alpha replaced by `opacity` (0 ... 1), rounded to 8 bits.
    static QColor withAlpha(QColor colour, qreal opacity);
    // The colour `t` (0 ... 1) of the way from `from` to `to`, alpha included.
    static QColor mix(const QColor &from, const QColor &to, qreal t);
    // The switch colours of the application theme (the palette of the light or dark theme).
    static PaletteSwitchColors paletteSwitch(bool light);
    // A keyboard focus ring around controls: ink at 0.45.
    static QColor focusRingColor(const QWidget *context) { return inkAt(context, 0.45); }

    // --- text styles -----------------------------------------------------------------------
    static VelkaroTextStyle bodySmall(const QWidget *context);     // 13, 400, hint at 0.6
    static VelkaroTextStyle bodyMedium(const QWidget *context);    // 16, 500, ink
    static VelkaroTextStyle titleSmall(const QWidget *context);    // 15, 700, -0.2, ink
    static VelkaroTextStyle titleMedium(const QWidget *context);   // 22, 800, -0.7, ink
    static VelkaroTextStyle titleLarge(const QWidget *context);    // 28, 800, -0.8, ink
    static VelkaroTextStyle inputStyle(const QWidget *context);    // 16, 500, -0.2, ink
    static VelkaroTextStyle inputHintStyle(const QWidget *context); // as input, hint at 0.3
    // The application font at a text scale of 1: plain Qt widgets and text without a style of
    // its own (the appearance controller scales it). A description only: unlike the kit's other
    // fonts, making it registers no font file (see registerFonts).
    static constexpr qreal baseFontSize = 14;
    static QFont baseFont();
    // Registers the kit's font files, once per process; a second caller waits until the first
    // has finished. Its first call reads the system's font configuration, the largest part of
    // the work. Every kit font but baseFont() registers them before it is made; a screen whose
    // plain Qt widgets measure text in the application font has them registered before it is
    // built, so that none of them settles on a fallback face.
    static void registerFonts();
    // The text scale in force (the "text size" setting; 1 before any setting is applied).
    static qreal textScale();
    // A font of the kit's families at `px` logical pixels × the text scale.
    static QFont font(qreal px, int weight = 400, qreal letterSpacing = 0);
    // The Material icon font at `px` logical pixels. Icons keep their size at any text scale.
    static QFont iconFont(qreal px);
    // Opens the kit's font files for this thread (each weight of the text, the icon font), so
    // the first banner or icon drawn in them does not read and unpack a font file in its frame.
    // Font faces are kept per thread: the UI thread calls this, when it is idle.
    static void prepareFaces();

    // --- corner radii ----------------------------------------------------------------------
    static constexpr qreal borderRadiusSmall = 10;
    static constexpr qreal borderRadiusLarge = 18;     // the default corner of every card
    static qreal inputSurfaceBorderRadius() { return 18; }

    // --- durations and curves --------------------------------------------------------------
    static constexpr std::chrono::milliseconds pressDuration{100};
    static constexpr std::chrono::milliseconds buttonTintDuration{150};
    static constexpr std::chrono::milliseconds tileTintDuration{120};
    static constexpr std::chrono::milliseconds fieldDuration{200};   // text field, switch
    // `period` as the application waits it (the platform clock's scale; tests shrink it).
    static int animationMs(std::chrono::milliseconds period);

    // A cubic Bézier easing from (0, 0) through the control points to (1, 1).
    static QEasingCurve cubic(qreal x1, qreal y1, qreal x2, qreal y2);
    static QEasingCurve easeOut() { return cubic(0.0, 0.0, 0.58, 1.0); }
    static QEasingCurve easeInOut() { return cubic(0.42, 0.0, 0.58, 1.0); }
    static QEasingCurve easeInOutCubic() { return cubic(0.645, 0.045, 0.355, 1.0); }
    static QEasingCurve easeOutCubic() { return cubic(0.215, 0.61, 0.355, 1.0); }
    static QEasingCurve easeOutQuart() { return cubic(0.165, 0.84, 0.44, 1.0); }
    static QEasingCurve easeInQuart() { return cubic(0.895, 0.03, 0.685, 0.22); }
    static QEasingCurve easeOutBack() { return cubic(0.175, 0.885, 0.32, 1.275); }
};
