// The development server's driver home, as the driver window and the dashboard read it: the
// profile and its picture through the window's own state, the user list, the vehicles with their
// sections (a list, and JSON text) and loads, the switch of the primary vehicle, the statistics
// and a year of monthly history; demo-driver-2fa's empty states; and what it refuses (no token,
// another driver's name, id or vehicle).
#include "core/net/http_client.h"
#include "modules/rovento/records/vehicle_record.h"
#include "modules/rovento/shell/driver_signals.h"
#include "modules/rovento/shell/main_page_state.h"
#include "shared/services/app_settings.h"
#include "support/dev_server_fixture.h"
#include "support/fake_location.h"

#include <QDate>
#include <QJsonArray>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

// Checks a driver's own data on the development server, partly through raw JSON replies and partly
// through the classes that read them in the application. Each test runs between its own start and
// stop of the server, and the token of demo-driver fetched at the start goes with most requests.
// Two helpers carry those requests: one checks the status and parses the body, the other turns a
// vehicle reply into records. Expected figures belong to the demo accounts, where account 2 is
// demo-driver and 6 is demo-driver-2fa.
class TestDevServerDriverHome : public QObject {
    Q_OBJECT

private:
    DevServerFixture dev;
    QString driverToken;

    // Fetches a path and returns its JSON body. A wrong status marks the test as failed but does
    // not stop it, so the body is parsed either way and the caller's own checks may fail as well.
    QJsonObject answer(const QString &path, const QString &token, int status = 200)
    {
        const HttpResponse reply = dev.get(path, token);
        // On failure QCOMPARE leaves the enclosing function with a bare return, which would not
        // compile in a method that returns a value. The lambda gives it a void function to leave.
        [&] { QCOMPARE(reply.status, status); }();
        return dev.json(reply);
    }

    // The identity goes into the path as it is, and may be a username or an account id in text.
    // Only a 200 reply is expected here, so refusals have to be tested with a direct request.
    QList<VehicleRecord> vehicles(const QString &identity, const QString &token)
    {
        return VehicleRecord::listFromReply(answer(u"/api/rovento/vehicles/"_s + identity, token), false);
    }

private slots:
    void init()
    {
        // The server has to run before the sign-in below can get a token from it. If this check
        // fails, Qt Test skips the test function that init was called for.
        QVERIFY2(dev.start({.resetApiConfig = true}), qPrintable(dev.errorString()));
        FakeLocation::install()->permission = LocationPermission::Denied;
        DriverSignals::resetForTesting();
        driverToken = dev.signIn(u"demo-driver"_s);
    }
    void cleanup() { dev.stop(); }

    void theWindowShowsTheProfileAndPicture()
    {
        // The name is stored before the state is built, because construction alone starts the
        // load; nothing else here asks for it.
        dev.fakes().preferences->setString(u"username"_s, u"demo-driver"_s);
        RoventoMainPageState state;
        QVERIFY(waitUntil([&] { return state.userDataLoadsEnded() == 1; }));
        QCOMPARE(state.nameLine(), u"@demo-driver"_s);
        QVERIFY(!state.avatarImage.isNull());
        // The user data kept by the window must not carry the password or the two-factor fields.
        QVERIFY(!state._userData->fields().contains("password"_L1));
        QVERIFY(!state._userData->fields().contains("twoFactor"_L1));
    }

    void theWindowFindsTheDriverByEmail()
    {
        // The mixed case is deliberate: the address must still lead to demo-driver. Once the load
        // ends, the username found that way has been written under both preference keys.
        dev.fakes().preferences->setString(u"email"_s, u"Driver@Demo.Penvira.Test"_s);
        RoventoMainPageState state;
        QVERIFY(waitUntil([&] { return state.userDataLoadsEnded() == 1; }));
        QCOMPARE(state.nameLine(), u"@demo-driver"_s);
        QCOMPARE(dev.fakes().preferences->string(u"username"_s), u"demo-driver"_s);
        QCOMPARE(dev.fakes().preferences->string(u"rovento_username"_s), u"demo-driver"_s);
    }

    void theUserListHoldsTheCallerOnly()
    {
        const QJsonArray users = answer(u"/api/driver/all-users"_s, driverToken).value("data"_L1).toArray();
        QCOMPARE(users.size(), 1);
        QCOMPARE(users.first().toObject().value("username"_L1).toString(), u"demo-driver"_s);
        QVERIFY(!users.first().toObject().contains("password"_L1));
        // A merchant finds no driver there.
        const QString merchant = dev.tokenOf(u"demo-merchant"_s);
        // The status is still expected to be 200, so a merchant gets an empty list here and not a
        // refusal.
        QCOMPARE(answer(u"/api/driver/all-users"_s, merchant).value("data"_L1).toArray().size(), 0);
    }

    void threeVehiclesWithTheirSections()
    {
        const QList<VehicleRecord> list = vehicles(u"demo-driver"_s, driverToken);
        QCOMPARE(list.size(), 3);
        QVERIFY(list[0].isPrimary());
        QVERIFY(!list[1].isPrimary() && !list[2].isPrimary());
        QCOMPARE(list[0].sections().size(), 3);          // a list
        // Section 0 of 3 has 40.0, which is not an even third of a hundred, so the share must come
        // from the section's own data.
        QCOMPARE(VehicleRecord::sectionShare(list[0].sections().at(0), 3), 40.0);
        QVERIFY(list[1].sections().isEmpty());            // no sectional loading
        // This vehicle's sections arrive as text holding JSON, yet they are counted and indexed
        // like the list of the first vehicle.
        QCOMPARE(list[2].sections().size(), 4);          // JSON text
        QCOMPARE(VehicleRecord::sectionShare(list[2].sections().at(3), 4), 25.0);
        QCOMPARE(list[2].fuelConsumptionUnit(), u"MPG"_s);
        // By the account id as well.
        QCOMPARE(vehicles(u"2"_s, driverToken).size(), 3);
    }

    void occupiedSectionsOfAVehicle()
    {
        const QJsonArray occupied =
            answer(u"/api/rovento/vehicles/301/occupied-sections"_s, driverToken).value("occupied_sections"_L1).toArray();
        QCOMPARE(occupied.size(), 2);
        // The index must arrive as a JSON number; the same digits sent as a string would fail.
        QVERIFY(occupied.first().toObject().value("section_index"_L1).isDouble());
        QCOMPARE(answer(u"/api/rovento/vehicles/302/occupied-sections"_s, driverToken)
                     .value("occupied_sections"_L1).toArray().size(), 0);
    }

    void settingThePrimaryVehicleSticks()
    {
        const HttpResponse changed = dev.send("PUT", u"/api/rovento/vehicle/303/set-primary"_s, driverToken);
        QCOMPARE(changed.status, 200);
        QCOMPARE(dev.json(changed).value("success"_L1), QJsonValue(true));
        // The list is fetched again, so the flags come from the server's stored state. Vehicle 303
        // stays at index 2 after the switch: the order does not follow the primary flag.
        const QList<VehicleRecord> list = vehicles(u"demo-driver"_s, driverToken);
        // Making one vehicle primary must also take the flag from the one that had it.
        QVERIFY(!list[0].isPrimary());
        QVERIFY(list[2].isPrimary());
        QCOMPARE(dev.send("PUT", u"/api/rovento/vehicle/999/set-primary"_s, driverToken).status, 404);
    }

    void statisticsAndAYearOfHistory()
    {
        const QJsonObject stats = answer(u"/api/delivery-stats?driverId=demo-driver"_s, driverToken);
        QCOMPARE(stats.value("success"_L1), QJsonValue(true));
        const QJsonObject data = stats.value("data"_L1).toObject();
        // isDouble() holds for whole numbers too, but fails for a missing key, null or a number
        // sent as text.
        for (const char *key : {"totalDeliveries", "totalAccepted", "totalDistance", "totalEarnings", "averageRating",
                                "completionRate", "onTimeRate"})
            QVERIFY2(data.value(QLatin1String(key)).isDouble(), key);
        for (const char *period : {"today", "thisWeek", "thisMonth"}) {
            const QJsonObject figures = data.value(QLatin1String(period)).toObject();
            QVERIFY2(figures.contains("deliveries"_L1) && figures.contains("distance"_L1) && figures.contains("earnings"_L1),
                     period);
        }
        const QJsonArray months =
            answer(u"/api/delivery-stats/monthly?driverId=demo-driver"_s, driverToken).value("data"_L1).toArray();
        QVERIFY(months.size() >= 12);
        QStringList keys;
        qint64 deliveries = 0;
        for (const QJsonValue &month : months) {
            keys << month.toObject().value("month"_L1).toString();
            deliveries += month.toObject().value("deliveries"_L1).toInteger();
        }
        // Months are written yyyy-MM with a leading zero, so sorting them as text is sorting them
        // by date: "2024-09" comes before "2024-10". The reply must already be in that order,
        // oldest first.
        QStringList sorted = keys;
        sorted.sort();
        QCOMPARE(keys, sorted);
        // The history has to reach the current month, even early in the month. The expected key
        // uses the local date, so the server must count months by the same calendar day.
        QCOMPARE(keys.last(), QDate::currentDate().toString(u"yyyy-MM"_s));
        // The two routes must agree: the total is the sum over all months of the history, and this
        // month's figure equals the last entry.
        QCOMPARE(data.value("totalDeliveries"_L1).toInteger(), deliveries);
        QCOMPARE(data.value("thisMonth"_L1).toObject().value("deliveries"_L1).toInteger(),
                 months.last().toObject().value("deliveries"_L1).toInteger());
    }

    void theSecondDriverHasEmptyStates()
    {
        const QString token = dev.tokenOf(u"demo-driver-2fa"_s);
        const QJsonObject profile = answer(u"/api/rovento/profile/demo-driver-2fa"_s, token);
        // toString() gives an empty string for a missing or null value as well, so each of these
        // counts as having no picture.
        QCOMPARE(profile.value("user"_L1).toObject().value("profile_image"_L1).toString(), QString());
        QCOMPARE(vehicles(u"demo-driver-2fa"_s, token).size(), 0);
        QCOMPARE(answer(u"/api/delivery-stats/monthly?driverId=6"_s, token).value("data"_L1).toArray().size(), 0);
        const QJsonObject data = answer(u"/api/delivery-stats?driverId=6"_s, token).value("data"_L1).toObject();
        QCOMPARE(data.value("totalDeliveries"_L1).toInteger(), 0);
        QCOMPARE(data.value("totalEarnings"_L1).toDouble(), 0.0);
    }

    void refusals_data()
    {
        // Values are matched to columns by exact type. A plain literal is streamed as a QString,
        // which is why only the method needs an explicit QByteArray.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("user");   // empty: no token
        QTest::addColumn<int>("status");
        QTest::newRow("profile without a token") << QByteArray("GET") << "/api/rovento/profile/demo-driver" << "" << 401;
        QTest::newRow("another driver's profile") << QByteArray("GET") << "/api/rovento/profile/demo-driver-2fa"
                                                  << "demo-driver" << 403;
        // The caller asks for its own name, so this is not a 403: the merchant simply has no
        // driver profile to find.
        QTest::newRow("a merchant's own name") << QByteArray("GET") << "/api/rovento/profile/demo-merchant"
                                               << "demo-merchant" << 404;
        QTest::newRow("user list without a token") << QByteArray("GET") << "/api/driver/all-users" << "" << 401;
        QTest::newRow("another driver's vehicles by id") << QByteArray("GET") << "/api/rovento/vehicles/6"
                                                         << "demo-driver" << 403;
        // The name is in capitals and must still be recognised as the other driver's, giving 403
        // and not 404.
        QTest::newRow("another driver's vehicles by name") << QByteArray("GET") << "/api/rovento/vehicles/DEMO-DRIVER"
                                                           << "demo-driver-2fa" << 403;
        QTest::newRow("another driver's vehicle made primary")
            << QByteArray("PUT") << "/api/rovento/vehicle/301/set-primary" << "demo-driver-2fa" << 403;
        QTest::newRow("another driver's loads") << QByteArray("GET") << "/api/rovento/vehicles/301/occupied-sections"
                                                << "demo-driver-2fa" << 403;
        // A vehicle that does not exist gives 404, while one that belongs to another driver gives
        // 403.
        QTest::newRow("an unknown vehicle's loads") << QByteArray("GET") << "/api/rovento/vehicles/999/occupied-sections"
                                                    << "demo-driver" << 404;
        QTest::newRow("statistics without an id") << QByteArray("GET") << "/api/delivery-stats" << "demo-driver" << 400;
        // A parameter that is present but empty counts as missing.
        QTest::newRow("statistics with an empty id") << QByteArray("GET") << "/api/delivery-stats?driverId="
                                                     << "demo-driver" << 400;
        QTest::newRow("another driver's statistics") << QByteArray("GET") << "/api/delivery-stats?driverId=6"
                                                     << "demo-driver" << 403;
        QTest::newRow("another driver's history") << QByteArray("GET") << "/api/delivery-stats/monthly?driverId=demo-driver"
                                                  << "demo-driver-2fa" << 403;
        QTest::newRow("history without a token") << QByteArray("GET") << "/api/delivery-stats/monthly?driverId=2" << ""
                                                 << 401;
    }
    void refusals()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, user);
        // An empty user cell sends a null token; otherwise the request carries the token of the
        // account named in the row.
        const HttpResponse reply = dev.send(method, path, user.isEmpty() ? QString() : dev.tokenOf(user));
        // QTEST compares with the "status" cell of the current row.
        QTEST(reply.status, "status");
        QCOMPARE(dev.json(reply).value("success"_L1), QJsonValue(false));
        // A refused switch changes nobody's vehicles.
        QVERIFY(vehicles(u"demo-driver"_s, driverToken).first().isPrimary());
    }
};

QTEST_MAIN(TestDevServerDriverHome)
#include "tst_devserver_driver_home.moc"
