// The display settings that the merchant's and the driver's app settings sheets both offer:
// each setting's options (stored value and label, in picker order), the text its row shows
// for the stored value, and the groups of the language sheet. No views here: the pickers that
// show these lists are in settings_pickers.h.
//
// A row for a setting whose stored value is "System" shows what the device gives now, as
// "System (<value>)"; a stored value that no option holds is shown as it stands.
#pragma once

#include "shared/services/app_locales.h"

#include <QList>
#include <QString>

#include <optional>

class AppSettings;

struct SettingOption {
    QString value;   // what the setter stores
    QString label;   // what the picker shows

    bool operator==(const SettingOption &) const = default;
};
using SettingOptions = QList<SettingOption>;

namespace DisplayOptions {

inline const QString system = QStringLiteral("System");

// Labels that are looked up are in the language on screen when the list is made.
SettingOptions theme();
SettingOptions textSize();
SettingOptions numberFormat();
SettingOptions merchantCurrencies();   // System and 15 currencies
SettingOptions driverCurrencies();     // System, Dollar, Euro, Pound, Franc
// The four patterns, after "System" when `withSystem`.
SettingOptions dateFormats(bool withSystem);
SettingOptions temperatureUnits();
SettingOptions distanceUnits();
SettingOptions weightUnits();

// The label of `value` in `options`; nothing when no option holds it.
std::optional<QString> labelOf(const SettingOptions &options, const QString &value);
QString labelOrValue(const SettingOptions &options, const QString &value);
// "System (" + `effective` + ")"
QString systemWith(const QString &effective);

// --- row texts for the stored values of `settings` ---
QString themeRow(const AppSettings &settings);
QString numberFormatRow(const AppSettings &settings);
// System: the effective currency's name; otherwise the label in `options`, else the value.
QString currencyRow(const AppSettings &settings, const SettingOptions &options);
// System: the effective pattern; otherwise the stored pattern.
QString dateFormatRow(const AppSettings &settings);
QString temperatureRow(const AppSettings &settings);
QString distanceRow(const AppSettings &settings);
QString weightRow(const AppSettings &settings);
// System: "System (English (USA))"; otherwise the flag, the language and its country.
QString languageRow(const AppSettings &settings);
// The row text of a text size stored as `value`.
QString textSizeRow(const QString &value);

// --- the language sheet ---
struct LanguageGroup {
    QString title;                      // "NORTH AMERICA", "EUROPEAN UNION", "RUSSIA"
    QList<SupportedLocale> entries;     // in the order of the offered locales
};
// North America (USA, Canada, México), Russia (Россия), and the European Union: every other.
QList<LanguageGroup> languageGroups();

} // namespace DisplayOptions
