#include "shared/appearance/appearance_controller.h"

#include "core/console.h"
#include "platform/device_locale.h"
#include "platform/platform.h"
#include "platform/portal_color_scheme.h"
#include "shared/appearance/theme_transition.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/velkaro_theme.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QWidget>

ThemeMode themeModeFor(const QString &selectedTheme)
{
    if (selectedTheme == QLatin1String("Light"))
        return ThemeMode::Light;
    if (selectedTheme == QLatin1String("Dark"))
        return ThemeMode::Dark;
    return ThemeMode::System;
}

bool isDarkTheme(ThemeMode mode, bool systemPrefersDark)
{
    switch (mode) {
    case ThemeMode::Light:
        return false;
    case ThemeMode::Dark:
        return true;
    case ThemeMode::System:
        break;
    }
    return systemPrefersDark;
}

double textScaleFactor(const QString &storedTextSize)
{
    if (storedTextSize == QLatin1String("Small"))
        return 0.85;
    if (storedTextSize == QLatin1String("Large"))
        return 1.15;
    if (storedTextSize == QLatin1String("Extra Large"))
        return 1.3;
    return 1.0;
}

namespace {

QPalette themePalette(QColor ink, QColor paper, QColor secondary, QColor selection)
{
    QPalette p;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, paper);
        p.setColor(group, QPalette::Base, paper);
        p.setColor(group, QPalette::AlternateBase, paper);
        p.setColor(group, QPalette::Button, paper);
        p.setColor(group, QPalette::ToolTipBase, paper);
        p.setColor(group, QPalette::WindowText, ink);
        p.setColor(group, QPalette::Text, ink);
        p.setColor(group, QPalette::ButtonText, ink);
        p.setColor(group, QPalette::ToolTipText, ink);
        p.setColor(group, QPalette::BrightText, ink);
        p.setColor(group, QPalette::Highlight, selection);
        p.setColor(group, QPalette::HighlightedText, ink);
        p.setColor(group, QPalette::PlaceholderText, secondary);
        p.setColor(group, QPalette::Link, ink);
        p.setColor(group, QPalette::LinkVisited, secondary);
        p.setColor(group, QPalette::Light, paper);
        p.setColor(group, QPalette::Midlight, paper);
        p.setColor(group, QPalette::Mid, secondary);
        p.setColor(group, QPalette::Dark, secondary);
        p.setColor(group, QPalette::Shadow, QColor(0, 0, 0, 0x40));
    }
    // Disabled texts are the secondary ink.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, secondary);
    return p;
}

} // namespace

QPalette lightThemePalette()
{
    return themePalette(QColor(0xFF000000u), QColor(0xFFFFFFFFu), QColor::fromRgba(0xB2000000u),
                        QColor::fromRgba(0x26000000u));
}

QPalette darkThemePalette()
{
    return themePalette(QColor(0xFFFFFFFFu), QColor(0xFF000000u), QColor::fromRgba(0x26FFFFFFu),
                        QColor::fromRgba(0x80FFFFFFu));
}

QLocale resolvedLocale(const AppSettings &settings)
{
    const QLocale wanted = settings.appLocale().value_or(Platform::deviceLocale().primary());
    if (AppLocalizationsDelegate::isSupported(wanted))
        return wanted;
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

AppearanceController &AppearanceController::instance()
{
    static auto *controller = new AppearanceController;
    return *controller;
}

AppearanceController::AppearanceController()
{
    m_baseFont = VelkaroTheme::baseFont();
    // Windows opened later (menus, dialogs, tool tips) take the theme when they first show.
    qApp->installEventFilter(this);
    // "System" follows the desktop portal's light or dark preference as it changes.
    connect(&PortalColorScheme::instance(), &PortalColorScheme::changed, this, [this] {
        if (m_hasApplied)
            scheduleApply();
    });
}

void AppearanceController::scheduleApply()
{
    if (m_applyQueued)
        return;
    m_applyQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        m_applyQueued = false;
        apply();
    }, Qt::QueuedConnection);
}

void AppearanceController::apply()
{
    const AppSettings &settings = AppSettings::instance();

    // The palette goes on each window rather than on the application: the application palette
    // stays the system's, which is how the system's own appearance is read.
    const bool dark = isDarkTheme(themeModeFor(settings.selectedTheme), Platform::deviceLocale().prefersDark());
    if (m_hasApplied && dark != m_dark) {
        for (QWidget *window : QApplication::topLevelWidgets())
            ThemeTransition::start(window);
    }
    m_dark = dark;
    applyPalette(m_dark ? darkThemePalette() : lightThemePalette());

    m_textScale = textScaleFactor(settings.roventoTextSize);
    QFont font = m_baseFont;
    if (m_baseFont.pointSizeF() > 0)
        font.setPointSizeF(m_baseFont.pointSizeF() * m_textScale);
    else
        font.setPixelSize(qMax(1, qRound(m_baseFont.pixelSize() * m_textScale)));
    if (font != QApplication::font()) {
        QApplication::setFont(font);
        // A window made under another text size keeps the font it was made with unless told
        // again; its children follow it.
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (!window->testAttribute(Qt::WA_SetFont))
                window->setFont(QFont());
        }
    }

    const QLocale locale = resolvedLocale(settings);
    if (!m_hasApplied || locale != m_locale || !AppLocalizations::of()) {
        m_locale = locale;
        AppLocalizationsDelegate::load(locale);
        // Qt's own texts (standard buttons, the text fields' context menus) and every QLocale
        // made without arguments follow the language on screen.
        QLocale::setDefault(locale);
        // Qt's network thread translates its error texts at any moment, and a translator that
        // loads another file while installed unmaps the one being read there. So a new one is
        // loaded aside and exchanged under the application's lock (install, remove); the
        // events of the exchange are held back, the one below reaches all.
        std::unique_ptr<QTranslator> next;
        // Qt's texts are English already: the common case reads no file.
        if (locale.language() != QLocale::English) {
            next = std::make_unique<QTranslator>();
            if (!next->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
                consoleLine(QStringLiteral("[WARNING] No Qt translations for ") + locale.name());
                next.reset();
            }
        }
        m_swappingTranslator = true;
        if (next)
            QCoreApplication::installTranslator(next.get());
        if (m_qtTranslator)
            QCoreApplication::removeTranslator(m_qtTranslator.get());
        m_swappingTranslator = false;
        m_qtTranslator = std::move(next);
        // QApplication hands it to every window, and each widget to its children.
        QEvent languageChange(QEvent::LanguageChange);
        QCoreApplication::sendEvent(qApp, &languageChange);
    }
    m_hasApplied = true;
    emit applied();
}

void AppearanceController::applyPalette(const QPalette &palette)
{
    m_palette = palette;
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->windowType() != Qt::Desktop)
            window->setPalette(palette);
    }
}

bool AppearanceController::eventFilter(QObject *watched, QEvent *event)
{
    if (m_swappingTranslator && watched == qApp && event->type() == QEvent::LanguageChange)
        return true;
    // The desktop switched between light and dark: "System" follows it.
    if (m_hasApplied && watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        scheduleApply();
    if (m_hasApplied && event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        if (widget->isWindow() && widget->windowType() != Qt::Desktop && widget->palette() != m_palette)
            widget->setPalette(m_palette);
    }
    return QObject::eventFilter(watched, event);
}
