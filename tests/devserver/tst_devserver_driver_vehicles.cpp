// The development server's vehicle and odometer routes: a vehicle created, changed, made the
// only primary one and deleted, all under the token's driver; the wizard's own walk (a PDF
// paper and pictures uploaded, the vehicle added, listed, opened again and edited); the seeded
// pictures and months across a January; and what is refused (no token, another driver's id,
// vehicle or key).
#include "core/net/http_client.h"
#include "modules/rovento/records/vehicle_record.h"
#include "modules/rovento/vehicles/add_vehicle_state.h"
#include "modules/rovento/vehicles/vehicle_management_state.h"
#include "modules/rovento/vehicles/vehicle_picture_uploads.h"
#include "modules/rovento/vehicles/vehicle_requests.h"
#include "support/dev_server_fixture.h"
#include "support/task_result.h"
#include "support/test_images.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

// Runs the vehicle and mileage routes of a development server that is started afresh for each
// test, partly with raw requests and partly through the app's own wizard, save and list code.
// Tests change something through a route and then read the list again, so what counts is what the
// server stored and not only its reply. The expected counts start from the seeded data: three
// vehicles for demo-driver and none for demo-driver-2fa, whose token serves for the refusals.
// Within a test the steps build on each other, since later ones use the ids, URLs and counts left
// by earlier ones.
class TestDevServerDriverVehicles : public QObject {
    Q_OBJECT

private:
    DevServerFixture dev;
    // Belongs to demo-driver and is fetched again by init, because each test has its own server
    // run.
    QString driverToken;

    // The reply goes through the app's own record parser, so the tests see a vehicle as the app
    // would. The status is not checked, so an empty list alone does not show that the request was
    // accepted.
    QList<VehicleRecord> vehiclesOf(const QString &identity, const QString &token)
    {
        const HttpResponse reply = dev.get(u"/api/rovento/vehicles/"_s + identity, token);
        return VehicleRecord::listFromReply(dev.json(reply), false);
    }

    // A body the create route accepts as it stands. The owner is compared with the token's driver,
    // so naming someone else here is what makes a request foreign. The vehicle is not primary
    // unless the caller overrides the flag.
    static QJsonObject newVehicle(const QString &owner)
    {
        return QJsonObject{{u"user_id"_s, owner}, {u"vehicle_make"_s, u"Krone"_s}, {u"vehicle_model"_s, u"Cool Liner"_s},
                           {u"vehicle_year"_s, u"2022"_s}, {u"vehicleType"_s, u"refrigerated"_s},
                           {u"cargo_capacity"_s, u"90.0"_s}, {u"vehicleSections"_s, QJsonArray()},
                           {u"is_primary_vehicle"_s, 0}};
    }

private slots:
    // The server must be up before the sign-in, which is a request to it.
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
            // A missing URL becomes an empty string, which fails the prefix check below instead of
            // reading an empty optional.
            const QString url = vehicle.vehicleRegistrationImageUrl().value_or(QString());
            QVERIFY(url.startsWith(u"/uploads/driver-files/"_s));
            QCOMPARE(dev.get(url, driverToken).status, 200);
            QVERIFY(vehicle.frontLicensePlatePhoto());
        }
        // The second driver starts with nothing, which gives meaning to the later checks that a
        // refused request left that list empty.
        QVERIFY(vehiclesOf(u"demo-driver-2fa"_s, dev.tokenOf(u"demo-driver-2fa"_s)).isEmpty());
    }

    void aVehicleIsCreatedChangedAndDeleted()
    {
        QJsonObject body = newVehicle(u"demo-driver"_s);
        // A seeded vehicle is primary already, so this flag makes the server move the mark and not
        // just set it.
        body.insert(u"is_primary_vehicle"_s, 1);
        HttpResponse reply = dev.post(u"/api/rovento/vehicle"_s, body, driverToken);
        QCOMPARE(reply.status, 200);
        QCOMPARE(dev.json(reply).value("success"_L1).toBool(), true);
        QList<VehicleRecord> vehicles = vehiclesOf(u"demo-driver"_s, driverToken);
        QCOMPARE(vehicles.size(), 4);
        // The list puts the newest vehicle last, and the checks below rely on that to find its id.
        const VehicleRecord created = vehicles.last();
        QCOMPARE(created.vehicleType(), u"refrigerated"_s);
        QCOMPARE(created.make(), u"Krone"_s);
        QVERIFY(created.isPrimary());
        // Counted over the whole list: with the new vehicle primary, a total of 1 means the
        // earlier primary one lost its mark, where 2 would mean both kept it.
        int primaries = 0;
        for (const VehicleRecord &vehicle : vehicles)
            primaries += vehicle.isPrimary() ? 1 : 0;
        QCOMPARE(primaries, 1);

        // The same body is sent again with one field changed. It still says primary, so the
        // deletion below removes the primary vehicle.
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

    // The wizard and the list as the app runs them, against the development server.
    void theWizardAddsAndEditsAVehicleWithAPdfPaper()
    {
        // Holds the files to be picked and is removed with them when the test ends. Its path is
        // also searched for in the upload bodies at the end.
        QTemporaryDir folder;
        const auto fileAt = [&folder](const QString &name, const QByteArray &bytes) {
            QFile file(folder.filePath(name));
            // QVERIFY leaves its function with a plain return, which does not compile in a lambda
            // that returns a value, so it sits in a void lambda of its own.
            [&] { QVERIFY(file.open(QIODevice::WriteOnly)); }();
            file.write(bytes);
            // Closing writes out the buffered bytes; without it the read on the next line could
            // find an empty or partial file.
            file.close();
            return VehicleFiles::readPicked(PickedFile::at(folder.filePath(name)));
        };
        // Kept in a variable because the stored copy is later compared with it byte for byte.
        const QByteArray pdf("%PDF-1.4\n1 0 obj<</Type/Catalog>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n");
        const QJsonObject userData{{u"username"_s, u"demo-driver"_s}, {u"userId"_s, u"demo-driver"_s}};
        // Builds a picked picture directly in memory, so the plate photos skip the reading from
        // disk that the two papers go through.
        const auto pictureOf = [](QColor colour) {
            return VehiclePickedFile{pngBytes(24, colour), VehicleFileKind::picture, {}};
        };

        // No vehicle is given, so the wizard starts a new one; the editor further down gets the
        // fields of a stored record instead.
        AddVehicleModalState wizard(std::nullopt, userData);
        wizard._loadInitialData();
        wizard.selectMake(u"Krone"_s);
        wizard.selectModel(u"Cool Liner"_s);
        wizard._yearController = u"2023"_s;
        wizard.selectVehicleType(u"grain_tipper"_s);
        wizard._vinController = u"WKV00000000000042"_s;
        wizard._fuelConsumptionController = u"9.50"_s;
        // Typed as a user would see it, with a thousands separator; the step checks below must
        // accept this form.
        wizard._cargoCapacityController = u"1,000.00"_s;
        wizard._payloadCapacityController = u"2,000.00"_s;
        const VehicleFiles::Read registration = fileAt(u"Registration.pdf"_s, pdf);
        const VehicleFiles::Read insurance = fileAt(u"insurance.png"_s, pngBytes(32, Qt::darkGreen));
        // Both files must be present before they are dereferenced below, and the two cover both
        // kinds: a PDF and a picture.
        QVERIFY(registration.file && registration.file->isPdf());
        QVERIFY(insurance.file && !insurance.file->isPdf());
        wizard._vehicleRegistrationImage.pick(*registration.file);
        wizard._insuranceProofImage.pick(*insurance.file);
        wizard._frontLicensePlatePhoto.pick(pictureOf(Qt::red));
        wizard._rearLicensePlatePhoto.pick(pictureOf(Qt::blue));
        // An empty optional means that the step has nothing to complain about, so all four steps
        // have to pass before anything is uploaded.
        for (int step = 1; step <= 4; ++step)
            QCOMPARE(wizard.stepFailure(step), std::optional<QString>());
        // Turns the four picks into stored URLs. It has to finish before the vehicle map is built
        // for saving, as the saved record is expected to carry these URLs.
        QVERIFY(resultOf(wizard._ensureUploads()));
        const QString paper = wizard._vehicleRegistrationImage.url();
        QVERIFY2(paper.startsWith(u"/uploads/driver-files/"_s) && paper.endsWith(u".pdf"_s), qPrintable(paper));
        // The paper is read back with the driver's token: a PDF must keep its type and its exact
        // bytes on the way through the server.
        const HttpResponse stored = dev.get(paper, driverToken);
        QCOMPARE(stored.status, 200);
        QCOMPARE(stored.header("content-type"), QByteArray("application/pdf"));
        QCOMPARE(stored.body, pdf);
        QVERIFY(wizard._insuranceProofImage.url().endsWith(u".png"_s));

        VehicleManagementModalState::SaveContext context;
        context.userData = userData;
        // Says that the driver already has vehicles; the one added here is then expected not to be
        // primary.
        context.listEmpty = false;
        QList<QJsonObject> handed;
        // Collects each vehicle the save hands back to the page, so that both their number and
        // their content can be checked.
        context.onVehicleUpdated = [&handed](const QJsonObject &vehicle) { handed << vehicle; };
        VehicleManagementModalState::SaveBanner banner =
            resultOf(VehicleManagementModalState::_saveVehicleToDatabase(wizard._buildVehicleMap().toObject(), context));
        QCOMPARE(banner.message, u"Vehicle added successfully!"_s);
        VehicleRequests::ListOutcome listed = resultOf(VehicleRequests::list(u"demo-driver"_s));
        QVERIFY(listed.ok);
        // Three seeded vehicles and the one just saved.
        QCOMPARE(listed.vehicles.size(), 4);
        const VehicleRecord added = listed.vehicles.last();
        QCOMPARE(added.vehicleModel(), u"Cool Liner"_s);
        QVERIFY(!added.isPrimary());
        // The URLs in the listed record must be the ones the uploads gave, which shows that they
        // survived the save and the reading back.
        QCOMPARE(added.vehicleRegistrationImageUrl(), std::optional<QString>(paper));
        QCOMPARE(added.frontLicensePlatePhoto(), std::optional<QString>(wizard._frontLicensePlatePhoto.url()));
        // The page keeps the driver's primary vehicle, not the one just added.
        QCOMPARE(handed.size(), 1);
        QVERIFY(VehicleRecord(handed.first()).isPrimary());

        // Opened again: every stored picture is there without a pick, and a new PDF replaces the
        // insurance picture.
        AddVehicleModalState editor(added.fields(), userData);
        editor._loadInitialData();
        QCOMPARE(editor._vehicleRegistrationImage.url(), paper);
        // Nothing has been picked in the editor, so it must recognise the PDF from the stored
        // record alone.
        QVERIFY(editor._vehicleRegistrationImage.showsPdf());
        QCOMPARE(editor._rearLicensePlatePhoto.url(), wizard._rearLicensePlatePhoto.url());
        // A stored vehicle passes all the steps as loaded, without the driver typing or picking
        // anything again.
        for (int step = 1; step <= 4; ++step)
            QCOMPARE(editor.stepFailure(step), std::optional<QString>());
        editor.selectModel(u"Dual Temp"_s);
        const VehicleFiles::Read policy = fileAt(u"policy.pdf"_s, pdf);
        editor._insuranceProofImage.pick(*policy.file);
        // Only the insurance paper was picked, so this may upload one file and must leave the
        // other three stored URLs alone.
        QVERIFY(resultOf(editor._ensureUploads()));
        const QString newPolicy = editor._insuranceProofImage.url();
        QVERIFY(newPolicy.endsWith(u".pdf"_s) && newPolicy != wizard._insuranceProofImage.url());
        // Naming the stored record is what turns the same save call from an add into an update.
        context.edited = added;
        banner = resultOf(VehicleManagementModalState::_saveVehicleToDatabase(editor._buildVehicleMap().toObject(), context));
        QCOMPARE(banner.message, u"Vehicle updated successfully!"_s);
        listed = resultOf(VehicleRequests::list(u"demo-driver"_s));
        // Still four: the edit changed the record in place, and the id check below confirms that
        // it is the same one.
        QCOMPARE(listed.vehicles.size(), 4);
        const VehicleRecord edited = listed.vehicles.last();
        QCOMPARE(edited.idText(), added.idText());
        QCOMPARE(edited.vehicleModel(), u"Dual Temp"_s);
        // Only the replaced paper has a new URL; the registration and the rear plate photo keep
        // theirs.
        QCOMPARE(edited.vehicleRegistrationImageUrl(), std::optional<QString>(paper));
        QCOMPARE(edited.insuranceProofImageUrl(), std::optional<QString>(newPolicy));
        QCOMPARE(edited.rearLicensePlatePhoto(), added.rearLicensePlatePhoto());
        // Four uploads for the new vehicle and one for the edit; no file name or path was sent.
        const QList<FakeRequest> uploads = dev.server().requests("POST", u"/api/documents/upload-document"_s);
        // An upload repeated for an unchanged picture would push this above 4 + 1 = 5.
        QCOMPARE(uploads.size(), 5);
        for (const FakeRequest &upload : uploads)
            QVERIFY(!upload.body.contains(folder.path().toUtf8()) && !upload.body.contains("Registration.pdf"));
    }

    // Vehicle 301 exists and belongs to demo-driver, so the other driver gets 403, while an id
    // that nobody has gives 404. The 2 in the last path is another id for demo-driver, as the
    // January test uses both with the same token.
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
        // The body names demo-driver as the owner while the token belongs to the other driver, and
        // this mismatch is what the create row is refused for.
        const QJsonObject body = withBody ? newVehicle(u"demo-driver"_s) : QJsonObject();
        QCOMPARE(dev.send(method, path, other, body).status, status);
        // A refusal must also change nothing: the owner still has three vehicles and the other
        // driver has gained none.
        QCOMPARE(vehiclesOf(u"demo-driver"_s, driverToken).size(), 3);
        QVERIFY(vehiclesOf(u"demo-driver-2fa"_s, other).isEmpty());
        // Without a token each row gives 401, even the unknown vehicle that gave 404 above, so the
        // token is checked before the vehicle is looked up.
        QCOMPARE(dev.send(method, path, QString(), body).status, 401);
    }

    void aBodyWithoutMakeIsRefused()
    {
        QJsonObject body = newVehicle(u"demo-driver"_s);
        // The key stays in the body with a JSON null, which is not the same as leaving it out.
        body.insert(u"vehicle_make"_s, QJsonValue(QJsonValue::Null));
        QCOMPARE(dev.post(u"/api/rovento/vehicle"_s, body, driverToken).status, 400);
        // Sent as raw bytes because a QJsonObject cannot hold JSON that breaks off in the middle.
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

        // Written under the id 2 and deleted below under demo-driver: both ids must lead to the
        // same driver's readings.
        HttpResponse reply = dev.post(u"/api/rovento/driver/2/mileage"_s,
                                      QJsonObject{{u"monthKey"_s, u"2026-03"_s}, {u"startKm"_s, 132400.0},
                                                  {u"endKm"_s, 134000.5}},
                                      driverToken);
        QCOMPARE(reply.status, 200);
        QCOMPARE(dev.post(u"/api/rovento/driver/2/mileage"_s, QJsonObject{{u"monthKey"_s, u"2026-13"_s}}, driverToken).status,
                 400);
        QCOMPARE(dev.send("DELETE", u"/api/rovento/driver/demo-driver/mileage/2026-01"_s, driverToken).status, 200);
        // The first deletion removed the month, so repeating it finds nothing and gives 404
        // instead of succeeding again.
        QCOMPARE(dev.send("DELETE", u"/api/rovento/driver/demo-driver/mileage/2026-01"_s, driverToken).status, 404);
        const QJsonArray after =
            dev.json(dev.get(u"/api/rovento/driver/2/mileage"_s, driverToken)).value("entries"_L1).toArray();
        // March was added and January removed, so n + 1 - 1 = n. A refused month 13 that had been
        // stored anyway would make it n + 1.
        QCOMPARE(after.size(), entries.size());
        const QString other = dev.tokenOf(u"demo-driver-2fa"_s);
        QVERIFY(dev.json(dev.get(u"/api/rovento/driver/demo-driver-2fa/mileage"_s, other))
                    .value("entries"_L1).toArray().isEmpty());
    }
};

// Runs on a QCoreApplication, which has the event loop the requests need but requires no display.
QTEST_GUILESS_MAIN(TestDevServerDriverVehicles)
#include "tst_devserver_driver_vehicles.moc"
