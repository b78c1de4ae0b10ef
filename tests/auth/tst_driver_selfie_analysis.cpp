// The selfie analysis page: how the two checks' answers read, the percent shown, the requests
// it sends (body members and order, multipart fields) and what it shows and closes with for a
// pass, a failure, an unreadable answer and a time-out; and a page closed while a check runs.
#include "auth/pages/driver_registration/driver_selfie_analysis_page.h"
#include "auth/pages/driver_registration/driver_selfie_analysis_state.h"
#include "config/api_config.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_text.h"

#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/http_answer.h"

#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QTemporaryDir>
#include <QTest>

// addColumn and QFETCH move table values by metatype, so the two answer tables below need
// HttpResponse declared here, at global scope, before the class uses it as a column.
Q_DECLARE_METATYPE(HttpResponse)

using namespace std::chrono_literals;

namespace {

// Only the error text is set; status and body keep their defaults. Both answer tables use it as
// the case where no HTTP answer came back at all, which has to read as a failed check rather than
// an error of its own.
HttpResponse analysisTransportFailure()
{
    HttpResponse response;
    response.errorText = QStringLiteral("Connection refused");
    return response;
}

// There is no zero byte in the literal, so the QByteArray keeps its full length. initTestCase
// writes these bytes to disk and requestsSent compares the uploaded part with them byte for byte.
const QByteArray selfieBytes = QByteArray("\xFF\xD8\xFF\xE0") + " a mirrored selfie";

} // namespace

// The page tests share one pattern: set up the routes, build a page, wait for its button, then
// read the state, the widgets or the recorded requests. Constructing the page is enough to start
// the checks, so the routes have to be in place before that.
class TestDriverSelfieAnalysis : public QObject {
    Q_OBJECT

private:
    // Replaced in init() before each test. Tests reach the clock through it to shorten the
    // time-outs.
    FakePlatform fakes;
    // A new server per test means its list of recorded requests starts empty, which the exact
    // request counts below rely on.
    std::unique_ptr<FakeServer> backend;
    // Lives as long as the test object. The selfie is written into it once and is only read
    // afterwards, so the tests can share it.
    QTemporaryDir folder;

    // With withFront false the front URL stays unset while the other fields keep their values, so
    // a test can look at that one gap alone. The date is in month/day/year form, and requestsSent
    // expects it to go out unchanged.
    DriverSelfieAnalysisInput input(bool withFront = true) const
    {
        DriverSelfieAnalysisInput given;
        given.selfieFile = folder.filePath(QStringLiteral("selfie_flipped.jpg"));
        if (withFront)
            given.frontImageUrl = QStringLiteral("http://127.0.0.1/uploads/front.jpg");
        given.backImageUrl = QStringLiteral("http://127.0.0.1/uploads/back.jpg");
        given.expectedFirstName = QStringLiteral("Ana");
        given.expectedLastName = QStringLiteral("Lopez");
        given.expectedDateOfBirth = QStringLiteral("04/21/1990");
        return given;
    }
    // Gives an empty string for a missing row, a missing text and a hidden text alike, so an empty
    // "percent" in the outcomes table means that no percent can be seen. Visibility is judged
    // relative to the row, so a hidden parent further up does not matter.
    static QString textOf(QWidget *root, const char *row, const char *name)
    {
        QWidget *holder = root->findChild<QWidget *>(QLatin1String(row));
        auto *text = holder ? holder->findChild<VelkaroText *>(QLatin1String(name)) : nullptr;
        return text && text->isVisibleTo(holder) ? text->text() : QString();
    }
    // 0 turning, 1 check mark, 2 cross.
    static int markOf(QWidget *root, const char *row)
    {
        // The row and its stacked layout must both exist: neither lookup is checked for null, so a
        // renamed row crashes the test here instead of failing a comparison.
        auto *marks = root->findChild<QWidget *>(QLatin1String(row))->findChild<QStackedLayout *>();
        return marks->currentIndex();
    }
    // Reads the flag in the page's state and not the widget, so it also works for pages that are
    // never shown. A false result means the wait gave up, which is why callers wrap it in QVERIFY.
    static bool waitForButton(DriverSelfieAnalysisPage &page)
    {
        return waitUntil([&] { return page.state()->_buttonShown; });
    }

private slots:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        QFile file(folder.filePath(QStringLiteral("selfie_flipped.jpg")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file is closed when it goes out of scope here, which flushes the bytes before a page
        // opens the selfie.
        file.write(selfieBytes);
    }
    // Runs before each test function and again for each data row, so a scale or setting changed by
    // one test does not reach the next.
    void init()
    {
        fakes = FakePlatform::install();
        fakes.clock->scale = 0.1;   // the 30 s limits become 3 s, the pauses a few milliseconds
        AppSettings::instance().resetForTesting();
        AppLocalizationsDelegate::load(QLocale(QLocale::English));
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        // Has to follow the creation of the server, because the address is taken from it, and the
        // reset, which would otherwise undo it.
        ApiConfig::setBaseUrlForTesting(backend->origin());
    }
    // Pages built on the stack are already gone when this runs, so none of them is left talking to
    // a server that has been destroyed.
    void cleanup() { backend.reset(); }

    void percent_data()
    {
        QTest::addColumn<double>("confidence");
        QTest::addColumn<int>("percent");
        // In binary floating point 0.57 * 100 is slightly below 57, and 0.29 * 100 slightly below
        // 29. Plain truncation would give 56 and 28; the expected 57 and 29 rule that out.
        QTest::newRow("0.57 keeps its point") << 0.57 << 57;
        QTest::newRow("0.29 keeps its point") << 0.29 << 29;
        // Digits past the whole percent are cut and not rounded: 87.6 becomes 87, not 88.
        QTest::newRow("0.876 cuts the rest") << 0.876 << 87;
        QTest::newRow("0.999") << 0.999 << 99;
        // 100 is kept for a confidence of 1 or more, so even 99.99999 reads as 99.
        QTest::newRow("just below 1") << 0.9999999 << 99;
        QTest::newRow("1") << 1.0 << 100;
        QTest::newRow("0") << 0.0 << 0;
        // Values outside 0 to 1 are clamped: 1.4 gives 100 and, in the next row, -0.3 gives 0.
        QTest::newRow("above 1") << 1.4 << 100;
        QTest::newRow("below 0") << -0.3 << 0;
    }
    void percent()
    {
        QFETCH(double, confidence);
        QTEST(SelfieAnalysis::confidencePercent(confidence), "percent");
    }

    // A document counts as verified only with status 200 and a JSON true under "verified". The 201
    // and 500 rows carry a body that would pass, so the status alone decides them.
    void documentAnswers_data()
    {
        QTest::addColumn<HttpResponse>("response");
        QTest::addColumn<bool>("verified");
        QTest::newRow("verified") << httpAnswer(200, R"({"verified":true,"message":"ok"})") << true;
        QTest::newRow("not verified") << httpAnswer(200, R"({"verified":false})") << false;
        QTest::newRow("the text true") << httpAnswer(200, R"({"verified":"true"})") << false;
        QTest::newRow("missing") << httpAnswer(200, R"({"success":true})") << false;
        QTest::newRow("201 is not 200") << httpAnswer(201, R"({"verified":true})") << false;
        QTest::newRow("500") << httpAnswer(500, R"({"verified":true})") << false;
        QTest::newRow("malformed") << httpAnswer(200, R"({"verified":tr)") << false;
        QTest::newRow("connection failure") << analysisTransportFailure() << false;
    }
    void documentAnswers()
    {
        QFETCH(HttpResponse, response);
        QTEST(SelfieAnalysis::documentVerified(response), "verified");
    }

    // A match needs status 200 and a JSON true. A missing or null confidence reads as 0.0 and does
    // not spoil the match.
    void faceAnswers_data()
    {
        QTest::addColumn<HttpResponse>("response");
        QTest::addColumn<bool>("matched");
        QTest::addColumn<double>("confidence");
        QTest::newRow("match") << httpAnswer(200, R"({"match":true,"confidence":0.92})") << true << 0.92;
        QTest::newRow("match, no confidence") << httpAnswer(200, R"({"match":true})") << true << 0.0;
        QTest::newRow("match, null confidence") << httpAnswer(200, R"({"match":true,"confidence":null})") << true << 0.0;
        // A confidence of the wrong type voids the whole answer, so matched is false although
        // "match" is true. The "match as text" row differs: there only the match is lost and the
        // confidence of 0.9 is kept.
        QTest::newRow("confidence as text: unreadable")
            << httpAnswer(200, R"({"match":true,"confidence":"0.9"})") << false << 0.0;
        QTest::newRow("no match") << httpAnswer(200, R"({"match":false,"confidence":0.2})") << false << 0.2;
        QTest::newRow("match as text") << httpAnswer(200, R"({"match":"true","confidence":0.9})") << false << 0.9;
        QTest::newRow("500") << httpAnswer(500, R"({"match":true,"confidence":0.9})") << false << 0.0;
        QTest::newRow("not JSON") << httpAnswer(200, "<html>") << false << 0.0;
        QTest::newRow("connection failure") << analysisTransportFailure() << false << 0.0;
    }
    void faceAnswers()
    {
        QFETCH(HttpResponse, response);
        const SelfieAnalysis::FaceOutcome outcome = SelfieAnalysis::faceOutcome(response);
        QTEST(outcome.matched, "matched");
        // Doubles are compared with a relative tolerance, so an expected 0.0 is met by zero alone.
        QTEST(outcome.confidence, "confidence");
    }

    void requestsSent()
    {
        backend->on("POST", "/api/verification/verify-document").reply(200, QJsonObject{{"verified", true}});
        backend->on("POST", "/api/verification/verify-face").reply(200, QJsonObject{{"match", true}, {"confidence", 0.9}});
        DriverSelfieAnalysisPage page(input());
        QVERIFY(waitForButton(page));

        const QList<FakeRequest> documents = backend->requests("POST", "/api/verification/verify-document");
        QCOMPARE(documents.size(), 1);
        // The list comparison also fixes the order of the members. The parsed object below could
        // not show it, since QJsonObject keeps its keys sorted.
        QCOMPARE(documents.first().jsonKeys(), (QStringList{"frontImageUrl", "backImageUrl", "expectedFirstName",
                                                            "expectedLastName", "expectedDateOfBirth"}));
        const QJsonObject body = documents.first().jsonObject();
        QCOMPARE(body.value("frontImageUrl").toString(), "http://127.0.0.1/uploads/front.jpg");
        QCOMPARE(body.value("expectedDateOfBirth").toString(), "04/21/1990");
        QVERIFY(documents.first().header("Content-Type").startsWith("application/json"));
        QVERIFY(!documents.first().hasHeader("Authorization"));

        const QList<FakeRequest> faces = backend->requests("POST", "/api/verification/verify-face");
        QCOMPARE(faces.size(), 1);
        QVERIFY(!faces.first().hasHeader("Authorization"));
        const QList<FakePart> parts = faces.first().parts();
        // Checked first because at(0) and at(1) below need both parts to exist. The order matters
        // too: the picture comes before the URL.
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts.at(0).name, "selfie");
        // The bare file name is sent, without the path of the temporary folder.
        QCOMPARE(parts.at(0).fileName, "selfie_flipped.jpg");
        QCOMPARE(parts.at(0).contentType, QByteArray("image/jpeg"));
        QCOMPARE(parts.at(0).data, selfieBytes);
        QCOMPARE(parts.at(1).name, "idImageUrl");
        QCOMPARE(parts.at(1).data, QByteArray("http://127.0.0.1/uploads/front.jpg"));
        // The document check came first.
        QCOMPARE(backend->requests().first().path, "/api/verification/verify-document");
    }

    // The two requests treat a missing front URL differently: the JSON body keeps the member with
    // a null value, while the multipart body leaves the part out.
    void withoutFrontPicture()
    {
        backend->on("POST", "/api/verification/verify-document").reply(200, QJsonObject{{"verified", false}});
        backend->on("POST", "/api/verification/verify-face").reply(200, QJsonObject{{"match", false}});
        DriverSelfieAnalysisInput given = input(false);
        given.expectedLastName.reset();
        DriverSelfieAnalysisPage page(given);
        QVERIFY(waitForButton(page));
        const FakeRequest document = backend->requests("POST", "/api/verification/verify-document").first();
        // isNull() is false for an absent member, which reads as undefined, so this proves that
        // the key was sent with an explicit null.
        QVERIFY(document.jsonObject().value("frontImageUrl").isNull());
        QVERIFY(document.jsonObject().value("expectedLastName").isNull());
        QCOMPARE(document.jsonKeys().size(), 5);
        const QList<FakePart> parts = backend->requests("POST", "/api/verification/verify-face").first().parts();
        QCOMPARE(parts.size(), 1);
        QCOMPARE(parts.first().name, "selfie");
    }

    // Bodies are raw bytes so that rows can hold broken JSON. The marks use the numbers of markOf:
    // 1 for a check mark, 2 for a cross.
    void outcomes_data()
    {
        QTest::addColumn<int>("documentStatus");
        QTest::addColumn<QByteArray>("documentBody");
        QTest::addColumn<int>("faceStatus");
        QTest::addColumn<QByteArray>("faceBody");
        QTest::addColumn<bool>("passed");
        QTest::addColumn<int>("documentMark");
        QTest::addColumn<int>("faceMark");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("button");
        QTest::newRow("both pass") << 200 << QByteArray(R"({"verified":true})") << 200
                                   << QByteArray(R"({"match":true,"confidence":0.57})") << true << 1 << 1 << "57%"
                                   << "Verification Passed" << "Continue";
        // A confidence of 0 does not fail a match, but no percent is shown, so the text is
        // expected to be empty and not "0%".
        QTest::newRow("pass without a confidence")
            << 200 << QByteArray(R"({"verified":true})") << 200 << QByteArray(R"({"match":true,"confidence":0})") << true
            << 1 << 1 << "" << "Verification Passed" << "Continue";
        // The percent goes with a match: 0.7 is not shown when the faces differ.
        QTest::newRow("face does not match")
            << 200 << QByteArray(R"({"verified":true})") << 200 << QByteArray(R"({"match":false,"confidence":0.7})")
            << false << 1 << 2 << "" << "Verification failed. Please try again." << "Retry Verification";
        // A failed document check does not stop the face check. The face row still gets its check
        // mark and 90%, and the overall result is a failure.
        QTest::newRow("documents fail, the face still checked")
            << 200 << QByteArray(R"({"verified":"true"})") << 200 << QByteArray(R"({"match":true,"confidence":0.9})")
            << false << 2 << 1 << "90%" << "Verification failed. Please try again." << "Retry Verification";
        QTest::newRow("document 500, face malformed")
            << 500 << QByteArray(R"({"verified":true})") << 200 << QByteArray(R"({"match":tr)") << false << 2 << 2 << ""
            << "Verification failed. Please try again." << "Retry Verification";
    }
    void outcomes()
    {
        QFETCH(int, documentStatus);
        QFETCH(QByteArray, documentBody);
        QFETCH(int, faceStatus);
        QFETCH(QByteArray, faceBody);
        QFETCH(bool, passed);
        backend->on("POST", "/api/verification/verify-document").replyRaw(documentStatus, documentBody);
        backend->on("POST", "/api/verification/verify-face").replyRaw(faceStatus, faceBody);
        DriverSelfieAnalysisPage page(input());
        page.resize(420, 800);
        // isVisible() is false for children of a window that was not shown, so the visibility
        // checks below need this call.
        page.show();
        // Checked before waitForButton lets the event loop bring in an answer, while the checks
        // are still pending.
        QVERIFY(page.findChild<QWidget *>("analysisSpinner")->isVisible());
        QVERIFY(waitForButton(page));

        QCOMPARE(page.state()->passed(), passed);
        QVERIFY(page.findChild<QWidget *>("analysisResult")->isVisible());
        QTEST(markOf(&page, "documentRow"), "documentMark");
        QTEST(markOf(&page, "faceRow"), "faceMark");
        QTEST(textOf(&page, "faceRow", "confidenceText"), "percent");
        QTEST(page.findChild<VelkaroText *>("resultTitle")->text(), "title");
        QTEST(page.findChild<VelkaroButton *>("analysisButton")->label(), "button");

        // A spy records only what is emitted after its creation, so it has to exist before
        // finish() is called.
        QSignalSpy closed(&page, &DriverSelfieAnalysisPage::closed);
        page.finish();
        QCOMPARE(closed.size(), 1);
        QCOMPARE(closed.first().first().toBool(), passed);
    }

    void faceTimesOut()
    {
        // The 30 s limit is 3 s (the suite's scale): the document answer always comes in time.
        backend->on("POST", "/api/verification/verify-document").reply(200, QJsonObject{{"verified", true}});
        backend->on("POST", "/api/verification/verify-face").noAnswer();
        DriverSelfieAnalysisPage page(input());
        QVERIFY(waitForButton(page));
        QCOMPARE(page.state()->_documentsVerified, std::optional<bool>(true));
        // A time-out is stored as a definite false and not left empty. The page can then finish
        // and show its button, with the document result still intact.
        QCOMPARE(page.state()->_faceMatched, std::optional<bool>(false));
        QVERIFY(!page.state()->passed());
    }

    void closedWhileChecking()
    {
        backend->on("POST", "/api/verification/verify-document").delay(50ms).reply(200, QJsonObject{{"verified", true}});
        backend->on("POST", "/api/verification/verify-face").reply(200, QJsonObject{{"match", true}});
        fakes.clock->scale = 0.01;   // the answer's 50 ms delay is well within the 300 ms limit
        auto *page = new DriverSelfieAnalysisPage(input());
        // The pointer turns null when the state is destroyed, which shows below that deleting the
        // page takes its state along.
        QPointer<DriverSelfieAnalysisPageState> state(page->state());
        // Makes sure the document request has reached the server, so the page is really deleted in
        // the middle of a check and not before it began.
        QVERIFY(backend->waitForRequests(1));
        delete page;
        QVERIFY(!state);
        // The answer arrives after the page has gone: the face check never starts.
        QTest::qWait(150);
        QCOMPARE(backend->requests("POST", "/api/verification/verify-face").size(), 0);
    }

    void pressBeforeTheResult()
    {
        fakes.clock->scale = 0.001;   // the unanswered check gives up after 30 ms
        backend->on("POST", "/api/verification/verify-document").noAnswer();
        DriverSelfieAnalysisPage page(input());
        QSignalSpy closed(&page, &DriverSelfieAnalysisPage::closed);
        // Closing before the checks are done reports false. The second call must emit nothing, so
        // a double press cannot close the page twice.
        page.finish();
        page.finish();
        QCOMPARE(closed.size(), 1);
        QCOMPARE(closed.first().first().toBool(), false);
        // The checks still run to their end (nothing left running when the suite ends).
        QVERIFY(waitForButton(page));
        // The checks finishing after the close must not emit closed again.
        QCOMPARE(closed.size(), 1);
    }
};

QTEST_MAIN(TestDriverSelfieAnalysis)
#include "tst_driver_selfie_analysis.moc"
