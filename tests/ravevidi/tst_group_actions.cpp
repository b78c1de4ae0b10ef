// The business group and the followers of the account page against the fake backend: what each
// request sends (method, path without "/api" where the service has none, headers and body) and
// what the page state and its banners show for success, `success: false`, 401, 409, answers
// that are not JSON and time-outs; the admin who may not leave, the leave-first step of joining
// and creating, ownership that never goes to the merchant, the picture checks, and a removed
// follower.
#include "config/api_config.h"
#include "modules/ravevidi/account/community_actions.h"
#include "modules/ravevidi/account/group_actions.h"
#include "modules/ravevidi/account/ravevidi_account_page_state.h"
#include "shared/services/app_settings.h"
#include "support/console_capture.h"
#include "support/fake_image_picker.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"

#include <QBuffer>
#include <QImageWriter>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// FakeResponse travels through the data tables as a column, and addColumn and QFETCH look a
// column's type up in Qt's meta-type system. NotificationType is an argument of the page state's
// notice signal.
Q_DECLARE_METATYPE(NotificationType)
Q_DECLARE_METATYPE(FakeResponse)

namespace {

// The role is written as " Owner ", with blanks and a capital, to show that loading turns it into
// "admin". The key "tier" has no meaning to these tests beyond having to survive the load. The id
// 31 is a number here and turns up as text in the request paths, as in /ravevidi_groups/31/delete.
const QJsonObject adminGroup{{"id", 31}, {"name", "Spree Valley Bakers"}, {"code", "48213579"},
                             {"role", " Owner "}, {"memberCount", 5}, {"tier", "gold"}};
// The group of a plain member, for the paths an admin is refused: leaving, and leaving first in
// order to join or create.
const QJsonObject memberGroup{{"id", 32}, {"name", "Kreuzberg Market Traders"}, {"code", "30581246"}, {"role", "member"}};

// Takes a QJsonValue rather than an object so that a test can also send null, which is how the
// backend says "not in a group", or a value of the wrong type such as a string.
QJsonObject currentReply(const QJsonValue &group)
{
    return {{"success", true}, {"currentGroup", group}};
}

// Encodes a real 4x4 picture, because the upload looks at the bytes and refuses content that is no
// picture. A test that compares the uploaded part keeps the result in a variable and checks it
// byte for byte.
QByteArray png()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

// A free coroutine with value parameters, so its frame holds its own copies of the answer and the
// purpose. If the lambda in confirming were the coroutine itself, it would read its captures
// through the lambda object, which may be gone when it resumes. The list behind the pointer must
// outlive the task.
QCoro::Task<bool> answerWith(bool leave, QList<LeaveFirstPurpose> *asked, LeaveFirstPurpose purpose)
{
    asked->append(purpose);
    co_return leave;
}

// A confirmation that answers at once and records what it was asked.
LeaveFirstConfirm confirming(bool leave, QList<LeaveFirstPurpose> *asked)
{
    return [leave, asked](LeaveFirstPurpose purpose) { return answerWith(leave, asked, purpose); };
}

// The body is given as literal text, so a table row shows exactly which keys the backend sends.
// That matters because several actions treat "message" and "error" differently.
FakeResponse jsonAnswer(int status, const char *json)
{
    return FakeResponse::raw(status, QByteArray(json));
}

// One emission of the page state's notice signal, that is, one banner.
struct Notice {
    NotificationType type;
    QString message;
};

} // namespace

// Drives the page actions through real HTTP requests to a local fake server. init builds a new
// server and page state for every test function and table row, startIn puts the page into a known
// group, run waits for an action's coroutine, and the checks then read the recorded requests, the
// collected banners and the page state. Since private slots run as tests, the helpers stay in the
// plain private section.
class TestGroupActions : public QObject {
    Q_OBJECT

private:
    // Handles to the installed fakes. The tests use the clock, whose scale shortens time-outs, and
    // the secure store, which holds the token.
    FakePlatform fakes;
    // Not deleted here. It is set again by init, and picking queues its answers on it.
    FakeImagePicker *picker = nullptr;
    // Declared before the page state, so that even without cleanup the page is destroyed first, as
    // members go in reverse order.
    std::unique_ptr<FakeServer> backend;
    std::unique_ptr<RavevidiAccountPageState> state;
    // Banners in the order they were raised. init and startIn empty the list, so a test sees what
    // its own actions caused.
    QList<Notice> notices;

    // Looks the actions up from the page state on each call, so the state must exist. A test that
    // destroys the page has to create its task before that.
    RavevidiGroupActions &groups() { return RavevidiGroupActions::of(*state); }

    // Turns a coroutine into a plain call: the waiter stores the result, and the event loop turns
    // until it is there. The waiter lambda is a named variable because its coroutine reads the
    // captures through it, so it has to live as long as the wait. After 10 s without a result the
    // failure is recorded and T{} is returned, for example false or an empty list.
    template<typename T>
    static T run(QCoro::Task<T> task)
    {
        std::optional<T> result;
        auto waiter = [&]() -> QCoro::Task<void> { result = co_await task; };
        auto running = waiter();
        // On failure QVERIFY executes a bare return, which does not compile in a function that
        // returns a value. Inside this lambda it does, but it then leaves the lambda alone, so the
        // test carries on with the default result.
        [&] { QVERIFY(waitUntil([&] { return result.has_value(); }, 10s)); }();
        return result.value_or(T{});
    }
    // The same wait for tasks without a value. There is nothing to store, so a flag marks the end.
    static void run(QCoro::Task<void> task)
    {
        bool done = false;
        auto waiter = [&]() -> QCoro::Task<void> {
            co_await task;
            done = true;
        };
        auto running = waiter();
        [&] { QVERIFY(waitUntil([&] { return done; }, 10s)); }();
    }

    // The page state with `group` as its current group (none: not in a group).
    void startIn(const std::optional<QJsonObject> &group)
    {
        // Goes through the real load instead of setting _currentGroup, so the group is normalised
        // as on the page. A default QJsonValue is null and stands for no group. This answer also
        // serves the reload after a successful action, unless the test sets another one for the
        // route.
        backend->on("GET", "/ravevidi_groups/current").reply(200, currentReply(group ? QJsonValue(*group) : QJsonValue()));
        run(groups()._loadCurrentGroup());
        // Forgets the start-up and set-up traffic. Later checks such as "requests is empty" or
        // "the first request is the leave" depend on counting from here.
        backend->clearRequests();
        notices.clear();
    }

    // Gives an empty text when there was no banner, since last() must not be called on an empty
    // list. A missing banner then shows as an ordinary failed comparison.
    QString lastNotice() const { return notices.isEmpty() ? QString() : notices.last().message; }
    // For checks on the complete list of banners, which also fail when an action raises one too
    // many or raises them in another order.
    QStringList noticeTexts() const
    {
        QStringList texts;
        for (const Notice &notice : notices)
            texts << notice.message;
        return texts;
    }
    // Method and path in order of arrival, such as "POST /ravevidi_groups/leave". It uses the raw
    // path, so percent encoding stays visible.
    QStringList paths() const
    {
        QStringList list;
        for (const FakeRequest &request : backend->requests())
            list << QString::fromLatin1(request.method) + u' ' + QString::fromLatin1(request.rawPath);
        return list;
    }

    // Rows of the common failure table every action is checked against.
    static void failureRows()
    {
        // QFETCH finds columns by name. serveFailure needs "response" and "timesOut", and expected
        // needs "banner", so a test with a table of its own can still use serveFailure if it keeps
        // the first two names and types.
        QTest::addColumn<FakeResponse>("response");
        QTest::addColumn<bool>("timesOut");
        QTest::addColumn<QString>("banner");   // "%fallback" and "%prefix" stand for the action's texts
        // The first three rows show that the backend's own text wins whether it comes as "message"
        // or as "error", and whether the refusal is marked by the status or by success being false
        // in a 200.
        QTest::newRow("success false") << jsonAnswer(200, R"({"success":false,"message":"Not now"})") << false << u"Not now"_s;
        QTest::newRow("401") << jsonAnswer(401, R"({"success":false,"message":"Unauthorized"})") << false << u"Unauthorized"_s;
        QTest::newRow("409 with error") << jsonAnswer(409, R"({"success":false,"error":"Conflict here"})") << false
                                        << u"Conflict here"_s;
        QTest::newRow("500 without texts") << jsonAnswer(500, R"({})") << false << u"%fallback"_s;
        QTest::newRow("not JSON") << FakeResponse::raw(502, "<html>", "text/html") << false
                                  << u"%prefix: the answer is not JSON (status 502)"_s;
        QTest::newRow("time-out") << FakeResponse{} << true << u"%prefix: Timeout"_s;
    }
    // Sets up the failure of the current table row for one route. Tests call it after startIn,
    // because a time-out row changes the clock scale and the set-up load should still run with the
    // normal one. The changed scale stays until a test or the next init sets it back.
    void serveFailure(const QByteArray &method, const QString &path)
    {
        QFETCH(FakeResponse, response);
        QFETCH(bool, timesOut);
        if (timesOut) {
            // 30 s become 1.5 s: at 30 ms a busy machine gave up on the request before the
            // server had read it, and the check that exactly it was sent saw nothing.
            fakes.clock->scale = 0.05;
            backend->on(method, path).noAnswer();
        } else {
            // The response is captured by value because the handler runs later, when this function
            // and its fetched variables are gone.
            backend->on(method, path).handle([response](const FakeRequest &) { return response; });
        }
    }
    // Fills an action's own texts into the banner of the row. For leaving, "%fallback" becomes
    // "Failed to leave group", and "%prefix: Timeout" becomes "Error leaving group: Timeout". A
    // banner without a placeholder, such as "Not now", comes back unchanged.
    static QString expected(const QString &fallback, const QString &prefix)
    {
        QFETCH(QString, banner);
        return QString(banner).replace(u"%fallback"_s, fallback).replace(u"%prefix"_s, prefix);
    }

private slots:
    void initTestCase() { qRegisterMetaType<NotificationType>(); }

    // The order matters: fakes, settings, server address, token and the start-up answers must be
    // in place before the page state is made, because its construction starts loading the profile.
    void init()
    {
        fakes = FakePlatform::install();
        picker = FakeImagePicker::install();
        AppSettings::instance().resetForTesting();
        // The signed-in user. noTransferToSelf relies on this id being "1", and membersRequest
        // lists the same user.
        AppSettings::instance().userId = u"1"_s;
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
        // The Authorization checks expect this token behind "Bearer ".
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-123"_s);
        // Takes back the shortened time-outs that an earlier row may have left.
        fakes.clock->scale = 1.0;
        backend->on("GET", "/api/users/profile")
            .reply(200, QJsonObject{{"success", true}, {"user", QJsonObject{{"id", 1}, {"username", "demo-merchant"}}}});
        backend->on("GET", "/api/ravevidi/payment-methods").reply(200, QJsonObject{{"success", true}, {"methods", QJsonArray{}}});
        state = std::make_unique<RavevidiAccountPageState>(QList<AccountLoader>{}, nullptr);
        connect(state.get(), &RavevidiAccountPageState::notice, this,
                [this](NotificationType type, const QString &message) { notices.append({type, message}); });
        // Waits for the profile load that began with the page state, so that it cannot raise
        // banners or change the state in the middle of a test. Whatever it did raise is then
        // dropped.
        QVERIFY(waitUntil([&] { return !state->isProfileLoadRunning(); }));
        notices.clear();
    }
    void cleanup()
    {
        // The page goes before the server its requests point to. After pageGoneWhileWaiting the
        // pointer is already empty, and resetting it again does nothing.
        state.reset();
        backend.reset();
    }

    // --- the current group ---

    void currentGroupLoad()
    {
        backend->on("GET", "/ravevidi_groups/current").reply(200, currentReply(adminGroup));
        QSignalSpy changed(state.get(), &RavevidiAccountPageState::changed);
        run(groups()._loadCurrentGroup());
        QVERIFY(state->_currentGroup);
        // The sent role " Owner " is trimmed, compared without regard to case and stored as
        // "admin", the value that the admin checks of the page depend on.
        QCOMPARE(state->_currentGroup->value("role"_L1), QJsonValue(u"admin"_s));
        QCOMPARE(state->_currentGroup->value("tier"_L1), QJsonValue(u"gold"_s));   // extra keys stay
        QVERIFY(groups().isCurrentGroupAdmin());
        // A lower bound on purpose: the page must be told to redraw, but how many times it is told
        // is not part of the rule.
        QVERIFY(changed.count() >= 1);

        const QList<FakeRequest> sent = backend->requests("GET", u"/ravevidi_groups/current"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].rawPath, QByteArray("/ravevidi_groups/current"));   // no "/api"
        QCOMPARE(sent[0].header("Authorization"), QByteArray("Bearer tok-123"));
        QCOMPARE(sent[0].header("Content-Type"), QByteArray("application/json"));
        QVERIFY(notices.isEmpty());
    }

    void currentGroupFailuresLeaveNoGroup_data()
    {
        QTest::addColumn<FakeResponse>("response");
        QTest::addColumn<bool>("timesOut");
        // The body carries a complete group all the same, so the row proves that success being
        // false outweighs it. The 500 row does the same for the status.
        QTest::newRow("success false") << FakeResponse::json(200, QJsonObject{{"success", false}, {"currentGroup", adminGroup}}) << false;
        QTest::newRow("currentGroup null") << FakeResponse::json(200, currentReply(QJsonValue::Null)) << false;
        QTest::newRow("currentGroup not an object") << FakeResponse::json(200, currentReply(u"Bakers"_s)) << false;
        QTest::newRow("401") << FakeResponse::json(401, QJsonObject{{"success", false}}) << false;
        QTest::newRow("500") << FakeResponse::json(500, currentReply(adminGroup)) << false;
        QTest::newRow("malformed") << FakeResponse::raw(200, "{\"success\":tru") << false;
        QTest::newRow("time-out") << FakeResponse{} << true;
    }
    void currentGroupFailuresLeaveNoGroup()
    {
        QFETCH(FakeResponse, response);
        QFETCH(bool, timesOut);
        // Starts with a group in place. Without one, the check that no group is left would pass
        // even if a failed load kept the old state.
        startIn(adminGroup);
        QVERIFY(state->_currentGroup);
        if (timesOut) {
            // Far shorter than in serveFailure, which is fine here because nothing below checks
            // that the request reached the server.
            fakes.clock->scale = 0.001;
            backend->on("GET", "/ravevidi_groups/current").noAnswer();
        } else {
            backend->on("GET", "/ravevidi_groups/current").handle([response](const FakeRequest &) { return response; });
        }
        run(groups()._loadCurrentGroup());
        QVERIFY(!state->_currentGroup);
        QVERIFY(!groups().isCurrentGroupAdmin());
        QVERIFY(notices.isEmpty());
        // A refused session is not refreshed behind the merchant's back.
        QVERIFY(backend->requests("POST", u"/api/auth/refresh-token"_s).isEmpty());
    }

    void laterLoadWins()
    {
        // The older load gets the admin group after 300 ms, while the newer one is told at once
        // that there is no group. Awaiting the newer first and the older second puts the stale
        // answer last, and that answer must not bring the group back.
        backend->on("GET", "/ravevidi_groups/current").delay(300ms).reply(200, currentReply(adminGroup));
        auto slow = groups()._loadCurrentGroup();
        QVERIFY(backend->waitForRequests(1));
        backend->on("GET", "/ravevidi_groups/current").reply(200, currentReply(QJsonValue::Null));
        run(groups()._loadCurrentGroup());
        run(std::move(slow));
        // The answer of the load that started first came last and was dropped.
        QVERIFY(!state->_currentGroup);
    }

    // --- members ---

    void membersRequest()
    {
        backend->on("GET", "/ravevidi_groups/:id/members")
            .reply(200, QJsonObject{{"success", true},
                                    {"members", QJsonArray{QJsonObject{{"userId", 1}, {"username", "demo-merchant"}, {"role", "owner"}},
                                                           QJsonObject{{"userId", 3}, {"firstname", "Stella"}}}}});
        const QList<QJsonObject> members = run(groups()._loadGroupMembers(u"31"_s));
        QCOMPARE(members.size(), 2);
        // Members are normalised like the group: "owner" becomes "admin". The second member has
        // neither name nor username, so the name comes from "firstname" and the username falls
        // back to the id, the number 3 turned into the text "3".
        QCOMPARE(members[0].value("role"_L1), QJsonValue(u"admin"_s));
        QCOMPARE(members[1].value("name"_L1), QJsonValue(u"Stella"_s));
        QCOMPARE(members[1].value("username"_L1), QJsonValue(u"3"_s));
        const FakeRequest sent = backend->requests().last();
        QCOMPARE(sent.rawPath, QByteArray("/ravevidi_groups/31/members"));
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer tok-123"));

        // An id is one encoded segment: it cannot reach another path.
        run(groups()._loadGroupMembers(u"../leave"_s));
        QCOMPARE(backend->requests().last().rawPath, QByteArray("/ravevidi_groups/..%2Fleave/members"));
    }

    void membersFailuresGiveNoMembers_data() { failureRows(); }
    // Uses the common table for its answers only. The banner column is not read, because a failed
    // member load gives an empty list and stays silent.
    void membersFailuresGiveNoMembers()
    {
        serveFailure("GET", u"/ravevidi_groups/:id/members"_s);
        QVERIFY(run(groups()._loadGroupMembers(u"31"_s)).isEmpty());
        QVERIFY(notices.isEmpty());
    }

    // --- leaving and deleting ---

    void leave()
    {
        startIn(memberGroup);
        backend->on("POST", "/ravevidi_groups/leave").reply(200, QJsonObject{{"success", true}});
        // The reload after leaving finds no group; it is slow, so the cleared state shows first.
        backend->on("GET", "/ravevidi_groups/current").delay(200ms).reply(200, currentReply(QJsonValue::Null));
        QSignalSpy groupChanged(&groups(), &RavevidiGroupActions::currentGroupChanged);
        // The task is held instead of run to its end, so that the state between the leave and the
        // slow reload can be looked at. Group and banner must already be up to date when the
        // signal comes, before the reload has answered.
        auto leaving = groups()._leaveGroup();
        QVERIFY(waitUntil([&] { return groupChanged.count() >= 1; }));
        QVERIFY(!state->_currentGroup);
        QCOMPARE(lastNotice(), u"Successfully left the group"_s);
        QCOMPARE(notices.last().type, NotificationType::success);
        QVERIFY(run(std::move(leaving)));
        QCOMPARE(paths(), (QStringList{u"POST /ravevidi_groups/leave"_s, u"GET /ravevidi_groups/current"_s}));

        const FakeRequest sent = backend->requests().first();
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer tok-123"));
        // Leaving sends neither a body nor a Content-Type. Deleting, also without a body, does
        // send "application/json", as deleteGroup checks.
        QVERIFY(!sent.hasHeader("Content-Type"));
        QVERIFY(sent.body.isEmpty());
    }

    void leaveFailures_data() { failureRows(); }
    void leaveFailures()
    {
        startIn(memberGroup);
        serveFailure("POST", u"/ravevidi_groups/leave"_s);
        QVERIFY(!run(groups()._leaveGroup()));
        QCOMPARE(lastNotice(), expected(u"Failed to leave group"_s, u"Error leaving group"_s));
        QCOMPARE(notices.last().type, NotificationType::error);
        // The group may be cleared only once the backend has agreed, so after a refusal the page
        // must still hold group 32.
        QCOMPARE(state->_currentGroup->value("id"_L1), QJsonValue(32));   // unchanged
    }

    void adminMayNotLeave()
    {
        startIn(adminGroup);
        QVERIFY(!run(groups()._leaveGroup()));
        // The refusal is made on the page, from the loaded role, without asking the backend.
        QVERIFY(backend->requests().isEmpty());
        QCOMPARE(lastNotice(), u"Admins cannot leave the group. Transfer admin role first or delete the group."_s);
        QVERIFY(state->_currentGroup);
    }

    void deleteGroup()
    {
        startIn(adminGroup);
        backend->on("POST", "/ravevidi_groups/:id/delete").reply(200, QJsonObject{{"success", true}});
        backend->on("GET", "/ravevidi_groups/current").reply(200, currentReply(QJsonValue::Null));
        QVERIFY(run(groups()._deleteGroup()));
        QVERIFY(!state->_currentGroup);
        // Comparing the whole list shows that the reload, which finds no group, adds no second
        // banner after the deletion.
        QCOMPARE(noticeTexts(), QStringList{u"Group deleted successfully"_s});
        QCOMPARE(paths(), (QStringList{u"POST /ravevidi_groups/31/delete"_s, u"GET /ravevidi_groups/current"_s}));
        const FakeRequest sent = backend->requests().first();
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer tok-123"));
        QVERIFY(sent.body.isEmpty());
    }

    void deleteFailures_data() { failureRows(); }
    void deleteFailures()
    {
        startIn(adminGroup);
        serveFailure("POST", u"/ravevidi_groups/:id/delete"_s);
        QVERIFY(!run(groups()._deleteGroup()));
        QCOMPARE(lastNotice(), expected(u"Failed to delete group"_s, u"Error deleting group"_s));
        QVERIFY(state->_currentGroup);
    }

    // --- ownership ---

    void transfer()
    {
        startIn(adminGroup);
        backend->on("POST", "/ravevidi_groups/:id/transfer-admin").reply(200, QJsonObject{{"success", true}});
        // What the backend would report afterwards: the same group with the merchant as a plain
        // member. The page does not rewrite the role itself, it learns it from this reload.
        QJsonObject demoted = adminGroup;
        demoted.insert(u"role"_s, u"member"_s);
        backend->on("GET", "/ravevidi_groups/current").reply(200, currentReply(demoted));
        QVERIFY(run(groups()._transferOwnership(u" 3 "_s)));
        QCOMPARE(noticeTexts(), QStringList{u"Ownership transferred successfully"_s});
        QCOMPARE(paths(), (QStringList{u"POST /ravevidi_groups/31/transfer-admin"_s, u"GET /ravevidi_groups/current"_s}));
        const FakeRequest sent = backend->requests().first();
        // The id is given as " 3 " and arrives trimmed, as a text and not as a number.
        QCOMPARE(sent.jsonObject(), (QJsonObject{{"targetUserId", "3"}}));   // exactly one key
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
        // The reload brings the new role.
        QVERIFY(!groups().isCurrentGroupAdmin());
    }

    void noTransferToSelf_data()
    {
        QTest::addColumn<QString>("target");
        // "1" is the user id set in init, and the blanks trim down to nothing. Both targets are
        // refused with the same banner before a request is sent.
        QTest::newRow("own user id") << u"1"_s;
        QTest::newRow("nobody") << u"  "_s;
    }
    void noTransferToSelf()
    {
        QFETCH(QString, target);
        startIn(adminGroup);
        QVERIFY(!run(groups()._transferOwnership(target)));
        QVERIFY(backend->requests().isEmpty());
        QCOMPARE(lastNotice(), u"No eligible members to transfer ownership to"_s);
    }

    void transferFailures_data() { failureRows(); }
    void transferFailures()
    {
        startIn(adminGroup);
        serveFailure("POST", u"/ravevidi_groups/:id/transfer-admin"_s);
        QVERIFY(!run(groups()._transferOwnership(u"3"_s)));
        QCOMPARE(lastNotice(), expected(u"Failed to transfer ownership"_s, u"Error transferring ownership"_s));
        QVERIFY(groups().isCurrentGroupAdmin());
    }

    // --- the group picture ---

    void pictureUpload()
    {
        startIn(adminGroup);
        backend->on("POST", "/ravevidi_groups/:id/profile-image").reply(200);   // an empty 200 counts
        // Kept in a variable because the same bytes are compared with the uploaded part below.
        const QByteArray picture = png();
        QVERIFY(run(groups()._uploadGroupProfileImage(picture)));
        QCOMPARE(noticeTexts(), QStringList{u"Group image updated successfully"_s});
        QCOMPARE(paths(), (QStringList{u"POST /ravevidi_groups/31/profile-image"_s, u"GET /ravevidi_groups/current"_s}));
        const FakeRequest sent = backend->requests().first();
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer tok-123"));
        const QList<FakePart> parts = sent.parts();
        QCOMPARE(parts.size(), 1);
        QCOMPARE(parts[0].name, u"profileImage"_s);
        // The action receives bare bytes without a name or type, so both the part's type and the
        // ending of the file name have to come from the content.
        QCOMPARE(parts[0].contentType, QByteArray("image/png"));
        QCOMPARE(parts[0].fileName, u"group-image.png"_s);
        QCOMPARE(parts[0].data, picture);
    }

    void pictureRefusedBeforeSending_data()
    {
        QTest::addColumn<QJsonObject>("group");
        QTest::addColumn<QByteArray>("picture");
        QTest::addColumn<QString>("banner");
        QTest::newRow("not the admin") << memberGroup << png() << u"Only admins can update the group image."_s;
        QTest::newRow("no picture") << adminGroup << QByteArray() << u"No group image selected."_s;
        // Begins with a valid picture and is then padded with 5 * 1048576 = 5242880 bytes, which
        // puts it over the limit by the length of the PNG. The size is therefore the one thing
        // wrong with it.
        QTest::newRow("too large") << adminGroup << png() + QByteArray(5 * 1048576, 'x') << u"Image size must be less than 5MB"_s;
        // Small enough, but the first bytes are not those of a picture, so the content check has
        // to catch it.
        QTest::newRow("no picture file") << adminGroup << QByteArray("%PDF-1.7")
                                         << u"Failed to select image: JPG, PNG or GIF • Max 5MB"_s;
    }
    void pictureRefusedBeforeSending()
    {
        QFETCH(QJsonObject, group);
        QFETCH(QByteArray, picture);
        startIn(group);
        QVERIFY(!run(groups()._uploadGroupProfileImage(picture)));
        QVERIFY(backend->requests().isEmpty());
        QTEST(lastNotice(), "banner");
    }

    void pictureFailures_data() { failureRows(); }
    void pictureFailures()
    {
        startIn(adminGroup);
        serveFailure("POST", u"/ravevidi_groups/:id/profile-image"_s);
        QVERIFY(!run(groups()._uploadGroupProfileImage(png())));
        QCOMPARE(lastNotice(), expected(u"Failed to update group image"_s, u"Error updating group image"_s));
    }

    void picking()
    {
        const QByteArray picture = png();
        // One answer for each of the four calls below, in this order: cancelled, failed with a
        // text, 6 MB of data, and a good picture.
        picker->answers = {PickedImage{true, {}, {}}, PickedImage{false, {}, u"No camera"_s},
                           PickedImage{false, QByteArray(6 * 1048576, 'x'), {}}, PickedImage{false, picture, {}}};
        QCOMPARE(run(groups()._selectGroupImage(ImageSource::photoLibrary)), std::optional<QByteArray>());
        QVERIFY(notices.isEmpty());   // a cancel says nothing
        QCOMPARE(run(groups()._selectGroupImage(ImageSource::camera)), std::optional<QByteArray>());
        // The picker's own text "No camera" is not shown, the banner stays general.
        QCOMPARE(lastNotice(), u"Failed to select image"_s);
        QCOMPARE(run(groups()._selectGroupImage(ImageSource::camera)), std::optional<QByteArray>());
        // The 6 MB of 'x' are no picture either, yet the banner speaks of the size, so the size is
        // judged first.
        QCOMPARE(lastNotice(), u"Image size must be less than 5MB"_s);
        QCOMPARE(run(groups()._selectGroupImage(ImageSource::camera)), std::optional<QByteArray>(picture));
        QCOMPARE(lastNotice(), u"Image selected successfully"_s);
        // The picker is asked for a picture bounded to 1024 by 1024.
        QCOMPARE(picker->sizes.last(), QSize(1024, 1024));
        QCOMPARE(picker->sources.first(), ImageSource::photoLibrary);
    }

    // --- joining ---

    void join()
    {
        startIn(std::nullopt);
        backend->on("POST", "/ravevidi_groups/join").reply(200, QJsonObject{{"success", true}, {"groupName", "Prenzlauer Makers"}});
        QList<LeaveFirstPurpose> asked;
        QVERIFY(run(groups()._joinGroup(u"  73920184 "_s, confirming(true, &asked))));
        QVERIFY(asked.isEmpty());   // not in a group: nothing to ask
        QCOMPARE(noticeTexts(), QStringList{u"Successfully joined group \"Prenzlauer Makers\"!"_s});
        QCOMPARE(paths(), (QStringList{u"POST /ravevidi_groups/join"_s, u"GET /ravevidi_groups/current"_s}));
        const FakeRequest sent = backend->requests().first();
        // The code goes in the body, trimmed, never in the path.
        QCOMPARE(sent.jsonObject(), (QJsonObject{{"code", "73920184"}, {"forceLeave", false}}));
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer tok-123"));
    }

    void joinWithoutGroupName()
    {
        startIn(std::nullopt);
        backend->on("POST", "/ravevidi_groups/join").reply(200, QJsonObject{{"success", true}});
        // The empty confirmation is fine here: without a current group there is nothing to leave,
        // so it is not called.
        QVERIFY(run(groups()._joinGroup(u"73920184"_s, {})));
        QCOMPARE(notices.first().message, u"Successfully joined group"_s);
        // Guards against a missing groupName being pasted into the banner as text.
        QVERIFY(!notices.first().message.contains(u"undefined"_s));
    }

    void joinRefusals_data()
    {
        QTest::addColumn<FakeResponse>("response");
        QTest::addColumn<bool>("timesOut");
        QTest::addColumn<QString>("banner");
        QTest::newRow("error") << jsonAnswer(404, R"({"success":false,"error":"Invalid group code"})") << false
                               << u"Invalid group code"_s;
        QTest::newRow("409") << jsonAnswer(409, R"({"error":"You are already in a group. Leave it first."})") << false
                             << u"You are already in a group. Leave it first."_s;
        // Joining reads "error" alone. A body with just "message", here and in the 401 row, leads
        // to the general text, unlike the common table, where "message" is shown.
        QTest::newRow("only message") << jsonAnswer(400, R"({"message":"Bad code"})") << false << u"Failed to join group"_s;
        QTest::newRow("401") << jsonAnswer(401, R"({"success":false,"message":"Unauthorized"})") << false
                             << u"Failed to join group"_s;
        QTest::newRow("success false") << jsonAnswer(200, R"({"success":false,"error":"Group is full"})") << false
                                       << u"Group is full"_s;
        QTest::newRow("not JSON") << FakeResponse::raw(500, "oops", "text/plain") << false
                                  << u"Error joining group: the answer is not JSON (status 500)"_s;
        QTest::newRow("time-out") << FakeResponse{} << true << u"Error joining group: Timeout"_s;
    }
    void joinRefusals()
    {
        QFETCH(QString, banner);
        startIn(std::nullopt);
        serveFailure("POST", u"/ravevidi_groups/join"_s);
        QVERIFY(!run(groups()._joinGroup(u"12345678"_s, {})));
        QCOMPARE(noticeTexts(), QStringList{banner});
        QCOMPARE(paths(), QStringList{u"POST /ravevidi_groups/join"_s});   // no reload after a refusal
    }

    void joinNeedsACode()
    {
        startIn(std::nullopt);
        // The code is trimmed before the check, so blanks count as no code and nothing is sent.
        QVERIFY(!run(groups()._joinGroup(u"   "_s, {})));
        QVERIFY(backend->requests().isEmpty());
        QCOMPARE(lastNotice(), u"Please enter a group code"_s);
    }

    void joinLeavesFirstWhenConfirmed()
    {
        startIn(memberGroup);
        backend->on("POST", "/ravevidi_groups/leave").reply(200, QJsonObject{{"success", true}});
        // This answer serves both reloads, the one after leaving and the one after joining.
        backend->on("GET", "/ravevidi_groups/current").reply(200, currentReply(QJsonValue::Null));
        backend->on("POST", "/ravevidi_groups/join").reply(200, QJsonObject{{"success", true}, {"groupName", "Makers"}});
        QList<LeaveFirstPurpose> asked;
        QVERIFY(run(groups()._joinGroup(u"73920184"_s, confirming(true, &asked))));
        QCOMPARE(asked, QList<LeaveFirstPurpose>{LeaveFirstPurpose::join});
        QCOMPARE(paths(), (QStringList{u"POST /ravevidi_groups/leave"_s, u"GET /ravevidi_groups/current"_s,
                                       u"POST /ravevidi_groups/join"_s, u"GET /ravevidi_groups/current"_s}));
        QCOMPARE(noticeTexts(), (QStringList{u"Successfully left the group"_s, u"Successfully joined group \"Makers\"!"_s}));
        // Even right after leaving, the join never asks the backend to force a leave.
        QCOMPARE(backend->requests()[2].jsonObject().value("forceLeave"_L1), QJsonValue(false));
    }

    void declinedOrFailedLeaveSendsNoJoin()
    {
        startIn(memberGroup);
        QList<LeaveFirstPurpose> asked;
        // First half: the merchant is asked once, declines, and the action ends without a request
        // or a banner.
        QVERIFY(!run(groups()._joinGroup(u"73920184"_s, confirming(false, &asked))));
        QCOMPARE(asked.size(), 1);
        QVERIFY(backend->requests().isEmpty());
        QVERIFY(notices.isEmpty());   // declining says nothing

        // Second half: the merchant agrees but the leave fails. Its error is the one banner shown,
        // and the join must not follow, since the merchant is still in the old group.
        backend->on("POST", "/ravevidi_groups/leave").reply(500, QJsonObject{{"error", "Try later"}});
        QVERIFY(!run(groups()._joinGroup(u"73920184"_s, confirming(true, &asked))));
        QCOMPARE(paths(), QStringList{u"POST /ravevidi_groups/leave"_s});
        QCOMPARE(noticeTexts(), QStringList{u"Try later"_s});
    }

    void adminIsNotAskedToLeave()
    {
        startIn(adminGroup);
        QList<LeaveFirstPurpose> asked;
        QVERIFY(!run(groups()._joinGroup(u"73920184"_s, confirming(true, &asked))));
        // The fields are name, description, website and picture, in that order. An empty optional
        // means no picture.
        NewGroup group{u"New"_s, {}, {}, std::nullopt};
        QVERIFY(!run(groups()._createGroup(group, confirming(true, &asked))));
        QVERIFY(asked.isEmpty());
        QVERIFY(backend->requests().isEmpty());
        // One refusal from joining and one from creating, with the same text. The admin check
        // comes before the question, because agreeing to leave could not succeed anyway.
        QCOMPARE(noticeTexts(), QStringList(2, RavevidiGroupActions::adminCannotLeaveText()));
    }

    // --- creating ---

    void createWithNameOnly()
    {
        startIn(std::nullopt);
        backend->on("POST", "/ravevidi_groups/create")
            .reply(201, QJsonObject{{"success", true}, {"group", QJsonObject{{"id", 40}, {"code", "11223344"}}}});
        QSignalSpy created(&groups(), &RavevidiGroupActions::groupCreated);
        // The name is sent trimmed as "Makers". The description consists of blanks and is treated
        // like the empty website: neither becomes a form field.
        QVERIFY(run(groups()._createGroup(NewGroup{u" Makers "_s, u"  "_s, {}, std::nullopt}, {})));
        QCOMPARE(created.count(), 1);
        // The signal's first argument is the code of the new group, taken from the answer.
        QCOMPARE(created[0][0].toString(), u"11223344"_s);
        QCOMPARE(noticeTexts(), QStringList{u"Group created successfully!"_s});
        QCOMPARE(paths(), (QStringList{u"POST /ravevidi_groups/create"_s, u"GET /ravevidi_groups/current"_s}));
        const FakeRequest sent = backend->requests().first();
        const QList<FakePart> parts = sent.parts();
        QCOMPARE(parts.size(), 1);   // only the name: no empty fields, no file part
        QCOMPARE(parts[0].name, u"groupName"_s);
        QCOMPARE(parts[0].data, QByteArray("Makers"));
        QVERIFY(parts[0].fileName.isEmpty());
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer tok-123"));
        // Only the start is compared, because a multipart header goes on with a boundary that can
        // differ between requests.
        QVERIFY(sent.header("Content-Type").startsWith("multipart/form-data"));
    }

    void createWithEverything()
    {
        startIn(std::nullopt);
        // 200 counts like 201; a group without a code shows "Unknown".
        backend->on("POST", "/ravevidi_groups/create").reply(200, QJsonObject{{"success", true}, {"group", QJsonObject{}}});
        QSignalSpy created(&groups(), &RavevidiGroupActions::groupCreated);
        const QByteArray picture = png();
        QVERIFY(run(groups()._createGroup(NewGroup{u"Makers"_s, u"We make."_s, u"makers.test"_s, picture}, {})));
        QCOMPARE(created[0][0].toString(), u"Unknown"_s);
        const QList<FakePart> parts = backend->requests().first().parts();
        // The parts come in a fixed order, name, description, website and picture, and the checks
        // below address them by index.
        QCOMPARE(parts.size(), 4);
        QCOMPARE(parts[0].name, u"groupName"_s);
        QCOMPARE(parts[1].name, u"description"_s);
        QCOMPARE(parts[1].data, QByteArray("We make."));
        QCOMPARE(parts[2].name, u"website"_s);
        QCOMPARE(parts[3].name, u"profileImage"_s);
        QCOMPARE(parts[3].contentType, QByteArray("image/png"));
        QCOMPARE(parts[3].data, picture);
    }

    void createRefusals_data()
    {
        QTest::addColumn<FakeResponse>("response");
        QTest::addColumn<bool>("timesOut");
        // What the backend reports as the current group once the create request has failed. It
        // lets a row tell apart a conflict that the reload confirms and one that it does not.
        QTest::addColumn<bool>("inGroupAfter");
        QTest::addColumn<QString>("banner");
        const FakeResponse conflict = jsonAnswer(409, R"({"error":"You are already in a group"})");
        // The same 409 gives two banners. If the reload finds a group, the merchant is told to
        // leave it first; if it finds none, that advice would make no sense and the backend's own
        // text is shown.
        QTest::newRow("409, reload finds a group") << conflict << false << true << u"Please leave first to create a new group."_s;
        QTest::newRow("409, reload finds none") << conflict << false << false << u"You are already in a group"_s;
        QTest::newRow("only message") << jsonAnswer(400, R"({"message":"Bad"})") << false << false << u"Failed to create group"_s;
        QTest::newRow("401") << jsonAnswer(401, R"({"success":false,"error":"Unauthorized"})") << false << false
                             << u"Unauthorized"_s;
        QTest::newRow("success false") << jsonAnswer(201, R"({"success":false,"error":"Name taken"})") << false << false
                                       << u"Name taken"_s;
        // An error text that speaks of TLS is replaced by a message the merchant can act on,
        // instead of being shown as it came.
        QTest::newRow("TLS") << jsonAnswer(500, R"({"error":"TLS connection lost"})") << false << false
                             << u"Database connection error. Please try again or contact support."_s;
        QTest::newRow("not JSON") << FakeResponse::raw(500, "oops", "text/plain") << false << false
                                  << u"Server error. Please try again later."_s;
        // A 2xx that cannot be read is no success (no "Unknown" code); the reload shows the
        // group if the backend made it after all.
        QTest::newRow("201, not JSON") << FakeResponse::raw(201, "<html>", "text/html") << false << false
                                       << u"Server error. Please try again later."_s;
        QTest::newRow("200, empty, made after all") << FakeResponse::raw(200, "", "text/plain") << false << true
                                                    << u"Server error. Please try again later."_s;
        QTest::newRow("time-out") << FakeResponse{} << true << false
                                  << u"Network error. Please check your connection and try again."_s;
    }
    void createRefusals()
    {
        QFETCH(bool, inGroupAfter);
        QFETCH(QString, banner);
        startIn(std::nullopt);
        // Replaces the answer set by startIn, so the page begins without a group and the later
        // reload sees the situation of the row.
        backend->on("GET", "/ravevidi_groups/current").reply(200, currentReply(inGroupAfter ? QJsonValue(memberGroup) : QJsonValue()));
        serveFailure("POST", u"/ravevidi_groups/create"_s);
        QSignalSpy created(&groups(), &RavevidiGroupActions::groupCreated);
        QVERIFY(!run(groups()._createGroup(NewGroup{u"Makers"_s, {}, {}, std::nullopt}, {})));
        // No code may be announced for a failed creation, even where the reload shows that the
        // group exists.
        QCOMPARE(created.count(), 0);
        QCOMPARE(noticeTexts(), QStringList{banner});
        // Holds for rows without a reload as well: they expect no group, and the page started
        // without one.
        QCOMPARE(state->_currentGroup.has_value(), inGroupAfter);
    }

    void createLeavesFirstWhenConfirmed()
    {
        startIn(memberGroup);
        backend->on("POST", "/ravevidi_groups/leave").reply(200, QJsonObject{{"success", true}});
        backend->on("GET", "/ravevidi_groups/current").reply(200, currentReply(QJsonValue::Null));
        backend->on("POST", "/ravevidi_groups/create").reply(201, QJsonObject{{"success", true}, {"group", QJsonObject{{"code", "5"}}}});
        QList<LeaveFirstPurpose> asked;
        QVERIFY(run(groups()._createGroup(NewGroup{u"Makers"_s, {}, {}, std::nullopt}, confirming(true, &asked))));
        QCOMPARE(asked, QList<LeaveFirstPurpose>{LeaveFirstPurpose::create});
        // Compares the first three requests, since the point here is that the leave and its reload
        // come before the create. What follows a creation is checked in createWithNameOnly.
        QCOMPARE(paths().mid(0, 3), (QStringList{u"POST /ravevidi_groups/leave"_s, u"GET /ravevidi_groups/current"_s,
                                                 u"POST /ravevidi_groups/create"_s}));
    }

    void createRefusesABadPicture()
    {
        startIn(std::nullopt);
        QVERIFY(!run(groups()._createGroup(NewGroup{u"Makers"_s, {}, {}, QByteArray("not a picture")}, {})));
        // The picture is checked before anything is sent, so a bad file cannot leave a group
        // behind that was created without it.
        QVERIFY(backend->requests().isEmpty());
        QVERIFY(lastNotice().startsWith(u"Failed to select image"_s));
    }

    // --- followers ---

    void followersLoad()
    {
        backend->on("GET", "/api/ravevidi/followers")
            .reply(200, QJsonObject{{"success", true},
                                    {"followers", QJsonArray{QJsonObject{{"id", 201}}, QJsonObject{{"id", 202}}}},
                                    {"stats", QJsonObject{{"followers_count", 10}, {"following_count", 3}}}});
        run(CommunityActions::_loadFollowers(*state));
        QCOMPARE(state->_followers.size(), 2);
        QCOMPARE(state->_followerStats.value("followers_count"_L1).toInt(), 10);
        // The counts are also copied into the profile data, so that the places showing them agree:
        // followers 10, following 3.
        QCOMPARE(state->_userData->value(u"followers_count"), QJsonValue(10));
        QCOMPARE(state->_userData->value(u"following_count"), QJsonValue(3));
        QCOMPARE(backend->requests().last().header("Authorization"), QByteArray("Bearer tok-123"));

        // A failed load keeps what the page shows.
        backend->on("GET", "/api/ravevidi/followers").reply(500, QJsonObject{});
        // Unlike the current group, which a failed load clears, the follower list survives both a
        // 500 and a 200 with success false.
        run(CommunityActions::_loadFollowers(*state));
        QCOMPARE(state->_followers.size(), 2);
        backend->on("GET", "/api/ravevidi/followers").reply(200, QJsonObject{{"success", false}});
        run(CommunityActions::_loadFollowers(*state));
        QCOMPARE(state->_followers.size(), 2);
    }

    void followerRemoval()
    {
        // The same follower twice, once with the number 201 and once with the text "201". Ids are
        // compared as text, so removing "201" has to match both.
        state->_followers = {QJsonObject{{"id", 201}}, QJsonObject{{"id", "201"}, {"name", "twin"}}, QJsonObject{{"id", 202}}};
        state->_followerStats = QJsonObject{{"followers_count", 10}, {"following_count", 3}};
        backend->on("DELETE", "/ravevidi/followers/:id").reply(200, QJsonObject{{"success", true}});
        // Removal has two steps: this one changes the page at once, and _removeFollower then sends
        // the request. The tests call them in that order.
        CommunityActions::removeLocally(*state, u"201"_s);
        // Both entries with the id leave at once, and the count drops before any answer.
        QCOMPARE(state->_followers.size(), 1);
        // The count goes from 10 to 9, not to 8. Two entries left the list, but they are one
        // follower.
        QCOMPARE(state->_followerStats.value("followers_count"_L1).toInt(), 9);
        QVERIFY(run(CommunityActions::_removeFollower(*state, u"201"_s)));
        QCOMPARE(noticeTexts(), QStringList{u"Follower removed"_s});
        const FakeRequest sent = backend->requests().last();
        QCOMPARE(sent.method, QByteArray("DELETE"));
        QCOMPARE(sent.rawPath, QByteArray("/ravevidi/followers/201"));   // no "/api"
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer tok-123"));
        // After a success the list is not fetched again, as the page already shows the result.
        QVERIFY(backend->requests("GET", u"/api/ravevidi/followers"_s).isEmpty());
    }

    void failedRemovalReloads_data() { failureRows(); }
    void failedRemovalReloads()
    {
        // The id contains a slash, so the request path must encode it to stay within one segment.
        const QJsonObject lina{{"id", "lina/k"}};
        backend->on("GET", "/api/ravevidi/followers")
            .reply(200, QJsonObject{{"success", true}, {"followers", QJsonArray{lina}}, {"stats", QJsonObject{{"followers_count", 1}}}});
        serveFailure("DELETE", u"/ravevidi/followers/:id"_s);
        // Shown, then removed locally, so the list is empty before the request fails. The reload
        // has to bring the follower back.
        state->_followers = {lina};
        CommunityActions::removeLocally(*state, u"lina/k"_s);
        QVERIFY(state->_followers.isEmpty());
        auto removing = CommunityActions::_removeFollower(*state, u"lina/k"_s);
        QVERIFY(backend->waitForRequests(1));
        fakes.clock->scale = 1.0;   // a time-out is armed for the removal only, not for the reload
        QVERIFY(!run(std::move(removing)));
        // One fixed text for every row of the table: neither the backend's message nor the kind of
        // failure is shown, so the banner column is not used.
        QCOMPARE(lastNotice(), u"Failed to remove follower"_s);
        // The server looks requests up by the decoded path, with a plain slash in the id. The raw
        // path on the next check shows that it was sent as %2F.
        QCOMPARE(backend->requests("DELETE", u"/ravevidi/followers/lina/k"_s).size(), 1);
        QCOMPARE(backend->requests("DELETE", u"/ravevidi/followers/lina/k"_s)[0].rawPath,
                 QByteArray("/ravevidi/followers/lina%2Fk"));
        // The list shows the backend's followers again.
        QCOMPARE(state->_followers.size(), 1);
    }

    void removalWithoutTokenSendsNothing()
    {
        fakes.secureStore->secrets.clear();
        // The token is also kept in the settings, so clearing the secure store alone would not
        // sign the merchant out.
        AppSettings::instance().authToken.reset();
        // Without a token the action gives up quietly, with neither a request nor a banner.
        QVERIFY(!run(CommunityActions::_removeFollower(*state, u"201"_s)));
        QVERIFY(backend->requests("DELETE", u"/ravevidi/followers/201"_s).isEmpty());
        QVERIFY(notices.isEmpty());
    }

    // --- a page that goes away ---

    void pageGoneWhileWaiting()
    {
        startIn(memberGroup);
        backend->on("POST", "/ravevidi_groups/leave").delay(100ms).reply(200, QJsonObject{{"success", true}});
        auto leaving = groups()._leaveGroup();
        QVERIFY(backend->waitForRequests(1));
        // Destroys the page while the server still holds back its answer for 100 ms. The waiting
        // action must notice this when it resumes: it ends with false although the leave
        // succeeded, and must not touch the destroyed state.
        state.reset();
        QVERIFY(!run(std::move(leaving)));
    }

    void noCodeOrTokenReachesTheConsole()
    {
        // Created before the first action so that it records everything the load and the join
        // print. The join sends the code in its body and the token in a header, so output that
        // dumped the request would be caught here.
        ConsoleCapture console;
        startIn(std::nullopt);
        backend->on("POST", "/ravevidi_groups/join").reply(404, QJsonObject{{"error", "Invalid group code"}});
        run(groups()._joinGroup(u"73920184"_s, {}));
        QVERIFY(!console.all().contains(u"73920184"_s));
        QVERIFY(!console.all().contains(u"tok-123"_s));
    }
};

// The generated .moc file is included below because the class with Q_OBJECT is defined in this
// .cpp; without it the meta-object code would be missing at link time.
QTEST_MAIN(TestGroupActions)
#include "tst_group_actions.moc"
