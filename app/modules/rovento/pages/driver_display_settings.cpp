// The display sections of the driver's app settings sheet: appearance, language and formats,
// units, and the legal pages with the version. Each row shows the stored value of
// `AppSettings` and opens the shared picker, whose choice goes straight to the setter; the
// picker closes and this sheet stays open, redrawn by the setter's notification.
#include "config/web_pages.h"
#include "modules/rovento/pages/driver_app_settings_icons.h"
#include "modules/rovento/pages/driver_app_settings_sheet.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/settings/display_options.h"
#include "shared/settings/settings_pickers.h"
#include "shared/widgets/velkaro_list_tile.h"

#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

// A display setting: its picker's options (none for a plain list of patterns), its stored
// value, the row's text for it, and its setter.
struct DriverPickerRow {
    // The name becomes the tile's Qt object name, so it has to stay unique within the sheet for a
    // lookup by name to find one row.
    QString name;
    VelkaroIcon icon;
    // A QStringView doesn't own its text. The rows here pass string literals, which live for the
    // whole program, so the copies of this struct kept in callbacks stay valid. A key built at run
    // time would dangle.
    QStringView titleKey;
    QString titleEnglish;
    // A row fills either this or `plainOptions`, and passes `{}` for the other. Both are
    // functions, so the list is built when the picker opens and not when the sheet is made.
    std::function<SettingOptions()> options;
    std::function<QStringList()> plainOptions;
    // The raw stored value goes to the picker as its current choice, while `subtitle` gives the
    // row's text. They are separate because the text may differ from the stored string, as in
    // `driverCurrencyRow`.
    std::function<QString()> current;
    std::function<QString()> subtitle;
    std::function<void(const QString &)> set;
};

namespace {

AppSettings &displaySettings() { return AppSettings::instance(); }

// The driver's currency row names the stored currency as it is stored ("Euro"); the picker
// shows the labels.
QString driverCurrencyRow()
{
    // Only the stored "system" marker is replaced by a text built from the currency in effect.
    // With "Euro" stored, the second branch returns "Euro" unchanged.
    const AppSettings &settings = displaySettings();
    return settings.roventoCurrency == DisplayOptions::system ? DisplayOptions::systemWith(settings.effectiveCurrency())
                                                               : settings.roventoCurrency;
}

QStringList driverDatePatterns()
{
    // Keeps each option's value and drops its label, because the plain picker takes bare strings.
    // The string the driver picks is therefore exactly the one the setter stores.
    QStringList patterns;
    for (const SettingOption &option : DisplayOptions::dateFormats(false))
        patterns << option.value;
    return patterns;
}

// One row that opens a web page. The two keys are views of literals, so copies captured by a
// refresher outlive the list they came from; the English texts and the path are owned strings.
struct DriverLegalPage {
    QString name;
    VelkaroIcon icon;
    QStringView titleKey;
    QString titleEnglish;
    QStringView subtitleKey;
    QString subtitleEnglish;
    QString path;
};

// The version row shows this constant as it stands. Nothing here reads it from the build, so a
// release has to change it by hand.
const QString driverAppVersion = u"1.0.0"_s;

} // namespace

// Makes the tile with empty texts and leaves title and subtitle to the refresher added at the end,
// so first fill and later redraws share one path. Both callbacks copy `row`, since callers pass a
// temporary that is gone after the call.
VelkaroListTile *DriverAppSettingsSheet::addPickerRow(QVBoxLayout *section, const DriverPickerRow &row)
{
    // The tap callback holds the sheet through a QPointer, which turns null when the sheet is
    // destroyed, so a late tap does nothing.
    QPointer<DriverAppSettingsSheet> self(this);
    VelkaroListTile *tile = VelkaroListTile::navigation(row.icon, QString(), [self, row] {
        if (!self)
            return;
        // Translated at the moment of the tap, so the picker's title follows a language changed
        // while the sheet was open.
        const QString title = localizedText(row.titleKey, row.titleEnglish);
        // An empty std::function tests false, so this picks the kind of picker. When
        // `plainOptions` is empty, `options` must be set, because calling an empty std::function
        // throws.
        if (row.plainOptions)
            SettingsPickers::showOptions(self, title, row.plainOptions(), row.current(), row.set);
        else
            SettingsPickers::showMappedOptions(self, title, row.options(), row.current(), row.set);
    }, QString(), section->parentWidget());
    tile->setObjectName(row.name);
    section->addWidget(tile);
    // The refresher keeps a bare pointer to the tile. The tile must therefore live as long as
    // `m_refreshers` is run; removing one row alone would also mean removing its entry.
    m_refreshers << [tile, row] {
        tile->setTitle(localizedText(row.titleKey, row.titleEnglish));
        tile->setSubtitle(row.subtitle());
    };
    return tile;
}

void DriverAppSettingsSheet::_settings_buildAppearanceSection(QVBoxLayout *list)
{
    // The heading is passed as a function and not as text, so it can be translated again later.
    // The returned layout must already sit on a widget, because `addPickerRow` takes the tile's
    // parent from it.
    QVBoxLayout *rows = addSection(list, u"appearanceSection"_s, [] { return localizedText(u"appearance", u"APPEARANCE"_s); });
    addPickerRow(rows, {u"themeRow"_s, VelkaroIcons::palette, u"theme", u"Theme"_s, DisplayOptions::theme, {},
                        [] { return displaySettings().selectedTheme; },
                        [] { return DisplayOptions::themeRow(displaySettings()); },
                        [](const QString &value) { displaySettings().setSelectedTheme(value); }});
    // The driver's own size: it scales every screen of the application.
    addPickerRow(rows, {u"textSizeRow"_s, VelkaroIcons::textFields, u"textSize", u"Text Size"_s, DisplayOptions::textSize, {},
                        [] { return displaySettings().roventoTextSize; },
                        [] { return DisplayOptions::textSizeRow(displaySettings().roventoTextSize); },
                        [](const QString &value) { displaySettings().setRoventoTextSize(value); }});
}

void DriverAppSettingsSheet::_settings_buildLocalizationSection(QVBoxLayout *list)
{
    QVBoxLayout *rows =
        addSection(list, u"localizationSection"_s, [] { return localizedText(u"localization", u"LOCALIZATION"_s); });
    QPointer<DriverAppSettingsSheet> self(this);
    // The language sheet sets the language itself and closes; this sheet stays.
    VelkaroListTile *language = VelkaroListTile::navigation(VelkaroIcons::language, QString(), [self] {
        if (self)
            SettingsPickers::showLanguageOptions(self);
    }, QString(), rows->parentWidget());
    // This row is built by hand because its picker takes no options, current value or setter,
    // which `addPickerRow` would require. It still needs its own refresher to get any text.
    language->setObjectName(u"languageRow"_s);
    rows->addWidget(language);
    m_refreshers << [language] {
        language->setTitle(localizedText(u"language", u"Language"_s));
        language->setSubtitle(DisplayOptions::languageRow(displaySettings()));
    };
    addPickerRow(rows, {u"numberFormatRow"_s, VelkaroIcons::localOffer, u"numberFormat", u"Number Format"_s,
                        DisplayOptions::numberFormat, {}, [] { return displaySettings().roventoNumberFormat; },
                        [] { return DisplayOptions::numberFormatRow(displaySettings()); },
                        [](const QString &value) { displaySettings().setRoventoNumberFormat(value); }});
    // The options come from the driver's own currency list, and the row text from
    // `driverCurrencyRow`, so the row can read differently from the picker's entry for the same
    // value.
    addPickerRow(rows, {u"currencyRow"_s, VelkaroIcons::attachMoney, u"currency", u"Currency"_s,
                        DisplayOptions::driverCurrencies, {}, [] { return displaySettings().roventoCurrency; },
                        driverCurrencyRow, [](const QString &value) { displaySettings().setRoventoCurrency(value); }});
    // Four patterns and no "System" among them; the row shows what is stored, "System" too.
    addPickerRow(rows, {u"dateFormatRow"_s, VelkaroIcons::calendarToday, u"dateFormat", u"Date Format"_s, {},
                        driverDatePatterns, [] { return displaySettings().selectedDateFormat; },
                        [] { return displaySettings().selectedDateFormat; },
                        [](const QString &value) { displaySettings().setSelectedDateFormat(value); }});
}

void DriverAppSettingsSheet::_settings_buildUnitsSection(QVBoxLayout *list)
{
    // The three unit rows hand the picked string to the setter unconverted, so the values in each
    // option list must be ones that `AppSettings` stores.
    QVBoxLayout *rows = addSection(list, u"unitsSection"_s, [] { return localizedText(u"units", u"UNITS"_s); });
    addPickerRow(rows, {u"temperatureRow"_s, VelkaroIcons::thermostat, u"temperatureUnit", u"Temperature Unit"_s,
                        DisplayOptions::temperatureUnits, {}, [] { return displaySettings().roventoTemperatureUnit; },
                        [] { return DisplayOptions::temperatureRow(displaySettings()); },
                        [](const QString &value) { displaySettings().setRoventoTemperatureUnit(value); }});
    addPickerRow(rows, {u"distanceRow"_s, DriverAppSettingsIcons::map, u"distanceUnit", u"Distance Unit"_s,
                        DisplayOptions::distanceUnits, {}, [] { return displaySettings().roventoDistanceUnit; },
                        [] { return DisplayOptions::distanceRow(displaySettings()); },
                        [](const QString &value) { displaySettings().setRoventoDistanceUnit(value); }});
    addPickerRow(rows, {u"weightRow"_s, DriverAppSettingsIcons::speed, u"weightUnit", u"Weight Unit"_s,
                        DisplayOptions::weightUnits, {}, [] { return displaySettings().roventoWeightUnit; },
                        [] { return DisplayOptions::weightRow(displaySettings()); },
                        [](const QString &value) { displaySettings().setRoventoWeightUnit(value); }});
}

void DriverAppSettingsSheet::_settings_buildLegalAboutSection(QVBoxLayout *list)
{
    QVBoxLayout *rows =
        addSection(list, u"legalAboutSection"_s, [] { return localizedText(u"legalAbout", u"LEGAL & ABOUT"_s); });
    // The legal tiles bypass `addPickerRow`, so they take their parent from the section's layout
    // here.
    QWidget *parent = rows->parentWidget();
    // The first two rows open the same page and differ only in the part after `#`, which selects
    // the place within it. Renaming that anchor on the page would break the jump but not the
    // opening.
    const QList<DriverLegalPage> pages{
        {u"privacyPolicyRow"_s, DriverAppSettingsIcons::privacyTip, u"privacyPolicy", u"Privacy Policy"_s,
         u"howWeProtectYourData", u"How We Protect Your Data"_s, u"/us/us_legal_app#rovento_privacy"_s},
        {u"termsRow"_s, DriverAppSettingsIcons::article, u"termsConditions", u"Terms & Conditions"_s, u"termsOfService",
         u"Terms of service"_s, u"/us/us_legal_app#rovento_terms"_s},
        {u"helpRow"_s, DriverAppSettingsIcons::helpOutline, u"generalHelp", u"General Help"_s, u"helpAndSupportForTheApp",
         u"Help And Support For The App"_s, u"/us/us_help"_s},
    };
    for (const DriverLegalPage &page : pages) {
        // A separate copy lets the tap callback own its path; `page` refers to an element of a
        // local list that ends with this function.
        const QString path = page.path;
        // In the desktop's browser; a page it cannot open is left alone.
        VelkaroListTile *row =
            VelkaroListTile::navigation(page.icon, QString(), [path] { WebPages::open(path); }, QString(), parent);
        row->setObjectName(page.name);
        rows->addWidget(row);
        // `page` is captured by value for the same reason: the refresher runs again long after the
        // list is gone.
        m_refreshers << [row, page] {
            row->setTitle(localizedText(page.titleKey, page.titleEnglish));
            row->setSubtitle(localizedText(page.subtitleKey, page.subtitleEnglish));
        };
    }
    // Made with the plain constructor and not `navigation`, as this row has no tap action and only
    // shows a value.
    auto *version = new VelkaroListTile(QString(), parent);
    version->setObjectName(u"appVersionRow"_s);
    version->setIcon(DriverAppSettingsIcons::infoOutline);
    rows->addWidget(version);
    m_refreshers << [version] {
        version->setTitle(localizedText(u"appVersion", u"App Version"_s));
        version->setSubtitle(driverAppVersion);
    };
}
