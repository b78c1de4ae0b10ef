// The media loader against a hostile backend: pictures on other origins or behind redirects
// to them, bodies past the bound, silent hosts, huge pictures, and the cache's byte bound.
#include "config/api_config.h"
#include "shared/media/media_loader.h"
#include "shared/media/remote_image_cache.h"
#include "shared/messages/chat_media.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/test_images.h"

#include <QCoroTask>
#include <QThread>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Drives the media loader, the PDF fetch and the picture cache against two local HTTP servers, one
// standing as the backend and one as a foreign origin, and judges them by what comes out and by
// what each server was asked. Both servers and the base URL are set up again before every test, so
// the recorded requests belong to that test alone. The loader's coroutines are waited for on the
// test's own thread, while the cache is asked for a picture and then polled until its status
// changes. Oversized inputs are either forged headers or plain pictures that pack small and unpack
// large.
QImage fetched(const QStringList &candidates, QSize shown = QSize(64, 64),
               MediaLoader::Use use = MediaLoader::Use::Attachment)
{
    return QCoro::waitFor(MediaLoader::fetchImage(candidates, use, shown));
}

// RGB32 takes four bytes a pixel, so 5600 x 5600 unpacks to 125,440,000 bytes, while a single
// colour still packs into a small file. That lets a picture be huge in pixels without being long
// in bytes.
QByteArray plainPicture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    return imageFileBytes(image);
}

// The CRC-32 a PNG chunk ends with, so a forged header reads as a sound one.
quint32 pngCrc(QByteArrayView bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        // Bits are taken lowest first, as PNG asks. The mask in the loop below is all ones when
        // the low bit is set and zero otherwise, so the polynomial is mixed in without a branch.
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small PNG whose header claims `side` x `side` pixels.
QByteArray pngClaiming(quint32 side)
{
    // The picture has to be a real PNG, since just the size fields and their checksum are
    // overwritten and the rest stays as encoded.
    QByteArray png = pngBytes(4);
    // Signature (8), IHDR length (4), "IHDR" (4), width and height (8), 5 more bytes, CRC (4).
    QByteArray ihdr = png.mid(12, 17);
    // Width sits at offset 4 of the cut-out piece and height at 8, both with the highest byte
    // first. For 60000, which is 0xEA60, the four bytes become 00 00 EA 60.
    for (int at : {4, 8})
        for (int i = 0; i < 4; ++i)
            ihdr[at + i] = char(side >> (24 - 8 * i));
    png.replace(12, 17, ihdr);
    // The checksum covers the chunk's type and data but not its length, which is why the piece
    // starts at byte 12. It ends at 12 + 17 = 29, where the checksum is written.
    const quint32 crc = pngCrc(ihdr);
    for (int i = 0; i < 4; ++i)
        png[29 + i] = char(crc >> (24 - 8 * i));
    return png;
}

// Base64 is plain ASCII, so going through Latin-1 loses nothing. The type is the caller's word and
// need not match the bytes.
QString dataUrlOf(const QByteArray &bytes, const QString &type = u"image/png"_s)
{
    return u"data:"_s + type + u";base64,"_s + QString::fromLatin1(bytes.toBase64());
}

} // namespace

// Qt Test runs initTestCase once, then init and cleanup around each test and around each row of a
// _data table. A row can therefore count requests from zero.
class TestMediaLoader : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Twelve of these once held 1.4 GiB of pixels and 25 s of the window's time.
        m_hugeSquare = plainPicture(QSize(5600, 5600));
        m_hugeWide = plainPicture(QSize(5600, 2800));
    }

    void init()
    {
        fakes = FakePlatform::install();
        backend = std::make_unique<FakeServer>();
        foreign = std::make_unique<FakeServer>();
        // Settings left by an earlier test are cleared before the base URL is set, and the server
        // must already exist because its origin is that URL.
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
        backend->on("GET", "/uploads/a.png").replyRaw(200, pngBytes(8), "image/png");
        // The foreign server has a good picture for every GET. A request that wrongly reaches it
        // would thus succeed and be recorded, not be hidden behind a 404.
        foreign->on("GET", "/*").replyRaw(200, pngBytes(8), "image/png");
    }
    void cleanup()
    {
        backend.reset();
        foreign.reset();
        ApiConfig::resetForTesting();
    }

    void picturesComeOnlyFromTheBackendAndItsStorage_data()
    {
        QTest::addColumn<QString>("address");   // BASE: the backend, ELSEWHERE: another origin
        QTest::addColumn<bool>("drawn");
        QTest::addColumn<QStringList>("backendPaths");   // what the backend was asked, in order
        QTest::newRow("on the backend") << "BASE/uploads/a.png" << true << QStringList{"/uploads/a.png"};
        QTest::newRow("on another origin") << "ELSEWHERE/a.png" << false << QStringList{};
        // PORT becomes the foreign server's port, so the address leads to a server that would
        // answer if it were asked.
        QTest::newRow("on another host name of this machine") << "http://localhost:PORT/a.png" << false << QStringList{};
        QTest::newRow("a file of this machine") << "file:///etc/hostname" << false << QStringList{};
        QTest::newRow("another scheme") << "ftp://127.0.0.1/a.png" << false << QStringList{};
        // The backend is asked for the first hop, so its path is expected in the list; the refusal
        // comes at the redirect's target.
        QTest::newRow("behind a redirect to another origin") << "BASE/go/elsewhere" << false << QStringList{"/go/elsewhere"};
        QTest::newRow("behind a redirect within the backend") << "BASE/go/home" << true
                                                               << QStringList{"/go/home", "/uploads/a.png"};
    }
    void picturesComeOnlyFromTheBackendAndItsStorage()
    {
        QFETCH(QString, address);
        backend->on("GET", "/go/elsewhere").replyRaw(302, {}, {}).header("Location", (foreign->origin() + "/a.png").toUtf8());
        // A relative Location resolves against the backend, so this redirect stays on its origin
        // and is followed.
        backend->on("GET", "/go/home").replyRaw(302, {}, {}).header("Location", "/uploads/a.png");
        address.replace(u"BASE"_s, backend->origin())
            .replace(u"ELSEWHERE"_s, foreign->origin())
            .replace(u"PORT"_s, QString::number(foreign->port()));

        const QImage image = fetched({address});

        QTEST(!image.isNull(), "drawn");
        QStringList asked;
        for (const FakeRequest &request : backend->requests())
            asked << request.path;
        // Comparing the whole list also catches a repeated request or a wrong order, which a look
        // at the picture would miss.
        QTEST(asked, "backendPaths");
        QVERIFY(foreign->requests().isEmpty());
        // Picture requests carry no Authorization header even when they go to the backend itself.
        for (const FakeRequest &request : backend->requests())
            QVERIFY(!request.hasHeader("Authorization"));
    }

    void theFirstCandidateThatLoadsIsTaken()
    {
        backend->on("GET", "/uploads/missing.png").reply(404);
        backend->on("GET", "/uploads/broken.png").replyRaw(200, "not a picture", "image/png");
        // Each candidate fails in its own way: a foreign origin is passed over without a request,
        // then comes a 404, then a 200 whose body is no picture. The fourth one loads, so the
        // backend sees three requests for four candidates.
        const QImage image = fetched({foreign->origin() + u"/a.png"_s, backend->origin() + u"/uploads/missing.png"_s,
                                      backend->origin() + u"/uploads/broken.png"_s, backend->origin() + u"/uploads/a.png"_s});
        QCOMPARE(image.size(), QSize(8, 8));
        QCOMPARE(backend->requests().size(), 3);
        QVERIFY(foreign->requests().isEmpty());
    }

    void onlyRasterPicturesWithinTheBoundsAreTaken_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("PNG") << pngBytes(8) << true;
        QImage filled(8, 8, QImage::Format_RGB32);
        filled.fill(Qt::red);
        QTest::newRow("JPEG") << imageFileBytes(filled, "JPEG") << true;
        // Markup an image plug-in would render is not taken from outside.
        QTest::newRow("SVG") << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'/>") << false;
        QTest::newRow("text") << QByteArray("hello") << false;
        QTest::newRow("empty") << QByteArray() << false;
        // Refused on its header's word, before a pixel is decoded.
        QTest::newRow("a header that claims 60000 x 60000") << pngClaiming(60000) << false;
    }
    void onlyRasterPicturesWithinTheBoundsAreTaken()
    {
        QFETCH(QByteArray, body);
        // Every row is served as image/png, the JPEG and the SVG too, so the outcome rests on the
        // bytes and not on the declared type.
        backend->on("GET", "/uploads/p").replyRaw(200, body, "image/png");
        QTEST(!fetched({backend->origin() + u"/uploads/p"_s}).isNull(), "drawn");
    }

    void aBodyPastThePictureBoundIsRefused()
    {
        QByteArray body = pngBytes(8);
        // The padding brings the body to exactly one byte past the bound. It still begins with a
        // sound PNG, so the length is what has to get it refused.
        body.append(QByteArray(MediaLoader::maxPictureBytes + 1 - body.size(), '\0'));
        backend->on("GET", "/uploads/bomb.png").replyRaw(200, body, "image/png");
        QVERIFY(fetched({backend->origin() + u"/uploads/bomb.png"_s}).isNull());

        // A file is taken up to the bound its caller sets, and not past it.
        backend->on("GET", "/uploads/doc").replyRaw(200, QByteArray(1000, 'd'), "application/pdf");
        const QUrl doc(backend->origin() + u"/uploads/doc"_s);
        // The bound is inclusive: 1000 bytes pass a bound of 1000 and fail one of 999.
        QVERIFY(QCoro::waitFor(MediaLoader::fetchFile(doc, MediaLoader::Use::Attachment, 1000)));
        QVERIFY(!QCoro::waitFor(MediaLoader::fetchFile(doc, MediaLoader::Use::Attachment, 999)));
    }

    void aSilentHostEndsAtTheTimeOut()
    {
        backend->on("GET", "/uploads/silent").noAnswer();
        const QUrl url(backend->origin() + u"/uploads/silent"_s);
        // The 200 ms limit is passed in to keep the test short. The single request checked below
        // shows that the host was reached and not asked again.
        QVERIFY(!QCoro::waitFor(MediaLoader::fetchFile(url, MediaLoader::Use::Attachment, 1000, 200ms)));
        QCOMPARE(backend->requests().size(), 1);
    }

    void documentsMustBePdfs()
    {
        backend->on("GET", "/uploads/doc.pdf").replyRaw(200, "%PDF-1.4 body", "application/pdf");
        // Both backend documents claim to be PDFs, so it is the opening bytes of the body that
        // tell them apart.
        backend->on("GET", "/uploads/fake.pdf").replyRaw(200, "<html>", "application/pdf");
        foreign->on("GET", "/doc.pdf").replyRaw(200, "%PDF-1.4 body", "application/pdf");
        QVERIFY(QCoro::waitFor(ChatMedia::fetchPdf(QUrl(backend->origin() + u"/uploads/doc.pdf"_s))));
        QVERIFY(!QCoro::waitFor(ChatMedia::fetchPdf(QUrl(backend->origin() + u"/uploads/fake.pdf"_s))));
        // This body would pass as a PDF, so the refusal has to come from its origin, before any
        // request is sent.
        QVERIFY(!QCoro::waitFor(ChatMedia::fetchPdf(QUrl(foreign->origin() + u"/doc.pdf"_s))));
        QVERIFY(foreign->requests().isEmpty());
    }

    void hugePicturesAreDecodedAtTheShownSizeOffTheWindowsThread_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QSize>("shown");
        QTest::addColumn<QSize>("decoded");
        QTest::newRow("square") << "square" << QSize(200, 200) << QSize(200, 200);
        // The picture covers the box it is shown in, so its short side meets the box.
        QTest::newRow("wide, in a square") << "wide" << QSize(200, 200) << QSize(400, 200);
        // The larger of the two scales wins: 600/5600 is more than 200/2800, so the width meets
        // the box and the height becomes 2800 x 600/5600 = 300. In the square box above it is the
        // height that decides, at 1/14, giving 400 x 200.
        QTest::newRow("wide, in a wide box") << "wide" << QSize(600, 200) << QSize(600, 300);
        QTest::newRow("small, never enlarged") << "small" << QSize(200, 200) << QSize(50, 50);
        QTest::newRow("as a data address") << "data" << QSize(100, 100) << QSize(100, 100);
    }
    void hugePicturesAreDecodedAtTheShownSizeOffTheWindowsThread()
    {
        QFETCH(QString, picture);
        QFETCH(QSize, shown);
        backend->on("GET", "/uploads/square.png").replyRaw(200, m_hugeSquare, "image/png");
        backend->on("GET", "/uploads/wide.png").replyRaw(200, m_hugeWide, "image/png");
        backend->on("GET", "/uploads/small.png").replyRaw(200, plainPicture(QSize(50, 50)), "image/png");
        // The data row carries the huge square inside the address itself, so the size and thread
        // rules are checked without a download too.
        const QString address = picture == "data"_L1 ? dataUrlOf(m_hugeSquare)
                                                     : backend->origin() + u"/uploads/"_s + picture + u".png"_s;

        const QImage image = fetched({address}, shown);

        QTEST(image.size(), "decoded");
        QThread *decoder = MediaLoader::lastDecodeThreadForTesting();
        QVERIFY(decoder);
        // The test runs on the application's main thread, so a decode on that same thread would
        // hold up the window.
        QVERIFY(decoder != QThread::currentThread());
    }

    void dataAddressesAreDecodedNotFetched_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("PNG") << dataUrlOf(pngBytes(8)) << true;
        QTest::newRow("bad Base64") << u"data:image/png;base64,@@@"_s << false;
        QTest::newRow("no comma") << u"data:image/png;base64"_s << false;
        QTest::newRow("not Base64") << u"data:image/png,rawtext"_s << false;
        // The bytes are a sound PNG, but a data address that declares another type is refused all
        // the same.
        QTest::newRow("not a picture type") << dataUrlOf(pngBytes(8), u"text/plain"_s) << false;
        QTest::newRow("SVG") << dataUrlOf("<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'/>", u"image/svg+xml"_s)
                             << false;
    }
    void dataAddressesAreDecodedNotFetched()
    {
        QFETCH(QString, address);
        QTEST(!fetched({address}).isNull(), "drawn");
        QVERIFY(backend->requests().isEmpty());
    }

    void theCacheIsBoundInBytes()
    {
        for (const char *name : {"a", "b", "c", "d"})
            backend->on("GET", u"/uploads/p-"_s + QLatin1String(name)).replyRaw(200, plainPicture(QSize(100, 100)), "image/png");
        const qint64 onePicture = QImage::fromData(plainPicture(QSize(100, 100))).sizeInBytes();
        // The budget is two and a half pictures: at 40,000 bytes each that is 100,000, so two fit
        // with 80,000 and a third would make 120,000.
        RemoteImageCache cache(MediaLoader::Use::Attachment, QSize(100, 100), nullptr, 96, onePicture * 5 / 2);
        // Waits for each picture to settle before the next is asked for, so they enter the cache
        // in a known order. A picture that fails to load makes it return false.
        const auto load = [&](const QString &name) {
            const QString url = backend->origin() + u"/uploads/p-"_s + name;
            cache.request(url, {url});
            return waitUntil([&] { return cache.status(url) != RemoteImageCache::Status::Loading; })
                && cache.status(url) == RemoteImageCache::Status::Ready;
        };
        for (const QString &name : {u"a"_s, u"b"_s, u"c"_s, u"d"_s})
            QVERIFY(load(name));

        QCOMPARE(cache.size(), 2);
        QVERIFY(cache.bytesHeld() <= onePicture * 5 / 2);
        // A picture that was dropped reads as Unknown, as if it had not been asked for, and not as
        // Failed. The newest one stays.
        QCOMPARE(cache.status(backend->origin() + u"/uploads/p-a"_s), RemoteImageCache::Status::Unknown);
        QCOMPARE(cache.status(backend->origin() + u"/uploads/p-d"_s), RemoteImageCache::Status::Ready);
    }

    void theLatestPictureStaysWhenItAloneFillsTheBudget()
    {
        const QString url = backend->origin() + u"/uploads/a.png"_s;
        // A budget of one byte is less than any picture takes. Dropping down to the budget without
        // sparing the newest would empty the cache and leave nothing to draw.
        RemoteImageCache cache(MediaLoader::Use::Attachment, QSize(8, 8), nullptr, 96, 1);
        cache.request(url, {url});
        QVERIFY(waitUntil([&] { return cache.status(url) == RemoteImageCache::Status::Ready; }));
        QCOMPARE(cache.size(), 1);
    }

    void aPictureIsFetchedOnceAndAFailureIsNotRetried()
    {
        // The delay keeps the first request under way while the second one for the same address
        // comes in, so the two must share a fetch.
        backend->on("GET", "/uploads/slow.png").delay(50ms).replyRaw(200, pngBytes(8), "image/png");
        backend->on("GET", "/uploads/gone.png").reply(404);
        RemoteImageCache cache(MediaLoader::Use::Attachment, QSize(8, 8));
        const QString slow = backend->origin() + u"/uploads/slow.png"_s;
        const QString gone = backend->origin() + u"/uploads/gone.png"_s;
        cache.request(slow, {slow});
        cache.request(slow, {slow});
        cache.request(gone, {gone});
        QVERIFY(waitUntil([&] {
            return cache.status(slow) == RemoteImageCache::Status::Ready && cache.status(gone) == RemoteImageCache::Status::Failed;
        }));
        // Asked again once the failure is known. The count of fetches started would show a retry
        // at once, even before it reached the server.
        cache.request(gone, {gone});
        QCOMPARE(cache.fetchesStarted(), 2);
        QCOMPARE(backend->requests().size(), 2);
    }

private:
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;
    std::unique_ptr<FakeServer> foreign;
    // Encoded file bytes, not pixels; the tests read them and leave them unchanged.
    QByteArray m_hugeSquare;
    QByteArray m_hugeWide;
};

QTEST_MAIN(TestMediaLoader)
#include "tst_media_loader.moc"
