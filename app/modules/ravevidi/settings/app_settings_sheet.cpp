/*
 * Builds the settings sheet and keeps its rows in step with `AppSettings`. The constructor creates
 * most views without text and records each with functions for its title and subtitle in `m_texts`;
 * `refresh` then fills them, and runs again on a settings change or a language change. A tapped
 * picker row reads its options and stored value at that moment, and the picker gets the function
 * that stores the choice. Whatever way the option picker ends, the row's continuation asks
 * `closeLater` to close the sheet. `open` is the way in: it refuses a second sheet through the
 * page state and restores the navigation when the sheet is gone.
 */
#include "modules/ravevidi/settings/app_settings_sheet.h"

#include "config/web_pages.h"
#include "modules/ravevidi/account/account_rows.h"
#include "modules/ravevidi/account/account_page_sections.h"
#include "modules/ravevidi/pages/ravevidi_account_page.h"
#include "modules/ravevidi/settings/settings_icons.h"
#include "shared/navigation/navigation_visibility.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/settings/display_options.h"
#include "shared/settings/settings_pickers.h"
#include "shared/widgets/drag_handle.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_divider.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_list_tile.h"
#include "shared/widgets/velkaro_switch.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

// A setting with a fixed list of options.
struct PickerRow {
    VelkaroIcon icon;
    std::function<QString()> title;            // also the picker's title
    std::function<SettingOptions()> options;
    std::function<QString()> current;          // the stored value
    std::function<QString()> subtitle;         // the row's text for the stored value
    // Handed to the picker as it is; the continuation in `addPickerRow` ignores the picker's
    // result, so nothing there stores the choice a second time.
    std::function<void(const QString &)> set;
};

namespace {

// The row functions go through this on each call and keep no copy of a value, so a later call sees
// the setting as it is then.
AppSettings &settings() { return AppSettings::instance(); }

// Returns a function rather than a text, so the lookup happens at each call and follows a language
// switch. Only the pointer `key` is captured, so it must point to something that lives as long as
// the function, such as a literal; `english` is held by value.
std::function<QString()> liveText(const char16_t *key, QString english)
{
    return [key, english] { return localizedText(QStringView(key), english); };
}

// The constructor takes these rows by position: 0 is the theme, 1 the text size. Reordering them
// here without changing the indexes there would give the rows each other's object names.
QList<PickerRow> appearanceRows()
{
    return {
        {VelkaroIcons::palette, liveText(u"theme", u"Theme"_s), DisplayOptions::theme,
         [] { return settings().selectedTheme; }, [] { return DisplayOptions::themeRow(settings()); },
         [](const QString &value) { settings().setSelectedTheme(value); }},
        // The size chosen here also scales the text of every screen.
        {VelkaroIcons::textFields, liveText(u"textSize", u"Text Size"_s), DisplayOptions::textSize,
         [] { return settings().selectedTextSize; }, [] { return DisplayOptions::textSizeRow(settings().selectedTextSize); },
         [](const QString &value) {
             // Both sizes are stored for one choice. The row shows and preselects
             // `selectedTextSize` only, so leaving out the second call would look right here while
             // the other size kept its old value.
             settings().setSelectedTextSize(value);
             settings().setRoventoTextSize(value);
         }},
    };
}

// Taken by position in the constructor: 0 number format, 1 currency, 2 date format. The currency
// row passes the same merchant list to the picker and to its subtitle, so both work from one set
// of options.
QList<PickerRow> localizationRows()
{
    return {
        {SettingsIcons::numbers, liveText(u"numberFormat", u"Number Format"_s), DisplayOptions::numberFormat,
         [] { return settings().roventoNumberFormat; }, [] { return DisplayOptions::numberFormatRow(settings()); },
         [](const QString &value) { settings().setRoventoNumberFormat(value); }},
        {VelkaroIcons::attachMoney, liveText(u"currency", u"Currency"_s), DisplayOptions::merchantCurrencies,
         [] { return settings().roventoCurrency; },
         [] { return DisplayOptions::currencyRow(settings(), DisplayOptions::merchantCurrencies()); },
         [](const QString &value) { settings().setRoventoCurrency(value); }},
        {VelkaroIcons::calendarToday, liveText(u"dateFormat", u"Date Format"_s), [] { return DisplayOptions::dateFormats(true); },
         [] { return settings().selectedDateFormat; }, [] { return DisplayOptions::dateFormatRow(settings()); },
         [](const QString &value) { settings().setSelectedDateFormat(value); }},
    };
}

// Taken by position in the constructor: 0 temperature, 1 distance, 2 weight.
QList<PickerRow> unitRows()
{
    return {
        {VelkaroIcons::thermostat, liveText(u"temperatureUnit", u"Temperature Unit"_s), DisplayOptions::temperatureUnits,
         [] { return settings().roventoTemperatureUnit; }, [] { return DisplayOptions::temperatureRow(settings()); },
         [](const QString &value) { settings().setRoventoTemperatureUnit(value); }},
        {VelkaroIcons::straighten, liveText(u"distanceUnit", u"Distance Unit"_s), DisplayOptions::distanceUnits,
         [] { return settings().roventoDistanceUnit; }, [] { return DisplayOptions::distanceRow(settings()); },
         [](const QString &value) { settings().setRoventoDistanceUnit(value); }},
        {SettingsIcons::scale, liveText(u"weightUnit", u"Weight Unit"_s), DisplayOptions::weightUnits,
         [] { return settings().roventoWeightUnit; }, [] { return DisplayOptions::weightRow(settings()); },
         [](const QString &value) { settings().setRoventoWeightUnit(value); }},
    };
}

struct LegalPage {
    const char *name;
    VelkaroIcon icon;
    std::function<QString()> title;
    std::function<QString()> subtitle;
    // Includes the fragment that selects the section, so two rows can lead to the same page; it is
    // passed on whole to `WebPages::open`.
    const char16_t *path;
};

// The list order is the order on the sheet, and each `name` becomes the row's object name. A page
// added here gets its row without a change to the constructor.
QList<LegalPage> legalPages()
{
    return {
        {"privacyPolicyRow", SettingsIcons::privacyTip, liveText(u"privacyPolicy", u"Privacy Policy"_s),
         liveText(u"howWeProtectData", u"How we protect your data"_s), u"/us/us_legal_app#ravevidi_privacy"},
        {"termsRow", SettingsIcons::article, liveText(u"termsConditions", u"Terms & Conditions"_s),
         liveText(u"termsOfService", u"Terms of service"_s), u"/us/us_legal_app#ravevidi_terms"},
        {"helpRow", SettingsIcons::helpOutline, liveText(u"generalHelp", u"General Help"_s),
         liveText(u"helpSupport", u"Help and support for the app"_s), u"/us/us_help"},
    };
}

// A fixed text that the version row shows as its subtitle; it is not derived from the build, so it
// changes only when edited here.
const QString appVersion = u"1.0.0"_s;

} // namespace

// Views are added to one column from top to bottom, so the order of the statements is the order on
// screen. Each view whose text must follow the language or a setting has to be in `m_texts` before
// the closing `refresh`, since the tiles start with empty titles.
AppSettingsSheet::AppSettingsSheet(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"appSettingsSheet"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 24);
    column->setSpacing(4);
    column->addWidget(new DragHandle(this));
    QWidget *title = AccountRows::sheetTitle(VelkaroIcons::settings, QString(), this);
    column->addWidget(title);
    // The title is created empty and its label is found by object name. If that name no longer
    // matched, the entry would hold a null view, which `refresh` skips, and the sheet would stay
    // without a title.
    m_texts << Texts{title->findChild<VelkaroText *>(u"sheetTitleText"_s), liveText(u"appSettings", u"App Settings"_s), {}};
    column->addSpacing(8);
    QWidget *body = this;
    bool first = true;

    // Starts a group: a divider, a header with icon and label, and an entry for the label. It
    // returns the shared column, not a layout of its own, so rows land under the header that was
    // added last. `first` is captured by reference, so the lambda must not outlive the
    // constructor.
    auto group = [this, body, column, &first](const QString &name, VelkaroIcon icon, std::function<QString()> title) {
        // The exchange yields true on the first call and false afterwards, so the first group gets
        // no divider above it and each later one does.
        if (!std::exchange(first, false))
            column->addWidget(new VelkaroDivider(body, QMarginsF(0, 12, 0, 12)));
        auto *header = new QWidget(body);
        header->setObjectName(name);
        auto *row = new QHBoxLayout(header);
        row->setContentsMargins(4, 4, 0, 4);
        row->setSpacing(8);
        auto *glyph = new VelkaroIconView(icon, 16, header);
        glyph->setColorRole([](const QWidget *c) { return VelkaroTheme::inkAt(c, 0.5); });
        row->addWidget(glyph);
        auto *label = new VelkaroText(title(), [](const QWidget *c) {
            return VelkaroTextStyle{13, 700, 1, VelkaroTheme::inkAt(c, 0.5)};
        }, header);
        row->addWidget(label, 1);
        column->addWidget(header);
        // The move comes last because `title()` was still needed for the label's initial text.
        m_texts << Texts{label, std::move(title), {}};
        return column;
    };

    QVBoxLayout *rows = group(u"appearanceGroup"_s, VelkaroIcons::palette, liveText(u"appearance", u"APPEARANCE"_s));
    const QList<PickerRow> appearance = appearanceRows();
    addPickerRow(rows, u"themeRow"_s, appearance[0]);
    addPickerRow(rows, u"textSizeRow"_s, appearance[1]);

    rows = group(u"navigationGroup"_s, VelkaroIcons::dock, liveText(u"navigation", u"NAVIGATION"_s));
    VelkaroListTile *dock = VelkaroListTile::toggle(SettingsIcons::gridView, QString(), QString(), settings().motionDockEnabled,
                                                    [](bool on) { settings().setMotionDockEnabled(on); }, body);
    dock->setObjectName(u"motionDockRow"_s);
    rows->addWidget(dock);
    // Reads the setting at each refresh, so the word under the title changes with the switch,
    // whichever place changed the setting.
    m_texts << Texts{dock, liveText(u"motionDock", u"Motion Dock"_s), [] {
        return settings().motionDockEnabled ? localizedText(u"enabled", u"Enabled"_s) : localizedText(u"disabled", u"Disabled"_s);
    }};

    rows = group(u"localizationGroup"_s, VelkaroIcons::language, liveText(u"localization", u"LOCALIZATION"_s));
    // The callbacks below may run after the sheet is gone; the guarded pointer turns null then,
    // where a captured `this` would dangle.
    QPointer<AppSettingsSheet> self(this);
    VelkaroListTile *language = VelkaroListTile::navigation(VelkaroIcons::language, QString(), [self] {
        if (!self)
            return;
        // Hidden here and shown again in the continuation; the two calls belong together, apart
        // from the pair in `open` that spans the whole sheet.
        NavigationVisibility::hide();
        SettingsPickers::showLanguageOptions(self).then(self, [self](const QVariant &result) {
            NavigationVisibility::show();
            // A dismissal keeps this sheet; a choice or "Cancel" closes it a turn later.
            if (self && SettingsPickers::outcomeOf(result).how != SettingsPickers::Closed::dismissed)
                self->closeLater();
        });
    }, QString(), body);
    language->setObjectName(u"languageRow"_s);
    rows->addWidget(language);
    m_texts << Texts{language, liveText(u"language", u"Language"_s), [] { return DisplayOptions::languageRow(settings()); }};
    const QList<PickerRow> localization = localizationRows();
    addPickerRow(rows, u"numberFormatRow"_s, localization[0]);
    addPickerRow(rows, u"currencyRow"_s, localization[1]);
    addPickerRow(rows, u"dateFormatRow"_s, localization[2]);

    rows = group(u"unitsGroup"_s, VelkaroIcons::straighten, liveText(u"units", u"UNITS"_s));
    const QList<PickerRow> units = unitRows();
    addPickerRow(rows, u"temperatureRow"_s, units[0]);
    addPickerRow(rows, u"distanceRow"_s, units[1]);
    addPickerRow(rows, u"weightRow"_s, units[2]);

    rows = group(u"legalGroup"_s, VelkaroIcons::info, liveText(u"legalAbout", u"LEGAL & ABOUT"_s));
    for (const LegalPage &page : legalPages()) {
        // Copied into a string that the click handler captures by value, because `page` ends with
        // the loop.
        const QString path = QString::fromUtf16(page.path);
        VelkaroListTile *row = VelkaroListTile::navigation(page.icon, QString(), [path] { WebPages::open(path); }, QString(), body);
        row->setObjectName(QString::fromLatin1(page.name));
        rows->addWidget(row);
        m_texts << Texts{row, page.title, page.subtitle};
    }
    // Built with the plain constructor instead of `navigation` or `toggle`, since this row only
    // shows a value and is given no action.
    auto *version = new VelkaroListTile(QString(), body);
    version->setIcon(SettingsIcons::infoOutline);
    version->setObjectName(u"appVersionRow"_s);
    rows->addWidget(version);
    m_texts << Texts{version, liveText(u"appVersion", u"App Version"_s), [] { return appVersion; }};
    // Takes up spare height at the bottom, so the rows stay together at the top.
    column->addStretch(1);

    connect(&settings(), &AppSettings::changed, this, &AppSettingsSheet::refresh);
    refresh();
}

// Creates one row that opens a picker and registers its texts. The new tile's parent is the widget
// that owns `group`, here the sheet. `PickerRow` has to stay outside the unnamed namespace,
// because the header's declaration of this method names it in the global one.
VelkaroListTile *AppSettingsSheet::addPickerRow(QVBoxLayout *group, const QString &name, const PickerRow &spec)
{
    QPointer<AppSettingsSheet> self(this);
    // `spec` is captured by value: the lists it comes from are locals of the constructor and are
    // gone by the time the row is tapped.
    VelkaroListTile *row = VelkaroListTile::navigation(spec.icon, QString(), [self, spec] {
        if (!self)
            return;
        NavigationVisibility::hide();
        // Evaluated on the tap and not when the row is built, so the picker opens in the present
        // language with the present value selected.
        const QString title = spec.title();
        const SettingOptions options = spec.options();
        const QString current = spec.current();
        SettingsPickers::showMappedOptions(self, title, options, current, spec.set).then(self, [self](const QVariant &) {
            NavigationVisibility::show();
            // However the picker closed, this sheet closes with it.
            if (self)
                self->closeLater();
        });
    }, QString(), group->parentWidget());
    row->setObjectName(name);
    group->addWidget(row);
    m_texts << Texts{row, spec.title, spec.subtitle};
    return row;
}

// Pulls each text anew from its functions, so callers need not know which setting changed. It
// writes to views only and can be run any number of times.
void AppSettingsSheet::refresh()
{
    for (const Texts &texts : std::as_const(m_texts)) {
        if (auto *tile = qobject_cast<VelkaroListTile *>(texts.view)) {
            tile->setTitle(texts.title());
            // The check matters because calling an empty `std::function` throws; a tile registered
            // without a subtitle function gets no subtitle.
            tile->setSubtitle(texts.subtitle ? std::optional(texts.subtitle()) : std::nullopt);
        } else if (auto *label = qobject_cast<VelkaroText *>(texts.view)) {
            label->setText(texts.title());
        }
    }
    // The switch holds its own state, so it is set here too; otherwise a change made elsewhere
    // would alter the subtitle but not the switch.
    if (auto *dock = findChild<VelkaroListTile *>(u"motionDockRow"_s))
        dock->switchView()->setValue(settings().motionDockEnabled);
}

// The timer is bound to the sheet, so nothing runs if the sheet is destroyed before the next turn
// of the event loop.
void AppSettingsSheet::closeLater()
{
    // `m_closing` is not reset, so a second request finds it true and returns: one sheet schedules
    // one close.
    if (std::exchange(m_closing, true))
        return;
    // After the picker's own close has been drawn.
    QTimer::singleShot(0, this, [this] { VelkaroBottomSheet::close(this); });
}

void AppSettingsSheet::changeEvent(QEvent *event)
{
    // The texts come from lookups made in `refresh`, so a language switch shows only after they
    // are run again.
    if (event->type() == QEvent::LanguageChange)
        refresh();
    QWidget::changeEvent(event);
}

void AppSettingsSheet::open(RavevidiAccountPage &page)
{
    RavevidiAccountPageState *state = page.state();
    // Returns before the navigation is hidden, so a refused call leaves nothing to undo.
    if (state->_isAppSettingsOpen)
        return;
    // Set before the sheet is shown, so a second call arriving meanwhile is already turned away by
    // the check above.
    state->setSheetOpen(RavevidiAccountPageState::Sheet::appSettings, true);
    NavigationVisibility::hide();
    SheetOptions options;
    options.maxHeight = page.window()->height();
    auto *sheet = new AppSettingsSheet;
    // The continuation clears the flag through a guarded pointer, since the state may not last as
    // long as the sheet.
    QPointer<RavevidiAccountPageState> target(state);
    VelkaroBottomSheet::show(&page, sheet, options).then(state, [target](const QVariant &) {
        NavigationVisibility::show();
        if (target)
            target->setSheetOpen(RavevidiAccountPageState::Sheet::appSettings, false);
    });
}

namespace {
// Constructed during static initialisation, which registers `open` under the `appSettings` key
// before the page asks for it.
const AccountSheetRegistration appSettingsSheet(AccountSheets::appSettings, AppSettingsSheet::open);
} // namespace
