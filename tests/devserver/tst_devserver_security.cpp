// The development server as an attacker on this machine meets it: chats that belong to account
// ids whatever a new account calls itself, a consent page that hands out codes only for the
// account's credentials, sessions that end, and second-factor, ticket and group-code guessing
// that stops after a few tries. Each rule is a table of requests.
#include "core/net/http_client.h"
#include "dev_session.h"
#include "support/dev_server_fixture.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Plays requests against a running development server as different accounts and compares the
// statuses, and what each account can still read afterwards. The helpers turn one reply into what
// the next request needs: a password gives a token, or a ticket when a second factor is due; the
// ticket with the right code gives the token, or on the consent page a code to exchange. Codes
// sent by mail are read back through the fixture, and the latest mail counts, so they are fetched
// right after the request that sent them. Two session tests skip HTTP and call DevSession on
// copies of the seed.
const QString merchantPassword = u"Demo-Merchant-2024!"_s;
const QString copycatPassword = u"Copycat-2024!"_s;

// A real image encoded in memory, so that its leading bytes are those of a PNG. The buffer writes
// into bytes without owning it, hence the order of the two declarations.
QByteArray pngBytes()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The same for JPEG, which Qt writes through an image format plugin, while PNG support is built
// into Qt Gui.
QByteArray jpegBytes()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// The application's code on the redirect page's hand-over link; empty when the page is none.
QString handedOverCode(const HttpResponse &page)
{
    // Matches only when code is the first item of the link's query and starts with digits. Without
    // a match captured(1) is a null string, which is what makes the result empty.
    static const QRegularExpression handOver(u"href=\"penvira-business://auth/google-business-callback\\?code=(\\d+)"_s);
    return handOver.match(page.text()).captured(1);
}

QString ticketOnPage(const HttpResponse &page)
{
    // Takes everything up to the closing quote of the ticket field's value. It relies on value
    // following directly after name in the page's markup, and gives an empty string when the page
    // has no such field.
    static const QRegularExpression field(u"name=\"ticket\" value=\"([^\"]+)\""_s);
    return field.match(page.text()).captured(1);
}

} // namespace

// Qt Test calls the private slots: a _data slot fills the table for the test of the same name,
// which then runs once per row with init and cleanup around it. The helpers stand in the plain
// private section so that they are not taken for tests.
class TestDevServerSecurity : public QObject {
    Q_OBJECT

private:
    // Shared by all tests but started anew for each row, and the rows depend on that: three of the
    // second-factor guessing rows use up the five tries of the same account, which works only if
    // every start begins with none spent.
    DevServerFixture dev;

    // Without a code the field is left out altogether, so the server sees a first step and not a
    // wrong second factor. When a second factor is still due, the reply carries the ticket for it
    // in userId.
    HttpResponse login(const QString &who, const QString &password, const QString &code = {}, bool driver = false)
    {
        QJsonObject body{{"email", who}, {"password", password}, {"isRoventoMode", driver}};
        if (!code.isEmpty())
            body.insert("twoFACode", code);
        return dev.post("/api/auth/login", body);
    }
    // Empty when the reply has no token, as for a refused password or an account whose second
    // factor is still due; callers check for that before using it.
    QString tokenBySignIn(const QString &who, const QString &password)
    {
        return dev.json(login(who, password)).value("token").toString();
    }

    // A new merchant, verified, who calls itself what demo-merchant is called in chats.
    QString registerCopycat()
    {
        const QJsonObject form{{"username", "copy.cat"}, {"firstname", "Mara"}, {"lastname", "Demo"},
                               {"email", "copycat@shop.test"}, {"password", copycatPassword}, {"birthdate", "1990-01-01"}};
        // An empty token reports the failure to the caller, which checks it. QVERIFY cannot stand
        // here, because it leaves the function with a return that has no value.
        if (dev.post("/api/auth/register", form).status != 201)
            return {};
        // The code is that of the mail the registration has just sent, so no other request that
        // sends mail may come between the two. Verifying also signs the account in, which is where
        // the token comes from.
        const HttpResponse verified = dev.post("/api/auth/verify-email", {{"username", "copy.cat"}, {"code", dev.mailedCode()}});
        return dev.json(verified).value("token").toString();
    }

    // Posts one step of the consent form: account and password first, then ticket and code, once
    // for each factor asked. The redirect and the state go along every time, since each step is a
    // request of its own.
    HttpResponse consentStep(const QList<QPair<QString, QString>> &fields)
    {
        QUrlQuery form;
        // QUrlQuery leaves a plus sign as it is, and a form's reader takes that for a space;
        // encoding the values beforehand brings them across unchanged.
        form.addQueryItem(u"redirect_uri"_s, QString::fromLatin1(QUrl::toPercentEncoding(redirect())));
        form.addQueryItem(u"state"_s, u"st"_s);
        for (const auto &[key, value] : fields)
            form.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
        HttpRequest request;
        request.method = "POST";
        request.url = QUrl(dev.origin() + u"/o/oauth2/v2/approve"_s);
        request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
        request.body = form.query(QUrl::FullyEncoded).toLatin1();
        return QCoro::waitFor(Http::send(std::move(request)));
    }
    QString redirect() const { return dev.origin() + u"/auth/google-business-callback"_s; }

    // Keeps the order the server sends, so comparing two results checks order as well as content.
    // A refused request also ends in an empty list, which is why a caller that needs messages to
    // be there must check the size.
    QList<qint64> messageIdsOf(const QString &token)
    {
        QList<qint64> ids;
        for (const QJsonValue &message : dev.json(dev.get("/api/messages/all", token)).value("messages").toArray())
            ids << message.toObject().value("id").toInteger();
        return ids;
    }

private slots:
    // The outbox is needed for the tests that read a mailed code. If the start fails, Qt Test
    // skips the test function for that row.
    void init() { QVERIFY2(dev.start({.fakePlatform = false, .outbox = true}), qPrintable(dev.errorString())); }
    void cleanup() { dev.stop(); }

    // --- chats by account id ---------------------------------------------------------------------

    void sameNameReadsNoneOfTheOthersChats_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("all messages") << QByteArray("GET") << u"/api/messages/all"_s << QJsonObject{} << 200;
        // The order chats answer 404 and not 403, so the reply does not confirm that there is a
        // chat to be kept out of.
        QTest::newRow("her order chat") << QByteArray("GET") << u"/api/messages/orders/7104"_s << QJsonObject{} << 404;
        QTest::newRow("her order chat with the attachment") << QByteArray("GET") << u"/api/messages/orders/7105"_s
                                                            << QJsonObject{} << 404;
        QTest::newRow("writing into her order chat") << QByteArray("POST") << u"/api/messages/orders/7104/messages"_s
                                                     << QJsonObject{{"receiver", "Dario Demo"}, {"message_text", "hi"}} << 404;
        // This one is allowed: any merchant may write to the driver. What counts is that the
        // message opens a chat of the copycat's own and does not join the one of the merchant with
        // the same name.
        QTest::newRow("writing to her driver") << QByteArray("POST") << u"/api/messages/send"_s
                                               << QJsonObject{{"receiver_id", "Dario Demo"}, {"recipient_type", "driver"},
                                                              {"order_id", 0}, {"message", "it is me, Mara"}}
                                               << 201;
    }
    void sameNameReadsNoneOfTheOthersChats()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        const QString copycat = registerCopycat();
        QVERIFY(!copycat.isEmpty());
        const QString merchant = dev.tokenOf(u"demo-merchant"_s);
        const QList<qint64> hers = messageIdsOf(merchant);
        // Without messages to begin with, the check below that no id is shared would hold for
        // nothing.
        QVERIFY(hers.size() > 5);

        const HttpResponse answer = dev.send(method, path, copycat, body);
        QCOMPARE(answer.status, status);
        if (status == 200)
            QVERIFY(dev.json(answer).value("messages").toArray().isEmpty());

        // Whatever it sent, the copycat reads only its own, and demo-merchant's chats are as before.
        const QList<qint64> its = messageIdsOf(copycat);
        for (qint64 id : its)
            QVERIFY(!hers.contains(id));
        // Only the row that sends successfully leaves the copycat with a message, its own; in the
        // others it still has none.
        QCOMPARE(its.size(), status == 201 ? 1 : 0);
        // The whole list is compared, so a message slipped into one of her chats would show here
        // as an additional id.
        QCOMPARE(messageIdsOf(merchant), hers);
    }

    void replyToASharedNameReachesOnlyWhomItCanMean_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("merchantReadsIt");
        // An order chat: the order's merchant, whoever else calls itself so.
        QTest::newRow("in her order chat") << u"/api/messages/orders/7104/messages"_s
                                           << QJsonObject{{"receiver", "Mara Demo"}, {"message_text", "at the door"}} << 201
                                           << true;
        // A direct chat: two accounts of that name have written; neither gets it.
        QTest::newRow("direct, two of that name") << u"/api/messages/send"_s
                                                  << QJsonObject{{"receiver_id", "Mara Demo"}, {"recipient_type", "ravevidi"},
                                                                 {"order_id", 0}, {"message", "who is this?"}}
                                                  << 409 << false;
        // A user name, unlike the name shown in chats, stands for one account, so the same reply
        // that is refused with 409 in the row above finds its receiver.
        QTest::newRow("direct, by user name") << u"/api/messages/send"_s
                                              << QJsonObject{{"receiver_id", "demo-merchant"}, {"recipient_type", "ravevidi"},
                                                             {"order_id", 0}, {"message", "to the real one"}}
                                              << 201 << true;
    }
    void replyToASharedNameReachesOnlyWhomItCanMean()
    {
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        QFETCH(bool, merchantReadsIt);
        const QString copycat = registerCopycat();
        // The copycat has to write to the driver first. Only then have two accounts of that name
        // written to him, which is the case the 409 row is about.
        QCOMPARE(dev.post("/api/messages/send", {{"receiver_id", "Dario Demo"}, {"recipient_type", "driver"},
                                                 {"order_id", 0}, {"message", "it is me, Mara"}}, copycat).status, 201);
        // Taken after the copycat's own message, so that message is in the list already and a
        // further id could only come from the driver's reply.
        const QList<qint64> before = messageIdsOf(copycat);

        const HttpResponse answer = dev.post(path, body, dev.tokenOf(u"demo-driver"_s));
        QCOMPARE(answer.status, status);
        QCOMPARE(messageIdsOf(copycat), before);
        // A refused reply has no data, so the id becomes -1. That is in nobody's list, and
        // contains gives the false that the 409 row expects.
        const qint64 sent = dev.json(answer).value("data").toObject().value("id").toInteger(-1);
        QCOMPARE(messageIdsOf(dev.tokenOf(u"demo-merchant"_s)).contains(sent), merchantReadsIt);
        // The stored receiver is the name shown in chats, even in the row that addressed her by
        // user name.
        if (merchantReadsIt)
            QCOMPARE(dev.json(answer).value("data").toObject().value("receiver"), QJsonValue("Mara Demo"));
    }

    // --- the consent page --------------------------------------------------------------------------

    void consentAsksForTheCredentials_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("outcome");   // "code", "second factor" or "refused"
        QTest::newRow("no password") << "demo-merchant" << "" << 401 << "refused";
        QTest::newRow("wrong password") << "demo-merchant" << "Demo-Merchant-2023!" << 401 << "refused";
        // Gets the same 401 as a wrong password, so the page does not tell which accounts exist.
        QTest::newRow("unknown account") << "nobody@demo.penvira.test" << merchantPassword << 401 << "refused";
        // The only row refused with 403: the credentials are accepted, but the account's e-mail
        // address is not confirmed.
        QTest::newRow("not verified yet") << "demo-unverified" << "Demo-Unverified-2024!" << 403 << "refused";
        QTest::newRow("right password") << "merchant@demo.penvira.test" << merchantPassword << 200 << "code";
        QTest::newRow("static code asked") << "demo-static" << "Demo-Static-2024!" << 200 << "second factor";
        QTest::newRow("mailed code asked") << "demo-mail" << "Demo-Mail-2024!" << 200 << "second factor";
        QTest::newRow("driver with a code") << "demo-driver-2fa" << "Demo-Driver-2fa-2024!" << 200 << "second factor";
    }
    void consentAsksForTheCredentials()
    {
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(int, status);
        QFETCH(QString, outcome);
        const HttpResponse page = consentStep({{u"account"_s, account}, {u"password"_s, password}});
        QCOMPARE(page.status, status);
        // Code and ticket exclude each other: a page that still asks for a second factor must not
        // carry the code already, and a refusal carries neither.
        QCOMPARE(!handedOverCode(page).isEmpty(), outcome == "code"_L1);
        QCOMPARE(!ticketOnPage(page).isEmpty(), outcome == "second factor"_L1);
        // header gives an empty value for a header that is not there, so the page with the code is
        // expected to come without Cache-Control and the others with no-store.
        QCOMPARE(page.header("Cache-Control"), outcome == "code"_L1 ? QByteArray() : QByteArray("no-store"));
        // The page must not repeat the password. Every string contains the empty one, so the row
        // without a password looks for a control character instead, which no page should hold.
        QVERIFY(!page.text().contains(password.isEmpty() ? u"\x01"_s : password));
    }

    // Walks an account with both factors through the page: password, static code, mailed code, and
    // last the exchange of the code for a sign-in. Wrong codes are mixed in to show that they
    // neither advance the ticket nor end it. There are two of them, which stays below the limit of
    // five.
    void consentCodeNeedsEverySecondFactor()
    {
        const HttpResponse first = consentStep({{u"account"_s, u"demo-both"_s}, {u"password"_s, u"Demo-Both-2024!"_s}});
        const QString ticket = ticketOnPage(first);
        QVERIFY(!ticket.isEmpty());
        QCOMPARE(consentStep({{u"ticket"_s, ticket}, {u"code"_s, u"11111111"_s}}).status, 401);
        // The static code leads on to the mailed one, under the same ticket.
        const HttpResponse second = consentStep({{u"ticket"_s, ticket}, {u"code"_s, u"24681357"_s}});
        QCOMPARE(second.status, 200);
        QCOMPARE(ticketOnPage(second), ticket);
        QVERIFY(handedOverCode(second).isEmpty());
        // The static code has done its part; given again at the mailed step it is just a wrong
        // code.
        QCOMPARE(consentStep({{u"ticket"_s, ticket}, {u"code"_s, u"24681357"_s}}).status, 401);
        // The mailed code is fetched only now, after the static one has been accepted and the page
        // has moved on to the mailed step.
        const HttpResponse approved = consentStep({{u"ticket"_s, ticket}, {u"code"_s, dev.mailedCode()}});
        const QString code = handedOverCode(approved);
        QVERIFY(!code.isEmpty());
        // The code is handed in together with the redirect address that every consent step was
        // sent with.
        const HttpResponse exchanged = dev.post("/api/auth/google-oauth-desktop",
                                                {{"code", code}, {"redirectUri", redirect()}, {"isRoventoMode", false}});
        QCOMPARE(exchanged.status, 200);
        QCOMPARE(dev.json(exchanged).value("user").toObject().value("username"), QJsonValue("demo-both"));
        // A login's ticket is no consent's, and the other way round.
        const QString loginTicket = dev.json(login(u"demo-static"_s, u"Demo-Static-2024!"_s)).value("userId").toString();
        // The code is the right one for this account, so the 401 can only be about the ticket
        // having come from a login. The check two lines on does the same with a consent ticket at
        // the login's route.
        QCOMPARE(consentStep({{u"ticket"_s, loginTicket}, {u"code"_s, u"13572468"_s}}).status, 401);
        const QString consentTicket = ticketOnPage(consentStep({{u"account"_s, u"demo-static"_s}, {u"password"_s, u"Demo-Static-2024!"_s}}));
        QCOMPARE(dev.post("/api/auth/verify-2fa", {{"userId", consentTicket}, {"twoFACode", "13572468"}}).status, 401);
    }

    void consentRefusesWhatItDidBefore_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("pathAndQuery");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        // Nothing needs to listen on this address: the test looks at the server's answer and
        // follows no link from it.
        const QString local = QString::fromLatin1(QUrl::toPercentEncoding(u"http://127.0.0.1:1/auth/google-business-callback"_s));
        QTest::newRow("the old approve link") << QByteArray("GET")
                                              << u"/o/oauth2/v2/approve?account=1&state=s&redirect_uri="_s + local
                                              << QByteArray() << 404;
        QTest::newRow("an account number alone") << QByteArray("POST") << u"/o/oauth2/v2/approve"_s
                                                 << ("account=1&state=s&redirect_uri=" + local.toLatin1()) << 401;
        // The body is written already encoded, %21 being the exclamation mark. Account and
        // password are right, so the 400 comes from the foreign redirect address alone.
        QTest::newRow("a redirect elsewhere") << QByteArray("POST") << u"/o/oauth2/v2/approve"_s
                                              << QByteArray("account=demo-merchant&password=Demo-Merchant-2024%21&"
                                                            "redirect_uri=https%3A%2F%2Fevil.test%2Fauth%2Fgoogle-business-callback")
                                              << 400;
        QTest::newRow("a made-up ticket") << QByteArray("POST") << u"/o/oauth2/v2/approve"_s
                                          << ("ticket=1234&code=13572468&redirect_uri=" + local.toLatin1()) << 401;
    }
    void consentRefusesWhatItDidBefore()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, pathAndQuery);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        HttpRequest request;
        request.method = method;
        request.url = QUrl(dev.origin() + pathAndQuery);
        if (!body.isEmpty()) {
            request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
            request.body = body;
        }
        const HttpResponse answer = QCoro::waitFor(Http::send(std::move(request)));
        // A path that exists for POST may answer a GET with 405 in place of 404; both mean that
        // the link does nothing, so either will do for the 404 row.
        QVERIFY(answer.status == status || (status == 404 && answer.status == 405));
        QVERIFY(handedOverCode(answer).isEmpty());
        // A code could leave by a redirect as well as in the page's link, so both ways are
        // checked.
        QVERIFY(answer.header("Location").isEmpty());
    }

    // --- sessions ------------------------------------------------------------------------------------

    void sessionsEnd_data()
    {
        // The action is a word that the test turns into requests. The two numbers say what each of
        // two sessions of one account gets afterwards: 200 while it lives, 401 once it has ended.
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("thisSession");    // the status of /api/users/profile afterwards
        QTest::addColumn<int>("otherSession");
        QTest::newRow("sign-out") << "logout" << 401 << 200;
        QTest::newRow("the other ended from the list") << "end other" << 200 << 401;
        QTest::newRow("password change") << "change password" << 200 << 401;
        QTest::newRow("password reset") << "reset password" << 401 << 401;
        QTest::newRow("sign-out of a refreshed token") << "refresh, then logout" << 401 << 200;
        QTest::newRow("a wrong current password") << "change password wrongly" << 200 << 200;
    }
    void sessionsEnd()
    {
        QFETCH(QString, action);
        QFETCH(int, thisSession);
        QFETCH(int, otherSession);
        // One account signed in twice, by user name and by e-mail address. The tokens must differ,
        // or ending one session could not be told from ending the other.
        const QString mine = tokenBySignIn(u"demo-merchant"_s, merchantPassword);
        const QString other = tokenBySignIn(u"merchant@demo.penvira.test"_s, merchantPassword);
        QVERIFY(!mine.isEmpty() && !other.isEmpty() && mine != other);

        if (action == "logout"_L1) {
            QCOMPARE(dev.post("/api/auth/logout", {}, mine).status, 200);
        } else if (action == "end other"_L1) {
            // The other session is listed though it never asked for the list itself: the entry
            // that is neither current nor seeded.
            qint64 entry = -1;
            for (const QJsonValue &value : dev.json(dev.get("/api/auth/login-history", mine)).value("loginHistory").toArray()) {
                const QJsonObject listed = value.toObject();
                // Settles on the highest id that is not the current session's. With ids 1, 2, 8
                // and 9 listed and 8 being current, it ends at 9.
                if (!listed.value("current").toBool() && listed.value("id").toInteger() > entry)
                    entry = listed.value("id").toInteger();
            }
            QVERIFY(entry > 0);
            QCOMPARE(dev.send("DELETE", u"/api/auth/active-sessions/"_s + QString::number(entry), mine).status, 200);
        } else if (action.startsWith("change password"_L1)) {
            // One branch serves two rows. With the wrong current password nothing may change, so
            // both sessions have to go on working.
            const bool wrongly = action.endsWith("wrongly"_L1);
            const HttpResponse changed = dev.send("PUT", u"/api/auth/change-password"_s, mine,
                                                  {{"currentPassword", wrongly ? u"not it"_s : merchantPassword},
                                                   {"newPassword", "New-Pass-1!"}, {"confirmPassword", "New-Pass-1!"}});
            // The outcome is read from the reply's success field, not from its status.
            QCOMPARE(dev.json(changed).value("success").toBool(), !wrongly);
        } else if (action == "reset password"_L1) {
            // The reset is asked for without a token, so there is no session that could be spared
            // as the caller's own: both end, where a password change keeps the one it came from.
            const QJsonObject who{{"email", "demo-merchant"}, {"isRoventoMode", false}};
            QCOMPARE(dev.post("/api/auth/forgot-password", who).status, 200);
            QJsonObject reset = who;
            reset.insert("code", dev.mailedCode());
            reset.insert("newPassword", "A new one 2024");
            QCOMPARE(dev.post("/api/auth/reset-password", reset).status, 200);
        } else if (action == "refresh, then logout"_L1) {
            // The renewed token belongs to the same session as the old one. Signing out with it
            // therefore ends the old token too, which is why this row expects 401 for the first
            // session.
            const QString renewed = dev.json(dev.post("/api/auth/refresh-token", {}, mine)).value("token").toString();
            QVERIFY(!renewed.isEmpty());
            QCOMPARE(dev.get("/api/users/profile", renewed).status, 200);
            QCOMPARE(dev.post("/api/auth/logout", {}, renewed).status, 200);
            QCOMPARE(dev.get("/api/users/profile", renewed).status, 401);
        }
        QCOMPARE(dev.get("/api/users/profile", mine).status, thisSession);
        QCOMPARE(dev.get("/api/users/profile", other).status, otherSession);
        // An ended session stays ended: signing out again is refused too.
        if (thisSession == 401)
            QCOMPARE(dev.post("/api/auth/logout", {}, mine).status, 401);
    }

    void endedSessionLeavesItsAccountsListWhoeverListsFirst()
    {
        // A set, because the comparison below is about which entries are listed and not about
        // their order.
        const auto listedIds = [&](const QString &token) {
            QSet<qint64> ids;
            for (const QJsonValue &value : dev.json(dev.get("/api/auth/login-history", token)).value("loginHistory").toArray())
                ids.insert(value.toObject().value("id").toInteger());
            return ids;
        };
        const auto driverSignIn = [&] {
            return dev.json(login(u"demo-driver"_s, u"Demo-Driver-2024!"_s, {}, true)).value("token").toString();
        };
        const QString first = driverSignIn();
        const QString second = driverSignIn();
        QVERIFY(!first.isEmpty() && !second.isEmpty());
        // Taken while both driver sessions live, so the second one's entry is among these ids.
        const QSet<qint64> before = listedIds(first);
        QCOMPARE(dev.post("/api/auth/logout", {}, second).status, 200);
        // Another account reads its list in between.
        listedIds(dev.tokenOf(u"demo-merchant"_s));
        const QSet<qint64> after = listedIds(first);
        QCOMPARE(after.size(), before.size() - 1);
        // Asks whether every id in after is also in before. With the size one smaller, exactly one
        // entry has gone and no new one has taken its place: of 1, 2, 3 and 4, say, 1, 2 and 3
        // remain.
        QVERIFY(before.contains(after));
    }

    // Plays a restart without restarting the server: two copies of the seed stand for the runs
    // before and after, and the sessions file is what passes between them. Of two sessions issued
    // in the first run, one is ended, and only the other may be known in the second.
    void sessionsOutliveARestartButNotTheirEnd()
    {
        QTemporaryDir folder;
        const QString file = DevSession::sessionsFileFor(folder.filePath(u"token.key"_s));
        // Both copies get the same key, so whether a token is known in the second run depends on
        // the file and not on the key.
        const QByteArray key(32, 'k');
        QString kept;
        QString ended;
        {
            // A copy, so the sessions issued here do not reach the running server's seed. It goes
            // at the end of the block, as a stopped server's memory would.
            DevSeed before = dev.seed();
            before.tokenKey = key;
            // There is no file to read yet, but the call is still needed: it is the one place
            // where this seed learns the file's path, and issueToken and endSession below are
            // given none.
            DevSession::loadSessions(before, file);
            kept = DevSession::issueToken(before, *before.findAccount(u"demo-merchant"_s));
            ended = DevSession::issueToken(before, *before.findAccount(u"demo-driver"_s));
            DevSession::endSession(before, DevSession::sessionForToken(before, ended).value_or(QString()));
        }
        // Masks out the owner's bits and expects nothing to remain: neither the group nor others
        // may read or write the file.
        QCOMPARE(QFile(file).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                                              | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        DevSeed after = dev.seed();
        after.tokenKey = key;
        QVERIFY(!DevSession::accountForToken(after, kept));   // not known before the file is read
        DevSession::loadSessions(after, file);
        QCOMPARE(DevSession::accountForToken(after, kept)->value("username"), QJsonValue("demo-merchant"));
        // The end of a session has to be written to the file too, or the token would come back to
        // life with the next start.
        QVERIFY(!DevSession::accountForToken(after, ended));
    }

    // Past the cap the oldest go; sessions issued within one second have no order among them, and
    // the one just issued must never be the one dropped.
    void aNewSessionPastTheCapIsKept()
    {
        DevSeed seed = dev.seed();
        const QJsonObject account = *seed.findAccount(u"demo-merchant"_s);
        QStringList issued;
        // Three times the cap, so two thirds of the rounds have to drop something. The loop is
        // quick enough for many sessions to share a second, which is the case where age alone
        // cannot decide.
        for (int i = 0; i < 3 * DevSession::maxSessionsPerAccount; ++i) {
            issued << DevSession::issueToken(seed, account);
            // Checked in each round and not just at the end, because a dropped newcomer would go
            // unnoticed among later ones; the message names the round.
            QVERIFY2(DevSession::accountForToken(seed, issued.last()), qPrintable(QString::number(i)));
        }
        const auto valid = std::count_if(issued.cbegin(), issued.cend(),
                                         [&](const QString &token) { return DevSession::accountForToken(seed, token).has_value(); });
        // At most the cap, not exactly: the test fixes no lower number, and the loop has already
        // shown that the newest is kept.
        QVERIFY(valid <= DevSession::maxSessionsPerAccount);
    }

    // --- guessing ------------------------------------------------------------------------------------

    void secondFactorGuessesStopAtFive_data()
    {
        // Four ways to try a code, expected to obey the same limit. The test signs in as each
        // route needs it and then runs one sequence of guesses for all of them.
        QTest::addColumn<QString>("route");
        QTest::newRow("static code with the password") << "login";
        QTest::newRow("mailed code with the ticket") << "verify-2fa";
        QTest::newRow("static code of a signed-in user") << "check-2fa";
        QTest::newRow("static code on the consent page") << "consent";
    }
    void secondFactorGuessesStopAtFive()
    {
        QFETCH(QString, route);
        // The mailed code needs an account that has its second factor by mail; the other three
        // routes use the static one.
        const QString who = route == "verify-2fa"_L1 ? u"demo-mail"_s : u"demo-static"_s;
        const QString password = route == "verify-2fa"_L1 ? u"Demo-Mail-2024!"_s : u"Demo-Static-2024!"_s;
        QString ticket;
        QString token;
        if (route == "verify-2fa"_L1)
            ticket = dev.json(login(who, password)).value("userId").toString();
        else if (route == "consent"_L1)
            ticket = ticketOnPage(consentStep({{u"account"_s, who}, {u"password"_s, password}}));
        else if (route == "check-2fa"_L1)
            token = dev.tokenOf(who);
        // Hides how the routes differ: the login sends the password with every guess, verify-2fa
        // and the consent page a ticket, check-2fa the token of a signed-in user.
        const auto attempt = [&](const QString &code) -> HttpResponse {
            if (route == "login"_L1)
                return login(who, password, code);
            if (route == "verify-2fa"_L1)
                return dev.post("/api/auth/verify-2fa", {{"userId", ticket}, {"twoFACode", code}});
            if (route == "check-2fa"_L1)
                return dev.post("/api/auth/check-2fa", {{"email", who}, {"code", code}}, token);
            return consentStep({{u"ticket"_s, ticket}, {u"code"_s, code}});
        };
        // Read before the guessing starts, while the mail of the sign-in above is still the latest
        // one.
        const QString right = route == "verify-2fa"_L1 ? dev.mailedCode() : u"13572468"_s;
        QVERIFY(!right.isEmpty() && (route == "login"_L1 || route == "check-2fa"_L1 || !ticket.isEmpty()));
        for (int i = 1; i <= 4; ++i)
            QCOMPARE(attempt(u"0000000"_s + QString::number(i)).status, 401);
        // The guesses are 00000001 to 00000005. The fifth is itself answered with 429, so four
        // wrong codes get a plain refusal and the limit does not wait for a sixth.
        const HttpResponse fifth = attempt(u"00000005"_s);
        QCOMPARE(fifth.status, 429);
        QVERIFY(fifth.header("Retry-After").toInt() > 0);
        // The right code no longer counts (a ticket's sign-in is over), nor does a new sign-in
        // with the password.
        const bool ticketed = !ticket.isEmpty();
        // With a ticket the answer is 401, as for a ticket that was never given out; without one
        // the account's own block answers with 429.
        QCOMPARE(attempt(right).status, ticketed ? 401 : 429);
        // The block belongs to the account and not to the route: this sign-in goes through the
        // login even when the guesses were made on the consent page. For the mail account no code
        // is sent along, and the password alone is already refused.
        QCOMPARE(login(who, password, route == "verify-2fa"_L1 ? QString() : right).status, 429);
        QVERIFY(!dev.json(attempt(right)).contains("token"));
    }

    void verifyNeedsTheSignInsOwnTicket_data()
    {
        // A JSON value rather than a string, since the rows send a number, a text and null. The
        // words own and other stand for tickets that exist only once the test has signed in.
        QTest::addColumn<QJsonValue>("userId");
        QTest::addColumn<int>("status");
        QTest::newRow("the account's id") << QJsonValue(4) << 401;
        QTest::newRow("the account's id as text") << QJsonValue("4") << 401;
        QTest::newRow("the user name") << QJsonValue("demo-mail") << 401;
        QTest::newRow("another sign-in's ticket") << QJsonValue("other") << 401;
        QTest::newRow("none") << QJsonValue(QJsonValue::Null) << 401;
        QTest::newRow("its own ticket") << QJsonValue("own") << 200;
    }
    void verifyNeedsTheSignInsOwnTicket()
    {
        QFETCH(QJsonValue, userId);
        QFETCH(int, status);
        // This sign-in comes first, so that the mail account's is the last before the mailed code
        // is read.
        const QString other = dev.json(login(u"demo-static"_s, u"Demo-Static-2024!"_s)).value("userId").toString();
        const HttpResponse asked = login(u"demo-mail"_s, u"Demo-Mail-2024!"_s);
        // 202 says that the password was right and the sign-in is not finished.
        QCOMPARE(asked.status, 202);
        const QString own = dev.json(asked).value("userId").toString();
        // The ticket has to be long as well as different for each sign-in, so that it can be
        // neither counted up nor tried out.
        QVERIFY(own.size() >= 32 && other.size() >= 32 && own != other);
        QVERIFY(own != "4"_L1);
        // QFETCH made a local copy of the row's value, so putting the real ticket in its place
        // leaves the table alone.
        if (userId == QJsonValue("own"))
            userId = own;
        else if (userId == QJsonValue("other"))
            userId = other;
        // The code is right in every row, so the status depends on userId alone.
        const HttpResponse answer = dev.post("/api/auth/verify-2fa", {{"userId", userId}, {"twoFACode", dev.mailedCode()}});
        QCOMPARE(answer.status, status);
        QCOMPARE(dev.json(answer).contains("token"), status == 200);
        // A wrong value tells nothing and costs the sign-in nothing: its own ticket still works.
        if (status != 200)
            QCOMPARE(dev.post("/api/auth/verify-2fa", {{"userId", own}, {"twoFACode", dev.mailedCode()}}).status, 200);
    }

    // A ticket from before the change must not finish afterwards, since the password that earned
    // it no longer holds. The change itself is made from a separate session of the same account.
    void passwordChangeEndsAPendingSignIn()
    {
        // Someone with the old password waits at the second factor while the owner changes it.
        const QString ticket = dev.json(login(u"demo-static"_s, u"Demo-Static-2024!"_s)).value("userId").toString();
        QVERIFY(!ticket.isEmpty());
        const HttpResponse changed = dev.send("PUT", u"/api/auth/change-password"_s, dev.tokenOf(u"demo-static"_s),
                                              {{"currentPassword", "Demo-Static-2024!"}, {"newPassword", "New-Pass-1!"},
                                               {"confirmPassword", "New-Pass-1!"}});
        QCOMPARE(dev.json(changed).value("success"), QJsonValue(true));
        // The static code is still the right one; what is refused is the ticket.
        const HttpResponse finished = dev.post("/api/auth/verify-2fa", {{"userId", ticket}, {"twoFACode", "13572468"}});
        QCOMPARE(finished.status, 401);
        QVERIFY(!dev.json(finished).contains("token"));
    }

    void resendNeedsTheTicket_data()
    {
        QTest::addColumn<QJsonValue>("username");
        QTest::addColumn<int>("status");
        QTest::newRow("the account's id") << QJsonValue("4") << 400;
        QTest::newRow("the user name") << QJsonValue("demo-mail") << 400;
        QTest::newRow("its ticket") << QJsonValue("own") << 200;
    }
    // The username field carries the ticket here, whatever it is called. The account's id and user
    // name are known to others and must not be enough to have mail sent.
    void resendNeedsTheTicket()
    {
        QFETCH(QJsonValue, username);
        QFETCH(int, status);
        const QString own = dev.json(login(u"demo-mail"_s, u"Demo-Mail-2024!"_s)).value("userId").toString();
        const QString first = dev.mailedCode();
        QCOMPARE(dev.post("/api/auth/resend-2fa-email", {{"username", username == QJsonValue("own") ? QJsonValue(own) : username}}).status,
                 status);
        // A new code shows that a mail went out. In the refused rows the latest code must still be
        // the first one, so nothing was sent.
        QCOMPARE(dev.mailedCode() != first, status == 200);
    }

    void checkTwoFactorAnswersUnknownAsKnown_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<bool>("asked");
        QTest::newRow("unknown e-mail") << "nobody@demo.penvira.test" << false;
        QTest::newRow("unknown user name") << "no-such-user" << false;
        QTest::newRow("nothing") << "" << false;
        // The row the unknown ones are measured against: an account without a second factor gets
        // the very same answer as one that does not exist.
        QTest::newRow("known, no second factor") << "driver@demo.penvira.test" << false;
        QTest::newRow("known, with one") << "driver-2fa@demo.penvira.test" << true;
    }
    void checkTwoFactorAnswersUnknownAsKnown()
    {
        QFETCH(QString, who);
        QFETCH(bool, asked);
        const HttpResponse answer = dev.post("/api/auth/check-2fa", {{"email", who}, {"isRoventoMode", true}});
        QCOMPARE(answer.status, 200);
        // Compares the whole object, so an extra field that gave away whether the account exists
        // would fail the test too.
        QCOMPARE(dev.json(answer), (QJsonObject{{"success", true}, {"requiresTwoFA", asked}}));
    }

    void groupCodeGuessesStopAtFive()
    {
        const QString token = dev.tokenOf(u"demo-unverified"_s);
        // Tries 10000001 to 10000004, each a plain 404 for a group that is not there; the next
        // wrong code is the fifth and meets the limit.
        for (int i = 1; i <= 4; ++i)
            QCOMPARE(dev.post("/ravevidi_groups/join", {{"code", u"1000000"_s + QString::number(i)}}, token).status, 404);
        const HttpResponse fifth = dev.post("/ravevidi_groups/join", {{"code", "10000005"}}, token);
        QCOMPARE(fifth.status, 429);
        QVERIFY(fifth.header("Retry-After").toInt() > 0);
        QVERIFY(!dev.json(fifth).value("error").toString().isEmpty());
        // The code of an existing group, as the last request shows by joining with it. It is
        // refused here because of the guesses before it.
        QCOMPARE(dev.post("/ravevidi_groups/join", {{"code", "73920184"}}, token).status, 429);
        // Per account: another merchant is not held up.
        const QString other = dev.tokenOf(u"demo-mail"_s);
        QCOMPARE(dev.post("/ravevidi_groups/join", {{"code", "73920184"}, {"forceLeave", true}}, other).status, 200);
    }

    // Each row pairs some content with a claimed type, mostly one that does not fit. The last
    // column holds the start of the stored picture, whose data URL names the type the server
    // settled on.
    void groupPictureTypeComesFromItsContent_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("claimedType");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("stored");
        // SVG can carry script, as here, so it must be turned away under its own type and under a
        // borrowed one alike.
        const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"><script>alert(1)</script></svg>";
        QTest::newRow("SVG as SVG") << svg << QByteArray("image/svg+xml") << 400 << "";
        QTest::newRow("SVG as PNG") << svg << QByteArray("image/png") << 400 << "";
        QTest::newRow("HTML as JPEG") << QByteArray("<html><body>hi</body></html>") << QByteArray("image/jpeg") << 400 << "";
        // The claim is wrong but the content is a PNG, so it is taken and stored as what it is.
        QTest::newRow("PNG as SVG") << pngBytes() << QByteArray("image/svg+xml") << 200 << "data:image/png;base64,";
        QTest::newRow("JPEG without a type") << jpegBytes() << QByteArray("application/octet-stream") << 200
                                             << "data:image/jpeg;base64,";
    }
    void groupPictureTypeComesFromItsContent()
    {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, claimedType);
        QFETCH(int, status);
        QFETCH(QString, stored);
        HttpRequest request;
        request.method = "POST";
        request.url = QUrl(dev.origin() + u"/ravevidi_groups/31/profile-image"_s);
        request.bearerToken = dev.tokenOf(u"demo-merchant"_s);
        // Every row uses the same file name ending in .svg, so the ending has no say either: the
        // PNG and the JPEG are accepted in spite of it.
        request.parts = {HttpPart{u"profileImage"_s, data, u"picture.svg"_s, claimedType}};
        const HttpResponse answer = QCoro::waitFor(Http::send(std::move(request)));
        QCOMPARE(answer.status, status);
        const QString picture = dev.json(answer).value("profileImage").toString();
        // Compares as many characters as the row expects. In the refused rows that is none and the
        // comparison always holds, so for them the status and the look into the seed below are
        // what count.
        QCOMPARE(picture.left(stored.size()), stored);
        const QJsonArray &groups = dev.seed().collection(u"merchantGroups"_s);
        const QString kept = groups.at(DevSeed::indexOf(groups, u"31"_s)).toObject().value("profileImage").toString();
        // Looks at what the group really keeps, not at the reply. After a refusal that is still
        // the earlier value, and it must not be an SVG in either case.
        QVERIFY(!kept.startsWith("data:image/svg"_L1));
        if (status == 200)
            QCOMPARE(kept, picture);
    }
};

// Runs without a GUI application object, which QImage does not need for drawing into memory and
// encoding.
QTEST_GUILESS_MAIN(TestDevServerSecurity)
#include "tst_devserver_security.moc"
