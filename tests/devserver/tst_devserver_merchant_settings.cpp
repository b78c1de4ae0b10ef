// The development server's account security, driven by the settings' own states as the
// application uses them: the seeded history with the asking session first and marked, ending
// another session (never the asking one), the password check and change by the backend's
// rules, the deletion, and what each refuses without a valid token.
#include "core/net/http_client.h"
#include "modules/ravevidi/account/ravevidi_account_page_state.h"
#include "modules/ravevidi/settings/account_management_state.h"
#include "modules/ravevidi/settings/security_settings_state.h"
#include "modules/ravevidi/settings/sessions_state.h"
#include "shared/services/app_settings.h"
#include "support/dev_server_fixture.h"

#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Has to match the seeded password of demo-merchant. The tests send it as the current password and
// also use it to show that a refused request left the account as it was.
const QString merchantPassword = u"Demo-Merchant-2024!"_s;

} // namespace

class TestDevServerMerchantSettings : public QObject {
    Q_OBJECT

private:
    DevServerFixture dev;

    // Waits for the profile load to end and for user data to be there. The second condition
    // matters because a load can end without data, and the tests on the second factor read
    // _userData directly.
    std::unique_ptr<RavevidiAccountPageState> loadedState()
    {
        auto state = std::make_unique<RavevidiAccountPageState>(QList<AccountLoader>{}, nullptr);
        [&] { QVERIFY(waitUntil([&] { return !state->isProfileLoadRunning() && state->_userData; })); }();
        return state;
    }

    // Waits for a task with a limit of ten seconds, so one that never ends fails the test and does
    // not block it. The waiter writes into a local optional by reference, which is empty until the
    // task has finished. After a timeout the failure is already recorded and a default value is
    // returned, for example false for bool.
    template<typename T>
    static T run(QCoro::Task<T> task)
    {
        std::optional<T> result;
        auto waiter = [&]() -> QCoro::Task<void> { result = co_await task; };
        // The task object and the lambda are both kept in named variables, because the coroutine
        // uses the lambda's captures until it has finished.
        auto running = waiter();
        [&] { QVERIFY(waitUntil([&] { return result.has_value(); }, 10s)); }();
        return result.value_or(T{});
    }
    // The same wait for tasks without a result; a flag takes the place of the optional.
    static void run(QCoro::Task<void> task)
    {
        bool done = false;
        auto waiter = [&]() -> QCoro::Task<void> {
            co_await task;
            done = true;
        };
        auto running = waiter();
        [&] { QVERIFY(waitUntil([&] { return done; }, 10s)); }();
    }

private slots:
    void init()
    {
        QVERIFY2(dev.start({.resetApiConfig = true}), qPrintable(dev.errorString()));
        dev.signIn(u"demo-merchant"_s);
        dev.fakes().preferences->setString(u"user_id"_s, u"demo-merchant"_s);
        AppSettings::instance().userId = u"demo-merchant"_s;
    }
    void cleanup() { dev.stop(); }

    void historyAndSessions()
    {
        auto page = loadedState();
        // The texts for the last activity are measured against the fake clock. It is set to the
        // present so that the session opened by this test reads "Just now" and the seeded ones
        // keep their distances.
        dev.fakes().clock->current = QDateTime::currentDateTime();
        ActiveSessionsState sessions(*page);
        run(sessions.load());
        QVERIFY(!sessions._error);
        QCOMPARE(sessions._sessions.size(), 5);
        // The asking session comes first, marked by the backend, and cannot be ended.
        QVERIFY(sessions._sessions[0].current);
        QCOMPARE(sessions._sessions[0].lastActive, u"Just now"_s);
        QCOMPARE(sessions._sessions[1].device, u"MacBook/iMac - Safari"_s);
        // The wording has no singular form, so one hour reads "1 hours ago".
        QCOMPARE(sessions._sessions[1].lastActive, u"1 hours ago"_s);
        QCOMPARE(sessions._sessions[2].device, u"iPhone - Safari"_s);
        QVERIFY(sessions._sessions[2].isMobile);

        const QList<LoginHistoryRow> rows = run(SessionsLoader::_loadLoginHistory(page.get()));
        QCOMPARE(rows.size(), 10);   // nine seeded and this one
        QCOMPARE(rows.last().device, u"Unknown Device"_s);
        QCOMPARE(rows.last().time.size(), 5);

        // Ending another session removes it; the list is read again.
        const qint64 mac = *sessions._sessions[1].id;
        run(sessions._terminateSession(mac));
        QCOMPARE(sessions._sessions[1].device, u"iPhone - Safari"_s);
        // The history falls from ten rows to nine, so ending a session also removes its row from
        // the login history.
        QCOMPARE(run(SessionsLoader::_loadLoginHistory(page.get())).size(), 9);

        // The asking session itself is refused: it ends by signing out.
        HttpRequest own;
        own.method = "DELETE";
        own.url = QUrl(dev.origin() + u"/api/auth/active-sessions/"_s + QString::number(*sessions._sessions[0].id));
        // Uses the very token that the application stored at sign-in, so the server sees this
        // request as coming from the first session in the list.
        own.bearerToken = dev.fakes().secureStore->secrets.value(u"auth_token"_s);
        QCOMPARE(QCoro::waitFor(Http::send(own)).status, 400);
        QCOMPARE(run(SessionsLoader::_loadLoginHistory(page.get())).size(), 9);
    }

    // Tries three changes that must fail and then one that must work: a wrong current password, a
    // confirmation that differs by a trailing space, and a new password of lower-case letters
    // alone. The fourth call gives the old password as the current one, so it can succeed only if
    // the first three changed nothing.
    void passwordChangeByTheBackendsRules()
    {
        auto page = loadedState();
        AccountManagementState &account = page->part<AccountManagementState>();
        QVERIFY(!run(account._changePassword(u"wrong"_s, u"New-Pass-1!"_s, u"New-Pass-1!"_s)));
        QVERIFY(!run(account._changePassword(merchantPassword, u"New-Pass-1!"_s, u"New-Pass-1! "_s)));
        QVERIFY(!run(account._changePassword(merchantPassword, u"lowercase"_s, u"lowercase"_s)));
        QVERIFY(run(account._changePassword(merchantPassword, u"New-Pass-1!"_s, u"New-Pass-1!"_s)));
        // Looks into the server's own data: the new password must match and the old one must not.
        QVERIFY(DevSeed::passwordMatches(*dev.seed().findAccount(u"demo-merchant"_s), u"New-Pass-1!"_s));
        QVERIFY(!DevSeed::passwordMatches(*dev.seed().findAccount(u"demo-merchant"_s), merchantPassword));
    }

    void secondFactorNeedsThePassword()
    {
        auto page = loadedState();
        SecuritySettingsState &security = page->part<SecuritySettingsState>();
        // The code is the same in both calls, so it is the wrong password that makes this one
        // fail.
        QVERIFY(!run(security._enable2FA(u"24681357"_s, u"wrong"_s)));
        QVERIFY(run(security._enable2FA(u"24681357"_s, merchantPassword)));
        // A fresh load shows the flag the backend now keeps, without the code.
        auto again = loadedState();
        QVERIFY(again->_userData->flagOn(u"has_2fa_enabled"));
        // The code must not come back to the application with the user data.
        QVERIFY(!again->_userData->contains(u"twofa"));
        run(again->part<SecuritySettingsState>()._disable2FA());
        // The flag is read from a newly loaded state, so it shows what the server kept and not
        // what the switch changed locally.
        auto third = loadedState();
        QVERIFY(!third->_userData->flagOn(u"has_2fa_enabled"));
    }

    void deletionRemovesTheAccount()
    {
        auto page = loadedState();
        AccountManagementState &account = page->part<AccountManagementState>();
        // A wrong password has to leave the account in place, which the next line checks in the
        // server's data.
        QCOMPARE(run(account._deleteAccount(u"wrong"_s, {})), AccountManagementState::Deletion::refused);
        QVERIFY(dev.seed().findAccount(u"demo-merchant"_s));
        // The token is taken while the account still exists, because it is needed for the request
        // after the deletion.
        const QString token = dev.tokenOf(u"demo-merchant"_s);
        QCOMPARE(run(account._deleteAccount(merchantPassword, {})), AccountManagementState::Deletion::deleted);
        QVERIFY(!dev.seed().findAccount(u"demo-merchant"_s));
        // A successful deletion also clears the application's stored secrets, the sign-in token
        // among them.
        QVERIFY(dev.fakes().secureStore->secrets.isEmpty());
        // The old token names nobody now.
        const HttpResponse history = QCoro::waitFor(Http::get(QUrl(dev.origin() + u"/api/auth/login-history"_s), token));
        // Both answers are accepted: what matters is that no history is given out, not which
        // refusal is used.
        QVERIFY(history.status == 401 || history.status == 404);
    }

    void refusedWithoutAToken_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::newRow("history") << QByteArray("GET") << u"/api/auth/login-history"_s;
        QTest::newRow("end") << QByteArray("DELETE") << u"/api/auth/active-sessions/101"_s;
        QTest::newRow("verify") << QByteArray("POST") << u"/api/auth/verify-password"_s;
        QTest::newRow("change") << QByteArray("PUT") << u"/api/auth/change-password"_s;
        QTest::newRow("delete") << QByteArray("POST") << u"/api/auth/account-delete"_s;
    }
    // Each request carries the correct password but a token that names nobody, and each must end
    // in 401. The password alone opens nothing.
    void refusedWithoutAToken()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        HttpRequest request;
        request.method = method;
        request.url = QUrl(dev.origin() + path);
        // One body serves all the routes, holding the fields for checking, changing and deleting
        // together.
        request.json = QJsonObject{{"password", merchantPassword}, {"currentPassword", merchantPassword}, {"newPassword", "X-new-pass-1"}};
        request.bearerToken = u"not-a-token"_s;
        const HttpResponse response = QCoro::waitFor(Http::send(request));
        QCOMPARE(response.status, 401);
        QVERIFY(dev.seed().findAccount(u"demo-merchant"_s));
        // The account and its password are checked after each row, so a change or a deletion that
        // was carried out in spite of the 401 would show.
        QVERIFY(DevSeed::passwordMatches(*dev.seed().findAccount(u"demo-merchant"_s), merchantPassword));
    }
};

QTEST_MAIN(TestDevServerMerchantSettings)
#include "tst_devserver_merchant_settings.moc"
