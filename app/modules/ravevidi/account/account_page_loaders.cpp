/*
 * Collects the account page's loaders and after-profile steps in two lists that static
 * registration objects append to, and hands them out as sorted copies, so a caller cannot disturb
 * the lists.
 */
#include "modules/ravevidi/account/account_page_loaders.h"

#include <algorithm>

namespace {

// Filled at static initialisation, before any page exists.
QList<AccountLoader> &loaders()
{
    static QList<AccountLoader> list;
    return list;
}

QList<AccountLoader> &profileHooks()
{
    static QList<AccountLoader> list;
    return list;
}

QList<AccountLoader> sorted(QList<AccountLoader> list)
{
    // Static initialisation order across source files is not fixed, so equal orders fall back to
    // the name: (20, b), (10, z), (20, a) becomes z, a, b.
    std::stable_sort(list.begin(), list.end(), [](const AccountLoader &a, const AccountLoader &b) {
        return a.order != b.order ? a.order < b.order : a.name < b.name;
    });
    return list;
}

} // namespace

QList<AccountLoader> registeredAccountLoaders()
{
    return sorted(loaders());
}

QList<AccountLoader> registeredAccountProfileHooks()
{
    return sorted(profileHooks());
}

AccountLoaderRegistration::AccountLoaderRegistration(int order, QString name, AccountLoad load)
{
    loaders().append({order, std::move(name), std::move(load)});
}

AccountProfileHookRegistration::AccountProfileHookRegistration(int order, QString name, AccountLoad step)
{
    profileHooks().append({order, std::move(name), std::move(step)});
}
