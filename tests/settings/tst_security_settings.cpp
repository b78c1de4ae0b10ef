// The merchant's security switches against the fake server: the privacy section's login
// notices and newsletter, the security sheet's login notices, biometric sign-in with the fake
// device-owner layer (pass, refuse, error, no answer for 12 s) and its roll-back, the alignment
// of this device's flag after a profile load, and the second factor on and off.
#include "config/api_config.h"
#include "modules/ravevidi/account/ravevidi_account_page_state.h"
#include "modules/ravevidi/settings/security_settings_state.h"
#include "shared/services/app_settings.h"
#include "support/console_capture.h"
#include "support/fake_device_auth.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A banner's severity is kept beside its text, so a test can check that a failure was shown as an
// error and not only how it was worded.
struct Notice {
    NotificationType type;
    QString message;
};

// The starting profile has each switch off, held as the number 0 and not as a boolean. init()
// copies it into profile, so a test changes the copy and the next test starts from these values
// again.
const QJsonObject merchant{{"username", "demo-merchant"},
                           {"email", "merchant@demo.test"},
                           {"has_2fa_enabled", 0},
                           {"biometric_enabled", 0},
                           {"notifications_login", 0},
                           {"notifications_newsletter", 0},
                           {"supportsNewsletterPrefs", true}};

} // namespace

// Tests share one order of work: init() builds fresh fakes and a server, the test edits profile or
// replaces a route, loadedState() loads the page, run() drives one switch to its end, and the
// checks compare banner, in-memory flag, device store and recorded requests. Edits to profile
// belong before loadedState(), because the flags under test come from that load.
class TestSecuritySettings : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    // Set anew by init() before each test and never deleted in this class.
    FakeDeviceOwnerAuth *deviceAuth = nullptr;
    std::unique_ptr<FakeServer> backend;
    // The profile route reads this member when a request arrives, so a change made after init()
    // but before the load is what the page sees.
    QJsonObject profile;
    // Filled in order of arrival by the connection made in loadedState(), and emptied by init().
    QList<Notice> notices;

    // Builds the page state and returns it once its profile is there. Waiting for "not running"
    // alone would not do, since that can also hold when no profile has arrived; _userData has to
    // be set as well.
    std::unique_ptr<RavevidiAccountPageState> loadedState()
    {
        auto state = std::make_unique<RavevidiAccountPageState>(QList<AccountLoader>{}, nullptr);
        // Connected before the wait, so banners raised during the load are recorded too. That is
        // why tests look at the last message and do not count them.
        connect(state.get(), &RavevidiAccountPageState::notice, this,
                [this](NotificationType type, const QString &message) { notices.append({type, message}); });
        // QVERIFY expands to a plain return, which a function with a return value cannot hold,
        // hence the lambda called on the spot. The return leaves only the lambda: after a timeout
        // the failure is recorded, but the state is still handed back.
        [&] { QVERIFY(waitUntil([&] { return !state->isProfileLoadRunning() && state->_userData; })); }();
        return state;
    }

    // Lets an ordinary test function wait for a coroutine: a small waiter awaits the task and
    // stores its result while waitUntil polls for up to 10 s.
    template<typename T>
    static T run(QCoro::Task<T> task)
    {
        // An optional tells "not finished" apart from "finished with false", which matters for
        // _enable2FA().
        std::optional<T> result;
        // The waiter must stay a named local. A lambda coroutine reaches its captures through the
        // lambda object, so a temporary would be gone when the coroutine resumes after a
        // suspension.
        auto waiter = [&]() -> QCoro::Task<void> { result = co_await task; };
        auto running = waiter();
        [&] { QVERIFY(waitUntil([&] { return result.has_value(); }, 10s)); }();
        // After a timeout this yields a default value, false for bool. The test is already marked
        // as failed by then, so a check such as !run(...) cannot turn it into a pass.
        return result.value_or(T{});
    }
    // Tasks without a result need their own overload, because std::optional<void> does not exist;
    // a bool marks the end instead.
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

    // Gives the whole run of banners, for checks that a certain text never appeared.
    QStringList messages() const
    {
        QStringList all;
        for (const Notice &notice : notices)
            all << notice.message;
        return all;
    }
    // Returns an empty string when nothing was shown, so a comparison fails with a readable
    // message where last() on an empty list would assert.
    QString lastMessage() const { return notices.isEmpty() ? QString() : notices.last().message; }

private slots:
    // Runs once, before the first test, so that the type is known to Qt's meta-type system when a
    // signal argument has to be stored or queued.
    void initTestCase() { qRegisterMetaType<NotificationType>(); }

    // Qt Test calls this before each test function and again before each data row, so no row sees
    // the flags, secrets or requests of the one before it.
    void init()
    {
        fakes = FakePlatform::install();
        deviceAuth = FakeDeviceOwnerAuth::install();
        AppSettings::instance().resetForTesting();
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        // Needs the server built above, because the address comes from it.
        ApiConfig::setBaseUrlForTesting(backend->origin());
        // Time runs at full length unless a test lowers the scale, as the twelve-second test does.
        fakes.clock->scale = 1.0;
        // This token is the source of the "Bearer tok-123" header that the tests look for.
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-123"_s);
        fakes.preferences->setString(u"user_id"_s, u"demo-merchant"_s);
        AppSettings::instance().userId = u"demo-merchant"_s;
        profile = merchant;
        // The handler captures this and builds its answer per request, so it serves the current
        // profile and not a copy taken here.
        backend->on("GET", "/api/users/profile").handle([this](const FakeRequest &) {
            return FakeResponse::json(200, QJsonObject{{"success", true}, {"user", profile}});
        });
        backend->on("GET", "/api/ravevidi/payment-methods").reply(200, QJsonObject{{"success", true}, {"methods", QJsonArray{}}});
        // Saves succeed by default. A test that wants another outcome registers the same method
        // and path again, and the later answer takes over.
        backend->on("PUT", "/api/ravevidi/profile").reply(200, QJsonObject{{"success", true}});
        notices.clear();
    }
    // Also runs after a failed test. The page state is a local of the test function, so it is
    // destroyed before the server goes.
    void cleanup() { backend.reset(); }

    // newsletter chooses which of the two switches is moved, on is the wanted position, and status
    // is the server's answer to the save.
    void privacySwitchesSaveThroughTheProfile_data()
    {
        QTest::addColumn<bool>("newsletter");
        QTest::addColumn<bool>("on");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("banner");
        QTest::newRow("notices on") << false << true << 200 << "Login notifications enabled and synced to Google Cloud!";
        QTest::newRow("notices off") << false << false << 200 << "Login notifications disabled and synced to Google Cloud!";
        QTest::newRow("notices refused") << false << true << 500 << "Failed to sync login notifications to Google Cloud";
        QTest::newRow("newsletter on") << true << true << 200 << "Newsletter subscription enabled and synced to Google Cloud!";
        QTest::newRow("newsletter refused") << true << true << 500 << "Failed to sync newsletter subscription to Google Cloud";
    }
    void privacySwitchesSaveThroughTheProfile()
    {
        QFETCH(bool, newsletter);
        QFETCH(bool, on);
        QFETCH(int, status);
        QFETCH(QString, banner);
        const QString key = newsletter ? u"notifications_newsletter"_s : u"notifications_login"_s;
        // The flag starts opposite to the target, so a change can be seen. For "notices off" it
        // starts at 1 and must end at 0.
        profile.insert(key, on ? 0 : 1);
        if (status != 200)
            backend->on("PUT", "/api/ravevidi/profile").reply(status, QJsonObject{{"success", false}});
        auto state = loadedState();
        SecuritySettingsState &security = state->part<SecuritySettingsState>();
        run(newsletter ? security._toggleNewsletterSubscription(on) : security._toggleLoginNotificationsInPrivacy(on));

        const QList<FakeRequest> puts = backend->requests("PUT", u"/api/ravevidi/profile"_s);
        // One change makes exactly one save.
        QCOMPARE(puts.size(), 1);
        QCOMPARE(puts[0].header("Authorization"), QByteArray("Bearer tok-123"));
        // The whole body is compared, so any extra field fails the test. For "notices off" it is
        // the user id and notifications_login with 0.
        QCOMPARE(puts[0].jsonObject(), (QJsonObject{{"userId", "demo-merchant"}, {key, on ? 1 : 0}}));
        // The change's banner replaces the save's own; the flag moves only after a save.
        QCOMPARE(lastMessage(), banner);
        QVERIFY(!messages().contains(u"Profile updated successfully!"_s));
        // Worked through for "newsletter refused": on is true and status is 500, so the expected
        // flag is !on, false, where it started.
        QCOMPARE(state->_userData->flagOn(key), status == 200 ? on : !on);
        QCOMPARE(notices.last().type, status == 200 ? NotificationType::success : NotificationType::error);
    }

    void privacySwitchNeedsAToken()
    {
        auto state = loadedState();
        // The token goes only after the load, so its absence meets the switch and not the profile
        // request. Both the stored secret and the copy in AppSettings are cleared, so neither can
        // supply it.
        fakes.secureStore->secrets.clear();
        AppSettings::instance().authToken.reset();
        run(state->part<SecuritySettingsState>()._toggleLoginNotificationsInPrivacy(true));
        QCOMPARE(lastMessage(), u"Authentication required"_s);
        QVERIFY(backend->requests("PUT", u"/api/ravevidi/profile"_s).isEmpty());
        QVERIFY(!state->_userData->flagOn(u"notifications_login"));
    }

    // The sheet's switch changes the same profile flag as the privacy section's, but with its own
    // banner texts.
    void sheetLoginNotices()
    {
        auto state = loadedState();
        run(state->part<SecuritySettingsState>()._toggleLoginNotifications(true));
        QCOMPARE(lastMessage(), u"Login notifications enabled!"_s);
        QVERIFY(state->_userData->flagOn(u"notifications_login"));

        // A 200 status is not enough: a body that is not JSON counts as a failed save, and the
        // flag stays on from the first step.
        backend->on("PUT", "/api/ravevidi/profile").replyRaw(200, "not json");
        run(state->part<SecuritySettingsState>()._toggleLoginNotifications(false));
        QCOMPARE(lastMessage(), u"Failed to update notification settings"_s);
        QVERIFY(state->_userData->flagOn(u"notifications_login"));
    }

    // answer is what the fake prompt replies, saveStatus what the server replies to the save, and
    // changed whether the switch ends at the wanted position.
    void biometricSwitch_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("supported");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("saveStatus");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<bool>("changed");
        using A = FakeDeviceOwnerAuth::Answer;
        QTest::newRow("on, passes") << true << true << int(A::Pass) << 200 << "Biometric authentication enabled and tested successfully!" << true;
        QTest::newRow("on, refused") << true << true << int(A::Refuse) << 200 << "Biometric authentication failed. Please try again." << false;
        QTest::newRow("on, error") << true << true << int(A::Fail) << 200 << "Biometric authentication failed. Please try again." << false;
        QTest::newRow("on, unsupported") << true << false << int(A::Pass) << 200 << "Biometric authentication not supported on this device" << false;
        QTest::newRow("on, save fails") << true << true << int(A::Pass) << 500 << "Failed to update biometric settings: Update failed. Please try again." << false;
        QTest::newRow("off, passes") << false << true << int(A::Pass) << 200 << "Biometric authentication disabled successfully!" << true;
        // Switching off never asks whether the device is supported.
        QTest::newRow("off, unsupported") << false << false << int(A::Refuse) << 200 << "Biometric authentication required to disable this feature" << false;
        QTest::newRow("off, save fails") << false << true << int(A::Pass) << 500 << "Failed to update biometric settings: Update failed. Please try again." << false;
    }
    void biometricSwitch()
    {
        QFETCH(bool, on);
        QFETCH(bool, supported);
        QFETCH(int, answer);
        QFETCH(int, saveStatus);
        QFETCH(QString, banner);
        QFETCH(bool, changed);
        profile.insert(u"biometric_enabled"_s, on ? 0 : 1);
        auto state = loadedState();
        QCOMPARE(fakes.preferences->values.value(u"biometric_enabled"_s).toBool(), !on);   // aligned on load
        // One column drives both device properties, so an unsupported row has neither device
        // support nor biometrics.
        deviceAuth->supported = supported;
        deviceAuth->biometrics = supported;
        deviceAuth->answer = FakeDeviceOwnerAuth::Answer(answer);
        if (saveStatus != 200)
            backend->on("PUT", "/api/ravevidi/profile").reply(saveStatus, QJsonObject{{"success", false}});
        SecuritySettingsState &security = state->part<SecuritySettingsState>();
        QList<bool> processing;
        // Samples the busy flag at each change signal, which gives its history and not just its
        // final value.
        connect(&security, &SecuritySettingsState::changed, this, [&] { processing << security._biometricProcessing; });

        run(security._toggleBiometric(on));

        QCOMPARE(lastMessage(), banner);
        // For "on, refused", on is true and changed is false, so all three places must read false.
        const bool now = changed ? on : !on;
        // Preference, profile and switch all stay where they were unless every step passed.
        QCOMPARE(fakes.preferences->values.value(u"biometric_enabled"_s).toBool(), now);
        QCOMPARE(state->_userData->flagOn(u"biometric_enabled"), now);
        QVERIFY(!security._biometricProcessing);
        // A run that ends early may send no change signal at all. If there are any, they must show
        // the flag going up once and down once.
        if (!processing.isEmpty())
            QCOMPARE(processing, (QList<bool>{true, false}));
        const qsizetype saves = backend->requests("PUT", u"/api/ravevidi/profile"_s).size();
        // A save is sent only after a passed prompt. "on, unsupported" expects 0 although its
        // answer is Pass, as the support check stops it; "on, save fails" expects 1, as the
        // refused request still went out.
        QCOMPARE(saves, answer == int(FakeDeviceOwnerAuth::Answer::Pass) && (supported || !on) ? 1 : 0);
    }

    void biometricTestThatNeverAnswersEndsAfterTwelveSeconds()
    {
        auto state = loadedState();
        deviceAuth->answer = FakeDeviceOwnerAuth::Answer::Never;
        // At this scale the 12 s limit passes in about 12 ms, well inside the 2 s wait below. It
        // is set after the load, which therefore runs at normal time.
        fakes.clock->scale = 0.001;
        SecuritySettingsState &security = state->part<SecuritySettingsState>();
        bool done = false;
        // Written out here because run() returns only at the end, and this test has to look at the
        // busy flag while the prompt is still open.
        auto waiter = [&]() -> QCoro::Task<void> {
            co_await security._toggleBiometric(true);
            done = true;
        };
        auto running = waiter();
        QVERIFY(waitUntil([&] { return security._biometricProcessing; }));
        QVERIFY(waitUntil([&] { return done; }, 2s));
        QCOMPARE(lastMessage(), u"Biometric authentication failed. Please try again."_s);
        QVERIFY(!security._biometricProcessing);
        QVERIFY(!fakes.preferences->values.value(u"biometric_enabled"_s).toBool());
        QVERIFY(backend->requests("PUT", u"/api/ravevidi/profile"_s).isEmpty());
        // The prompt stays; its late answer changes nothing.
        QCOMPARE(deviceAuth->pendingPrompts(), 1);
        deviceAuth->answerPending(FakeDeviceOwnerAuth::Answer::Pass);
        // Gives the event loop time to deliver the late answer; without it the checks below could
        // pass before anything had a chance to change.
        QTest::qWait(20);
        QVERIFY(!fakes.preferences->values.value(u"biometric_enabled"_s).toBool());
        QVERIFY(!state->_userData->flagOn(u"biometric_enabled"));
    }

    // An undefined flag stands for a profile without the key, and an empty optional for a device
    // that never stored the preference.
    void alignmentFollowsTheProfile_data()
    {
        QTest::addColumn<QJsonValue>("flag");
        QTest::addColumn<std::optional<bool>>("device");
        QTest::addColumn<bool>("expected");
        QTest::newRow("1, absent") << QJsonValue(1) << std::optional<bool>() << true;
        QTest::newRow("0, on") << QJsonValue(0) << std::optional(true) << false;
        QTest::newRow("missing, on") << QJsonValue(QJsonValue::Undefined) << std::optional(true) << false;
        // Only the number 1 counts as on. A boolean true or the text "1" switches the device's
        // flag off, just as a missing key does.
        QTest::newRow("boolean true, on") << QJsonValue(true) << std::optional(true) << false;
        QTest::newRow("text 1, on") << QJsonValue("1") << std::optional(true) << false;
        QTest::newRow("1, on") << QJsonValue(1) << std::optional(true) << true;
    }
    void alignmentFollowsTheProfile()
    {
        QFETCH(QJsonValue, flag);
        QFETCH(std::optional<bool>, device);
        QFETCH(bool, expected);
        // The starting profile already holds a 0 here, so the key is removed first; otherwise the
        // "missing" row would test 0 again.
        profile.remove(u"biometric_enabled"_s);
        if (!flag.isUndefined())
            profile.insert(u"biometric_enabled"_s, flag);
        // Stored before the load, because the load is what brings the preference into line.
        if (device)
            fakes.preferences->setBoolean(u"biometric_enabled"_s, *device);
        auto state = loadedState();
        // Comparing optionals also requires that the preference is there: an absent value does not
        // equal a stored false.
        QCOMPARE(fakes.preferences->boolean(u"biometric_enabled"_s), std::optional(expected));
    }

    void secondFactorOn()
    {
        backend->on("POST", "/api/auth/verify-password").reply(200, QJsonObject{{"success", true}});
        backend->on("PUT", "/api/user-settings").reply(200, QJsonObject{{"success", true}});
        auto state = loadedState();
        SecuritySettingsState &security = state->part<SecuritySettingsState>();
        // Capturing begins before any code or password is passed in, so the console checks at the
        // end cover both attempts.
        ConsoleCapture console;

        // Entries the rules refuse send nothing.
        QVERIFY(!run(security._enable2FA(u"1234567"_s, u"pw"_s)));
        QCOMPARE(lastMessage(), u"Please enter a valid 8-digit 2FA code"_s);
        QVERIFY(backend->requests("POST", u"/api/auth/verify-password"_s).isEmpty());

        // The spaces around the password are deliberate: the request check below fails if they are
        // trimmed on the way.
        QVERIFY(run(security._enable2FA(u"24681357"_s, u" my pass "_s)));
        QCOMPARE(lastMessage(), u"2FA enabled successfully!"_s);
        QVERIFY(state->_userData->flagOn(u"has_2fa_enabled"));

        const QList<FakeRequest> checks = backend->requests("POST", u"/api/auth/verify-password"_s);
        QCOMPARE(checks.size(), 1);
        QCOMPARE(checks[0].jsonObject(), (QJsonObject{{"password", " my pass "}}));   // as typed
        QCOMPARE(checks[0].header("Authorization"), QByteArray("Bearer tok-123"));
        const QList<FakeRequest> saves = backend->requests("PUT", u"/api/user-settings"_s);
        QCOMPARE(saves.size(), 1);
        // The code has to travel as text; sent as a number, a code with leading zeros would lose
        // them.
        QCOMPARE(saves[0].jsonObject().value("twoFactorCode"), QJsonValue("24681357"));
        // The code never goes into the profile, and neither secret reaches the console.
        QVERIFY(backend->requests("PUT", u"/api/ravevidi/profile"_s).isEmpty());
        // Besides the server, the device's secure store is where the accepted code is kept.
        QCOMPARE(fakes.secureStore->secrets.value(u"two_factor_code"_s), u"24681357"_s);
        QVERIFY(!console.all().contains(u"24681357"_s));
        QVERIFY(!console.all().contains(u"my pass"_s));
        QVERIFY(!state->_userData->contains(u"twofa"));
    }

    // A 401 and a 200 with success false both mean a wrong password. A 500 means the check itself
    // failed, so its banner carries the server error instead.
    void secondFactorOnRefused_data()
    {
        QTest::addColumn<int>("verifyStatus");
        QTest::addColumn<bool>("verifySuccess");
        QTest::addColumn<int>("saveStatus");
        QTest::addColumn<QString>("banner");
        QTest::newRow("wrong password") << 401 << false << 200 << "Incorrect password. Please try again.";
        QTest::newRow("refused password") << 200 << false << 200 << "Incorrect password. Please try again.";
        QTest::newRow("check fails") << 500 << false << 200 << "Failed to enable 2FA settings: Exception: Server error: 500";
        QTest::newRow("save fails") << 200 << true << 500 << "Failed to enable 2FA settings: Update failed. Please try again.";
    }
    void secondFactorOnRefused()
    {
        QFETCH(int, verifyStatus);
        QFETCH(bool, verifySuccess);
        QFETCH(int, saveStatus);
        QFETCH(QString, banner);
        backend->on("POST", "/api/auth/verify-password").reply(verifyStatus, QJsonObject{{"success", verifySuccess}});
        // In the first three rows this route would accept the save, so a missing request there can
        // only come from the password step.
        backend->on("PUT", "/api/user-settings").reply(saveStatus, QJsonObject{{"success", saveStatus == 200}});
        auto state = loadedState();
        QVERIFY(!run(state->part<SecuritySettingsState>()._enable2FA(u"24681357"_s, u"pw"_s)));
        QCOMPARE(lastMessage(), banner);
        QVERIFY(!state->_userData->flagOn(u"has_2fa_enabled"));
        QVERIFY(!fakes.secureStore->secrets.contains(u"two_factor_code"_s));
        // Only "save fails" gets past the password check, so it alone expects one request; the
        // other rows expect none.
        QCOMPARE(backend->requests("PUT", u"/api/user-settings"_s).size(), verifyStatus == 200 && verifySuccess ? 1 : 0);
    }

    // Three attempts on the same loaded state: the settings refuse, then the profile refuses, then
    // both accept. Flag and stored code may go only when both saves have passed.
    void secondFactorOff()
    {
        profile.insert(u"has_2fa_enabled"_s, 1);
        fakes.secureStore->secrets.insert(u"two_factor_code"_s, u"24681357"_s);
        backend->on("PUT", "/api/user-settings").reply(500, QJsonObject{{"success", false}});
        auto state = loadedState();
        SecuritySettingsState &security = state->part<SecuritySettingsState>();
        run(security._disable2FA());
        QCOMPARE(lastMessage(), u"Failed to disable 2FA settings"_s);
        QVERIFY(state->_userData->flagOn(u"has_2fa_enabled"));
        QVERIFY(fakes.secureStore->secrets.contains(u"two_factor_code"_s));

        // The settings are saved first, and their failure ends the attempt before the profile is
        // touched.
        QVERIFY(backend->requests("PUT", u"/api/ravevidi/profile"_s).isEmpty());

        // The settings take it but the profile does not: the switch stays on, for another try.
        backend->on("PUT", "/api/user-settings").reply(200, QJsonObject{{"success", true}});
        backend->on("PUT", "/api/ravevidi/profile").reply(500, QJsonObject{{"success", false}});
        run(security._disable2FA());
        QCOMPARE(lastMessage(), u"Failed to disable 2FA settings"_s);
        QVERIFY(state->_userData->flagOn(u"has_2fa_enabled"));

        backend->on("PUT", "/api/ravevidi/profile").reply(200, QJsonObject{{"success", true}});
        run(security._disable2FA());
        QCOMPARE(lastMessage(), u"2FA disabled successfully!"_s);
        QVERIFY(!state->_userData->flagOn(u"has_2fa_enabled"));
        QVERIFY(!fakes.secureStore->secrets.contains(u"two_factor_code"_s));
        const QList<FakeRequest> saves = backend->requests("PUT", u"/api/user-settings"_s);
        // Earlier attempts used this route too, so the last request is the one that belongs to the
        // successful try.
        QCOMPARE(saves.last().jsonObject(), (QJsonObject{{"twoFactorEnabled", false}}));
        // Both places hear of it: the profile's flag and its code, cleared (no secret in that).
        const QJsonObject profileSave = backend->requests("PUT", u"/api/ravevidi/profile"_s).last().jsonObject();
        QCOMPARE(profileSave.value("has_2fa_enabled"), QJsonValue(0));
        QVERIFY(profileSave.contains("twofa"_L1));
        // The key must be present and hold JSON null, since a missing key reads as undefined and
        // isNull() is false for that.
        QVERIFY(profileSave.value("twofa").isNull());
    }
};

// Supplies main() with the application object that the waits need for their event loop. The moc
// include below is required because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(TestSecuritySettings)
#include "tst_security_settings.moc"
