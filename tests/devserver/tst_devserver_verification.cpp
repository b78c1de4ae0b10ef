// The development server's identity checks: the document check against an applicant's own
// uploads and the seeded applicant, the face match with the outcome the submission later reads,
// and the AI vision stand-in answered through the application's own detector.
#include "dev_seed.h"
#include "platform/camera_frames.h"
#include "routes/driver_registration_store.h"
#include "shared/services/gemini_document_detector.h"
#include "support/dev_server_fixture.h"
#include "support/fake_camera.h"
#include "verification_fixtures.h"

#include "platform/camera.h"

#include <QBuffer>
#include <QCoroTask>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
namespace Store = DriverRegistrationStore;

namespace {

const QString documentPath = u"/api/verification/verify-document"_s;
const QString facePath = u"/api/verification/verify-face"_s;

// Encodes one flat colour as a JPEG, so no verdict in these tests can rest on a real face or on
// printed text. The buffer writes straight into `bytes`, which therefore holds the whole file once
// save returns.
QByteArray verificationJpeg(int width = 320, int height = 200)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0x33, 0x66, 0x99));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

} // namespace

class TestDevServerVerification : public QObject {
    Q_OBJECT

private:
    DevServerFixture dev;

    // Bypasses HTTP and stores the file in the running server's seed data, so dev must be started
    // first. The returned path is what the routes accept as a picture address.
    QString upload(const QString &username, const QString &type, const QByteArray &bytes = verificationJpeg())
    {
        return Store::storeApplicantFile(dev.seed(), username, type, bytes, u"jpg"_s);
    }
    // Takes JSON values rather than strings so that a test can also send null or a number in place
    // of an address.
    QJsonObject documentBody(const QJsonValue &front, const QJsonValue &back, const QJsonValue &first = u"Alex"_s,
                             const QJsonValue &last = u"Rivera"_s, const QJsonValue &birth = u"01/15/1990"_s)
    {
        return QJsonObject{{"frontImageUrl", front},   {"backImageUrl", back}, {"expectedFirstName", first},
                           {"expectedLastName", last}, {"expectedDateOfBirth", birth}};
    }
    // Builds the multipart request by hand and blocks in QCoro::waitFor, which keeps the event
    // loop running until the answer is there.
    HttpResponse sendFace(const QList<HttpPart> &parts)
    {
        HttpRequest request;
        request.method = "POST";
        request.url = QUrl(dev.origin() + facePath);
        request.parts = parts;
        return QCoro::waitFor(Http::send(std::move(request)));
    }
    // The file name and content type make this part a file; idPart leaves both empty and so sends
    // a plain text field.
    static HttpPart selfiePart(const QByteArray &bytes) { return {u"selfie"_s, bytes, u"selfie_flipped.jpg"_s, "image/jpeg"}; }
    static HttpPart idPart(const QString &url) { return {u"idImageUrl"_s, url.toUtf8(), {}, {}}; }

private slots:
    void init() { QVERIFY2(dev.start(), qPrintable(dev.errorString())); }
    void cleanup()
    {
        // Environment variables and the detector's address belong to the whole process and would
        // carry over into the next test. Qt Test calls cleanup after a failed test too, so the
        // reset belongs here and not at the end of a test.
        qunsetenv("PENVIRA_DEV_AI_KEY");
        qunsetenv("PENVIRA_AI_KEY");
        GeminiDocumentDetector::setServiceUrlForTesting({});
        dev.stop();
    }

    void documentCheck_data()
    {
        QTest::addColumn<QString>("frontOwner");
        QTest::addColumn<QString>("frontType");
        QTest::addColumn<QString>("backOwner");
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<QString>("birth");
        QTest::addColumn<bool>("verified");
        QTest::newRow("the seeded applicant") << "alex_r" << "id_front" << "alex_r" << "Alex" << "01/15/1990" << true;
        // Blanks around the name are dropped and case is ignored, so "  aLEX " still equals
        // "Alex"; the row with "Alexa" shows that a longer name does not pass.
        QTest::newRow("names ignore case and blanks") << "alex_r" << "id_front" << "alex_r" << "  aLEX " << "01/15/1990" << true;
        QTest::newRow("another birth date") << "alex_r" << "id_front" << "alex_r" << "Alex" << "01/16/1990" << false;
        QTest::newRow("another name") << "alex_r" << "id_front" << "alex_r" << "Alexa" << "01/15/1990" << false;
        QTest::newRow("a licence as the front") << "alex_r" << "license_front" << "alex_r" << "Alex" << "01/15/1990" << false;
        // Both files exist and have the right types, so only the differing owners can turn this
        // row down.
        QTest::newRow("two applicants' sides") << "alex_r" << "id_front" << "other" << "Alex" << "01/15/1990" << false;
    }
    void documentCheck()
    {
        QFETCH(QString, frontOwner);
        QFETCH(QString, frontType);
        QFETCH(QString, backOwner);
        QFETCH(QString, firstName);
        QFETCH(QString, birth);
        const QString front = upload(frontOwner, frontType);
        // The back is sent as this bare path while the front gets a host and port put before it,
        // so each row covers both forms of address.
        const QString back = upload(backOwner, u"id_back"_s);
        // The client sends full addresses; the server knows its files by their path.
        const HttpResponse response =
            dev.post(documentPath, documentBody("http://127.0.0.1:3006" + front, back, firstName, u"Rivera"_s, birth));
        QCOMPARE(response.status, 200);
        // QTEST reads the expected value from the "verified" column itself, which is why that
        // column has no QFETCH above.
        QTEST(dev.json(response).value("verified").toBool(), "verified");
    }

    void documentCheckWithoutPictures()
    {
        const QString back = upload(u"alex_r"_s, u"id_back"_s);
        // Three fronts that lead to no applicant's picture: none given, a name that was not
        // stored, and a path in another upload folder.
        for (const QJsonValue &front : {QJsonValue(QJsonValue::Null), QJsonValue(u"/uploads/applicant-files/nope.jpg"_s),
                                        QJsonValue(u"/uploads/driver-files/1-front-id-1.jpg"_s)}) {
            const HttpResponse response = dev.post(documentPath, documentBody(front, back));
            QCOMPARE(response.status, 200);
            // Compared as a JSON value, so a missing field fails here; toBool would have turned it
            // into false.
            QCOMPARE(dev.json(response).value("verified"), QJsonValue(false));
        }
        // A card picture that does not decode is no card.
        const QString broken = upload(u"alex_r"_s, u"id_front"_s, QByteArray("\xFF\xD8\xFF") + " not really");
        QCOMPARE(dev.json(dev.post(documentPath, documentBody(broken, back))).value("verified"), QJsonValue(false));
    }

    void documentCheckRefusals()
    {
        // Valid JSON, but an array where the route needs an object; the next body is cut off in
        // the middle.
        QCOMPARE(dev.sendBytes("POST", documentPath, {}, "[1,2]").status, 400);
        QCOMPARE(dev.sendBytes("POST", documentPath, {}, "{\"frontImageUrl\":").status, 400);
        // A number as the address is a malformed request and gets 400, whereas a null front in
        // documentCheckWithoutPictures gets 200 with a negative verdict.
        QCOMPARE(dev.post(documentPath, documentBody(42, QJsonValue::Null)).status, 400);
    }

    void faceCheck_data()
    {
        QTest::addColumn<QByteArray>("selfie");
        QTest::addColumn<QString>("cardType");
        QTest::addColumn<bool>("withCard");
        QTest::addColumn<bool>("match");
        QTest::newRow("a picture and the card's front") << verificationJpeg(480, 640) << "id_front" << true << true;
        QTest::newRow("bytes that do not decode") << QByteArray("\xFF\xD8\xFF") + " garbage" << "id_front" << true << false;
        QTest::newRow("the back as the card") << verificationJpeg() << "id_back" << true << false;
        // The card is still uploaded for this row, but its address is left out of the form, so the
        // server must not find it on its own.
        QTest::newRow("no card address") << verificationJpeg() << "id_front" << false << false;
    }
    void faceCheck()
    {
        QFETCH(QByteArray, selfie);
        QFETCH(QString, cardType);
        QFETCH(bool, withCard);
        QFETCH(bool, match);
        const QString card = upload(u"alex_r"_s, cardType);
        QList<HttpPart> parts{selfiePart(selfie)};
        if (withCard)
            parts.append(idPart(card));
        const HttpResponse response = sendFace(parts);
        QCOMPARE(response.status, 200);
        const QJsonObject answer = dev.json(response);
        QCOMPARE(answer.value("match").toBool(), match);
        // The confidence has to be a number in a negative answer as well.
        QVERIFY(answer.value("confidence").isDouble());
        // What the submission believes: only a face check against the applicant's own front.
        const QJsonValue recorded = dev.seed().object(Store::faceChecksKey).value(u"alex_r"_s);
        // Only the rows that send the front may leave a record. With the back as the card the
        // answer is no match and the record must be absent, not merely negative.
        if (withCard && cardType == u"id_front")
            QCOMPARE(recorded.toObject().value("passed").toBool(), match);
        else
            QVERIFY(recorded.isUndefined());
    }

    void faceCheckRefusals()
    {
        QCOMPARE(sendFace({idPart(upload(u"alex_r"_s, u"id_front"_s))}).status, 400);
        // A text field named selfie is no file.
        QCOMPARE(sendFace({{u"selfie"_s, verificationJpeg(), {}, {}}}).status, 400);
        // 10 * 1048576 + 1 is one byte over 10 MiB. The bytes are no picture either, yet the
        // answer must be 413 and not a plain mismatch, so size is judged first.
        QCOMPARE(sendFace({selfiePart(QByteArray(10 * 1048576 + 1, 'x'))}).status, 413);
    }

    void applicantUploadsThroughTheDocumentRoute()
    {
        // Sends the form through the real upload route, unlike upload(), which writes to the seed
        // data directly. The token is empty unless a caller passes one.
        const auto uploadForm = [&](const QString &username, const QString &type, const QString &token = {}) {
            HttpRequest request;
            request.method = "POST";
            request.url = QUrl(dev.origin() + u"/api/documents/upload-document"_s);
            request.bearerToken = token;
            request.parts = {HttpPart{u"username"_s, username.toUtf8(), {}, {}}, HttpPart{u"documentType"_s, type.toUtf8(), {}, {}},
                             HttpPart{u"image"_s, verificationJpeg(), u"card.jpg"_s, "image/jpeg"}};
            return QCoro::waitFor(Http::send(std::move(request)));
        };
        const HttpResponse front = uploadForm(u"alex_r"_s, u"id_front"_s);
        const HttpResponse back = uploadForm(u"alex_r"_s, u"id_back"_s);
        QCOMPARE(front.status, 200);
        const QString frontUrl = dev.json(front).value("data").toObject().value("url").toString();
        const QString backUrl = dev.json(back).value("data").toObject().value("url").toString();
        QVERIFY(frontUrl.startsWith(Store::applicantFilesFolder));
        // The addresses returned by the upload route go unchanged into both checks, which ties the
        // three routes together.
        QCOMPARE(dev.json(dev.post(documentPath, documentBody(frontUrl, backUrl))).value("verified"), QJsonValue(true));
        QCOMPARE(dev.json(sendFace({selfiePart(verificationJpeg(480, 640)), idPart(frontUrl)})).value("match"), QJsonValue(true));
        QCOMPARE(dev.seed().object(Store::faceChecksKey).value(u"alex_r"_s).toObject().value("passed"), QJsonValue(true));

        // Without a token, an account's name or another document type is no applicant's upload.
        QCOMPARE(uploadForm(u"demo-driver"_s, u"id_front"_s).status, 401);
        QCOMPARE(uploadForm(u"alex_r"_s, u"license_plate_front"_s).status, 401);
        // The two refused uploads must leave nothing behind, so only the front and back from above
        // are counted.
        QCOMPARE(dev.seed().object(Store::applicantFilesKey).size(), 2);
    }

    void drawnFixturesThroughThePictureCamera()
    {
        // The camera below reads its pictures from this folder, which is deleted when the object
        // goes out of scope, so it is declared before the camera.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QString error;
        QVERIFY2(VerificationFixtures::draw(folder.path(), &error), qPrintable(error));
        for (const char *name : {"id_front.jpg", "id_back.jpg", "license_front.jpg", "license_back.jpg", "selfie.jpg"})
            QVERIFY2(!QImage(folder.filePath(QLatin1String(name))).isNull(), name);

        // The application's picture-file camera over them, and the stand-in's answer.
        qputenv("PENVIRA_DEV_AI_KEY", "run-key-2");
        // The server compares against PENVIRA_DEV_AI_KEY and the application sends PENVIRA_AI_KEY,
        // so both need the same value for an accepted answer.
        qputenv("PENVIRA_AI_KEY", "run-key-2");
        GeminiDocumentDetector::setServiceUrlForTesting(dev.origin());
        std::unique_ptr<Camera> pictures = makeImageFileCamera(folder.path());
        QVERIFY(pictures);
        const CameraList listed = QCoro::waitFor(pictures->availableCameras());
        QVERIFY(!listed.cameras.isEmpty());
        // Declared after the camera and so destroyed before it.
        QObject owner;
        CameraController *controller = pictures->createController(listed.cameras.first(), &owner);
        QVERIFY(controller);
        // The controller has to be initialized before the detector takes a frame from it, and it
        // is released only after the answer has arrived.
        QVERIFY(QCoro::waitFor(controller->initialize()).ok());
        QVERIFY(QCoro::waitFor(GeminiDocumentDetector::detectFace(controller)));
        controller->release();
    }

    void visionStandIn()
    {
        // The server is already running when this is set and the value changes again below, so it
        // has to be looked up while requests are served and not once at start.
        qputenv("PENVIRA_DEV_AI_KEY", "run-key-1");
        GeminiDocumentDetector::setServiceUrlForTesting(dev.origin());
        FakeCameraFrames camera;
        camera.frame.fill(Qt::darkGray);

        // The camera and its frame stay the same for the next two checks; only this key changes,
        // so it alone decides between refusal and acceptance.
        qputenv("PENVIRA_AI_KEY", "wrong-key");
        QVERIFY(!QCoro::waitFor(GeminiDocumentDetector::detectFace(&camera)));
        qputenv("PENVIRA_AI_KEY", "run-key-1");
        QVERIFY(QCoro::waitFor(GeminiDocumentDetector::detectFace(&camera)));
        QVERIFY(QCoro::waitFor(GeminiDocumentDetector::detectDocument(&camera, u"id_front"_s)));
        // Replaces the encoded picture with plain text while the key stays right, so this refusal
        // comes from the picture.
        camera.encoded = "not a picture";
        QVERIFY(!QCoro::waitFor(GeminiDocumentDetector::detectDocument(&camera, u"id_back"_s)));
        // Without the server's key nothing is accepted, whatever the client sends.
        qunsetenv("PENVIRA_DEV_AI_KEY");
        // Removes the broken bytes again, so that the last refusal is due to the missing server
        // key and not to the picture.
        camera.encoded.clear();
        QVERIFY(!QCoro::waitFor(GeminiDocumentDetector::detectFace(&camera)));
    }
};

QTEST_MAIN(TestDevServerVerification)
#include "tst_devserver_verification.moc"
