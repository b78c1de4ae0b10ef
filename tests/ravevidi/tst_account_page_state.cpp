// The merchant account page's state against the fake backend: the profile load and its
// failures, the refresh that waits for every loader, the tokens, the profile change, the
// editor's save, the payment setup status, the logo upload and removal, and a page that goes
// away while its requests run.
#include "config/api_config.h"
#include "core/net/http_client.h"
#include "modules/ravevidi/account/personal_editor_state.h"
#include "modules/ravevidi/account/ravevidi_account_page_state.h"
#include "modules/ravevidi/account/ravevidi_verification.h"
#include "platform/preference_store.h"
#include "shared/services/app_settings.h"
#include "support/console_capture.h"
#include "support/fake_image_picker.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/test_images.h"

#include <QCoroSignal>
#include <QSet>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// Lets the two types travel inside a QVariant. The signal spies need that for the notification
// type, and the data table of logoChecksBeforeSending needs it for the picked image.
Q_DECLARE_METATYPE(NotificationType)
Q_DECLARE_METATYPE(PickedImage)

namespace {

// Mixes several spellings of the keys on purpose: firstName, last_name, ravevidi_company and
// has2faEnabled. The load has to bring them to one form. The twofa value is there to prove that it
// is dropped.
const QJsonObject merchant{{"id", 1},
                           {"username", "demo-merchant"},
                           {"firstName", "Mara"},
                           {"last_name", "Demo"},
                           {"email", "merchant@demo.test"},
                           {"phone", "+49 30 5550100"},
                           {"ravevidi_company", "Demo Bakery"},
                           {"ravevidiAddress", "Hauptstraße 5, 10115 Berlin, Germany"},
                           {"twofa", "13572468"},
                           {"has2faEnabled", 1}};

// The envelope the profile route answers with. Passing another user changes the content but keeps
// success true.
QJsonObject profileReply(const QJsonObject &user = merchant)
{
    return {{"success", true}, {"user", user}};
}

// A PNG file padded to at least `bytesAtLeast` bytes.
QByteArray png(int bytesAtLeast = 0)
{
    // The padding goes behind the picture, so the bytes that identify a PNG stay in front and the
    // result still counts as one. With the default of 0 nothing is added.
    QByteArray bytes = pngBytes();
    if (bytes.size() < bytesAtLeast)
        bytes.append(QByteArray(bytesAtLeast - bytes.size(), '\0'));
    return bytes;
}

// Lets the test decide when each gated loader ends.
class Gates final : public QObject {
    Q_OBJECT

public:
    // Loaders ask by their own index. A gate counts as open exactly while its index is in the set.
    bool isOpen(int index) const { return m_open.contains(index); }
    void open(int index)
    {
        // The index goes in before the signal, so a loader woken by it already finds its gate
        // open.
        m_open.insert(index);
        emit changed();
    }
    void openAll()
    {
        // Covers the indexes 1 to 6 that refreshWaitsForEveryLoader gives its loaders. The signal
        // follows once, after all of them are in the set.
        for (int i = 1; i <= 6; ++i)
            m_open.insert(i);
        emit changed();
    }
    // Sends no signal, since closing a gate has nothing to wake. Loaders that have already passed
    // are not affected.
    void reset() { m_open.clear(); }

signals:
    void changed();

private:
    QSet<int> m_open;
};

// A loader of the kind later sections register: a function, so nothing it uses lives in a
// closure that the page state owns.
QCoro::Task<void> gatedLoader(RavevidiAccountPageState &page, int index, Gates *gates, QStringList *finished)
{
    // The page may be destroyed while the coroutine is suspended, which would leave the reference
    // dangling. The QPointer turns null in that case and is checked before going on.
    QPointer<RavevidiAccountPageState> self(&page);
    // The signal is the same for every gate, so a loader may wake for another's. The loop looks at
    // its own gate again and goes back to waiting if that is still closed.
    while (!gates->isOpen(index))
        co_await qCoro(gates, &Gates::changed);
    if (!self)
        co_return;
    // Records the order in which the loaders end. The list belongs to the test and has to outlive
    // every loader that holds this pointer.
    finished->append(u"loader"_s + QString::number(index));
}

QCoro::Task<void> slowLoader(RavevidiAccountPageState &page, bool *ended)
{
    QPointer<RavevidiAccountPageState> self(&page);
    // The request does not belong to the page, so the coroutine resumes when the answer arrives
    // even if the page is gone. The flag is set right after it, ahead of the check on the page,
    // which lets a test see that the resumption happened.
    co_await Http::get(QUrl(ApiConfig::baseUrl() + u"/api/test/slow"_s));
    *ended = true;
    if (!self)
        co_return;
    // Touches the page only once the check above has shown that it still exists.
    page._followers.append(QJsonObject{});
}

// One emission of the state's notice signal, kept so that tests can check the number, order and
// wording of the messages.
struct Notice {
    NotificationType type;
    QString message;
};

} // namespace

class TestAccountPageState : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;
    // Filled by the connection made in loadedState and emptied in init. States that a test builds
    // directly do not report here.
    QList<Notice> notices;

    // A state without further loaders whose first profile load has ended.
    std::unique_ptr<RavevidiAccountPageState> loadedState()
    {
        // The constructor starts the first load by itself, so a test has to set up its replies and
        // secrets before calling this.
        auto state = std::make_unique<RavevidiAccountPageState>(QList<AccountLoader>{}, nullptr);
        connect(state.get(), &RavevidiAccountPageState::notice, this,
                [this](NotificationType type, const QString &message) { notices.append({type, message}); });
        // QVERIFY contains a plain return, which does not compile in a function with a return
        // value. The lambda called on the spot takes that return. After a timeout the failure is
        // recorded and the state is still handed back.
        [&] { QVERIFY(waitUntil([&] { return !state->isProfileLoadRunning(); })); }();
        return state;
    }

    // Turns a task into a blocking call: a small coroutine waits for the task while waitUntil
    // keeps the event loop running. A template overload is needed because the result has to be
    // stored, and T needs a default value for the case of a timeout.
    template<typename T>
    static T run(QCoro::Task<T> task)
    {
        std::optional<T> result;
        // The closure and the task it returns both stay in named locals. The coroutine reads its
        // captures through the closure, so a temporary one would be gone by the time it resumes.
        auto waiter = [&]() -> QCoro::Task<void> { result = co_await task; };
        auto running = waiter();
        // For the token calls T is itself an optional, so two levels are nested. has_value asks
        // only whether the task has ended, not whether there was a token.
        [&] { QVERIFY(waitUntil([&] { return result.has_value(); }, 10s)); }();
        return result.value_or(T{});
    }
    // A void task has no result to store, so a flag marks its end.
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
    // Registers the enum at run time once, before the first test, so that spies can store it as a
    // signal argument.
    void initTestCase() { qRegisterMetaType<NotificationType>(); }

    void init()
    {
        fakes = FakePlatform::install();
        AppSettings::instance().resetForTesting();
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
        // The token that most requests are expected to carry as "Bearer tok-123". Tests without a
        // session remove it before or after the load, depending on what they check.
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-123"_s);
        fakes.clock->scale = 1.0;
        // Both routes are needed by nearly every state built here. A test overrides one by
        // registering it again.
        backend->on("GET", "/api/users/profile").reply(200, profileReply());
        backend->on("GET", "/api/ravevidi/payment-methods").reply(200, QJsonObject{{"success", true}, {"methods", QJsonArray{}}});
        notices.clear();
    }
    // The states are locals of the test functions and are already destroyed here, so only the
    // server is left to remove.
    void cleanup() { backend.reset(); }

    void profileLoadBuildsTheMap()
    {
        // The capture starts before the state is built, so it also covers whatever the first load
        // prints.
        ConsoleCapture console;
        auto state = loadedState();
        QVERIFY(state->_userData);
        QVERIFY(!state->_isInitialLoad);
        QVERIFY(state->_loadError.isEmpty());
        const RavevidiAccountDataRecord &profile = *state->_userData;
        QCOMPARE(profile.text(u"username"), u"demo-merchant"_s);
        QCOMPARE(profile.text(u"firstname"), u"Mara"_s);
        QCOMPARE(profile.text(u"lastname"), u"Demo"_s);
        QCOMPARE(profile.text(u"ravevidiName"), u"Demo Bakery"_s);
        // Only the key changes, from has2faEnabled to has_2fa_enabled. The value stays the number
        // 1 and is not turned into a boolean.
        QCOMPARE(profile.value(u"has_2fa_enabled"), QJsonValue(1));
        QVERIFY(!profile.contains(u"twofa"));

        const QList<FakeRequest> sent = backend->requests("GET", u"/api/users/profile"_s);
        // Building the state sends one profile request, not several.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].header("Authorization"), QByteArray("Bearer tok-123"));
        QCOMPARE(sent[0].header("Content-Type"), QByteArray("application/json"));
        // Neither the token nor the profile's contents reach the console.
        QVERIFY(!console.all().contains(u"tok-123"_s));
        QVERIFY(!console.all().contains(u"13572468"_s));
        QVERIFY(!console.all().contains(u"merchant@demo.test"_s));
    }

    void onlyTheSessionTokenIsUsed()
    {
        fakes.secureStore->secrets.remove(u"auth_token"_s);
        // Two entries under other names are offered in place of the session token. Using either of
        // them would show up as an Authorization header.
        fakes.secureStore->secrets.insert(u"ravevidi_auth_token"_s, u"legacy-1"_s);
        fakes.secureStore->secrets.insert(u"token"_s, u"legacy-2"_s);
        auto state = loadedState();
        // Without a stored token the profile is still asked for, without credentials.
        const QList<FakeRequest> sent = backend->requests("GET", u"/api/users/profile"_s);
        QCOMPARE(sent.size(), 1);
        QVERIFY(!sent[0].hasHeader("Authorization"));
        QCOMPARE(run(state->_getStoredToken()), std::optional<QString>());

        // The session's own copy stands in while the keyring cannot be read.
        AppSettings::instance().authToken = u"session-tok"_s;
        // The store is made unreachable only now, so the load above ran against one that could be
        // read but held no auth_token.
        fakes.secureStore->unreachable = true;
        QCOMPARE(run(state->_getStoredToken()), std::optional<QString>(u"session-tok"_s));
    }

    void failedLoadShowsNoStandInData_data()
    {
        // The body is raw bytes because one row is malformed JSON. The five rows with a status all
        // lead to the server error text, even the 200 replies without a usable user. The last row
        // ignores status and body and gives the network error.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("offline");
        QTest::newRow("500") << 500 << QByteArray("{\"success\":false}") << false;
        QTest::newRow("success false") << 200 << QByteArray("{\"success\":false,\"user\":{}}") << false;
        QTest::newRow("no user") << 200 << QByteArray("{\"success\":true}") << false;
        QTest::newRow("user not an object") << 200 << QByteArray("{\"success\":true,\"user\":\"mara\"}") << false;
        QTest::newRow("malformed JSON") << 200 << QByteArray("{\"success\":tru") << false;
        QTest::newRow("no backend") << 0 << QByteArray() << true;
    }
    void failedLoadShowsNoStandInData()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, offline);
        // A known user name could tempt the page to make up a profile from it. The record has to
        // stay empty all the same.
        AppSettings::instance().userName = u"Mara Demo"_s;
        if (offline)
            ApiConfig::setBaseUrlForTesting(u"http://127.0.0.1:"_s + QString::number(FakeServer::closedPort()));
        else
            backend->on("GET", "/api/users/profile").replyRaw(status, body);
        auto state = loadedState();
        QVERIFY(!state->_userData);
        // The initial load counts as over after a failure too.
        QVERIFY(!state->_isInitialLoad);
        QCOMPARE(state->_loadError, offline ? u"Network error. Please check your connection and try again."_s
                                            : u"Server error. Please try again later."_s);

        // Trying again shows the spinner, then the merchant's data.
        ApiConfig::setBaseUrlForTesting(backend->origin());
        // Both the address and the answer are restored before the second attempt, since the rows
        // broke either one or the other.
        backend->on("GET", "/api/users/profile").reply(200, profileReply());
        QSignalSpy changed(state.get(), &RavevidiAccountPageState::changed);
        // The returned task is dropped on purpose. A QCoro task starts at the call and runs on
        // without its handle, and it has already reached its first wait when _isLoading is read on
        // the next line.
        state->_loadUserData();
        QVERIFY(state->_isLoading);
        QVERIFY(waitUntil([&] { return !state->isProfileLoadRunning(); }));
        QCOMPARE(state->_userData->text(u"username"), u"demo-merchant"_s);
        QVERIFY(state->_loadError.isEmpty());
    }

    void failedReloadKeepsTheProfile()
    {
        auto state = loadedState();
        // Replaced only after the first load has succeeded, so that the failure meets a state that
        // already holds a profile.
        backend->on("GET", "/api/users/profile").reply(500, QJsonObject{});
        QSignalSpy changed(state.get(), &RavevidiAccountPageState::changed);
        run(state->_loadUserData());
        QVERIFY(!state->_isLoading);   // a reload never brings the spinner back
        QCOMPARE(state->_userData->text(u"username"), u"demo-merchant"_s);
        // The error text and the old profile exist side by side. An error alone therefore does not
        // mean that there is nothing to show.
        QVERIFY(!state->_loadError.isEmpty());
    }

    void refusedProfileEndsTheSession_data()
    {
        // Both codes count as a refused session and have to be handled alike.
        QTest::addColumn<int>("status");
        QTest::newRow("401") << 401;
        QTest::newRow("403") << 403;
    }
    void refusedProfileEndsTheSession()
    {
        QFETCH(int, status);
        // The user id lives in the preferences and in the settings object. Ending the session has
        // to clear both places, along with the token.
        fakes.preferences->setString(u"user_id"_s, u"1"_s);
        AppSettings::instance().userId = u"1"_s;
        backend->on("GET", "/api/users/profile").reply(status, QJsonObject{{"success", false}});
        // Built directly and not through loadedState, because the spy has to be attached before
        // the event loop runs and the answer can arrive.
        auto state = std::make_unique<RavevidiAccountPageState>(QList<AccountLoader>{}, nullptr);
        QSignalSpy expired(state.get(), &RavevidiAccountPageState::sessionExpired);
        QVERIFY(expired.wait(5000));
        // Checked right after the signal, so the token has to be removed before sessionExpired is
        // emitted. Whoever handles the signal finds the session already cleared.
        QVERIFY(!fakes.secureStore->secrets.contains(u"auth_token"_s));
        QVERIFY(!fakes.preferences->contains(u"user_id"_s));
        QVERIFY(!AppSettings::instance().userId);
        QVERIFY(!state->_userData);
        QVERIFY(!state->_isLoading);
    }

    void refreshWaitsForEveryLoader()
    {
        // Six more loaders that end when the test lets them, in the reverse of their start order.
        Gates gates;
        QStringList finished;
        QList<AccountLoader> loaders;
        for (int i = 1; i <= 6; ++i) {
            // The index is captured by value, because the loop variable changes with each round.
            // The closure only passes its captures on to a plain function, so no suspended
            // coroutine depends on the closure itself.
            loaders.append({i, u"loader%1"_s.arg(i), [i, &gates, &finished](RavevidiAccountPageState &page) {
                                return gatedLoader(page, i, &gates, &finished);
                            }});
        }
        RavevidiAccountPageState state(loaders, nullptr);
        // All six gates are still closed here. The loading flag has to fall with the profile
        // alone, without waiting for the further loaders.
        QVERIFY(waitUntil([&] { return !state._isLoading; }));
        gates.openAll();
        // The loaders of the first run have to be through before the list is cleared. A late one
        // would otherwise count towards the refresh.
        QVERIFY(waitUntil([&] { return finished.size() == 6; }));

        finished.clear();
        // Closes the gates again before the refresh starts, so that its loaders are held back.
        gates.reset();
        bool refreshed = false;
        auto refresh = [&]() -> QCoro::Task<void> {
            co_await state._refreshData();
            refreshed = true;
        };
        // The coroutine runs up to its first wait inside this call, which is why the refresh flag
        // can be checked on the next line.
        auto running = refresh();
        QVERIFY(state._isRefreshing);
        QVERIFY(!state._isLoading);   // the sections stay on screen
        QVERIFY(backend->waitForRequests(2));
        // The second profile request belongs to the refresh, the first to the construction of the
        // state.
        QVERIFY(waitUntil([&] { return backend->requests("GET", u"/api/users/profile"_s).size() == 2; }));
        // Opening gate 6 gives 7 - 6 = 1 finished loader, and opening gate 1 gives 6. The check at
        // the top of each round also runs when five loaders have ended and one is left, and the
        // refresh has to be pending even then.
        for (int i = 6; i >= 1; --i) {
            QVERIFY(!refreshed);
            QVERIFY(state._isRefreshing);
            gates.open(i);
            QVERIFY(waitUntil([&] { return finished.size() == 7 - i; }));
        }
        QCOMPARE(finished, (QStringList{"loader6", "loader5", "loader4", "loader3", "loader2", "loader1"}));
        QVERIFY(waitUntil([&] { return refreshed; }));
        QVERIFY(!state._isRefreshing);
    }

    void closingThePageWhileLoadsRun()
    {
        // A coroutine that outlives the page writes to this local through a pointer. The test has
        // to wait for that before it returns.
        bool loaderEnded = false;
        // The delays on both routes leave time to destroy the page while its requests are on their
        // way.
        backend->on("GET", "/api/users/profile").delay(200ms).reply(200, profileReply());
        backend->on("GET", "/api/test/slow").delay(200ms).reply(200, QJsonObject{});
        QList<AccountLoader> loaders{{1, u"slow"_s, [&loaderEnded](RavevidiAccountPageState &page) {
                                          return slowLoader(page, &loaderEnded);
                                      }}};
        auto state = std::make_unique<RavevidiAccountPageState>(loaders, nullptr);
        // The page is destroyed only after two requests have reached the backend. An earlier reset
        // could end the test without anything under way.
        QVERIFY(backend->waitForRequests(2));
        state.reset();
        // The answers arrive for a page that is gone; nothing touches it.
        QVERIFY(waitUntil([&] { return loaderEnded; }));
    }

    void refreshedTokenGoesToTheSecureStore()
    {
        // Gives the session's copy the old token, so that the check below can tell whether the
        // refresh changes it.
        AppSettings::instance().authToken = u"tok-123"_s;
        backend->on("POST", "/api/auth/refresh-token").reply(200, QJsonObject{{"success", true}, {"token", "tok-new"}});
        ConsoleCapture console;
        auto state = loadedState();
        const std::optional<QString> token = run(state->_refreshToken());
        QCOMPARE(token, std::optional<QString>(u"tok-new"_s));
        QCOMPARE(fakes.secureStore->secrets.value(u"auth_token"_s), u"tok-new"_s);
        // The refresh writes the new token to the secure store only. The session's copy keeps the
        // old value.
        QCOMPARE(AppSettings::instance().authToken, std::optional<QString>(u"tok-123"_s));
        const FakeRequest sent = backend->requests("POST", u"/api/auth/refresh-token"_s).value(0);
        // The request for a new token is authorised with the old one.
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer tok-123"));
        // The identity comes from the loaded profile. The userId field carries the user name and
        // not the numeric id 1.
        QCOMPARE(sent.jsonObject(), (QJsonObject{{"userId", "demo-merchant"}, {"email", "merchant@demo.test"}}));
        QVERIFY(!console.all().contains(u"tok-new"_s));
    }

    void failedTokenRefreshKeepsTheToken_data()
    {
        // A reply counts only with a success status and a token that is text. The number 5 is not
        // converted, and the token in the 401 reply is ignored although it is well formed.
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("reply");
        QTest::newRow("no token") << 200 << QJsonObject{{"success", true}};
        QTest::newRow("token not text") << 200 << QJsonObject{{"token", 5}};
        QTest::newRow("refused") << 401 << QJsonObject{{"token", "x"}};
    }
    void failedTokenRefreshKeepsTheToken()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, reply);
        backend->on("POST", "/api/auth/refresh-token").reply(status, reply);
        auto state = loadedState();
        QCOMPARE(run(state->_refreshToken()), std::optional<QString>());
        // The old token has to survive, because a failed refresh does not by itself end the
        // session.
        QCOMPARE(fakes.secureStore->secrets.value(u"auth_token"_s), u"tok-123"_s);
    }

    void tokenRefreshNeedsAnIdentity()
    {
        // The failed load leaves no profile, and no identity has been stored either. With nothing
        // to identify the user by, the request is not sent at all.
        backend->on("GET", "/api/users/profile").reply(500, QJsonObject{});
        auto state = loadedState();
        ConsoleCapture console;
        QCOMPARE(run(state->_refreshToken()), std::optional<QString>());
        QVERIFY(backend->requests("POST", u"/api/auth/refresh-token"_s).isEmpty());
        QVERIFY(console.contains(u"❌ No user credentials found for token refresh"_s));

        // The stored identity serves when there is no profile.
        fakes.preferences->setString(u"user_email"_s, u"m@x.test"_s);
        // This reply has no success field. The status and the token are enough.
        backend->on("POST", "/api/auth/refresh-token").reply(200, QJsonObject{{"token", "t2"}});
        QCOMPARE(run(state->_refreshToken()), std::optional<QString>(u"t2"_s));
        // One of the two values is enough to ask. The missing one is sent as null and not left
        // out.
        QCOMPARE(backend->requests("POST", u"/api/auth/refresh-token"_s).value(0).jsonObject(),
                 (QJsonObject{{"userId", QJsonValue::Null}, {"email", "m@x.test"}}));
    }

    void profileChangeSendsAndMerges()
    {
        AppSettings::instance().userId = u"1"_s;
        backend->on("PUT", "/api/ravevidi/profile").reply(200, QJsonObject{{"success", true}});
        auto state = loadedState();
        // Each field checks one rule: a foreign userId must not replace the session's, twofa must
        // not be sent or stored, a null has to go out as null, and an unknown key is passed on.
        const ProfileUpdateOutcome outcome = run(state->_updateUserData(
            {{u"userId"_s, u"someone-else"_s}, {u"twofa"_s, u"11112222"_s}, {u"ravevidiWebsite"_s, u"bakery.test"_s},
             {u"profilePic"_s, QJsonValue::Null}, {u"newKey"_s, 3}}));
        QVERIFY(outcome.ok);
        const FakeRequest sent = backend->requests("PUT", u"/api/ravevidi/profile"_s).value(0);
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer tok-123"));
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
        // The session's identity first, then the fields in order; no override, no code.
        QCOMPARE(sent.body, QByteArray("{\"userId\":\"1\",\"ravevidiWebsite\":\"bakery.test\",\"profilePic\":null,\"newKey\":3}"));
        QCOMPARE(state->_userData->value(u"ravevidiWebsite"), QJsonValue("bakery.test"));
        // Checks the key apart from its value, because a null that was stored and a key that is
        // missing are two different states of the record.
        QVERIFY(state->_userData->contains(u"profilePic"));
        QCOMPARE(state->_userData->value(u"profilePic"), QJsonValue(QJsonValue::Null));
        // A key that is new to the profile is added at the end, so the existing order is kept.
        QCOMPARE(state->_userData->keys().last(), u"newKey"_s);
        QVERIFY(!state->_userData->contains(u"twofa"));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices[0].type, NotificationType::success);
        QCOMPARE(notices[0].message, u"Profile updated successfully!"_s);
    }

    void profileChangeIdentity()
    {
        backend->on("PUT", "/api/ravevidi/profile").reply(200, QJsonObject{{"success", true}});
        auto state = loadedState();
        // Without a session user id: the user name, then the e-mail.
        run(state->_updateUserData({}));
        // init has reset the settings, so there is no session user id and the user name is used in
        // its place.
        QCOMPARE(backend->requests("PUT", u"/api/ravevidi/profile"_s).value(0).body,
                 QByteArray("{\"userId\":\"demo-merchant\"}"));
        state->_userData->insert(u"username"_s, QJsonValue::Null);
        // A user id of nothing but spaces counts as missing. With the user name set to null as
        // well, the e-mail is next in line.
        AppSettings::instance().userId = u"  "_s;
        run(state->_updateUserData({}));
        QCOMPARE(backend->requests("PUT", u"/api/ravevidi/profile"_s).value(1).body,
                 QByteArray("{\"userId\":\"merchant@demo.test\"}"));
        // Takes away the last of the three identities. The call below has to fail before it
        // reaches the network.
        state->_userData->insert(u"email"_s, QJsonValue::Null);
        notices.clear();
        const ProfileUpdateOutcome none = run(state->_updateUserData({{u"a"_s, 1}}));
        QVERIFY(!none.ok);
        // The number of requests stays at the two from above, so the third change was refused
        // without being sent.
        QCOMPARE(backend->requests("PUT", u"/api/ravevidi/profile"_s).size(), 2);
        QCOMPARE(notices.value(0).message, u"Error updating profile: User ID not found"_s);
    }

    void profileChangeFailures_data()
    {
        // Covers replies that refuse, fail or cannot be read. The 401 row gets the same text as
        // the 500 row, because a refused change does not end the session the way a refused profile
        // load does.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("banner");
        QTest::newRow("refused by the backend") << 200 << QByteArray("{\"success\":false,\"message\":\"Name taken\"}")
                                                << "Failed to update profile: Name taken";
        QTest::newRow("no message") << 200 << QByteArray("{\"success\":false}") << "Failed to update profile: Unknown error";
        QTest::newRow("401") << 401 << QByteArray("{}") << "Update failed. Please try again.";
        QTest::newRow("500") << 500 << QByteArray("{}") << "Update failed. Please try again.";
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << "Error updating profile: the reply is not a JSON object";
    }
    void profileChangeFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        backend->on("PUT", "/api/ravevidi/profile").replyRaw(status, body);
        auto state = loadedState();
        // A copy taken before the attempt. Fields are merged only after the backend has accepted
        // them, so the record has to be unchanged afterwards.
        const RavevidiAccountDataRecord before = *state->_userData;
        const ProfileUpdateOutcome outcome = run(state->_updateUserData({{u"ravevidiWebsite"_s, u"x"_s}}));
        QVERIFY(!outcome.ok);
        // The outcome carries the same text as the banner, so a caller such as the editor can show
        // it in its own place.
        QTEST(outcome.message, "banner");
        QCOMPARE(*state->_userData, before);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices[0].type, NotificationType::error);
        QTEST(notices[0].message, "banner");
        // The session stays.
        QCOMPARE(fakes.secureStore->secrets.value(u"auth_token"_s), u"tok-123"_s);
    }

    void editorSavesThenReloads()
    {
        backend->on("PUT", "/api/ravevidi/profile").reply(200, QJsonObject{{"success", true}});
        auto state = loadedState();
        // The editor works on the state through a pointer. It is declared after the state and so
        // is destroyed before it.
        PersonalEditorState editor(state.get());
        // The spaces around the name have to be trimmed before it is sent.
        editor.values.firstName = u"  Marta "_s;
        // Only the number changes. The +49 comes from the stored phone, and the edited value is
        // sent without spaces as +49305550199.
        editor.values.phone.number = u"30 5550199"_s;
        editor.setStep(2);
        QSignalSpy saved(&editor, &PersonalEditorState::saved);
        QVERIFY(run(editor.save()));
        QCOMPARE(saved.size(), 1);
        QVERIFY(editor.saveError().isEmpty());
        const QJsonObject body = backend->requests("PUT", u"/api/ravevidi/profile"_s).value(0).jsonObject();
        QCOMPARE(body.value("firstname"), QJsonValue("Marta"));
        QCOMPARE(body.value("phone"), QJsonValue("+49305550199"));
        QCOMPARE(body.value("ravevidiAddress"), QJsonValue("Hauptstraße 5, 10115 Berlin, Germany"));
        // This merchant has no country field of its own, yet the body has to name the country.
        QCOMPARE(body.value("ravevidi_country"), QJsonValue("Germany"));
        // The profile says nothing about visibility settings, so the editor must not send any.
        QVERIFY(!body.contains("showPhone"));
        // Its own banner says so; the update's is left out.
        QVERIFY(notices.isEmpty());
        // The profile was loaded again after the change.
        QCOMPARE(backend->requests("GET", u"/api/users/profile"_s).size(), 2);
    }

    void editorKeepsAFailedSaveOpen()
    {
        // The status is 200, so the refusal shows only in the success field of the body.
        backend->on("PUT", "/api/ravevidi/profile").reply(200, QJsonObject{{"success", false}, {"message", "Invalid e-mail"}});
        auto state = loadedState();
        PersonalEditorState editor(state.get());
        editor.setStep(2);
        QSignalSpy saved(&editor, &PersonalEditorState::saved);
        QVERIFY(!run(editor.save()));
        // The saved signal stays away after a failure, so a sheet that closes on it remains open.
        QCOMPARE(saved.size(), 0);
        QCOMPARE(editor.saveError(), u"Failed to update profile: Invalid e-mail"_s);
        // The saving flag has to fall after a failure as well, since a new attempt is refused
        // while it is set.
        QVERIFY(!editor.isSaving());
        QCOMPARE(notices.value(0).type, NotificationType::error);
        // Editing again clears the message.
        editor.touch();
        QVERIFY(editor.saveError().isEmpty());
    }

    void editorSavesOnce()
    {
        backend->on("PUT", "/api/ravevidi/profile").delay(100ms).reply(200, QJsonObject{{"success", true}});
        auto state = loadedState();
        PersonalEditorState editor(state.get());
        editor.setStep(2);
        // The task is kept and not awaited. It has run up to its request, so the editor already
        // reports that it is saving.
        auto first = editor.save();
        QVERIFY(editor.isSaving());
        QVERIFY(!editor.canSave());
        QVERIFY(!run(editor.save()));   // the second press does nothing
        // The first save still uses the editor, so it has to end before the editor is destroyed at
        // the end of the test.
        QVERIFY(waitUntil([&] { return !editor.isSaving(); }));
        // One PUT for two presses shows that the second was turned away before the network.
        QCOMPARE(backend->requests("PUT", u"/api/ravevidi/profile"_s).size(), 1);
    }

    void paymentSetupFromSavedMethods()
    {
        backend->on("GET", "/api/ravevidi/payment-methods")
            .reply(200, QJsonObject{{"success", true}, {"methods", QJsonArray{QJsonObject{{"id", 9}, {"type", "card"}}}}});
        QJsonObject complete = merchant;
        complete.insert(u"ravevidiEmail"_s, u"shop@demo.test"_s);
        backend->on("GET", "/api/users/profile").reply(200, profileReply(complete));
        auto state = loadedState();
        // The saved methods come from a request of their own, so the end of the profile load does
        // not mean that this flag is set.
        QVERIFY(waitUntil([&] { return state->_hasPaymentSetup; }));
        const FakeRequest asked = backend->requests("GET", u"/api/ravevidi/payment-methods"_s).value(0);
        QCOMPARE(asked.header("Authorization"), QByteArray("Bearer tok-123"));
        // The card and the products gate agree.
        const RavevidiVerification::Status page = RavevidiVerification::statusOf(state->userMap(), state->_hasPaymentSetup);
        QVERIFY(page.fullyVerified());
        // Receives only the profile and the token, not the payment flag, and still has to reach
        // the same score as the page.
        const RavevidiVerification::Status gate = run(RavevidiVerification::check(state->_userData->json(), u"tok-123"_s));
        QCOMPARE(gate.score(), page.score());
    }

    void paymentSetupCleared()
    {
        backend->on("GET", "/api/ravevidi/payment-methods").reply(500, QJsonObject{});
        auto state = loadedState();
        // Set by hand so that the refresh has something to take back. After a failed request the
        // payment setup counts as absent.
        state->_hasPaymentSetup = true;
        run(state->_refreshPaymentSetupStatus());
        QVERIFY(!state->_hasPaymentSetup);
        // With bank details in the profile nothing is asked.
        const qsizetype asked = backend->requests("GET", u"/api/ravevidi/payment-methods"_s).size();
        // The route still answers 500 at this point. The flag can only become true because the
        // iban in the profile is enough by itself.
        state->_userData->insert(u"iban"_s, u"DE89370400440532013000"_s);
        run(state->_refreshPaymentSetupStatus());
        QVERIFY(state->_hasPaymentSetup);
        QCOMPARE(backend->requests("GET", u"/api/ravevidi/payment-methods"_s).size(), asked);
    }

    void logoUpload()
    {
        FakeImagePicker *picker = FakeImagePicker::install();
        backend->on("POST", "/api/ravevidi/upload-logo")
            .reply(200, QJsonObject{{"success", true}, {"imageUrl", "/uploads/merchant-logos/1.png"}});
        auto state = loadedState();
        // Exactly the permitted size, so the limit itself is included. The case of one byte more
        // is in logoChecksBeforeSending.
        const QByteArray picture = png(int(RavevidiAccountPageState::maxLogoBytes));
        // The three values are whether the choice was cancelled, the picture's bytes and an error
        // text.
        picker->answers << PickedImage{false, picture, {}};
        run(state->_uploadProfilePicture(ImageSource::camera));
        QCOMPARE(picker->sources, QList<ImageSource>{ImageSource::camera});
        // The picker is asked for a picture bounded to 800 by 800.
        QCOMPARE(picker->sizes, QList<QSize>{QSize(800, 800)});

        const FakeRequest sent = backend->requests("POST", u"/api/ravevidi/upload-logo"_s).value(0);
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer tok-123"));
        // The boundary is chosen for each request, so only the part in front of it can be
        // compared.
        QVERIFY(sent.header("Content-Type").startsWith("multipart/form-data; boundary="));
        const QList<FakePart> parts = sent.parts();
        QCOMPARE(parts.size(), 1);
        QCOMPARE(parts[0].name, u"ravevidiLogo"_s);
        QCOMPARE(parts[0].fileName, u"ravevidi-logo.png"_s);
        QCOMPARE(parts[0].contentType, QByteArray("image/png"));
        QCOMPARE(parts[0].data, picture);
        // The first request is the initial load, the second a reload after the upload that brings
        // in the new logo.
        QCOMPARE(backend->requests("GET", u"/api/users/profile"_s).size(), 2);
        // The note that the upload has started and the one about its result are the only two
        // messages.
        QCOMPARE(notices.size(), 2);
        QCOMPARE(notices[0].type, NotificationType::info);
        QCOMPARE(notices[0].message, u"Uploading business logo..."_s);
        QCOMPARE(notices[1].message, u"Ravevidi logo uploaded successfully!"_s);
        QVERIFY(!state->_isChangingLogo);
    }

    void logoChecksBeforeSending_data()
    {
        // Each row is stopped by another check: the size, the content, the picker's error and the
        // cancelled choice. An empty banner stands for no message at all.
        QTest::addColumn<PickedImage>("picked");
        QTest::addColumn<QString>("banner");
        // One byte above the limit. The bytes still begin as a PNG, so it is the size that stops
        // it and not the content check.
        QTest::newRow("one byte too many") << PickedImage{false, png(int(RavevidiAccountPageState::maxLogoBytes) + 1), {}}
                                           << "Image size must be less than 5MB";
        QTest::newRow("not a picture") << PickedImage{false, QByteArray("<svg onload=x>"), {}}
                                       << "Failed to upload logo: JPG, PNG or GIF • Max 5MB";
        QTest::newRow("no camera") << PickedImage{false, {}, u"No camera found"_s} << "Error uploading logo: No camera found";
        QTest::newRow("cancelled") << PickedImage{true, {}, {}} << "";
    }
    void logoChecksBeforeSending()
    {
        QFETCH(PickedImage, picked);
        QFETCH(QString, banner);
        FakeImagePicker *picker = FakeImagePicker::install();
        picker->answers << picked;
        auto state = loadedState();
        run(state->_uploadProfilePicture(ImageSource::photoLibrary));
        QVERIFY(backend->requests("POST", u"/api/ravevidi/upload-logo"_s).isEmpty());
        // The note that the upload has started is missing here as well, so it is given only after
        // the picture has passed the checks.
        QCOMPARE(notices.size(), banner.isEmpty() ? 0 : 1);
        if (!banner.isEmpty())
            QCOMPARE(notices[0].message, banner);
        // The flag has to be released on every one of these early ways out, or the page would seem
        // busy with the logo for good.
        QVERIFY(!state->_isChangingLogo);
    }

    void logoUploadFailures_data()
    {
        // The expected texts show how the message is built: the backend's own words if there are
        // any, otherwise a general one. A server error adds the status after a colon, and an
        // unreadable 200 reply adds the reason it could not be read.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("banner");
        QTest::newRow("refused upload") << 200 << QByteArray("{\"success\":false,\"message\":\"Too large\"}")
                                        << "Failed to upload logo: Too large";
        QTest::newRow("refused without message") << 200 << QByteArray("{\"success\":false}")
                                                 << "Failed to upload logo: Upload failed";
        QTest::newRow("server error") << 502 << QByteArray() << "Failed to upload logo: Server error. Please try again later.: 502";
        QTest::newRow("not JSON") << 200 << QByteArray("oops")
                                  << "Failed to upload logo: Network error. Please check your connection and try again.: "
                                     "the reply is not a JSON object";
    }
    void logoUploadFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        FakeImagePicker::install()->answers << PickedImage{false, png(), {}};
        backend->on("POST", "/api/ravevidi/upload-logo").replyRaw(status, body);
        auto state = loadedState();
        run(state->_uploadProfilePicture(ImageSource::photoLibrary));
        // The first notice is the one about the upload starting, since these failures come after
        // sending. The second is the error.
        QCOMPARE(notices.size(), 2);
        QCOMPARE(notices[1].type, NotificationType::error);
        QTEST(notices[1].message, "banner");
        // Only the initial load has asked for the profile. A failed upload does not reload it.
        QCOMPARE(backend->requests("GET", u"/api/users/profile"_s).size(), 1);
    }

    void refusedLogoUploadEndsTheSession()
    {
        FakeImagePicker::install()->answers << PickedImage{false, png(), {}};
        backend->on("POST", "/api/ravevidi/upload-logo").reply(403, QJsonObject{});
        // Stored so that its removal can be seen below. The token by itself would show only half
        // of the cleaning up.
        fakes.preferences->setString(u"user_id"_s, u"1"_s);
        auto state = loadedState();
        // Attached after the first load has ended, so the one signal counted below comes from the
        // upload.
        QSignalSpy expired(state.get(), &RavevidiAccountPageState::sessionExpired);
        run(state->_uploadProfilePicture(ImageSource::photoLibrary));
        QCOMPARE(expired.size(), 1);
        QVERIFY(!fakes.secureStore->secrets.contains(u"auth_token"_s));
        QVERIFY(!fakes.preferences->contains(u"user_id"_s));
        QCOMPARE(notices.size(), 1);   // the "uploading" note, no error banner
    }

    void logoWithoutTokenIsNotSent()
    {
        auto state = loadedState();
        // Cleared only after the load. The session's copy was not set either, so no token can be
        // found anywhere.
        fakes.secureStore->secrets.clear();
        // Calls the sending step directly, past the picker and its checks, to see that it refuses
        // on its own without a token.
        const LogoUploadResult result = run(state->_uploadImageToServer(png()));
        QVERIFY(!result.success);
        QCOMPARE(result.error, u"Authentication required - please log in again"_s);
        QVERIFY(backend->requests("POST", u"/api/ravevidi/upload-logo"_s).isEmpty());
    }

    void logoRemoval_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::newRow("removed") << true;
        QTest::newRow("refused") << false;
    }
    void logoRemoval()
    {
        QFETCH(bool, accepted);
        // The message is part of both replies, but it is shown only when the change is refused.
        backend->on("PUT", "/api/ravevidi/profile").reply(200, QJsonObject{{"success", accepted}, {"message", "No"}});
        auto state = loadedState();
        run(state->_removeProfilePicture());
        // Removing the logo is an ordinary profile change with an explicit null. Leaving the key
        // out would tell the backend nothing.
        QCOMPARE(backend->requests("PUT", u"/api/ravevidi/profile"_s).value(0).body,
                 QByteArray("{\"userId\":\"demo-merchant\",\"profilePic\":null}"));
        // The profile is loaded again either way.
        QCOMPARE(backend->requests("GET", u"/api/users/profile"_s).size(), 2);
        // Two notices and not three: when the change is accepted, its usual success message gives
        // way to the one about the logo.
        QCOMPARE(notices.size(), 2);
        QCOMPARE(notices[0].message, u"Removing business logo..."_s);
        QCOMPARE(notices[1].message, accepted ? u"Ravevidi logo removed successfully!"_s : u"Failed to update profile: No"_s);
    }

    void signOutClearsTheProfile()
    {
        auto state = loadedState();
        state->_clearForSignOut();
        // After signing out the state is neither loading nor failed, but simply has no profile.
        // This is a third case next to those two.
        QVERIFY(!state->_userData);
        QVERIFY(!state->_isLoading);
        QVERIFY(state->_loadError.isEmpty());
    }

    void largeSheetsHideTheSummary()
    {
        auto state = loadedState();
        QVERIFY(state->showsProfileSummary());
        using Sheet = RavevidiAccountPageState::Sheet;
        // Each of the four sheets is opened and closed by itself, so every single one has to hide
        // the summary and bring it back.
        for (Sheet sheet : {Sheet::appSettings, Sheet::personalEdit, Sheet::paymentSettings, Sheet::securitySettings}) {
            state->setSheetOpen(sheet, true);
            QVERIFY(!state->showsProfileSummary());
            state->setSheetOpen(sheet, false);
            QVERIFY(state->showsProfileSummary());
        }
    }
};

// Both Gates and the test class are declared in this source file with Q_OBJECT, so the moc code
// included below has to come after the two of them.
QTEST_MAIN(TestAccountPageState)
#include "tst_account_page_state.moc"
