// The development server's sign-in routes, driven over HTTP the way the application speaks to
// them: every screen of the sign-in needs them to run offline.
#include "core/net/http_client.h"
#include "dev_session.h"
#include "support/dev_server_fixture.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

// These credentials have to match the accounts in the server's seed; a change there breaks the
// sign-ins here.
const QString merchantPassword = QStringLiteral("Demo-Merchant-2024!");
const QString staticPassword = QStringLiteral("Demo-Static-2024!");
const QString staticCode = QStringLiteral("13572468");
const QString mailPassword = QStringLiteral("Demo-Mail-2024!");
const QString bothPassword = QStringLiteral("Demo-Both-2024!");
const QString bothCode = QStringLiteral("24681357");

} // namespace

// Each test talks to a server of its own, started in init() and stopped in cleanup(), so new
// accounts, changed passwords and used codes never reach the next test. A sign-in either gets a
// token at once or answers 202 with a ticket in `userId`, which then goes to verify-2fa with a
// code. Mailed codes are read back through the fixture, and tokens are resolved with DevSession
// against the fixture's seed.
class TestDevServerAuth : public QObject {
    Q_OBJECT

private:
    DevServerFixture dev;

    // Sends one sign-in and returns the raw answer. `driver` picks the side of the application the
    // account signs in to.
    HttpResponse login(const QString &who, const QString &password, bool driver = false, const QString &code = {})
    {
        QJsonObject body{{"email", who}, {"password", password}, {"isRoventoMode", driver}};
        // Only a null string leaves the field out. An empty but non-null code would be sent, and
        // that is a different request from one without a code.
        if (!code.isNull())
            body.insert("twoFACode", code);
        return dev.post("/api/auth/login", body);
    }

private slots:
    // Runs before each data row too, so rows can't influence each other. A failed start ends the
    // test here with the fixture's own error text.
    void init() { QVERIFY2(dev.start({.fakePlatform = false, .outbox = true}), qPrintable(dev.errorString())); }
    void cleanup() { dev.stop(); }

    // The step column is empty for every status but 202, where it names the factor the server asks
    // for next.
    void loginAnswersByAccountAndFactor_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("driver");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("step");
        QTest::newRow("merchant") << "merchant@demo.penvira.test" << merchantPassword << false << QString() << 200 << "";
        QTest::newRow("by user name, any case") << "Demo-Merchant" << merchantPassword << false << QString() << 200 << "";
        QTest::newRow("driver") << "demo-driver" << "Demo-Driver-2024!" << true << QString() << 200 << "";
        // The password is right here, so 403 and not 401: the account is known but belongs to the
        // other side.
        QTest::newRow("driver on the seller side") << "demo-driver" << "Demo-Driver-2024!" << false << QString() << 403 << "";
        QTest::newRow("wrong password") << "demo-merchant" << "nope-nope" << false << QString() << 401 << "";
        QTest::newRow("unknown") << "nobody@demo.penvira.test" << "whatever1" << false << QString() << 401 << "";
        QTest::newRow("static code asked") << "demo-static" << staticPassword << false << QString() << 202 << "static_code";
        QTest::newRow("static code right") << "demo-static" << staticPassword << false << staticCode << 200 << "";
        QTest::newRow("static code wrong") << "demo-static" << staticPassword << false << "00000000" << 401 << "";
        QTest::newRow("mailed code asked") << "demo-mail" << mailPassword << false << QString() << 202 << "email_code";
        QTest::newRow("both: static first") << "demo-both" << bothPassword << false << QString() << 202 << "static_code";
        // The static code sent along with the password passes the first factor only; the answer is
        // still 202, now for the mailed one.
        QTest::newRow("both: then mailed") << "demo-both" << bothPassword << false << bothCode << 202 << "email_code";
        QTest::newRow("driver static code") << "demo-driver-2fa" << "Demo-Driver-2fa-2024!" << true << QString() << 202
                                            << "static_code";
    }
    void loginAnswersByAccountAndFactor()
    {
        QFETCH(QString, who);
        QFETCH(QString, password);
        QFETCH(bool, driver);
        QFETCH(QString, code);
        QFETCH(int, status);
        QFETCH(QString, step);
        const HttpResponse answer = login(who, password, driver, code);
        QCOMPARE(answer.status, status);
        const QJsonObject body = dev.json(answer);
        if (status == 200) {
            // The token is resolved back to an account instead of only being checked for presence,
            // so a token issued for the wrong account fails on the id.
            const auto account = DevSession::accountForToken(dev.seed(), body.value("token").toString());
            QVERIFY(account);
            QCOMPARE(body.value("user").toObject().value("id"), account->value("id"));
            // The account record holds the password and the second factor; neither may travel to
            // the client with the user.
            QVERIFY(!body.value("user").toObject().contains("password"));
            QVERIFY(!body.value("user").toObject().contains("twoFactor"));
        } else {
            // Neither a refusal nor a half-finished sign-in may carry a token.
            QVERIFY(!body.contains("token"));
        }
        // A missing field reads as an empty string, and the flag below as false, so the same two
        // checks serve all three kinds of answer.
        QCOMPARE(body.value("step").toString(), step);
        QCOMPARE(body.value("requiresTwoFA").toBool(), !step.isEmpty());
        // A mail goes out exactly when the mailed code is asked for. In the "both: static first"
        // row none may have been sent yet.
        QCOMPARE(dev.mailedCode().isEmpty(), step != QLatin1String("email_code"));
    }

    void unverifiedAccountIsAskedToVerify()
    {
        // The password is correct, so the 403 comes from the missing verification alone. The
        // answer carries the account id for the step that follows.
        const HttpResponse answer = login("unverified@demo.penvira.test", "Demo-Unverified-2024!");
        QCOMPARE(answer.status, 403);
        QCOMPARE(dev.json(answer).value("requiresEmailVerification"), QJsonValue(true));
        QCOMPARE(dev.json(answer).value("userId"), QJsonValue(7));
    }

    void mailedCodeSignsInOnceAndResendReplacesIt()
    {
        const HttpResponse asked = login("demo-mail", mailPassword);
        QCOMPARE(asked.status, 202);
        // The sign-in is known by its ticket, handed out where the account id once was.
        const QString ticket = dev.json(asked).value("userId").toString();
        // A numeric account id would read as an empty string here, so this also proves that the
        // ticket is text.
        QVERIFY(ticket.size() >= 32);
        const QString first = dev.mailedCode();
        // A wrong code is refused but leaves the ticket usable, as the sign-in further down still
        // succeeds with it.
        QCOMPARE(dev.post("/api/auth/verify-2fa", {{"userId", ticket}, {"twoFACode", "11111111"}}).status, 401);

        // The resend route expects the ticket in `username`, while verify-2fa takes it in
        // `userId`.
        const HttpResponse resent = dev.post("/api/auth/resend-2fa-email", {{"username", ticket}});
        QCOMPARE(resent.status, 200);
        const QString second = dev.mailedCode();
        QVERIFY(second != first || first.isEmpty());
        if (second != first)
            QCOMPARE(dev.post("/api/auth/verify-2fa", {{"userId", ticket}, {"twoFACode", first}}).status, 401);

        // Only the newest code counts, and the failed tries before it stay below the five that end
        // a sign-in.
        const HttpResponse verified = dev.post("/api/auth/verify-2fa", {{"userId", ticket}, {"twoFACode", second}});
        QCOMPARE(verified.status, 200);
        QVERIFY(DevSession::accountForToken(dev.seed(), dev.json(verified).value("token").toString()));
        // Used up.
        QCOMPARE(dev.post("/api/auth/verify-2fa", {{"userId", ticket}, {"twoFACode", second}}).status, 401);
        // With the ticket spent there is no sign-in left to send a code for.
        QCOMPARE(dev.post("/api/auth/resend-2fa-email", {{"username", ticket}}).status, 400);
    }

    void bothFactorsEndWithTheMailedCode()
    {
        // The static step of a sign-in that asked for it keeps its ticket into the mailed step.
        const QString ticket = dev.json(login("demo-both", bothPassword)).value("userId").toString();
        // The password goes out a second time, now with the static code. The server has to find
        // the pending sign-in again and not open another one.
        const HttpResponse mailed = login("demo-both", bothPassword, false, bothCode);
        QCOMPARE(mailed.status, 202);
        QCOMPARE(dev.json(mailed).value("userId").toString(), ticket);
        // Uses the ticket from the first answer, which shows that it stays valid through both
        // steps.
        const HttpResponse verified = dev.post("/api/auth/verify-2fa", {{"userId", ticket}, {"twoFACode", dev.mailedCode()}});
        QCOMPARE(verified.status, 200);
    }

    void staticCodeAloneNeverSignsIn()
    {
        // The static code is the second factor, not a password: it counts only after one.
        QCOMPARE(dev.post("/api/auth/verify-2fa", {{"userId", 3}, {"twoFACode", staticCode}}).status, 401);
        const HttpResponse asked = login("demo-static", staticPassword);
        QCOMPARE(asked.status, 202);
        // The password step has now been passed for this account, yet its plain id still opens
        // nothing; only the ticket from that step does.
        QCOMPARE(dev.post("/api/auth/verify-2fa", {{"userId", 3}, {"twoFACode", staticCode}}).status, 401);
        const QString ticket = dev.json(asked).value("userId").toString();
        QCOMPARE(dev.post("/api/auth/verify-2fa", {{"userId", ticket}, {"twoFACode", staticCode}}).status, 200);
    }

    void fiveWrongCodesEndTheSignIn()
    {
        const QString ticket = dev.json(login("demo-mail", mailPassword)).value("userId").toString();
        const QString code = dev.mailedCode();
        // Four wrong codes are answered as ordinary failures. The fifth gets 429 and ends the
        // sign-in, after which even the right code is refused.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(dev.post("/api/auth/verify-2fa", {{"userId", ticket}, {"twoFACode", "99999999"}}).status, 401);
        QCOMPARE(dev.post("/api/auth/verify-2fa", {{"userId", ticket}, {"twoFACode", "99999999"}}).status, 429);
        QCOMPARE(dev.post("/api/auth/verify-2fa", {{"userId", ticket}, {"twoFACode", code}}).status, 401);
    }

    void checkTwoFactorReportsAndChecksTheCode()
    {
        // Without a code the route only reports whether the account has a second factor.
        const HttpResponse before = dev.post("/api/auth/check-2fa", {{"email", "driver-2fa@demo.penvira.test"}, {"isRoventoMode", true}});
        QCOMPARE(before.status, 200);
        QCOMPARE(dev.json(before).value("requiresTwoFA"), QJsonValue(true));
        QCOMPARE(dev.json(dev.post("/api/auth/check-2fa", {{"email", "demo-driver"}})).value("requiresTwoFA"), QJsonValue(false));
        // Unknown accounts answer as accounts without a second factor.
        const HttpResponse unknown = dev.post("/api/auth/check-2fa", {{"email", "nobody@demo.penvira.test"}});
        QCOMPARE(unknown.status, 200);
        QCOMPARE(dev.json(unknown).value("requiresTwoFA"), QJsonValue(false));

        // Issues a token directly, without a sign-in, because this part is about a session that
        // already exists. Account 3 is the one with the static code.
        const QString token = DevSession::issueToken(dev.seed(), *dev.seed().findAccount(3));
        // The code is right, but without a token there is no session to check it for.
        QCOMPARE(dev.post("/api/auth/check-2fa", {{"email", "static@demo.penvira.test"}, {"code", staticCode}}).status, 401);
        // With a token the account comes from the session, so the e-mail in the body can be a mere
        // "x".
        const HttpResponse wrong = dev.post("/api/auth/check-2fa", {{"email", "x"}, {"code", "12345678"}}, token);
        QCOMPARE(wrong.status, 401);
        QVERIFY(!dev.json(wrong).value("message").toString().isEmpty());
        const HttpResponse right = dev.post("/api/auth/check-2fa", {{"email", "x"}, {"code", staticCode}}, token);
        QCOMPARE(right.status, 200);
        QCOMPARE(dev.json(right).value("codeVerified"), QJsonValue(true));
    }

    void passwordResetReplacesThePassword()
    {
        const QJsonObject who{{"email", "merchant@demo.penvira.test"}, {"isRoventoMode", false}};
        QCOMPARE(dev.post("/api/auth/forgot-password", who).status, 200);
        const QString code = dev.mailedCode();
        QCOMPARE(code.size(), 8);
        // Unknown addresses get the same answer and no mail.
        QCOMPARE(dev.post("/api/auth/forgot-password", {{"email", "nobody@x.test"}, {"isRoventoMode", false}}).status, 200);
        // The last mail is still the first one, which shows that nothing was sent for the unknown
        // address.
        QCOMPARE(dev.mailedCode(), code);

        QJsonObject withCode = who;
        withCode.insert("code", "00000000");
        // A wrong code doesn't spend the right one, which is accepted directly after.
        QCOMPARE(dev.post("/api/auth/verify-reset-code", withCode).status, 400);
        withCode.insert("code", code);
        // Checking the code doesn't use it up either; the reset below needs it again.
        QCOMPARE(dev.json(dev.post("/api/auth/verify-reset-code", withCode)).value("success"), QJsonValue(true));

        QJsonObject reset = withCode;
        reset.insert("newPassword", "short");
        // A password that is too short is refused before the code is spent, so the user can try
        // again with the same mail.
        QCOMPARE(dev.post("/api/auth/reset-password", reset).status, 400);
        // The blanks at both ends belong to the password: nothing may trim them, or the sign-in at
        // the end of this test would fail.
        reset.insert("newPassword", " a new one ");
        QCOMPARE(dev.post("/api/auth/reset-password", reset).status, 200);
        QCOMPARE(dev.post("/api/auth/reset-password", reset).status, 400);   // the code is used up

        // The old password has to stop working, not just the new one start.
        QCOMPARE(login("demo-merchant", merchantPassword).status, 401);
        QCOMPARE(login("demo-merchant", " a new one ").status, 200);
    }

    void registrationNeedsTheMailedCode()
    {
        // The availability routes are asked about a seeded account and about a new one, so that a
        // constant answer can't pass.
        QCOMPARE(dev.json(dev.get("/api/auth/check-username?username=demo-merchant&scope=seller")).value("available"), QJsonValue(false));
        QCOMPARE(dev.json(dev.get("/api/auth/check-username?username=new.shop&scope=seller")).value("available"), QJsonValue(true));
        QCOMPARE(dev.json(dev.get("/api/auth/check-email?email=merchant%40demo.penvira.test")).value("exists"), QJsonValue(true));
        QCOMPARE(dev.json(dev.get("/api/auth/check-email?email=new%40shop.test")).value("exists"), QJsonValue(false));

        // A complete form, with optional fields left empty or null. The capitals in the e-mail
        // matter for the checks on it below.
        const QJsonObject form{{"username", "new.shop"}, {"firstname", "Nia"}, {"lastname", "Shop"},
                               {"email", "New@Shop.test"}, {"password", "long enough"}, {"birthdate", "1990-04-01"},
                               {"companyName", "Nia's"}, {"ravevidiDescription", ""}, {"ravevidiAddress", "Main St 5"},
                               {"ravevidiCountry", "United States"}, {"ravevidiSize", "1-10 employees"},
                               {"phone", "(+1)"}, {"website", QJsonValue::Null}, {"ein", QJsonValue::Null}};
        const HttpResponse registered = dev.post("/api/auth/register", form);
        QCOMPARE(registered.status, 201);
        QCOMPARE(dev.json(registered).value("requiresVerification"), QJsonValue(true));
        // The address comes back as it was typed, although the sign-in at the end finds the
        // account by its lower-case form.
        QCOMPARE(dev.json(registered).value("email"), QJsonValue("New@Shop.test"));
        // The name and address are taken from the moment of registration, even before the account
        // is verified.
        QCOMPARE(dev.post("/api/auth/register", form).status, 409);
        QCOMPARE(dev.json(dev.get("/api/auth/check-username?username=new.shop")).value("available"), QJsonValue(false));
        // The right password isn't enough before verification: 403, as for the seeded unverified
        // account.
        QCOMPARE(login("new.shop", "long enough").status, 403);

        const QString first = dev.mailedCode();
        QCOMPARE(dev.post("/api/auth/resend-verification", {{"username", "new.shop"}}).status, 200);
        const QString code = dev.mailedCode();
        QCOMPARE(dev.post("/api/auth/verify-email", {{"username", "new.shop"}, {"code", "00000000"}}).status, 400);
        // Two random codes could happen to be equal, in which case the first would rightly be
        // accepted; the old code is tried only if it differs.
        if (first != code)
            QCOMPARE(dev.post("/api/auth/verify-email", {{"username", "new.shop"}, {"code", first}}).status, 400);
        const HttpResponse verified = dev.post("/api/auth/verify-email", {{"username", "new.shop"}, {"code", code}});
        QCOMPARE(verified.status, 200);
        const QJsonObject user = dev.json(verified).value("user").toObject();
        QCOMPARE(user.value("companyName"), QJsonValue("Nia's"));
        QCOMPARE(user.value("username"), QJsonValue("new.shop"));
        // Verifying the address also signs the user in, so the answer carries a working token.
        QVERIFY(DevSession::accountForToken(dev.seed(), dev.json(verified).value("token").toString()));
        QCOMPARE(login("new@shop.test", "long enough").status, 200);
        // A verified account has nothing left to confirm, so no further code is sent.
        QCOMPARE(dev.post("/api/auth/resend-verification", {{"username", "new.shop"}}).status, 400);
    }

    // Each row spoils or changes a single field of an otherwise valid form, so the status can be
    // put down to that field.
    void registrationChecksTheForm_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<int>("status");
        QTest::newRow("capitals in the user name are lowered") << "username" << QJsonValue("New.Shop") << 201;
        QTest::newRow("user name too short") << "username" << QJsonValue("ab") << 400;
        QTest::newRow("user name with a blank") << "username" << QJsonValue("new shop") << 400;
        QTest::newRow("e-mail without @") << "email" << QJsonValue("shop.test") << 400;
        // Seven characters, while the valid form's password has eleven.
        QTest::newRow("short password") << "password" << QJsonValue("1234567") << 400;
        // Blanks alone count as no name at all.
        QTest::newRow("no last name") << "lastname" << QJsonValue("  ") << 400;
        // Differs from a seeded address only in case, which must not make it a new one.
        QTest::newRow("e-mail taken") << "email" << QJsonValue("MERCHANT@demo.penvira.test") << 409;
    }
    void registrationChecksTheForm()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(int, status);
        QJsonObject form{{"username", "new.shop"}, {"firstname", "Nia"}, {"lastname", "Shop"}, {"email", "n@shop.test"},
                         {"password", "long enough"}, {"birthdate", "1990-04-01"}};
        // insert() replaces the value already stored under the key, so the form keeps exactly one
        // value per field.
        form.insert(key, value);
        const HttpResponse answer = dev.post("/api/auth/register", form);
        QCOMPARE(answer.status, status);
        // The user name comes back in lower case, whether the row sent "New.Shop" or not.
        if (status == 201)
            QCOMPARE(dev.json(answer).value("username"), QJsonValue("new.shop"));
        else
            QVERIFY(!dev.json(answer).value("message").toString().isEmpty());
    }

    void webSignInStandInHandsTheCodeToTheApplication()
    {
        const QString redirect = dev.origin() + "/auth/google-business-callback";
        // A redirect target on a foreign host is refused at once, since the code would otherwise
        // be handed to that host.
        QCOMPARE(dev.get("/o/oauth2/v2/auth?redirect_uri=https%3A%2F%2Fevil.test%2Fauth%2Fgoogle-business-callback&state=s").status, 400);
        // The state decodes to "<b>", so a page that printed it unescaped would contain a real
        // tag.
        const HttpResponse consent = dev.get("/o/oauth2/v2/auth?redirect_uri=" + QUrl::toPercentEncoding(redirect)
                                         + "&state=%3Cb%3E");
        QCOMPARE(consent.status, 200);
        QVERIFY(consent.text().contains("name=\"password\""));
        QVERIFY(!consent.text().contains("Mara Demo"));   // no list of the accounts
        QVERIFY(consent.text().contains("state=%3Cb%3E"));   // the state goes on encoded, never as markup
        QVERIFY(!consent.text().contains("<b>"));

        // Approving with the password redirects to the redirect page (the client follows it),
        // which hands code and state on to the application's scheme.
        const auto approve = [&] {
            HttpRequest request;
            request.method = "POST";
            request.url = QUrl(dev.origin() + "/o/oauth2/v2/approve");
            request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
            // Password and redirect address are percent-encoded because characters such as "&",
            // "!" or ":" could otherwise be misread in a form body.
            request.body = "account=demo-merchant&password=" + QUrl::toPercentEncoding(merchantPassword)
                           + "&state=abc&redirect_uri=" + QUrl::toPercentEncoding(redirect);
            // send() is a coroutine; waitFor() keeps the event loop running until it has finished,
            // so the lambda can return the page synchronously.
            const HttpResponse page = QCoro::waitFor(Http::send(std::move(request)));
            // The ampersand appears as "&amp;" because the link sits in HTML. Without a match
            // captured(1) is empty, which the check after the first call reports.
            static const QRegularExpression handOver(
                QStringLiteral("href=\"penvira-business://auth/google-business-callback\\?code=(\\d+)&amp;state=abc\""));
            return handOver.match(page.text()).captured(1);
        };
        const QString code = approve();
        QVERIFY(!code.isEmpty());
        const QJsonObject exchange{{"code", code}, {"redirectUri", redirect}, {"isRoventoMode", true}};
        // The code itself is valid, and being on the wrong side still spends it, so the same
        // request gets 400 the next time.
        QCOMPARE(dev.post("/api/auth/google-oauth-desktop", exchange).status, 403);   // a seller on the driver side
        QCOMPARE(dev.post("/api/auth/google-oauth-desktop", exchange).status, 400);   // and the code is gone
        // A new approval is needed because the failed exchange has used up the first code.
        const QString fresh = approve();
        const HttpResponse signedIn = dev.post("/api/auth/google-oauth-desktop", {{"code", fresh}, {"redirectUri", redirect}, {"isRoventoMode", false}});
        QCOMPARE(signedIn.status, 200);
        QCOMPARE(dev.json(signedIn).value("user").toObject().value("email"), QJsonValue("merchant@demo.penvira.test"));
    }
};

QTEST_GUILESS_MAIN(TestDevServerAuth)
#include "tst_devserver_auth.moc"
