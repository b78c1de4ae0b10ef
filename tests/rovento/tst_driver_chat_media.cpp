// The media of the driver's chat messages: where a picture is fetched from (old hosts and flat
// upload paths moved onto the backend and the buckets, in order, without repetitions), where a
// document opens, the bubble's time in local time and its order tag, the attachment rules
// (content types, the 10 MiB limit and the PDF name check), saving a picture (only bytes that
// are a picture, in the pictures folder, trying the addresses one after another) and the image
// body's states against the fake server.
#include "config/api_config.h"
#include "modules/rovento/messages/chat_attachments.h"
#include "platform/app_directories.h"
#include "shared/media/remote_image_cache.h"
#include "shared/messages/chat_media.h"
#include "shared/messages/chat_media_rules.h"
#include "shared/messages/chat_message_bubble.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/task_result.h"
#include "support/test_images.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <ctime>

using namespace Qt::Literals::StringLiterals;

namespace {

// Runs the chat media rules as tables of message JSON and expected result, then runs photo naming,
// saving and the image body as real operations. The tables call ChatMediaRules and ChatAttachments
// directly and need no network. The saving and image body tests start their own FakeServer and
// point ApiConfig at its origin before asking for anything, because server paths are resolved
// against that base. The base address and the pictures folder are shared process-wide settings, so
// init() sets the base afresh and cleanup() takes both back. The expected times also rest on the
// time zone set once in initTestCase().
const QString testBase = u"https://api.test"_s;
const QString uploadsBucket = u"https://storage.penvira.example/penvira-uploads"_s;
const QString businessBucket = u"https://storage.penvira.example/penvira-business-uploads"_s;
const QString fallbackBase = u"https://api.penvira.example"_s;

// Goes through the same JSON parsing as a server message, so a table row can leave a field out or
// give it blank and the rules see what a parsed record makes of that.
MessageRecord messageWith(QJsonObject object)
{
    return MessageRecord::fromJson(object);
}

// The full list for a file in the chat folder, in the order it must be tried: both buckets, then
// the configured backend, then the fallback host. The two path forms swap places between the
// hosts: the configured backend is asked under /backend/uploads first, the fallback host under
// /uploads first. Tests compare whole lists, so moving an entry here changes what they demand.
QStringList attachmentCandidates(const QString &name)
{
    return {uploadsBucket + u"/chat-attachments/"_s + name, businessBucket + u"/chat-attachments/"_s + name,
            testBase + u"/backend/uploads/chat-attachments/"_s + name, testBase + u"/uploads/chat-attachments/"_s + name,
            fallbackBase + u"/uploads/chat-attachments/"_s + name,
            fallbackBase + u"/backend/uploads/chat-attachments/"_s + name};
}

} // namespace

class TestDriverChatMedia : public QObject {
    Q_OBJECT

private:
    // Replaced by a fresh install before each test, so settings made on the fakes in one test
    // don't reach the next.
    FakePlatform fakes;

private slots:
    void initTestCase()
    {
        // The bubble times are expected in New York time, which is UTC-4 on the May dates used
        // below. tzset() makes the C library take up the changed variable; without a fixed zone
        // the expected hours would depend on the machine running the tests.
        qputenv("TZ", "America/New_York");
        tzset();
    }
    void init()
    {
        fakes = FakePlatform::install();
        // The reset comes first, as it would otherwise be free to drop the base address set on the
        // next line.
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(testBase);
    }
    void cleanup()
    {
        // An empty path takes back the folder a saving test set. Those folders are temporary and
        // are gone once their test returns, so the setting must not outlive it.
        AppDirectories::setPicturesForTesting({});
        ApiConfig::resetForTesting();
    }

    void imageCandidates_data()
    {
        QTest::addColumn<QJsonObject>("message");
        QTest::addColumn<QStringList>("candidates");
        QTest::newRow("chat attachment on the backend")
            << QJsonObject{{"message_type", "image"}, {"file_url", testBase + "/uploads/chat-attachments/a.jpg"}}
            << attachmentCandidates(u"a.jpg"_s);
        // The flat path is put under the backend and moved into the chat folder: the flat
        // address itself is never tried.
        QTest::newRow("flat server path")
            << QJsonObject{{"message_type", "image"}, {"file_url", "/uploads/abc.jpg"}} << attachmentCandidates(u"abc.jpg"_s);
        // Two rules in a row: "uploads/z.jpg" gets its slash, which makes it the flat path
        // /uploads/z.jpg, and that is then moved into the chat folder like the row above.
        QTest::newRow("path without its slash joined with one")
            << QJsonObject{{"message_type", "image"}, {"file_url", "uploads/z.jpg"}} << attachmentCandidates(u"z.jpg"_s);
        QTest::newRow("retired server")
            << QJsonObject{{"message_type", "image"},
                           {"file_url", "https://old-api.penvira.example/uploads/chat-attachments/x.jpg"}}
            << attachmentCandidates(u"x.jpg"_s);
        // Only the host is exchanged here. With no upload folder in the path there is nothing to
        // look for in the buckets, so a single address is left, and "?size=2" is not carried over.
        QTest::newRow("old development host without an upload folder, query dropped")
            << QJsonObject{{"message_type", "image"}, {"file_url", "http://localhost:3000/images/p.png?size=2"}}
            << QStringList{testBase + u"/images/p.png"_s};
        // An address already in the backend form gives four candidates, not six: the fallback host
        // is not added, and the plain /uploads form comes before the /backend one, the reverse of
        // attachmentCandidates().
        QTest::newRow("backend path")
            << QJsonObject{{"message_type", "image"}, {"file_url", testBase + "/backend/uploads/chat-attachments/y.jpg"}}
            << QStringList{uploadsBucket + u"/chat-attachments/y.jpg"_s, businessBucket + u"/chat-attachments/y.jpg"_s,
                           testBase + u"/uploads/chat-attachments/y.jpg"_s,
                           testBase + u"/backend/uploads/chat-attachments/y.jpg"_s};
        // There is no file_url at all, so the address has to be cut out of the message text, after
        // the emoji and the "Image:" label.
        QTest::newRow("address in the text after its label")
            << QJsonObject{{"message_type", "image"},
                           {"message_text", "📷 Image: " + testBase + "/uploads/chat-attachments/c.jpg"}}
            << attachmentCandidates(u"c.jpg"_s);
        QTest::newRow("labelled file_url")
            << QJsonObject{{"message_type", "image"},
                           {"file_url", "🖼️ Image: " + testBase + "/uploads/chat-attachments/d.jpg"}}
            << attachmentCandidates(u"d.jpg"_s);
        // A bucket address is taken as final: no second bucket, no backend form and no move into
        // the chat folder, although its folder is "products".
        QTest::newRow("storage address alone")
            << QJsonObject{{"message_type", "image"}, {"file_url", uploadsBucket + "/products/q.png"}}
            << QStringList{uploadsBucket + u"/products/q.png"_s};
        QTest::newRow("no address") << QJsonObject{{"message_type", "image"}, {"message_text", "hello"}} << QStringList();
        // Two spaces count as no address. Joined to the base like a server path, they would give a
        // candidate that can't lead to a picture.
        QTest::newRow("blank file_url") << QJsonObject{{"message_type", "image"}, {"file_url", "  "}} << QStringList();
    }
    void imageCandidates()
    {
        QFETCH(QJsonObject, message);
        QFETCH(QStringList, candidates);
        // Comparing the lists as a whole checks order and length too, so a repeated address fails
        // the row just as a missing one does.
        QCOMPARE(ChatMediaRules::imageCandidates(messageWith(message)), candidates);
    }

    // An address that only names an old host is a server path when it is not absolute; an
    // absolute one without a path to move stays where it points.
    void legacyImageAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("rewritten");
        QTest::newRow("server path naming an old host") << u"}localhost:3000/p.png"_s << testBase + u"/}localhost:3000/p.png"_s;
        QTest::newRow("old host without a path") << u"http://192.168.1.1"_s << u"http://192.168.1.1"_s;
        QTest::newRow("old host with a path") << u"http://192.168.1.1/img/p.png"_s << testBase + u"/img/p.png"_s;
        QTest::newRow("another host") << u"https://h.test/p.png"_s << u"https://h.test/p.png"_s;
    }
    void legacyImageAddresses()
    {
        QFETCH(QString, address);
        // QTEST fetches the "rewritten" column itself, which is why only the address is fetched
        // above.
        QTEST(ChatMediaRules::legacyImageAddress(address), "rewritten");
    }

    void normalizesFlatUploads_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("flat path") << u"/uploads/a.jpg"_s << u"/uploads/chat-attachments/a.jpg"_s;
        QTest::newRow("chat folder kept") << u"/uploads/chat-images/a.jpg"_s << u"/uploads/chat-images/a.jpg"_s;
        QTest::newRow("deeper path kept") << u"/uploads/users/a.jpg"_s << u"/uploads/users/a.jpg"_s;
        // Only the path changes: port 8443 and "?v=2" must come through, as a rebuilt address
        // could easily lose either.
        QTest::newRow("absolute flat path, query kept")
            << u"https://h.test:8443/uploads/a.jpg?v=2"_s << u"https://h.test:8443/uploads/chat-attachments/a.jpg?v=2"_s;
        // "files" stands directly below /uploads, just where a flat file name would, so by
        // position alone it would become /uploads/chat-attachments/files. It has to be recognised
        // as a folder name and left.
        QTest::newRow("files folder kept") << u"https://h.test/uploads/files"_s << u"https://h.test/uploads/files"_s;
        QTest::newRow("other path") << u"https://h.test/media/a.jpg"_s << u"https://h.test/media/a.jpg"_s;
    }
    void normalizesFlatUploads()
    {
        QFETCH(QString, address);
        QFETCH(QString, normalized);
        QCOMPARE(ChatMediaRules::_normalizeLegacyChatFileUrl(address), normalized);
    }

    void pdfAddresses_data()
    {
        QTest::addColumn<QJsonObject>("message");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("title");
        QTest::newRow("on the backend")
            << QJsonObject{{"file_url", testBase + "/uploads/files/d.pdf"}, {"file_name", "Invoice.pdf"}}
            << testBase + u"/uploads/files/d.pdf"_s << u"Invoice.pdf"_s;
        // The old address is moved to the backend with its port dropped. The message has no
        // file_name, so the title falls back to "Document.pdf"; it is not taken from the "d.pdf"
        // in the address.
        QTest::newRow("old network host")
            << QJsonObject{{"file_url", "http://192.168.1.20:3000/uploads/chat-attachments/d.pdf"}}
            << testBase + u"/uploads/chat-attachments/d.pdf"_s << u"Document.pdf"_s;
        QTest::newRow("server path") << QJsonObject{{"file_url", "/uploads/files/e.pdf"}}
                                     << testBase + u"/uploads/files/e.pdf"_s << u"Document.pdf"_s;
        // A document's flat path stays flat: /uploads/f.pdf is opened as it stands, where
        // imageCandidates() would have moved a picture into the chat folder. A document gets one
        // address, not a list to try.
        QTest::newRow("labelled") << QJsonObject{{"file_url", "📄 PDF: " + testBase + "/uploads/f.pdf"}}
                                  << testBase + u"/uploads/f.pdf"_s << u"Document.pdf"_s;
        QTest::newRow("none") << QJsonObject{{"message_text", "no link"}} << QString() << u"Document.pdf"_s;
    }
    void pdfAddresses()
    {
        QFETCH(QJsonObject, message);
        QFETCH(QString, address);
        QFETCH(QString, title);
        QCOMPARE(ChatMediaRules::pdfAddress(messageWith(message)), address);
        QCOMPARE(ChatMediaRules::pdfTitle(messageWith(message)), title);
    }

    void bubbleTimesAreLocal_data()
    {
        QTest::addColumn<QJsonValue>("written");
        QTest::addColumn<QString>("shown");
        // 07:05 UTC less four hours is 03:05.
        QTest::newRow("UTC text") << QJsonValue(u"2024-05-01T07:05:00Z"_s) << u"03:05"_s;
        // 07:05:30 at +02:00 is 05:05:30 UTC, which is 01:05 in New York. Seconds and the fraction
        // are cut off, not rounded.
        QTest::newRow("offset and fraction") << QJsonValue(u"2024-05-01T07:05:30.250+02:00"_s) << u"01:05"_s;
        // Text without a zone is already local and must not be shifted; reading it as UTC would
        // show 03:05.
        QTest::newRow("local text") << QJsonValue(u"2024-05-01T07:05:00"_s) << u"07:05"_s;
        // 1714547100000 ms is 2024-05-01 07:05 UTC, the same moment as the first row, so a number
        // and a text must show alike.
        QTest::newRow("epoch milliseconds") << QJsonValue(1714547100000.0) << u"03:05"_s;
        QTest::newRow("not a time") << QJsonValue(u"yesterday"_s) << QString();
        QTest::newRow("absent") << QJsonValue() << QString();
    }
    void bubbleTimesAreLocal()
    {
        QFETCH(QJsonValue, written);
        QFETCH(QString, shown);
        QJsonObject object{{"message_text", "hi"}};
        // A default QJsonValue is null, and for it the key is left out altogether, so the "absent"
        // row tests a missing field and not one holding null.
        if (!written.isNull())
            object.insert(u"created_at"_s, written);
        QCOMPARE(ChatMediaRules::bubbleTime(messageWith(object)), shown);
    }

    void orderTags_data()
    {
        QTest::addColumn<QJsonValue>("orderId");
        QTest::addColumn<QString>("tag");
        QTest::newRow("number") << QJsonValue(1042) << u"1042"_s;
        QTest::newRow("text") << QJsonValue(u"77"_s) << u"77"_s;
        // Zero stands for "no order" both as a number and as text, so neither may put a "0" tag on
        // the bubble.
        QTest::newRow("zero") << QJsonValue(0) << QString();
        QTest::newRow("zero as text") << QJsonValue(u"0"_s) << QString();
        QTest::newRow("absent") << QJsonValue() << QString();
    }
    void orderTags()
    {
        QFETCH(QJsonValue, orderId);
        QFETCH(QString, tag);
        QJsonObject object{{"message_text", "hi"}};
        if (!orderId.isNull())
            object.insert(u"order_id"_s, orderId);
        // A missing tag is turned into an empty string, so one column can describe both outcomes.
        // An empty tag and no tag therefore count as equal here.
        QCOMPARE(ChatMediaRules::orderTag(messageWith(object)).value_or(QString()), tag);
    }

    void contentTypes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("type");
        QTest::newRow("jpg") << u"image"_s << u"a.JPG"_s << QByteArray("image/jpeg");
        QTest::newRow("jpeg") << u"image"_s << u"a.jpeg"_s << QByteArray("image/jpeg");
        QTest::newRow("png") << u"image"_s << u"a.Png"_s << QByteArray("image/png");
        QTest::newRow("webp") << u"image"_s << u"a.webp"_s << QByteArray("image/webp");
        QTest::newRow("heic sent as jpeg") << u"image"_s << u"photo.HEIC"_s << QByteArray("image/jpeg");
        // The kind decides before the name does: for "pdf" the .png ending is ignored, while for
        // "image" the ending picks the type without regard to case.
        QTest::newRow("pdf whatever its name") << u"pdf"_s << u"scan.png"_s << QByteArray("application/pdf");
    }
    void contentTypes()
    {
        QFETCH(QString, kind);
        QFETCH(QString, fileName);
        QFETCH(QByteArray, type);
        QCOMPARE(ChatAttachments::contentType(kind, fileName), type);
    }

    void pdfChecks_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("refusal");
        // The limit itself is allowed: 10,485,760 bytes pass and 10,485,761 are refused.
        const qint64 limit = 10LL * 1024 * 1024;
        QTest::newRow("at the limit") << u"a.pdf"_s << limit << int(ChatAttachments::Refusal::none);
        QTest::newRow("one byte past") << u"a.pdf"_s << limit + 1 << int(ChatAttachments::Refusal::tooLarge);
        QTest::newRow("capitals") << u"REPORT.PDF"_s << qint64(10) << int(ChatAttachments::Refusal::none);
        QTest::newRow("pdf.txt") << u"a.pdf.txt"_s << qint64(10) << int(ChatAttachments::Refusal::notPdf);
        // Both checks would refuse this file, and the row fixes which reason is given: the size is
        // judged first, so the answer is tooLarge and not notPdf.
        QTest::newRow("size before name") << u"a.doc"_s << limit + 1 << int(ChatAttachments::Refusal::tooLarge);
    }
    void pdfChecks()
    {
        QFETCH(QString, fileName);
        QFETCH(qint64, size);
        QFETCH(int, refusal);
        QCOMPARE(int(ChatAttachments::checkPdf(fileName, size)), refusal);
    }

    void photoNamesFollowTheFormat()
    {
        // Only bytes and a number go in, so the ending has to come from the image data: PNG bytes
        // with 5 give photo_5.png, JPEG bytes with 6 give photo_6.jpg.
        QCOMPARE(ChatAttachments::photo(pngBytes(), 5).fileName, u"photo_5.png"_s);
        QCOMPARE(ChatAttachments::photo(imageFileBytes(QImage(4, 4, QImage::Format_RGB32), "JPEG"), 6).fileName,
                 u"photo_6.jpg"_s);
    }

    // Saving tries the addresses one after another and writes only a picture.
    void savesTheFirstPicture()
    {
        FakeServer server;
        ApiConfig::setBaseUrlForTesting(server.origin());
        // Three kinds of answer in turn: an error status, a 200 whose body is a web page, and a
        // real picture. The second shows that a good status alone is not enough to save the bytes.
        server.on("GET", "/missing.jpg").reply(404);
        server.on("GET", "/page.jpg").replyRaw(200, "<html>not here</html>", "text/html");
        const QByteArray png = pngBytes(8);
        server.on("GET", "/found.png").replyRaw(200, png, "image/png");
        QTemporaryDir folder;
        AppDirectories::setPicturesForTesting(folder.path());
        const QString base = server.origin();
        // The second address is on another host and must be passed over without ending the search.
        // The last one comes after the good picture and must not be asked for.
        const ChatMedia::SavedImage saved = resultOf(ChatMedia::saveImage(
            {base + u"/missing.jpg"_s, u"https://elsewhere.test/x.png"_s, base + u"/page.jpg"_s, base + u"/found.png"_s,
             base + u"/never.png"_s}));
        QVERIFY2(saved.ok(), qPrintable(saved.error));
        QVERIFY(saved.path.startsWith(folder.path() + u"/Penvira_Image_"_s));
        QVERIFY(saved.path.endsWith(u".png"_s));
        QFile file(saved.path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The saved file holds the server's bytes unchanged, so the picture is not decoded and
        // encoded again on the way.
        QCOMPARE(file.readAll(), png);
        QStringList asked;
        for (const FakeRequest &request : server.requests())
            asked << request.path;
        // The list proves the order and the stop: the search ends at found.png. A request to
        // elsewhere.test could not appear here, since only this server's requests are recorded.
        QCOMPARE(asked, (QStringList{u"/missing.jpg"_s, u"/page.jpg"_s, u"/found.png"_s}));
    }

    void savingWritesNothingWithoutAPicture()
    {
        FakeServer server;
        ApiConfig::setBaseUrlForTesting(server.origin());
        server.on("GET", "/a.jpg").reply(404);
        // The body starts like a GIF and is announced as image/gif, yet it does not decode.
        // Neither the header nor the first bytes may be enough for a file to be written.
        server.on("GET", "/b.jpg").replyRaw(200, "GIF89a broken", "image/gif");
        QTemporaryDir folder;
        AppDirectories::setPicturesForTesting(folder.path());
        const ChatMedia::SavedImage saved =
            resultOf(ChatMedia::saveImage({server.origin() + u"/a.jpg"_s, server.origin() + u"/b.jpg"_s}));
        QCOMPARE(saved.error, ChatMedia::noCandidateAnsweredError);
        QVERIFY(QDir(folder.path()).isEmpty());
    }

    void savingNeedsAFolder()
    {
        FakeServer server;
        ApiConfig::setBaseUrlForTesting(server.origin());
        // The picture itself is good, so the folder is the only thing that can fail, and the error
        // must say so instead of blaming the addresses.
        server.on("GET", "/a.png").replyRaw(200, pngBytes(), "image/png");
        QTemporaryDir folder;
        QFile blocker(folder.filePath(u"taken"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // A folder cannot be made below a file.
        AppDirectories::setPicturesForTesting(folder.filePath(u"taken/pictures"_s));
        const ChatMedia::SavedImage saved = resultOf(ChatMedia::saveImage({server.origin() + u"/a.png"_s}));
        QCOMPARE(saved.error, ChatMedia::noFolderError);
    }

    void imageBodyStates()
    {
        FakeServer server;
        ApiConfig::setBaseUrlForTesting(server.origin());
        server.on("GET", "/uploads/chat-attachments/ok.png").replyRaw(200, pngBytes(16), "image/png");
        server.on("GET", "/uploads/chat-attachments/gone.png").reply(404);
        server.on("GET", "/backend/uploads/chat-attachments/gone.png").reply(404);
        // Declared before the bodies, which hold a pointer to it: locals are destroyed in reverse
        // order, so the cache is still there while the bodies go.
        RemoteImageCache images(MediaLoader::Use::Attachment);
        QStringList opened;
        ChatMediaActions actions;
        actions.showImage = [&opened](const QStringList &candidates) { opened = candidates; };

        ChatImageBody none(&images, messageWith({{"message_type", "image"}}), actions);
        QCOMPARE(none.shown(), ChatImageBody::Shown::NoAddress);
        // Activating a body without an address must not call showImage; an empty list would open a
        // viewer with nothing to show.
        none.activate();
        QVERIFY(opened.isEmpty());

        ChatImageBody loads(&images, messageWith({{"message_type", "image"}, {"file_url", "/uploads/chat-attachments/ok.png"}}),
                            actions);
        QVERIFY(waitUntil([&] { return loads.shown() == ChatImageBody::Shown::Image; }));
        loads.activate();
        // The viewer is handed the whole candidate list, not just the address that loaded, so it
        // can go through the same fallbacks itself.
        QCOMPARE(opened, loads.candidates());
        QVERIFY(opened.size() > 1);

        ChatImageBody fails(&images, messageWith({{"message_type", "image"}, {"file_url", "/uploads/chat-attachments/gone.png"}}),
                            actions);
        // The address expands into several candidates, and the two on the fake server both answer
        // 404. Unavailable is the state after the attempts, not after the first failure, so this
        // wait has its own limit of 30 seconds.
        QVERIFY(waitUntil([&] { return fails.shown() == ChatImageBody::Shown::Unavailable; }, std::chrono::seconds(30)));
    }
};

// The Q_OBJECT class is defined in a .cpp file, so its .moc has to be included after it; otherwise
// the class's meta-object would be missing when linking.
QTEST_MAIN(TestDriverChatMedia)
#include "tst_driver_chat_media.moc"
