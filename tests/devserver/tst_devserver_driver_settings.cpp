// The development server's driver settings: the account settings save (absent keys kept, the
// second factor set up only by a code of 8 digits, never turned off by a save that does not
// carry one, the code never echoed), the login history with its kinds of client and ages,
// and what it refuses (no token, another driver's id, a merchant, a `userId` not the token's).
// One round trip drives the sheet's own state against the server.
#include "core/net/http_client.h"
#include "modules/rovento/account/driver_account_settings_state.h"
#include "support/dev_server_fixture.h"

#include <QJsonArray>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// Most tests speak to the routes directly; the last one lets the client's settings sheet do the
// loading. Accounts are seeded: demo-driver has the id 2, demo-driver-2fa the id 6.
class TestDevServerDriverSettings : public QObject {
    Q_OBJECT

private:
    DevServerFixture dev;

    // Saves settings as the named user, with a token fetched for that call. The row without a
    // token cannot use this and goes through dev.send() in refusals().
    HttpResponse patch(const QString &user, const QJsonObject &body)
    {
        return dev.send("PATCH", u"/api/driver/account-settings"_s, dev.tokenOf(user), body);
    }

private slots:
    void init() { QVERIFY2(dev.start({.resetApiConfig = true}), qPrintable(dev.errorString())); }
    // The sheet's loads run in the background and are counted across all its states. Waiting for
    // zero keeps a load begun in one test from ending in the next, where another server is
    // running.
    void cleanup()
    {
        dev.stop();
        QVERIFY(waitUntil([] { return AccountSettingsModalState::loadsInFlight() == 0; }));
    }

    void refusals_data()
    {
        // The columns mix reads and saves; for the reads the body is empty and is not sent.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("user");   // empty: no token
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        // A body that is in order, so the row that uses it is refused for its missing token.
        const QJsonObject settings{{"settings", QJsonObject{{"biometricEnabled", true}}}};
        QTest::newRow("history without token") << QByteArray("GET") << u"/api/driver/2/login-history"_s << QString()
                                               << QJsonObject() << 401;
        QTest::newRow("another driver's history") << QByteArray("GET") << u"/api/driver/6/login-history"_s
                                                  << u"demo-driver"_s << QJsonObject() << 403;
        // The path takes a user name as well as a number, so the server has to find out whose name
        // it is before it compares with the token.
        QTest::newRow("another driver's name") << QByteArray("GET") << u"/api/driver/demo-driver-2fa/login-history"_s
                                               << u"demo-driver"_s << QJsonObject() << 403;
        // A merchant is refused although no other driver's id is involved: the history is for
        // drivers.
        QTest::newRow("a merchant") << QByteArray("GET") << u"/api/driver/1/login-history"_s << u"demo-merchant"_s
                                    << QJsonObject() << 403;
        QTest::newRow("save without token") << QByteArray("PATCH") << u"/api/driver/account-settings"_s << QString()
                                            << settings << 401;
        // The empty settings object is allowed, as saveKeepsAbsentKeys() shows, so the foreign
        // userId is the reason for the 403.
        QTest::newRow("save for another") << QByteArray("PATCH") << u"/api/driver/account-settings"_s << u"demo-driver"_s
                                          << QJsonObject{{"userId", 6}, {"settings", QJsonObject{}}} << 403;
        QTest::newRow("settings not an object") << QByteArray("PATCH") << u"/api/driver/account-settings"_s
                                                << u"demo-driver"_s << QJsonObject{{"settings", "on"}} << 400;
        // The number 1 does not pass for true.
        QTest::newRow("flag not a boolean") << QByteArray("PATCH") << u"/api/driver/account-settings"_s << u"demo-driver"_s
                                            << QJsonObject{{"settings", QJsonObject{{"biometricEnabled", 1}}}} << 400;
        // Four digits where eight are needed. The flag and the code come together here, so the
        // length is what is wrong.
        QTest::newRow("short code") << QByteArray("PATCH") << u"/api/driver/account-settings"_s << u"demo-driver"_s
                                    << QJsonObject{{"settings", QJsonObject{{"twoFactorEnabled", true},
                                                                            {"twoFactorCode", "1234"}}}} << 400;
    }
    void refusals()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, user);
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        const QString token = user.isEmpty() ? QString() : dev.tokenOf(user);
        // The two helpers differ in what they send: dev.get() takes no body, while dev.send()
        // passes the row's body on.
        const HttpResponse response = method == "GET" ? dev.get(path, token) : dev.send(method, path, token, body);
        QCOMPARE(response.status, status);
    }

    // Asks by e-mail address and, at the end, by number; both lead to the same history.
    void historyListsEveryKindOfClient()
    {
        const HttpResponse response = dev.get(u"/api/driver/driver@demo.penvira.test/login-history"_s,
                                              dev.tokenOf(u"demo-driver"_s));
        QCOMPARE(response.status, 200);
        const QJsonArray data = response.jsonObject().value_or(QJsonObject()).value("data"_L1).toArray();
        QCOMPARE(data.size(), 8);
        QStringList agents;
        QList<qint64> minutes;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const QJsonValue &value : data) {
            const QJsonObject entry = value.toObject();
            // An entry whose client gave no name gets this marker, so the loop below can look for
            // that kind like for the others.
            agents << entry.value("userAgent"_L1).toString(u"(none)"_s);
            // The age in whole minutes, rounded down: an entry 599 seconds old counts as 9. All
            // ages are measured from the one moment taken above.
            minutes << QDateTime::fromString(entry.value("loginTime"_L1).toString(), Qt::ISODateWithMs).secsTo(now) / 60;
            QCOMPARE(entry.value("username"_L1).toString(), u"demo-driver"_s);
        }
        // The names are joined into one text and searched for a part of each, so neither the order
        // of the entries nor the rest of a client's name matters.
        for (const QString &kind : {u"PenviraRovento/"_s, u"iPhone"_s, u"iPad"_s, u"Android"_s, u"curl"_s, u"auto-login"_s,
                                    u"(none)"_s})
            QVERIFY2(agents.join(u'|').contains(kind), qPrintable(kind));
        // The newest entry comes first, less than ten minutes old.
        QVERIFY(minutes.first() < 10);
        // 60 * 24 * 60 is 86400 minutes, or 60 days, so the last entry reaches back beyond that.
        QVERIFY(minutes.last() > 60 * 24 * 60);   // two months
        // The same ages on a second read: times are fixed when first listed.
        const HttpResponse again = dev.get(u"/api/driver/2/login-history"_s, dev.tokenOf(u"demo-driver"_s));
        // Compares the entire list, times included. Times worked out afresh from the clock at each
        // read would differ here.
        QCOMPARE(again.jsonObject().value_or(QJsonObject()).value("data"_L1).toArray(), data);
    }

    void saveKeepsAbsentKeys()
    {
        // The userId matches the token's driver, which is the case that passes; "save for another"
        // covers the one that does not.
        QCOMPARE(patch(u"demo-driver"_s, {{"userId", 2},
                                          {"settings", QJsonObject{{"biometricEnabled", true},
                                                                   {"updatedAt", "2026-03-01T09:00:00.000"}}}})
                     .status,
                 200);
        // This save carries nothing but a new time. The flag set by the first save has to survive
        // it and come back in the answer.
        const HttpResponse second = patch(u"demo-driver"_s, {{"settings", QJsonObject{{"updatedAt", "2026-03-02T09:00:00.000"}}}});
        QCOMPARE(second.status, 200);
        const QJsonObject data = second.jsonObject().value_or(QJsonObject()).value("data"_L1).toObject();
        QCOMPARE(data.value("biometricEnabled"_L1), QJsonValue(true));
        QCOMPARE(data.value("updatedAt"_L1), QJsonValue(u"2026-03-02T09:00:00.000"_s));
        // Was not sent in either save; the server reports the second factor's state by itself.
        QCOMPARE(data.value("twoFactorEnabled"_L1), QJsonValue(false));
        // One driver's settings are never another's.
        const HttpResponse other = patch(u"demo-driver-2fa"_s, {{"settings", QJsonObject{}}});
        // Looks for the key and not for its value, because a false would also be an entry that
        // this driver did not save. The empty save serves to read the stored settings back.
        QVERIFY(!other.jsonObject().value_or(QJsonObject()).value("data"_L1).toObject().contains("biometricEnabled"_L1));
    }

    void secondFactorSetUpAndKept()
    {
        // Used to read the state back by another route than the one that saves, so the test sees
        // what was stored and not just what the save answered.
        const QString token = dev.tokenOf(u"demo-driver"_s);
        QCOMPARE(dev.get(u"/api/user-settings?userId=2"_s, token).jsonObject().value_or(QJsonObject())
                     .value("data"_L1).toObject().value("twoFactorEnabled"_L1),
                 QJsonValue(false));
        const HttpResponse saved = patch(u"demo-driver"_s, {{"settings", QJsonObject{{"biometricEnabled", false},
                                                                                      {"twoFactorEnabled", true},
                                                                                      {"twoFactorCode", "24681357"}}}});
        QCOMPARE(saved.status, 200);
        // Searches the raw text of the answer, so the code would be found under any key.
        QVERIFY(!saved.body.contains("24681357"));
        QCOMPARE(dev.get(u"/api/user-settings?userId=2"_s, token).jsonObject().value_or(QJsonObject())
                     .value("data"_L1).toObject().value("twoFactorEnabled"_L1),
                 QJsonValue(true));
        // A later save without a code, even one saying false, leaves the second factor on.
        QCOMPARE(patch(u"demo-driver"_s, {{"settings", QJsonObject{{"twoFactorEnabled", false},
                                                                   {"twoFactorCode", QJsonValue::Null}}}})
                     .status,
                 200);
        // Still on after a save that said false without a code: turning the second factor off is
        // not possible by leaving the code out.
        QCOMPARE(dev.get(u"/api/user-settings?userId=2"_s, token).jsonObject().value_or(QJsonObject())
                     .value("data"_L1).toObject().value("twoFactorEnabled"_L1),
                 QJsonValue(true));
    }

    void sheetStateRoundTrip()
    {
        dev.signIn(u"demo-driver-2fa"_s);
        // The stored user id has to name the same driver as the sign-in above and as userData
        // below, so that the sheet and the token agree.
        dev.fakes().preferences->setString(u"user_id"_s, u"6"_s);
        const QJsonObject userData{{"id", 6}, {"userId", "demo-driver-2fa"}};
        // The state is handed the function it saves with. The lambda keeps its own copy of
        // userData, so it does not depend on the local variable.
        auto state = std::make_unique<AccountSettingsModalState>(userData, [userData](Json::Ordered settings) {
            return AccountSettingsModalState::_updateAccountSettingsInDatabase(userData, std::move(settings));
        });
        state->start();
        // start() begins loads that finish later. The fields below are meaningful once the count
        // is back at zero.
        QVERIFY(waitUntil([] { return AccountSettingsModalState::loadsInFlight() == 0; }, 10s));
        QVERIFY(state->_twoFactorEnabled);
        // One entry for this driver, against the eight of demo-driver, so the list shown belongs
        // to the account that signed in.
        QCOMPARE(state->_loginHistory.size(), 1);
    }
};

QTEST_MAIN(TestDevServerDriverSettings)
#include "tst_devserver_driver_settings.moc"
