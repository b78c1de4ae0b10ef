// The seams by which the parts of the driver account page add their sections, sheets and
// loaders without touching the page: each registers, in a file of its own,
//
//     namespace {
//     QWidget *buildGroups(RoventoAccountPage &page) { return new DriverGroupSection(page); }
//     const DriverAccountSectionRegistration groups(DriverAccountSection::groups, buildGroups);
//
//     void openPaymentSetup(RoventoAccountPage &page) { ... VelkaroBottomSheet::show(&page, ...); }
//     const DriverAccountSheetRegistration payment(DriverAccountSheets::paymentSetup, openPaymentSetup);
//
//     QCoro::Task<void> loadGroups(RoventoAccountPageState &page) { ... }
//     const DriverAccountLoaderRegistration groupsLoader(DriverAccountLoad::userGroups, loadGroups);
//     } // namespace
//
// The page builds each section once, when it first has data to show, in the order and with the
// entrance of `driverAccountSectionLayout()`; a section draws itself from `page.state()` and
// follows its `changed` signal. A slot without a registered section stays out of the page. A
// row that opens another part's sheet calls `page.openSheet(name)`. A sheet opener that hides
// the page's header (and raises the shell's sheet flag) does it through
// `RoventoAccountPageState::whileSheetOpen`, so both come back however the sheet closes.
//
// A loader catches its own failures, checks its guard after every wait, and writes only its own
// fields (kept on the state, or in `page.part<T>()`). Register a function, or a lambda that
// calls one: a coroutine lambda with captures would read them from a closure that is gone.
#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <span>

class QWidget;
class RoventoAccountPage;
class RoventoAccountPageState;

enum class DriverAccountSection {
    profileSummary,
    earningsDashboard,
    reviews,
    groups,
    payment,
    personalInfo,
    address,
    carbonFootprint,
    account,
    appSettings,
    signOut,
};

struct DriverAccountSectionPlacement {
    DriverAccountSection section;
    int staggerIndex;     // the entrance's delay, 0.08 of the run each
    bool fromBelow;
    int gapAbove;         // empty space before the section
};
// The sections top to bottom (with the gap of 24 around the sign-out card).
std::span<const DriverAccountSectionPlacement> driverAccountSectionLayout();

using DriverAccountSectionFactory = std::function<QWidget *(RoventoAccountPage &page)>;
// The section registered for `section`; none when nothing is.
DriverAccountSectionFactory driverAccountSectionFactory(DriverAccountSection section);

class DriverAccountSectionRegistration {
public:
    // The first registration of a slot holds.
    DriverAccountSectionRegistration(DriverAccountSection section, DriverAccountSectionFactory build);
};

// Sheets that one part opens and another builds.
namespace DriverAccountSheets {
inline const QString profileEditor = QStringLiteral("profileEditor");
inline const QString profilePhoto = QStringLiteral("profilePhoto");
inline const QString vehicleManagement = QStringLiteral("vehicleManagement");
inline const QString accountSettings = QStringLiteral("accountSettings");
inline const QString appSettings = QStringLiteral("appSettings");
inline const QString paymentSetup = QStringLiteral("paymentSetup");
inline const QString carbonFootprint = QStringLiteral("carbonFootprint");
inline const QString reviews = QStringLiteral("reviews");
inline const QString signOut = QStringLiteral("signOut");
} // namespace DriverAccountSheets

using DriverAccountSheetOpener = std::function<void(RoventoAccountPage &page)>;
// The opener registered under `name`; none when nothing is.
DriverAccountSheetOpener driverAccountSheetOpener(const QString &name);

class DriverAccountSheetRegistration {
public:
    DriverAccountSheetRegistration(QString name, DriverAccountSheetOpener open);
};

// The loaders of the later parts; the page runs each where its place in the start and the
// refresh is (`RoventoAccountPageState::_loadUserGroups` and its neighbours).
enum class DriverAccountLoad { userGroups, mileageEntries, waitingChargeCredits };

using DriverAccountLoader = std::function<QCoro::Task<void>(RoventoAccountPageState &page)>;
// The loader registered for `slot`; none when nothing is.
DriverAccountLoader driverAccountLoader(DriverAccountLoad slot);

class DriverAccountLoaderRegistration {
public:
    DriverAccountLoaderRegistration(DriverAccountLoad slot, DriverAccountLoader load);
};
