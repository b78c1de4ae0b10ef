/*
 * Builds two bottom sheets from shared row helpers: the security sheet with its switches and
 * links, and the form that turns the second factor on. A tap goes out through a callback to
 * SecuritySettingsState; the result comes back as a changed signal from that object or from the
 * page state, and each switch then reads its value again. The rows therefore hold no setting of
 * their own. Callbacks that can outlive a widget or state object hold it in a QPointer and test it
 * before use. Opening either sheet hides the navigation, and its close continuation shows it
 * again.
 */
#include "modules/ravevidi/settings/security_settings_sheet.h"

#include "modules/ravevidi/account/account_icons.h"
#include "modules/ravevidi/account/account_page_sections.h"
#include "modules/ravevidi/account/account_rows.h"
#include "modules/ravevidi/pages/ravevidi_account_page.h"
#include "modules/ravevidi/settings/account_sheets.h"
#include "modules/ravevidi/settings/security_rules.h"
#include "platform/clock.h"
#include "shared/widgets/drag_handle.h"
#include "modules/ravevidi/settings/security_settings_state.h"
#include "modules/ravevidi/settings/settings_icons.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/navigation/navigation_visibility.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_switch.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// The six digits after the alpha byte are red 0x34, green 0xC7 and blue 0x59, so 52, 199, 89. It
// marks the icon of a switch that is on.
const QColor onGreen(0xFF34C759u);


// The row's box: corners 20, a faint wash of the ink (of red for a destructive link).
AccountRows::FilledBox *rowBox(bool destructive, QWidget *parent)
{
    // The fill is handed over as a function of the widget and not as a finished colour, because
    // the ink has to be looked up for the widget being painted. The red is fixed, but at 0.08 it
    // gets twice the strength of the ink's 0.04.
    return new AccountRows::FilledBox([destructive](const QWidget *c) {
        return destructive ? VelkaroTheme::withAlpha(QColor(0xFFFF3B30u), 0.08) : VelkaroTheme::inkAt(c, 0.04);
    }, 20, parent);
}

// Icon, title over subtitle; the caller adds the end of the row.
QHBoxLayout *rowContent(QWidget *box, VelkaroIconView **icon, VelkaroIcon glyph, const QString &title,
                        const QString &subtitle, bool destructive)
{
    // The layout is installed on `box` itself, so `box` must not have a layout yet. The icon goes
    // back through `icon` because the callers colour it differently: a toggle recolours it on each
    // refresh, a link row sets it once.
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);
    *icon = new VelkaroIconView(glyph, 22, box);
    row->addWidget(*icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    VelkaroText *titleText = new VelkaroText(title, [destructive](const QWidget *c) {
        return VelkaroTextStyle{16, 600, 0, destructive ? QColor(0xFFFF3B30u) : VelkaroTheme::inkAt(c, 1)};
    }, box);
    titleText->setObjectName(u"rowTitle"_s);
    titleText->setMinimumWidth(0);
    texts->addWidget(titleText);
    VelkaroText *subtitleText = AccountRows::text(subtitle, 13, 400, 0.5, box);
    subtitleText->setObjectName(u"rowSubtitle"_s);
    subtitleText->setMinimumWidth(0);
    texts->addWidget(subtitleText);
    // The stretch of 1 gives the texts all spare width, which pushes whatever the caller appends
    // to the returned row against the right edge.
    row->addLayout(texts, 1);
    if (destructive)
        (*icon)->setColor(QColor(0xFFFF3B30u));
    return row;
}

// A switch row: the switch shows `value()` and hands the negated value to `onChange`; a
// spinner takes its place while `busy()`.
class SecurityToggle final : public QWidget {
public:
    // `value` and `busy` are kept and asked again on each refresh, while `onChange` moves into the
    // switch's own callback. The constructor does not call refresh(), so the row shows off and no
    // spinner until the owner refreshes it.
    SecurityToggle(const QString &name, VelkaroIcon glyph, const QString &title, const QString &subtitle,
                   std::function<bool()> value, std::function<bool()> busy, std::function<void(bool)> onChange,
                   QWidget *parent)
        : QWidget(parent), m_value(std::move(value)), m_busy(std::move(busy))
    {
        setObjectName(name);
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        AccountRows::FilledBox *box = rowBox(false, this);
        outer->addWidget(box);
        QHBoxLayout *row = rowContent(box, &m_icon, glyph, title, subtitle, false);
        auto *end = new QWidget(box);
        // A fixed 48 by 28 slot holds both the switch (40) and the spinner (18), so the texts
        // beside it do not shift when one replaces the other.
        end->setFixedSize(48, 28);
        m_end = new QStackedLayout(end);
        // `change` usually starts a coroutine and returns at its first wait, before anything is
        // saved. The refresh that follows then puts the switch back to the stored value; it moves
        // for good when a later changed signal brings the new one. Without this refresh a refused
        // change would leave the switch in the tapped position.
        m_switch = new VelkaroSwitch(false, [this, change = std::move(onChange)](bool on) {
            change(on);
            refresh();   // the switch follows the profile, not the tap
        }, 40, end);
        m_switch->setObjectName(u"switch"_s);
        // The order of the two addWidget calls matters: the switch becomes page 0 and the spinner
        // page 1, the numbers refresh() selects by.
        m_end->addWidget(m_switch);
        auto *spinner = new PenviraLoadingIndicator(18, end);
        spinner->setObjectName(u"spinner"_s);
        m_end->addWidget(spinner);
        row->addWidget(end);
    }

    void refresh()
    {
        // The value is read once, so that switch and icon agree within one refresh. With the flag
        // on the icon turns green; with it off it takes the ink at 0.5.
        const bool on = m_value();
        m_switch->setValue(on);
        m_icon->setColorRole([on](const QWidget *c) { return on ? onGreen : VelkaroTheme::inkAt(c, 0.5); });
        m_end->setCurrentIndex(m_busy() ? 1 : 0);
    }

private:
    // Both functions are called long after construction, so what they capture must guard itself.
    // The sheet passes lambdas that hold QPointers and answer false once their object is gone.
    std::function<bool()> m_value;
    std::function<bool()> m_busy;
    VelkaroIconView *m_icon = nullptr;
    QStackedLayout *m_end;
    VelkaroSwitch *m_switch;
};

// A link row: the whole row answers a tap (light haptic, then `onTap`).
VelkaroTap *actionItem(const QString &name, VelkaroIcon glyph, const QString &title, const QString &subtitle,
                       std::function<void()> onTap, QWidget *parent, bool isDestructive = false)
{
    // The tap area is created empty because the box needs it as parent; setChild() further down
    // then makes the box its content.
    auto *tap = new VelkaroTap(nullptr, parent);
    tap->setObjectName(name);
    AccountRows::FilledBox *box = rowBox(isDestructive, tap);
    VelkaroIconView *icon = nullptr;
    QHBoxLayout *row = rowContent(box, &icon, glyph, title, subtitle, isDestructive);
    // A destructive row already has its red icon from rowContent(), so only the other rows get the
    // ink here.
    if (!isDestructive)
        icon->setColorRole([](const QWidget *c) { return VelkaroTheme::inkAt(c, 0.7); });
    auto *chevron = new VelkaroIconView(VelkaroIcons::chevronRight, 20, box);
    chevron->setColorRole([](const QWidget *c) { return VelkaroTheme::inkAt(c, 0.3); });
    row->addWidget(chevron);
    tap->setChild(box);
    // The radius equals the 20 of rowBox(), so the tap area and the painted box have the same
    // corners.
    tap->setBorderRadius(20);
    // The haptic comes before the action, so the owner feels the tap even when `onTap` finds its
    // target gone and does nothing.
    tap->setOnTap([onTap = std::move(onTap)] {
        Platform::haptics().lightImpact();
        onTap();
    });
    return tap;
}

// The label above a group of rows. `danger` swaps the half-strength ink for red at 0.8; size and
// weight stay the same, so the headings line up.
VelkaroText *groupLabel(const QString &label, QWidget *parent, bool danger = false)
{
    return new VelkaroText(label, [danger](const QWidget *c) {
        return VelkaroTextStyle{14, 600, 0, danger ? VelkaroTheme::withAlpha(QColor(0xFFFF3B30u), 0.8) : VelkaroTheme::inkAt(c, 0.5)};
    }, parent);
}

// The content of the security sheet. It owns its rows as child widgets and borrows the page and
// its state; the toggles are also kept in a list so that one signal can refresh them together.
class SecuritySettingsSheet final : public QWidget {
public:
    explicit SecuritySettingsSheet(RavevidiAccountPage &page)
        : m_page(&page), m_state(page.state())
    {
        setObjectName(u"securitySettingsSheet"_s);
        // The part belongs to the page state and not to this sheet, so a save or a biometric test
        // that is under way goes on when the sheet is closed.
        SecuritySettingsState &security = m_state->part<SecuritySettingsState>();
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 24);
        column->setSpacing(12);
        column->addWidget(new DragHandle(this));
        column->addWidget(AccountRows::sheetTitle(AccountIcons::shield, localizedText(u"security", u"Security"_s), this));
        column->addSpacing(8);
        column->addWidget(groupLabel(localizedText(u"authentication", u"Authentication"_s), this));

        QPointer<RavevidiAccountPageState> state(m_state);
        QPointer<SecuritySettingsState> securityGuard(&security);
        // Makes a reader for one profile flag. It keeps the bare `key` pointer and not a copy of
        // the text, so pass a string literal, which lives as long as the program. Without a page
        // state or a loaded profile the flag reads as off.
        auto flag = [state](const char16_t *key) {
            return [state, key] { return state && state->_userData && state->_userData->flagOn(QStringView(key)); };
        };
        // The three toggles share this one condition, so a biometric test replaces all of the
        // switches by spinners, not just its own.
        auto busy = [securityGuard] { return securityGuard && securityGuard->_biometricProcessing; };
        QPointer<SecuritySettingsSheet> self(this);
        // The two directions differ. Switching on saves nothing yet: it opens the set-up form, and
        // the switch falls back to off until the code has been saved. Switching off starts
        // _disable2FA() straight away.
        m_toggles << new SecurityToggle(u"twoFactorToggle"_s, SettingsIcons::enhancedEncryption,
                                        localizedText(u"twoFactorAuthentication", u"Two-Factor Authentication"_s),
                                        localizedText(u"extraLayerSecurity", u"Extra layer of security"_s), flag(u"has_2fa_enabled"), busy,
                                        [self, securityGuard](bool on) {
                                            if (!self || !securityGuard)
                                                return;
                                            if (on)
                                                SecuritySheets::show2FASetup(self, *securityGuard);
                                            else
                                                securityGuard->_disable2FA();
                                        }, this);
        m_toggles << new SecurityToggle(u"biometricToggle"_s, SettingsIcons::thumbUp,
                                        localizedText(u"biometricAuthentication", u"Biometric Authentication"_s),
                                        localizedText(u"fingerprintOrFace", u"Fingerprint or face recognition"_s), flag(u"biometric_enabled"),
                                        busy, [securityGuard](bool on) {
                                            if (securityGuard)
                                                securityGuard->_toggleBiometric(on);
                                        }, this);
        // Uses the same profile flag as the login-notice switch of the privacy section, but
        // through the method that needs no stored token and has shorter texts.
        m_toggles << new SecurityToggle(u"loginNoticeToggle"_s, VelkaroIcons::notifications,
                                        localizedText(u"loginNotifications", u"Login Notifications"_s),
                                        localizedText(u"getNotifiedNewSignIns", u"Get notified on new sign-ins"_s), flag(u"notifications_login"),
                                        busy, [securityGuard](bool on) {
                                            if (securityGuard)
                                                securityGuard->_toggleLoginNotifications(on);
                                        }, this);
        for (SecurityToggle *toggle : std::as_const(m_toggles))
            column->addWidget(toggle);

        column->addSpacing(8);
        column->addWidget(groupLabel(localizedText(u"accountSection", u"Account"_s), this));
        // The link handlers test both the sheet, which serves as context for the next sheet, and
        // the page state, which supplies the data. If either has gone the tap does nothing more.
        column->addWidget(actionItem(u"activeSessionsRow"_s, SettingsIcons::laptop, localizedText(u"activeSessions", u"Active Sessions"_s),
                                     localizedText(u"manageSignedIn", u"Manage where you're signed in"_s), [self, state] {
                                         if (self && state)
                                             AccountSheetsView::showActiveSessions(self, *state);
                                     }, this));
        column->addWidget(actionItem(u"loginHistoryRow"_s, SettingsIcons::history, localizedText(u"loginHistory", u"Login History"_s),
                                     localizedText(u"viewRecentActivity", u"View recent activity"_s), [self, state] {
                                         if (self && state)
                                             AccountSheetsView::showLoginHistory(self, *state);
                                     }, this));
        column->addSpacing(8);
        column->addWidget(groupLabel(localizedText(u"dangerZone", u"Danger Zone"_s), this, true));
        // This link needs the page itself and not just its state, hence the check of `m_page` on
        // top of the one for the sheet.
        column->addWidget(actionItem(u"deleteAccountRow"_s, VelkaroIcons::deleteIcon, localizedText(u"deleteAccount", u"Delete Account"_s),
                                     localizedText(u"deleteAccount", u"Delete Account"_s), [self] {
                                         if (self && self->m_page)
                                             AccountSheetsView::showDeleteAccount(self, *self->m_page);
                                     }, this, true));
        column->addStretch(1);

        // Two sources are needed: the page state reports new profile values, while the security
        // state reports the start and end of a biometric test. With the first alone the spinner
        // would neither appear nor go away on time.
        connect(m_state, &RavevidiAccountPageState::changed, this, &SecuritySettingsSheet::refresh);
        connect(&security, &SecuritySettingsState::changed, this, &SecuritySettingsSheet::refresh);
        // The switches were built as off, so this first refresh is what brings them to the
        // profile's values. It has to come after the toggles are in the list.
        refresh();
    }

private:
    void refresh()
    {
        for (SecurityToggle *toggle : std::as_const(m_toggles))
            toggle->refresh();
    }

    // Guarded, since the account deletion row uses the page on a later tap.
    QPointer<RavevidiAccountPage> m_page;
    RavevidiAccountPageState *m_state;
    // Holds the toggles for refreshing; their lifetime comes from being child widgets of the
    // sheet.
    QList<SecurityToggle *> m_toggles;
};

// The press handler is left empty here, so a button does nothing until the caller sets one with
// setOnPressed().
VelkaroButton *securitySheetButton(const QString &name, const QString &label, QWidget *parent, bool secondary)
{
    auto *button = new VelkaroButton(label, {}, parent);
    button->setObjectName(name);
    button->setButtonWidth(VelkaroButton::fullWidth);
    button->setButtonHeight(48);
    button->setSecondary(secondary);
    return button;
}

// Runs one attempt of the set-up form. The pointers are taken by value and so live in the
// coroutine, which goes on after the button's handler has returned. A failure needs no message
// here, as _enable2FA() has already announced it.
QCoro::Task<void> enable2FA(QPointer<QWidget> sheet, QPointer<SecuritySettingsState> security, QPointer<VelkaroTextField> code,
                            QPointer<VelkaroTextField> password)
{
    if (!security || !code || !password)
        co_return;
    // Both entries are copied before the wait: the fields can be edited or destroyed while the
    // backend is answering, and the attempt must go on with what was typed at the press.
    const QString typedCode = code->text();
    const QString typedPassword = password->text();
    const bool saved = co_await security->_enable2FA(typedCode, typedPassword);
    // After a failure the form stays open with its entries, so the owner can correct one and press
    // again. If the form was closed meanwhile, there is nothing left to close.
    if (!saved || !sheet)
        co_return;
    VelkaroBottomSheet::close(sheet);
    // The entries are dropped once the sheet has gone.
    QTimer::singleShot(Platform::clock().scaled(std::chrono::milliseconds(100)), sheet, [code, password] {
        if (code)
            code->setText(QString());
        if (password)
            password->setText(QString());
    });
}

} // namespace

namespace SecuritySheets {

void showSecuritySettings(RavevidiAccountPage &page)
{
    RavevidiAccountPageState *state = page.state();
    // The flag in the page state is what prevents a second copy: a repeated tap or a second caller
    // returns here before anything is built or hidden.
    if (state->_isSecuritySettingsOpen)
        return;
    // The payment flag is cleared before the security flag is set, so the page does not have both
    // marked open.
    if (state->_isPaymentSettingsOpen)
        state->setSheetOpen(RavevidiAccountPageState::Sheet::paymentSettings, false);
    // Marked open before the sheet is shown, so that a call arriving while it opens already meets
    // the check above.
    state->setSheetOpen(RavevidiAccountPageState::Sheet::securitySettings, true);
    NavigationVisibility::hide();
    SheetOptions options;
    options.maxHeight = page.window()->height();
    QPointer<RavevidiAccountPageState> target(state);
    // The continuation runs when the sheet closes and undoes the two steps taken before opening:
    // the flag and the hidden navigation. The navigation call stands outside the check because it
    // does not depend on the page state.
    VelkaroBottomSheet::show(&page, new SecuritySettingsSheet(page), options).then(state, [target](const QVariant &) {
        if (target)
            target->setSheetOpen(RavevidiAccountPageState::Sheet::securitySettings, false);
        NavigationVisibility::show();
    });
}

void show2FASetup(const QWidget *context, SecuritySettingsState &security)
{
    // Created without a parent and handed to the bottom sheet at the end. The fields and buttons
    // are its children and live as long as it does.
    auto *content = new QWidget;
    content->setObjectName(u"twoFactorSetupSheet"_s);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(12);
    column->addWidget(new DragHandle(content));
    column->addWidget(AccountRows::sheetTitle(AccountIcons::shield, localizedText(u"enable2FA", u"Enable 2FA"_s), content));
    VelkaroText *intro = AccountRows::text(localizedText(u"addExtraLayerSecurity", u"Add an extra layer of security to your account."_s),
                                           15, 400, 0.5, content);
    intro->setWordWrap(true);
    column->addWidget(intro);
    column->addWidget(AccountRows::text(localizedText(u"twoFACode", u"2FA Code (8 digits)"_s), 14, 600, 0.5, content));

    // The code is a secret like the password: masked, never filled in.
    VelkaroTextField::Options codeOptions;
    // The sample has eight digits, in line with the label above; the limit itself comes from
    // SecurityRules, so a new length means changing hint and label too.
    codeOptions.hint = u"12345678"_s;
    codeOptions.keyboardType = VelkaroTextField::KeyboardType::Number;
    codeOptions.maxLength = int(SecurityRules::secondFactorCodeLength);
    codeOptions.counterText = QString();
    codeOptions.obscureText = true;
    codeOptions.isPassword = true;
    codeOptions.style = [](const QWidget *c) { return VelkaroTextStyle{18, 600, 4, VelkaroTheme::inkAt(c, 1)}; };
    auto *code = new VelkaroTextField(codeOptions, content);
    code->setObjectName(u"twoFactorCodeField"_s);
    column->addWidget(code);
    column->addWidget(AccountRows::text(localizedText(u"confirmPassword", u"Confirm Password"_s), 14, 600, 0.5, content));
    VelkaroTextField *password = VelkaroTextField::password(localizedText(u"enterPassword", u"Enter your password"_s), {}, content);
    password->setObjectName(u"twoFactorPasswordField"_s);
    column->addWidget(password);
    column->addSpacing(12);

    // The guards are for the enable handler, whose work waits for the backend and can outlast the
    // form, its fields and the security state.
    QPointer<QWidget> sheet(content);
    QPointer<SecuritySettingsState> target(&security);
    QPointer<VelkaroTextField> codeGuard(code);
    QPointer<VelkaroTextField> passwordGuard(password);
    VelkaroButton *enable = securitySheetButton(u"enable2FAButton"_s, localizedText(u"enable2FA", u"Enable 2FA"_s), content, false);
    // The task is started and not awaited. A QCoro task runs at once up to its first wait and
    // carries on by itself afterwards, so the handler returns without blocking the interface.
    enable->setOnPressed([sheet, target, codeGuard, passwordGuard] {
        Platform::haptics().lightImpact();
        enable2FA(sheet, target, codeGuard, passwordGuard);
    });
    column->addWidget(enable);
    VelkaroButton *cancel = securitySheetButton(u"cancel2FAButton"_s, localizedText(u"cancel", u"Cancel"_s), content, true);
    // The plain pointer is enough here: the button is a child of `content`, so it cannot be
    // pressed once the form is destroyed. Cancelling sends nothing to the backend.
    cancel->setOnPressed([content] {
        Platform::haptics().lightImpact();
        VelkaroBottomSheet::close(content);
    });
    column->addWidget(cancel);

    NavigationVisibility::hide();
    SheetOptions options;
    // Caps the form at 70 percent of the window, for example 560 for a window 800 high. With a
    // null context the default limit of SheetOptions stays.
    if (const QWidget *window = context ? context->window() : nullptr)
        options.maxHeight = 0.7 * window->height();
    VelkaroBottomSheet::show(context, content, options).then(&security, [](const QVariant &) { NavigationVisibility::show(); });
}

} // namespace SecuritySheets

namespace {
// A constant at namespace scope whose constructor runs while the program starts. It links the
// sheet's entry to the function above, so the entry has to stay in step with the function's
// signature.
const AccountSheetRegistration securitySheet(AccountSheets::securitySettings, SecuritySheets::showSecuritySettings);
} // namespace
