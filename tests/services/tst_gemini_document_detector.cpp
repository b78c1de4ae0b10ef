#include "deploy_settings.h"
#include "shared/services/gemini_document_detector.h"

#include "support/console_capture.h"
#include "support/fake_camera.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QTest>

namespace {

const QString servicePath = QStringLiteral("/v1beta/models/gemini-2.5-flash-lite:generateContent");
const QByteArray testKey = "AIzaTestKey-0123456789abcdefghijklmnopq";

QJsonObject answer(const QString &text)
{
    return QJsonObject{{"candidates", QJsonArray{QJsonObject{
                                          {"content", QJsonObject{{"parts", QJsonArray{QJsonObject{{"text", text}}}}}}}}}};
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage sentImage(const FakeRequest &request)
{
    const QJsonObject part = request.jsonObject()["contents"].toArray()[0].toObject()["parts"].toArray()[1].toObject();
    return QImage::fromData(QByteArray::fromBase64(part["inline_data"].toObject()["data"].toString().toLatin1()));
}

} // namespace

class TestGeminiDocumentDetector : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    std::unique_ptr<FakeServer> service;
    std::unique_ptr<FakeCameraFrames> camera;

private slots:
    void init()
    {
        fakes = FakePlatform::install();
        fakes.clock->scale = 1.0;
        service = std::make_unique<FakeServer>();
        service->on("POST", servicePath).reply(200, answer(QStringLiteral("yes")));
        GeminiDocumentDetector::setServiceUrlForTesting(service->origin());
        camera = std::make_unique<FakeCameraFrames>();
        qputenv(deploy::aiKeyEnvironmentVariable.data(), testKey);
    }
    void cleanup()
    {
        camera.reset();
        service.reset();
        GeminiDocumentDetector::setServiceUrlForTesting({});
    }

    void documentCheckAsksTheServiceOnce()
    {
        ConsoleCapture console;
        QVERIFY(QCoro::waitFor(GeminiDocumentDetector::detectDocument(camera.get(), QStringLiteral("id_front"))));
        QCOMPARE(camera->pictures, 1);
        QCOMPARE(service->requests().size(), 1);
        const FakeRequest &sent = service->requests().first();
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.header("x-goog-api-key"), testKey);
        QVERIFY(!sent.query.hasQueryItem(QStringLiteral("key")));   // never in the URL
        const QJsonObject body = sent.jsonObject();
        QCOMPARE(body["generationConfig"].toObject(), (QJsonObject{{"maxOutputTokens", 10}, {"temperature", 0}}));
        const QJsonArray parts = body["contents"].toArray()[0].toObject()["parts"].toArray();
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts[0].toObject()["text"].toString(),
                 QStringLiteral("Look at this camera image. Is there a government-issued ID card (front side) clearly "
                                "visible and positioned within the center area of the image? \nAnswer ONLY \"yes\" or "
                                "\"no\". Nothing else."));
        QCOMPARE(parts[1].toObject()["inline_data"].toObject()["mime_type"].toString(), QStringLiteral("image/jpeg"));
        QVERIFY(console.contains(QStringLiteral(
            "🤖 Gemini: government-issued ID card (front side) detected = true (raw: \"yes\")")));
        QVERIFY2(!console.all().contains(QString::fromLatin1(testKey)), "the key reached the console");
        QVERIFY(!GeminiDocumentDetector::isAnalyzing());
    }

    void answersAreYesOnlyWhenTheyAreYes_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("found");
        const auto json = [](const QString &text) { return QJsonDocument(answer(text)).toJson(QJsonDocument::Compact); };
        QTest::newRow("yes") << json("yes") << true;
        QTest::newRow("Yes with blanks") << json("  Yes \n") << true;
        QTest::newRow("YES") << json("YES") << true;
        QTest::newRow("yes.") << json("Yes.") << false;
        QTest::newRow("more words") << json("yes it is") << false;
        QTest::newRow("no") << json("no") << false;
        QTest::newRow("no text") << QByteArray(R"({"candidates":[{"content":{"parts":[]}}]})") << false;
        QTest::newRow("no candidates") << QByteArray("{}") << false;
        QTest::newRow("malformed") << QByteArray("{\"candidates\":") << false;
    }
    void answersAreYesOnlyWhenTheyAreYes()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, found);
        service->on("POST", servicePath).replyRaw(200, body);
        QCOMPARE(QCoro::waitFor(GeminiDocumentDetector::detectFace(camera.get())), found);
        QVERIFY(!GeminiDocumentDetector::isAnalyzing());
    }

    void faceCheckAsksTheFaceQuestion()
    {
        ConsoleCapture console;
        service->on("POST", servicePath).reply(200, answer(QStringLiteral("no")));
        QVERIFY(!QCoro::waitFor(GeminiDocumentDetector::detectFace(camera.get())));
        const QString question =
            service->requests().first().jsonObject()["contents"].toArray()[0].toObject()["parts"].toArray()[0].toObject()["text"].toString();
        QCOMPARE(question.split(u'\n').size(), 9);
        QVERIFY(question.startsWith(QStringLiteral("Analyze this image carefully.")));
        QCOMPARE(question.split(u'\n').at(6), QString());
        QVERIFY(console.contains(QStringLiteral("🤖 Gemini: Face detected = false (raw: \"no\")")));
    }

    void documentDescriptions_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("description");
        QTest::newRow("id back") << "id_back" << "government-issued ID card (back side)";
        QTest::newRow("license front") << "license_front" << "driver's license (front side)";
        QTest::newRow("license back") << "license_back" << "driver's license (back side)";
        QTest::newRow("unknown") << "passport" << "identification document";
    }
    void documentDescriptions()
    {
        QFETCH(QString, type);
        QFETCH(QString, description);
        QCOMPARE(GeminiDocumentDetector::_getDocDescription(type), description);
        QVERIFY(GeminiDocumentDetector::documentQuestion(type).contains(QStringLiteral("Is there a ") + description + QStringLiteral(" clearly")));
    }

    void oneCheckAtATime()
    {
        service->on("POST", servicePath).delay(std::chrono::milliseconds(100)).reply(200, answer(QStringLiteral("yes")));
        auto first = GeminiDocumentDetector::detectDocument(camera.get(), QStringLiteral("id_front"));
        QVERIFY(GeminiDocumentDetector::isAnalyzing());
        ConsoleCapture console;
        QVERIFY(!QCoro::waitFor(GeminiDocumentDetector::detectFace(camera.get())));   // either kind
        QVERIFY(console.contains(QStringLiteral("🔍 Gemini: Already analyzing, skipping...")));
        QCOMPARE(camera->pictures, 1);   // no picture for the refused call
        QVERIFY(QCoro::waitFor(std::move(first)));
        QVERIFY(!GeminiDocumentDetector::isAnalyzing());
    }

    void aTimeOutIsFalseAndLeavesTheDetectorReady()
    {
        fakes.clock->scale = 0.01;   // 5 s become 50 ms
        service->on("POST", servicePath).noAnswer();
        ConsoleCapture console;
        QVERIFY(!QCoro::waitFor(GeminiDocumentDetector::detectDocument(camera.get(), QStringLiteral("id_back"))));
        QVERIFY(console.contains(QStringLiteral("⏱️ Gemini: Analysis timed out")));
        QVERIFY(console.contains(QStringLiteral("❌ Gemini detection error: Gemini timeout")));
        QVERIFY(!GeminiDocumentDetector::isAnalyzing());
        QVERIFY(!QCoro::waitFor(GeminiDocumentDetector::detectFace(camera.get())));
        QVERIFY(console.contains(QStringLiteral("⏱️ Gemini: Face analysis timed out")));

        fakes.clock->scale = 1.0;
        service->on("POST", servicePath).reply(200, answer(QStringLiteral("yes")));
        QVERIFY(QCoro::waitFor(GeminiDocumentDetector::detectFace(camera.get())));
    }

    void failuresAreFalse_data()
    {
        QTest::addColumn<int>("kind");   // 0 no key, 1 camera fails, 2 service error
        QTest::addColumn<QString>("line");
        QTest::newRow("no key") << 0 << "❌ Gemini detection error: no AI service key is configured";
        QTest::newRow("camera") << 1 << "❌ Gemini detection error: The camera is not ready";
        QTest::newRow("service") << 2 << "❌ Gemini detection error: service answered 403";
    }
    void failuresAreFalse()
    {
        QFETCH(int, kind);
        QFETCH(QString, line);
        if (kind == 0)
            qunsetenv(deploy::aiKeyEnvironmentVariable.data());
        if (kind == 1)
            camera->error = QStringLiteral("The camera is not ready");
        if (kind == 2)
            service->on("POST", servicePath).reply(403, QJsonObject{{"error", "bad key"}});
        ConsoleCapture console;
        QVERIFY(!QCoro::waitFor(GeminiDocumentDetector::detectDocument(camera.get(), QStringLiteral("id_front"))));
        QVERIFY2(console.contains(line), qPrintable(console.all()));
        QVERIFY(!GeminiDocumentDetector::isAnalyzing());
        if (kind != 2)
            QVERIFY(service->requests().isEmpty());
    }

    void picturesShrinkToAShorterSideOf512_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("sent");
        QTest::newRow("full HD") << QSize(1920, 1080) << QSize(910, 512);
        QTest::newRow("600 x 400") << QSize(600, 400) << QSize(768, 512);
        QTest::newRow("portrait") << QSize(1080, 1920) << QSize(512, 910);
        QTest::newRow("small stays") << QSize(400, 300) << QSize(400, 300);
        QTest::newRow("512 square stays") << QSize(512, 512) << QSize(512, 512);
    }
    void picturesShrinkToAShorterSideOf512()
    {
        QFETCH(QSize, size);
        QFETCH(QSize, sent);
        QImage frame(size, QImage::Format_RGB32);
        frame.fill(Qt::darkGreen);
        camera->encoded = encoded(frame, "PNG");
        QVERIFY(QCoro::waitFor(GeminiDocumentDetector::detectFace(camera.get())));
        QCOMPARE(sentImage(service->requests().first()).size(), sent);
        if (sent == size)   // unchanged: the very bytes the camera gave
            QCOMPARE(QByteArray::fromBase64(service->requests().first().jsonObject()["contents"].toArray()[0]
                                                .toObject()["parts"].toArray()[1].toObject()["inline_data"]
                                                .toObject()["data"].toString().toLatin1()),
                     camera->encoded);
    }

    void undecodablePicturesAreSentAsTheyAre()
    {
        const QByteArray bytes("not an image at all");
        QCOMPARE(GeminiDocumentDetector::_resizeForApi(bytes), bytes);
    }
};

QTEST_GUILESS_MAIN(TestGeminiDocumentDetector)
#include "tst_gemini_document_detector.moc"
