/*
 * Drives the bank look-up through a payment field's IBAN formatter, from the edited text to the
 * bank name and BIC handed to the callbacks. An edit is answered from the cache or by a request
 * that leaves after a pause, and a fake server stands in for the service. Cache, pending request
 * and service origin are shared by the whole process, so they are reset around each test. The fake
 * clock shortens the waits: what must happen is polled for, and what must not happen is given a
 * short fixed wait to show up. The last tests check the answer reader and the origin rule
 * directly.
 */
#include "shared/services/app_settings.h"
#include "shared/widgets/iban_lookup.h"
#include "shared/widgets/payment_input_formatters.h"
#include "support/console_capture.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/request_headers.h"
#include "support/task_result.h"

#include <QtTest>

using namespace std::chrono_literals;

namespace {

// The compact form, 20 characters, which request paths and cache checks use. Tests also enter it
// grouped, hyphenated or in lower case and still expect this form.
const QString austrianIban = QStringLiteral("AT611904300234573201");

// The "iban" value stays the Austrian one even when a test answers for the Swiss IBAN. What the
// tests expect depends on name and bic alone.
QJsonObject answer(const QJsonValue &name, const QJsonValue &bic)
{
    return {{"valid", true}, {"messages", QJsonArray{}}, {"iban", austrianIban},
            {"bankData", QJsonObject{{"bankCode", "19043"}, {"name", name}, {"bic", bic}}}};
}

// One payment form: an IBAN field's formatter and what its callbacks were given.
struct Form {
    // Declared before the formatter, which takes the raw pointer in its initialiser: members are
    // built in this order and destroyed in reverse. Destroying a Form destroys this object too,
    // which is how the tests close a form.
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    // Each callback appends, so a repeated or unexpected delivery shows up as an extra entry, and
    // the order of deliveries can be checked as well.
    QStringList banks;
    QStringList bics;
    IbanInputFormatter formatter{context.get(), [this](const QString &bank) { banks << bank; },
                                 [this](const QString &bic) { bics << bic; }};

    // Each call is one edit from an empty field to the full text with the caret at its end. The
    // formatter itself stays the same from call to call.
    void paste(const QString &text) { formatter.formatEditUpdate({}, {text, text.size()}); }
    // Adds one key at a time to the text the formatter returned for the key before, not to the raw
    // keys, so the formatter has to cope with its own grouping.
    void type(const QString &keys)
    {
        TextEditingValue value;
        for (const QChar key : keys) {
            TextEditingValue next{value.text + key, value.text.size() + 1};
            value = formatter.formatEditUpdate(value, next);
        }
    }
};

} // namespace

// init and cleanup also run around each row of a data-driven test, so request lists and hit counts
// start at zero in every row.
class TestIbanLookup : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_platform = FakePlatform::install();
        // 450 ms pause → 45 ms, 4 s time limit → 400 ms.
        m_platform.clock->scale = 0.1;
        m_server = std::make_unique<FakeServer>();
        // Reset first, so that nothing cached or pending from the test before is left. The origin
        // has to be set each time because every test has a new server.
        IbanLookup::resetForTesting();
        IbanLookup::setServiceOriginForTesting(m_server->origin());
    }
    void cleanup()
    {
        // Done while the server is still there, so the look-up is back in its initial state before
        // its origin disappears.
        IbanLookup::resetForTesting();
        m_server.reset();
    }

    void asksOnceAfterThePauseAndFillsBothFields()
    {
        // The blanks around the name are deliberate: the form must receive it trimmed.
        auto &route = m_server->on("GET", "/validate/:iban").reply(200, answer("  Alpen Demo Bank ", "ALPDAT2LXXX"));
        ConsoleCapture console;
        Form form;
        // Mixed case, spaces and a hyphen. The path checked below shows that they are gone before
        // the request is sent.
        form.paste("At61 1904-3002 3457 3201");
        // No event loop has run since the paste, so a bank here could only have come from the
        // cache.
        QVERIFY(form.banks.isEmpty());
        QTRY_COMPARE(form.banks, QStringList{"Alpen Demo Bank"});
        QCOMPARE(form.bics, QStringList{"ALPDAT2LXXX"});

        QCOMPARE(m_server->requests().size(), 1);
        const FakeRequest &sent = m_server->requests().first();
        QCOMPARE(sent.method, QByteArray("GET"));
        QCOMPARE(sent.rawPath, QByteArray("/validate/AT611904300234573201"));
        QCOMPARE(sent.query.toString(QUrl::FullyEncoded), QString("getBIC=true&validateBankCode=true"));
        // Accept is the one application header that may go out: the service gets the IBAN and
        // nothing about the user or the session.
        QCOMPARE(applicationHeaderNames(sent), QList<QByteArray>{"accept"});
        QCOMPARE(sent.header("Accept"), QByteArray("application/json"));
        QVERIFY(sent.body.isEmpty());

        // The same IBAN again: no second request, and nothing new for the form.
        form.paste("AT61 1904 3002 3457 3201");
        // Checked right after the paste, this shows that no new pause was started. The 100 ms
        // below then outlast the shortened pause of 45 ms.
        QVERIFY(!IbanLookup::isWaitingForTesting());
        QTest::qWait(100);
        QCOMPARE(route.hits(), 1);
        QCOMPARE(form.banks.size(), 1);
        QVERIFY(!console.all().contains(austrianIban));
        // The grouped form "AT61 1904 ..." would slip past the check for the compact IBAN, so its
        // first group is looked for too.
        QVERIFY(!console.all().contains("AT61"));
    }

    // From the 15th character on, each key leaves a text long enough to be asked: six candidates
    // for 20 characters. Only the last may reach the server, since each key restarts the pause.
    void typingOnReplacesThePendingRequest()
    {
        m_server->on("GET", "/validate/:iban").reply(200, answer("Alpen Demo Bank", ""));
        Form form;
        form.type(austrianIban.toLower());   // lengths 15 to 20, each before the pause ends
        QTRY_COMPARE(form.banks, QStringList{"Alpen Demo Bank"});
        // Leaves time for a request for one of the shorter texts to arrive before the requests are
        // counted.
        QTest::qWait(100);
        QCOMPARE(m_server->requests().size(), 1);
        QCOMPARE(m_server->requests().first().path, "/validate/" + austrianIban);
        QVERIFY(form.bics.isEmpty());   // an empty BIC is not passed on
    }

    void cachedAnswerComesAtOnce()
    {
        // Name and BIC are made from the country code, "Bank of AT" and "BICAT" for the Austrian
        // IBAN, so an answer delivered for the wrong IBAN would be noticed.
        m_server->on("GET", "/validate/:iban").handle([](const FakeRequest &request) {
            return FakeResponse::json(200, answer("Bank of " + request.params.value("iban").left(2), "BIC" + request.params.value("iban").left(2)));
        });
        Form form;
        form.paste(austrianIban);
        QTRY_COMPARE(form.banks.size(), 1);
        form.paste("CH9300762011623852957");
        QTRY_COMPARE(form.banks.size(), 2);

        // A new form has a formatter without any history, so its answer can only come from the
        // cache that all forms share. The Swiss IBAN asked in between means the Austrian one is
        // not simply the last one looked up.
        Form other;
        other.paste(austrianIban);
        QCOMPARE(other.banks, QStringList{"Bank of AT"});   // during the edit, no request
        QCOMPARE(other.bics, QStringList{"BICAT"});
        QCOMPARE(m_server->requests().size(), 2);
        QCOMPARE(m_server->requests().at(1).path, QString("/validate/CH9300762011623852957"));
    }

    // German and Swiss IBANs go to the service only if their bank is not known locally; for the
    // other country the length decides, with 15 characters as the least. Rows with check digits 00
    // show that the check digits do not take part in this choice.
    void whenTheServiceIsAsked_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("asked");
        QTest::newRow("known German bank") << "DE89 3704 0044 0532 0130 00" << false;
        QTest::newRow("unknown German bank") << "DE00 1234 5678 0000 0000 00" << true;
        QTest::newRow("unknown Swiss bank") << "CH93 0076 2011 6238 5295 7" << true;
        QTest::newRow("known Swiss bank") << "CH00 0023 5000 0000 0000 0" << false;
        QTest::newRow("other country, 14 characters") << "FR14 2004 1010 05" << false;
        QTest::newRow("other country, 15 characters") << "FR14 2004 1010 050" << true;
    }
    void whenTheServiceIsAsked()
    {
        QFETCH(QString, input);
        QFETCH(bool, asked);
        auto &route = m_server->on("GET", "/validate/:iban").reply(200, answer("Demo", "DEMOXXXX"));
        Form form;
        form.paste(input);
        // Read straight after the paste, because the decision to ask is made during the edit. Only
        // the sending waits for the pause.
        QCOMPARE(IbanLookup::isWaitingForTesting(), asked);
        if (asked)
            QTRY_COMPARE(route.hits(), 1);
        // Longer than the pause, so a request that should not be sent, or a second one, would have
        // arrived before the count.
        QTest::qWait(100);
        QCOMPARE(route.hits(), asked ? 1 : 0);
    }

    void formatOnlyFieldNeverAsks()
    {
        auto &route = m_server->on("GET", "/validate/:iban").reply(200, answer("Demo", "DEMOXXXX"));
        QObject context;
        QStringList bics;
        // The bank callback is left empty, which makes this a format-only field. The BIC callback
        // alone must not start a look-up.
        IbanInputFormatter formatter(&context, {}, [&](const QString &bic) { bics << bic; });
        QCOMPARE(formatter.formatEditUpdate({}, {austrianIban, 20}).text, QString("AT61 1904 3002 3457 3201"));
        QVERIFY(!IbanLookup::isWaitingForTesting());
        QTest::qWait(100);
        QCOMPARE(route.hits(), 0);
        QVERIFY(bics.isEmpty());
    }

    // Failures are silent and leave nothing cached: after another IBAN, the same one is asked again.
    void failuresAreSilentAndNotCached_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("silent");
        // The body has the shape of a good answer, so it is the status alone that makes this a
        // failure.
        QTest::newRow("server error") << 500 << QByteArray(R"({"bankData":{"name":"X"}})") << false;
        QTest::newRow("not found") << 404 << QByteArray() << false;
        QTest::newRow("malformed JSON") << 200 << QByteArray(R"({"bankData":{"name":)") << false;
        QTest::newRow("bankData not an object") << 200 << QByteArray(R"({"bankData":"Bank"})") << false;
        QTest::newRow("array answer") << 200 << QByteArray(R"([{"bankData":{}}])") << false;
        // Status and body are not used in this row. The server keeps silent and the time limit has
        // to end the request.
        QTest::newRow("no answer") << 0 << QByteArray() << true;
    }
    void failuresAreSilentAndNotCached()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, silent);
        // Each IBAN has its own exact route, so one can fail while the other is answered within
        // the same test.
        auto &failing = m_server->on("GET", "/validate/" + austrianIban);
        if (silent)
            failing.noAnswer();
        else
            failing.replyRaw(status, body);
        m_server->on("GET", "/validate/CH9300762011623852957").reply(200, answer("Swiss Demo", ""));

        ConsoleCapture console;
        Form form;
        form.paste(austrianIban);
        QVERIFY(m_server->waitForRequests(1));
        // The time limit is 400 ms here, so 500 ms lets it expire. For the other rows 50 ms are
        // enough for the answer to arrive and be dropped.
        QTest::qWait(silent ? 500 : 50);   // past the time limit
        QVERIFY(form.banks.isEmpty());
        QVERIFY(form.bics.isEmpty());
        QVERIFY(!console.all().contains(austrianIban));

        form.paste("CH9300762011623852957");
        QTRY_COMPARE(form.banks, QStringList{"Swiss Demo"});
        form.paste(austrianIban);
        // The third request is the proof: the failure was the first, the Swiss IBAN the second,
        // and a cached failure would have kept the count at two.
        QVERIFY(m_server->waitForRequests(3));
        QCOMPARE(m_server->requests().at(2).path, "/validate/" + austrianIban);
    }

    void lateAnswerAfterTheFormClosedIsCachedButNotDelivered()
    {
        // The delay leaves a gap between the arrival of the request and its answer, in which the
        // form is destroyed.
        m_server->on("GET", "/validate/:iban").delay(150ms).reply(200, answer("Alpen Demo Bank", "ALPDAT2LXXX"));
        auto form = std::make_unique<Form>();
        form->paste(austrianIban);
        QVERIFY(m_server->waitForRequests(1));
        form.reset();   // its lists go with it: under the sanitizers a delivery there would fail

        // The next form asks another IBAN, then the first: that one now comes from the cache.
        m_server->on("GET", "/validate/CH9300762011623852957").reply(200, answer("Swiss Demo", ""));
        // The answer has to be in the cache before the next form types, or the paste below would
        // send a request of its own.
        QTRY_VERIFY(IbanLookup::isCachedForTesting(austrianIban));
        Form next;
        next.paste("CH9300762011623852957");
        QTRY_COMPARE(next.banks, QStringList{"Swiss Demo"});
        next.paste(austrianIban);
        // Compared without polling, since a cached answer is delivered during the edit. The two
        // requests are the closed form's and the Swiss one.
        QCOMPARE(next.banks, (QStringList{"Swiss Demo", "Alpen Demo Bank"}));
        QCOMPARE(m_server->requests().size(), 2);
    }

    // The next account to sign in on this machine learns nothing of the IBANs typed before:
    // sign-out forgets the answers, also when the keyring cannot be reached, and an answer
    // still under way at sign-out does not come back into the cache.
    void signOutForgetsTheLookUps_data()
    {
        QTest::addColumn<bool>("keyringReachable");
        QTest::newRow("sign-out") << true;
        QTest::newRow("sign-out with a locked keyring") << false;
    }
    void signOutForgetsTheLookUps()
    {
        QFETCH(bool, keyringReachable);
        auto &route = m_server->on("GET", "/validate/:iban").reply(200, answer("Alpen Demo Bank", "ALPDAT2LXXX"));
        Form form;
        form.paste(austrianIban);
        QTRY_COMPARE(form.banks, QStringList{"Alpen Demo Bank"});
        QVERIFY(IbanLookup::isCachedForTesting(austrianIban));

        // The sign-out comes while the next answer is under way.
        m_platform.secureStore->unreachable = !keyringReachable;
        // The task is started inside the handler but must outlive it, so it is kept here until
        // resultOf takes it.
        std::optional<QCoro::Task<SessionResult>> signingOut;
        // Sign-out starts before the handler returns its response, so the answer is certain to
        // arrive after the cache was told to forget.
        m_server->on("GET", "/validate/CH9300762011623852957").handle([&signingOut](const FakeRequest &) {
            signingOut.emplace(AppSettings::instance().logout());
            return FakeResponse::json(200, answer("Swiss Demo", ""));
        });
        form.paste("CH9300762011623852957");
        QVERIFY(m_server->waitForRequests(2));
        QVERIFY(signingOut.has_value());
        // With the keyring locked, logout reports a failure, yet the cache has to be empty all the
        // same, as the next check shows.
        QCOMPARE(resultOf(std::move(*signingOut)).ok, keyringReachable);
        QVERIFY(!IbanLookup::isCachedForTesting(austrianIban));

        // The same IBAN typed again is asked anew, not answered from the last session.
        Form next;
        next.paste(austrianIban);
        QVERIFY(next.banks.isEmpty());
        QTRY_COMPARE(next.banks, QStringList{"Alpen Demo Bank"});
        // This route counts the Austrian IBAN only, once before and once after sign-out. The Swiss
        // request goes to its own route.
        QCOMPARE(route.hits(), 2);
        // Answered before the one just shown: it was dropped, not cached nor shown.
        QVERIFY(!IbanLookup::isCachedForTesting("CH9300762011623852957"));
        QCOMPARE(form.banks, QStringList{"Alpen Demo Bank"});
    }

    // Closing the form must end the pause itself and not just the delivery, so the waiting state
    // has to clear and the server must see no request.
    void requestNotSentWhenTheFormClosesDuringThePause()
    {
        auto &route = m_server->on("GET", "/validate/:iban").reply(200, answer("Demo", ""));
        auto form = std::make_unique<Form>();
        form->paste(austrianIban);
        QVERIFY(IbanLookup::isWaitingForTesting());
        form.reset();
        QTRY_VERIFY(!IbanLookup::isWaitingForTesting());
        QTest::qWait(100);
        QCOMPARE(route.hits(), 0);
    }

    // An answer counts as read once "bankData" is an object, whatever "valid" says. Missing or
    // null values become empty text and numbers become their text, such as 1.5 to "1.5".
    void answerReader_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("bic");
        QTest::newRow("both") << QByteArray(R"({"valid":false,"bankData":{"name":" A Bank ","bic":"ABCDEFGH"}})") << true << "A Bank" << "ABCDEFGH";
        QTest::newRow("missing values") << QByteArray(R"({"bankData":{}})") << true << "" << "";
        QTest::newRow("null values") << QByteArray(R"({"bankData":{"name":null,"bic":null}})") << true << "" << "";
        QTest::newRow("numbers as text") << QByteArray(R"({"bankData":{"name":12345678,"bic":1.5}})") << true << "12345678" << "1.5";
        QTest::newRow("no bankData") << QByteArray(R"({"valid":true})") << false << "" << "";
        QTest::newRow("bankData null") << QByteArray(R"({"bankData":null})") << false << "" << "";
        QTest::newRow("not JSON") << QByteArray("<html>") << false << "" << "";
        QTest::newRow("empty") << QByteArray() << false << "" << "";
    }
    void answerReader()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, read);
        QFETCH(QString, name);
        QFETCH(QString, bic);
        const std::optional<IbanBankData> data = readIbanServiceAnswer(body);
        QCOMPARE(data.has_value(), read);
        // Rows that cannot be read give no data, so their name and bic columns are only
        // placeholders.
        if (data)
            QCOMPARE(*data, (IbanBankData{name, bic}));
    }

    // In these rows https passes in a release, also with a base path, while plain http passes only
    // for the local machine and only during development. A query is refused even with https.
    void serviceOriginRule_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<bool>("development");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://iban.example" << false << true;
        QTest::newRow("https with a base path") << "https://example.org/iban" << false << true;
        QTest::newRow("loopback while developing") << "http://127.0.0.1:3006" << true << true;
        QTest::newRow("localhost while developing") << "http://localhost:3006" << true << true;
        QTest::newRow("loopback in a release") << "http://127.0.0.1:3006" << false << false;
        QTest::newRow("plain http elsewhere") << "http://iban.example" << true << false;
        QTest::newRow("other scheme") << "ftp://iban.example" << true << false;
        QTest::newRow("with a query") << "https://iban.example?x=1" << false << false;
        QTest::newRow("empty") << "" << true << false;
    }
    void serviceOriginRule()
    {
        QFETCH(QString, origin);
        QFETCH(bool, development);
        QFETCH(bool, allowed);
        QCOMPARE(IbanLookup::isAllowedServiceOrigin(origin, development), allowed);
    }

    // A refused origin reads back as empty text. An accepted one loses its trailing slash, so that
    // a path such as "/validate/..." can be appended without doubling it.
    void refusedOriginSendsNothing()
    {
        IbanLookup::setServiceOriginForTesting("http://192.0.2.1:3006");
        QCOMPARE(IbanLookup::serviceOrigin(), QString());
        IbanLookup::setServiceOriginForTesting(m_server->origin() + "/");
        QCOMPARE(IbanLookup::serviceOrigin(), m_server->origin());
    }

private:
    FakePlatform m_platform;
    std::unique_ptr<FakeServer> m_server;
};

QTEST_MAIN(TestIbanLookup)
#include "tst_iban_lookup.moc"
