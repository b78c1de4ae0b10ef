// The settings object: first start, loading, setters, the session, remembered accounts and a
// failing keyring. Round trips use the real INI preference store; secrets the fake keyring.
#include "platform/platform.h"
#include "platform/settings_preference_store.h"
#include "shared/services/app_settings.h"
#include "support/console_capture.h"
#include "support/fake_platform.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <functional>

namespace {

// Blocks on a task while the event loop keeps turning. The task is moved because a QCoro task
// cannot be copied.
template<typename T>
T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// URL-safe alphabet without the trailing "=", the form in which token parts are written.
QString base64Url(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// A token of the backend's shape: header, JSON payload, signature.
QString tokenWithPayload(const QByteArray &json)
{
    return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.") + base64Url(json) + QStringLiteral(".c2lnbmF0dXJl");
}

// Building the payload with QJsonDocument escapes the name correctly. toJson() indents by default,
// so these payloads also hold line breaks and spaces that the reader has to accept.
QString tokenFor(const QString &username)
{
    return tokenWithPayload(QJsonDocument(QJsonObject{{QStringLiteral("username"), username}}).toJson());
}

// Days of March 2025 in local time. The remembered accounts store local time without an offset, so
// at(4) is expected as "2025-03-04T10:00:00.000" in any time zone.
QDateTime at(int day, int hour = 10)
{
    return QDateTime(QDate(2025, 3, day), QTime(hour, 0), Qt::LocalTime);
}

// Picks one field out of every account so that a test can compare a whole column at once. The
// marker "<absent>" keeps a missing key apart from an empty value.
QStringList accountField(const QList<AccountMap> &accounts, QStringView key)
{
    QStringList values;
    for (const AccountMap &account : accounts)
        values << accountValue(account, key).value_or(QStringLiteral("<absent>"));
    return values;
}

// One setter with all that is needed to check it: the call, the preference key it writes, the
// value expected there and a reader for the matching field. The variant's type matters as well as
// its value.
struct SetterCase {
    const char *name;
    std::function<void(AppSettings &)> set;
    QString key;
    QVariant stored;
    std::function<QVariant(const AppSettings &)> field;
};

// Shared by the notification test and the restart test, so a setter added here is covered by both.
// Two entries call their setter without an argument and rely on its default: true for the login
// flag, "rovento" for the last app.
const QList<SetterCase> &setterCases()
{
    // The radius uses the same expression, 5 * 1.60934, for the call and the expectation, so both
    // are the identical double and need no tolerance. The reader for the last app dereferences an
    // optional, so it may only run after its setter.
    static const QList<SetterCase> cases{
        {"theme", [](AppSettings &s) { s.setSelectedTheme(QStringLiteral("Dark")); },
         QStringLiteral("selected_theme"), QStringLiteral("Dark"), [](const AppSettings &s) { return QVariant(s.selectedTheme); }},
        {"text size", [](AppSettings &s) { s.setSelectedTextSize(QStringLiteral("Large")); },
         QStringLiteral("selected_text_size"), QStringLiteral("Large"), [](const AppSettings &s) { return QVariant(s.selectedTextSize); }},
        {"language", [](AppSettings &s) { s.setSelectedLanguage(QStringLiteral("de_AT")); },
         QStringLiteral("selected_language"), QStringLiteral("de_AT"), [](const AppSettings &s) { return QVariant(s.selectedLanguage); }},
        {"date format", [](AppSettings &s) { s.setSelectedDateFormat(QStringLiteral("yyyy-MM-dd")); },
         QStringLiteral("selected_date_format"), QStringLiteral("yyyy-MM-dd"), [](const AppSettings &s) { return QVariant(s.selectedDateFormat); }},
        {"motion dock", [](AppSettings &s) { s.setMotionDockEnabled(false); },
         QStringLiteral("motion_dock_enabled"), false, [](const AppSettings &s) { return QVariant(s.motionDockEnabled); }},
        {"distance", [](AppSettings &s) { s.setRoventoDistanceUnit(QStringLiteral("Miles")); },
         QStringLiteral("rovento_distance_unit"), QStringLiteral("Miles"), [](const AppSettings &s) { return QVariant(s.roventoDistanceUnit); }},
        {"weight", [](AppSettings &s) { s.setRoventoWeightUnit(QStringLiteral("Pounds")); },
         QStringLiteral("rovento_weight_unit"), QStringLiteral("Pounds"), [](const AppSettings &s) { return QVariant(s.roventoWeightUnit); }},
        {"currency", [](AppSettings &s) { s.setRoventoCurrency(QStringLiteral("Franc")); },
         QStringLiteral("rovento_currency"), QStringLiteral("Franc"), [](const AppSettings &s) { return QVariant(s.roventoCurrency); }},
        {"temperature", [](AppSettings &s) { s.setRoventoTemperatureUnit(QStringLiteral("Celsius")); },
         QStringLiteral("rovento_temperature_unit"), QStringLiteral("Celsius"), [](const AppSettings &s) { return QVariant(s.roventoTemperatureUnit); }},
        {"number format", [](AppSettings &s) { s.setRoventoNumberFormat(QStringLiteral("1.234,56")); },
         QStringLiteral("rovento_number_format"), QStringLiteral("1.234,56"), [](const AppSettings &s) { return QVariant(s.roventoNumberFormat); }},
        {"rovento text size", [](AppSettings &s) { s.setRoventoTextSize(QStringLiteral("Extra Large")); },
         QStringLiteral("rovento_text_size"), QStringLiteral("Extra Large"), [](const AppSettings &s) { return QVariant(s.roventoTextSize); }},
        {"last mile", [](AppSettings &s) { s.setLastMileEnabled(false); },
         QStringLiteral("last_mile_enabled"), false, [](const AppSettings &s) { return QVariant(s.lastMileEnabled); }},
        {"radius", [](AppSettings &s) { s.setAiSuggestionRadius(5 * 1.60934); },
         QStringLiteral("ai_suggestion_radius_km"), 5 * 1.60934, [](const AppSettings &s) { return QVariant(s.aiSuggestionRadiusKm); }},
        {"is logged in", [](AppSettings &s) { s.setIsLoggedIn(); },
         QStringLiteral("is_logged_in"), true, [](const AppSettings &s) { return QVariant(s.isLoggedIn); }},
        {"last app", [](AppSettings &s) { s.setLastApp(); },
         QStringLiteral("last_app"), QStringLiteral("rovento"), [](const AppSettings &s) { return QVariant(*s.lastApp); }},
    };
    return cases;
}

} // namespace

// The settings object is a singleton and this test object is shared by all functions, so state
// would leak between tests. init() installs new fakes, resets the singleton and removes the
// preference file each time.
class TstAppSettings : public QObject {
    Q_OBJECT

private:
    // Every test works on the one shared object. A reference taken from here stays valid across
    // restart(), which resets the fields but not the object.
    AppSettings &settings() { return AppSettings::instance(); }
    // Reaches straight into the fake's values, past the settings object. It must not be called
    // after useIniStore(), which sets the pointer to null.
    QVariantHash &stored() { return m_fakes.preferences->values; }
    // Direct access to the fake keyring's map. It also works while the keyring is marked
    // unreachable, so tests can fill it or look into it at any time.
    QHash<QString, QString> &secrets() { return m_fakes.secureStore->secrets; }

    // Every text the preference store holds, lists flattened: where a secret must never be.
    QStringList plainTexts()
    {
        QStringList texts;
        // Lists need their own branch: a QVariant holding several strings turns into an empty
        // string with toString(), and a secret inside it would go unnoticed.
        for (const QVariant &value : std::as_const(stored()))
            texts << (value.typeId() == QMetaType::QStringList ? value.toStringList() : QStringList{value.toString()});
        return texts;
    }

    // The same settings after a restart: fields from construction, then loaded from the store.
    void restart()
    {
        settings().resetForTesting();
        // QVERIFY returns from this helper and not from the calling test. After a failure here the
        // test is marked as failed but runs on.
        QVERIFY(wait(settings().loadUserData()).ok);
    }

    // Signs in without a token on the given day of the month, at 10 o'clock. The day becomes the
    // account's login time, which decides who is dropped when the list overflows. Mind the order
    // of the arguments: setUserData() takes the email first and the id fourth.
    void signIn(const QString &id, const QString &name, const QString &email, const QString &type, int day)
    {
        m_fakes.clock->current = at(day);
        QVERIFY(wait(settings().setUserData(email, name, std::nullopt, id, type)).ok);
    }

    // Switches to a new real INI store on the test's file (emptied before each test), as a
    // restarted application would open it.
    void useIniStore()
    {
        // The platform now owns the new store. The pointer to the fake is cleared below because
        // the fake is no longer the store in use.
        Platform::setPreferences(std::make_unique<SettingsPreferenceStore>(m_dir.filePath(QStringLiteral("prefs.ini"))));
        m_fakes.preferences = nullptr;
    }
    // Valid only once initTestCase() has filled the optional.
    ConsoleCapture &console() { return *m_capture; }

private slots:
    void initTestCase() { m_capture.emplace(); }

    // The INI file lives in a directory that lasts for the whole run, so it has to be removed by
    // hand or one test would read the values of another. The console is cleared last, so that the
    // search for printed tokens and messages starts empty.
    void init()
    {
        QFile::remove(m_dir.filePath(QStringLiteral("prefs.ini")));
        m_fakes = FakePlatform::install();
        m_fakes.clock->current = at(1);
        settings().resetForTesting();
        console().clear();
    }

    // The country decides and not the language: Turkish with TR gives the German number format,
    // while German without a country does not.
    void firstStartGivesTheConstructionValues_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("country");
        QTest::addColumn<bool>("german");
        QTest::newRow("United States") << "en" << "US" << false;
        QTest::newRow("Germany") << "de" << "DE" << true;
        QTest::newRow("Turkey") << "tr" << "TR" << true;
        QTest::newRow("no country") << "de" << "" << false;
    }
    // Loads from empty stores and expects the construction values throughout. Missing user data
    // must be nullopt, which differs from an empty string.
    void firstStartGivesTheConstructionValues()
    {
        QFETCH(QString, language);
        QFETCH(QString, country);
        QFETCH(bool, german);
        // Set before loading because the number format starts as "System", and then the flag is
        // worked out from the device's country.
        m_fakes.deviceLocale->report(language, country);
        QSignalSpy changed(&settings(), &AppSettings::changed);

        QVERIFY(wait(settings().loadUserData()).ok);

        const AppSettings &s = settings();
        QCOMPARE(s.motionDockEnabled, true);
        QCOMPARE(s.selectedTheme, QStringLiteral("System"));
        QCOMPARE(s.selectedTextSize, QStringLiteral("Medium"));
        QCOMPARE(s.selectedLanguage, QStringLiteral("System"));
        QCOMPARE(s.selectedDateFormat, QStringLiteral("System"));
        QCOMPARE(s.onboardingCompleted, false);
        QCOMPARE(s.isLoggedIn, false);
        QCOMPARE(s.userType, QStringLiteral("Ravevidi"));
        QCOMPARE(s.userId, std::nullopt);
        QCOMPARE(s.userName, std::nullopt);
        QCOMPARE(s.userEmail, std::nullopt);
        QCOMPARE(s.authToken, std::nullopt);
        QCOMPARE(s.authMethod, std::nullopt);
        QCOMPARE(s.lastApp, std::nullopt);
        QVERIFY(s.storedAccounts().isEmpty());
        // Pointers let the loop read the five fields in place. They all start as "System".
        for (const QString *unit : {&s.roventoDistanceUnit, &s.roventoWeightUnit, &s.roventoCurrency,
                                    &s.roventoTemperatureUnit, &s.roventoNumberFormat})
            QCOMPARE(*unit, QStringLiteral("System"));
        QCOMPARE(s.roventoTextSize, QStringLiteral("Medium"));
        QCOMPARE(s.lastMileEnabled, true);
        QCOMPARE(s.aiSuggestionRadiusKm, 10.0);
        // This flag is a global outside the settings object, so it is checked separately from the
        // fields.
        QCOMPARE(useGermanNumberFormat, german);
        // One signal for the whole load and not one for each value, so listeners refresh a single
        // time.
        QCOMPARE(changed.count(), 1);
        QVERIFY2(stored().isEmpty(), "a first start writes nothing");
    }

    // Writes everything through the setters and a sign-in, then reads it back with a new store on
    // the same file. Only the preferences are real here: the token survives in the fake keyring,
    // which useIniStore() does not touch.
    void everyValueSurvivesARestartThroughTheIniStore()
    {
        useIniStore();
        AppSettings &s = settings();
        for (const SetterCase &setter : setterCases())
            setter.set(s);
        QVERIFY(wait(s.setUserData(QStringLiteral("ana@example.com"), QStringLiteral("Ana Müller"),
                                   tokenFor(QStringLiteral("ana")), QStringLiteral("42"), QStringLiteral("Driver"),
                                   QStringLiteral("google")))
                    .ok);

        useIniStore();   // a new store on the same file, as after a restart
        restart();

        for (const SetterCase &setter : setterCases())
            QCOMPARE(setter.field(s), setter.stored);
        QCOMPARE(s.userId, std::optional(QStringLiteral("42")));
        QCOMPARE(s.userName, std::optional(QStringLiteral("Ana Müller")));
        QCOMPARE(s.userEmail, std::optional(QStringLiteral("ana@example.com")));
        QCOMPARE(s.userType, QStringLiteral("Driver"));
        QCOMPARE(s.authMethod, std::optional(QStringLiteral("google")));
        QCOMPARE(s.authToken, std::optional(tokenFor(QStringLiteral("ana"))));
        // The sign-in stores this flag. setOnboardingCompleted() alone would not bring it through
        // a restart.
        QCOMPARE(s.onboardingCompleted, true);
        QCOMPARE(useGermanNumberFormat, true);
        QCOMPARE(s.storedAccounts().size(), 1);

        // Each key keeps its kind in the file.
        const SettingsPreferenceStore file(m_dir.filePath(QStringLiteral("prefs.ini")));
        QCOMPARE(file.boolean(QStringLiteral("motion_dock_enabled")), std::optional(false));
        QCOMPARE(file.boolean(QStringLiteral("is_logged_in")), std::optional(true));
        QCOMPARE(file.real(QStringLiteral("ai_suggestion_radius_km")), std::optional(5 * 1.60934));
        QCOMPARE(file.string(QStringLiteral("rovento_number_format")), std::optional(QStringLiteral("1.234,56")));
        // Taken from the token. The id was "42" and the display name "Ana Müller", so neither of
        // them can be the source here.
        QCOMPARE(file.string(QStringLiteral("username")), std::optional(QStringLiteral("ana")));
        QCOMPARE(file.stringList(QStringLiteral("stored_accounts"))->size(), 1);
    }

    // The column holds an index into setterCases(), because a case with its function objects is
    // not a type that test data can carry without being registered.
    void settersWriteSetAndNotifyOnce_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < setterCases().size(); ++i)
            QTest::newRow(setterCases()[i].name) << i;
    }
    // Each setter may write one key, change one field and send one signal. The checks run inside
    // the listener, since a listener that reacts by reading the store or the field must already
    // find the new value.
    void settersWriteSetAndNotifyOnce()
    {
        QFETCH(int, index);
        const SetterCase &setter = setterCases()[index];
        int notifications = 0;
        // The context object of the connection. It is destroyed at the end of the test and takes
        // the connection with it; otherwise the singleton would later call a lambda whose captured
        // locals are gone.
        QObject listener;
        // Listeners run after the write and the change: they see the new value in both places.
        connect(&settings(), &AppSettings::changed, &listener, [&] {
            ++notifications;
            QCOMPARE(stored().value(setter.key), setter.stored);
            // Equal variants can differ in type, for instance an integer 1 and true. The type is
            // compared as well so that each key keeps its kind.
            QCOMPARE(stored().value(setter.key).typeId(), setter.stored.typeId());
            QCOMPARE(setter.field(settings()), setter.stored);
        });
        setter.set(settings());
        QCOMPARE(notifications, 1);
        // Exactly one key in the store means that the setter wrote nothing besides its own.
        QCOMPARE(stored().size(), 1);
    }

    // The flag has to be updated before the signal, or listeners would format numbers in the old
    // style. The four calls give: explicit German format true, "System" with US false, "System"
    // with DD true, explicit English format false.
    void numberFormatFlagFlipsBeforeListenersHear()
    {
        m_fakes.deviceLocale->report(QStringLiteral("en"), QStringLiteral("US"));
        QList<bool> seen;
        QObject listener;
        connect(&settings(), &AppSettings::changed, &listener, [&] { seen << useGermanNumberFormat; });
        settings().setRoventoNumberFormat(QStringLiteral("1.234,56"));
        settings().setRoventoNumberFormat(QStringLiteral("System"));
        // Changing the device's country sends no signal and does not add to the list. The flag
        // follows at the next setter call, which notifies even though the value is "System" again.
        m_fakes.deviceLocale->report(QStringLiteral("de"), QStringLiteral("DD"));
        settings().setRoventoNumberFormat(QStringLiteral("System"));
        settings().setRoventoNumberFormat(QStringLiteral("1,234.56"));
        QCOMPARE(seen, (QList<bool>{true, false, true, false}));
    }

    // The setter changes the field and notifies, but writes nothing, so the value is lost at the
    // next start. The stored flag comes from a sign-in or from remembered accounts.
    void onboardingCompletedIsNotStored()
    {
        QSignalSpy changed(&settings(), &AppSettings::changed);
        settings().setOnboardingCompleted();
        QCOMPARE(settings().onboardingCompleted, true);
        QCOMPARE(changed.count(), 1);
        QVERIFY(stored().isEmpty());
        restart();
        QCOMPARE(settings().onboardingCompleted, false);
    }

    // A full sign-in with a token and a method. The values are spread over three places, which are
    // checked in turn: plain preferences, the keyring for the token, and the fields in memory.
    void setUserDataStoresTheSession()
    {
        QSignalSpy changed(&settings(), &AppSettings::changed);
        const QString token = tokenFor(QStringLiteral("ana.m"));
        QVERIFY(wait(settings().setUserData(QStringLiteral("ana@example.com"), QStringLiteral("Ana"), token,
                                            QStringLiteral("42"), QStringLiteral("Driver"), QStringLiteral("email")))
                    .ok);

        // One signal, although several keys and fields change.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(stored().value(QStringLiteral("user_id")), QVariant(QStringLiteral("42")));
        QCOMPARE(stored().value(QStringLiteral("user_name")), QVariant(QStringLiteral("Ana")));
        QCOMPARE(stored().value(QStringLiteral("user_email")), QVariant(QStringLiteral("ana@example.com")));
        QCOMPARE(stored().value(QStringLiteral("user_type")), QVariant(QStringLiteral("Driver")));
        QCOMPARE(stored().value(QStringLiteral("auth_method")), QVariant(QStringLiteral("email")));
        // The name inside the token, "ana.m", is stored as the username. The display name "Ana"
        // goes to user_name.
        QCOMPARE(stored().value(QStringLiteral("username")), QVariant(QStringLiteral("ana.m")));
        QCOMPARE(stored().value(QStringLiteral("onboarding_completed")), QVariant(true));
        // The handle of the last account is the email and the user type joined by an underscore.
        QCOMPARE(stored().value(QStringLiteral("last_used_account")),
                 QVariant(QStringLiteral("ana@example.com_Driver")));
        // The token belongs in the keyring and nowhere else. The two checks below look for it in
        // every plain preference and in everything printed.
        QCOMPARE(secrets().value(QStringLiteral("auth_token")), token);
        QVERIFY2(!plainTexts().join(u'\n').contains(token), "the token stays out of the plain store");
        QVERIFY2(!console().all().contains(token), "the token is never printed");

        const AppSettings &s = settings();
        QCOMPARE(s.userId, std::optional(QStringLiteral("42")));
        QCOMPARE(s.userName, std::optional(QStringLiteral("Ana")));
        QCOMPARE(s.userEmail, std::optional(QStringLiteral("ana@example.com")));
        QCOMPARE(s.userType, QStringLiteral("Driver"));
        QCOMPARE(s.authToken, std::optional(token));
        QCOMPARE(s.authMethod, std::optional(QStringLiteral("email")));
        QCOMPARE(s.onboardingCompleted, true);
        QVERIFY(console().lines().contains(QStringLiteral("✅ AppSettings.setUserData() - Username saved: ana.m")));
        QVERIFY(console().lines().contains(QStringLiteral("✅ AppSettings.setUserData() - Token saved")));
    }

    void setUserDataWithoutTokenKeepsTheStoredOne()
    {
        QVERIFY(wait(settings().setUserData(QStringLiteral("a@example.com"), QStringLiteral("A"),
                                            tokenFor(QStringLiteral("first")), QStringLiteral("1"),
                                            QStringLiteral("Ravevidi"), QStringLiteral("google")))
                    .ok);
        // The second sign-in brings neither a token nor a method. Leaving them out means
        // "unchanged" and must not erase what the first one stored.
        QVERIFY(wait(settings().setUserData(QStringLiteral("a@example.com"), QStringLiteral("A"), std::nullopt,
                                            QStringLiteral("user_1"), QStringLiteral("Ravevidi")))
                    .ok);

        QCOMPARE(settings().authToken, std::optional(tokenFor(QStringLiteral("first"))));
        QCOMPARE(secrets().value(QStringLiteral("auth_token")), tokenFor(QStringLiteral("first")));
        // No token to read a name from: the id is the handle. No method given: the old one stays.
        QCOMPARE(stored().value(QStringLiteral("username")), QVariant(QStringLiteral("user_1")));
        QCOMPARE(settings().authMethod, std::optional(QStringLiteral("google")));
        QCOMPARE(stored().value(QStringLiteral("auth_method")), QVariant(QStringLiteral("google")));
        QVERIFY(console().lines().contains(QStringLiteral("⚠️ AppSettings.setUserData() - No token provided!")));
    }

    // Both sources fail here: the token's name holds a space, and so does the id used as a
    // substitute. With no usable name the earlier value stays rather than being overwritten or
    // removed.
    void unresolvedUsernameLeavesTheStoredOne()
    {
        stored().insert(QStringLiteral("username"), QStringLiteral("kept"));
        const QString token = tokenFor(QStringLiteral("has space"));
        QVERIFY(wait(settings().setUserData(QStringLiteral("a@example.com"), QStringLiteral("A"), token,
                                            QStringLiteral("id with space"), QStringLiteral("Ravevidi")))
                    .ok);
        QCOMPARE(stored().value(QStringLiteral("username")), QVariant(QStringLiteral("kept")));
        QVERIFY(console().lines().contains(QStringLiteral("⚠️ AppSettings.setUserData() - No valid username resolved")));
    }

    // A stored username that is missing, blank or contains a space is replaced by the name from
    // the token. A valid one wins even when the token names somebody else.
    void loadRestoresTheUsernameFromTheToken_data()
    {
        QTest::addColumn<QVariant>("storedUsername");
        QTest::addColumn<QString>("expected");
        QTest::newRow("absent") << QVariant() << "from.token";
        QTest::newRow("blank") << QVariant(QStringLiteral("   ")) << "from.token";
        QTest::newRow("with a space") << QVariant(QStringLiteral("two words")) << "from.token";
        QTest::newRow("valid stays") << QVariant(QStringLiteral("mine")) << "mine";
    }
    void loadRestoresTheUsernameFromTheToken()
    {
        QFETCH(QVariant, storedUsername);
        QFETCH(QString, expected);
        // An invalid variant stands for a key that is not there at all, which is a different case
        // from a blank value.
        if (storedUsername.isValid())
            stored().insert(QStringLiteral("username"), storedUsername);
        secrets().insert(QStringLiteral("auth_token"), tokenFor(QStringLiteral("from.token")));
        restart();
        QCOMPARE(stored().value(QStringLiteral("username")).toString(), expected);
        // The message must appear exactly when the name was restored, so its presence is compared
        // with the expected outcome. The row "valid stays" requires its absence.
        QCOMPARE(console().lines().contains(
                     QStringLiteral("✅ AppSettings.loadUserData() - Restored username from token: from.token")),
                 expected == u"from.token");
        QVERIFY(!console().all().contains(tokenFor(QStringLiteral("from.token"))));
    }

    void extractUsernameFromToken_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("expected");   // "<none>" for none
        // Takes raw text so that payloads can also be malformed, or valid JSON of the wrong shape.
        const auto payload = [](const char *json) { return tokenWithPayload(QByteArray(json)); };
        const QString none = QStringLiteral("<none>");

        QTest::newRow("username") << payload(R"({"username":"ana"})") << "ana";
        QTest::newRow("trimmed") << payload(R"({"username":"  ana \t"})") << "ana";
        QTest::newRow("space inside") << payload(R"({"username":"ana m"})") << none;
        QTest::newRow("empty name") << payload(R"({"username":""})") << none;
        // A name that is present but empty settles the matter and the nested user is not asked.
        // Two rows further down, null counts as missing and does fall back to the nested name.
        QTest::newRow("empty name wins over user") << payload(R"({"username":"","user":{"username":"b"}})") << none;
        QTest::newRow("from user") << payload(R"({"user":{"username":"bob"}})") << "bob";
        QTest::newRow("null falls back to user") << payload(R"({"username":null,"user":{"username":"bob"}})") << "bob";
        QTest::newRow("user not an object") << payload(R"({"user":"bob"})") << none;
        QTest::newRow("no name anywhere") << payload(R"({"sub":"1"})") << none;
        // Numbers are accepted as names and turned into their decimal text, at the top level and
        // inside user.
        QTest::newRow("integer") << payload(R"({"username":12345})") << "12345";
        QTest::newRow("user integer") << payload(R"({"user":{"username":7}})") << "7";
        QTest::newRow("non-ASCII") << payload(R"({"username":"zoë_東京"})") << "zoë_東京";
        QTest::newRow("payload an array") << payload(R"(["ana"])") << none;
        QTest::newRow("payload not JSON") << payload("username=ana") << none;
        // Two bytes that cannot occur in UTF-8. The payload has to be rejected as a whole, not
        // read with replacement characters.
        QTest::newRow("payload not UTF-8") << tokenWithPayload("{\"username\":\"\xff\xfe\"}") << none;

        const QByteArray json = R"({"username":"padded?>"})";   // '?>' gives '+'/'/' in standard base64
        const QString standard = QString::fromLatin1(json.toBase64());
        const QString url = QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding));
        // Guards the sample itself. If its text were changed so that the encoding had no padding
        // or no character special to the standard alphabet, the rows below would still pass but
        // test nothing.
        QVERIFY(standard.contains(u'=') && (standard.contains(u'/') || standard.contains(u'+')));
        QTest::newRow("base64url, no padding") << QStringLiteral("h.") + QString(url).remove(u'=') + QStringLiteral(".s") << "padded?>";
        QTest::newRow("base64url, padded") << QStringLiteral("h.") + url + QStringLiteral(".s") << "padded?>";
        QTest::newRow("standard alphabet") << QStringLiteral("h.") + standard + QStringLiteral(".s") << "padded?>";
        // A signature is not required: header and payload are enough to read the name.
        QTest::newRow("two parts only") << QStringLiteral("h.") + url << "padded?>";
        QTest::newRow("bad base64 character") << QStringLiteral("h.eyJ1c2VybmFtZSI6ImEifQ$$.s") << none;
        // Five characters remain after the first dot. A base64 length that leaves 1 after division
        // by 4 cannot stand for whole bytes.
        QTest::newRow("impossible length") << QStringLiteral("h.eyJ1c.s") << none;
        // The 23 bytes of the sample encode to 32 characters ending in one "=". Two more make
        // three, and a group of four can have at most two.
        QTest::newRow("too much padding") << QStringLiteral("h.") + standard + QStringLiteral("==.s") << none;
        // Without a dot there is no second part to read, even if the text itself would decode.
        QTest::newRow("one part") << QStringLiteral("eyJ1c2VybmFtZSI6ImEifQ") << none;
        QTest::newRow("empty") << QString() << none;
    }
    void extractUsernameFromToken()
    {
        QFETCH(QString, token);
        QFETCH(QString, expected);
        const auto name = AppSettings::extractUsernameFromToken(token);
        QCOMPARE(name.value_or(QStringLiteral("<none>")), expected);
    }

    void noTokenGivesNoName() { QCOMPARE(AppSettings::extractUsernameFromToken(std::nullopt), std::nullopt); }

    // Outer white space, line breaks included, is cut off. White space inside the name makes it
    // unusable, and so does having nothing left after trimming.
    void sanitizeUsername_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "ana" << "ana";
        QTest::newRow("surrounded") << "\n ana  " << "ana";
        QTest::newRow("blank") << "   " << "<none>";
        QTest::newRow("inner space") << "a b" << "<none>";
        QTest::newRow("dots and digits") << "ana.m_42" << "ana.m_42";
    }
    void sanitizeUsername()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(AppSettings::sanitizeUsername(input).value_or(QStringLiteral("<none>")), expected);
        QCOMPARE(AppSettings::sanitizeUsername(std::nullopt), std::nullopt);
    }

    // An account is identified by its id together with its type, so Ana as Driver is a second
    // entry beside Ana as Ravevidi. The fourth sign-in matches the first entry and replaces it at
    // position 0 with the new name, email and time, while the others keep their places.
    void accountsKeepTheOrderOfFirstRememberingAndReplaceInPlace()
    {
        signIn(QStringLiteral("1"), QStringLiteral("Ana"), QStringLiteral("ana@x.com"), QStringLiteral("Ravevidi"), 1);
        signIn(QStringLiteral("2"), QStringLiteral("Bob"), QStringLiteral("bob@x.com"), QStringLiteral("Ravevidi"), 2);
        signIn(QStringLiteral("1"), QStringLiteral("Ana"), QStringLiteral("ana@x.com"), QStringLiteral("Driver"), 3);
        // Sets the last app to "rovento" before the fourth sign-in, which records it in the
        // replaced entry. The two entries that are not touched again keep "ravevidi".
        settings().setLastApp();
        signIn(QStringLiteral("1"), QStringLiteral("Ana B."), QStringLiteral("ana@y.com"), QStringLiteral("Ravevidi"), 4);

        const QList<AccountMap> accounts = settings().storedAccounts();
        QCOMPARE(accountField(accounts, u"userId"), (QStringList{"1", "2", "1"}));
        QCOMPARE(accountField(accounts, u"userType"), (QStringList{"Ravevidi", "Ravevidi", "Driver"}));
        QCOMPARE(accountField(accounts, u"userName"), (QStringList{"Ana B.", "Bob", "Ana"}));
        QCOMPARE(accountField(accounts, u"lastApp"), (QStringList{"rovento", "ravevidi", "ravevidi"}));
        QCOMPARE(accountField(accounts, u"lastLoginTime"),
                 (QStringList{"2025-03-04T10:00:00.000", "2025-03-02T10:00:00.000", "2025-03-03T10:00:00.000"}));
        // Keys in their fixed order.
        QStringList keys;
        // An account is a sequence of key and value pairs, so the order can be checked. It also
        // fixes the order in the stored text.
        for (const auto &entry : accounts.first())
            keys << entry.first;
        QCOMPARE(keys, (QStringList{"userId", "userName", "userEmail", "userType", "lastApp", "lastLoginTime"}));
        // Follows the latest sign-in and so uses the new address, not the one the account was
        // first remembered with.
        QCOMPARE(stored().value(QStringLiteral("last_used_account")), QVariant(QStringLiteral("ana@y.com_Ravevidi")));
    }

    // The list holds five accounts. When a sixth comes in, it is sorted by login time with the
    // newest first and the oldest is dropped.
    void aSixthAccountKeepsTheFiveNewestNewestFirst()
    {
        // Remembered out of time order, so "newest" cannot be confused with "last appended".
        const QList<int> days{5, 1, 3, 2, 4, 6};
        for (int i = 0; i < days.size(); ++i)
            signIn(QString::number(i), QStringLiteral("User %1").arg(i), QStringLiteral("u%1@x.com").arg(i),
                   QStringLiteral("Ravevidi"), days[i]);
        // The logins were id 0 on day 5, 1 on day 1, 2 on day 3, 3 on day 2, 4 on day 4 and 5 on
        // day 6. Sorted by day that is 5, 0, 4, 2, 3, and id 1 falls out.
        QCOMPARE(accountField(settings().storedAccounts(), u"userId"), (QStringList{"5", "0", "4", "2", "3"}));

        // From now on the list stays newest first, also when a known account comes back.
        signIn(QStringLiteral("3"), QStringLiteral("User 3"), QStringLiteral("u3@x.com"), QStringLiteral("Ravevidi"), 7);
        // User 3 now has the latest time, day 7, but a known account is replaced where it stands.
        // The list does not overflow, so it is not sorted and the order is the same as before.
        QCOMPARE(accountField(settings().storedAccounts(), u"userId"), (QStringList{"5", "0", "4", "2", "3"}));
        signIn(QStringLiteral("9"), QStringLiteral("User 9"), QStringLiteral("u9@x.com"), QStringLiteral("Driver"), 8);
        // The new account overflows the list again, and now day 7 counts: 9 on day 8, 3 on day 7,
        // 5 on day 6, 0 on day 5, 4 on day 4. User 2 from day 3 is dropped.
        QCOMPARE(accountField(settings().storedAccounts(), u"userId"), (QStringList{"9", "3", "5", "0", "4"}));
        QCOMPARE(stored().value(QStringLiteral("stored_accounts")).toStringList().size(), 5);
    }

    // An empty id does not make the sign-in fail, but there is nothing to identify the account by.
    // Neither the list nor the last used account is written, while userId holds an empty string,
    // not nullopt.
    void accountWithoutIdIsNotRemembered()
    {
        QVERIFY(wait(settings().setUserData(QStringLiteral("a@x.com"), QStringLiteral("A"), std::nullopt, QString(),
                                            QStringLiteral("Ravevidi")))
                    .ok);
        QVERIFY(settings().storedAccounts().isEmpty());
        QVERIFY(!stored().contains(QStringLiteral("stored_accounts")));
        QVERIFY(!stored().contains(QStringLiteral("last_used_account")));
        QCOMPARE(settings().userId, std::optional(QString()));
    }

    void storedFormIsAQueryString()
    {
        // Single digits in every part of the time, to show that hours, minutes and seconds are
        // padded to two digits and milliseconds to three.
        m_fakes.clock->current = QDateTime(QDate(2025, 3, 3), QTime(9, 5, 7, 89), Qt::LocalTime);
        QVERIFY(wait(settings().setUserData(QStringLiteral("a+b@x.com"), QStringLiteral("Zoë & Co = 100% (it's)!*~"),
                                            std::nullopt, QStringLiteral("7"), QStringLiteral("Ravevidi")))
                    .ok);
        // Fixes the exact text that goes to disk, since entries saved earlier must stay readable.
        // Spaces become %20 and not "+", a real plus becomes %2B, non-ASCII letters are escaped as
        // UTF-8 bytes, and the characters ( ) ' ! * ~ stay as they are.
        QCOMPARE(stored().value(QStringLiteral("stored_accounts")).toStringList(),
                 QStringList{QStringLiteral("userId=7&userName=Zo%C3%AB%20%26%20Co%20%3D%20100%25%20(it's)!*~"
                                            "&userEmail=a%2Bb%40x.com&userType=Ravevidi&lastApp=ravevidi"
                                            "&lastLoginTime=2025-03-03T09%3A05%3A07.089")});
    }

    // Names made of characters with a meaning in the query form or in the INI file. The percent
    // row must come back literally, with %41 not turned into "A", and an empty name must stay
    // empty rather than become absent.
    void namesSurviveARestart_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("ampersand") << "Tom & Jerry";
        QTest::newRow("equals") << "a=b=c";
        QTest::newRow("percent") << "100% %41 %zz";
        QTest::newRow("non-ASCII") << "Ærø Ελένη 東京 😀";
        QTest::newRow("plus and comma") << "a+b, c";
        QTest::newRow("empty") << "";
    }
    void namesSurviveARestart()
    {
        QFETCH(QString, name);
        // Uses the real store because a name passes through two layers of escaping, the query form
        // and then the INI format, and both have to be undone.
        useIniStore();
        QVERIFY(wait(settings().setUserData(QStringLiteral("e@x.com"), name, std::nullopt, QStringLiteral("1"),
                                            QStringLiteral("Driver")))
                    .ok);
        useIniStore();
        restart();
        QCOMPARE(accountField(settings().storedAccounts(), u"userName"), QStringList{name});
    }

    // One damaged entry must not cost the others. The broken ones are an invalid escape, half of a
    // UTF-8 sequence, an empty string, a lone percent sign and a text with no fields. Only id 3
    // can be read.
    void undecodableEntriesAreDropped()
    {
        stored().insert(QStringLiteral("stored_accounts"),
                        QStringList{QStringLiteral("userId=1&userName=%ZZ"), QStringLiteral("userId=2&userName=%C3"),
                                    QStringLiteral("userId=3&userName=Ok&userType=Ravevidi"), QString(),
                                    QStringLiteral("userId=4&userName=%"), QStringLiteral("&&")});
        restart();
        QCOMPARE(accountField(settings().storedAccounts(), u"userId"), QStringList{"3"});
        // Nothing stored this flag. It is set, and written back, because there is a remembered
        // account.
        QCOMPARE(settings().onboardingCompleted, true);
        QCOMPARE(stored().value(QStringLiteral("onboarding_completed")), QVariant(true));

        signIn(QStringLiteral("5"), QStringLiteral("New"), QStringLiteral("n@x.com"), QStringLiteral("Ravevidi"), 2);
        const QStringList texts = stored().value(QStringLiteral("stored_accounts")).toStringList();
        // The unreadable entries stay in the store until the next save and disappear then. The old
        // readable entry is written back exactly as it was, without the keys it lacks being filled
        // in.
        QCOMPARE(texts.size(), 2);
        QCOMPARE(texts.first(), QStringLiteral("userId=3&userName=Ok&userType=Ravevidi"));
    }

    // Keys are decoded when read, so they are encoded when written: a remembered entry whose
    // key holds "&", "=" or "%" keeps its shape through a save.
    void unusualKeysSurviveASave()
    {
        stored().insert(QStringLiteral("stored_accounts"),
                        QStringList{QStringLiteral("userId=3&userType=Ravevidi&a%26b%3Dc%25=x%26y")});
        // The entry is decoded here, encoded again by the sign-in that saves the list, and decoded
        // once more by the second restart. Escaping just the values would break it on the way.
        restart();
        signIn(QStringLiteral("5"), QStringLiteral("New"), QStringLiteral("n@x.com"), QStringLiteral("Ravevidi"), 2);
        restart();
        const QList<AccountMap> accounts = settings().storedAccounts();
        QCOMPARE(accounts.size(), 2);
        QCOMPARE(accountValue(accounts.first(), u"a&b=c%"), std::optional<QString>(QStringLiteral("x&y")));
        // The fields are userId, userType and the unusual key. More than three would mean that the
        // pair had been split at the "&" inside it.
        QCOMPARE(accounts.first().size(), 3);
    }

    void logoutEndsTheSessionOnly()
    {
        settings().setSelectedTheme(QStringLiteral("Dark"));
        settings().setRoventoCurrency(QStringLiteral("Euro"));
        QVERIFY(wait(settings().setUserData(QStringLiteral("a@x.com"), QStringLiteral("A"), tokenFor(QStringLiteral("ana")),
                                            QStringLiteral("1"), QStringLiteral("Driver"), QStringLiteral("google")))
                    .ok);
        settings().setIsLoggedIn();
        settings().setLastApp();
        // Created after the preparations, so it counts the signals of logout() alone.
        QSignalSpy changed(&settings(), &AppSettings::changed);

        QVERIFY(wait(settings().logout()).ok);

        QCOMPARE(changed.count(), 1);
        // All that describes the current user is removed. The second list holds what must outlive
        // the session: the sign-in method, the onboarding flag, the remembered accounts and the
        // settings.
        for (const char *key : {"is_logged_in", "user_type", "user_id", "user_name", "user_email", "last_app", "username"})
            QVERIFY2(!stored().contains(QString::fromLatin1(key)), key);
        QVERIFY(!secrets().contains(QStringLiteral("auth_token")));
        for (const char *key : {"auth_method", "onboarding_completed", "stored_accounts", "selected_theme",
                                "rovento_currency", "last_used_account"})
            QVERIFY2(stored().contains(QString::fromLatin1(key)), key);

        const AppSettings &s = settings();
        QCOMPARE(s.isLoggedIn, false);
        // The type goes back to its construction value, while the other user fields become
        // nullopt.
        QCOMPARE(s.userType, QStringLiteral("Ravevidi"));
        QCOMPARE(s.userId, std::nullopt);
        QCOMPARE(s.userName, std::nullopt);
        QCOMPARE(s.userEmail, std::nullopt);
        QCOMPARE(s.authToken, std::nullopt);
        QCOMPARE(s.lastApp, std::nullopt);
        QCOMPARE(s.authMethod, std::optional(QStringLiteral("google")));

        // The next start has no token but a remembered account: the login page, not the splash.
        restart();
        QCOMPARE(settings().authToken, std::nullopt);
        QCOMPARE(settings().onboardingCompleted, true);
        QCOMPARE(settings().storedAccounts().size(), 1);
        QCOMPARE(settings().selectedTheme, QStringLiteral("Dark"));
    }

    // Runs saving, signing out and loading with the keyring out of reach. Each must report the
    // failure, and the token must not turn up in the preferences or on the console as a
    // substitute.
    void unreachableKeyringFailsVisibly()
    {
        m_fakes.secureStore->unreachable = true;
        QSignalSpy changed(&settings(), &AppSettings::changed);
        const QString token = tokenFor(QStringLiteral("ana"));

        const SessionResult saved = wait(settings().setUserData(QStringLiteral("a@x.com"), QStringLiteral("A"), token,
                                                                QStringLiteral("1"), QStringLiteral("Driver")));
        QVERIFY(!saved.ok);
        QVERIFY(!saved.error.isEmpty());
        // The token is not kept in memory when it could not be saved, and the account is not
        // remembered. A failed sign-in thus does not look like a successful one.
        QCOMPARE(settings().authToken, std::nullopt);
        QVERIFY(settings().storedAccounts().isEmpty());

        const SessionResult signedOut = wait(settings().logout());
        QVERIFY(!signedOut.ok);
        // Neither the failed sign-in nor the failed logout sends a signal.
        QCOMPARE(changed.count(), 0);

        // Starts over from the construction values, as a new start would, while the keyring is
        // still unreachable.
        settings().resetForTesting();
        const SessionResult loaded = wait(settings().loadUserData());
        QVERIFY(!loaded.ok);
        QCOMPARE(loaded.error, QStringLiteral("keyring unreachable"));
        QCOMPARE(changed.count(), 1);   // the preferences were read all the same

        QVERIFY2(!plainTexts().join(u'\n').contains(token), "no plain fallback for the token");
        QVERIFY2(!console().all().contains(token), "the token is never printed");
        QVERIFY(console().lines().contains(
            QStringLiteral("⚠️ AppSettings.setUserData() - Token could not be saved: keyring unreachable")));
        QVERIFY(console().lines().contains(
            QStringLiteral("⚠️ AppSettings.loadUserData() - Secure store unavailable: keyring unreachable")));
    }

    // A failing keyring makes the load report an error, but it may cost the token and nothing
    // else. One value of each sort is stored, and all of them must arrive despite the result.
    void unreachableKeyringStillLoadsEveryPreference()
    {
        FakePreferenceStore &store = *m_fakes.preferences;
        store.setString(QStringLiteral("selected_theme"), QStringLiteral("Dark"));
        store.setString(QStringLiteral("selected_language"), QStringLiteral("de_DE"));
        store.setString(QStringLiteral("rovento_text_size"), QStringLiteral("Large"));
        store.setString(QStringLiteral("rovento_distance_unit"), QStringLiteral("Miles"));
        store.setString(QStringLiteral("rovento_number_format"), QStringLiteral("1.234,56"));
        store.setBoolean(QStringLiteral("onboarding_completed"), true);
        store.setString(QStringLiteral("user_id"), QStringLiteral("7"));
        store.setStringList(QStringLiteral("stored_accounts"),
                            {QStringLiteral("userId=7&userName=Ana&userEmail=a%40x.com&userType=Driver")});
        // The token really is in the keyring before it becomes unreachable, so the missing token
        // below comes from the failure and not from an empty store.
        m_fakes.secureStore->secrets.insert(QStringLiteral("auth_token"), tokenFor(QStringLiteral("ana")));
        m_fakes.secureStore->unreachable = true;

        const SessionResult loaded = wait(settings().loadUserData());
        QVERIFY(!loaded.ok);
        QCOMPARE(settings().authToken, std::nullopt);
        QCOMPARE(settings().selectedTheme, QStringLiteral("Dark"));
        QCOMPARE(settings().selectedLanguage, QStringLiteral("de_DE"));
        QCOMPARE(settings().roventoTextSize, QStringLiteral("Large"));
        QCOMPARE(settings().roventoDistanceUnit, QStringLiteral("Miles"));
        // The global flag is worked out from the stored number format, so this step runs as well
        // when the keyring fails.
        QVERIFY(useGermanNumberFormat);
        QVERIFY(settings().onboardingCompleted);
        QCOMPARE(settings().userId, std::optional(QStringLiteral("7")));
        QCOMPARE(settings().storedAccounts().size(), 1);
    }

    // An explicit theme beats the surroundings, which the first two rows set to the opposite.
    // "System" follows the surroundings.
    void isLightMode_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<bool>("darkContext");
        QTest::addColumn<bool>("light");
        QTest::newRow("Light over dark") << "Light" << true << true;
        QTest::newRow("Dark over light") << "Dark" << false << false;
        QTest::newRow("System, light context") << "System" << false << true;
        QTest::newRow("System, dark context") << "System" << true << false;
    }
    void isLightMode()
    {
        QFETCH(QString, theme);
        QFETCH(bool, darkContext);
        QFETCH(bool, light);
        settings().setSelectedTheme(theme);
        QWidget context;
        QPalette palette = context.palette();
        // Lightness is read from the window colour of the widget's palette, so two colours far
        // apart are used to leave no doubt about the result.
        palette.setColor(QPalette::Window, darkContext ? QColor(20, 20, 20) : QColor(250, 250, 250));
        context.setPalette(palette);
        QCOMPARE(settings().isLightMode(&context), light);

        // Without a widget the device's dark setting is used in place of the palette. The same
        // expectation must hold on both paths.
        m_fakes.deviceLocale->dark = darkContext;
        QCOMPARE(settings().isLightMode(nullptr), light);
    }

private:
    // Installed once the test runner has put its own message handler in place.
    std::optional<ConsoleCapture> m_capture;
    // Replaced by init() before each test. useIniStore() takes its preference store out of use for
    // the rest of a test.
    FakePlatform m_fakes;
    // One directory for the whole run, deleted when the test object goes. A restart opens the same
    // file in it again.
    QTemporaryDir m_dir;
};

// isLightMode creates a QWidget, which needs a QApplication. This macro sets one up when the test
// is built with Qt Widgets.
QTEST_MAIN(TstAppSettings)
#include "tst_app_settings.moc"
