// The three sections of the account page that lead into the merchant's settings: "Settings"
// (password, security, payments), "Privacy" (the second factor and biometric sign-in at a
// glance, login notices and the newsletter) and "Account" (app settings, sign-out), and the
// sign-out sheet.
#include "modules/ravevidi/account/account_icons.h"
#include "modules/ravevidi/account/account_page_sections.h"
#include "modules/ravevidi/account/account_rows.h"
#include "modules/ravevidi/account/account_section_view.h"
#include "modules/ravevidi/pages/ravevidi_account_page.h"
#include "modules/ravevidi/settings/account_management_state.h"
#include "modules/ravevidi/settings/account_sheets.h"
#include "modules/ravevidi/settings/security_settings_state.h"
#include "modules/ravevidi/settings/settings_icons.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/navigation/navigation_visibility.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_divider.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_list_tile.h"
#include "shared/widgets/velkaro_section_header.h"
#include "shared/widgets/velkaro_switch.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// A section: its header over its cards, nothing at the sides.
QVBoxLayout *sectionColumn(QWidget *section, const QString &title)
{
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Both sections pass an empty title and set the real one in `refresh()`, so the header's text
    // is written in one place.
    column->addWidget(new VelkaroSectionHeader(title, QMarginsF(0, 0, 0, 0), section));
    return column;
}

// Returns the rows' widget without a parent; the caller fills it through `layout` and then hands
// it to a `VelkaroCard`. Spacing is 0, so rows and dividers touch and the lines show no gaps
// around them.
QWidget *cardColumn(QVBoxLayout **layout)
{
    auto *rows = new QWidget;
    *layout = new QVBoxLayout(rows);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(0);
    return rows;
}

// One row that opens another part's sheet: a navigation row, or a destructive one.
struct AccountOption {
    // This and the two keys are bare pointers that the section keeps for its whole life, so they
    // must point to text that lasts as long, such as string literals.
    const char16_t *name;
    VelkaroIcon icon;
    const char16_t *titleKey;
    // The English text given to `localizedText` together with `titleKey`; `subtitle` goes with
    // `subtitleKey` in the same way.
    QString title;
    const char16_t *subtitleKey;
    QString subtitle;
    // The key passed to the page's `openSheet`, one of the `AccountSheets` names.
    QString sheet;
    // Picks the destructive tile over the navigation one. It comes last with a default, so
    // ordinary rows leave it out of their braces.
    bool isDestructive = false;
};

// A header over one card of option rows, divided by lines; texts follow the language.
class OptionsSection final : public AccountSectionView {
public:
    // Builds every widget once with empty texts and leaves the wording to `refresh()`, so a change
    // of language rewrites the tiles instead of rebuilding them.
    OptionsSection(RavevidiAccountPage &page, const QString &name, const char16_t *titleKey, QString title,
                   QList<AccountOption> options)
        : AccountSectionView(page), m_titleKey(titleKey), m_title(std::move(title)), m_options(std::move(options))
    {
        setObjectName(name);
        QVBoxLayout *column = sectionColumn(this, QString());
        // `sectionColumn` returns the layout and not the header, so the header is looked up among
        // the children. At this point it is the only one of its type, which makes the search
        // unambiguous.
        m_header = findChild<VelkaroSectionHeader *>();
        QVBoxLayout *rows = nullptr;
        QWidget *card = cardColumn(&rows);
        // Goes over the member because `options` was moved from in the initialiser list.
        // `std::as_const` keeps the loop from detaching the shared list.
        for (const AccountOption &option : std::as_const(m_options)) {
            // `m_rows` is empty for the first option only, so lines fall between rows and not
            // above the first: three options give two dividers.
            if (!m_rows.isEmpty())
                rows->addWidget(new VelkaroDivider(card));
            // The handler gets its own copy of the key and so does not depend on the list element
            // it came from.
            const QString sheet = option.sheet;
            auto open = [this, sheet] {
                // The page is asked for at the moment of the press and not kept from construction,
                // so a press without a page does nothing.
                if (this->page())
                    this->page()->openSheet(sheet);
            };
            VelkaroListTile *row = option.isDestructive ? VelkaroListTile::destructive(option.icon, QString(), open, QString())
                                                        : VelkaroListTile::navigation(option.icon, QString(), open, QString());
            row->setObjectName(QString::fromUtf16(option.name));
            rows->addWidget(row);
            // Appended once per option and in the same order, which lets `refresh()` match row and
            // option by index.
            m_rows << row;
        }
        column->addWidget(new VelkaroCard(card, this));
        // Has to come last, since it uses `m_header` and the rows. Called from the constructor, it
        // runs this class's own version.
        refresh();
    }

private:
    void refresh() override
    {
        m_header->setTitle(localizedText(m_titleKey, m_title));
        // Row i takes its texts from option i; the two lists are filled together in the
        // constructor and must stay equally long and in the same order.
        for (qsizetype i = 0; i < m_rows.size(); ++i) {
            m_rows[i]->setTitle(localizedText(m_options[i].titleKey, m_options[i].title));
            m_rows[i]->setSubtitle(localizedText(m_options[i].subtitleKey, m_options[i].subtitle));
        }
    }

    const char16_t *m_titleKey;
    QString m_title;
    QList<AccountOption> m_options;
    VelkaroSectionHeader *m_header = nullptr;
    QList<VelkaroListTile *> m_rows;
};

// The rows appear in the order of this list, and each one opens the sheet named by its last entry.
QWidget *buildAccountSettingsSection(RavevidiAccountPage &page)
{
    return new OptionsSection(page, u"accountSettingsSection"_s, u"settings", u"Settings"_s,
                              {{u"changePasswordRow", VelkaroIcons::lock, u"changePassword", u"Change Password"_s,
                                u"updateAccountPassword", u"Update your account password"_s, AccountSheets::changePassword},
                               {u"securitySettingsRow", AccountIcons::shield, u"securitySettings", u"Security Settings"_s,
                                u"twoFactorBiometrics", u"Two-factor authentication, biometrics"_s, AccountSheets::securitySettings},
                               {u"paymentSettingsRow", VelkaroIcons::creditCard, u"paymentSettings", u"Payment Settings"_s,
                                u"bankDetailsPaymentMethods", u"Bank details, payment methods"_s, AccountSheets::paymentSettings}});
}

// The closing `true` on the sign-out row sets `isDestructive`; the row still just opens a sheet,
// and the sign-out waits for the confirmation there.
QWidget *buildAccountManagementSection(RavevidiAccountPage &page)
{
    return new OptionsSection(page, u"accountManagementSection"_s, u"account", u"Account"_s,
                              {{u"appSettingsRow", VelkaroIcons::settings, u"appSettings", u"App Settings"_s,
                                u"customizeAppSettings", u"Customize appearance, language, and preferences"_s,
                                AccountSheets::appSettings},
                               {u"signOutRow", VelkaroIcons::logout, u"signOut", u"Sign Out"_s, u"signOutDesc",
                                u"Sign out from your business account"_s, AccountSheets::signOut, true}});
}

// Shows two cards: facts that can only be read here, and switches that pass a change on to
// `SecuritySettingsState`. What both display comes from the page state's `_userData` in
// `refresh()`; the section keeps no copy of the flags.
class SecurityPrivacySection final : public AccountSectionView {
public:
    explicit SecurityPrivacySection(RavevidiAccountPage &page)
        : AccountSectionView(page)
    {
        setObjectName(u"securityPrivacySection"_s);
        QVBoxLayout *column = sectionColumn(this, QString());
        m_header = findChild<VelkaroSectionHeader *>();

        QVBoxLayout *facts = nullptr;
        QWidget *factCard = cardColumn(&facts);
        // Title and value start empty and are filled by `refresh()` at the end of the constructor.
        m_twoFactor = AccountRows::infoRow(QString(), QString(), AccountIcons::shield, factCard);
        m_twoFactor->setObjectName(u"twoFactorInfoRow"_s);
        facts->addWidget(m_twoFactor);
        facts->addWidget(new VelkaroDivider(factCard));
        m_biometric = AccountRows::infoRow(QString(), QString(), VelkaroIcons::fingerprint, factCard);
        m_biometric->setObjectName(u"biometricInfoRow"_s);
        facts->addWidget(m_biometric);
        column->addWidget(new VelkaroCard(factCard, this));

        QVBoxLayout *switches = nullptr;
        QWidget *switchCard = cardColumn(&switches);
        // The switch handlers hold the state weakly, so a toggle that comes after the state is
        // gone is ignored.
        QPointer<RavevidiAccountPageState> target(state());
        // The `false` is a starting position; `refresh()` sets the switch from the stored flag
        // before the constructor ends.
        m_loginNotices = VelkaroListTile::toggle(SettingsIcons::login, QString(), QString(), false, [target](bool on) {
            if (target)
                target->part<SecuritySettingsState>()._toggleLoginNotificationsInPrivacy(on);
        }, switchCard);
        m_loginNotices->setObjectName(u"loginNotificationsToggle"_s);
        switches->addWidget(m_loginNotices);
        // Kept as a member, unlike the divider of the first card, because it has to be hidden
        // along with the newsletter row.
        m_newsletterDivider = new VelkaroDivider(switchCard);
        switches->addWidget(m_newsletterDivider);
        m_newsletter = VelkaroListTile::toggle(VelkaroIcons::email, QString(), QString(), false, [target](bool on) {
            if (target)
                target->part<SecuritySettingsState>()._toggleNewsletterSubscription(on);
        }, switchCard);
        m_newsletter->setObjectName(u"newsletterToggle"_s);
        switches->addWidget(m_newsletter);
        column->addWidget(new VelkaroCard(switchCard, this));
        refresh();
    }

private:
    void refresh() override
    {
        // Without a state the tiles keep the texts and positions they had, which right after
        // construction means empty and off.
        RavevidiAccountPageState *page = state();
        if (!page)
            return;
        m_header->setTitle(localizedText(u"privacy", u"Privacy"_s));
        // Answers false while no user data is loaded, so the facts then read "Off" and "Disabled"
        // and both switches stand at off.
        const auto flag = [page](QStringView key) { return page->_userData && page->_userData->flagOn(key); };
        m_twoFactor->setTitle(localizedText(u"twoFA", u"2FA"_s));
        m_twoFactor->setSubtitle(flag(u"has_2fa_enabled") ? localizedText(u"on", u"On"_s) : localizedText(u"off", u"Off"_s));
        m_biometric->setTitle(localizedText(u"biometricLogin", u"Biometric Login"_s));
        m_biometric->setSubtitle(flag(u"biometric_enabled") ? localizedText(u"enabled", u"Enabled"_s)
                                                            : localizedText(u"disabled", u"Disabled"_s));
        m_loginNotices->setTitle(localizedText(u"loginNotifications", u"Login Notifications"_s));
        m_loginNotices->setSubtitle(localizedText(u"loginNotificationsDesc", u"Get notified when someone logs into your account"_s));
        // Overwrites the position the switch has with the stored flag, so a toggle that did not
        // reach `_userData` jumps back at the next refresh.
        m_loginNotices->switchView()->setValue(flag(u"notifications_login"));
        m_newsletter->setTitle(localizedText(u"newsletterSubscription", u"Newsletter Subscription"_s));
        m_newsletter->setSubtitle(localizedText(u"newsletterDesc", u"Receive updates and promotional emails"_s));
        m_newsletter->switchView()->setValue(flag(u"notifications_newsletter"));
        // Offered only where the backend says it keeps the choice.
        const bool offersNewsletter = page->_userData && page->_userData->isTrue(u"supportsNewsletterPrefs");
        // Hidden as well while there is no user data. Row and divider go together; otherwise a
        // line would remain under the login notices with nothing below it.
        m_newsletter->setVisible(offersNewsletter);
        m_newsletterDivider->setVisible(offersNewsletter);
    }

    VelkaroSectionHeader *m_header = nullptr;
    // This pointer and the four after it have no initial value. The constructor sets them all
    // before it calls `refresh()`, which uses them unchecked, and a new tile has to keep to that
    // order.
    VelkaroListTile *m_twoFactor;
    VelkaroListTile *m_biometric;
    VelkaroListTile *m_loginNotices;
    VelkaroDivider *m_newsletterDivider;
    VelkaroListTile *m_newsletter;
};

// Takes the weak pointer by value, so the coroutine has its own copy once the press handler that
// started it is gone.
QCoro::Task<void> signOut(QPointer<RavevidiAccountPage> page)
{
    if (!page)
        co_return;
    const bool signedOut = co_await page->state()->part<AccountManagementState>()._performSignOut();
    // On false the merchant stays on the page. The page is checked again because it may have
    // closed during the sign-out, and the navigator is looked up from it.
    if (!signedOut || !page)
        co_return;
    // Removing all the routes keeps the merchant from stepping back into the account page after
    // the sign-out.
    if (Navigator *root = Navigator::rootOf(page))
        root->pushNamedAndRemoveAll(u"/login"_s);
}

// Asks for confirmation first; closing the sheet or pressing "Cancel" signs nobody out. Every
// opening builds a new sheet with its own `pressed` flag, so a cancelled one leaves no trace on
// the next.
void showSignOutSheet(RavevidiAccountPage &page)
{
    QVBoxLayout *column = nullptr;
    QWidget *content = AccountRows::sheetColumn(u"signOutSheet"_s, &column);
    column->addWidget(AccountRows::sheetTitle(SettingsIcons::power, localizedText(u"signOut", u"Sign Out"_s), content));
    auto *exit = new VelkaroIconView(VelkaroIcons::logout, 64, content);
    // The colour is given as a function of the widget and not as a fixed value, so it can be
    // worked out again when the icon is drawn.
    exit->setColorRole([](const QWidget *c) { return VelkaroTheme::inkAt(c, 0.4); });
    column->addWidget(exit, 0, Qt::AlignHCenter);
    VelkaroText *question = AccountRows::text(
        localizedText(u"signOutConfirm", u"Are you sure you want to sign out?\nYou can always sign back in anytime."_s), 16, 400,
        0.8, content);
    question->setAlignment(Qt::AlignCenter);
    question->setWordWrap(true);
    column->addWidget(question);

    QPointer<RavevidiAccountPage> target(&page);
    // Shared through a pointer because a lambda's copied captures are const in its body, and so
    // that copies of the handler see the same flag.
    auto pressed = std::make_shared<bool>(false);
    VelkaroButton *confirm = AccountSheetsView::sheetButton(u"confirmSignOut"_s, localizedText(u"signOut", u"Sign Out"_s), content);
    confirm->setDestructive(true);
    confirm->setOnPressed([content, target, pressed] {
        // `std::exchange` stores true and returns the old value: the first press gets false and
        // goes on, the second gets true and stops. Without it a quick double press would start two
        // sign-outs.
        if (std::exchange(*pressed, true))
            return;   // a second press while the sheet leaves
        // Copied to the stack before the sheet closes: if closing destroys the button, its handler
        // and captures go too, and `target` could no longer be read.
        const QPointer<RavevidiAccountPage> page = target;
        Platform::haptics().heavyImpact();
        VelkaroBottomSheet::close(content);
        // The returned task is dropped; a QCoro task runs on without its handle. The sheet is
        // already closing by now, so progress and errors show as notices of the page.
        signOut(page);
    });
    column->addWidget(confirm);
    VelkaroButton *cancel = AccountSheetsView::sheetButton(u"cancelSignOut"_s, localizedText(u"cancel", u"Cancel"_s), content);
    cancel->setSecondary(true);
    cancel->setOnPressed([content] {
        Platform::haptics().lightImpact();
        VelkaroBottomSheet::close(content);
    });
    column->addWidget(cancel);
    NavigationVisibility::whileOpen(VelkaroBottomSheet::show(&page, content));
}

// These four constants do their work in their constructors, before the page is ever built: each
// ties a section or sheet key to the function that makes it.
const AccountSectionRegistration settingsSection(AccountSection::accountSettings, buildAccountSettingsSection);
// A constructor cannot be passed as a function, hence the lambda. Its return type is spelled out
// as `QWidget *` to match the two build functions; left to deduction it would be the derived
// class.
const AccountSectionRegistration privacy(AccountSection::securityPrivacy, [](RavevidiAccountPage &page) -> QWidget * {
    return new SecurityPrivacySection(page);
});
const AccountSectionRegistration management(AccountSection::accountManagement, buildAccountManagementSection);
const AccountSheetRegistration signOutSheet(AccountSheets::signOut, showSignOutSheet);

} // namespace
