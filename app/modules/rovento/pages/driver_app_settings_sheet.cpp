// The sheet's frame, the account page's Settings section that opens it, and the driver's own
// sections: the switches, the waiting time with its edit sheet, the Motion Dock, the location
// permission and the clearing of the saved navigation with its confirmation.
#include "modules/rovento/pages/driver_app_settings_sheet.h"

#include "modules/ravevidi/account/account_rows.h"
#include "modules/rovento/account/account_page_state.h"
#include "modules/rovento/account/driver_account_sections.h"
#include "modules/rovento/account/driver_app_settings_rules.h"
#include "modules/rovento/account/driver_app_settings_state.h"
#include "modules/rovento/pages/driver_account_section_view.h"
#include "modules/rovento/pages/driver_app_settings_icons.h"
#include "modules/rovento/pages/rovento_account_page.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_divider.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_list_tile.h"
#include "shared/widgets/velkaro_section_header.h"
#include "shared/widgets/velkaro_switch.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"
#include "shared/widgets/velkaro_theme.h"

#include <QEvent>
#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The wording follows the language in force at the call, so a refresher that calls this again
// after a language change gets the new text.
QString onOffText(bool on)
{
    return on ? localizedText(u"enabled", u"Enabled"_s) : localizedText(u"disabled", u"Disabled"_s);
}

// A toggle row whose switch and second line follow `value`.
VelkaroListTile *appSettingsToggle(const QString &name, VelkaroIcon icon, std::function<void(bool)> onChanged, QWidget *parent)
{
    // The row starts with empty texts and its switch off. The section that asks for it must add a
    // refresher that sets title, switch and second line, or the row stays blank.
    VelkaroListTile *row = VelkaroListTile::toggle(icon, QString(), QString(), false, std::move(onChanged), parent);
    row->setObjectName(name);
    return row;
}

// The account page's Settings section: a header above a card that holds a single row. A tap does
// not build the sheet here but asks the page for it by id, the same id under which
// `openAppSettings` is registered below.
class DriverAppSettingsEntry final : public DriverAccountSectionView {
public:
    explicit DriverAppSettingsEntry(RoventoAccountPage &page)
        : DriverAccountSectionView(page)
    {
        setObjectName(u"driverAppSettingsSection"_s);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 24);
        column->setSpacing(0);
        m_header = new VelkaroSectionHeader(QString(), QMarginsF(0, 0, 0, 12), this);
        column->addWidget(m_header);
        // The page is asked for again at the tap, and the tap does nothing if there is none by
        // then.
        m_tile = VelkaroListTile::navigation(VelkaroIcons::settings, QString(), [this] {
            if (this->page())
                this->page()->openSheet(DriverAccountSheets::appSettings);
        });
        m_tile->setObjectName(u"driverAppSettingsEntry"_s);
        auto *card = new VelkaroCard(m_tile, this);
        card->setPadding(QMarginsF());
        column->addWidget(card);
        // This has to come last, because `refresh` uses the header and the tile without a check.
        // The class is final, so the virtual call made from the constructor reaches the version
        // below.
        refresh();
    }

private:
    // Sets texts only and creates nothing, so it can run as often as needed.
    void refresh() override
    {
        m_header->setTitle(localizedText(u"settings", u"Settings"_s));
        m_tile->setTitle(localizedText(u"appSettings", u"App Settings"_s));
        m_tile->setSubtitle(localizedText(u"themeLanguageUnitsPreferences", u"Theme Language Units Preferences"_s));
    }

    VelkaroSectionHeader *m_header;
    VelkaroListTile *m_tile;
};

// The confirmation of the clearing: true for "Clear Navigation Data", false for "Cancel", none
// when dismissed.
RouteFuture showClearNavigationConfirmation(const QWidget *context)
{
    QVBoxLayout *column = nullptr;
    // The call returns the sheet's widget and hands its layout back through `column`, which is
    // used from here on without a null check.
    QWidget *content = AccountRows::titledSheetColumn(
        u"clearNavigationConfirmation"_s, VelkaroIcons::deleteIcon,
        localizedText(u"clearNavDataQuestion", u"Clear Navigation Data?"_s), &column);
    column->setSpacing(0);
    column->addSpacing(24);
    VelkaroText *question = AccountRows::text(
        localizedText(u"deleteNavigationSessionsConfirm",
                      u"This will delete all saved multi-order navigation sessions from your device and the server. "
                      u"This action cannot be undone."_s),
        15, 400, 0.6, content);
    question->setAlignment(Qt::AlignCenter);
    question->setWordWrap(true);
    column->addWidget(question);
    column->addSpacing(32);
    // The button deletes nothing itself. It closes the sheet with true, and
    // `_settingsClearNavigationData` acts on that result once the sheet's future delivers it.
    auto *confirm = new VelkaroButton(localizedText(u"clearNavigationData", u"Clear Navigation Data"_s),
                                      [content] { VelkaroBottomSheet::close(content, true); }, content);
    confirm->setObjectName(u"confirmClearNavigation"_s);
    confirm->setButtonWidth(VelkaroButton::fullWidth);
    confirm->setButtonHeight(48);
    confirm->setBackgroundColor(VelkaroTheme::fillColor(content));
    confirm->setForegroundColor(VelkaroTheme::inkAt(content, 1));
    column->addWidget(confirm);
    column->addSpacing(12);
    // The caller treats this false like a dismissal; neither clears anything.
    auto *cancel = new VelkaroButton(localizedText(u"cancel", u"Cancel"_s),
                                     [content] { VelkaroBottomSheet::close(content, false); }, content);
    cancel->setObjectName(u"cancelClearNavigation"_s);
    cancel->setSecondary(true);
    cancel->setButtonWidth(VelkaroButton::fullWidth);
    cancel->setButtonHeight(48);
    column->addWidget(cancel);
    column->addSpacing(24);
    return VelkaroBottomSheet::show(context, content);
}

// Gives the sheet's static opener a plain function for the registration below to hold.
void openAppSettings(RoventoAccountPage &page)
{
    DriverAppSettingsSheet::_showAppSettingsModal(page);
}

// Constructing these two constants does the registering, during static initialization. Nothing in
// this file refers to them by name, yet without them the page would get neither this section nor
// this way to open the sheet.
const DriverAccountSectionRegistration appSettingsSection(DriverAccountSection::appSettings,
                                                          [](RoventoAccountPage &page) -> QWidget * {
                                                              return new DriverAppSettingsEntry(page);
                                                          });
const DriverAccountSheetRegistration appSettingsSheet(DriverAccountSheets::appSettings, openAppSettings);

} // namespace

// The builders create the rows without texts and leave a refresher for each part that changes; the
// refresh at the end fills them in. The page and the settings part belong to others, so the
// callbacks check their pointers again before using them.
DriverAppSettingsSheet::DriverAppSettingsSheet(RoventoAccountPage &page, QWidget *parent)
    : QWidget(parent)
    , m_page(&page)
    , m_settings(&page.state()->part<DriverAppSettingsState>())
{
    setObjectName(u"driverAppSettingsSheet"_s);
    QVBoxLayout *frame = nullptr;
    QWidget *content = AccountRows::sheetColumn(u"driverAppSettingsFrame"_s, &frame);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(content);
    frame->setSpacing(0);
    QWidget *title = AccountRows::sheetTitle(VelkaroIcons::settings, QString(), content);
    frame->addWidget(title);
    // The title is made empty and its label is looked up by object name. If that name changed in
    // `AccountRows`, no refresher would be added and the sheet's title would stay blank.
    if (auto *titleText = title->findChild<VelkaroText *>(u"sheetTitleText"_s))
        m_refreshers << [titleText] { titleText->setText(localizedText(u"appSettings", u"App Settings"_s)); };
    frame->addSpacing(24);

    auto *scroll = new QScrollArea(content);
    scroll->setObjectName(u"driverAppSettingsScroll"_s);
    // The body follows the width of the viewport. With the horizontal bar switched off, a row has
    // to fit that width, since the user cannot scroll sideways to the rest.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    body->setAutoFillBackground(false);
    auto *list = new QVBoxLayout(body);
    list->setContentsMargins(0, 0, 0, 24);
    list->setSpacing(0);
    // The scroll area takes ownership of the body, which was created without a parent. Qt wants
    // the body's layout to be in place before this call; rows added to that layout later still
    // show.
    scroll->setWidget(body);
    scroll->viewport()->setAutoFillBackground(false);
    // The stretch factor gives the scroll area the height left under the title, so the title stays
    // put while the sections scroll.
    frame->addWidget(scroll, 1);

    // The order of these calls is the order on screen, and also the order in which the refreshers
    // run. `addSection` puts a divider before a section unless the list is still empty, so
    // whichever section comes first has none above it.
    _settings_buildAppearanceSection(list);
    _settings_buildDriverSection(list);
    _settings_buildWaitingTimeSection(list);
    _settings_buildNavigationSection(list);
    _settings_buildPermissionsSection(list);
    _settings_buildLocalizationSection(list);
    _settings_buildUnitsSection(list);
    _settings_buildDataSection(list);
    _settings_buildLegalAboutSection(list);
    // Takes up spare height below the last section, so that a short list stays at the top. It must
    // follow the last builder, because later sections would land beneath the gap.
    list->addStretch(1);

    // Both sources redraw the whole sheet rather than a single row: a change of the app's settings
    // can alter texts and units, a change of the driver's settings alters values. With the sheet
    // as receiver, the connections end when it is destroyed.
    connect(&AppSettings::instance(), &AppSettings::changed, this, &DriverAppSettingsSheet::refresh);
    if (m_settings)
        connect(m_settings.data(), &DriverAppSettingsState::changed, this, &DriverAppSettingsSheet::refresh);
    // The first drawing. Until it runs the rows have no texts, and it must come after the builders
    // because it only reaches refreshers that are already in the list.
    refresh();
}

void DriverAppSettingsSheet::_showAppSettingsModal(RoventoAccountPage &page)
{
    RoventoAccountPageState *state = page.state();
    // Called before the sheet is built, because the constructor already draws from the page's
    // state. Nothing is waited for here; what arrives later reaches the rows through the part's
    // `changed` signal.
    state->part<DriverAppSettingsState>()._ensureSettingsLoaded();
    auto *sheet = new DriverAppSettingsSheet(page);
    SheetOptions options;
    if (const QWidget *window = page.window())
        options.maxHeight = window->height();
    // The sheet takes at least 85 percent of the window's height: a window 800 high gives a limit
    // of 800 and a minimum of 680. If `maxHeight` holds no value, the fallback of 0 means no
    // minimum.
    sheet->setMinimumHeight(int(options.maxHeight.value_or(0) * 0.85));
    const RouteFuture closed = VelkaroBottomSheet::show(&page, sheet, options);
    // The page's state receives the future of the closing, so it can tell how long the sheet stays
    // open, and is told to treat it as a large sheet.
    state->whileSheetOpen(closed, RoventoAccountPageState::SheetConvention::large);
}

// Appends an empty section with its header and returns the layout for the rows. Callers take
// `rows->parentWidget()` as the parent of what they add. The header is a function rather than a
// string so that each refresh can ask for it in the current language.
QVBoxLayout *DriverAppSettingsSheet::addSection(QVBoxLayout *list, const QString &name, std::function<QString()> header)
{
    // The list must already be the layout of a widget, as it is in the constructor; the dividers
    // and sections become children of that widget.
    QWidget *body = list->parentWidget();
    if (list->count() > 0)
        list->addWidget(new VelkaroDivider(body));
    auto *section = new QWidget(body);
    section->setObjectName(name);
    auto *rows = new QVBoxLayout(section);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // `_settings_buildSectionHeader`: the text in capitals, small, spaced and dimmed.
    auto *title = new VelkaroText(QString(), VelkaroText::inkStyle(11, 700, 0.5, 1.2), section);
    title->setObjectName(u"sectionHeader"_s);
    rows->addSpacing(24);
    rows->addWidget(title);
    rows->addSpacing(12);
    list->addWidget(section);
    // Capitals are applied at drawing time, so translations can keep normal spelling: "Driver
    // Settings" is shown as "DRIVER SETTINGS".
    m_refreshers << [title, header = std::move(header)] { title->setText(header().toUpper()); };
    return rows;
}

void DriverAppSettingsSheet::_settings_buildDriverSection(QVBoxLayout *list)
{
    QVBoxLayout *rows = addSection(list, u"driverSettingsSection"_s,
                                   [] { return localizedText(u"driverSettings", u"Driver Settings"_s); });
    QWidget *parent = rows->parentWidget();
    // The callbacks hold a guarded pointer, so a switch moved after the settings part is gone does
    // nothing.
    QPointer<DriverAppSettingsState> settings = m_settings;
    // One entry describes a whole row. `change` writes through the settings part while `value`
    // reads from the page's state, so at the next refresh the switch shows what the state holds,
    // not merely what was tapped. `key` is only a view and must point at text that outlives the
    // sheet, as the literals below do.
    struct SwitchRow {
        QString name;
        VelkaroIcon icon;
        QStringView key;
        QString english;
        std::function<void(bool)> change;
        std::function<bool(const RoventoAccountPageState &)> value;
    };
    const QList<SwitchRow> switches{
        {u"pushNotificationsRow"_s, VelkaroIcons::notifications, u"pushNotifications", u"Push Notifications"_s,
         [settings](bool on) { if (settings) settings->setNotificationsEnabled(on); },
         [](const RoventoAccountPageState &page) { return page._notificationsEnabled; }},
        {u"locationSharingRow"_s, DriverAppSettingsIcons::locationOn, u"locationSharing", u"Location Sharing"_s,
         [settings](bool on) { if (settings) settings->setLocationSharing(on); },
         [](const RoventoAccountPageState &page) { return page._locationSharing; }},
        {u"autoAcceptOrdersRow"_s, VelkaroIcons::checkCircle, u"autoAcceptOrders", u"Auto Accept Orders"_s,
         [settings](bool on) { if (settings) settings->setAutoAcceptOrders(on); },
         [](const RoventoAccountPageState &page) { return page._autoAcceptOrders; }},
    };
    for (const SwitchRow &entry : switches) {
        VelkaroListTile *row = appSettingsToggle(entry.name, entry.icon, entry.change, parent);
        rows->addWidget(row);
        QPointer<RoventoAccountPage> page = m_page;
        // The entry is captured by value because the table and the loop variable are gone once
        // this method returns. The title needs no page and is set first; without a page the switch
        // and its second line keep what they showed last.
        m_refreshers << [row, page, entry] {
            row->setTitle(localizedText(entry.key, entry.english));
            if (!page)
                return;
            const bool on = entry.value(*page->state());
            row->switchView()->setValue(on);
            row->setSubtitle(onOffText(on));
        };
    }
}

void DriverAppSettingsSheet::_settings_buildWaitingTimeSection(QVBoxLayout *list)
{
    // The header is the backend's own word for it, in every language.
    QVBoxLayout *rows = addSection(list, u"waitingTimeSection"_s, [] { return u"WARTEZEIT"_s; });
    QWidget *parent = rows->parentWidget();
    QPointer<DriverAppSettingsSheet> self(this);
    QPointer<DriverAppSettingsState> settings = m_settings;

    // The sheet, its page and the settings are checked at the tap, since the row's callback holds
    // no ownership of them. The texts are also fetched at the tap, so the edit sheet opens in the
    // current language.
    VelkaroListTile *freeRow = VelkaroListTile::navigation(DriverAppSettingsIcons::accessTime, QString(), [self, settings] {
        if (!self || !self->m_page || !settings)
            return;
        const QString title = localizedText(u"freeWaiting", u"Free Waiting"_s);
        // The field starts with the stored number of minutes, so 5 appears as "5" beside "min". On
        // saving, the settings part receives text, not a number, and has to interpret it.
        _showWaitingTimeEditDialog(self, title, QString::number(self->m_page->state()->_waitingFreeMinutes), u"min"_s,
                                   [settings](const QString &text) {
                                       if (settings)
                                           settings->saveFreeMinutesText(text);
                                   });
    }, QString(), parent);
    freeRow->setObjectName(u"freeWaitingRow"_s);
    rows->addWidget(freeRow);

    VelkaroListTile *rateRow = VelkaroListTile::navigation(VelkaroIcons::payments, QString(), [self, settings] {
        if (!self || !self->m_page || !settings)
            return;
        const AppSettings &app = AppSettings::instance();
        const QString title = localizedText(u"waitingCharges", u"Waiting Charges"_s);
        // The starting text and its suffix are worked out from the same `AppSettings`, so the
        // number in the field and the unit beside it agree. The saved text goes back through
        // `saveRatePerHourText`, which has to read it in that same form.
        _showWaitingTimeEditDialog(self, title,
                                   DriverAppSettingsRules::ratePerHourEditText(self->m_page->state()->_waitingRatePerHour, app),
                                   DriverAppSettingsRules::ratePerHourEditSuffix(app), [settings](const QString &text) {
                                       if (settings)
                                           settings->saveRatePerHourText(text);
                                   });
    }, QString(), parent);
    rateRow->setObjectName(u"waitingChargesRow"_s);
    rows->addWidget(rateRow);

    auto *note = new VelkaroText(QString(), VelkaroText::inkStyle(12, 400, 0.5), parent);
    note->setObjectName(u"waitingTimeNote"_s);
    note->setWordWrap(true);
    note->setContentsMargins(16, 8, 16, 0);
    rows->addWidget(note);

    QPointer<RoventoAccountPage> page = m_page;
    // Besides drawing, this refresher can start a request, so a refresh of the sheet is not free
    // of side effects while the waiting settings are not loaded. The titles and the note are set
    // even without a page; the two values need its state.
    m_refreshers << [freeRow, rateRow, note, page, settings] {
        freeRow->setTitle(localizedText(u"freeWaiting", u"Free Waiting"_s));
        rateRow->setTitle(localizedText(u"waitingCharges", u"Waiting Charges"_s));
        note->setText(localizedText(u"waitingTimeInfoDriver",
                                    u"After the free waiting time expires, the hourly rate is charged. The timer starts when "
                                    u"you tap Arrived and stops when the QR code is scanned."_s));
        if (!page)
            return;
        const RoventoAccountPageState &state = *page->state();
        freeRow->setSubtitle(DriverAppSettingsRules::freeMinutesSubtitle(state._waitingFreeMinutes,
                                                                         localizedText(u"minutes", u"Minutes"_s)));
        rateRow->setSubtitle(DriverAppSettingsRules::ratePerHourSubtitle(state._waitingRatePerHour, AppSettings::instance()));
        // Each drawing of the section tries again until one answer has been taken.
        if (settings && !state._waitingSettingsLoaded)
            settings->_loadWaitingTimeSettings();
    };
}

void DriverAppSettingsSheet::_settings_buildNavigationSection(QVBoxLayout *list)
{
    QVBoxLayout *rows = addSection(list, u"navigationSection"_s, [] { return localizedText(u"navigation", u"NAVIGATION"_s); });
    QPointer<DriverAppSettingsState> settings = m_settings;
    // The switch only passes the wish on to the settings part; its position and second line are
    // drawn from `_showDock` in the page's state.
    VelkaroListTile *dock = appSettingsToggle(u"motionDockRow"_s, DriverAppSettingsIcons::gridView, [settings](bool on) {
        if (settings)
            settings->setShowDock(on);
    }, rows->parentWidget());
    rows->addWidget(dock);
    QPointer<RoventoAccountPage> page = m_page;
    m_refreshers << [dock, page] {
        dock->setTitle(localizedText(u"motionDock", u"Motion Dock"_s));
        if (!page)
            return;
        dock->switchView()->setValue(page->state()->_showDock);
        dock->setSubtitle(onOffText(page->state()->_showDock));
    };
}

void DriverAppSettingsSheet::_settings_buildPermissionsSection(QVBoxLayout *list)
{
    QVBoxLayout *rows = addSection(list, u"permissionsSection"_s,
                                   [] { return localizedText(u"permissionsSection", u"Permissions"_s); });
    QWidget *parent = rows->parentWidget();
    // Two rows share one place in the section: this one only reports that access is granted, the
    // other asks for it when tapped. The refresher shows exactly one of them.
    auto *granted = new VelkaroListTile(QString(), parent);
    granted->setObjectName(u"locationGrantedRow"_s);
    granted->setIcon(DriverAppSettingsIcons::locationOn);
    auto *check = new VelkaroIconView(VelkaroIcons::checkCircle, 22);
    check->setObjectName(u"locationGrantedCheck"_s);
    check->setColorRole([](const QWidget *) { return AccentColors::systemGreen; });
    granted->setTrailing(check);
    rows->addWidget(granted);

    QPointer<DriverAppSettingsState> settings = m_settings;
    // The answer to the request is not handled here. The rows change places at the next refresh,
    // once the page's state says that access is granted.
    VelkaroListTile *ask = VelkaroListTile::navigation(DriverAppSettingsIcons::locationOn, QString(), [settings] {
        if (settings)
            settings->requestThenCheckPermission();
    }, QString(), parent);
    ask->setObjectName(u"enableLocationRow"_s);
    rows->addWidget(ask);

    QPointer<RoventoAccountPage> page = m_page;
    m_refreshers << [granted, ask, page] {
        const QString title = localizedText(u"gpsLocation", u"Gps Location"_s);
        granted->setTitle(title);
        granted->setSubtitle(localizedText(u"accessGranted", u"Access granted"_s));
        ask->setTitle(title);
        ask->setSubtitle(localizedText(u"tapToEnableLocation", u"Tap to enable location access"_s));
        // Without a page the permission counts as not granted, so the row that asks is the one
        // shown.
        const bool isGranted = page && page->state()->_locationPermissionGranted;
        granted->setVisible(isGranted);
        ask->setVisible(!isGranted);
    };
}

void DriverAppSettingsSheet::_settings_buildDataSection(QVBoxLayout *list)
{
    QVBoxLayout *rows = addSection(list, u"dataManagementSection"_s,
                                   [] { return localizedText(u"dataManagement", u"Data Management"_s); });
    QPointer<DriverAppSettingsSheet> self(this);
    // The tap only leads to the confirmation; nothing is cleared before that has been answered.
    VelkaroListTile *clear = VelkaroListTile::destructive(VelkaroIcons::deleteIcon, QString(), [self] {
        if (self)
            self->_settingsClearNavigationData();
    }, QString(), rows->parentWidget());
    clear->setObjectName(u"clearNavigationRow"_s);
    clear->setIcon(VelkaroIcons::deleteIcon, 22, AccentColors::systemRed);
    rows->addWidget(clear);
    m_refreshers << [clear] {
        clear->setTitle(localizedText(u"clearNavigationData", u"Clear Navigation Data"_s));
        clear->setSubtitle(
            localizedText(u"resetAllMultiOrderNavigationSessions", u"Reset All Multi Order Navigation Sessions"_s));
    };
}

void DriverAppSettingsSheet::_settingsClearNavigationData()
{
    QPointer<DriverAppSettingsState> settings = m_settings;
    // The type is checked as well as the value, because a `QVariant` converts freely: the string
    // "true" would also give true from `toBool`. The sheet is the context of the continuation, so
    // the continuation is tied to the sheet's lifetime, and the settings are guarded separately.
    showClearNavigationConfirmation(this).then(this, [settings](const QVariant &result) {
        // Only the confirmation goes on; "Cancel", Esc and a click outside leave everything.
        if (settings && result.typeId() == QMetaType::Bool && result.toBool())
            settings->clearNavigationData();
    });
}

RouteFuture DriverAppSettingsSheet::_showWaitingTimeEditDialog(const QWidget *context, const QString &title,
                                                               const QString &initialText, const QString &suffix,
                                                               std::function<void(const QString &)> onSave)
{
    // Shared by the free minutes and the hourly rate, which differ only in title, starting text,
    // suffix and what `onSave` does. It needs no sheet instance, only a context to open over.
    QVBoxLayout *column = nullptr;
    QWidget *content = AccountRows::titledSheetColumn(u"waitingTimeEditSheet"_s, VelkaroIcons::edit, title, &column);
    column->setSpacing(0);
    column->addSpacing(24);
    VelkaroTextField::Options field;
    field.text = initialText;
    field.keyboardType = VelkaroTextField::KeyboardType::Decimal;
    field.maxLines = 1;
    field.autofocus = true;
    field.textAlign = Qt::AlignCenter;
    field.style = VelkaroText::inkStyle(36, 800);
    field.suffixText = suffix;
    field.suffixStyle = VelkaroText::inkStyle(18, 400, 0.5);
    auto *entry = new VelkaroTextField(field, content);
    entry->setObjectName(u"waitingTimeField"_s);
    column->addWidget(entry);
    column->addSpacing(24);
    // The flag is shared because the handler is a lambda whose captures are constant and which may
    // be copied; through the pointer, the copies see one flag. The first press finds false and
    // leaves true, a second finds true and stops, so `onSave` runs at most once per sheet.
    auto saved = std::make_shared<bool>(false);
    auto *save = new VelkaroButton(localizedText(u"save", u"Save"_s), {}, content);
    save->setObjectName(u"waitingTimeSave"_s);
    save->setButtonWidth(VelkaroButton::fullWidth);
    save->setButtonHeight(48);
    // The text is read and handed over before the sheet is closed, while the field still exists.
    // Only surrounding spaces are removed: " 12 " arrives as "12", and an empty field arrives as
    // an empty string. `onSave` reports nothing back, so the sheet closes whether or not the text
    // was usable.
    save->setOnPressed([content, entry, saved, onSave = std::move(onSave)] {
        if (std::exchange(*saved, true))
            return;   // a second press while the sheet leaves
        if (onSave)
            onSave(entry->text().trimmed());
        VelkaroBottomSheet::close(content);
    });
    column->addWidget(save);
    column->addSpacing(32);
    // The sheet closes without a value in either case, so this future tells that it has gone, not
    // whether something was saved. Both callers here ignore it.
    return VelkaroBottomSheet::show(context, content);
}

void DriverAppSettingsSheet::refresh()
{
    // Refreshers run in the order they were added and are repeated for unrelated changes, so they
    // must set state rather than add to it. They must not append to the list while it is being
    // walked. `std::as_const` keeps the loop from detaching a shared list.
    for (const Refresher &refresher : std::as_const(m_refreshers))
        refresher();
}

void DriverAppSettingsSheet::changeEvent(QEvent *event)
{
    // Texts set from code do not follow a language change on their own, so the refreshers fetch
    // them again. The event goes on to `QWidget` in either case, which still has its own handling
    // to do.
    if (event->type() == QEvent::LanguageChange)
        refresh();
    QWidget::changeEvent(event);
}
