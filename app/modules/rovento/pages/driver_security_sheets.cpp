// The smaller sheets of the driver's account and security sheet, each opened on top of it:
// the second factor's status, the password change, the login history, the two waiting-charge
// selectors, the AI search radius and the deletion's confirmation. Each draws from the account
// sheet's state and hands its outcome back to it; none keeps a request of its own.
#include "modules/rovento/pages/driver_account_settings_sheet.h"

#include "modules/ravevidi/account/account_rows.h"
#include "modules/rovento/account/driver_security_rules.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/two_factor_setup_bottom_sheet.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_icons.h"
#include "shared/widgets/velkaro_list_tile.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"
#include "shared/widgets/velkaro_theme.h"
#include "shared/widgets/velkaro_value_slider.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr VelkaroIcon securityPhone{0xe325};
constexpr VelkaroIcon securityLaptop{0xe31e};
constexpr VelkaroIcon securityDesktop{0xe30c};
constexpr VelkaroIcon securityClock{0xe8b5};
constexpr VelkaroIcon securityLocation{0xe55f};
constexpr VelkaroIcon securityCross{0xe5cd};

// The desktop case leaves the switch and shares the last return, so the function yields an icon on
// every path. Without a default label a compiler can warn when a new device kind is added and not
// handled here.
VelkaroIcon securityDeviceIcon(DriverLoginHistory::DeviceIcon icon)
{
    switch (icon) {
    case DriverLoginHistory::DeviceIcon::phone:
        return securityPhone;
    case DriverLoginHistory::DeviceIcon::laptop:
        return securityLaptop;
    case DriverLoginHistory::DeviceIcon::desktop:
        break;
    }
    return securityDesktop;
}

// Caps a sheet at a share of its window: 0.7 of a window 1000 high gives 700. Without a context
// the options keep their own default limit.
SheetOptions securitySheetHeight(const QWidget *context, double share)
{
    SheetOptions options;
    if (const QWidget *window = context ? context->window() : nullptr)
        options.maxHeight = window->height() * share;
    return options;
}

// Gives the action buttons of these sheets one width and height. The handler may be empty, for a
// button whose action has to refer to the button itself and is therefore set afterwards.
VelkaroButton *securityButton(const QString &label, std::function<void()> onPressed, bool secondary, QWidget *parent)
{
    auto *button = new VelkaroButton(label, std::move(onPressed), parent);
    button->setButtonWidth(VelkaroButton::fullWidth);
    button->setButtonHeight(48);
    button->setSecondary(secondary);
    return button;
}

VelkaroText *securityError(QWidget *parent)
{
    // The style is a function of the widget, so size and weight follow the theme's ink style while
    // the colour is replaced by red.
    auto *text = new VelkaroText(QString(), [](const QWidget *context) {
        return VelkaroText::inkStyle(12, 500)(context).withColor(AccentColors::red500);
    }, parent);
    text->setWordWrap(true);
    // Hidden until showSecurityError has a message, so an empty line takes no room under its
    // field.
    text->hide();
    return text;
}

void showSecurityError(VelkaroText *view, const std::optional<QString> &error)
{
    // Sets text and visibility together: no error clears the old message and hides the line.
    // Calling it for each field on every attempt is what removes messages that no longer apply.
    view->setText(error.value_or(QString()));
    view->setVisible(error.has_value());
}

// A sheet of options with a check mark on the chosen one (`_buildWaitingOption` rows).
struct WaitingChoice {
    QString label;
    bool selected = false;
    // Runs after the options sheet has been told to close, so it must not rely on that sheet's
    // widgets.
    std::function<void()> choose;
};
// Builds one row per choice, and a tap both chooses and closes, so there is no save button. The
// caller decides which choice is marked; nothing here checks that it is exactly one.
void showWaitingOptions(const QWidget *context, const QString &name, const QString &title, const QString &question,
                        const QList<WaitingChoice> &choices)
{
    QVBoxLayout *column = nullptr;
    QWidget *content = AccountRows::titledSheetColumn(name, securityClock, title, &column);
    VelkaroText *asked = AccountRows::text(question, 14, 400, 0.6, content);
    asked->setWordWrap(true);
    column->addWidget(asked);
    for (qsizetype i = 0; i < choices.size(); ++i) {
        const WaitingChoice &choice = choices.at(i);
        auto *row = new VelkaroListTile(choice.label, content);
        // The position is part of the name, so the third row of a sheet named `x` is `xOption2`.
        row->setObjectName(name + u"Option"_s + QString::number(i));
        if (choice.selected)
            row->setTrailing(new VelkaroIconView(VelkaroIcons::check, 16, row));
        // Copied out of the list, since the rows outlive this call while the caller's list ends
        // with it.
        const std::function<void()> choose = choice.choose;
        // Only the content pointer and the copied action are captured. The row belongs to the
        // content, so the pointer is valid whenever the row can be tapped. The sheet is told to
        // close before the action runs.
        row->setOnTap([content, choose] {
            Platform::haptics().lightImpact();
            VelkaroBottomSheet::close(content);
            choose();
        });
        column->addWidget(row);
    }
    VelkaroBottomSheet::show(context, content);
}

} // namespace

// --- the second factor ---------------------------------------------------------------------------

void AccountSettingsModal::_show2FAModal()
{
    // Read once, so icon, text and button label agree with each other. The sheet does not follow a
    // later change; it is built anew at the next opening.
    const bool enabled = m_state->_twoFactorEnabled;
    QVBoxLayout *column = nullptr;
    QWidget *content = AccountRows::titledSheetColumn(
        u"driverTwoFactorSheet"_s, VelkaroIcons::security,
        localizedText(u"twoFactorAuthentication", u"Two-Factor Authentication"_s), &column);
    auto *status = new QWidget(content);
    auto *statusRow = new QHBoxLayout(status);
    auto *icon = new VelkaroIconView(enabled ? VelkaroIcons::checkCircle : VelkaroIcons::security, 22, status);
    statusRow->addWidget(icon);
    VelkaroText *statusText = AccountRows::text(enabled ? u"2FA is enabled"_s : u"2FA is disabled"_s, 15, 600, 1, status);
    statusText->setObjectName(u"driverTwoFactorStatus"_s);
    statusRow->addWidget(statusText, 1);
    column->addWidget(new VelkaroCard(status, content));
    // The toggle acts after its own sheet has been told to close, so the account sheet is held
    // through a guarded pointer and checked before use.
    QPointer<AccountSettingsModal> self(this);
    VelkaroButton *toggle = securityButton(
        enabled ? localizedText(u"manage2FASettings", u"Manage 2FA Settings"_s)
                : localizedText(u"enableTwoFactorAuth", u"Enable Two-Factor Authentication"_s),
        [content, self] {
            // This status sheet closes before the setup sheet opens, so the two do not stack and
            // the old status is not left showing beneath.
            VelkaroBottomSheet::close(content);
            if (self)
                self->_handle2FAToggle();
        },
        false, content);
    toggle->setObjectName(u"driverTwoFactorToggle"_s);
    column->addWidget(toggle);
    VelkaroBottomSheet::show(this, content);
}

// Shows the setup sheet, waits for it to end and then loads the settings again. What the sheet
// returns is not looked at, so the reload happens whether the second factor was changed or the
// sheet was left as it was.
QCoro::Task<void> AccountSettingsModal::_handle2FAToggle()
{
    // Taken before the wait, because the account sheet can be destroyed while the setup sheet is
    // open; touching a member after that without the check would read freed memory.
    QPointer<AccountSettingsModal> self(this);
    co_await TwoFactorSetupBottomSheet::show(this, m_state->_twoFactorEnabled, m_state->twoFactorService());
    if (!self)
        co_return;
    // The new status comes from the settings as loaded, not from a guess about what the setup
    // sheet did.
    m_state->_loadSettings();
}

// --- the password --------------------------------------------------------------------------------

void AccountSettingsModal::_showChangePasswordModal()
{
    QVBoxLayout *column = nullptr;
    QWidget *content = AccountRows::titledSheetColumn(u"driverChangePasswordSheet"_s, VelkaroIcons::lock,
                                                      localizedText(u"changePassword", u"Change Password"_s), &column);
    // Adds a field and its error line directly beneath, and returns both so that the submit
    // handler can pair each message with its field. The error line is named after its field with
    // `Error` added.
    auto passwordField = [content, column](const QString &name) {
        VelkaroTextField::Options options;
        options.isPassword = true;
        options.obscureText = true;
        auto *field = new VelkaroTextField(options, content);
        field->setObjectName(name);
        column->addWidget(field);
        VelkaroText *error = securityError(content);
        error->setObjectName(name + u"Error"_s);
        column->addWidget(error);
        return std::pair{field, error};
    };
    // The order of the three calls is the order on the sheet, since each one appends to the
    // column.
    const auto [current, currentError] = passwordField(u"driverCurrentPassword"_s);
    const auto [next, nextError] = passwordField(u"driverNewPassword"_s);
    const auto [confirmation, confirmationError] = passwordField(u"driverConfirmPassword"_s);

    auto *requirements = new QWidget(content);
    auto *lines = new QVBoxLayout(requirements);
    lines->addWidget(AccountRows::text(localizedText(u"passwordRequirements", u"Password Requirements:"_s), 13, 600, 1,
                                       requirements));
    // A fixed list of the rules: the check marks are bullets and do not change as the driver
    // types. Whether a password passes is decided by DriverPasswordForm when the button is
    // pressed.
    for (const QString &line : {u"At least 8 characters long"_s,
                                localizedText(u"containsUppercaseLowercase", u"Contains uppercase and lowercase letters"_s),
                                u"Contains at least one number"_s,
                                localizedText(u"containsSpecialCharacter", u"Contains at least one special character"_s)}) {
        auto *row = new QWidget(requirements);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->addWidget(new VelkaroIconView(VelkaroIcons::check, 14, row));
        rowLayout->addWidget(AccountRows::text(line, 12, 400, 0.7, row), 1);
        lines->addWidget(row);
    }
    column->addWidget(new VelkaroCard(requirements, content));
    // Pushes the button to the bottom of the sheet when there is height to spare.
    column->addStretch(1);

    // The change is sent through the account sheet's state, which may be gone by the time the
    // button is pressed, hence the guarded pointer.
    QPointer<AccountSettingsModalState> state(m_state);
    // Created without an action, because the action refers to the button and can only be written
    // once the button exists.
    auto *submit = securityButton(localizedText(u"changePassword", u"Change Password"_s), {}, false, content);
    submit->setObjectName(u"driverChangePasswordButton"_s);
    // Copies the widget pointers and the guarded state. The fields, the error lines and the button
    // all belong to the same content, so they exist together while the button can be pressed.
    // Capturing the structured bindings this way needs C++20.
    submit->setOnPressed([=] {
        // Checks the three entries together, since the confirmation can only be judged against the
        // new password.
        const DriverPasswordForm::Errors errors
            = DriverPasswordForm::validate(current->text(), next->text(), confirmation->text());
        // All three lines are updated before the early return, so a field that has been corrected
        // loses its message even when another one still fails.
        showSecurityError(currentError, errors.current);
        showSecurityError(nextError, errors.next);
        showSecurityError(confirmationError, errors.confirmation);
        if (!errors.passes())
            return;
        submit->setLabel(u"Changing..."_s);
        submit->setOnPressed({});
        if (state)
            state->_changePassword(current->text(), next->text());
        VelkaroBottomSheet::close(content);
    });
    column->addWidget(submit);
    VelkaroBottomSheet::show(this, content, securitySheetHeight(this, 0.7));
}

// --- the login history ---------------------------------------------------------------------------

void AccountSettingsModal::_showLoginHistoryModal()
{
    QVBoxLayout *column = nullptr;
    QWidget *content = AccountRows::titledSheetColumn(u"driverLoginHistorySheet"_s, securityClock,
                                                      localizedText(u"loginHistory", u"Login History"_s), &column);
    column->addWidget(AccountRows::text(localizedText(u"recentLoginActivity", u"Recent login activity on your account"_s),
                                        13, 400, 0.6, content));
    // The list as it stands now: a load that ends later shows at the next opening.
    const QList<DriverLoginHistory::Entry> history = m_state->_loginHistory;
    // The empty view has its own way out: it needs no scroll area, and its two stretches hold icon
    // and text in the middle of the sheet.
    if (history.isEmpty()) {
        column->addStretch(1);
        auto *icon = new VelkaroIconView(securityClock, 56, content);
        column->addWidget(icon, 0, Qt::AlignHCenter);
        VelkaroText *empty = AccountRows::text(localizedText(u"noLoginHistory", u"No login history"_s), 15, 500, 0.6, content);
        empty->setObjectName(u"driverNoLoginHistory"_s);
        column->addWidget(empty, 0, Qt::AlignHCenter);
        column->addStretch(1);
        VelkaroBottomSheet::show(this, content, securitySheetHeight(this, 0.8));
        return;
    }
    auto *scroll = new QScrollArea(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Without a parent for now; the scroll area takes ownership in setWidget, after the rows have
    // been added.
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);
    // One moment for all rows, so two logins at the same time cannot get different labels because
    // the clock moved on during the loop.
    const QDateTime now = Platform::clock().now();
    for (qsizetype i = 0; i < history.size(); ++i) {
        const DriverLoginHistory::Entry &entry = history.at(i);
        auto *row = new QWidget;
        row->setObjectName(u"driverLoginHistoryRow"_s + QString::number(i));
        auto *line = new QHBoxLayout(row);
        // Icon, device label and automatic badge are all derived from the same user agent text,
        // each by its own rule in DriverLoginHistory.
        auto *icon = new VelkaroIconView(securityDeviceIcon(DriverLoginHistory::deviceIcon(entry.userAgent)), 22, row);
        icon->setObjectName(u"deviceIcon"_s);
        line->addWidget(icon);
        auto *texts = new QVBoxLayout;
        auto *head = new QHBoxLayout;
        VelkaroText *device = AccountRows::text(DriverLoginHistory::deviceLabel(entry.userAgent), 14, 600, 1, row);
        device->setObjectName(u"deviceLabel"_s);
        head->addWidget(device);
        // The badge stands directly after the device name, and the stretch that follows keeps the
        // pair at the left whether or not the badge is there.
        if (DriverLoginHistory::isAutoLogin(entry.userAgent)) {
            auto *badge = new VelkaroText(localizedText(u"autoMode", u"Auto"_s), [](const QWidget *context) {
                return VelkaroText::inkStyle(10, 700)(context).withColor(AccentColors::blue);
            }, row);
            badge->setObjectName(u"autoBadge"_s);
            head->addWidget(badge);
        }
        head->addStretch(1);
        texts->addLayout(head);
        VelkaroText *time = AccountRows::text(DriverLoginHistory::formatTimestamp(entry.loginTime, now), 12, 400, 0.6, row);
        time->setObjectName(u"loginTime"_s);
        texts->addWidget(time);
        line->addLayout(texts, 1);
        // Shown on each row without a condition, so it says nothing that differs between entries.
        auto *check = new VelkaroIconView(VelkaroIcons::checkCircle, 20, row);
        check->setColor(AccentColors::emerald);
        line->addWidget(check);
        rows->addWidget(new VelkaroCard(row, list));
    }
    // Keeps a short history at the top; without it the cards would share out the spare height of
    // the viewport.
    rows->addStretch(1);
    scroll->setWidget(list);
    // The scroll area is the part of the column that stretches, so title and caption stay put
    // while the rows move beneath them.
    column->addWidget(scroll, 1);
    VelkaroBottomSheet::show(this, content, securitySheetHeight(this, 0.8));
}

// --- waiting charges -----------------------------------------------------------------------------

void AccountSettingsModal::_showFreeWaitingTimeSelector()
{
    // The choices are carried out after this method has returned, so they reach the state through
    // a guarded pointer and do nothing once it is gone.
    QPointer<AccountSettingsModalState> state(m_state);
    QList<WaitingChoice> choices;
    // Marks the option equal to the value in the state: with 15 stored, only an option of 15 gets
    // the check. A stored value that is not among the options leaves all rows unmarked, and the
    // driver can still pick one.
    for (const int minutes : DriverAccountSettings::freeMinuteOptions())
        choices.append({DriverAccountSettings::freeMinutesLabel(minutes), minutes == m_state->_waitingFreeMinutes,
                        [state, minutes] {
                            if (state)
                                state->chooseFreeWaitingMinutes(minutes);
                        }});
    showWaitingOptions(this, u"driverFreeWaitingSheet"_s, localizedText(u"freeWaitingTime", u"Free Waiting Time"_s),
                       localizedText(u"freeWaitingTimeQuestion", u"How long will you wait for free at pickup/delivery?"_s),
                       choices);
}

void AccountSettingsModal::_showWaitingRateSelector()
{
    QPointer<AccountSettingsModalState> state(m_state);
    QList<WaitingChoice> choices;
    // The options are whole dollars and the stored rate is a double, so the comparison is exact:
    // 25 matches 25.0, while a stored 25.5 marks no row.
    for (const int dollars : DriverAccountSettings::hourlyRateOptions())
        choices.append({DriverAccountSettings::rateLabel(dollars), double(dollars) == m_state->_waitingRatePerHour,
                        [state, dollars] {
                            if (state)
                                state->chooseWaitingRate(dollars);
                        }});
    showWaitingOptions(this, u"driverWaitingRateSheet"_s, localizedText(u"hourlyWaitingRate", u"Hourly Waiting Rate"_s),
                       localizedText(u"waitingRateQuestion", u"How much per hour after free waiting time?"_s), choices);
}

// --- the AI search radius ------------------------------------------------------------------------

void AccountSettingsModal::_showAiRadiusSelector()
{
    // The unit is read once and used for the labels, the slider's range, the presets and the save,
    // so all numbers on the sheet are in the same unit even if the setting changes meanwhile.
    const bool miles = AppSettings::instance().effectiveDistanceUnit() == u"Miles"_s;
    // What the driver has picked so far, in the shown unit, and whether anything was picked at
    // all. Nothing reaches the settings before the save button is pressed.
    struct Selection {
        double working = 0;
        bool moved = false;
    };
    // Shared ownership, because slider, presets and save button all work on the same selection
    // after this method has returned; a local variable would be gone by then.
    auto selection = std::make_shared<Selection>();
    // Starts from the stored radius, which is in kilometres, turned into the value to show for the
    // chosen unit.
    selection->working = AiRadius::workingValue(AppSettings::instance().aiSuggestionRadiusKm, miles);

    QVBoxLayout *column = nullptr;
    QWidget *content = AccountRows::titledSheetColumn(u"driverAiRadiusSheet"_s, securityLocation,
                                                      localizedText(u"searchRadius", u"Search Radius"_s), &column);
    column->addWidget(AccountRows::text(localizedText(u"howFarSearchOrders", u"How far should we search for open orders?"_s),
                                        14, 400, 0.6, content));
    VelkaroText *shown = AccountRows::text(AiRadius::fmtRadius(selection->working, miles), 32, 800, 1, content);
    shown->setObjectName(u"driverAiRadiusValue"_s);
    shown->setAlignment(Qt::AlignCenter);
    column->addWidget(shown);

    const int maximum = AiRadius::sliderMaximum(miles);
    VelkaroValueSlider::Options sliderOptions;
    // Only the slider's position is clamped; the selection keeps its value. With a maximum of 50,
    // a working value of 60 puts the slider at 50 while the label shows 60 until the driver moves
    // something.
    sliderOptions.value = std::clamp(selection->working, 1.0, double(maximum));
    sliderOptions.min = 1;
    sliderOptions.max = maximum;
    // Makes each step one whole unit: from 1 to a maximum of 50 there are 49 steps.
    sliderOptions.divisions = maximum - 1;
    sliderOptions.valueFormatter = [miles](qreal value) { return AiRadius::fmtRadius(value, miles); };
    auto *slider = new VelkaroValueSlider(sliderOptions, content);
    slider->setObjectName(u"driverAiRadiusSlider"_s);
    column->addWidget(slider);
    auto *ends = new QHBoxLayout;
    // The two labels are made by the same formatter as the value itself, so the ends of the slider
    // read in the same unit and style.
    ends->addWidget(AccountRows::text(AiRadius::fmtRadius(1, miles), 11, 400, 0.5, content));
    ends->addStretch(1);
    ends->addWidget(AccountRows::text(AiRadius::fmtRadius(maximum, miles), 11, 400, 0.5, content));
    column->addLayout(ends);

    auto *presetRow = new QHBoxLayout;
    QList<VelkaroButton *> presetButtons;
    // The span only points at the numbers and is copied into a lambda that runs for as long as the
    // sheet is open, so AiRadius must return storage that outlives the sheet.
    const std::span<const int> presets = AiRadius::presets(miles);
    // Shows the chosen preset as the primary button and the others as secondary. It pairs buttons
    // and presets by index, so both must keep the same order and length.
    auto markPresets = [presets, selection](const QList<VelkaroButton *> &buttons) {
        for (qsizetype i = 0; i < buttons.size(); ++i)
            buttons.at(i)->setSecondary(!AiRadius::isPresetChosen(presets[std::size_t(i)], selection->working));
    };
    for (const int preset : presets) {
        // Made without an action, which is set further down: the action needs `choose`, and
        // `choose` needs the complete list of buttons.
        auto *button = new VelkaroButton(AiRadius::fmtRadius(preset, miles), {}, content);
        button->setObjectName(u"driverAiRadiusPreset"_s + QString::number(preset));
        presetButtons.append(button);
        presetRow->addWidget(button, 1);
    }
    // The one place where a pick takes effect: it stores the value, notes that something was
    // moved, and updates the label and the presets. It copies the list of buttons, so it must be
    // written after the loop that fills it.
    auto choose = [selection, shown, miles, markPresets, presetButtons](double value) {
        selection->working = value;
        selection->moved = true;
        shown->setText(AiRadius::fmtRadius(value, miles));
        markPresets(presetButtons);
    };
    // Rounded to a whole unit, so 7.6 from the slider is stored and shown as 8 and can match a
    // preset.
    slider->setOnChanged([choose](qreal value) { choose(std::round(value)); });
    for (qsizetype i = 0; i < presetButtons.size(); ++i) {
        const int preset = presets[std::size_t(i)];
        presetButtons.at(i)->setOnPressed([choose, slider, preset] {
            // The selection is updated first and the slider is moved after it, so label and marks
            // do not depend on the slider reporting its new value.
            choose(preset);
            slider->setValue(preset);
        });
    }
    // Marks the presets for the starting value directly. Going through `choose` would set `moved`
    // and make an untouched sheet look like a pick.
    markPresets(presetButtons);
    column->addLayout(presetRow);

    QPointer<AccountSettingsModalState> state(m_state);
    // Hands over the value with its unit and the `moved` flag, so the state can tell a real pick
    // from a save without a change. The sheet closes even when the state is gone.
    auto *save = securityButton(localizedText(u"save", u"Save"_s), [content, state, selection, miles] {
        if (state)
            state->saveAiRadius(selection->working, miles, selection->moved);
        VelkaroBottomSheet::close(content);
    }, false, content);
    save->setObjectName(u"driverAiRadiusSave"_s);
    column->addWidget(save);
    VelkaroBottomSheet::show(this, content);
}

// --- deleting the account ------------------------------------------------------------------------

void AccountSettingsModal::_showDeleteAccountConfirmation()
{
    QVBoxLayout *column = nullptr;
    QWidget *content = AccountRows::sheetColumn(u"driverDeleteAccountSheet"_s, &column);
    auto *badge = new VelkaroIconView(VelkaroIcons::warning, 32, content);
    badge->setColor(AccentColors::red500);
    column->addWidget(badge, 0, Qt::AlignHCenter);
    VelkaroText *title = AccountRows::text(localizedText(u"deleteAccountQuestion", u"Delete Account?"_s), 22, 700, 1, content);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    VelkaroText *warning = AccountRows::text(
        localizedText(u"permanentDeleteWarning",
                      u"This action is permanent and cannot be undone. All your data will be deleted from our servers."_s),
        14, 400, 0.7, content);
    warning->setAlignment(Qt::AlignCenter);
    warning->setWordWrap(true);
    column->addWidget(warning);

    VelkaroTextField::Options options;
    options.hint = localizedText(u"enterYourPasswordToConfirm", u"Enter Your Password To Confirm"_s);
    options.prefixIcon = VelkaroIcons::lock;
    // The account is deleted only with the password entered here, which goes on to the state's
    // deletion call; the sheet itself only checks that something was typed.
    options.isPassword = true;
    options.obscureText = true;
    auto *password = new VelkaroTextField(options, content);
    password->setObjectName(u"driverDeletePassword"_s);
    column->addWidget(password);

    auto *deleted = new QWidget(content);
    auto *items = new QVBoxLayout(deleted);
    items->addWidget(AccountRows::text(localizedText(u"whatWillBeDeleted", u"What will be deleted:"_s), 13, 700, 1, deleted));
    // Each pair holds the translation key and the English text used with it, so another line needs
    // one more entry here and nothing in the loop below.
    const std::pair<QStringView, QString> deletedItems[] = {
        {u"allPersonalInformation", u"All personal information"_s},
        {u"deliveryHistoryAndRecords", u"Delivery history and records"_s},
        {u"vehicleAndPaymentInfo", u"Vehicle and payment information"_s},
        {u"groupMemberships", u"Group memberships"_s},
        {u"loginCredentialsAndSettings", u"Login credentials and settings"_s},
    };
    for (const auto &[key, english] : deletedItems) {
        auto *row = new QWidget(deleted);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto *cross = new VelkaroIconView(securityCross, 14, row);
        cross->setColor(AccentColors::red500);
        line->addWidget(cross);
        line->addWidget(AccountRows::text(localizedText(key, english), 12, 400, 0.8, row), 1);
        items->addWidget(row);
    }
    column->addWidget(new VelkaroCard(deleted, content));
    column->addStretch(1);

    // Guards the account sheet. The confirmation's own content gets a second guarded pointer
    // further down, because either of the two can go away before the other.
    QPointer<AccountSettingsModal> self(this);
    // The action is set later, since it needs `deleting`, which in turn needs the cancel button
    // made below.
    auto *confirm = securityButton(localizedText(u"deleteAccount", u"Delete Account"_s), {}, false, content);
    confirm->setObjectName(u"driverConfirmDeleteAccount"_s);
    confirm->setDestructive(true);
    auto *cancel = securityButton(localizedText(u"cancel", u"Cancel"_s), [content] {
        Platform::haptics().lightImpact();
        VelkaroBottomSheet::close(content);
    }, true, content);
    cancel->setObjectName(u"driverCancelDeleteAccount"_s);
    // Switches the three controls together: while busy the field and the cancel button are
    // disabled and the confirm button shows its progress; with false all three go back. It holds
    // plain pointers, so it may be called only while the sheet exists.
    auto deleting = [password, confirm, cancel](bool busy) {
        password->setEnabledField(!busy);
        confirm->setLoading(busy);
        cancel->setEnabled(!busy);
    };
    QPointer<QWidget> sheet(content);
    confirm->setOnPressed([self, sheet, password, deleting] {
        // Both sheets must still be there: the state is reached through the first, and the fields
        // and the message belong to the second.
        if (!self || !sheet)
            return;
        // Only a blank entry is refused here; the password goes as typed.
        const QString typed = password->text();
        // The trimmed copy serves only this test. An entry of three spaces is refused, while a
        // password with a space at its end is sent with that space.
        if (typed.trimmed().isEmpty()) {
            TopNotification::error(sheet, localizedText(u"pleaseEnterYourPassword", u"Please enter your password"_s));
            return;
        }
        // Asks the state and not this sheet, so a deletion begun from an earlier confirmation also
        // blocks a second one.
        if (self->m_state->isDeleting())
            return;
        // Set before the request starts, so the controls are locked by the time the first wait
        // gives control back to the event loop.
        deleting(true);
        // The lambda captures nothing and takes everything as parameters on purpose: a coroutine
        // copies its parameters into its own frame, while captures would live in this temporary
        // lambda and be gone after the first suspension.
        [](QPointer<AccountSettingsModal> modal, QPointer<QWidget> confirmation, QString entered,
           std::function<void(bool)> busy) -> QCoro::Task<void> {
            // Looked up before the wait, while the account sheet is known to exist; afterwards
            // there may be no widget left to start the search from.
            Navigator *root = Navigator::rootOf(modal);
            QPointer<Navigator> navigator(root);
            // From here on both sheets and the navigator may have been destroyed, so each guarded
            // pointer is tested again before it is used.
            const AccountSettingsModalState::Deletion outcome = co_await modal->m_state->_deleteAccount(entered);
            // Any outcome other than a finished deletion leaves the account sheet open and unlocks
            // the confirmation, with the typed password still in the field for another try.
            if (outcome != AccountSettingsModalState::Deletion::deleted) {
                if (confirmation)
                    busy(false);
                co_return;
            }
            // Closed from the top down, the confirmation first and then the account sheet it lies
            // on, before the route beneath them is replaced.
            if (confirmation)
                VelkaroBottomSheet::close(confirmation);
            if (modal)
                VelkaroBottomSheet::close(modal);
            // Removes all earlier pages, so going back from the login page cannot lead into the
            // pages of the deleted account.
            if (navigator)
                navigator->pushNamedAndRemoveAll(u"/login"_s);
        }(self, sheet, typed, deleting);
    });
    column->addWidget(confirm);
    column->addWidget(cancel);
    VelkaroBottomSheet::show(this, content, securitySheetHeight(this, 0.9));
}
