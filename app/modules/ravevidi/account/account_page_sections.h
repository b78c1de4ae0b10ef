// The seams by which the later parts of the merchant account page add their sections and
// sheets without touching the page: each registers, in a file of its own,
//
//     namespace {
//     QWidget *buildCommunity(RavevidiAccountPage &page) { return new CommunitySection(page); }
//     const AccountSectionRegistration community(AccountSection::community, buildCommunity);
//
//     void openPaymentSettings(RavevidiAccountPage &page) { ... VelkaroBottomSheet::show(&page, ...); }
//     const AccountSheetRegistration payments(AccountSheets::paymentSettings, openPaymentSettings);
//     } // namespace
//
// The page builds each section once, when its profile has loaded, in the order and with the
// entrance of `accountSectionLayout()`; a section draws itself from `page.state()` and follows
// its `changed` signal. A slot without a registered section stays out of the page. A row that
// opens another part's sheet calls `page.openSheet(name)`.
#pragma once

#include <QString>

#include <functional>
#include <span>

class QWidget;
class RavevidiAccountPage;

enum class AccountSection {
    header,
    profileSummary,       // hidden while a large sheet is open
    groupOverview,
    ravevidiInfo,
    accountSettings,      // Change Password, Security Settings, Payment Settings
    verificationStatus,
    securityPrivacy,
    community,
    accountManagement,    // App Settings, Sign Out
};

struct AccountSectionPlacement {
    AccountSection section;
    int staggerIndex;     // the entrance's delay, 0.08 of the run each
    bool fromBelow;
};
// The sections top to bottom.
std::span<const AccountSectionPlacement> accountSectionLayout();

using AccountSectionFactory = std::function<QWidget *(RavevidiAccountPage &page)>;
// The section registered for `section`; none when nothing is.
AccountSectionFactory accountSectionFactory(AccountSection section);

class AccountSectionRegistration {
public:
    // The first registration of a slot holds.
    AccountSectionRegistration(AccountSection section, AccountSectionFactory build);
};

// Sheets that a section opens and another part builds.
namespace AccountSheets {
inline const QString paymentSettings = QStringLiteral("paymentSettings");
inline const QString securitySettings = QStringLiteral("securitySettings");
inline const QString changePassword = QStringLiteral("changePassword");
inline const QString appSettings = QStringLiteral("appSettings");
inline const QString signOut = QStringLiteral("signOut");
} // namespace AccountSheets

using AccountSheetOpener = std::function<void(RavevidiAccountPage &page)>;
// The opener registered under `name`; none when nothing is.
AccountSheetOpener accountSheetOpener(const QString &name);

class AccountSheetRegistration {
public:
    AccountSheetRegistration(QString name, AccountSheetOpener open);
};
