/*
 * Builds the driver's account settings sheet and opens it over the account page. The opener takes
 * a snapshot of the page's user data and gives it to the sheet together with a save function; the
 * sheet hands both to an AccountSettingsModalState that it owns. The constructor lays out the rows
 * once, and refresh() then rewrites the changing ones from that state and from AppSettings
 * whenever either signals a change. Taps go the other way, to the state, to AppSettings or to a
 * further sheet. The state's start() is called last, when the rows and the connections to its
 * signals are in place.
 */
#include "modules/rovento/pages/driver_account_settings_sheet.h"

#include "modules/ravevidi/account/account_rows.h"
#include "modules/rovento/account/account_page_state.h"
#include "modules/rovento/account/driver_account_sections.h"
#include "modules/rovento/pages/rovento_account_page.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_icons.h"
#include "shared/widgets/velkaro_list_tile.h"
#include "shared/widgets/velkaro_section_header.h"
#include "shared/widgets/velkaro_switch.h"
#include "shared/widgets/velkaro_text.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr VelkaroIcon accountSettingsPerson{0xe853};     // person in a circle
constexpr VelkaroIcon accountSettingsBlocked{0xe14b};    // no-entry sign
constexpr VelkaroIcon accountSettingsHistory{0xe889};    // clock
constexpr VelkaroIcon accountSettingsTimer{0xe425};
constexpr VelkaroIcon accountSettingsSparkles{0xe65f};
constexpr VelkaroIcon accountSettingsRadius{0xe55c};     // location in a circle
constexpr VelkaroIcon accountSettingsDownload{0xf090};   // arrow down to a line

// `_buildSectionHeader`: the title with no space around it.
VelkaroSectionHeader *accountSettingsHeader(const QString &title, QWidget *parent)
{
    // The spacing of the column that holds the headers and cards is the only gap around a title.
    return new VelkaroSectionHeader(title, QMarginsF(0, 0, 0, 0), parent);
}

// `_buildSettingsTile`: the icon at 20 points, red for a destructive row.
VelkaroListTile *accountSettingsTile(VelkaroIcon icon, const QString &title, std::function<void()> onTap,
                                     bool isDestructive, QWidget *parent)
{
    // Only the arm that is chosen runs, so `onTap` is moved from once.
    VelkaroListTile *tile = isDestructive ? VelkaroListTile::destructive(icon, title, std::move(onTap), QString(), parent)
                                          : VelkaroListTile::navigation(icon, title, std::move(onTap), QString(), parent);
    // Sets the icon a second time, since the factories above take no size. Rows that are not
    // destructive pass no colour.
    tile->setIcon(icon, 20, isDestructive ? std::optional<QColor>(AccentColors::red500) : std::nullopt);
    return tile;
}

// Stacks the rows in the order given. They may arrive with another parent; adding them to the
// column moves them into `inner`, which the card then wraps.
QWidget *accountSettingsCard(std::initializer_list<QWidget *> rows, QWidget *parent)
{
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    for (QWidget *row : rows)
        column->addWidget(row);
    return new VelkaroCard(inner, parent);
}

// Starts empty. The waiting note gets its text on each refresh() because it contains the free
// minutes; the note on suggestions is set once by the constructor.
VelkaroText *accountSettingsNote(QWidget *parent)
{
    VelkaroText *note = AccountRows::text(QString(), 12, 400, 0.6, parent);
    note->setWordWrap(true);
    return note;
}

// Fits the opener to the plain signature the registration takes: the look is read from the page at
// the moment of opening, and the returned future is not needed here.
void openAccountSettings(RoventoAccountPage &page)
{
    AccountSettingsModal::_showSettingsModal(page, page.isLight());
}

// The constructor of this constant does the work: it registers the opener under the
// accountSettings key while the program's static objects are set up. The constant looks idle, but
// without it the key would have no opener from here.
const DriverAccountSheetRegistration accountSettingsSheet(DriverAccountSheets::accountSettings, openAccountSettings);

} // namespace

RouteFuture AccountSettingsModal::_showSettingsModal(RoventoAccountPage &page, bool isLight)
{
    RoventoAccountPageState *pageState = page.state();
    // Stays without a value when the page has no state or no user data yet, which keeps "no data"
    // apart from an empty object. It is a copy, so later changes to the page's data do not reach
    // an open sheet through it.
    std::optional<QJsonObject> userData;
    if (pageState && pageState->_userData)
        userData = pageState->_userData->json();
    // A plain function handing over copies: the send may outlive the sheet.
    auto onSave = [userData](Json::Ordered settings) {
        return AccountSettingsModalState::_updateAccountSettingsInDatabase(userData, std::move(settings));
    };
    // Made without a parent, because show() puts it on the page.
    auto *sheet = new AccountSettingsModal(isLight, userData, onSave);
    const RouteFuture closed = VelkaroBottomSheet::show(&page, sheet);
    // Can only follow show(), since it needs the future that tells when the sheet has closed. The
    // caller gets the same future.
    if (pageState)
        pageState->whileSheetOpen(closed, RoventoAccountPageState::SheetConvention::large);
    return closed;
}

// The state is made with the sheet as its parent and so is destroyed with it; the row callbacks
// can use m_state for as long as the sheet lives.
AccountSettingsModal::AccountSettingsModal(bool isLight, std::optional<QJsonObject> userData,
                                           AccountSettingsModalState::SaveAction onSave, QWidget *parent)
    : QWidget(parent), m_isLight(isLight), m_state(new AccountSettingsModalState(std::move(userData), std::move(onSave), this))
{
    setObjectName(u"driverAccountSettingsSheet"_s);
    // Filled by titledSheetColumn() with the layout below the title; the scroll area is added to
    // it further down.
    QVBoxLayout *outer = nullptr;
    QWidget *titled = AccountRows::titledSheetColumn(u"driverAccountSettingsColumn"_s, VelkaroIcons::settings,
                                                     localizedText(u"accountSettings", u"Account Settings"_s), &outer);
    auto *mine = new QVBoxLayout(this);
    mine->setContentsMargins(0, 0, 0, 0);
    mine->addWidget(titled);

    auto *scroll = new QScrollArea(titled);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 16, 0, 24);
    column->setSpacing(12);
    // The column is set on the body before this call, as QScrollArea requires; rows added to it
    // later still show because the widget is resizable.
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    // Security & Authentication
    column->addWidget(accountSettingsHeader(
        localizedText(u"securityAndAuthentication", u"Security & Authentication"_s), body));
    // Rows whose text changes are kept as members for refresh(); those with fixed texts, such as
    // the password row, stay local to the constructor.
    m_biometricRow = new VelkaroListTile(localizedText(u"biometricAuthentication", u"Biometric Authentication"_s), body);
    m_biometricRow->setObjectName(u"biometricRow"_s);
    m_biometricRow->setIcon(accountSettingsPerson, 20);
    // Holds both the switch and the no-entry sign in the place of the row's trailing view.
    // refresh() shows exactly one of the two.
    auto *trailing = new QWidget(m_biometricRow);
    auto *trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    // The false is only a starting value; the refresh() at the end of the constructor sets the
    // real one. A flick of the switch goes to the state.
    m_biometricSwitch = new VelkaroSwitch(false, [this](bool value) { m_state->_toggleBiometric(value); }, 44, trailing);
    m_biometricSwitch->setObjectName(u"biometricSwitch"_s);
    m_biometricBlocked = new VelkaroIconView(accountSettingsBlocked, 20, trailing);
    m_biometricBlocked->setObjectName(u"biometricBlocked"_s);
    trailingRow->addWidget(m_biometricSwitch);
    trailingRow->addWidget(m_biometricBlocked);
    m_biometricRow->setTrailing(trailing);
    // The tap is always connected and the condition is read at tap time, so it follows the state
    // without being connected anew. While biometricBusy() holds, a tap does nothing, just as
    // refresh() disables the switch.
    m_biometricRow->setOnTap([this] {
        // Only a usable, switched-on biometric sign-in can be tested.
        if (m_state->_biometricAvailable && m_state->_biometricEnabled && !m_state->biometricBusy())
            m_state->_testBiometric();
    });
    m_twoFactorRow = accountSettingsTile(VelkaroIcons::security,
                                         localizedText(u"twoFactorAuthentication", u"Two-Factor Authentication"_s),
                                         [this] { _show2FAModal(); }, false, body);
    m_twoFactorRow->setObjectName(u"twoFactorRow"_s);
    VelkaroListTile *passwordRow = accountSettingsTile(VelkaroIcons::lock,
                                                       localizedText(u"changePassword", u"Change Password"_s),
                                                       [this] { _showChangePasswordModal(); }, false, body);
    passwordRow->setObjectName(u"changePasswordRow"_s);
    passwordRow->setSubtitle(localizedText(u"updateYourLoginPassword", u"Update Your Login Password"_s));
    column->addWidget(accountSettingsCard({m_biometricRow, m_twoFactorRow, passwordRow}, body));

    // Account Activity
    column->addWidget(accountSettingsHeader(localizedText(u"accountActivity", u"Account Activity"_s), body));
    VelkaroListTile *historyRow = accountSettingsTile(accountSettingsHistory,
                                                      localizedText(u"loginHistory", u"Login History"_s),
                                                      [this] { _showLoginHistoryModal(); }, false, body);
    historyRow->setObjectName(u"loginHistoryRow"_s);
    historyRow->setSubtitle(localizedText(u"viewRecentAccountActivity", u"View Recent Account Activity"_s));
    column->addWidget(accountSettingsCard({historyRow}, body));

    // Waiting Time Charges
    column->addWidget(accountSettingsHeader(localizedText(u"waitingTimeCharges", u"Waiting Time Charges"_s), body));
    m_freeTimeRow = accountSettingsTile(accountSettingsTimer, localizedText(u"freeWaitingTime", u"Free Waiting Time"_s),
                                        [this] { _showFreeWaitingTimeSelector(); }, false, body);
    m_freeTimeRow->setObjectName(u"freeWaitingTimeRow"_s);
    m_rateRow = accountSettingsTile(VelkaroIcons::attachMoney, localizedText(u"rateAfterFreeTime", u"Rate After Free Time"_s),
                                    [this] { _showWaitingRateSelector(); }, false, body);
    m_rateRow->setObjectName(u"waitingRateRow"_s);
    m_waitingNote = accountSettingsNote(body);
    column->addWidget(accountSettingsCard({m_freeTimeRow, m_rateRow, m_waitingNote}, body));

    // AI Order Suggestions
    column->addWidget(accountSettingsHeader(localizedText(u"aiOrderSuggestions", u"AI Order Suggestions"_s), body));
    // This row bypasses the sheet's state: it reads and writes AppSettings directly, so it is not
    // part of what onSave sends.
    m_suggestionsRow = VelkaroListTile::toggle(accountSettingsSparkles,
                                               localizedText(u"automaticSuggestions", u"Automatic Suggestions"_s),
                                               QString(), AppSettings::instance().lastMileEnabled,
                                               [](bool value) { AppSettings::instance().setLastMileEnabled(value); }, body);
    m_suggestionsRow->setObjectName(u"aiSuggestionsRow"_s);
    m_radiusRow = VelkaroListTile::navigation(accountSettingsRadius, localizedText(u"searchRadius", u"Search Radius"_s),
                                              [this] { _showAiRadiusSelector(); }, QString(), body);
    m_radiusRow->setObjectName(u"aiRadiusRow"_s);
    VelkaroText *aiNote = accountSettingsNote(body);
    aiNote->setText(localizedText(u"aiSuggestionInfoText", u"During navigation, AI automatically suggests nearby open "
                                                          u"orders. You can place a bid directly."_s));
    column->addWidget(accountSettingsCard({m_suggestionsRow, m_radiusRow, aiNote}, body));

    // Privacy & Data
    column->addWidget(accountSettingsHeader(localizedText(u"privacyAndData", u"Privacy & Data"_s), body));
    VelkaroListTile *exportRow = accountSettingsTile(accountSettingsDownload,
                                                     localizedText(u"downloadMyData", u"Download My Data"_s), [this] {
                                                         TopNotification::info(this, u"Data export feature coming soon!"_s);
                                                     }, false, body);
    exportRow->setObjectName(u"downloadMyDataRow"_s);
    exportRow->setSubtitle(localizedText(u"exportAllYourAccountData", u"Export All Your Account Data"_s));
    VelkaroListTile *deleteRow = accountSettingsTile(VelkaroIcons::deleteIcon,
                                                     localizedText(u"deleteAccount", u"Delete Account"_s),
                                                     [this] { _showDeleteAccountConfirmation(); }, true, body);
    deleteRow->setObjectName(u"deleteAccountRow"_s);
    deleteRow->setSubtitle(localizedText(u"permanentlyDeleteYourAccount", u"Permanently Delete Your Account"_s));
    column->addWidget(accountSettingsCard({exportRow, deleteRow}, body));
    // Takes up the spare height in a tall sheet, so the cards stay at the top and keep their own
    // heights.
    column->addStretch(1);

    // Connected before start(), so nothing the state signals while starting is lost.
    connect(m_state, &AccountSettingsModalState::changed, this, &AccountSettingsModal::refresh);
    connect(m_state, &AccountSettingsModalState::notice, this, &AccountSettingsModal::showNotice);
    // The two AI rows follow the settings object; the rest follows this sheet's state.
    connect(&AppSettings::instance(), &AppSettings::changed, this, &AccountSettingsModal::refresh);
    // Needs all the rows above, as it writes to them without a check. Running it before start()
    // means the sheet opens with the state's initial values and not with blank subtitles.
    refresh();
    m_state->start();
}

void AccountSettingsModal::showNotice(NotificationType type, const QString &message, const QString &title)
{
    // An empty title is passed on as no title at all, not as a title with no text.
    TopNotification::show(this, message, type, TopNotification::defaultDuration,
                          title.isEmpty() ? std::nullopt : std::optional<QString>(title));
}

// Rewrites every changing row whichever of the two sources signalled. It only reads the state and
// the settings, so running it more often than needed changes nothing there.
void AccountSettingsModal::refresh()
{
    const AccountSettingsModalState &state = *m_state;
    // Availability is tested first: on a device without biometrics the row says so even if the
    // enabled flag is set.
    if (!state._biometricAvailable)
        m_biometricRow->setSubtitle(localizedText(u"notAvailableOnThisDevice", u"Not available on this device"_s));
    else if (state._biometricEnabled)
        m_biometricRow->setSubtitle(localizedText(u"enabledTapToTest", u"Enabled — tap to test"_s));
    else
        m_biometricRow->setSubtitle(u"Use fingerprint or face ID to unlock"_s);
    m_biometricSwitch->setVisible(state._biometricAvailable);
    // The state has the last word: if a flick of the switch did not lead to a change of
    // _biometricEnabled, the next refresh puts the switch back.
    m_biometricSwitch->setValue(state._biometricEnabled);
    m_biometricSwitch->setEnabled(!state.biometricBusy());
    m_biometricBlocked->setVisible(!state._biometricAvailable);

    m_twoFactorRow->setSubtitle(state._twoFactorEnabled
                                    ? localizedText(u"enabled", u"Enabled"_s)
                                    : localizedText(u"addExtraSecurityLayer", u"Add extra security layer"_s));
    // With 15 free minutes the row reads "15 minutes", and the note of the same card ends in "15
    // min"; both come from the one value and cannot differ.
    m_freeTimeRow->setSubtitle(QString::number(state._waitingFreeMinutes) + u' '
                               + localizedText(u"waitingFreeMinutesLabel", u"minutes"_s));
    // The amount is per hour and is formatted by AppSettings, so the row is also brought up to
    // date when the settings change.
    m_rateRow->setSubtitle(AppSettings::instance().formatCurrency(state._waitingRatePerHour) + u"/hour"_s);
    m_waitingNote->setText(localizedText(u"freeWaitingTimeQuestion", u"How long will you wait for free at pickup/delivery?"_s)
                           + u": "_s + QString::number(state._waitingFreeMinutes) + u" min"_s);

    const AppSettings &settings = AppSettings::instance();
    m_suggestionsRow->setSubtitle(settings.lastMileEnabled
                                      ? localizedText(u"aiSuggestsNearbyOrders", u"AI suggests nearby orders"_s)
                                      : localizedText(u"noAutomaticSuggestions", u"No automatic suggestions"_s));
    // The pointer is checked because a list tile need not have a switch. Setting the value here
    // keeps the switch right when the setting was changed from somewhere else.
    if (VelkaroSwitch *toggle = m_suggestionsRow->switchView())
        toggle->setValue(settings.lastMileEnabled);
    m_radiusRow->setSubtitle(settings.formatDistance(settings.aiSuggestionRadiusKm));
}
