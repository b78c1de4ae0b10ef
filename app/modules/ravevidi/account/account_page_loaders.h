// How the later parts of the merchant account page add their loading to the page's state
// without touching it: each registers its loaders in a file of its own,
//
//     namespace {
//     QCoro::Task<void> loadFollowers(RavevidiAccountPageState &page)
//     {
//         QPointer<RavevidiAccountPageState> self(&page);
//         const std::optional<QString> token = co_await page._getStoredToken();
//         const HttpResponse reply = co_await BackendApi::get(u"/api/ravevidi/followers"_s, token);
//         if (!self)
//             co_return;                          // the page is gone
//         ... page._followers = ...; emit page.changed();
//     }
//     const AccountLoaderRegistration followers(AccountLoaderOrder::followers, u"followers"_s, loadFollowers);
//     } // namespace
//
// The page starts every registered loader, in their order, right after its own profile load,
// when it is created and on every refresh, and the refresh ends when all of them have ended.
// A loader catches its own failures, checks its guard after every wait, and writes only its
// own fields. Register a function (or a lambda that calls one): a coroutine lambda with
// captures would read them from a closure that goes away with the page.
//
// `AccountProfileHookRegistration` adds a step that runs, awaited in order, after every
// successful profile load (the biometric setting follows the profile there).
//
// A part that needs fields of its own keeps them in a helper object of the page state:
// `page.part<FollowersPart>()` finds or makes it (a QObject constructed with the page state,
// owned by it).
#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>

class RavevidiAccountPageState;

using AccountLoad = std::function<QCoro::Task<void>(RavevidiAccountPageState &page)>;

// The start order of the page's loaders (the profile load comes first of all).
namespace AccountLoaderOrder {
inline constexpr int stats = 10;
inline constexpr int followers = 20;
inline constexpr int currentGroup = 30;
inline constexpr int earnings = 40;
inline constexpr int earningsHistory = 50;
inline constexpr int waitingCharges = 60;
} // namespace AccountLoaderOrder

struct AccountLoader {
    int order = 0;
    QString name;       // for the console
    AccountLoad load;
};

// Every registered loader, in start order (equal orders by name).
QList<AccountLoader> registeredAccountLoaders();
// Every registered after-profile step, in order.
QList<AccountLoader> registeredAccountProfileHooks();

class AccountLoaderRegistration {
public:
    AccountLoaderRegistration(int order, QString name, AccountLoad load);
};

class AccountProfileHookRegistration {
public:
    AccountProfileHookRegistration(int order, QString name, AccountLoad step);
};
