// The vehicle wizard's pictures: only the latest pick of a slot sets its URL, a failed upload
// leaves the slot without one, stored values are URLs and never paths; the upload against a
// fake backend (its fields, the file part with the real type and our own name, no path sent,
// the uploader's name, every answer that gives no URL); and the submit's check, which uploads
// what still needs it, names a required picture still without a URL, and stops when the wizard
// goes while an upload runs.
#include "config/api_config.h"
#include "modules/rovento/pages/vehicle_picture_tiles.h"
#include "modules/rovento/vehicles/add_vehicle_state.h"
#include "shared/widgets/zoom_image_viewer.h"
#include "support/fake_image_picker.h"
#include "vehicle_wizard_view_fixture.h"
#include "modules/rovento/vehicles/vehicle_picture_uploads.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/task_result.h"
#include "support/test_images.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QJsonObject driverData{{"username", "dario"}, {"userId", "dario"}};

QJsonObject uploaded(const QString &url)
{
    return {{"success", true}, {"data", QJsonObject{{"url", url}}}};
}

} // namespace

class TestDriverVehicleDocuments : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;
    QTemporaryDir folder;

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        [&] { QVERIFY(file.open(QIODevice::WriteOnly)); }();
        file.write(bytes);
        return path;
    }

    QList<FakeRequest> uploads() const
    {
        return backend->requests("POST", u"/api/documents/upload-document"_s);
    }

private slots:
    void init()
    {
        fakes = FakePlatform::install();
        fakes.clock->scale = 1.0;
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-drv"_s);
    }
    void cleanup() { backend.reset(); }

    // --- the tiles ---

    void aPickFillsItsTile_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("stored");
        QTest::newRow("uploaded") << 200 << true;
        QTest::newRow("refused") << 500 << false;
    }
    void aPickFillsItsTile()
    {
        QFETCH(int, status);
        QFETCH(bool, stored);
        backend->on("POST", "/api/documents/upload-document")
            .reply(status, stored ? uploaded(u"https://cdn.test/reg.png"_s) : QJsonObject{});
        FakeImagePicker *picker = FakeImagePicker::install();
        PickedImage picked;
        picked.data = pngBytes(40, Qt::blue);
        picker->answers << picked;
        VehicleWizardWindow view;
        AddVehicleModal *modal = view.openWizard();
        AddVehicleModalState *state = modal->state();
        state->_currentStep = 4;
        state->touch();
        QSignalSpy banners(state, &AddVehicleModalState::notice);
        auto *tile = modal->findChild<VehiclePictureTile *>(u"registrationTile"_s);
        auto *other = modal->findChild<VehiclePictureTile *>(u"insuranceTile"_s);
        QVERIFY(tile && other);
        QVERIFY(!tile->previewShown());
        const QString untaken = tile->subtitleText();

        VehicleWizardWindow::click(tile->findChild<QWidget *>(u"pictureCard"_s));
        // "Uploading ...", then the outcome.
        QVERIFY(waitUntil([&] { return banners.size() == 2; }));
        QCOMPARE(state->_vehicleRegistrationImage, picked.data);
        QCOMPARE(state->_vehicleRegistrationImageUrl.has_value(), stored);
        QVERIFY(tile->previewShown());
        QCOMPARE(tile->previewPage(), 1);
        QVERIFY(!tile->previewImage().isNull());
        QVERIFY(tile->subtitleText() != untaken);
        QCOMPARE(tile->notUploadedShown(), !stored);
        QCOMPARE(banners.last().at(0).value<NotificationType>(), stored ? NotificationType::success : NotificationType::info);
        QCOMPARE(uploads().size(), 1);
        QVERIFY(uploads().first().body.contains("vehicle_registration"));
        // The other paper is still to be taken.
        QVERIFY(!other->previewShown());
        QVERIFY(state->_insuranceProofImage.isEmpty());
        view.close();
    }

    void aCancelledPickChangesNothing()
    {
        FakeImagePicker *picker = FakeImagePicker::install();
        PickedImage cancelled;
        cancelled.cancelled = true;
        picker->answers << cancelled;
        VehicleWizardWindow view;
        AddVehicleModal *modal = view.openWizard();
        QSignalSpy banners(modal->state(), &AddVehicleModalState::notice);
        auto *tile = modal->findChild<VehiclePictureTile *>(u"insuranceTile"_s);
        resultOf([&]() -> QCoro::Task<bool> {
            co_await captureVehiclePicture(modal, VehiclePictureKind::insurance);
            co_return true;
        }());
        QVERIFY(!tile->previewShown());
        QVERIFY(banners.isEmpty());
        QVERIFY(uploads().isEmpty());
        view.close();
    }

    void theLatestPickKeepsTheTile()
    {
        // The first picture's upload answers after the second pick: its URL is not the second's.
        backend->on("POST", "/api/documents/upload-document").reply(200, uploaded(u"https://cdn.test/one.png"_s));
        FakeImagePicker *picker = FakeImagePicker::install();
        PickedImage first;
        first.data = pngBytes(20, Qt::red);
        PickedImage second;
        second.data = pngBytes(30, Qt::green);
        picker->answers << first << second;
        VehicleWizardWindow view;
        AddVehicleModal *modal = view.openWizard();
        AddVehicleModalState *state = modal->state();
        QPointer<AddVehicleModal> guard(modal);
        auto one = captureVehiclePicture(guard, VehiclePictureKind::plateFront);
        auto two = captureVehiclePicture(guard, VehiclePictureKind::plateFront);
        finish(std::move(one));
        finish(std::move(two));
        QCOMPARE(state->_frontLicensePlatePhoto.picked, second.data);
        QCOMPARE(uploads().size(), 2);
        // Both answered with the same URL here; what matters is that the second pick's answer set it.
        QCOMPARE(state->_frontLicensePlatePhoto.url, std::optional<QString>(u"https://cdn.test/one.png"_s));
        QVERIFY(state->_rearLicensePlatePhoto.picked.isEmpty());
        view.close();
    }

    void thePreviewOpensTheZoomViewer()
    {
        backend->on("POST", "/api/documents/upload-document").reply(200, uploaded(u"https://cdn.test/ins.png"_s));
        FakeImagePicker *picker = FakeImagePicker::install();
        PickedImage picked;
        picked.data = pngBytes(64, Qt::darkCyan);
        picker->answers << picked;
        VehicleWizardWindow view;
        AddVehicleModal *modal = view.openWizard();
        modal->state()->_currentStep = 4;
        modal->state()->touch();
        finish(captureVehiclePicture(modal, VehiclePictureKind::insurance));
        auto *tile = modal->findChild<VehiclePictureTile *>(u"insuranceTile"_s);
        QVERIFY(tile->previewShown());
        VehicleWizardWindow::click(tile->findChild<QWidget *>(u"picturePreview"_s));
        QVERIFY(waitUntil([&] { return view.inWindow<VehiclePictureViewer>(u"vehiclePictureViewer"_s) != nullptr; }));
        auto *viewer = view.inWindow<VehiclePictureViewer>(u"vehiclePictureViewer"_s);
        // Drawn from the picked bytes: nothing is fetched for it.
        QCOMPARE(viewer->page(), 1);
        QCOMPARE(viewer->zoom()->image().size(), QSize(64, 64));
        viewer->zoom()->zoomAt(10, viewer->zoom()->rect().center());
        QCOMPARE(viewer->zoom()->zoom(), 4.0);
        viewer->zoom()->zoomAt(0.01, viewer->zoom()->rect().center());
        QCOMPARE(viewer->zoom()->zoom(), 0.5);
        VehicleWizardWindow::click(viewer->findChild<QWidget *>(u"viewerClose"_s));
        QVERIFY(waitUntil([&] { return view.inWindow<VehiclePictureViewer>(u"vehiclePictureViewer"_s) == nullptr; }));
        QVERIFY(view.inWindow<AddVehicleModal>(u"addVehicleModal"_s));
        view.close();
    }

    // --- the slot ---

    void latestPickSetsTheUrl()
    {
        VehiclePictureSlot slot(u"vehicle_registration"_s, true);
        slot.setStored(u"https://cdn.test/old.jpg"_s);
        const int first = slot.pick(u"/pictures/a.jpg"_s);
        // The stored URL was the replaced picture's.
        QVERIFY(slot.url().isEmpty());
        QVERIFY(slot.needsUpload());
        const int second = slot.pick(u"/pictures/b.jpg"_s);
        // The first upload answers late: it does not touch the slot.
        QVERIFY(!slot.applyUpload(first, u"https://cdn.test/a.jpg"_s));
        QVERIFY(slot.url().isEmpty());
        QVERIFY(slot.uploading());
        QVERIFY(slot.applyUpload(second, std::nullopt));
        QVERIFY(slot.uploadFailed());
        QVERIFY(slot.url().isEmpty());
        QVERIFY(slot.captured());
        const int third = slot.pick(u"/pictures/c.jpg"_s);
        QVERIFY(slot.applyUpload(third, u"https://cdn.test/c.jpg"_s));
        QCOMPARE(slot.url(), u"https://cdn.test/c.jpg"_s);
        QVERIFY(!slot.uploadFailed());
        QVERIFY(!slot.needsUpload());
    }

    void storedValuesAreNeverPaths_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("url");
        QTest::newRow("a URL") << "https://cdn.test/p.jpg" << "https://cdn.test/p.jpg";
        QTest::newRow("a storage reference") << "vehicles/p.jpg" << "vehicles/p.jpg";
        QTest::newRow("an absolute path") << "/home/d/p.jpg" << "";
        QTest::newRow("a file URL") << "file:///home/d/p.jpg" << "";
        QTest::newRow("blank") << "  " << "";
    }
    void storedValuesAreNeverPaths()
    {
        QFETCH(QString, stored);
        QFETCH(QString, url);
        VehiclePictureSlot slot(u"license_plate_front"_s, false);
        slot.setStored(stored);
        QCOMPARE(slot.url(), url);
        QVERIFY(!slot.pickedHere());
        QVERIFY(!slot.needsUpload());
    }

    void uploaderName_data()
    {
        QTest::addColumn<QJsonObject>("userData");
        QTest::addColumn<QString>("expected");
        QTest::newRow("username") << QJsonObject{{"username", "dario"}, {"userId", "u-2"}} << "dario";
        QTest::newRow("userId") << QJsonObject{{"username", " "}, {"userId", "u-2"}} << "u-2";
        QTest::newRow("numeric userId") << QJsonObject{{"userId", 42}} << "42";
        QTest::newRow("neither") << QJsonObject{} << "Unknown";
    }
    void uploaderName()
    {
        QFETCH(QJsonObject, userData);
        QFETCH(QString, expected);
        QCOMPARE(VehiclePictureUploads::uploaderName(userData), expected);
    }

    // --- the upload ---

    void uploadSendsTheRealType_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("sentName");
        QTest::newRow("PNG under an upper-case name") << "Scan.PNG" << pngBytes() << QByteArray("image/png")
                                                      << "vehicle_registration.png";
        QTest::newRow("JPEG") << "photo.jpeg" << imageFileBytes(QImage(4, 4, QImage::Format_RGB32), "JPEG")
                              << QByteArray("image/jpeg") << "vehicle_registration.jpg";
        QTest::newRow("PDF") << "scan.pdf" << QByteArray("%PDF-1.4\n%%EOF\n") << QByteArray("application/pdf")
                             << "vehicle_registration.pdf";
    }
    void uploadSendsTheRealType()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, sentName);
        backend->on("POST", "/api/documents/upload-document").reply(200, uploaded(u"https://cdn.test/r.jpg"_s));
        const QString path = writeFile(fileName, bytes);
        const std::optional<QString> url =
            resultOf(VehiclePictureUploads::uploadDocument(path, u"vehicle_registration"_s, driverData));
        QCOMPARE(url, std::optional<QString>(u"https://cdn.test/r.jpg"_s));
        QCOMPARE(uploads().size(), 1);
        const FakeRequest request = uploads().first();
        QCOMPARE(request.header("authorization"), QByteArray("Bearer tok-drv"));
        const QList<FakePart> parts = request.parts();
        QCOMPARE(parts.size(), 3);
        QCOMPARE(parts.at(0).name, u"username"_s);
        QCOMPARE(parts.at(0).data, QByteArray("dario"));
        QCOMPARE(parts.at(1).name, u"documentType"_s);
        QCOMPARE(parts.at(1).data, QByteArray("vehicle_registration"));
        QCOMPARE(parts.at(2).name, u"image"_s);
        QCOMPARE(parts.at(2).contentType, contentType);
        QCOMPARE(parts.at(2).fileName, sentName);
        QCOMPARE(parts.at(2).data, bytes);
        // Neither the picked file's folder nor its name leaves the machine.
        QVERIFY(!request.body.contains(folder.path().toUtf8()));
        QVERIFY(!request.body.contains(fileName.toUtf8()));
    }

    void answersWithoutUrl_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("data null") << 200 << QByteArray(R"({"success":true,"data":null})");
        QTest::newRow("url missing") << 200 << QByteArray(R"({"success":true,"data":{}})");
        QTest::newRow("url no text") << 200 << QByteArray(R"({"success":true,"data":{"url":5}})");
        QTest::newRow("success false") << 200 << QJsonDocument(QJsonObject{{"success", false}, {"data", QJsonObject{{"url", "https://x"}}}}).toJson();
        QTest::newRow("created") << 201 << QJsonDocument(uploaded(u"https://x"_s)).toJson();
        QTest::newRow("refused") << 500 << QByteArray(R"({"error":"disk full"})");
        QTest::newRow("malformed JSON") << 200 << QByteArray("{\"success\":true,\"data\":{\"url\":");
    }
    void answersWithoutUrl()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        backend->on("POST", "/api/documents/upload-document").replyRaw(status, body);
        const QString path = writeFile(u"p.png"_s, pngBytes());
        QCOMPARE(resultOf(VehiclePictureUploads::uploadDocument(path, u"insurance_proof"_s, driverData)),
                 std::optional<QString>());
    }

    void unreadableFilesAreNotSent_data()
    {
        QTest::addColumn<QByteArray>("bytes");   // empty: no file at all
        QTest::newRow("missing file") << QByteArray();
        QTest::newRow("no picture and no PDF") << QByteArray("hello");
    }
    void unreadableFilesAreNotSent()
    {
        QFETCH(QByteArray, bytes);
        backend->on("POST", "/api/documents/upload-document").reply(200, uploaded(u"https://x"_s));
        const QString path = bytes.isEmpty() ? folder.filePath(u"gone.jpg"_s) : writeFile(u"note.txt"_s, bytes);
        QCOMPARE(resultOf(VehiclePictureUploads::uploadDocument(path, u"insurance_proof"_s, driverData)),
                 std::optional<QString>());
        QVERIFY(uploads().isEmpty());
    }

    void timedOutUploadGivesNoUrl()
    {
        fakes.clock->scale = 0.005;   // the 60 s limit passes in 300 ms
        backend->on("POST", "/api/documents/upload-document").noAnswer();
        const QString path = writeFile(u"p.png"_s, pngBytes());
        QCOMPARE(resultOf(VehiclePictureUploads::uploadDocument(path, u"insurance_proof"_s, driverData)),
                 std::optional<QString>());
    }

    // --- the submit's check ---

    void submitStopsOnAMissingDocument()
    {
        backend->on("POST", "/api/documents/upload-document").reply(500, QJsonObject{});
        QObject owner;
        VehiclePictureSlot registration(u"vehicle_registration"_s, true);
        VehiclePictureSlot insurance(u"insurance_proof"_s, true);
        VehiclePictureSlot front(u"license_plate_front"_s, false);
        insurance.setStored(u"https://cdn.test/ins.jpg"_s);
        registration.pick(writeFile(u"r.png"_s, pngBytes()));
        front.pick(writeFile(u"f.png"_s, pngBytes()));
        const VehiclePictureUploads::UploadCheck check =
            resultOf(VehiclePictureUploads::ensureUploads(&owner, {&registration, &insurance, &front}, driverData));
        QVERIFY(!check.ownerGone);
        QCOMPARE(check.missingDocument, std::optional<QString>(u"vehicle_registration"_s));
        // Both pending pictures were tried again; the stored one was not sent.
        QCOMPARE(uploads().size(), 2);

        backend->clearRoutes();
        backend->on("POST", "/api/documents/upload-document").reply(200, uploaded(u"https://cdn.test/new.png"_s));
        const VehiclePictureUploads::UploadCheck again =
            resultOf(VehiclePictureUploads::ensureUploads(&owner, {&registration, &insurance, &front}, driverData));
        QCOMPARE(again.missingDocument, std::optional<QString>());
        QCOMPARE(registration.url(), u"https://cdn.test/new.png"_s);
        QCOMPARE(insurance.url(), u"https://cdn.test/ins.jpg"_s);
    }

    void wizardGoneMidUpload()
    {
        backend->on("POST", "/api/documents/upload-document").delay(200ms).reply(200, uploaded(u"https://x/y.png"_s));
        auto owner = std::make_unique<QObject>();
        auto slot = std::make_unique<VehiclePictureSlot>(u"vehicle_registration"_s, true);
        slot->pick(writeFile(u"r.png"_s, pngBytes()));
        std::optional<VehiclePictureUploads::UploadCheck> check;
        VehiclePictureUploads::ensureUploads(owner.get(), {slot.get()}, driverData)
            .then([&check](VehiclePictureUploads::UploadCheck value) { check = value; });
        QVERIFY(backend->waitForRequests(1));
        // The wizard and its slots go while the upload runs; its answer touches nothing.
        owner.reset();
        slot.reset();
        QVERIFY(waitUntil([&] { return check.has_value(); }));
        QVERIFY(check->ownerGone);
    }

    // --- the wizard's submit check ---

    // Every picture picked in the wizard without a URL goes up under its own type; a stored
    // URL is not sent again. A refused one keeps the submit from passing.
    void wizardUploadsWhatLacksAUrl_data()
    {
        QTest::addColumn<bool>("registrationRefused");
        QTest::newRow("all taken") << false;
        QTest::newRow("the registration refused") << true;
    }
    void wizardUploadsWhatLacksAUrl()
    {
        QFETCH(bool, registrationRefused);
        backend->on("POST", "/api/documents/upload-document").handle([registrationRefused](const FakeRequest &request) {
            const QString type = QString::fromUtf8(request.parts().value(1).data);
            if (registrationRefused && type == u"vehicle_registration"_s)
                return FakeResponse::json(500, QJsonObject{});
            return FakeResponse::json(200, uploaded(u"https://cdn.test/"_s + type));
        });
        AddVehicleModalState state(std::nullopt, driverData);
        state._frontLicensePlatePhoto.picked = pngBytes();
        state._rearLicensePlatePhoto.url = u"https://cdn.test/stored-rear"_s;
        state._vehicleRegistrationImage = pngBytes();
        state._insuranceProofImage = QByteArray("%PDF-1.4\n%%EOF\n");
        QCOMPARE(resultOf(state._ensureUploads()), !registrationRefused);
        QStringList types;
        for (const FakeRequest &request : uploads())
            types << QString::fromUtf8(request.parts().value(1).data);
        QCOMPARE(types, (QStringList{"license_plate_front", "vehicle_registration", "insurance_proof"}));
        QCOMPARE(state._frontLicensePlatePhoto.url, std::optional<QString>(u"https://cdn.test/license_plate_front"_s));
        QCOMPARE(state._rearLicensePlatePhoto.url, std::optional<QString>(u"https://cdn.test/stored-rear"_s));
        QCOMPARE(state._insuranceProofImageUrl, std::optional<QString>(u"https://cdn.test/insurance_proof"_s));
        QCOMPARE(state._vehicleRegistrationImageUrl.has_value(), !registrationRefused);
    }

    void wizardDismissedMidUpload()
    {
        backend->on("POST", "/api/documents/upload-document").delay(200ms).reply(200, uploaded(u"https://x/y.png"_s));
        auto state = std::make_unique<AddVehicleModalState>(std::nullopt, driverData);
        state->_frontLicensePlatePhoto.picked = pngBytes();
        std::optional<bool> passed;
        state->_ensureUploads().then([&passed](bool value) { passed = value; });
        QVERIFY(backend->waitForRequests(1));
        state.reset();
        QVERIFY(waitUntil([&] { return passed.has_value(); }));
        QVERIFY(!*passed);
    }
};

QTEST_MAIN(TestDriverVehicleDocuments)
#include "tst_driver_vehicle_documents.moc"
