/*
 * Keeps the registries in which the account page's sections, sheets and loaders are found by key.
 * Registration objects fill three function-local maps and the lookups read them later; a key
 * without an entry yields an empty `std::function`, so callers must test the result before calling
 * it. The first entry for a key is kept, and a later one is only logged.
 */
#include "modules/rovento/account/driver_account_sections.h"

#include "core/console.h"

#include <QHash>
#include <QMap>

#include <array>

namespace {

// The rows stand in page order. The array size must match them: a larger one would add zeroed rows
// that read as `profileSummary`. The stagger indices need not be consecutive: 7 is left out.
constexpr std::array<DriverAccountSectionPlacement, 11> driverSectionTable{{
    {DriverAccountSection::profileSummary, 0, false, 0},
    {DriverAccountSection::earningsDashboard, 1, true, 0},
    {DriverAccountSection::reviews, 2, false, 0},
    {DriverAccountSection::groups, 3, true, 0},
    {DriverAccountSection::payment, 4, false, 0},
    {DriverAccountSection::personalInfo, 5, true, 0},
    {DriverAccountSection::address, 6, false, 0},
    {DriverAccountSection::carbonFootprint, 8, false, 0},
    {DriverAccountSection::account, 9, false, 0},
    {DriverAccountSection::appSettings, 10, true, 0},
    {DriverAccountSection::signOut, 11, false, 24},
}};

// Filled at static initialisation, before any page exists.
QMap<DriverAccountSection, DriverAccountSectionFactory> &driverSections()
{
    // Built on the first call, so a registration object in another source file can use it before
    // this file's own globals are set up.
    static QMap<DriverAccountSection, DriverAccountSectionFactory> map;
    return map;
}

QHash<QString, DriverAccountSheetOpener> &driverSheets()
{
    static QHash<QString, DriverAccountSheetOpener> map;
    return map;
}

QMap<DriverAccountLoad, DriverAccountLoader> &driverLoaders()
{
    static QMap<DriverAccountLoad, DriverAccountLoader> map;
    return map;
}

} // namespace

std::span<const DriverAccountSectionPlacement> driverAccountSectionLayout()
{
    return driverSectionTable;
}

DriverAccountSectionFactory driverAccountSectionFactory(DriverAccountSection section)
{
    return driverSections().value(section);
}

DriverAccountSectionRegistration::DriverAccountSectionRegistration(DriverAccountSection section,
                                                                   DriverAccountSectionFactory build)
{
    if (driverSections().contains(section)) {
        consoleLine(QStringLiteral("⚠️ [DriverAccountPage] A second section for slot %1 is ignored").arg(int(section)));
        return;
    }
    driverSections().insert(section, std::move(build));
}

DriverAccountSheetOpener driverAccountSheetOpener(const QString &name)
{
    return driverSheets().value(name);
}

DriverAccountSheetRegistration::DriverAccountSheetRegistration(QString name, DriverAccountSheetOpener open)
{
    if (driverSheets().contains(name)) {
        consoleLine(QStringLiteral("⚠️ [DriverAccountPage] A second sheet named ") + name + QStringLiteral(" is ignored"));
        return;
    }
    // `name` is moved only here, after the duplicate check and the log line have read it.
    driverSheets().insert(std::move(name), std::move(open));
}

DriverAccountLoader driverAccountLoader(DriverAccountLoad slot)
{
    return driverLoaders().value(slot);
}

DriverAccountLoaderRegistration::DriverAccountLoaderRegistration(DriverAccountLoad slot, DriverAccountLoader load)
{
    if (driverLoaders().contains(slot)) {
        consoleLine(QStringLiteral("⚠️ [DriverAccountPage] A second loader for slot %1 is ignored").arg(int(slot)));
        return;
    }
    driverLoaders().insert(slot, std::move(load));
}
