// The development server's tax form for United States applicants: the session (US only, a
// valid address, a new account each time, an address on this machine), the form page that only
// its token opens and sends, and the completion check that follows it; nothing of it needs or
// takes a token.
#include "support/dev_server_fixture.h"
#include "routes/driver_registration_store.h"

#include "core/net/http_client.h"

#include <QCoroTask>
#include <QHostAddress>
#include <QUrlQuery>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

// Starts a real development server for each test and talks to it over HTTP, apart from two direct
// reads of the registration store. A session is opened first, its URL then serves and accepts the
// form, and the completion check is asked by account id before and after. The order matters: an
// account exists only once a session has been opened, and it counts as completed only after the
// form has been posted. The refusal tests take the same routes with one thing wrong at a time.
class TestDevServerDriverTax : public QObject {
    Q_OBJECT

private:
    DevServerFixture dev;

    QJsonObject applicant(const QString &country = u"United States"_s)
    {
        return {{u"email"_s, u"new.driver@example.com"_s}, {u"firstName"_s, u"Nia"_s}, {u"lastName"_s, u"Okafor"_s},
                {u"country"_s, country}};
    }

    // The URL carries the form's token in its query, while the account id alone is what the
    // completion check asks for.
    struct Session {
        QUrl url;
        QString accountId;
    };

    // The status is not checked here: a reply without data gives an empty URL and an empty id,
    // which the caller sees.
    Session openSession()
    {
        const HttpResponse reply = dev.post(u"/api/stripe/create-tax-session"_s, applicant());
        const QJsonObject data = dev.json(reply).value("data"_L1).toObject();
        return {QUrl(data.value("url"_L1).toString()), data.value("accountId"_L1).toString()};
    }

    // The form page's path and query, as the browser asks for it.
    static QString pathAndQuery(const QUrl &url) { return url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::FullyEncoded); }

    // False also stands for a reply that has no isCompleted at all, such as an error, so it does
    // not prove that the account is known.
    bool completedInCheck(const QString &accountId)
    {
        QUrlQuery query;
        query.addQueryItem(u"accountId"_s, accountId);
        const HttpResponse reply = dev.get(u"/api/stripe/verify-tax-completion?"_s + query.toString(QUrl::FullyEncoded));
        return dev.json(reply).value("data"_L1).toObject().value("isCompleted"_L1).toBool();
    }

private slots:
    // Qt Test runs this before each test and each data row, and a failure here keeps that test's
    // body from running.
    void init()
    {
        DevServerFixture::Options options;
        options.fakePlatform = false;
        QVERIFY2(dev.start(options), qPrintable(dev.errorString()));
    }
    void cleanup() { dev.stop(); }

    void sessionGivesLoopbackFormAndNewAccountEachTime()
    {
        const Session first = openSession();
        const Session second = openSession();
        QVERIFY(!first.accountId.isEmpty());
        QVERIFY(first.accountId != second.accountId);
        QCOMPARE(first.url.scheme(), u"http"_s);
        // The form must be on the port the fixture is running on, so the URL cannot come from a
        // fixed setting.
        QCOMPARE(QUrl(dev.origin()).port(), first.url.port());
        QVERIFY(QHostAddress(first.url.host()).isLoopback() || first.url.host() == u"localhost"_s);
        QVERIFY(!QUrlQuery(first.url).queryItemValue(u"token"_s).isEmpty());
        QVERIFY(!completedInCheck(first.accountId));
    }

    void sessionRefusals_data()
    {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        // Each refused row but the empty body copies this accepted one and changes a single field,
        // so the 400 can only come from that field.
        QJsonObject base{{u"email"_s, u"a@b.co"_s}, {u"firstName"_s, u"A"_s}, {u"lastName"_s, u"B"_s}, {u"country"_s, u"USA"_s}};
        QTest::newRow("USA is the US") << base << 200;
        QJsonObject germany = base;
        germany.insert(u"country"_s, u"Germany"_s);
        QTest::newRow("other country") << germany << 400;
        // Case counts: "United States" opens a session in the other tests, its lower-case form
        // does not.
        QJsonObject lower = base;
        lower.insert(u"country"_s, u"united states"_s);
        QTest::newRow("other spelling") << lower << 400;
        QJsonObject noEmail = base;
        noEmail.remove(u"email"_s);
        QTest::newRow("no e-mail") << noEmail << 400;
        QJsonObject badEmail = base;
        badEmail.insert(u"email"_s, u"not-an-address"_s);
        QTest::newRow("bad e-mail") << badEmail << 400;
        QTest::newRow("empty body") << QJsonObject() << 400;
    }
    void sessionRefusals()
    {
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        const HttpResponse reply = dev.post(u"/api/stripe/create-tax-session"_s, body);
        QCOMPARE(reply.status, status);
        QCOMPARE(dev.json(reply).value("success"_L1).toBool(), status == 200);
    }

    void formPageSentMarksCompleted()
    {
        const Session session = openSession();
        const HttpResponse page = dev.get(pathAndQuery(session.url));
        QCOMPARE(page.status, 200);
        QVERIFY(page.body.contains("<form"));
        // Reading the page must not complete the form; only the POST below does.
        QVERIFY(!completedInCheck(session.accountId));
        const HttpResponse sent = dev.send("POST", pathAndQuery(session.url), QString());
        QCOMPARE(sent.status, 200);
        QVERIFY(completedInCheck(session.accountId));
        QVERIFY(DriverRegistrationStore::isTaxFormCompletedFor(dev.seed(), session.accountId, u"NEW.driver@example.com"_s));
        QVERIFY(!DriverRegistrationStore::isTaxFormCompletedFor(dev.seed(), session.accountId, u"other@example.com"_s));
    }

    void formNeedsItsOwnToken_data()
    {
        QTest::addColumn<QString>("token");
        QTest::newRow("none") << QString();
        QTest::newRow("wrong") << u"0123456789abcdef0123456789abcdef"_s;
    }
    void formNeedsItsOwnToken()
    {
        QFETCH(QString, token);
        const Session session = openSession();
        QString path = u"/dev/stripe/tax-form/"_s + session.accountId;
        // The "none" row leaves the parameter out altogether instead of sending it empty.
        if (!token.isEmpty())
            path += u"?token="_s + token;
        QCOMPARE(dev.get(path).status, 404);
        QCOMPARE(dev.send("POST", path, QString()).status, 404);
        QVERIFY(!completedInCheck(session.accountId));
        // Another session's token does not open this one either.
        const Session other = openSession();
        // The token is a real one, but it was issued for the other account, so being valid
        // somewhere is not enough.
        const QString borrowed = u"/dev/stripe/tax-form/"_s + session.accountId + u"?token="_s
            + QUrlQuery(other.url).queryItemValue(u"token"_s);
        QCOMPARE(dev.send("POST", borrowed, QString()).status, 404);
        QVERIFY(!completedInCheck(session.accountId));
    }

    void completionCheckRefusals()
    {
        QCOMPARE(dev.get(u"/api/stripe/verify-tax-completion"_s).status, 400);
        const HttpResponse unknown = dev.get(u"/api/stripe/verify-tax-completion?accountId=acct_none"_s);
        QCOMPARE(unknown.status, 404);
        QCOMPARE(dev.json(unknown).value("success"_L1).toBool(), false);
    }

    void spoofedHostIsNotEchoed()
    {
        const HttpResponse reply = dev.get(u"/api/stripe/create-tax-session"_s);
        QCOMPARE(reply.status, 404);   // GET is no route
        HttpRequest request;
        request.method = "POST";
        request.url = QUrl(dev.origin() + u"/api/stripe/create-tax-session"_s);
        // The connection still goes to the development server, as the URL decides that; only the
        // header names another host.
        request.headers = {{"Host", "evil.example:443"}};
        request.json = applicant();
        const HttpResponse spoofed = QCoro::waitFor(Http::send(request));
        QCOMPARE(spoofed.status, 400);
        QVERIFY(!spoofed.body.contains("evil"));
    }
};

QTEST_MAIN(TestDevServerDriverTax)
#include "tst_devserver_driver_tax.moc"
