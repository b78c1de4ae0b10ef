// The development server's driver profile changes: the document store (what it takes, judged by
// content, and under which name it keeps it), the profile update with its document addresses,
// and the profile photo's upload and removal; each refused for another driver's name or id and
// without a token.
#include "core/net/http_client.h"
#include "shared/services/document_upload.h"
#include "support/dev_server_fixture.h"
#include "support/test_images.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QRegularExpression>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Filled with one colour so that the pixels are defined and the encoded bytes can be compared
// after a round trip through the store.
QByteArray jpegPicture()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    return imageFileBytes(image, "JPEG");
}

// A stub with the PDF header and trailer but no pages. That is enough for the document store, and
// it doubles as a file that the photo upload must refuse.
const QByteArray pdfDocument = "%PDF-1.4\n1 0 obj << >> endobj\ntrailer << >>\n%%EOF\n";

} // namespace

// Two helpers send multipart uploads, one for documents and one for the photo, and storedProfile()
// reads back what the server kept. The refusal tests compare the stored state before and after, so
// a request that is answered with an error but still writes something fails too.
class TestDevServerDriverProfileEdit : public QObject {
    Q_OBJECT

private:
    DevServerFixture dev;
    QString driverToken;

    // The defaults make up an upload that is accepted, so a test changes only the field it is
    // about. refusedDocuments() fills the struct by position, so the sequence of the fields
    // matters.
    struct Form {
        QString username = u"demo-driver"_s;
        QString documentType = u"front_id"_s;
        QByteArray data = jpegPicture();
        QString fileField = u"image"_s;
        // A path instead of a plain name, so that the tests can check that nothing of it gets into
        // the stored address.
        QString fileName = u"../../etc/passwd"_s;
    };

    HttpResponse uploadDocument(const Form &form, const QString &token)
    {
        HttpRequest request;
        request.method = "POST";
        request.url = QUrl(dev.origin() + u"/api/documents/upload-document"_s);
        request.bearerToken = token;
        // The type is given as image/jpeg for PNG, PDF and all the refused files as well; what the
        // server makes of them therefore comes from the bytes.
        request.parts = {HttpPart{u"username"_s, form.username.toUtf8(), {}, {}},
                         HttpPart{u"documentType"_s, form.documentType.toUtf8(), {}, {}},
                         HttpPart{form.fileField, form.data, form.fileName, "image/jpeg"}};
        return QCoro::waitFor(Http::send(request));
    }

    HttpResponse uploadPhoto(const QString &userId, const QByteArray &data, const QString &token)
    {
        HttpRequest request;
        request.method = "POST";
        request.url = QUrl(dev.origin() + u"/api/rovento/profile-image"_s);
        request.bearerToken = token;
        // As with the documents, the declared type stays the same (image/png) whatever the data,
        // and the file name carries a path.
        request.parts = {HttpPart{u"userId"_s, userId.toUtf8(), {}, {}},
                         HttpPart{u"profileImage"_s, data, u"/tmp/../profile.png"_s, "image/png"}};
        return QCoro::waitFor(Http::send(request));
    }

    // Signs the read with the named driver's own token and not the one under test, so it also
    // works after requests sent without a token or refused.
    QJsonObject storedProfile(const QString &username = u"demo-driver"_s)
    {
        const HttpResponse reply = dev.get(u"/api/rovento/profile/"_s + username, dev.tokenOf(username));
        // Wrapped in a lambda because a failing QCOMPARE returns without a value, which a function
        // with a result cannot do.
        [&] { QCOMPARE(reply.status, 200); }();
        return dev.json(reply).value("user"_L1).toObject();
    }

    // Puts a valid document into the store as demo-driver and returns its address, for tests that
    // need an address the profile update will take.
    QString uploadedDocumentUrl(const QString &type = u"front_id"_s)
    {
        Form form;
        form.documentType = type;
        const HttpResponse reply = uploadDocument(form, driverToken);
        [&] { QCOMPARE(reply.status, 200); }();
        return dev.json(reply).value("data"_L1).toObject().value("url"_L1).toString();
    }

private slots:
    void init()
    {
        QVERIFY2(dev.start({.resetApiConfig = true}), qPrintable(dev.errorString()));
        driverToken = dev.signIn(u"demo-driver"_s);
    }
    // No page state is created in this class, so there are no loads to wait for after the server
    // has stopped.
    void cleanup() { dev.stop(); }

    // One row for each kind of file the store takes, with the content type it must be served
    // under.
    void documentsAreKeptUnderANameOfTheirOwn_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("contentType");
        QTest::newRow("JPEG") << jpegPicture() << QByteArray("image/jpeg");
        QTest::newRow("PNG") << pngBytes() << QByteArray("image/png");
        QTest::newRow("PDF") << pdfDocument << QByteArray("application/pdf");
    }
    void documentsAreKeptUnderANameOfTheirOwn()
    {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, contentType);
        Form form;
        form.data = data;
        const HttpResponse reply = uploadDocument(form, driverToken);
        QCOMPARE(reply.status, 200);
        const QString url = dev.json(reply).value("data"_L1).toObject().value("url"_L1).toString();
        // The kept name starts with the driver's id and the document type, with the underscore
        // turned into a hyphen: driver 2 and front_id give "2-front-id-".
        QVERIFY(url.startsWith(u"/uploads/driver-files/2-front-id-"_s));
        QVERIFY(!url.contains(u"passwd"_s) && !url.contains(u".."_s));
        // Served without a token, so its name is what another driver would have to guess.
        QVERIFY2(QRegularExpression(u"^/uploads/driver-files/2-front-id-[0-9a-f]{32}\\.(jpg|png|pdf)$"_s).match(url).hasMatch(),
                 qPrintable(url));
        const HttpResponse stored = dev.get(url);
        QCOMPARE(stored.status, 200);
        // The upload claimed image/jpeg in all three rows, so the PNG and PDF rows pass only if
        // the served type follows the content.
        QCOMPARE(stored.header("Content-Type"), contentType);
        // The file has to come back byte for byte: the store must not encode pictures anew.
        QCOMPARE(stored.body, data);
        // Two uploads of the same picture get two names.
        QVERIFY(uploadedDocumentUrl() != url);
        // %2F is an encoded slash, so once decoded the name would lead to auth.json one folder up.
        // The answer must be 404, as for a file that is not there.
        QCOMPARE(dev.get(u"/uploads/driver-files/..%2Fauth.json"_s).status, 404);
    }

    // Each row differs from a valid upload in one respect. The token column matters only as empty
    // or not: the test sends demo-driver's token for any text in it.
    void refusedDocuments_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("documentType");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("fileField");
        QTest::addColumn<int>("status");
        const QString own = u"demo-driver"_s;
        const QString front = u"front_id"_s;
        const QString image = u"image"_s;
        QTest::newRow("no token") << QString() << own << front << jpegPicture() << image << 401;
        QTest::newRow("another driver's name") << own << u"demo-driver-2fa"_s << front << jpegPicture() << image << 403;
        QTest::newRow("another driver's id") << own << u"6"_s << front << jpegPicture() << image << 403;
        QTest::newRow("nobody named") << own << QString() << front << jpegPicture() << image << 400;
        QTest::newRow("unknown type") << own << own << u"../front"_s << jpegPicture() << image << 400;
        // The picture is valid but arrives in a part called "picture" instead of "image", which
        // counts as no file at all.
        QTest::newRow("no file part") << own << own << front << jpegPicture() << u"picture"_s << 400;
        QTest::newRow("SVG") << own << own << front << QByteArray("<svg xmlns='http://www.w3.org/2000/svg'/>") << image << 415;
        QTest::newRow("GIF") << own << own << front << QByteArray("GIF89a\x01\x00\x01\x00") << image << 415;
        // The PNG signature has eight bytes and only four of them are here, so a check that stops
        // at the letters PNG would let this through.
        QTest::newRow("a PNG signature cut short") << own << own << front << QByteArray("\x89PNG") << image << 415;
        // A real JPEG followed by 10 * 1048576 = 10485760 zero bytes. The total is over the limit
        // by the size of the picture, and the start is still valid, so the size is the only ground
        // for refusal.
        QTest::newRow("over 10 MB") << own << own << front << jpegPicture() + QByteArray(10 * 1048576, '\0') << image << 413;
    }
    void refusedDocuments()
    {
        QFETCH(QString, token);
        QFETCH(QString, username);
        QFETCH(QString, documentType);
        QFETCH(QByteArray, data);
        QFETCH(QString, fileField);
        QFETCH(int, status);
        Form form{username, documentType, data, fileField, u"a.jpg"_s};
        const QString bearer = token.isEmpty() ? QString() : driverToken;
        // Counts the entries in the server's record of driver files. The same number after the
        // request shows that a refused file leaves no entry behind.
        const qsizetype before = dev.seed().object(u"driverFiles"_s).size();
        const HttpResponse reply = uploadDocument(form, bearer);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.jsonObject()->value("success"_L1), QJsonValue(false));
        QCOMPARE(dev.seed().object(u"driverFiles"_s).size(), before);
    }

    // The caller travels through the table as an int and is cast back to the enum in the test.
    // Each caller is paired with a document type of its own.
    void theClientUploadsForEachCaller_data()
    {
        QTest::addColumn<int>("caller");
        QTest::addColumn<QString>("documentType");
        QTest::newRow("profile editor") << int(DocumentUpload::Caller::profileEditor) << u"back_license"_s;
        QTest::newRow("vehicle wizard") << int(DocumentUpload::Caller::vehicleWizard) << u"insurance_proof"_s;
        QTest::newRow("registration") << int(DocumentUpload::Caller::registration) << u"id_front"_s;
    }
    void theClientUploadsForEachCaller()
    {
        QFETCH(int, caller);
        QFETCH(QString, documentType);
        // A picture neither JPEG nor PNG goes up as JPEG: the store takes JPEG, PNG and PDF only.
        QImage other(6, 6, QImage::Format_ARGB32);
        other.fill(Qt::green);
        const QByteArray bitmap = imageFileBytes(other, "BMP");
        // Makes sure that the test data really is a bitmap; if the encoder had written something
        // else, the conversion would not be put to the test.
        QVERIFY(bitmap.startsWith("BM"));
        DocumentUpload::Upload upload{DocumentUpload::Caller(caller), documentType, u"demo-driver"_s, bitmap, driverToken};
        const DocumentUpload::Result result = QCoro::waitFor(DocumentUpload::upload(std::move(upload)));
        // On failure the message gives the failure kind and the HTTP status as numbers, which
        // tells a refusal by the server from a problem before it.
        QVERIFY2(result.ok(), qPrintable(QString::number(int(result.failure)) + u' ' + QString::number(result.status)));
        // The store goes by content, so being served as image/jpeg shows that the client converted
        // the bitmap before sending it and did not just rename it.
        QCOMPARE(dev.get(result.url).header("Content-Type"), QByteArray("image/jpeg"));
        const FakeRequest sent = dev.server().requests("POST", u"/api/documents/upload-document"_s).last();
        // Part 2 is the file, after two other parts. Its name is built from the document type, for
        // example back_license.jpg, and its ending matches the converted format.
        QCOMPARE(sent.parts().at(2).fileName, documentType + u".jpg"_s);
    }

    void profileChangesAreStoredAndAnswered()
    {
        // The document must be uploaded first: the update takes only addresses that the store
        // holds for this driver, as the refusal tests show.
        const QString front = uploadedDocumentUrl();
        const QJsonObject change{
            {u"userId"_s, u"demo-driver"_s},
            {u"firstName"_s, u"Dario"_s},
            {u"lastName"_s, u"Neu"_s},
            {u"email"_s, u"driver@demo.penvira.test"_s},
            {u"phone"_s, u"+4930123"_s},
            {u"dateOfBirth"_s, u"15.05.1990"_s},
            {u"address"_s, QJsonObject{{u"street"_s, u"Ringstraße"_s}, {u"streetNumber"_s, u"7a"_s}, {u"city"_s, u"Berlin"_s},
                                       {u"zipCode"_s, u"10115"_s}, {u"country"_s, u"Germany"_s}}},
            {u"front_id_image_url"_s, front},
        };
        const HttpResponse reply = dev.sendJson("PATCH", u"/api/driver/update-profile"_s, driverToken, change);
        QCOMPARE(reply.status, 200);
        const QJsonObject data = dev.json(reply).value("data"_L1).toObject();
        // The answer uses the names of the request, such as lastName and a nested address with
        // streetNumber.
        QCOMPARE(data.value("lastName"_L1).toString(), u"Neu"_s);
        QCOMPARE(data.value("address"_L1).toObject().value("streetNumber"_L1).toString(), u"7a"_s);
        QCOMPARE(data.value("front_id_image_url"_L1).toString(), front);
        // What the change does not name stays as stored.
        QCOMPARE(data.value("back_id_image_url"_L1).toString(), u"/uploads/driver-files/2-back-id-seed.png"_s);
        // Read again through the profile path, which has names of its own: last_name, and the
        // address laid out flat as street and street_number. This checks that the change was
        // stored and not merely echoed.
        const QJsonObject profile = storedProfile();
        QCOMPARE(profile.value("last_name"_L1).toString(), u"Neu"_s);
        QCOMPARE(profile.value("street"_L1).toString(), u"Ringstraße"_s);
        QCOMPARE(profile.value("street_number"_L1).toString(), u"7a"_s);
        QCOMPARE(profile.value("date_of_birth"_L1).toString(), u"15.05.1990"_s);
        // The same address given whole is still one of the driver's documents.
        QCOMPARE(dev.sendJson("PATCH", u"/api/driver/update-profile"_s, driverToken,
                              QJsonObject{{u"userId"_s, 2}, {u"front_id_image_url"_s, dev.origin() + front}})
                     .status,
                 200);
    }

    // All rows but the first are sent with demo-driver's token. The status separates a body that
    // is malformed or names nobody (400) from one that reaches for something that is not the
    // driver's (403).
    void refusedProfileChanges_data()
    {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("status");
        QTest::newRow("no token") << QJsonObject{{u"userId"_s, u"demo-driver"_s}, {u"lastName"_s, u"X"_s}} << false << 401;
        QTest::newRow("another driver") << QJsonObject{{u"userId"_s, u"demo-driver-2fa"_s}, {u"lastName"_s, u"X"_s}} << true << 403;
        QTest::newRow("another id") << QJsonObject{{u"userId"_s, 6}, {u"lastName"_s, u"X"_s}} << true << 403;
        QTest::newRow("nobody") << QJsonObject{{u"lastName"_s, u"X"_s}} << true << 400;
        // A wrong JSON type is refused, not converted: 5 does not become the text "5".
        QTest::newRow("a number for a name") << QJsonObject{{u"userId"_s, u"demo-driver"_s}, {u"lastName"_s, 5}} << true << 400;
        QTest::newRow("an address as text") << QJsonObject{{u"userId"_s, u"demo-driver"_s}, {u"address"_s, u"Ring 7"_s}} << true << 400;
        QTest::newRow("a document elsewhere")
            << QJsonObject{{u"userId"_s, u"demo-driver"_s}, {u"back_id_image_url"_s, u"https://elsewhere.test/x.jpg"_s}} << true << 403;
        // The path has the right folder, the right driver id and a likely name, but no such upload
        // was made. The update must look the address up and not just judge its form.
        QTest::newRow("an unknown stored name")
            << QJsonObject{{u"userId"_s, u"demo-driver"_s}, {u"back_id_image_url"_s, u"/uploads/driver-files/2-front-id-99.jpg"_s}} << true << 403;
    }
    void refusedProfileChanges()
    {
        QFETCH(QJsonObject, body);
        QFETCH(bool, signedIn);
        QFETCH(int, status);
        const QJsonObject before = storedProfile();
        QCOMPARE(dev.sendJson("PATCH", u"/api/driver/update-profile"_s, signedIn ? driverToken : QString(), body).status, status);
        // Compares the whole profile object, so a field that was written before the refusal would
        // show up even if the test does not know its name.
        QCOMPARE(storedProfile(), before);
    }

    // The file is really in the store, but another driver put it there. Checking that upload for
    // 200 first makes sure that the 403 later is about whose document it is and not about a
    // missing file.
    void anotherDriversDocumentIsRefused()
    {
        Form form;
        form.username = u"demo-driver-2fa"_s;
        const HttpResponse theirs = uploadDocument(form, dev.tokenOf(u"demo-driver-2fa"_s));
        QCOMPARE(theirs.status, 200);
        const QString url = dev.json(theirs).value("data"_L1).toObject().value("url"_L1).toString();
        QCOMPARE(dev.sendJson("PATCH", u"/api/driver/update-profile"_s, driverToken,
                              QJsonObject{{u"userId"_s, u"demo-driver"_s}, {u"license_back_image_url"_s, url}})
                     .status,
                 403);
    }

    // Follows one photo through upload, an attempt to use it as an identity document, and removal.
    // The upload names the driver by user name and the removal by the number 2; both are accepted
    // for the same account.
    void profilePhotoUploadAndRemoval()
    {
        const HttpResponse reply = uploadPhoto(u"demo-driver"_s, pngBytes(), driverToken);
        QCOMPARE(reply.status, 200);
        const QString url = dev.json(reply).value("imageUrl"_L1).toString();
        QVERIFY(url.startsWith(u"/uploads/driver-files/2-photo-"_s));
        // The ending follows the content, which is a PNG here, and the photo must come back
        // unchanged from its address.
        QVERIFY(url.endsWith(u".png"_s));
        QCOMPARE(dev.get(url).body, pngBytes());
        // A photo is no document of the profile.
        QCOMPARE(dev.sendJson("PATCH", u"/api/driver/update-profile"_s, driverToken,
                              QJsonObject{{u"userId"_s, u"demo-driver"_s}, {u"front_id_image_url"_s, url}})
                     .status,
                 403);
        // The refused update just above must not have touched the photo that is on the profile.
        QCOMPARE(storedProfile().value("profile_image"_L1).toString(), url);

        QCOMPARE(dev.sendJson("DELETE", u"/api/rovento/profile-image"_s, driverToken, QJsonObject{{u"userId"_s, 2}}).status, 200);
        // toString() gives an empty string for null and for a missing key alike, so the check
        // holds whichever way the server clears the field.
        QCOMPARE(storedProfile().value("profile_image"_L1).toString(), QString());
    }

    // The photo takes fewer kinds of file than the document store: a PDF is accepted there but
    // gets 415 here.
    void refusedProfilePhotos_data()
    {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("status");
        QTest::newRow("no token") << u"demo-driver"_s << pngBytes() << false << 401;
        QTest::newRow("another driver") << u"demo-driver-2fa"_s << pngBytes() << true << 403;
        QTest::newRow("nobody") << QString() << pngBytes() << true << 400;
        QTest::newRow("a PDF") << u"demo-driver"_s << pdfDocument << true << 415;
        QTest::newRow("SVG") << u"demo-driver"_s << QByteArray("<svg/>") << true << 415;
        QTest::newRow("GIF") << u"demo-driver"_s << QByteArray("GIF89a\x01\x00\x01\x00") << true << 415;
        // The limit is half of that for documents: a valid PNG plus 5 * 1048576 = 5242880 zero
        // bytes is just over it, so 413 is due to the size alone.
        QTest::newRow("over 5 MB") << u"demo-driver"_s << pngBytes() + QByteArray(5 * 1048576, '\0') << true << 413;
    }
    void refusedProfilePhotos()
    {
        QFETCH(QString, userId);
        QFETCH(QByteArray, data);
        QFETCH(bool, signedIn);
        QFETCH(int, status);
        // Taken before the request and compared afterwards, so a refused photo must leave the
        // profile exactly as it was.
        const QJsonObject before = storedProfile();
        QCOMPARE(uploadPhoto(userId, data, signedIn ? driverToken : QString()).status, status);
        QCOMPARE(storedProfile(), before);
    }

    // Removal has the same three refusals as the upload: 401 without a token, 403 for the other
    // driver's id 6, and 400 when the body names nobody. A missing id is not taken to mean the
    // signed-in driver.
    void photoRemovalNeedsTheDriversOwnId()
    {
        QCOMPARE(dev.sendJson("DELETE", u"/api/rovento/profile-image"_s, {}, QJsonObject{{u"userId"_s, 2}}).status, 401);
        QCOMPARE(dev.sendJson("DELETE", u"/api/rovento/profile-image"_s, driverToken, QJsonObject{{u"userId"_s, 6}}).status, 403);
        QCOMPARE(dev.sendJson("DELETE", u"/api/rovento/profile-image"_s, driverToken, QJsonObject{}).status, 400);
    }
};

QTEST_MAIN(TestDevServerDriverProfileEdit)
#include "tst_devserver_driver_profile_edit.moc"
