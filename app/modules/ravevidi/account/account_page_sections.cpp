/*
 * Keeps the page's fixed section order and two registries, one of section factories by slot and
 * one of sheet openers by name. Registration objects fill the maps, and lookups return copies of
 * the entries. The maps are function-local statics, so the first registration creates them
 * whichever source file is initialised first.
 */
#include "modules/ravevidi/account/account_page_sections.h"

#include "core/console.h"

#include <QHash>
#include <QMap>

#include <array>

namespace {

// Array order is the order on the page; the stagger index sets just the delay, so header and
// profileSummary enter together at 0 and accountManagement, at 9, waits 0.72 of the run.
constexpr std::array<AccountSectionPlacement, 9> layout{{
    {AccountSection::header, 0, false},
    {AccountSection::profileSummary, 0, false},
    {AccountSection::groupOverview, 1, true},
    {AccountSection::ravevidiInfo, 2, false},
    {AccountSection::accountSettings, 3, false},
    {AccountSection::verificationStatus, 4, true},
    {AccountSection::securityPrivacy, 6, true},
    {AccountSection::community, 7, false},
    {AccountSection::accountManagement, 9, true},
}};

// Filled at static initialisation, before any page exists.
QMap<AccountSection, AccountSectionFactory> &sections()
{
    static QMap<AccountSection, AccountSectionFactory> map;
    return map;
}

QHash<QString, AccountSheetOpener> &sheets()
{
    static QHash<QString, AccountSheetOpener> map;
    return map;
}

} // namespace

std::span<const AccountSectionPlacement> accountSectionLayout()
{
    return layout;
}

AccountSectionFactory accountSectionFactory(AccountSection section)
{
    // An unregistered slot gives an empty std::function; calling that throws, so test the result
    // first.
    return sections().value(section);
}

AccountSectionRegistration::AccountSectionRegistration(AccountSection section, AccountSectionFactory build)
{
    if (sections().contains(section)) {
        consoleLine(QStringLiteral("⚠️ [AccountPage] A second section for slot %1 is ignored").arg(int(section)));
        return;
    }
    sections().insert(section, std::move(build));
}

AccountSheetOpener accountSheetOpener(const QString &name)
{
    return sheets().value(name);
}

AccountSheetRegistration::AccountSheetRegistration(QString name, AccountSheetOpener open)
{
    if (sheets().contains(name)) {
        consoleLine(QStringLiteral("⚠️ [AccountPage] A second sheet named ") + name + QStringLiteral(" is ignored"));
        return;
    }
    sheets().insert(std::move(name), std::move(open));
}
