// The vehicle wizard's pictures: the papers through the file picker as pictures or PDFs (a PDF
// tile shows its name and opens no viewer; a file past the limit or of another content is
// refused and never sent), the plate photos through the image picker; only the latest pick of
// a slot sets its URL, also when the answers come in reverse order; a failed upload leaves the
// slot without one, stored values are URLs and never paths; the upload against a fake backend
// (its fields, the file part with the real type and our own name, no path sent, the uploader's
// name, every answer that gives no URL); and the submit's check, which uploads what still
// needs it, names a required picture still without a URL, and stops when the wizard goes while
// an upload runs.
#include "config/api_config.h"
#include "modules/rovento/pages/vehicle_picture_tiles.h"
#include "modules/rovento/vehicles/add_vehicle_state.h"
#include "shared/widgets/zoom_image_viewer.h"
#include "support/fake_file_picker.h"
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

// The username goes out as the first field of an upload; uploadSendsTheRealType expects "dario"
// there.
const QJsonObject driverData{{"username", "dario"}, {"userId", "dario"}};

// The body of an answer that gives a URL: success true and the address as text under data.url.
QJsonObject uploaded(const QString &url)
{
    return {{"success", true}, {"data", QJsonObject{{"url", url}}}};
}

// A small picture as the image picker hands it over; `seed` makes each one its own.
VehiclePickedFile picture(const char *seed)
{
    // Side and red value come from the seed: "r" (114) gives 8 + 1 + 114 % 16 = 11 pixels and "f"
    // (102) gives 8 + 1 + 6 = 15, so the pictures differ in their bytes and a mix-up between slots
    // would show.
    return VehiclePickedFile{pngBytes(8 + int(qstrlen(seed)) + int(seed[0]) % 16, QColor(seed[0] * 2 % 255, 90, 40)),
                             VehicleFileKind::picture, QString()};
}

// Reads the first two arguments of each notice signal, type and text, so a test can compare the
// whole run of banners at once, their number and order included.
QList<QPair<NotificationType, QString>> bannersOf(const QSignalSpy &spy)
{
    QList<QPair<NotificationType, QString>> banners;
    for (const QList<QVariant> &args : spy)
        banners << qMakePair(args.at(0).value<NotificationType>(), args.at(1).toString());
    return banners;
}

} // namespace

// The tests work at three levels: through the wizard's window with its tiles and the faked
// pickers, on a single VehiclePictureSlot, and on the upload functions with a plain QObject as
// owner. All uploads end at the fake backend, whose request log tells what was really sent.
class TestDriverVehicleDocuments : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;
    // Shared by all tests of the run, unlike the fakes and the backend, which init() makes new. A
    // later file of the same name overwrites the earlier one, and gone.jpg must stay unwritten,
    // because one row needs a path without a file.
    QTemporaryDir folder;

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        // QVERIFY expands to a plain return on failure, which does not compile in a function that
        // returns a QString. The lambda returns void and gives the macro a place to return from.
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
        // Runs the clock at full pace unless a test changes it; timedOutUploadGivesNoUrl sets
        // 0.005, and this line keeps that from reaching the next test.
        fakes.clock->scale = 1.0;
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        // The server is new for each test and its origin may differ from the last one, so the base
        // URL is set again, after the reset and once the server exists.
        ApiConfig::setBaseUrlForTesting(backend->origin());
        // The uploads carry this token; uploadSendsTheRealType expects it as "Bearer tok-drv".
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
        FakeFilePicker *picker = FakeFilePicker::install();
        const QByteArray picture = pngBytes(40, Qt::blue);
        picker->answerPath(writeFile(u"registration.png"_s, picture));
        VehicleWizardWindow view;
        AddVehicleModal *modal = view.openWizard();
        AddVehicleModalState *state = modal->state();
        // Goes straight to the step with the two paper tiles, without filling in the earlier ones.
        state->_currentStep = 4;
        state->touch();
        QSignalSpy banners(state, &AddVehicleModalState::notice);
        auto *tile = modal->findChild<VehiclePictureTile *>(u"registrationTile"_s);
        // The control: the pick is for the registration, so this tile and its slot have to stay
        // empty to the end.
        auto *other = modal->findChild<VehiclePictureTile *>(u"insuranceTile"_s);
        QVERIFY(tile && other);
        QVERIFY(!tile->previewShown());
        // Kept so that the later check can ask for a changed subtitle without fixing its wording.
        const QString untaken = tile->subtitleText();

        VehicleWizardWindow::click(tile->findChild<QWidget *>(u"pictureCard"_s));
        // "Uploading ...", then the outcome.
        QVERIFY(waitUntil([&] { return banners.size() == 2; }));
        // The papers come through the file picker, offering pictures and PDFs.
        QCOMPARE(picker->requests.size(), 1);
        QCOMPARE(picker->requests.first().extensions, (QStringList{"jpg", "jpeg", "png", "pdf"}));
        QCOMPARE(state->_vehicleRegistrationImage.picked().bytes, picture);
        // The slot has a URL exactly when the upload succeeded. The picked bytes and the preview
        // are there in both rows, so a refused picture is still at hand for another try at submit.
        QCOMPARE(!state->_vehicleRegistrationImage.url().isEmpty(), stored);
        QVERIFY(tile->previewShown());
        QCOMPARE(tile->previewPage(), 1);
        QVERIFY(!tile->previewImage().isNull());
        QVERIFY(tile->subtitleText() != untaken);
        QCOMPARE(tile->notUploadedShown(), !stored);
        // A refused upload is reported as info and not as an error, because the picture stays in
        // the wizard.
        QCOMPARE(banners.last().at(0).value<NotificationType>(), stored ? NotificationType::success : NotificationType::info);
        QCOMPARE(uploads().size(), 1);
        // An upload has three parts in a fixed order: 0 is the username, 1 the document type, 2
        // the file.
        QCOMPARE(uploads().first().parts().value(1).data, QByteArray("vehicle_registration"));
        QCOMPARE(uploads().first().parts().value(2).contentType, QByteArray("image/png"));
        // The other paper is still to be taken.
        QVERIFY(!other->previewShown());
        QVERIFY(!state->_insuranceProofImage.captured());
        view.close();
    }

    void aPickedPdfShowsItsNameAndOpensNoViewer()
    {
        backend->on("POST", "/api/documents/upload-document").reply(200, uploaded(u"https://cdn.test/ins.pdf"_s));
        FakeFilePicker *picker = FakeFilePicker::install();
        const QByteArray pdf("%PDF-1.4\n1 0 obj<<>>endobj\n%%EOF\n");
        // The name has a space and an upper-case ending. The tile has to show it as it is, while
        // the upload's type, application/pdf, is checked separately below.
        picker->answerPath(writeFile(u"Insurance 2026.PDF"_s, pdf));
        VehicleWizardWindow view;
        AddVehicleModal *modal = view.openWizard();
        modal->state()->_currentStep = 4;
        modal->state()->touch();
        // Starts the capture directly instead of clicking the card, so that the test can wait for
        // the end of the whole run: pick, upload and outcome.
        finish(captureVehiclePicture(modal, VehiclePictureKind::insurance));
        auto *tile = modal->findChild<VehiclePictureTile *>(u"insuranceTile"_s);
        QCOMPARE(modal->state()->_insuranceProofImage.url(), u"https://cdn.test/ins.pdf"_s);
        QCOMPARE(uploads().size(), 1);
        QCOMPARE(uploads().first().parts().value(2).contentType, QByteArray("application/pdf"));
        QCOMPARE(uploads().first().parts().value(2).data, pdf);
        QVERIFY(tile->previewShown());
        QVERIFY(tile->showsPdf());
        QCOMPARE(tile->pdfName(), u"Insurance 2026.PDF"_s);
        QVERIFY(tile->previewImage().isNull());
        VehicleWizardWindow::click(tile->findChild<QWidget *>(u"picturePreview"_s));
        // Gives a viewer that the click might have asked for the chance to open before the check
        // that there is none.
        QCoreApplication::processEvents();
        QVERIFY(!view.inWindow<VehiclePictureViewer>(u"vehiclePictureViewer"_s));
        view.close();
    }

    // A stored PDF (the vehicle being edited) shows as its name and is never fetched as a picture.
    void aStoredPdfIsNotFetched()
    {
        VehicleWizardWindow view;
        view.open();
        const QString files = backend->origin() + u"/files/"_s;
        const QJsonObject stored{{u"id"_s, 3}, {u"vehicle_registration_image_url"_s, files + u"2-vehicle-1.pdf"_s},
                                 {u"insurance_proof_image_url"_s, files + u"2-vehicle-2.png"_s}};
        // Any file asked for gets a 404. The insurance picture's load therefore ends in preview
        // page 2, which is the signal that loading has taken place and the request log can be
        // read.
        backend->on("GET", u"/files/*"_s).reply(404);
        auto *modal = new AddVehicleModal(true, stored, std::nullopt, [](const QJsonObject &) {});
        modal->setObjectName(u"addVehicleModal"_s);
        VelkaroBottomSheet::show(view.page, modal);
        QVERIFY(waitUntil([&] { return !modal->state()->_vehicleSections.isEmpty() && modal->isVisible(); }));
        modal->state()->_currentStep = 4;
        modal->state()->touch();
        auto *registration = modal->findChild<VehiclePictureTile *>(u"registrationTile"_s);
        auto *insurance = modal->findChild<VehiclePictureTile *>(u"insuranceTile"_s);
        QVERIFY(registration->previewShown());
        QVERIFY(registration->showsPdf());
        QCOMPARE(registration->pdfName(), u"2-vehicle-1.pdf"_s);
        // The picture's load ends (it cannot be drawn); the PDF is never asked for.
        QVERIFY(waitUntil([&] { return insurance->previewPage() == 2; }));
        // Goes through the whole log, whatever the method or route, so a PDF fetched in any way is
        // found and its path is printed.
        for (const FakeRequest &request : backend->requests())
            QVERIFY2(!request.path.endsWith(u".pdf"_s), qPrintable(request.path));
        view.close();
    }

    void aRefusedFileIsNeverSent_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("banner");
        // Padding with leftJustified() keeps the %PDF- start, so the file is refused for its size
        // and not for its content. It is one byte over; a file of exactly maxBytes is accepted in
        // readingAPickedFile.
        QTest::newRow("a PDF past the limit") << "big.pdf"
                                              << QByteArray("%PDF-1.4\n").leftJustified(VehicleFiles::maxBytes + 1, ' ')
                                              << "PDF too large. Maximum size is 10MB.";
        // The bytes added after the PNG's end leave its start intact, so it still counts as a
        // picture and gets the picture's wording of the size banner.
        QTest::newRow("a picture past the limit") << "big.png"
                                                  << pngBytes().leftJustified(VehicleFiles::maxBytes + 1, '\0')
                                                  << "Image too large. Maximum size is 10MB.";
        // The content decides and not the ending: plain text is refused in spite of the name .pdf,
        // and so is the GIF named .png below.
        QTest::newRow("text named .pdf") << "notes.pdf" << QByteArray("just some notes") << "Only JPG, PNG or PDF files can be uploaded.";
        // The length 10 has to be given, as the data contains zero bytes; without it QByteArray
        // would end at the first one, after seven bytes.
        QTest::newRow("a GIF named .png") << "anim.png" << QByteArray("GIF89a\x01\0\x01\0", 10)
                                          << "Only JPG, PNG or PDF files can be uploaded.";
        // An empty file is treated as a failed selection and not as an unsupported type.
        QTest::newRow("empty") << "empty.jpg" << QByteArray() << "Failed to select image";
    }
    void aRefusedFileIsNeverSent()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, banner);
        // The route would succeed, so a file sent regardless would change the stored URL as well
        // as the upload log.
        backend->on("POST", "/api/documents/upload-document").reply(200, uploaded(u"https://cdn.test/x"_s));
        FakeFilePicker *picker = FakeFilePicker::install();
        picker->answerPath(writeFile(fileName, bytes));
        VehicleWizardWindow view;
        AddVehicleModal *modal = view.openWizard();
        AddVehicleModalState *state = modal->state();
        // A paper already there stays when the next pick is refused.
        state->_vehicleRegistrationImage.setStored(u"https://cdn.test/before.png"_s);
        QSignalSpy banners(state, &AddVehicleModalState::notice);
        finish(captureVehiclePicture(modal, VehiclePictureKind::registration));
        // Exactly one banner: the refusal comes before any "Uploading" notice.
        QCOMPARE(bannersOf(banners), (QList<QPair<NotificationType, QString>>{{NotificationType::error, banner}}));
        QVERIFY(uploads().isEmpty());
        QVERIFY(!state->_vehicleRegistrationImage.pickedHere());
        QCOMPARE(state->_vehicleRegistrationImage.url(), u"https://cdn.test/before.png"_s);
        view.close();
    }

    void aCancelledPickChangesNothing_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("a paper") << int(VehiclePictureKind::insurance);
        QTest::newRow("a plate photo") << int(VehiclePictureKind::plateRear);
    }
    void aCancelledPickChangesNothing()
    {
        QFETCH(int, kind);
        // Both pickers are told to cancel, because the row decides which one is used: the file
        // picker for a paper, the image picker for a plate photo.
        FakeFilePicker::install()->answerCancel();
        PickedImage cancelled;
        cancelled.cancelled = true;
        FakeImagePicker::install()->answers << cancelled;
        VehicleWizardWindow view;
        AddVehicleModal *modal = view.openWizard();
        QSignalSpy banners(modal->state(), &AddVehicleModalState::notice);
        finish(captureVehiclePicture(modal, VehiclePictureKind(kind)));
        // A cancelled pick is no error: the slot stays empty and there is neither a banner nor an
        // upload.
        QVERIFY(!modal->state()->pictureSlot(VehiclePictureKind(kind)).captured());
        QVERIFY(banners.isEmpty());
        QVERIFY(uploads().isEmpty());
        view.close();
    }

    // Two picks of one tile whose uploads answer in reverse order: the first pick's late answer
    // neither sets the URL nor shows a banner.
    void theLatestPickWinsOverALateAnswer_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("a paper") << int(VehiclePictureKind::registration);
        QTest::newRow("a plate photo") << int(VehiclePictureKind::plateFront);
    }
    void theLatestPickWinsOverALateAnswer()
    {
        QFETCH(int, kind);
        const VehiclePictureKind picture = VehiclePictureKind(kind);
        // Numbers the answers in the order in which the requests arrive, not in which they are
        // released. So pick-2 belongs to the second pick although its answer goes out first.
        int answered = 0;
        backend->on("POST", "/api/documents/upload-document").holdAnswers().handle([&answered](const FakeRequest &) {
            return FakeResponse::json(200, uploaded(u"https://cdn.test/pick-"_s + QString::number(++answered)));
        });
        const QByteArray first = pngBytes(20, Qt::red);
        const QByteArray second = pngBytes(30, Qt::green);
        FakeFilePicker *files = FakeFilePicker::install();
        files->answerPath(writeFile(u"first.png"_s, first));
        files->answerPath(writeFile(u"second.png"_s, second));
        FakeImagePicker *images = FakeImagePicker::install();
        PickedImage one;
        one.data = first;
        PickedImage two;
        two.data = second;
        // Both pickers are loaded with the same two pictures, so the test reads the same for a
        // paper and for a plate photo.
        images->answers << one << two;
        VehicleWizardWindow view;
        AddVehicleModal *modal = view.openWizard();
        AddVehicleModalState *state = modal->state();
        const VehiclePictureSlot &slot = state->pictureSlot(picture);
        QSignalSpy banners(state, &AddVehicleModalState::notice);
        bool firstDone = false;
        bool secondDone = false;
        captureVehiclePicture(modal, picture).then([&firstDone] { firstDone = true; });
        // The second pick must not start before the first upload is held at the server; this fixes
        // which held answer has index 0 and which has index 1.
        QVERIFY(waitUntil([&] { return backend->heldAnswers() == 1; }));
        captureVehiclePicture(modal, picture).then([&secondDone] { secondDone = true; });
        QVERIFY(waitUntil([&] { return backend->heldAnswers() == 2; }));
        // The slot changes to the new picture at the pick itself, while both answers are still
        // held.
        QCOMPARE(slot.picked().bytes, second);

        // The second pick's answer comes first.
        QVERIFY(backend->releaseHeldAnswer(1));
        QVERIFY(waitUntil([&] { return secondDone; }));
        QCOMPARE(slot.url(), u"https://cdn.test/pick-2"_s);
        QVERIFY(!firstDone);
        // The count is taken after the second pick's outcome, so any banner caused by the late
        // first answer would raise it.
        const qsizetype shown = banners.size();
        QVERIFY(backend->releaseHeldAnswer(0));
        QVERIFY(waitUntil([&] { return firstDone; }));
        QCOMPARE(slot.url(), u"https://cdn.test/pick-2"_s);
        QCOMPARE(slot.picked().bytes, second);
        QVERIFY(!slot.uploadFailed());
        QCOMPARE(banners.size(), shown);
        QCOMPARE(uploads().size(), 2);
        view.close();
    }

    void thePreviewOpensTheZoomViewer()
    {
        backend->on("POST", "/api/documents/upload-document").reply(200, uploaded(u"https://cdn.test/ins.png"_s));
        FakeFilePicker::install()->answerPath(writeFile(u"insurance.png"_s, pngBytes(64, Qt::darkCyan)));
        VehicleWizardWindow view;
        AddVehicleModal *modal = view.openWizard();
        modal->state()->_currentStep = 4;
        modal->state()->touch();
        finish(captureVehiclePicture(modal, VehiclePictureKind::insurance));
        auto *tile = modal->findChild<VehiclePictureTile *>(u"insuranceTile"_s);
        QVERIFY(tile->previewShown());
        QVERIFY(!tile->showsPdf());
        VehicleWizardWindow::click(tile->findChild<QWidget *>(u"picturePreview"_s));
        QVERIFY(waitUntil([&] { return view.inWindow<VehiclePictureViewer>(u"vehiclePictureViewer"_s) != nullptr; }));
        auto *viewer = view.inWindow<VehiclePictureViewer>(u"vehiclePictureViewer"_s);
        // Drawn from the picked bytes: nothing is fetched for it.
        QCOMPARE(viewer->page(), 1);
        QCOMPARE(viewer->zoom()->image().size(), QSize(64, 64));
        // Asks for far more than the viewer allows on both sides: 10 ends at 4.0 and 0.01 at 0.5,
        // so the zoom is held between these two.
        viewer->zoom()->zoomAt(10, viewer->zoom()->rect().center());
        QCOMPARE(viewer->zoom()->zoom(), 4.0);
        viewer->zoom()->zoomAt(0.01, viewer->zoom()->rect().center());
        QCOMPARE(viewer->zoom()->zoom(), 0.5);
        VehicleWizardWindow::click(viewer->findChild<QWidget *>(u"viewerClose"_s));
        QVERIFY(waitUntil([&] { return view.inWindow<VehiclePictureViewer>(u"vehiclePictureViewer"_s) == nullptr; }));
        // Closing the viewer must take away the viewer alone and leave the wizard beneath it open.
        QVERIFY(view.inWindow<AddVehicleModal>(u"addVehicleModal"_s));
        view.close();
    }

    // --- the slot ---

    void latestPickSetsTheUrl()
    {
        VehiclePictureSlot slot(u"vehicle_registration"_s, true);
        slot.setStored(u"https://cdn.test/old.jpg"_s);
        // pick() returns a number for this pick. The upload hands it back to applyUpload(), which
        // compares it with the latest one, so an answer for a replaced picture is turned away with
        // false.
        const int first = slot.pick(picture("a"));
        // The stored URL was the replaced picture's.
        QVERIFY(slot.url().isEmpty());
        QVERIFY(slot.needsUpload());
        const int second = slot.pick(picture("b"));
        // The first upload answers late: it does not touch the slot.
        QVERIFY(!slot.applyUpload(first, u"https://cdn.test/a.jpg"_s));
        QVERIFY(slot.url().isEmpty());
        QVERIFY(slot.uploading());
        // An empty result stands for an upload that gave no URL. It is applied, since it belongs
        // to the latest pick, and marks the slot as failed while the picture stays captured.
        QVERIFY(slot.applyUpload(second, std::nullopt));
        QVERIFY(slot.uploadFailed());
        QVERIFY(slot.url().isEmpty());
        QVERIFY(slot.captured());
        // A new pick clears the failure of the one before; its own answer then decides about the
        // URL.
        const int third = slot.pick(picture("c"));
        QVERIFY(slot.applyUpload(third, u"https://cdn.test/c.jpg"_s));
        QCOMPARE(slot.url(), u"https://cdn.test/c.jpg"_s);
        QVERIFY(!slot.uploadFailed());
        QVERIFY(!slot.needsUpload());
        // A retry of the same pick that fails keeps the URL its first upload got.
        QVERIFY(slot.applyUpload(third, std::nullopt));
        QCOMPARE(slot.url(), u"https://cdn.test/c.jpg"_s);
        QVERIFY(!slot.uploadFailed());
    }

    void storedValuesAreNeverPaths_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("url");
        QTest::newRow("a URL") << "https://cdn.test/p.jpg" << "https://cdn.test/p.jpg";
        // A reference without a leading slash is taken as it is and not treated as a local path.
        QTest::newRow("a storage reference") << "vehicles/p.jpg" << "vehicles/p.jpg";
        // A leading slash alone does not rule a value out: /uploads/ at the start is the store's
        // own form and passes.
        QTest::newRow("the store's own path") << "/uploads/driver-files/2-plate-front-301.png"
                                              << "/uploads/driver-files/2-plate-front-301.png";
        QTest::newRow("an absolute path") << "/home/d/p.jpg" << "";
        // Contains /uploads/ too, but in the middle. The prefix has to be at the start, so this
        // counts as a path on the device and gives an empty URL.
        QTest::newRow("a device path") << "/data/user/0/app/cache/uploads/p.jpg" << "";
        // The file scheme has to be recognised whatever its case.
        QTest::newRow("a file URL in capitals") << "FILE:///tmp/p.jpg" << "";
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
        // A stored value is not a pick: there are no bytes to send, so the slot asks for no upload
        // even when the value was rejected and the URL is empty.
        QVERIFY(!slot.pickedHere());
        QVERIFY(!slot.needsUpload());
    }

    void uploaderName_data()
    {
        QTest::addColumn<QJsonObject>("userData");
        QTest::addColumn<QString>("expected");
        QTest::newRow("username") << QJsonObject{{"username", "dario"}, {"userId", "u-2"}} << "dario";
        // A username of blanks counts as missing, so the userId is used.
        QTest::newRow("userId") << QJsonObject{{"username", " "}, {"userId", "u-2"}} << "u-2";
        // A userId that comes as a JSON number is turned into text.
        QTest::newRow("numeric userId") << QJsonObject{{"userId", 42}} << "42";
        QTest::newRow("neither") << QJsonObject{} << "Unknown";
    }
    void uploaderName()
    {
        QFETCH(QJsonObject, userData);
        QFETCH(QString, expected);
        QCOMPARE(VehiclePictureUploads::uploaderName(userData), expected);
    }

    // --- reading a picked file ---

    void readingAPickedFile_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("bytes");   // empty: no file at all
        QTest::addColumn<int>("refusal");
        QTest::addColumn<bool>("pdf");
        const auto none = int(VehicleFiles::Refusal::none);
        const auto unsupported = int(VehicleFiles::Refusal::unsupported);
        QTest::newRow("PNG") << "Scan.PNG" << pngBytes() << none << false;
        QTest::newRow("JPEG") << "photo.jpeg" << imageFileBytes(QImage(4, 4, QImage::Format_RGB32), "JPEG") << none << false;
        QTest::newRow("PDF") << "scan.pdf" << QByteArray("%PDF-1.7\n%%EOF\n") << none << true;
        // The limit is inclusive: exactly maxBytes passes, and one byte more, in the next row, is
        // too large.
        QTest::newRow("PDF at the limit") << "full.pdf" << QByteArray("%PDF-1.4\n").leftJustified(VehicleFiles::maxBytes, ' ')
                                          << none << true;
        QTest::newRow("a PDF past the limit") << "big.pdf" << QByteArray("%PDF-1.4\n").leftJustified(VehicleFiles::maxBytes + 1, ' ')
                                              << int(VehicleFiles::Refusal::tooLarge) << true;
        // Content is judged before size: a file that is both too large and of no known type is
        // reported as unsupported.
        QTest::newRow("past the limit, of no known content") << "big.txt" << QByteArray(VehicleFiles::maxBytes + 1, 'x')
                                                             << unsupported << false;
        QTest::newRow("a PDF in a JPEG's name") << "scan.jpg" << QByteArray("%PDF-1.4\n") << none << true;
        // The two bytes are how a JPEG begins, but a start without a picture behind it is not
        // enough.
        QTest::newRow("a picture's name, no picture") << "fake.jpg" << QByteArray("\xFF\xD8") << unsupported << false;
        // One space before the header is enough to refuse the file; %PDF- has to stand at the
        // first byte.
        QTest::newRow("PDF header not at the start") << "late.pdf" << QByteArray(" %PDF-1.4\n") << unsupported << false;
        // The length 16 keeps the zero bytes in the literal. A WebP picture is refused even under
        // the name .png.
        QTest::newRow("WebP") << "p.png" << QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16) << unsupported << false;
        QTest::newRow("missing") << "" << QByteArray() << int(VehicleFiles::Refusal::unreadable) << false;
    }
    void readingAPickedFile()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, bytes);
        QFETCH(int, refusal);
        QFETCH(bool, pdf);
        // The row without a name uses a path at which no file was written and so reaches the
        // unreadable case.
        const QString path = fileName.isEmpty() ? folder.filePath(u"gone.jpg"_s) : writeFile(fileName, bytes);
        const VehicleFiles::Read read = VehicleFiles::readPicked(PickedFile::at(path));
        QCOMPARE(int(read.refusal), refusal);
        QCOMPARE(read.file.has_value(), refusal == int(VehicleFiles::Refusal::none));
        // No file is handed over when it is too large, so the kind is given beside the refusal.
        // The wizard's banner needs it to say "PDF too large" or "Image too large".
        if (read.refusal == VehicleFiles::Refusal::tooLarge)
            QCOMPARE(read.kind == VehicleFileKind::pdf, pdf);
        if (read.file) {
            QCOMPARE(read.file->bytes, bytes);
            QCOMPARE(read.file->isPdf(), pdf);
            QCOMPARE(read.file->name, fileName);
        }
    }

    void storedPdfAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("pdf");
        QTest::addColumn<QString>("name");
        // Query and fragment are cut off before the ending is looked at, the ending is compared
        // without regard to case, and the name keeps its capitals.
        QTest::newRow("full address") << "https://cdn.test/a/Reg.PDF?sig=1#p2" << true << "Reg.PDF";
        QTest::newRow("store path") << "/uploads/driver-files/2-vehicle-1.pdf" << true << "2-vehicle-1.pdf";
        // The last ending counts: reg.pdf.jpg is a picture.
        QTest::newRow("a picture") << "https://cdn.test/reg.pdf.jpg" << false << "reg.pdf.jpg";
        // The path ends in "view"; a .pdf in the query does not make the address a PDF.
        QTest::newRow("pdf only in the query") << "https://cdn.test/view?f=a.pdf" << false << "view";
        QTest::newRow("empty") << "" << false << "";
    }
    void storedPdfAddresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, pdf);
        QFETCH(QString, name);
        QCOMPARE(VehicleFiles::storedIsPdf(url), pdf);
        QCOMPARE(VehicleFiles::storedName(url), name);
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
        // The name sent is built from the document type and the type found in the content, so
        // photo.jpeg goes out as vehicle_registration.jpg.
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
        const VehicleFiles::Read read = VehicleFiles::readPicked(PickedFile::at(writeFile(fileName, bytes)));
        QVERIFY(read.file);
        // Stands in for the wizard: the upload is tied to the life of this object and writes its
        // result into the slot while it exists.
        QObject owner;
        VehiclePictureSlot slot(u"vehicle_registration"_s, true);
        slot.pick(*read.file);
        QVERIFY(resultOf(VehiclePictureUploads::uploadSlot(&owner, &slot, driverData)));
        QCOMPARE(slot.url(), u"https://cdn.test/r.jpg"_s);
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
        // The url has to be text; the number 5 is not converted.
        QTest::newRow("url no text") << 200 << QByteArray(R"({"success":true,"data":{"url":5}})");
        // The address is there, but success false outweighs it.
        QTest::newRow("success false") << 200 << QJsonDocument(QJsonObject{{"success", false}, {"data", QJsonObject{{"url", "https://x"}}}}).toJson();
        // The body is a complete good answer; the status 201 alone makes the difference, as 200 is
        // what the upload accepts.
        QTest::newRow("created") << 201 << QJsonDocument(uploaded(u"https://x"_s)).toJson();
        QTest::newRow("refused") << 500 << QByteArray(R"({"error":"disk full"})");
        QTest::newRow("malformed JSON") << 200 << QByteArray("{\"success\":true,\"data\":{\"url\":");
    }
    void answersWithoutUrl()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        backend->on("POST", "/api/documents/upload-document").replyRaw(status, body);
        // uploadBytes() works without a slot and returns the URL or nothing. A refused, malformed
        // or incomplete answer ends in the same empty result.
        QCOMPARE(resultOf(VehiclePictureUploads::uploadBytes(pngBytes(), u"insurance_proof"_s, driverData)),
                 std::optional<QString>());
    }

    void timedOutUploadGivesNoUrl()
    {
        fakes.clock->scale = 0.005;   // the 60 s limit passes in 300 ms
        // The server stays silent, so the time limit is the one thing that can end the upload.
        backend->on("POST", "/api/documents/upload-document").noAnswer();
        QCOMPARE(resultOf(VehiclePictureUploads::uploadBytes(pngBytes(), u"insurance_proof"_s, driverData)),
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
        // This slot already has a URL and no pick, so the check must neither send it nor count it
        // as missing.
        insurance.setStored(u"https://cdn.test/ins.jpg"_s);
        registration.pick(picture("r"));
        front.pick(picture("f"));
        // The front plate's upload fails here as well, yet the result names the registration, the
        // required paper without a URL, by its document type.
        const VehiclePictureUploads::UploadCheck check =
            resultOf(VehiclePictureUploads::ensureUploads(&owner, {&registration, &insurance, &front}, driverData));
        QVERIFY(!check.ownerGone);
        QCOMPARE(check.missingDocument, std::optional<QString>(u"vehicle_registration"_s));
        // Both pending pictures were tried again; the stored one was not sent.
        QCOMPARE(uploads().size(), 2);

        backend->clearRoutes();
        backend->on("POST", "/api/documents/upload-document").reply(200, uploaded(u"https://cdn.test/new.png"_s));
        // The same slots are checked again without a new pick: they kept their bytes after the
        // failure, so a second submit can send them and succeed.
        const VehiclePictureUploads::UploadCheck again =
            resultOf(VehiclePictureUploads::ensureUploads(&owner, {&registration, &insurance, &front}, driverData));
        QCOMPARE(again.missingDocument, std::optional<QString>());
        QCOMPARE(registration.url(), u"https://cdn.test/new.png"_s);
        QCOMPARE(insurance.url(), u"https://cdn.test/ins.jpg"_s);
    }

    void wizardGoneMidUpload()
    {
        backend->on("POST", "/api/documents/upload-document").delay(200ms).reply(200, uploaded(u"https://x/y.png"_s));
        // Owner and slot are held by pointer so that the test can destroy them while the upload is
        // still waiting.
        auto owner = std::make_unique<QObject>();
        auto slot = std::make_unique<VehiclePictureSlot>(u"vehicle_registration"_s, true);
        slot->pick(picture("r"));
        std::optional<VehiclePictureUploads::UploadCheck> check;
        VehiclePictureUploads::ensureUploads(owner.get(), {slot.get()}, driverData)
            .then([&check](VehiclePictureUploads::UploadCheck value) { check = value; });
        // The request has to be at the server before the objects go; otherwise the test would not
        // reach the moment in the middle of an upload.
        QVERIFY(backend->waitForRequests(1));
        // The wizard and its slots go while the upload runs; its answer touches nothing.
        owner.reset();
        slot.reset();
        QVERIFY(waitUntil([&] { return check.has_value(); }));
        // ownerGone tells the caller that the wizard no longer exists, which is different from a
        // missing paper: there is nobody left to show a message to.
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
        // Answers by document type, which also puts the type into the URL. The checks below can
        // then tell that each slot received the URL of its own upload.
        backend->on("POST", "/api/documents/upload-document").handle([registrationRefused](const FakeRequest &request) {
            const QString type = QString::fromUtf8(request.parts().value(1).data);
            if (registrationRefused && type == u"vehicle_registration"_s)
                return FakeResponse::json(500, QJsonObject{});
            return FakeResponse::json(200, uploaded(u"https://cdn.test/"_s + type));
        });
        AddVehicleModalState state(std::nullopt, driverData);
        state._frontLicensePlatePhoto.pick(picture("f"));
        state._rearLicensePlatePhoto.setStored(u"https://cdn.test/stored-rear"_s);
        state._vehicleRegistrationImage.pick(picture("r"));
        state._insuranceProofImage.pick(VehiclePickedFile{"%PDF-1.4\n%%EOF\n", VehicleFileKind::pdf, u"i.pdf"_s});
        // The refused registration is enough to make the whole check fail, although the other two
        // uploads succeed.
        QCOMPARE(resultOf(state._ensureUploads()), !registrationRefused);
        QStringList types;
        QList<QByteArray> contentTypes;
        for (const FakeRequest &request : uploads()) {
            types << QString::fromUtf8(request.parts().value(1).data);
            contentTypes << request.parts().value(2).contentType;
        }
        // The papers go before the plate photo, in both rows: a refused registration does not keep
        // the later pictures from being sent. The stored rear photo is not in the list.
        QCOMPARE(types, (QStringList{"vehicle_registration", "insurance_proof", "license_plate_front"}));
        QCOMPARE(contentTypes, (QList<QByteArray>{"image/png", "application/pdf", "image/png"}));
        QCOMPARE(state._frontLicensePlatePhoto.url(), u"https://cdn.test/license_plate_front"_s);
        QCOMPARE(state._rearLicensePlatePhoto.url(), u"https://cdn.test/stored-rear"_s);
        QCOMPARE(state._insuranceProofImage.url(), u"https://cdn.test/insurance_proof"_s);
        QCOMPARE(state._vehicleRegistrationImage.url().isEmpty(), registrationRefused);
    }

    void wizardDismissedMidUpload()
    {
        backend->on("POST", "/api/documents/upload-document").delay(200ms).reply(200, uploaded(u"https://x/y.png"_s));
        // Here the state itself is the owner and holds the slots, so destroying it takes both away
        // at once.
        auto state = std::make_unique<AddVehicleModalState>(std::nullopt, driverData);
        state->_frontLicensePlatePhoto.pick(picture("f"));
        std::optional<bool> passed;
        state->_ensureUploads().then([&passed](bool value) { passed = value; });
        QVERIFY(backend->waitForRequests(1));
        state.reset();
        QVERIFY(waitUntil([&] { return passed.has_value(); }));
        // The check still ends and gives false, so a caller waiting for it does not go on to
        // submit for a wizard that was dismissed.
        QVERIFY(!*passed);
    }
};

QTEST_MAIN(TestDriverVehicleDocuments)
#include "tst_driver_vehicle_documents.moc"
