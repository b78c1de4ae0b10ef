// The driver's account and security sheet: the login history's device labels, icons and times
// (a fixed clock in a zone other than UTC), its answers, the AI radius in either unit, the
// password form; against a fake backend the biometric switch (pass, refusal, prompt error,
// failed save: the switch and the preference roll back), every body sent (the console never
// shows the second-factor code, which travels only in the set-up save), the password change,
// the deletion (success empties both stores; refusals and a time-out keep everything), and
// the sheet itself: its rows, a sheet closed mid-load.
#include "modules/rovento/account/driver_account_settings_state.h"
#include "modules/rovento/account/driver_security_rules.h"
#include "modules/rovento/pages/driver_account_settings_sheet.h"
#include "shared/widgets/velkaro_list_tile.h"
#include "shared/widgets/velkaro_text.h"
#include "support/fake_device_auth.h"
#include "support/task_result.h"
#include "driver_backend_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <ctime>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using Icon = DriverLoginHistory::DeviceIcon;

namespace {

// Every Qt log message passes through here while the capture handler is installed. It is a global
// because a message handler is a plain function without a context pointer; init() empties it, so
// lines of an earlier test can't fail or hide anything in the next.
QStringList g_securityConsole;
// Takes the place of the handler in force and doesn't pass the message on, so what is logged
// during a test ends up only in the list and not in the test output.
void captureSecurityConsole(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_securityConsole << message;
}

// The three identifiers differ on purpose: a settings save carries the numeric id (2) as its
// userId, whereas the login history path uses "demo-driver". Mixing them up in the state would
// make biometricSwitch or historyLoad fail.
QJsonObject securityUserData()
{
    return QJsonObject{{"id", 2}, {"userId", "demo-driver"}, {"email", "driver@demo.penvira.test"}};
}

QJsonObject bodyOf(const FakeRequest &request)
{
    return request.jsonObject();
}

} // namespace

// Qt Test runs each private slot as a test; a slot with the suffix _data fills the rows for the
// slot of the same name. init() and cleanup() run around every row, not just every function, so
// each row starts with a fresh backend, preferences as init() sets them and an empty console list.
class TestDriverAccountSecurity : public QObject, private DriverBackendFixture {
    Q_OBJECT

private:
    // Set anew by each init() and never deleted here. Tests change its answer or its support flag
    // before the call that is to see it.
    FakeDeviceOwnerAuth *deviceAuth = nullptr;
    // What was installed before the capture; cleanup() puts it back.
    QtMessageHandler previousHandler = nullptr;

    // Builds the state without a window. Tests that depend on loaded values (the biometric switch,
    // the second-factor status) call start() and then settle() themselves; the others use the
    // state as constructed. Passing std::nullopt stands for a page that has no user data.
    std::unique_ptr<AccountSettingsModalState> sheetState(std::optional<QJsonObject> data = securityUserData())
    {
        // The save callback is the real one, so a save reaches the fake backend as a request. It
        // holds its own copy of the user data, since the parameter is gone by the time the
        // callback runs.
        auto onSave = [data](Json::Ordered settings) {
            return AccountSettingsModalState::_updateAccountSettingsInDatabase(data, std::move(settings));
        };
        return std::make_unique<AccountSettingsModalState>(data, onSave);
    }
    QList<FakeRequest> patches() const { return backend->requests("PATCH", u"/api/driver/account-settings"_s); }
    // Waits until no load is running in any state, because the counter is static and not tied to
    // one object; closedMidLoad relies on that after its sheet is gone. A QVERIFY in a helper
    // returns from the helper only: the failure is recorded, but the calling test goes on.
    static void settle()
    {
        QVERIFY(waitUntil([] { return AccountSettingsModalState::loadsInFlight() == 0; }));
    }

private slots:
    void initTestCase()
    {
        // A zone east of UTC, so a time sent in UTC falls on another local day than its own.
        qputenv("TZ", "Pacific/Auckland");
        // Makes the C library read TZ again; without it a zone already cached could stay in use
        // for local times. This runs once, before the first init().
        tzset();
    }
    void init()
    {
        // The backend and the fakes have to exist before the lines below change them. The message
        // handler goes in last, so messages logged during this set-up are not recorded.
        startSignedInBackend();
        // The requests give up after 3 s: long enough for a loaded machine, short for the time-out.
        fakes.clock->scale = 0.1;
        deviceAuth = FakeDeviceOwnerAuth::install();
        // The identifier the login history falls back on when the page data has neither a userId
        // nor an email, as in the "stored user_id" row of historyLoad.
        fakes.preferences->setString(u"user_id"_s, u"2"_s);
        // A default answer with no stored settings. A test that needs a particular value clears
        // the routes and registers its own, as secondFactorCodeOnlyInItsSave does.
        backend->on("GET", u"/api/user-settings"_s).reply(200, QJsonObject{{"success", true}, {"data", QJsonObject{}}});
        g_securityConsole.clear();
        previousHandler = qInstallMessageHandler(captureSecurityConsole);
    }
    // The order matters: loads still running are awaited while the backend can answer them, then
    // the handler is put back, and only then does the backend go. Qt Test calls this after a
    // failed test too, so a failure doesn't leave the capture installed.
    void cleanup()
    {
        settle();
        qInstallMessageHandler(previousHandler);
        backend.reset();
    }

    // --- the login history's rules ---

    void deviceLabelsAndIcons_data()
    {
        QTest::addColumn<QString>("agent");
        QTest::addColumn<QString>("label");
        QTest::addColumn<Icon>("icon");
        // The agent also contains "Mac OS X" and "Safari", yet it must come out as a phone and not
        // as the laptop a Macintosh agent gets.
        QTest::newRow("iPhone Safari") << u"Mozilla/5.0 (iPhone; CPU iPhone OS 17_4 like Mac OS X) Safari/604.1"_s
                                       << u"iPhone"_s << Icon::phone;
        QTest::newRow("iPad") << u"Mozilla/5.0 (iPad; CPU OS 17_4 like Mac OS X)"_s << u"iPad"_s << Icon::phone;
        // Contains "Linux" as well, which without "Android" leads to the desktop icon (see the
        // Linux Firefox row).
        QTest::newRow("Android") << u"Mozilla/5.0 (Linux; Android 14; Pixel 8)"_s << u"Android Device"_s << Icon::phone;
        // The application's own token wins over "X11; Linux x86_64": the icon is a phone even
        // though the rest of the agent describes a desktop system.
        QTest::newRow("this application") << u"PenviraRovento/1.0 (X11; Linux x86_64)"_s << u"Penvira Rovento App"_s
                                          << Icon::phone;
        // The label needs the token with its "/", the icon only the token in any case.
        QTest::newRow("token without version") << u"penvirarovento build"_s << u"Unknown Device"_s << Icon::phone;
        QTest::newRow("curl") << u"curl/8.5.0"_s << u"API Client"_s << Icon::desktop;
        // The label rule for curl is case-sensitive. The desktop icon is the same in both curl
        // rows, being also what an agent without a known token gets.
        QTest::newRow("CURL is another word") << u"CURL/8"_s << u"Unknown Device"_s << Icon::desktop;
        // Computers get an icon of their own but no label: Macintosh, Windows and Linux browsers
        // all read "Unknown Device".
        QTest::newRow("Macintosh Safari") << u"Mozilla/5.0 (Macintosh; Intel Mac OS X 14_4) Safari/605.1.15"_s
                                          << u"Unknown Device"_s << Icon::laptop;
        QTest::newRow("Windows Edge") << u"Mozilla/5.0 (Windows NT 10.0; Win64; x64) Edg/124.0"_s << u"Unknown Device"_s
                                      << Icon::laptop;
        QTest::newRow("Linux Firefox") << u"Mozilla/5.0 (X11; Linux x86_64; rv:125.0) Firefox/125.0"_s
                                       << u"Unknown Device"_s << Icon::desktop;
        // Label and icon follow different rules: "iPhone" must match in case for the label, while
        // the icon ignores case.
        QTest::newRow("lower-case iphone") << u"my iphone"_s << u"Unknown Device"_s << Icon::phone;
        QTest::newRow("empty") << QString() << u"Unknown Device"_s << Icon::desktop;
    }
    void deviceLabelsAndIcons()
    {
        QFETCH(QString, agent);
        QFETCH(QString, label);
        QFETCH(Icon, icon);
        QCOMPARE(DriverLoginHistory::deviceLabel(agent), label);
        QCOMPARE(DriverLoginHistory::deviceIcon(agent), icon);
    }

    void autoLoginBadge_data()
    {
        QTest::addColumn<QString>("agent");
        QTest::addColumn<bool>("badge");
        QTest::newRow("auto-login") << u"PenviraRovento/1.0 auto-login"_s << true;
        // The marker is matched with its case, unlike the tokens that choose an icon.
        QTest::newRow("capitals") << u"PenviraRovento/1.0 AUTO-LOGIN"_s << false;
        QTest::newRow("none") << u"PenviraRovento/1.0"_s << false;
    }
    void autoLoginBadge()
    {
        QFETCH(QString, agent);
        QFETCH(bool, badge);
        QCOMPARE(DriverLoginHistory::isAutoLogin(agent), badge);
    }

    void relativeTimes_data()
    {
        QTest::addColumn<QString>("loginTime");
        QTest::addColumn<QString>("shown");
        // Now: 1 March 2026, 12:00 UTC (2 March, 01:00 in Auckland).
        QTest::newRow("30 s ago") << u"2026-03-01T11:59:30Z"_s << u"Just now"_s;
        // One hour ahead of now, as when the clocks of server and device disagree: a negative age
        // is shown as the youngest one, not as a negative number.
        QTest::newRow("ahead") << u"2026-03-01T13:00:00Z"_s << u"Just now"_s;
        // This row and the next mark the boundary: 11:01 to 12:00 is 59 minutes, and a full 60
        // switches the unit to hours.
        QTest::newRow("59 min") << u"2026-03-01T11:01:00Z"_s << u"59 minutes ago"_s;
        QTest::newRow("60 min") << u"2026-03-01T11:00:00Z"_s << u"1 hours ago"_s;
        // The offset has to be applied: 14:00 at +05:00 is 09:00 UTC, three hours before now.
        // Ignoring it would put the login two hours ahead and show "Just now".
        QTest::newRow("zoned offset") << u"2026-03-01T14:00:00+05:00"_s << u"3 hours ago"_s;
        // Units are cut off, not rounded: 6 days and 23 hours stay 6 days. One hour more, in the
        // next row, makes it a week.
        QTest::newRow("6 d 23 h") << u"2026-02-22T13:00:00Z"_s << u"6 days ago"_s;
        QTest::newRow("7 d") << u"2026-02-22T12:00:00Z"_s << u"1 weeks ago"_s;
        // 31 January to 1 March 2026 is 29 days, and 29 / 7 cut off gives 4 weeks. This is the
        // last full day before the text changes to a date.
        QTest::newRow("29 d") << u"2026-01-31T12:00:00Z"_s << u"4 weeks ago"_s;
        // 30 days: the date on the driver's own clock (30 Jan 13:00 Auckland, not 29 Jan UTC).
        QTest::newRow("30 d, local date") << u"2026-01-29T23:30:00Z"_s << u"30.01.2026"_s;
        // Text that can't be parsed gives no time at all, and a missing time is drawn as a dash.
        QTest::newRow("unreadable") << u"yesterday"_s << u"—"_s;
        QTest::newRow("empty") << QString() << u"—"_s;
    }
    void relativeTimes()
    {
        QFETCH(QString, loginTime);
        QFETCH(QString, shown);
        // Only logins at least 30 days old show a date, but AppSettings is shared by all tests, so
        // the format is fixed here and not left to whatever ran before.
        AppSettings::instance().selectedDateFormat = u"dd.MM.yyyy"_s;
        // Now is handed to the formatter as an argument, so the rows don't depend on the machine's
        // clock.
        const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
        QCOMPARE(DriverLoginHistory::formatTimestamp(DriverLoginHistory::parseLoginTime(loginTime), now), shown);
    }

    void localTimeWithoutZone()
    {
        // A time written without a zone is the driver's own local time.
        const std::optional<QDateTime> parsed = DriverLoginHistory::parseLoginTime(u"2026-03-02T00:30:00"_s);
        QVERIFY(parsed);
        const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);   // 01:00 local
        // Auckland is at UTC+13 in March, so now is 01:00 on 2 March there and 00:30 local is 30
        // minutes old. Read as UTC, the same text would lie 12.5 hours ahead and give "Just now".
        QCOMPARE(DriverLoginHistory::formatTimestamp(parsed, now), u"30 minutes ago"_s);
    }

    void historyReplies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("entries");   // -1: refused
        QTest::newRow("not JSON") << QByteArray("<html>") << -1;
        QTest::newRow("an array") << QByteArray("[]") << -1;
        // A missing list counts as an empty history, whereas a "data" of the wrong type in the
        // next row refuses the reply.
        QTest::newRow("no data") << QByteArray(R"({"success":true})") << 0;
        QTest::newRow("data not a list") << QByteArray(R"({"data":{"id":1}})") << -1;
        // One bad entry refuses the whole reply; the good entry before it is not kept.
        QTest::newRow("an entry not an object") << QByteArray(R"({"data":[{"id":1},7]})") << -1;
        // Fields are treated more leniently than entries: a text id or a numeric userAgent doesn't
        // refuse the reply. historyEntryFields shows what becomes of such fields.
        QTest::newRow("two entries") << QByteArray(R"({"data":[{"id":1},{"id":"x","userAgent":5}]})") << 2;
    }
    void historyReplies()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, entries);
        const std::optional<QList<DriverLoginHistory::Entry>> read = DriverLoginHistory::readReply(body);
        // A refused reply is an empty optional, mapped to -1 to keep it apart from an accepted
        // reply with 0 entries.
        QCOMPARE(read ? int(read->size()) : -1, entries);
    }

    void historyEntryFields()
    {
        // Three entries, from complete to mostly unusable: the second lacks the agent and has a
        // number as its time, the third has a null agent and a time that is text but no date.
        const std::optional<QList<DriverLoginHistory::Entry>> read = DriverLoginHistory::readReply(
            R"({"data":[{"id":7,"username":"demo-driver","loginTime":"2026-03-01T11:00:00Z","userAgent":"curl/8"},
                        {"id":"8","loginTime":12345},{"userAgent":null,"loginTime":"soon"}]})");
        // Must come before the reads below: a failed QVERIFY leaves the test, so an empty optional
        // is never dereferenced.
        QVERIFY(read);
        // The id is kept as the JSON value it came as, so the number 7 must not turn into the text
        // "7".
        QCOMPARE(read->at(0).id, QJsonValue(7));
        QCOMPARE(read->at(0).username, QJsonValue(u"demo-driver"_s));
        QCOMPARE(read->at(0).loginTime, std::optional<QDateTime>(QDateTime(QDate(2026, 3, 1), QTime(11, 0), Qt::UTC)));
        // A missing agent gets the placeholder text, while one that is present but not text
        // becomes an empty string (the third entry).
        QCOMPARE(read->at(1).userAgent, u"Unknown Device"_s);   // missing
        QCOMPARE(read->at(1).loginTime, std::nullopt);         // not text
        QCOMPARE(read->at(2).userAgent, QString());             // not text: no rule holds
        QCOMPARE(read->at(2).loginTime, std::nullopt);
    }

    // --- the AI radius ---

    void radius_data()
    {
        QTest::addColumn<double>("storedKm");
        QTest::addColumn<bool>("miles");
        QTest::addColumn<QString>("opensAt");
        // Empty means the driver never touched the slider. That decides whether the stored
        // kilometres are kept or the shown value is converted.
        QTest::addColumn<std::optional<double>>("movedTo");
        QTest::addColumn<double>("savedKm");
        // 10 km is about 6.2 miles and is shown as 6. Saving without a move must still give 10.0;
        // converting the shown 6 back would shrink the radius to 9.65604 each time the dialog is
        // confirmed.
        QTest::newRow("miles, unmoved") << 10.0 << true << u"6 mi"_s << std::optional<double>() << 10.0;
        // The same 6, but chosen by the driver: 6 × 1.60934 = 9.65604 km.
        QTest::newRow("miles, moved to 6") << 10.0 << true << u"6 mi"_s << std::optional<double>(6) << 9.65604;
        QTest::newRow("150 mi") << 10.0 << true << u"6 mi"_s << std::optional<double>(150) << 241.401;
        // Beyond the km slider's end: kept until the driver moves it.
        QTest::newRow("241 km, unmoved") << 241.401 << false << u"241 km"_s << std::optional<double>() << 241.401;
        // A radius chosen earlier as 10 miles and now seen in kilometres: shown as 16, but the
        // stored 16.0934 survives as long as nothing is moved.
        QTest::newRow("10 mi in km, unmoved") << 16.0934 << false << u"16 km"_s << std::optional<double>() << 16.0934;
        QTest::newRow("km, moved to 25") << 16.0934 << false << u"16 km"_s << std::optional<double>(25) << 25.0;
    }
    void radius()
    {
        QFETCH(double, storedKm);
        QFETCH(bool, miles);
        QFETCH(QString, opensAt);
        QFETCH(std::optional<double>, movedTo);
        QFETCH(double, savedKm);
        const double working = AiRadius::workingValue(storedKm, miles);
        QCOMPARE(AiRadius::fmtRadius(working, miles), opensAt);
        // None of the opening values in these rows may light up a preset of its unit.
        QVERIFY(std::none_of(AiRadius::presets(miles).begin(), AiRadius::presets(miles).end(),
                             [working](int preset) { return AiRadius::isPresetChosen(preset, working); }));
        // The flag and not the value tells whether the driver moved the slider: moving to 6 and
        // opening at 6 miles have to be saved differently.
        const double saved = AiRadius::kmToSave(movedTo.value_or(working), miles, storedKm, movedTo.has_value());
        // Products such as 6 × 1.60934 have no exact binary form, so the comparison allows a tiny
        // difference; the message shows the value that was found.
        QVERIFY2(qAbs(saved - savedKm) < 1e-9, qPrintable(QString::number(saved, 'f', 6)));
    }

    void radiusSaveStoresAndShows()
    {
        // The unit has to be set before the state saves and formats. The radius itself is not set
        // here: the first check counts on 10 km being in the settings.
        AppSettings::instance().roventoDistanceUnit = u"Miles"_s;
        auto state = sheetState();
        QSignalSpy notices(state.get(), &AccountSettingsModalState::notice);
        // The last argument says whether the slider was moved. Unmoved, 6 miles leaves the 10 km
        // alone, which reads as 6.2 mi; moved, it stores 9.65604 km, which reads as 6.0 mi.
        state->saveAiRadius(6, true, false);
        QCOMPARE(AppSettings::instance().aiSuggestionRadiusKm, 10.0);
        QCOMPARE(AppSettings::instance().formatDistance(AppSettings::instance().aiSuggestionRadiusKm), u"6.2 mi"_s);
        state->saveAiRadius(6, true, true);
        QVERIFY(qAbs(AppSettings::instance().aiSuggestionRadiusKm - 9.65604) < 1e-9);
        QCOMPARE(AppSettings::instance().formatDistance(AppSettings::instance().aiSuggestionRadiusKm), u"6.0 mi"_s);
        // A notice carries its type as argument 0 and its text as argument 1; the other tests read
        // their banners the same way.
        QCOMPARE(notices.last().at(1).toString(), u"Search radius set to 6 mi"_s);
    }

    // --- the password form ---

    void passwordForm_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QStringList>("errors");
        // Validation doesn't stop at the first problem: each of the three fields reports its own
        // error in one pass.
        QTest::newRow("all three") << QString() << u"abc"_s << u"abd"_s
                                   << QStringList{u"Current Password is required"_s,
                                                  u"Password must be at least 8 characters"_s, u"Passwords do not match"_s};
        // Length is the only demand on the new password; digits, capitals or symbols aren't
        // required.
        QTest::newRow("eight lower-case letters") << u"old"_s << u"abcdefgh"_s << u"abcdefgh"_s << QStringList{};
        QTest::newRow("seven") << u"old"_s << u"abcdefg"_s << u"abcdefg"_s
                               << QStringList{u"Password must be at least 8 characters"_s};
        // Counted in UTF-16 code units: four emoji are eight.
        QTest::newRow("four emoji") << u"old"_s << u"😀😀😀😀"_s << u"😀😀😀😀"_s << QStringList{};
        QTest::newRow("confirmation differs in case") << u"old"_s << u"Abcdefgh"_s << u"abcdefgh"_s
                                                      << QStringList{u"Passwords do not match"_s};
    }
    void passwordForm()
    {
        QFETCH(QString, current);
        QFETCH(QString, next);
        QFETCH(QString, confirmation);
        QFETCH(QStringList, errors);
        const DriverPasswordForm::Errors found = DriverPasswordForm::validate(current, next, confirmation);
        QStringList shown;
        // Collected in the order of the fields in the form, so the list comparison checks the
        // order as well as the texts. Fields without an error add nothing.
        for (const std::optional<QString> &error : {found.current, found.next, found.confirmation}) {
            if (error)
                shown << *error;
        }
        QCOMPARE(shown, errors);
        // The overall verdict has to agree with the single errors, or the form could be sent with
        // an error showing.
        QCOMPARE(found.passes(), errors.isEmpty());
    }

    // --- the biometric switch against the fake backend ---

    void biometricSwitch_data()
    {
        QTest::addColumn<FakeDeviceOwnerAuth::Answer>("prompt");
        QTest::addColumn<int>("patchStatus");
        QTest::addColumn<bool>("switchedOn");
        QTest::addColumn<int>("patchesSent");
        QTest::addColumn<QString>("banner");
        QTest::newRow("passes, saved") << FakeDeviceOwnerAuth::Answer::Pass << 200 << true << 1
                                       << u"Biometric authentication enabled successfully!"_s;
        // The backend would accept a save in this row and the next (status 200), so the 0 requests
        // show that a failed prompt ends the change before anything is sent.
        QTest::newRow("refused") << FakeDeviceOwnerAuth::Answer::Refuse << 200 << false << 0
                                 << u"Biometric verification failed. Please try again."_s;
        QTest::newRow("prompt error") << FakeDeviceOwnerAuth::Answer::Fail << 200 << false << 0
                                      << u"Biometric verification failed. Please try again."_s;
        // Here the prompt passes and one save goes out; the switch is off at the end because the
        // refused save takes it back.
        QTest::newRow("save refused") << FakeDeviceOwnerAuth::Answer::Pass << 500 << false << 1
                                      << u"The settings could not be saved. Please try again."_s;
    }
    void biometricSwitch()
    {
        QFETCH(FakeDeviceOwnerAuth::Answer, prompt);
        QFETCH(int, patchStatus);
        QFETCH(bool, switchedOn);
        QFETCH(int, patchesSent);
        QFETCH(QString, banner);
        backend->on("PATCH", u"/api/driver/account-settings"_s).reply(patchStatus, QJsonObject{{"success", patchStatus == 200}});
        deviceAuth->answer = prompt;
        // A local time with milliseconds. The save is expected to write just this wall time in
        // updatedAt, without an offset.
        fakes.clock->current = QDateTime(QDate(2026, 3, 1), QTime(9, 15, 30, 250));
        auto state = sheetState();
        QSignalSpy notices(state.get(), &AccountSettingsModalState::notice);
        state->start();
        // The availability and the stored preference come from the loads begun by start();
        // toggling before they finish would test a half-loaded sheet.
        settle();
        QVERIFY(state->_biometricAvailable);
        QVERIFY(!state->_biometricEnabled);
        finish(state->_toggleBiometric(true));
        QCOMPARE(state->_biometricEnabled, switchedOn);
        // Off may mean either a stored false or a key that was never written, so a missing value
        // counts as false.
        QCOMPARE(fakes.preferences->boolean(u"biometric_enabled"_s).value_or(false), switchedOn);
        QCOMPARE(patches().size(), patchesSent);
        QCOMPARE(notices.last().at(1).toString(), banner);
        // Rows that send nothing end here, since first() below needs a request.
        if (patchesSent == 0)
            return;
        const FakeRequest sent = patches().first();
        QCOMPARE(sent.jsonKeys(), (QStringList{u"userId"_s, u"settings"_s}));
        QCOMPARE(bodyOf(sent).value("userId"_L1), QJsonValue(2));
        // QJsonObject doesn't keep the order in which keys were written, so this checks the
        // contents only; the byte positions below check the order in the body itself.
        QCOMPARE(QJsonDocument::fromJson(sent.body).object().value("settings"_L1).toObject(),
                 (QJsonObject{{"biometricEnabled", true}, {"twoFactorEnabled", false}, {"twoFactorCode", QJsonValue::Null},
                              {"updatedAt", "2026-03-01T09:15:30.250"}}));
        QVERIFY(sent.body.indexOf("biometricEnabled") < sent.body.indexOf("twoFactorEnabled"));
        QVERIFY(sent.body.indexOf("twoFactorCode") < sent.body.indexOf("updatedAt"));
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer tok-drv"));
    }

    void biometricOffNeedsThePrompt()
    {
        backend->on("PATCH", u"/api/driver/account-settings"_s).reply(500);
        // Written before start(), which reads the preference when it loads.
        fakes.preferences->setBoolean(u"biometric_enabled"_s, true);
        auto state = sheetState();
        state->start();
        settle();
        QVERIFY(state->_biometricEnabled);
        // Switching off asks the owner too: a refusal keeps the switch on and sends nothing.
        deviceAuth->answer = FakeDeviceOwnerAuth::Answer::Refuse;
        finish(state->_toggleBiometric(false));
        QVERIFY(state->_biometricEnabled);
        QCOMPARE(patches().size(), 0);
        // Passed, but the backend did not take it: on again, as the account says.
        deviceAuth->answer = FakeDeviceOwnerAuth::Answer::Pass;
        finish(state->_toggleBiometric(false));
        QVERIFY(state->_biometricEnabled);
        QCOMPARE(fakes.preferences->boolean(u"biometric_enabled"_s), std::optional<bool>(true));
    }

    // Without user data the save counts as done although no request is made, so the switch stays
    // on and the preference is kept on this device alone.
    void withoutPageDataNothingIsSent()
    {
        auto state = sheetState(std::nullopt);
        state->start();
        settle();
        finish(state->_toggleBiometric(true));
        QVERIFY(state->_biometricEnabled);
        QCOMPARE(fakes.preferences->boolean(u"biometric_enabled"_s), std::optional<bool>(true));
        QCOMPARE(patches().size(), 0);
    }

    void unsupportedDeviceHasNoSwitch()
    {
        deviceAuth->supported = false;
        // A preference left on from before must not show the switch as on when the device can't do
        // the check.
        fakes.preferences->setBoolean(u"biometric_enabled"_s, true);
        auto state = sheetState();
        state->start();
        settle();
        QVERIFY(!state->_biometricAvailable);
        QVERIFY(!state->_biometricEnabled);
        finish(state->_toggleBiometric(true));
        // No reason was handed to a prompt, so the toggle ended before asking the owner.
        QCOMPARE(deviceAuth->reasons.size(), 0);
    }

    // --- the second factor ---

    void secondFactorCodeOnlyInItsSave()
    {
        // Removes the default settings answer of init(), so the route below, with an explicit
        // twoFactorEnabled of false, is the one that start() loads from.
        backend->clearRoutes();
        backend->on("PATCH", u"/api/driver/account-settings"_s).reply(200, QJsonObject{{"success", true}});
        backend->on("GET", u"/api/user-settings"_s)
            .reply(200, QJsonObject{{"success", true}, {"data", QJsonObject{{"twoFactorEnabled", false}}}});
        auto state = sheetState();
        state->start();
        settle();
        const TwoFactorSetupState::Service service = state->twoFactorService();
        // An accepted save is what puts the code into the secure store; refusedCodeIsNotKept
        // covers the other case.
        QVERIFY(resultOf(service.saveCode(u"97531864"_s)));
        QCOMPARE(fakes.secureStore->secrets.value(u"two_factor_code"_s), u"97531864"_s);
        QCOMPARE(patches().size(), 1);
        const QJsonObject settings = bodyOf(patches().first()).value("settings"_L1).toObject();
        QCOMPARE(settings.value("twoFactorEnabled"_L1), QJsonValue(true));
        QCOMPARE(settings.value("twoFactorCode"_L1), QJsonValue(u"97531864"_s));
        QCOMPARE(patches().first().jsonKeys(), (QStringList{u"userId"_s, u"settings"_s}));
        // Then the biometric switch: the status as loaded, no code of the set-up.
        finish(state->_toggleBiometric(true));
        QCOMPARE(patches().size(), 2);
        // Searches the raw bytes, so the code would be found under any key, not just
        // twoFactorCode.
        QVERIFY(!patches().last().body.contains("97531864"));
        // Covers everything logged since init(), both saves included. std::as_const keeps the loop
        // from detaching the shared list.
        for (const QString &line : std::as_const(g_securityConsole))
            QVERIFY2(!line.contains(u"97531864"_s), qPrintable(line));
    }

    void refusedCodeIsNotKept()
    {
        backend->on("PATCH", u"/api/driver/account-settings"_s).reply(400, QJsonObject{{"success", false}});
        auto state = sheetState();
        QSignalSpy notices(state.get(), &AccountSettingsModalState::notice);
        QVERIFY(!resultOf(state->twoFactorService().saveCode(u"12345678"_s)));
        QVERIFY(!fakes.secureStore->secrets.contains(u"two_factor_code"_s));
        QCOMPARE(notices.last().at(0).value<NotificationType>(), NotificationType::error);
        // Not 8 digits: nothing sent at all.
        QVERIFY(!resultOf(state->twoFactorService().saveCode(u"1234"_s)));
        // Still one, from the refused 8-digit code: the length is checked before a request is
        // made.
        QCOMPARE(patches().size(), 1);
    }

    // --- the login history load ---

    void historyLoad_data()
    {
        QTest::addColumn<QJsonObject>("userData");
        QTest::addColumn<QString>("path");   // empty: nothing sent
        // The identifier is chosen in order: userId, then email, then the stored user_id. This row
        // has the first two, and userId wins.
        QTest::newRow("userId") << securityUserData() << u"/api/driver/demo-driver/login-history"_s;
        QTest::newRow("email") << QJsonObject{{"email", "a b@x.test"}} << u"/api/driver/a b@x.test/login-history"_s;
        QTest::newRow("stored user_id") << QJsonObject{} << u"/api/driver/2/login-history"_s;
        // The identifier becomes one segment of the path; a slash in it would lead to a different
        // address, so the load sends nothing.
        QTest::newRow("a slash") << QJsonObject{{"userId", "../1"}} << QString();
    }
    void historyLoad()
    {
        QFETCH(QJsonObject, userData);
        QFETCH(QString, path);
        // The wildcard answers whichever driver path is asked for, so a wrong identifier shows up
        // as a missing request for the expected path and not as an unanswered one.
        backend->on("GET", u"/api/driver/*"_s).reply(200, QJsonObject{{"data", QJsonArray{QJsonObject{{"id", 1}}}}});
        auto state = sheetState(userData);
        finish(state->_loadLoginHistory());
        const QList<FakeRequest> sent = backend->requests("GET", path);
        if (path.isEmpty()) {
            // start() isn't called, so the history load is the only possible sender and the total
            // has to be 0.
            QCOMPARE(backend->requests().size(), 0);
            return;
        }
        QCOMPARE(sent.size(), 1);
        // The expected path is written with its space, but on the wire the space has to be
        // encoded.
        QVERIFY(!sent.first().rawPath.contains(' '));
        QCOMPARE(state->_loginHistory.size(), 1);
    }

    void historyFailuresEmptyTheList_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The body is a valid list, so only the status can make this row fail: the list is not
        // read from an error reply.
        QTest::newRow("500") << 500 << QByteArray(R"({"data":[{"id":1}]})");
        QTest::newRow("malformed") << 200 << QByteArray(R"({"data":[)");
        QTest::newRow("empty list") << 200 << QByteArray(R"({"data":[]})");
    }
    void historyFailuresEmptyTheList()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        backend->on("GET", u"/api/driver/:id/login-history"_s).replyRaw(status, body);
        auto state = sheetState();
        // An entry is put in first; on a list that was empty from the start, the check below would
        // pass even if the load did nothing.
        state->_loginHistory = {DriverLoginHistory::Entry{}};
        finish(state->_loadLoginHistory());
        QVERIFY(state->_loginHistory.isEmpty());
    }

    // --- the password change ---

    void passwordChange_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<bool>("succeeded");
        QTest::addColumn<QString>("banner");
        QTest::newRow("changed") << 200 << QJsonObject{{"success", true}} << true << u"Password changed successfully!"_s;
        // A status of 200 isn't enough: the success field decides, and the backend's message is
        // appended to the banner. Without a message a general text takes its place, and an error
        // status has a third text that asks to try again.
        QTest::newRow("wrong current password")
            << 200 << QJsonObject{{"success", false}, {"message", "Current password is incorrect"}} << false
            << u"Error changing password: Current password is incorrect"_s;
        QTest::newRow("refused without reason") << 200 << QJsonObject{{"success", false}} << false
                                                << u"Error changing password: Failed to change password"_s;
        QTest::newRow("server error") << 500 << QJsonObject{} << false
                                      << u"Error changing password: Failed to change password. Please try again."_s;
    }
    void passwordChange()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, reply);
        QFETCH(bool, succeeded);
        QFETCH(QString, banner);
        backend->on("PUT", u"/api/auth/change-password"_s).reply(status, reply);
        auto state = sheetState();
        QSignalSpy notices(state.get(), &AccountSettingsModalState::notice);
        finish(state->_changePassword(u"Old-pass1"_s, u"New-pass2!"_s));
        const QList<FakeRequest> sent = backend->requests("PUT", u"/api/auth/change-password"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().jsonKeys(), (QStringList{u"userId"_s, u"currentPassword"_s, u"newPassword"_s}));
        QCOMPARE(bodyOf(sent.first()).value("currentPassword"_L1), QJsonValue(u"Old-pass1"_s));
        // Exactly one banner per attempt, so a failure isn't reported twice on its way up.
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().at(0).value<NotificationType>(),
                 succeeded ? NotificationType::success : NotificationType::error);
        QCOMPARE(notices.first().at(1).toString(), banner);
        for (const QString &line : std::as_const(g_securityConsole))
            QVERIFY(!line.contains(u"pass"_s, Qt::CaseInsensitive) || !line.contains(u"New-pass2!"_s));
    }

    // --- deleting the account ---

    void deletion_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("hangs");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QString>("banner");
        QTest::newRow("deleted") << 200 << QByteArray(R"({"success":true})") << false << true
                                 << u"Account deleted successfully"_s;
        // Only an explicit success of true counts as deleted; an empty object or an empty body
        // with status 200 leaves the account data in place.
        QTest::newRow("200 without success") << 200 << QByteArray("{}") << false << false << u"Failed to delete account"_s;
        QTest::newRow("200 empty body") << 200 << QByteArray() << false << false << u"Failed to delete account"_s;
        QTest::newRow("200 refused") << 200 << QByteArray(R"({"success":false,"message":"Open payouts"})") << false
                                     << false << u"Open payouts"_s;
        // The backend's own message is shown for an error status as well, not just for 200.
        QTest::newRow("401 message") << 401 << QByteArray(R"({"success":false,"message":"Incorrect password"})") << false
                                     << false << u"Incorrect password"_s;
        QTest::newRow("not JSON") << 502 << QByteArray("<html>") << false << false << u"Failed to delete account"_s;
        // The status and body are unused here, because the route never answers. The wait ends with
        // the request's own time limit, shortened by the clock scale set in init().
        QTest::newRow("time-out") << 0 << QByteArray() << true << false << u"Failed to delete account. Please try again."_s;
    }
    void deletion()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(bool, hangs);
        QFETCH(bool, deleted);
        QFETCH(QString, banner);
        FakeRoute &route = backend->on("POST", u"/api/auth/account-delete"_s);
        if (hangs)
            route.noAnswer();
        else
            route.replyRaw(status, reply);
        // Both stores and the login flag are filled first, so that "emptied" and "kept" can be
        // told apart at the end.
        fakes.preferences->setString(u"username"_s, u"demo-driver"_s);
        fakes.secureStore->secrets.insert(u"two_factor_code"_s, u"11112222"_s);
        AppSettings::instance().isLoggedIn = true;
        auto state = sheetState();
        QSignalSpy notices(state.get(), &AccountSettingsModalState::notice);
        const AccountSettingsModalState::Deletion outcome = resultOf(state->_deleteAccount(u" pass word "_s));
        QCOMPARE(outcome == AccountSettingsModalState::Deletion::deleted, deleted);
        // Must be cleared on each way out, time-out included, or the sheet would stay busy.
        QVERIFY(!state->isDeleting());
        QCOMPARE(notices.last().at(1).toString(), banner);
        const QList<FakeRequest> sent = backend->requests("POST", u"/api/auth/account-delete"_s);
        QCOMPARE(sent.size(), 1);
        // As typed: the spaces belong to the password.
        QCOMPARE(bodyOf(sent.first()), (QJsonObject{{"password", " pass word "}}));
        // Comparing with the expected outcome checks both directions: everything is gone after a
        // deletion, and nothing is wiped after a refusal.
        QCOMPARE(fakes.preferences->keys().isEmpty(), deleted);
        QCOMPARE(fakes.secureStore->secrets.isEmpty(), deleted);
        QCOMPARE(AppSettings::instance().isLoggedIn, !deleted);
    }

    void deletionWithoutTokenSendsNothing()
    {
        // The session token lives in the secure store, so emptying it leaves the driver without
        // one. The deletion then reports notSent, with a banner but no request.
        fakes.secureStore->secrets.clear();
        auto state = sheetState();
        QSignalSpy notices(state.get(), &AccountSettingsModalState::notice);
        QCOMPARE(resultOf(state->_deleteAccount(u"secret"_s)), AccountSettingsModalState::Deletion::notSent);
        QCOMPARE(notices.last().at(1).toString(), u"Authentication token not found"_s);
        QCOMPARE(backend->requests().size(), 0);
    }

    // --- the sheet ---

    void sheetRows()
    {
        backend->on("GET", u"/api/driver/:id/login-history"_s).reply(200, QJsonObject{{"data", QJsonArray{}}});
        // Set before the sheet is built, because its constructor already starts the loads
        // (closedMidLoad depends on the same).
        deviceAuth->supported = false;
        AppSettings::instance().lastMileEnabled = false;
        AccountSettingsModal sheet(true, securityUserData(), {});
        settle();
        // Finds a row by its object name. A missing row or subtitle gives an empty string, so the
        // comparison fails with a readable message and no null pointer is followed.
        auto subtitleOf = [&sheet](const QString &row) {
            auto *tile = sheet.findChild<VelkaroListTile *>(row);
            return tile && tile->subtitleView() ? tile->subtitleView()->text() : QString();
        };
        QCOMPARE(subtitleOf(u"biometricRow"_s), u"Not available on this device"_s);
        QCOMPARE(subtitleOf(u"twoFactorRow"_s), u"Add extra security layer"_s);
        QCOMPARE(subtitleOf(u"freeWaitingTimeRow"_s), u"15 minutes"_s);
        // The amount goes through the application's own formatter, so the check holds for
        // whichever currency is set.
        QCOMPARE(subtitleOf(u"waitingRateRow"_s), AppSettings::instance().formatCurrency(25) + u"/hour"_s);
        QCOMPARE(subtitleOf(u"aiSuggestionsRow"_s), u"No automatic suggestions"_s);
        // Uses the setter, not the bare field as before the sheet was built: the open sheet has to
        // change its row without being rebuilt.
        AppSettings::instance().setLastMileEnabled(true);
        QCOMPARE(subtitleOf(u"aiSuggestionsRow"_s), u"AI suggests nearby orders"_s);
    }

    void closedMidLoad()
    {
        // The delay keeps the history request unanswered while the sheet is closed.
        backend->on("GET", u"/api/driver/:id/login-history"_s).delay(50ms).reply(200, QJsonObject{{"data", QJsonArray{}}});
        {
            AccountSettingsModal sheet(false, securityUserData(), {});
            // Confirms that loads are really running when the block ends and destroys the sheet;
            // otherwise the test would prove nothing.
            QVERIFY(AccountSettingsModalState::loadsInFlight() > 0);
        }
        // The late answer arrives with its sheet gone. The load must still finish and bring the
        // counter back to 0, without touching the destroyed state.
        settle();
        QCOMPARE(backend->requests("GET", u"/api/driver/demo-driver/login-history"_s).size(), 1);
    }
};

// Supplies main() with an application object for the event loop that the requests and waits need.
// The moc output is included after the class because a Q_OBJECT class defined in a .cpp file needs
// its generated code in the same unit.
QTEST_MAIN(TestDriverAccountSecurity)
#include "tst_driver_account_security.moc"
