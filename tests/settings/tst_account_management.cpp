// Ending and changing the merchant's account against the fake server: sign-out (with and
// without a token, the backend refusing or silent), the password change (what is sent, and
// every kind of answer), the account deletion (done, refused, and what is left afterwards),
// and the session list with ending a session.
#include "config/api_config.h"
#include "modules/ravevidi/account/ravevidi_account_page_state.h"
#include "modules/ravevidi/settings/account_management_state.h"
#include "modules/ravevidi/settings/sessions_state.h"
#include "shared/services/app_settings.h"
#include "support/console_capture.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// One emission of the page state's notice signal. loadedState() appends them in order of arrival,
// so tests can ask for the first as well as the last.
struct Notice {
    NotificationType type;
    QString message;
};

// The profile the server hands out in every test. Its username equals the user_id that
// storeSession() writes, so both sources of the identity agree.
const QJsonObject merchant{{"username", "demo-merchant"}, {"email", "merchant@demo.test"}};

// The default login time is fixed at 11:00 UTC. A test that checks a relative time has to set the
// fake clock against it, as sessionsShowFiveAndEndOne does.
QJsonObject historyEntry(int id, const QString &agent, const QString &time = u"2026-03-10T11:00:00Z"_s)
{
    return {{"id", id}, {"loginTime", time}, {"userAgent", agent}};
}

// Ids count up from 100 and odd positions get the curl agent. With 7 entries the ids are 100 to
// 106, and 101, 103 and 105 are curl.
QJsonObject historyReply(int entries)
{
    QJsonArray list;
    for (int i = 0; i < entries; ++i)
        list << historyEntry(100 + i, i % 2 ? u"curl/8.4.0"_s : u"Mozilla/5.0 (X11; Linux x86_64) Firefox/121.0"_s);
    return {{"success", true}, {"loginHistory", list}};
}

} // namespace

// Qt Test runs all test functions on one instance, so the members outlive a single test. init()
// therefore replaces or clears each of them before the next one.
class TestAccountManagement : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    // Held by pointer so that a test can destroy the server halfway through and carry on with
    // nobody answering.
    std::unique_ptr<FakeServer> backend;
    QList<Notice> notices;

    // Builds the page state and returns once the profile has arrived. Tests change tokens,
    // addresses or the keyring after this call, so that the profile load itself still meets a
    // working server and store.
    std::unique_ptr<RavevidiAccountPageState> loadedState()
    {
        auto state = std::make_unique<RavevidiAccountPageState>(QList<AccountLoader>{}, nullptr);
        // Connected before the event loop runs again, so notices raised while the profile loads
        // are recorded too.
        connect(state.get(), &RavevidiAccountPageState::notice, this,
                [this](NotificationType type, const QString &message) { notices.append({type, message}); });
        // QVERIFY leaves the enclosing function with a plain return, which a function with a
        // result does not allow. The lambda called on the spot gives it a void function to leave.
        // A timeout marks the test as failed, but the state is still returned.
        [&] { QVERIFY(waitUntil([&] { return !state->isProfileLoadRunning() && state->_userData; })); }();
        return state;
    }

    // Drives a task to its end from ordinary test code by turning the event loop, with a limit of
    // 10 seconds. On a timeout the test is marked as failed and the caller gets a
    // default-constructed T, so T needs a default constructor.
    template<typename T>
    static T run(QCoro::Task<T> task)
    {
        std::optional<T> result;
        // The lambda needs a name: a coroutine lambda reaches its captures through the lambda
        // object, and a temporary would be gone after the first suspension.
        auto waiter = [&]() -> QCoro::Task<void> { result = co_await task; };
        auto running = waiter();
        [&] { QVERIFY(waitUntil([&] { return result.has_value(); }, 10s)); }();
        return result.value_or(T{});
    }
    // A task without a result has no value to put into an optional, so this overload waits for a
    // flag instead.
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

    // Gives an empty string when nothing was raised, so a comparison fails cleanly instead of
    // reading past an empty list.
    QString lastMessage() const { return notices.isEmpty() ? QString() : notices.last().message; }

    // A signed-in merchant as the stores keep one, with data of other parts beside it.
    void storeSession()
    {
        // This value comes back in the tests as the header "Bearer tok-123", and it is what the
        // console output is searched for.
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-123"_s);
        fakes.secureStore->secrets.insert(u"refresh_token"_s, u"ref-456"_s);
        fakes.secureStore->secrets.insert(u"two_factor_code"_s, u"24681357"_s);
        fakes.preferences->setString(u"user_id"_s, u"demo-merchant"_s);
        fakes.preferences->setBoolean(u"is_logged_in"_s, true);
        // The theme, the remembered accounts and the chat history are not session data. They are
        // here to show that sign-out and deletion empty the stores completely, and that a refused
        // deletion leaves them alone.
        fakes.preferences->setString(u"selected_theme"_s, u"Dark"_s);
        fakes.preferences->setString(u"remembered_accounts"_s, u"[]"_s);
        fakes.preferences->setString(u"chat_history_demo"_s, u"{}"_s);
        // The stores were filled directly and nothing loads them here, so the matching fields in
        // memory are set by hand.
        AppSettings::instance().userId = u"demo-merchant"_s;
        AppSettings::instance().isLoggedIn = true;
    }

private slots:
    void initTestCase() { qRegisterMetaType<NotificationType>(); }

    // The order matters: the fakes go in before the settings are reset, and storeSession() comes
    // after the reset because it also writes fields of the settings object.
    void init()
    {
        fakes = FakePlatform::install();
        // Waits run at their real length by default. silentBackendEndsTheLoad shrinks them for its
        // own timeout.
        fakes.clock->scale = 1.0;
        AppSettings::instance().resetForTesting();
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
        storeSession();
        // loadedState() waits for this answer. Without it _userData would stay empty and every
        // test that builds a page state would time out.
        backend->on("GET", "/api/users/profile").reply(200, QJsonObject{{"success", true}, {"user", merchant}});
        backend->on("GET", "/api/ravevidi/payment-methods").reply(200, QJsonObject{{"success", true}, {"methods", QJsonArray{}}});
        notices.clear();
    }
    // Also fine after passwordChangeWithTheBackendGone, which has already dropped the server:
    // resetting an empty pointer does nothing.
    void cleanup() { backend.reset(); }

    void signOutEndsTheSessionWhateverTheBackendSays_data()
    {
        QTest::addColumn<int>("status");   // 0: nobody listens
        QTest::addColumn<bool>("token");
        QTest::newRow("ended") << 200 << true;
        QTest::newRow("refused 401") << 401 << true;
        QTest::newRow("unreachable") << 0 << true;
        QTest::newRow("no token") << 200 << false;
    }
    // Runs each outcome of the logout request and expects the same end: both stores empty, the
    // user signed out and the profile gone. The backend's answer changes whether a request is
    // counted, not the result.
    void signOutEndsTheSessionWhateverTheBackendSays()
    {
        QFETCH(int, status);
        QFETCH(bool, token);
        backend->on("POST", "/api/auth/logout").reply(status, QJsonObject{{"success", status == 200}});
        auto state = loadedState();
        // The token can sit in the keyring and in the settings object, so both copies have to go
        // before the state counts as having none.
        if (!token) {
            fakes.secureStore->secrets.remove(u"auth_token"_s);
            AppSettings::instance().authToken.reset();
        }
        // Switched only now because the profile load above needed the real server. The reply
        // registered with status 0 is not used in this row.
        if (status == 0)
            ApiConfig::setBaseUrlForTesting(u"http://127.0.0.1:"_s + QString::number(FakeServer::closedPort()));
        // Capture starts after the load, so the search for the token at the end covers what
        // sign-out prints.
        ConsoleCapture console;

        QVERIFY(run(state->part<AccountManagementState>()._performSignOut()));

        const QList<FakeRequest> logouts = backend->requests("POST", u"/api/auth/logout"_s);
        // The condition reads as (token and status not 0) ? 1 : 0. "ended" and "refused 401"
        // expect one request, "unreachable" and "no token" expect none at the server.
        QCOMPARE(logouts.size(), token && status != 0 ? 1 : 0);
        if (!logouts.isEmpty()) {
            QCOMPARE(logouts[0].header("Authorization"), QByteArray("Bearer tok-123"));
            QVERIFY(logouts[0].body.isEmpty());
        }
        // Every key of every part is gone, secrets first.
        QVERIFY(fakes.preferences->values.isEmpty());
        // storeSession() also put a refresh token and a two-factor code here. An empty map shows
        // that the whole keyring was cleared and not just auth_token.
        QVERIFY(fakes.secureStore->secrets.isEmpty());
        QVERIFY(!AppSettings::instance().isLoggedIn);
        QVERIFY(!state->_userData);
        QVERIFY(!state->_isLoading);
        // The first notice of the whole test, so the profile load must not have raised one before
        // it.
        QCOMPARE(notices.first().message, u"Signing out..."_s);
        QVERIFY(!console.all().contains(u"tok-123"_s));
    }

    // Secrets are cleared before preferences. When the keyring fails, sign-out stops at that point
    // and reports false, so no half signed-out state is left with preferences gone and secrets
    // still stored.
    void signOutStopsWhenTheSecretsStay()
    {
        backend->on("POST", "/api/auth/logout").reply(200, QJsonObject{{"success", true}});
        auto state = loadedState();
        fakes.secureStore->unreachable = true;
        QVERIFY(!run(state->part<AccountManagementState>()._performSignOut()));
        QVERIFY(lastMessage().startsWith(u"Error signing out: "_s));
        // The merchant stays signed in, whole.
        QVERIFY(state->_userData);
        QVERIFY(fakes.preferences->values.contains(u"user_id"_s));
        QVERIFY(AppSettings::instance().isLoggedIn);
    }

    // The current password has a space at each end to show that it reaches the backend byte for
    // byte. A trimmed password would be a different one.
    void passwordChangeSendsWhatWasTyped()
    {
        backend->on("PUT", "/api/auth/change-password").reply(200, QJsonObject{{"success", true}});
        auto state = loadedState();
        ConsoleCapture console;
        AccountManagementState &account = state->part<AccountManagementState>();
        QVERIFY(run(account._changePassword(u" Old pass1 "_s, u"newpassword"_s, u"newpassword"_s)));
        QCOMPARE(lastMessage(), u"Password changed successfully!"_s);
        const QList<FakeRequest> sent = backend->requests("PUT", u"/api/auth/change-password"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].header("Authorization"), QByteArray("Bearer tok-123"));
        const QJsonObject body = sent[0].jsonObject();
        QCOMPARE(body.value("userId"), QJsonValue("demo-merchant"));
        QCOMPARE(body.value("currentPassword"), QJsonValue(" Old pass1 "));   // never trimmed
        QCOMPARE(body.value("newPassword"), QJsonValue("newpassword"));
        // The search uses the old password without its outer spaces, which finds it in the output
        // whether or not it was trimmed before printing.
        for (const QString &secret : {u"Old pass1"_s, u"newpassword"_s})
            QVERIFY(!console.all().contains(secret));
    }

    void passwordChangeFailures_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("banner");
        const QStringList valid{"old-pass", "new-pass-1", "new-pass-1"};
        // Stopped before any request, so the status and the empty reply in this row play no part.
        QTest::newRow("empty field") << QStringList{"old", "", "x"} << 200 << QByteArray() << false << "Please fill in all fields";
        // The backend judges the confirmation and the length, and says so.
        QTest::newRow("mismatch by a space") << QStringList{"old", "new-pass-1", "new-pass-1 "} << 200
                                             << QByteArray(R"({"success":false,"message":"Passwords do not match"})") << true
                                             << "Passwords do not match";
        // A 200 without success and without a message falls back to a general text, where the row
        // above shows the backend's own message.
        QTest::newRow("refused, no reason") << valid << 200 << QByteArray(R"({"success":false})") << true << "Failed to change password";
        // With an error status the body's message is not shown: "Unauthorized" does not appear in
        // the banner.
        QTest::newRow("401") << valid << 401 << QByteArray(R"({"message":"Unauthorized"})") << true
                             << "Failed to change password. Please try again.";
        QTest::newRow("malformed") << valid << 200 << QByteArray("{oops") << true
                                   << "Error changing password: the reply is not a JSON object";
    }
    // Checks the text and the type of the last notice, and whether a request went out at all. This
    // separates failures found locally from those the backend reported.
    void passwordChangeFailures()
    {
        QFETCH(QStringList, typed);
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(bool, sent);
        QFETCH(QString, banner);
        backend->on("PUT", "/api/auth/change-password").replyRaw(status, reply);
        auto state = loadedState();
        QVERIFY(!run(state->part<AccountManagementState>()._changePassword(typed[0], typed[1], typed[2])));
        QCOMPARE(lastMessage(), banner);
        QCOMPARE(notices.last().type, NotificationType::error);
        QCOMPARE(backend->requests("PUT", u"/api/auth/change-password"_s).size(), sent ? 1 : 0);
    }

    // Takes away the token first and the identity second. The token is still missing in the second
    // call, yet the message changes to the missing user ID, so the identity is looked at before
    // the token.
    void passwordChangeWithoutTokenOrIdentity()
    {
        auto state = loadedState();
        fakes.secureStore->secrets.remove(u"auth_token"_s);
        AppSettings::instance().authToken.reset();
        AccountManagementState &account = state->part<AccountManagementState>();
        QVERIFY(!run(account._changePassword(u"a"_s, u"bbbbbbbb"_s, u"bbbbbbbb"_s)));
        QCOMPARE(lastMessage(), u"Authentication required. Please logout and login again to change your password."_s);
        AppSettings::instance().userId.reset();
        // An empty record, not a null one: the profile counts as loaded but offers no id to fall
        // back on once the settings have none.
        state->_userData = RavevidiAccountDataRecord();
        QVERIFY(!run(account._changePassword(u"a"_s, u"bbbbbbbb"_s, u"bbbbbbbb"_s)));
        QCOMPARE(lastMessage(), u"Error changing password: User ID not found"_s);
        QVERIFY(backend->requests("PUT", u"/api/auth/change-password"_s).isEmpty());
    }

    void passwordChangeWithTheBackendGone()
    {
        backend->on("PUT", "/api/auth/change-password").noAnswer();
        auto state = loadedState();
        backend.reset();   // the connection drops without an answer
        QVERIFY(!run(state->part<AccountManagementState>()._changePassword(u"a"_s, u"bbbbbbbb"_s, u"bbbbbbbb"_s)));
        // Only the beginning is compared, because the rest is the error text of the network layer.
        QVERIFY(lastMessage().startsWith(u"Error changing password: "_s));
    }

    void deletionThatSucceedsLeavesNothing()
    {
        backend->on("POST", "/api/auth/account-delete").reply(200, QJsonObject{{"success", true}, {"deletedUser", QJsonObject{}}});
        auto state = loadedState();
        ConsoleCapture console;
        bool closed = false;
        // The callback stands for closing the password sheet. It sets a flag so the test can tell
        // whether the sheet was told to go.
        const auto outcome = run(state->part<AccountManagementState>()._deleteAccount(u" pw 1"_s, [&] { closed = true; }));
        QCOMPARE(outcome, AccountManagementState::Deletion::deleted);
        QVERIFY(closed);
        const QList<FakeRequest> sent = backend->requests("POST", u"/api/auth/account-delete"_s);
        QCOMPARE(sent.size(), 1);
        // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
        // comma inside the braces.
        QCOMPARE(sent[0].jsonObject(), (QJsonObject{{"password", " pw 1"}}));
        QCOMPARE(sent[0].header("Authorization"), QByteArray("Bearer tok-123"));
        QCOMPARE(lastMessage(), u"Account deleted successfully. Goodbye!"_s);
        QVERIFY(fakes.preferences->values.isEmpty());
        QVERIFY(fakes.secureStore->secrets.isEmpty());
        // The settings read again from the emptied stores, as a new start reads them.
        QVERIFY(!AppSettings::instance().isLoggedIn);
        QVERIFY(!AppSettings::instance().userId);
        QCOMPARE(AppSettings::instance().selectedTheme, u"System"_s);
        QVERIFY(!state->_userData);
        QVERIFY(!console.all().contains(u" pw 1"_s));
    }

    // Unlike sign-out, deletion does not stop at a failing keyring. The account no longer exists
    // on the backend, so the preferences and the remembered accounts are dropped anyway and the
    // outcome is still deleted.
    void deletionWithALockedKeyringStillForgetsTheAccount()
    {
        backend->on("POST", "/api/auth/account-delete").reply(200, QJsonObject{{"success", true}});
        const AccountMap remembered{{u"userId"_s, u"demo-merchant"_s}, {u"userName"_s, u"Demo"_s},
                                    {u"userEmail"_s, u"merchant@demo.test"_s}, {u"userType"_s, u"Ravevidi"_s}};
        fakes.preferences->setStringList(u"stored_accounts"_s, {encodeStoredAccount(remembered)});
        // The remembered account was written to the store alone. Loading brings it into memory,
        // and the size check below makes sure that the later empty list means something was
        // removed.
        QCOMPARE(QCoro::waitFor(AppSettings::instance().loadUserData()).ok, true);
        QCOMPARE(AppSettings::instance().storedAccounts().size(), 1);
        auto state = loadedState();
        fakes.secureStore->unreachable = true;   // the keyring locks after the password was sent
        // An empty callback is passed here, so closing the sheet has to be optional.
        const auto outcome = run(state->part<AccountManagementState>()._deleteAccount(u"pw"_s, {}));
        QCOMPARE(outcome, AccountManagementState::Deletion::deleted);
        // The sign-in page offers the deleted account no more, and the user is told what stayed.
        QVERIFY(fakes.preferences->values.isEmpty());
        QVERIFY(AppSettings::instance().storedAccounts().isEmpty());
        QVERIFY(!AppSettings::instance().isLoggedIn);
        QCOMPARE(notices.last().type, NotificationType::error);
        QVERIFY2(lastMessage().startsWith(u"Account deleted, but the keyring could not be cleared: "_s), qPrintable(lastMessage()));
        QVERIFY(!state->_userData);
    }

    // Status 401 and 404 have texts of their own, other errors share one, and a 200 still counts
    // as refused when success is false or the JSON is cut short.
    void deletionRefusedLeavesEverything_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("banner");
        QTest::newRow("not done") << 200 << QByteArray(R"({"success":false})") << "Failed to delete account";
        QTest::newRow("401") << 401 << QByteArray(R"({"success":false})") << "Incorrect password. Please try again.";
        QTest::newRow("404") << 404 << QByteArray() << "User not found. Please contact support.";
        QTest::newRow("500") << 500 << QByteArray() << "Failed to delete account. Please try again.";
        QTest::newRow("malformed") << 200 << QByteArray("{\"success\":tru") << "Error deleting account: the reply is not a JSON object";
    }
    // Whatever the reason for the refusal, both stores, the signed-in flag and the profile must be
    // as before, so the merchant can simply try again.
    void deletionRefusedLeavesEverything()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, banner);
        backend->on("POST", "/api/auth/account-delete").replyRaw(status, reply);
        auto state = loadedState();
        bool closed = false;
        const auto outcome = run(state->part<AccountManagementState>()._deleteAccount(u"pw"_s, [&] { closed = true; }));
        QCOMPARE(outcome, AccountManagementState::Deletion::refused);
        QVERIFY(closed);   // the sheet went as the request went out
        QCOMPARE(lastMessage(), banner);
        QCOMPARE(fakes.secureStore->secrets.value(u"auth_token"_s), u"tok-123"_s);
        QCOMPARE(fakes.preferences->string(u"selected_theme"_s), std::optional(u"Dark"_s));
        QVERIFY(AppSettings::instance().isLoggedIn);
        QVERIFY(state->_userData);
    }

    // Covers the two checks made before anything is sent. The outcome is notSent rather than
    // refused, and the sheet stays open so the user can correct the input.
    void deletionNotSentWithoutPasswordOrToken()
    {
        auto state = loadedState();
        AccountManagementState &account = state->part<AccountManagementState>();
        bool closed = false;
        QCOMPARE(run(account._deleteAccount(QString(), [&] { closed = true; })), AccountManagementState::Deletion::notSent);
        QCOMPARE(lastMessage(), u"Enter your password"_s);
        fakes.secureStore->secrets.remove(u"auth_token"_s);
        AppSettings::instance().authToken.reset();
        QCOMPARE(run(account._deleteAccount(u"pw"_s, [&] { closed = true; })), AccountManagementState::Deletion::notSent);
        QCOMPARE(lastMessage(), u"Authentication required. Please login again."_s);
        QVERIFY(!closed);
        QVERIFY(backend->requests("POST", u"/api/auth/account-delete"_s).isEmpty());
    }

    void sessionsShowFiveAndEndOne()
    {
        // Counts the reads of the history and picks the reply: 7 entries for the first, 3 for
        // later ones. A reload can then be told from a list edited in place.
        int served = 0;
        backend->on("GET", "/api/auth/login-history").handle([&](const FakeRequest &) {
            ++served;
            return FakeResponse::json(200, historyReply(served == 1 ? 7 : 3));
        });
        backend->on("DELETE", "/api/auth/active-sessions/:id").reply(200, QJsonObject{{"success", true}});
        // The entries were made at 11:00 UTC, so 90 minutes have passed. Whole hours are counted,
        // which gives "1 hours ago", with the same plural for one.
        fakes.clock->current = QDateTime(QDate(2026, 3, 10), QTime(12, 30), Qt::UTC);
        auto page = loadedState();
        // Refers to the page, so it is declared after it and destroyed before it. It counts as
        // loading from construction until load() ends.
        ActiveSessionsState sessions(*page);
        QVERIFY(sessions._isLoading);
        run(sessions.load());
        QVERIFY(!sessions._isLoading);
        QVERIFY(!sessions._error);
        // Seven entries arrived and five are kept. The first one is marked as the current session.
        QCOMPARE(sessions._sessions.size(), 5);
        QVERIFY(sessions._sessions[0].current);
        // Position 1 has the curl agent, which is shown as an API client.
        QCOMPARE(sessions._sessions[1].device, u"API Client - API Client"_s);
        QCOMPARE(sessions._sessions[0].lastActive, u"1 hours ago"_s);
        const QList<FakeRequest> loads = backend->requests("GET", u"/api/auth/login-history"_s);
        QCOMPARE(loads[0].header("Authorization"), QByteArray("Bearer tok-123"));

        run(sessions._terminateSession(102));
        const QList<FakeRequest> ends = backend->requests("DELETE", u"/api/auth/active-sessions/102"_s);
        QCOMPARE(ends.size(), 1);
        QCOMPARE(ends[0].header("Authorization"), QByteArray("Bearer tok-123"));
        QCOMPARE(lastMessage(), u"Session terminated successfully"_s);
        // Removing the entry locally would have left 4 of the 5, so 3 proves that the list came
        // from the second reply.
        QCOMPARE(sessions._sessions.size(), 3);   // read again
    }

    // A refused ending must not trigger a reload, and a reload that fails after a successful
    // ending must not empty the list or show an error over it.
    void endingRefusedOrReloadFailingKeepsTheList()
    {
        int served = 0;
        backend->on("GET", "/api/auth/login-history").handle([&](const FakeRequest &) {
            ++served;
            return served == 1 ? FakeResponse::json(200, historyReply(4)) : FakeResponse::raw(500, "{}");
        });
        backend->on("DELETE", "/api/auth/active-sessions/:id").reply(404, QJsonObject{{"success", false}});
        auto page = loadedState();
        ActiveSessionsState sessions(*page);
        run(sessions.load());
        run(sessions._terminateSession(101));
        QCOMPARE(lastMessage(), u"Failed to terminate session"_s);
        QCOMPARE(served, 1);
        QCOMPARE(sessions._sessions.size(), 4);

        // Registered again for the same route; from here on this answer replaces the 404.
        backend->on("DELETE", "/api/auth/active-sessions/:id").reply(200, QJsonObject{{"success", true}});
        run(sessions._terminateSession(101));
        QCOMPARE(lastMessage(), u"Session terminated successfully"_s);
        // The reload did happen and got the 500, yet the four entries of the first load stay and
        // the user still reads that the session was ended.
        QCOMPARE(served, 2);
        QCOMPARE(sessions._sessions.size(), 4);
        QVERIFY(!sessions._error);
    }

    // The first row carries a valid body, so the status alone makes it fail. In the last row one
    // entry with a number as its agent fails the whole load instead of being skipped.
    void sessionLoadFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("500") << 500 << QByteArray(R"({"success":true,"loginHistory":[]})");
        QTest::newRow("not success") << 200 << QByteArray(R"({"success":false})");
        QTest::newRow("malformed") << 200 << QByteArray("[{");
        QTest::newRow("bad entry") << 200 << QByteArray(R"({"success":true,"loginHistory":[{"userAgent":1}]})");
    }
    void sessionLoadFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        backend->on("GET", "/api/auth/login-history").replyRaw(status, reply);
        auto page = loadedState();
        ActiveSessionsState sessions(*page);
        run(sessions.load());
        QVERIFY(sessions._error);
        QVERIFY(!sessions._isLoading);
        // The loader used directly has no error flag. It answers the same failures with an empty
        // list.
        QVERIFY(run(SessionsLoader::_loadLoginHistory(page.get())).isEmpty());
    }

    void silentBackendEndsTheLoad()
    {
        backend->on("GET", "/api/auth/login-history").noAnswer();
        auto page = loadedState();
        fakes.clock->scale = 0.001;   // the 20 s limit passes in 20 ms
        ActiveSessionsState sessions(*page);
        run(sessions.load());
        QVERIFY(sessions._error);
        QVERIFY(!sessions._isLoading);
    }

    // Without a token neither reading nor ending a session may reach the server. The load sets the
    // error flag, while ending a session raises a notice.
    void noTokenNoRequest()
    {
        auto page = loadedState();
        fakes.secureStore->secrets.remove(u"auth_token"_s);
        AppSettings::instance().authToken.reset();
        ActiveSessionsState sessions(*page);
        run(sessions.load());
        QVERIFY(sessions._error);
        QVERIFY(run(SessionsLoader::_loadLoginHistory(page.get())).isEmpty());
        run(sessions._terminateSession(5));
        QCOMPARE(lastMessage(), u"Authentication required"_s);
        QVERIFY(backend->requests("GET", u"/api/auth/login-history"_s).isEmpty());
        QVERIFY(backend->requests("DELETE", u"/api/auth/active-sessions/5"_s).isEmpty());
    }
};

// The .moc file is included below because the class with Q_OBJECT lives in a .cpp file. Without it
// the class's meta-object code would be missing when linking.
QTEST_MAIN(TestAccountManagement)
#include "tst_account_management.moc"
