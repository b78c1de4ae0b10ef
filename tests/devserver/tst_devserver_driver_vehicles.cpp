// The development server's vehicle and odometer routes: a vehicle created, changed, made the
// only primary one and deleted, all under the token's driver; the seeded pictures and months
// across a January; and what is refused (no token, another driver's id, vehicle or key).
#include "core/net/http_client.h"
#include "modules/rovento/records/vehicle_record.h"
#include "support/dev_server_fixture.h"

#include <QJsonArray>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

class TestDevServerDriverVehicles : public QObject {
    Q_OBJECT

private:
    DevServerFixture dev;
    QString driverToken;

    QList<VehicleRecord> vehiclesOf(const QString &identity, const QString &token)
    {
        const HttpResponse reply = dev.get(u"/api/rovento/vehicles/"_s + identity, token);
        return VehicleRecord::listFromReply(dev.json(reply), false);
    }

    static QJsonObject newVehicle(const QString &owner)
    {
        return QJsonObject{{u"user_id"_s, owner}, {u"vehicle_make"_s, u"Krone"_s}, {u"vehicle_model"_s, u"Cool Liner"_s},
                           {u"vehicle_year"_s, u"2022"_s}, {u"vehicleType"_s, u"refrigerated"_s},
                           {u"cargo_capacity"_s, u"90.0"_s}, {u"vehicleSections"_s, QJsonArray()},
                           {u"is_primary_vehicle"_s, 0}};
    }

private slots:
    void init()
    {
        QVERIFY2(dev.start(), qPrintable(dev.errorString()));
        driverToken = dev.signIn(u"demo-driver"_s);
    }
    void cleanup() { dev.stop(); }

    void theSeededVehiclesCarryTheirPictures()
    {
        const QList<VehicleRecord> vehicles = vehiclesOf(u"demo-driver"_s, driverToken);
        QCOMPARE(vehicles.size(), 3);
        for (const VehicleRecord &vehicle : vehicles) {
            const QString url = vehicle.vehicleRegistrationImageUrl().value_or(QString());
            QVERIFY(url.startsWith(u"/uploads/driver-files/"_s));
            QCOMPARE(dev.get(url, driverToken).status, 200);
            QVERIFY(vehicle.frontLicensePlatePhoto());
        }
        QVERIFY(vehiclesOf(u"demo-driver-2fa"_s, dev.tokenOf(u"demo-driver-2fa"_s)).isEmpty());
    }

    void aVehicleIsCreatedChangedAndDeleted()
    {
        QJsonObject body = newVehicle(u"demo-driver"_s);
        body.insert(u"is_primary_vehicle"_s, 1);
        HttpResponse reply = dev.post(u"/api/rovento/vehicle"_s, body, driverToken);
        QCOMPARE(reply.status, 200);
        QCOMPARE(dev.json(reply).value("success"_L1).toBool(), true);
        QList<VehicleRecord> vehicles = vehiclesOf(u"demo-driver"_s, driverToken);
        QCOMPARE(vehicles.size(), 4);
        const VehicleRecord created = vehicles.last();
        QCOMPARE(created.vehicleType(), u"refrigerated"_s);
        QCOMPARE(created.make(), u"Krone"_s);
        QVERIFY(created.isPrimary());
        int primaries = 0;
        for (const VehicleRecord &vehicle : vehicles)
            primaries += vehicle.isPrimary() ? 1 : 0;
        QCOMPARE(primaries, 1);

        body.insert(u"vehicle_model"_s, u"Dual Temp"_s);
        reply = dev.send("PUT", u"/api/rovento/vehicle/"_s + created.idText(), driverToken, body);
        QCOMPARE(reply.status, 200);
        QCOMPARE(vehiclesOf(u"demo-driver"_s, driverToken).last().vehicleModel(), u"Dual Temp"_s);

        reply = dev.send("DELETE", u"/api/rovento/vehicle/"_s + created.idText(), driverToken);
        QCOMPARE(reply.status, 200);
        vehicles = vehiclesOf(u"demo-driver"_s, driverToken);
        QCOMPARE(vehicles.size(), 3);
        // Deleting the primary vehicle leaves the first one primary.
        QVERIFY(vehicles.first().isPrimary());
    }

    void anotherDriversThingsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("withBody");
        QTest::addColumn<int>("status");
        QTest::newRow("create for another") << QByteArray("POST") << u"/api/rovento/vehicle"_s << true << 403;
        QTest::newRow("change another's") << QByteArray("PUT") << u"/api/rovento/vehicle/301"_s << true << 403;
        QTest::newRow("delete another's") << QByteArray("DELETE") << u"/api/rovento/vehicle/301"_s << false << 403;
        QTest::newRow("delete unknown") << QByteArray("DELETE") << u"/api/rovento/vehicle/999999"_s << false << 404;
        QTest::newRow("another's readings") << QByteArray("GET") << u"/api/rovento/driver/demo-driver/mileage"_s
                                            << false << 403;
        QTest::newRow("another's month") << QByteArray("DELETE")
                                         << u"/api/rovento/driver/2/mileage/2026-01"_s << false << 403;
    }
    void anotherDriversThingsAreRefused()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(bool, withBody);
        QFETCH(int, status);
        const QString other = dev.tokenOf(u"demo-driver-2fa"_s);
        const QJsonObject body = withBody ? newVehicle(u"demo-driver"_s) : QJsonObject();
        QCOMPARE(dev.send(method, path, other, body).status, status);
        QCOMPARE(vehiclesOf(u"demo-driver"_s, driverToken).size(), 3);
        QVERIFY(vehiclesOf(u"demo-driver-2fa"_s, other).isEmpty());
        QCOMPARE(dev.send(method, path, QString(), body).status, 401);
    }

    void aBodyWithoutMakeIsRefused()
    {
        QJsonObject body = newVehicle(u"demo-driver"_s);
        body.insert(u"vehicle_make"_s, QJsonValue(QJsonValue::Null));
        QCOMPARE(dev.post(u"/api/rovento/vehicle"_s, body, driverToken).status, 400);
        QCOMPARE(dev.sendBytes("POST", u"/api/rovento/vehicle"_s, driverToken, "{\"user_id\":").status, 400);
    }

    void readingsAcrossJanuary()
    {
        const QJsonArray entries =
            dev.json(dev.get(u"/api/rovento/driver/demo-driver/mileage"_s, driverToken)).value("entries"_L1).toArray();
        QStringList months;
        for (const QJsonValue &entry : entries)
            months << entry.toObject().value("month_key"_L1).toString();
        QVERIFY(months.contains(u"2025-12"_s));
        QVERIFY(months.contains(u"2026-01"_s));

        HttpResponse reply = dev.post(u"/api/rovento/driver/2/mileage"_s,
                                      QJsonObject{{u"monthKey"_s, u"2026-03"_s}, {u"startKm"_s, 132400.0},
                                                  {u"endKm"_s, 134000.5}},
                                      driverToken);
        QCOMPARE(reply.status, 200);
        QCOMPARE(dev.post(u"/api/rovento/driver/2/mileage"_s, QJsonObject{{u"monthKey"_s, u"2026-13"_s}}, driverToken).status,
                 400);
        QCOMPARE(dev.send("DELETE", u"/api/rovento/driver/demo-driver/mileage/2026-01"_s, driverToken).status, 200);
        QCOMPARE(dev.send("DELETE", u"/api/rovento/driver/demo-driver/mileage/2026-01"_s, driverToken).status, 404);
        const QJsonArray after =
            dev.json(dev.get(u"/api/rovento/driver/2/mileage"_s, driverToken)).value("entries"_L1).toArray();
        QCOMPARE(after.size(), entries.size());
        const QString other = dev.tokenOf(u"demo-driver-2fa"_s);
        QVERIFY(dev.json(dev.get(u"/api/rovento/driver/demo-driver-2fa/mileage"_s, other))
                    .value("entries"_L1).toArray().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDevServerDriverVehicles)
#include "tst_devserver_driver_vehicles.moc"
