// The development server's driver groups as the account page's group section and sheets use
// them: the demo driver's three-member group as listed (code, members, host), leaving, joining
// by code (wrong codes counted and limited), the code check, the group photo typed by its
// content, creating, the group's messages shared with the messages page's route, and the host's
// transfer and deletion. Ids in paths and bodies that are not the caller's get 403, and only
// the host transfers or deletes.
#include "core/net/http_client.h"
#include "dev_routes.h"
#include "support/dev_server_fixture.h"
#include "support/task_result.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Id of the group in the seed data that most tests work on. Several paths below spell it out as
// text, so both have to change together.
const QString nightShift = u"grp-night-shift"_s;

// Encodes a small picture in memory, so the upload tests have real PNG content without a file on
// disk.
QByteArray groupPngBytes()
{
    QImage image(8, 8, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels; filling it makes the bytes the same on every run.
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    // The buffer writes into `bytes` without owning it, so `bytes` is declared first and outlives
    // it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// The three tokens stand for the three positions a caller can have towards the group: host, member
// and stranger. Tests change the group through the routes and then compare either what a caller is
// shown or what the server has stored.
class TestDevServerDriverGroups : public QObject {
    Q_OBJECT

private:
    DevServerFixture dev;
    QString driver;     // demo-driver, the host
    QString member;     // demo-merchant, a member
    QString outsider;   // demo-driver-2fa, in no group

    // Name and token are separate because the route checks one against the other. An answer
    // without `groups` gives an empty array.
    QJsonArray groupsOf(const QString &name, const QString &token)
    {
        const HttpResponse response = dev.get(u"/api/rovento-groups/user/"_s + name, token);
        return dev.json(response).value("groups"_L1).toArray();
    }

    // Reads the group from the server's data directly and not through a route, so a test can
    // compare it whole before and after a request. Once the group is deleted this gives an empty
    // object.
    QJsonObject storedGroup()
    {
        for (const QJsonValue &group : dev.seed().collection(u"driverGroups"_s)) {
            if (group.toObject().value("groupId"_L1) == nightShift)
                return group.toObject();
        }
        return {};
    }

    // Sends the photo as a multipart form. The user id is a part of its own, so a test can name
    // someone other than the token's owner.
    HttpResponse uploadPhoto(const QByteArray &bytes, const QString &userId, const QString &token)
    {
        HttpRequest request;
        request.method = "POST";
        request.url = QUrl(dev.origin() + u"/api/rovento/group-image"_s);
        request.bearerToken = token;
        // The part always claims to be a JPEG called x.jpg, whatever the bytes are. Only a server
        // that looks at the content can then answer as groupPhotoIsTypedByItsContent() expects.
        request.parts = {HttpPart{u"userId"_s, userId.toUtf8(), {}, {}}, HttpPart{u"groupImage"_s, bytes, u"x.jpg"_s, "image/jpeg"}};
        // Blocks until the coroutine has finished while the event loop keeps running, so the test
        // can read the answer like that of a plain call.
        return QCoro::waitFor(Http::send(request));
    }

private slots:
    void init()
    {
        QVERIFY2(dev.start(), qPrintable(dev.errorString()));
        driver = dev.tokenOf(u"demo-driver"_s);
        member = dev.tokenOf(u"demo-merchant"_s);
        outsider = dev.tokenOf(u"demo-driver-2fa"_s);
    }
    void cleanup() { dev.stop(); }

    void hostSeesHisGroupWithCodeAndMembers()
    {
        const QJsonArray groups = groupsOf(u"demo-driver"_s, driver);
        QCOMPARE(groups.size(), 1);
        const QJsonObject group = groups.first().toObject();
        QCOMPARE(group.value("groupId"_L1).toString(), nightShift);
        QCOMPARE(group.value("joinCode"_L1).toString(), u"40817263"_s);
        QCOMPARE(group.value("memberCount"_L1).toInt(), 3);
        QCOMPARE(group.value("isHost"_L1).toBool(), true);
        const QJsonArray members = group.value("members"_L1).toArray();
        QCOMPARE(members.size(), 3);
        // The host is expected first in the member list, and the flag on the second entry shows
        // that `isHost` is set for each member separately.
        QCOMPARE(members.first().toObject().value("userId"_L1).toString(), u"demo-driver"_s);
        QVERIFY(members.first().toObject().value("isHost"_L1).toBool());
        QVERIFY(!members.at(1).toObject().value("isHost"_L1).toBool());
        QVERIFY(!members.at(1).toObject().value("joinedAt"_L1).toString().isEmpty());
        QVERIFY(!group.value("lastMessage"_L1).toString().isEmpty());

        // The group's own `isHost` depends on who asks: the same group says true to demo-driver
        // and false to demo-merchant.
        QCOMPARE(groupsOf(u"demo-merchant"_s, member).first().toObject().value("isHost"_L1).toBool(), false);
        QVERIFY(groupsOf(u"demo-driver-2fa"_s, outsider).isEmpty());
    }

    // Every route refuses an identity that is not the token's, and changes nothing.
    void foreignIdentitiesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::newRow("list") << QByteArray("GET") << u"/api/rovento-groups/user/demo-driver"_s << QJsonObject();
        QTest::newRow("leave") << QByteArray("POST") << u"/api/rovento-groups/rovento/leave"_s
                               << QJsonObject{{"groupId", nightShift}, {"userId", "demo-driver"}};
        // The code is the right one, so the refusal can only come from the user id, which is not
        // the token owner's.
        QTest::newRow("join") << QByteArray("POST") << u"/api/rovento-groups/rovento/join"_s
                              << QJsonObject{{"joinCode", "40817263"}, {"userId", "demo-driver"}};
        QTest::newRow("create") << QByteArray("POST") << u"/api/rovento-groups/rovento/create"_s
                                << QJsonObject{{"name", "X"}, {"joinCode", "12345678"}, {"hostUserId", "demo-driver"}};
        QTest::newRow("send") << QByteArray("POST") << u"/api/group-messages/send"_s
                              << QJsonObject{{"groupId", nightShift}, {"userId", "demo-driver"}, {"message", "hi"}};
        QTest::newRow("transfer") << QByteArray("POST") << u"/api/groups/transfer-host"_s
                                  << QJsonObject{{"groupId", nightShift}, {"currentHostId", "demo-driver"}, {"newHostId", "demo-merchant"}};
        // Names the true host in the body. Knowing who the host is must not be enough without the
        // host's token.
        QTest::newRow("delete") << QByteArray("DELETE") << u"/api/rovento-groups/grp-night-shift"_s << QJsonObject{{"hostId", "demo-driver"}};
    }
    void foreignIdentitiesAreRefused()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        // The status alone would not show a change made before the refusal, so the whole stored
        // group is compared as well.
        const QJsonObject before = storedGroup();
        QCOMPARE(dev.send(method, path, outsider, body).status, 403);
        QCOMPARE(storedGroup(), before);
    }

    void onlyTheHostTransfersOrDeletes()
    {
        const QJsonObject before = storedGroup();
        // Here the identity is the caller's own and he is a member, so 403 comes from his not
        // being the host.
        QCOMPARE(dev.post(u"/api/groups/transfer-host"_s,
                          {{"groupId", nightShift}, {"currentHostId", "demo-merchant"}, {"newHostId", "demo-merchant"}}, member).status, 403);
        QCOMPARE(dev.send("DELETE", u"/api/rovento-groups/grp-night-shift"_s, member, {{"hostId", "demo-merchant"}}).status, 403);
        QCOMPARE(storedGroup(), before);

        // Not a member, or the host himself: refused.
        QCOMPARE(dev.post(u"/api/groups/transfer-host"_s,
                          {{"groupId", nightShift}, {"currentHostId", "demo-driver"}, {"newHostId", "demo-driver-2fa"}}, driver).status, 400);
        // From here on demo-merchant is the host. The deletion that was refused to him above is
        // repeated below with the same body and now succeeds, so the transfer has to come first.
        QCOMPARE(dev.post(u"/api/groups/transfer-host"_s,
                          {{"groupId", nightShift}, {"currentHostId", "demo-driver"}, {"newHostId", "demo-merchant"}}, driver).status, 200);
        QCOMPARE(storedGroup().value("host"_L1).toString(), u"demo-merchant"_s);
        QCOMPARE(groupsOf(u"demo-merchant"_s, member).first().toObject().value("isHost"_L1).toBool(), true);

        QCOMPARE(dev.send("DELETE", u"/api/rovento-groups/grp-night-shift"_s, member, {{"hostId", "demo-merchant"}}).status, 200);
        QVERIFY(groupsOf(u"demo-driver"_s, driver).isEmpty());
        // The former member gets 404 and not 403, because the group itself is gone.
        QCOMPARE(dev.get(u"/api/group-messages/grp-night-shift"_s, driver).status, 404);
    }

    void leavingHandsTheHostRoleOn()
    {
        QCOMPARE(dev.post(u"/api/rovento-groups/rovento/leave"_s, {{"groupId", nightShift}, {"userId", "demo-driver"}}, driver).status, 200);
        QVERIFY(groupsOf(u"demo-driver"_s, driver).isEmpty());
        // Three members less the one who left makes two, and one of those two is the new host, so
        // the group goes on without the old one.
        QCOMPARE(storedGroup().value("members"_L1).toArray().size(), 2);
        QCOMPARE(storedGroup().value("host"_L1).toString(), u"ravi.kessler"_s);
        // Not a member any more.
        QCOMPARE(dev.post(u"/api/rovento-groups/rovento/leave"_s, {{"groupId", nightShift}, {"userId", "demo-driver"}}, driver).status, 403);
        // An unknown group gives 404, while a known group the caller has left gives 403 in the
        // line above.
        QCOMPARE(dev.post(u"/api/rovento-groups/rovento/leave"_s, {{"groupId", "nope"}, {"userId", "demo-driver"}}, driver).status, 404);
    }

    void joiningByCode()
    {
        // Token and user id are passed separately, but each call below uses a matching pair, so
        // the results depend on membership and not on identity.
        const auto join = [&](const QString &code, const QString &token, const QString &name) {
            return dev.post(u"/api/rovento-groups/rovento/join"_s, {{"joinCode", code}, {"userId", name}, {"userName", "X"}}, token);
        };
        // A member who enters the right code gets 409; the newcomer gets the same on his second
        // try below.
        QCOMPARE(join(u"40817263"_s, driver, u"demo-driver"_s).status, 409);
        const HttpResponse joined = join(u"40817263"_s, outsider, u"demo-driver-2fa"_s);
        QCOMPARE(joined.status, 200);
        QCOMPARE(dev.json(joined).value("groupName"_L1).toString(), u"Night shift drivers"_s);
        // The three seeded members and the new one make 4.
        QCOMPARE(groupsOf(u"demo-driver-2fa"_s, outsider).first().toObject().value("memberCount"_L1).toInt(), 4);
        QCOMPARE(join(u"40817263"_s, outsider, u"demo-driver-2fa"_s).status, 409);
    }

    void wrongCodesAreLimited()
    {
        // Keeps only the last answer: the fifth wrong code in a row must itself get 429.
        int status = 0;
        for (int attempt = 0; attempt < 5; ++attempt)
            status = dev.post(u"/api/rovento-groups/rovento/join"_s, {{"joinCode", "00000000"}, {"userId", "demo-driver-2fa"}}, outsider).status;
        QCOMPARE(status, 429);
        // Blocked even for the right code until the window ends.
        QCOMPARE(dev.post(u"/api/rovento-groups/rovento/join"_s, {{"joinCode", "40817263"}, {"userId", "demo-driver-2fa"}}, outsider).status, 429);
    }

    void codeCheckAndCreate()
    {
        // The code admits anyone who knows it, so the printable form of the path replaces it.
        // Eight digits become four stars, which hides the length too.
        QCOMPARE(Dev::printablePath(u"/api/rovento-groups/check-code/40817263"_s), u"/api/rovento-groups/check-code/****"_s);
        QCOMPARE(dev.json(dev.get(u"/api/rovento-groups/check-code/40817263"_s, outsider)).value("available"_L1), QJsonValue(false));
        QCOMPARE(dev.json(dev.get(u"/api/rovento-groups/check-code/11223344"_s, outsider)).value("available"_L1), QJsonValue(true));
        // A code of the wrong form is an error of its own and is not reported as taken or free.
        QCOMPARE(dev.get(u"/api/rovento-groups/check-code/12ab"_s, outsider).status, 400);

        // The spaces around the name are deliberate: the created group must carry "Early birds"
        // without them. The code is that of the seeded group, so this body must get 409.
        const QJsonObject body{{"name", "  Early birds  "}, {"joinCode", "40817263"}, {"hostUserId", "demo-driver-2fa"}, {"groupImage", QJsonValue()}};
        QCOMPARE(dev.post(u"/api/rovento-groups/rovento/create"_s, body, outsider).status, 409);
        QJsonObject fresh = body;
        fresh.insert(u"joinCode"_s, u"11223344"_s);
        // The host named in the body is not this token's owner. The refusal must not use up the
        // code, as the same body succeeds in the next request.
        QCOMPARE(dev.post(u"/api/rovento-groups/rovento/create"_s, fresh, driver).status, 403);
        const HttpResponse created = dev.post(u"/api/rovento-groups/rovento/create"_s, fresh, outsider);
        QCOMPARE(created.status, 201);
        const QJsonObject group = dev.json(created).value("group"_L1).toObject();
        QVERIFY(!group.value("groupId"_L1).toString().isEmpty());
        QCOMPARE(group.value("name"_L1).toString(), u"Early birds"_s);
        QCOMPARE(group.value("isHost"_L1).toBool(), true);
        QCOMPARE(group.value("memberCount"_L1).toInt(), 1);
        // One group per driver.
        fresh.insert(u"joinCode"_s, u"55667788"_s);
        // The code was changed first because 11223344 is now taken and would give 409. With a free
        // code the 400 comes from already being in a group.
        QCOMPARE(dev.post(u"/api/rovento-groups/rovento/create"_s, fresh, outsider).status, 400);
        // A photo reference of anything but an uploaded group photo is refused.
        QCOMPARE(dev.post(u"/api/rovento-groups/rovento/leave"_s, {{"groupId", group.value("groupId"_L1)}, {"userId", "demo-driver-2fa"}}, outsider).status, 200);
        // The caller has just left his group; otherwise the rule of one group per driver would
        // give the same 400 and hide what is tested here.
        fresh.insert(u"groupImage"_s, u"https://elsewhere.test/x.png"_s);
        QCOMPARE(dev.post(u"/api/rovento-groups/rovento/create"_s, fresh, outsider).status, 400);
    }

    void groupPhotoIsTypedByItsContent()
    {
        const HttpResponse stored = uploadPhoto(groupPngBytes(), u"demo-driver-2fa"_s, outsider);
        QCOMPARE(stored.status, 200);
        const QString url = dev.json(stored).value("imageUrl"_L1).toString();
        QVERIFY(url.startsWith(u"/uploads/chat-files/group-"_s));
        const HttpResponse served = dev.get(url, outsider);
        QCOMPARE(served.status, 200);
        // Uploaded as image/jpeg and served as image/png, so the type was taken from the bytes and
        // not from the upload's claim.
        QCOMPARE(served.header("Content-Type"), QByteArray("image/png"));

        // SVG is refused even though the part calls it a JPEG.
        QCOMPARE(uploadPhoto("<svg xmlns='http://www.w3.org/2000/svg'/>", u"demo-driver-2fa"_s, outsider).status, 400);
        QCOMPARE(uploadPhoto(groupPngBytes(), u"demo-driver"_s, outsider).status, 403);
        // Starts with a valid PNG so that the size is what gets it refused: 5 * 1048576 = 5242880
        // bytes are added to the picture, which puts the total just above 5 MiB.
        QByteArray huge = groupPngBytes();
        huge.append(QByteArray(5 * 1048576, 'x'));
        QCOMPARE(uploadPhoto(huge, u"demo-driver-2fa"_s, outsider).status, 413);
    }

    void messagesAreTheGroupChatsOwn()
    {
        const QJsonArray before = dev.json(dev.get(u"/api/group-messages/grp-night-shift"_s, driver)).value("messages"_L1).toArray();
        QVERIFY(before.size() >= 2);
        // Sent by the host through one route and read by another member through the other, so the
        // message must be in data that both share. The spaces around the text are dropped on the
        // way.
        const HttpResponse sent = dev.post(u"/api/group-messages/send"_s,
                                           {{"groupId", nightShift}, {"userId", "demo-driver"}, {"message", "  On my way  "}, {"senderName", "Dario"}},
                                           driver);
        QCOMPARE(sent.status, 200);
        const QJsonArray shared = dev.json(dev.get(u"/api/groups/grp-night-shift/messages"_s, member)).value("messages"_L1).toArray();
        QCOMPARE(shared.size(), before.size() + 1);
        QCOMPARE(shared.last().toObject().value("message_text"_L1).toString(), u"On my way"_s);
        // The sender is stored as the username of the caller, not as the `senderName` from the
        // body.
        QCOMPARE(shared.last().toObject().value("sender_id"_L1).toString(), u"demo-driver"_s);

        // Only spaces: nothing is left after trimming, so this counts as an empty message.
        QCOMPARE(dev.post(u"/api/group-messages/send"_s, {{"groupId", nightShift}, {"userId", "demo-driver"}, {"message", "   "}}, driver).status, 400);
        QCOMPARE(dev.get(u"/api/group-messages/grp-night-shift"_s, outsider).status, 403);
        // The stranger uses his own name here, so the refusal is for not being a member, unlike
        // the "send" row of foreignIdentitiesAreRefused().
        QCOMPARE(dev.post(u"/api/group-messages/send"_s, {{"groupId", nightShift}, {"userId", "demo-driver-2fa"}, {"message", "x"}}, outsider).status, 403);
    }
};

// A QCoreApplication is enough although pictures are made here, because QImage needs no GUI
// application object.
QTEST_GUILESS_MAIN(TestDevServerDriverGroups)
#include "tst_devserver_driver_groups.moc"
