// Theme, language and text scale of every open screen, re-applied along one path.
//
// The path, start to end:
//   1. a setter of `AppSettings` notifies (`AppSettings::changed`);
//   2. the root view's state hands the notification to `AppearanceController::scheduleApply`,
//      which coalesces every notification of the current event into one apply queued after it
//      (so a notification in the middle of painting or of a click handler never re-styles the
//      window half-way through);
//   3. `apply` installs the palette of the theme in force on every window, loads the
//      translations of the resolved locale and scales the application font by the text size;
//   4. Qt delivers PaletteChange, FontChange and LanguageChange to every widget; `AppView`
//      turns LanguageChange into `retranslate()`.
// Views never read the theme, language or text size settings themselves: they derive from
// `AppView`, look texts up in `retranslate()` and take colours and fonts from their palette and
// font. The first screen is not chosen again by any of this.
#pragma once

#include <QFont>
#include <QLocale>
#include <QObject>
#include <QPalette>
#include <QString>
#include <QTranslator>

#include <memory>

class AppSettings;

enum class ThemeMode { System, Light, Dark };

// `selected_theme`: "Light", "Dark", anything else follows the system.
ThemeMode themeModeFor(const QString &selectedTheme);
bool isDarkTheme(ThemeMode mode, bool systemPrefersDark);
// `rovento_text_size`: "Small" 0.85, "Medium" 1.0, "Large" 1.15, "Extra Large" 1.3, else 1.0.
double textScaleFactor(const QString &storedTextSize);

// The palettes of the two themes (ink black on white, white on black).
QPalette lightThemePalette();
QPalette darkThemePalette();

// The locale the screens show: the chosen one, else the device's, as long as a translation
// serves its language; English (United States) otherwise.
QLocale resolvedLocale(const AppSettings &settings);

class AppearanceController final : public QObject {
    Q_OBJECT

public:
    // Created on first use (after the application object), never released.
    static AppearanceController &instance();

    // Re-applies after the current event; several calls before then make one apply.
    void scheduleApply();
    // Applies the current settings at once (the root view's first build).
    void apply();

    bool isDark() const { return m_dark; }
    double textScale() const { return m_textScale; }
    QLocale locale() const { return m_locale; }
    // The application font before any text scale: what a factor of 1.0 gives.
    QFont baseFont() const { return m_baseFont; }

signals:
    void applied();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AppearanceController();
    void applyPalette(const QPalette &palette);

    QFont m_baseFont;
    QPalette m_palette;
    // Qt's own texts in the language on screen; none while that is English.
    std::unique_ptr<QTranslator> m_qtTranslator;
    bool m_swappingTranslator = false;   // the swap's own language-change events are held back
    bool m_applyQueued = false;
    bool m_hasApplied = false;
    bool m_dark = false;
    double m_textScale = 1.0;
    QLocale m_locale{QLocale::English, QLocale::UnitedStates};
};
