// The driver's group record and the account page's group list: the record's keys and id
// aliases, the rules' tables (join code, code check, join banners, runs, time labels in a
// non-UTC zone, join dates), the list load against a fake backend (no id, success, every
// failure and the 5 s limit empty it silently), and leaving with each of its outcomes.
#include "config/api_config.h"
#include "modules/rovento/account/account_page_state.h"
#include "modules/rovento/groups/driver_groups.h"
#include "modules/rovento/groups/group_rules.h"
#include "modules/rovento/records/driver_group_record.h"
#include "modules/rovento/shell/driver_signals.h"
#include "shared/services/app_settings.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/task_result.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Holds one emission of the banner signal, copied so that a test can check type, text and title
// after the call that raised it has ended. An empty title means the banner was sent without one.
struct BannerSeen {
    NotificationType type;
    QString message;
    std::optional<QString> title;
};

// Serves both as the server's answer and as the list already on the page. Tests compare the page's
// list with it whole, so a loaded group has to arrive with its JSON unchanged.
const QJsonObject hostGroup{{"groupId", "g-7"}, {"name", "Night shift"}, {"joinCode", "04817263"}, {"isHost", true},
                            {"memberCount", 3}};

HttpResponse answered(int status, const QByteArray &body)
{
    HttpResponse response;
    response.status = status;
    response.body = body;
    return response;
}

// Leaves status at its default and fills only the error text. The timedOut flag depends on the
// exact text "Timeout": codeCheck passes that, while joinBanners passes "Connection refused" and
// so gets a response that failed without timing out.
HttpResponse unanswered(const QString &why)
{
    HttpResponse response;
    response.errorText = why;
    response.timedOut = why == "Timeout"_L1;
    return response;
}

} // namespace

// Qt Test runs init and cleanup around each test function and again around each row of its _data
// table, so no row sees another row's page, server or banners. Rules are tested by direct calls.
// Loading and leaving run through a real page state, whose requests go to the fake server.
class TestDriverGroups : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;
    // Has to go before the server does: cleanup destroys the page, waits for its requests to end
    // and only then drops the backend.
    std::unique_ptr<RoventoAccountPageState> page;
    // Filled by the connection made in openPage, so a test that builds its page by hand collects
    // nothing here.
    QList<BannerSeen> banners;

    // A page whose own start has ended (no profile: the fallback without ids), then given `data`.
    void openPage(const QJsonObject &data)
    {
        // Constructing the page already starts a load of its own, which is why the state a test
        // wants can be set only after that load is over.
        page = std::make_unique<RoventoAccountPageState>();
        // A failed QVERIFY returns from the function it stands in. Inside this lambda that ends
        // only the wait: the failure is recorded, and openPage still sets the data and connects
        // the banners.
        [&] {
            QVERIFY(waitUntil([&] { return !page->_isLoading; }));
            // The page can stop showing its loading state while requests are still running, so
            // both static counters must reach zero too. Otherwise a late request from the start
            // could be counted as the test's own.
            QVERIFY(waitUntil([] { return RoventoAccountPageState::loadsInFlight() == 0 && DriverGroups::requestsInFlight() == 0; }));
        }();
        // Drops what the page's own start sent, so that later counts cover only the call under
        // test.
        backend->clearRequests();
        // Set after the waits so that the start's fallback cannot overwrite it. The ids in this
        // record decide which user the group requests name.
        page->_userData = std::make_shared<DriverAccountDataRecord>(data);
        connect(&DriverGroups::of(*page), &DriverGroups::banner, this,
                [this](NotificationType type, const QString &message, const std::optional<QString> &title) {
                    banners.append({type, message, title});
                });
    }

    // Matches on the path's beginning rather than on a route, so a request is found whatever its
    // user segment holds, even one with a slash in it.
    QList<FakeRequest> groupListRequests() const
    {
        QList<FakeRequest> found;
        for (const FakeRequest &request : backend->requests()) {
            if (request.path.startsWith(u"/api/rovento-groups/user/"_s))
                found << request;
        }
        return found;
    }

private slots:
    void init()
    {
        fakes = FakePlatform::install();
        // Time limits run at full length by default. Only the test of the slow answer shrinks
        // them, and this puts the scale back for the next test.
        fakes.clock->scale = 1.0;
        AppSettings::instance().resetForTesting();
        DriverSignals::resetForTesting();
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        // The server must exist first, since its origin becomes the base URL that the requests are
        // built on.
        ApiConfig::setBaseUrlForTesting(backend->origin());
        // The token that the load test expects back as "Bearer tok-drv" in the Authorization
        // header.
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-drv"_s);
        // Makes the page's own start end in its fallback. The test of the start registers the same
        // route again with a 200 and relies on the later reply being the one used.
        backend->on("GET", "/api/rovento/profile/:username").reply(404, QJsonObject{{"success", false}});
        banners.clear();
    }
    void cleanup()
    {
        // The order matters: with the page gone no new load begins, the wait lets running ones
        // end, and the server stays up until then to answer them.
        page.reset();
        QVERIFY(waitUntil([] { return RoventoAccountPageState::loadsInFlight() == 0 && DriverGroups::requestsInFlight() == 0; }));
        backend.reset();
    }

    // --- the record ---

    void recordReadsItsKeys()
    {
        // Mixes value types on purpose: a numeric id becomes the text "42", isHost 1 counts as
        // true and the text "2" is read as the count 2. The join code stays text, which keeps its
        // leading zeros.
        const QJsonObject json{{"groupId", 42},
                               {"name", "Crew"},
                               {"joinCode", "00012345"},
                               {"isHost", 1},
                               {"memberCount", "2"},
                               {"groupImage", "/uploads/g.png"},
                               {"members", QJsonArray{QJsonObject{{"userId", 7}, {"userName", "Ana"}, {"joinedAt", "2026-01-02T10:00:00Z"}, {"isHost", true}},
                                                      QJsonObject{{"userId", "bo"}}, "not a member", QJsonObject{}}}};
        const DriverGroupRecord record = DriverGroupRecord::fromJson(json);
        QCOMPARE(record.groupId, u"42"_s);
        QCOMPARE(record.nameIfSent, std::optional<QString>(u"Crew"_s));
        QCOMPARE(record.joinCode, std::optional<QString>(u"00012345"_s));
        QVERIFY(record.isHost);
        QCOMPARE(record.memberCount, 2);
        QCOMPARE(record.groupImage, std::optional<QString>(u"/uploads/g.png"_s));
        // Four entries were sent and three remain: the plain string is dropped, while the empty
        // object is kept as a member with an empty userId.
        QCOMPARE(record.members.size(), 3);
        QCOMPARE(record.members.at(0).userId, u"7"_s);
        QVERIFY(record.members.at(0).isHost);
        QCOMPARE(record.members.at(1).userName, std::nullopt);
        QCOMPARE(record.members.at(2).userId, QString());

        // Values of the wrong type read as not sent: the number 5 is no name and a null image is
        // no image. The text "true" does not make a host, although the number 1 does. The absent
        // count stays nullopt, which keeps it apart from a sent zero.
        const DriverGroupRecord empty = DriverGroupRecord::fromJson({{"groupImage", QJsonValue()}, {"name", 5}, {"isHost", "true"}});
        QCOMPARE(empty.groupId, QString());
        QCOMPARE(empty.nameIfSent, std::nullopt);
        QCOMPARE(empty.memberCountIfSent, std::nullopt);
        QCOMPARE(empty.groupImage, std::nullopt);
        QVERIFY(!empty.isHost);
    }

    void leaveIdAliases_data()
    {
        QTest::addColumn<QJsonObject>("group");
        QTest::addColumn<QString>("expected");   // "-": none
        // Each row removes or spoils the alias before it, which fixes the order group_id, groupId,
        // id.
        QTest::newRow("group_id first") << QJsonObject{{"group_id", "a"}, {"groupId", "b"}, {"id", "c"}} << "a";
        QTest::newRow("groupId next") << QJsonObject{{"groupId", 9}, {"id", "c"}} << "9";
        QTest::newRow("id last") << QJsonObject{{"id", "c"}} << "c";
        // An id of spaces only counts as absent, so the search goes on to the next alias instead
        // of stopping there.
        QTest::newRow("blank skipped") << QJsonObject{{"group_id", "  "}, {"id", "c"}} << "c";
        // A whole number such as 9 turns into the text "9", but 1.5 yields no id and is not
        // rounded to one.
        QTest::newRow("fraction is no id") << QJsonObject{{"groupId", 1.5}} << "-";
        QTest::newRow("none") << QJsonObject{{"name", "x"}} << "-";
        QTest::newRow("object is no id") << QJsonObject{{"groupId", QJsonObject{}}} << "-";
    }
    void leaveIdAliases()
    {
        QFETCH(QJsonObject, group);
        QFETCH(QString, expected);
        QCOMPARE(DriverGroupRecord::leaveIdOf(group), expected == "-"_L1 ? std::nullopt : std::optional<QString>(expected));
    }

    // --- rules ---

    void joinCodes_data()
    {
        QTest::addColumn<qint64>("number");
        QTest::addColumn<QString>("code");
        // The code is the number modulo 100000000, padded to eight digits: 1765880123456 leaves
        // 80123456, and 1700000012345 leaves 12345, written 00012345.
        QTest::newRow("last eight digits") << qint64(1765880123456) << "80123456";
        QTest::newRow("leading zeros kept") << qint64(1700000012345) << "00012345";
        QTest::newRow("zero") << qint64(0) << "00000000";
        // C++ gives -1 % 100000000 as -1, so the remainder has to be brought into range: -1 +
        // 100000000 = 99999999. Without that step the code would carry a minus sign.
        QTest::newRow("below zero") << qint64(-1) << "99999999";
    }
    void joinCodes()
    {
        QFETCH(qint64, number);
        QFETCH(QString, code);
        QCOMPARE(DriverGroupRules::joinCodeFrom(number), code);
    }

    void codeCheck_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("free");
        // On a 200 only the boolean true under "available" means free. A missing flag, an
        // unreadable body or the text "true" all mean taken.
        QTest::newRow("available") << 200 << QByteArray(R"({"available":true})") << true;
        QTest::newRow("taken") << 200 << QByteArray(R"({"available":false})") << false;
        QTest::newRow("200 without the flag") << 200 << QByteArray("{}") << false;
        QTest::newRow("200 not JSON") << 200 << QByteArray("<html>") << false;
        QTest::newRow("text true is not true") << 200 << QByteArray(R"({"available":"true"})") << false;
        // When the check itself fails, the code counts as free. The body here says false and is
        // ignored because the status is 500, and a timeout gives the same result.
        QTest::newRow("server error") << 500 << QByteArray(R"({"available":false})") << true;
        QTest::newRow("no answer") << 0 << QByteArray() << true;
    }
    void codeCheck()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, free);
        // Status 0 in the table stands for no answer at all and is turned into a timed-out
        // response here.
        QCOMPARE(DriverGroupRules::codeIsFree(status == 0 ? unanswered(u"Timeout"_s) : answered(status, body)), free);
    }

    void joinBanners_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("title");
        QTest::newRow("joined") << 200 << QByteArray(R"({"groupName":"Crew"})") << true << "Successfully joined group \"Crew\"!" << "Joined Group";
        // A 200 whose body cannot be parsed gets the same banner as a lost connection, since the
        // group's name cannot be read from it.
        QTest::newRow("200 not JSON") << 200 << QByteArray("oops") << false << "Network error. Please check your connection." << "Connection error";
        // For refusals the status alone picks the text here: the three bodies are the same empty
        // object, and 404, 409 and 500 give three different banners.
        QTest::newRow("404") << 404 << QByteArray("{}") << false << "Group not found. Please check the code." << "Invalid Code";
        QTest::newRow("409") << 409 << QByteArray("{}") << false << "You are already a member of this group." << "Already Joined";
        QTest::newRow("500") << 500 << QByteArray("{}") << false << "Failed to join group" << "Error";
        QTest::newRow("no connection") << 0 << QByteArray() << false << "Network error. Please check your connection." << "Connection error";
    }
    void joinBanners()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, success);
        QFETCH(QString, message);
        QFETCH(QString, title);
        const DriverGroupRules::Banner banner =
            DriverGroupRules::joinBanner(status == 0 ? unanswered(u"Connection refused"_s) : answered(status, body));
        QCOMPARE(banner, (DriverGroupRules::Banner{success, message, title}));
    }

    void runsBySender()
    {
        using DriverGroupRules::ChatEntry;
        using DriverGroupRules::RunPlace;
        // A and B from P, C from Q, D from the driver.
        const QList<ChatEntry> entries{{u"A"_s, false, u"P"_s, {}}, {u"B"_s, false, u"P"_s, {}}, {u"C"_s, false, u"Q"_s, {}},
                                       {u"D"_s, true, u"P"_s, {}}};
        // The first flag marks the start of a sender's run and the second its end. A opens P's run
        // and B closes it, while C and D each stand alone and are both at once.
        QCOMPARE(DriverGroupRules::runPlace(entries, 0), (RunPlace{true, false}));
        QCOMPARE(DriverGroupRules::runPlace(entries, 1), (RunPlace{false, true}));
        QCOMPARE(DriverGroupRules::runPlace(entries, 2), (RunPlace{true, true}));
        QCOMPARE(DriverGroupRules::runPlace(entries, 3), (RunPlace{true, true}));
        QCOMPARE(DriverGroupRules::avatarLetter(u"ravi"_s), u"R"_s);
        // An empty name still needs a letter in the avatar, and "U" is the fallback.
        QCOMPARE(DriverGroupRules::avatarLetter(QString()), u"U"_s);
    }

    void timeLabels_data()
    {
        QTest::addColumn<QString>("stamp");   // "-": absent
        QTest::addColumn<QString>("label");
        // The age is cut down to whole units, never rounded up: 59 min 0 s gives 59m, 23 h 59 min
        // gives 23h, and 6 days 23 h gives 6d.
        QTest::newRow("30 s ago") << "2026-03-12T10:59:30Z" << "now";
        QTest::newRow("59 min ago") << "2026-03-12T10:01:00Z" << "59m";
        QTest::newRow("23 h 59 min ago") << "2026-03-11T11:01:00Z" << "23h";
        QTest::newRow("6 d 23 h ago") << "2026-03-05T12:00:00Z" << "6d";
        // The limit belongs to the date side: at exactly seven days the label changes from an age
        // to day and month without leading zeros.
        QTest::newRow("exactly 7 days, own zone") << "2026-03-05T11:00:00Z" << "5.3";
        // 23:30 at -01:00 is 00:30 UTC on 5 March, and 01:30 on the 5th in Berlin. The label still
        // says 4.3, because the date is taken in the offset the stamp was written with.
        QTest::newRow("written with an offset: its own day") << "2026-03-04T23:30:00-01:00" << "4.3";
        // From 10:54:30.123456 to 11:00 is just under 5 min 30 s, hence 5m. Both the space
        // separator and the six-digit fraction must parse.
        QTest::newRow("space for T, fraction") << "2026-03-12 10:54:30.123456Z" << "5m";
        QTest::newRow("future") << "2026-03-12T11:10:00Z" << "now";
        QTest::newRow("no time stamp") << "yesterday" << "";
        QTest::newRow("absent") << "-" << "";
    }
    void timeLabels()
    {
        QFETCH(QString, stamp);
        QFETCH(QString, label);
        // 11:00 UTC, seen from a zone an hour ahead.
        const QDateTime now = QDateTime(QDate(2026, 3, 12), QTime(12, 0), QTimeZone("Europe/Berlin"));
        QCOMPARE(DriverGroupRules::formatMessageTime(stamp == "-"_L1 ? std::nullopt : std::optional<QString>(stamp), now), label);
    }

    void joinDates_data()
    {
        QTest::addColumn<QString>("joinedAt");
        QTest::addColumn<QString>("phrase");
        // Days are whole 24-hour spans counted back from 11:00 UTC on 12 March: 9 h gives zero
        // days and "today", 25 h gives one and "yesterday", 3 days 2 h gives "3 days ago". A
        // future date also falls under "today".
        QTest::newRow("hours ago") << "2026-03-12T02:00:00Z" << "today";
        QTest::newRow("in the future") << "2026-03-20T02:00:00Z" << "today";
        QTest::newRow("one whole day") << "2026-03-11T10:00:00Z" << "yesterday";
        QTest::newRow("three days") << "2026-03-09T09:00:00Z" << "3 days ago";
        // Exactly seven days is the first age passed to the caller's date formatter, the same
        // limit as in the time labels.
        QTest::newRow("seven days") << "2026-03-05T11:00:00Z" << "date 05.03.2026";
        QTest::newRow("unreadable") << "soon" << "recently";
    }
    void joinDates()
    {
        QFETCH(QString, joinedAt);
        QFETCH(QString, phrase);
        const QDateTime now(QDate(2026, 3, 12), QTime(11, 0), QTimeZone::utc());
        // The formatter is handed in, so the rule itself does not depend on a locale. The "date "
        // prefix shows that the phrase came from this callback, and toUTC keeps the day
        // independent of the machine's zone.
        QCOMPARE(DriverGroupRules::formatJoinDate(joinedAt, now, [](const QDateTime &at) {
                     return u"date "_s + at.toUTC().toString(u"dd.MM.yyyy"_s);
                 }),
                 phrase);
    }

    void transferCandidatesLeaveOutTheDriverAndHosts()
    {
        // Me is the driver, B is another host and A is neither, so only A can be handed the group.
        const QList<DriverGroupMember> members{{u"me"_s, u"Me"_s, {}, true}, {u"a"_s, u"A"_s, {}, false}, {u"b"_s, u"B"_s, {}, true}};
        const QList<DriverGroupMember> candidates = DriverGroupRules::transferCandidates(members, u"me"_s);
        QCOMPARE(candidates.size(), 1);
        QCOMPARE(candidates.first().userId, u"a"_s);
        QCOMPARE(DriverGroupRules::memberCountTitle(1), u"1 Member"_s);
        QCOMPARE(DriverGroupRules::memberCountTitle(3), u"3 Members"_s);
    }

    // --- loading ---

    void noIdSendsNothing_data()
    {
        QTest::addColumn<QJsonObject>("data");
        // A username or an email is not taken as an id, so with only these present no request goes
        // out.
        QTest::newRow("no ids") << QJsonObject{{"username", "dario"}, {"email", "d@x"}};
        QTest::newRow("blank ids") << QJsonObject{{"userId", " "}, {"id", ""}};
    }
    void noIdSendsNothing()
    {
        QFETCH(QJsonObject, data);
        openPage(data);
        // Filled beforehand so that the empty list afterwards shows that the load cleared it,
        // rather than that it was empty from the start.
        page->_userGroups = {hostGroup};
        finish(DriverGroups::of(*page)._loadUserGroups());
        QVERIFY(page->_userGroups.isEmpty());
        QVERIFY(groupListRequests().isEmpty());
    }

    void loadsTheGroupsOfTheDriver_data()
    {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<QString>("path");
        // The rows fix the order userId, id, user_id. It differs from the order of the group
        // aliases, so the two lookups cannot be swapped.
        QTest::newRow("userId first") << QJsonObject{{"userId", "dario"}, {"id", "2"}} << "/api/rovento-groups/user/dario";
        QTest::newRow("then id") << QJsonObject{{"id", "2"}, {"user_id", "9"}} << "/api/rovento-groups/user/2";
        QTest::newRow("then user_id") << QJsonObject{{"user_id", "9"}} << "/api/rovento-groups/user/9";
        // A raw "?" would begin the query and cut the path off after "b". Seeing it in the path
        // shows that the id was escaped when the URL was built.
        QTest::newRow("reserved characters stay in the segment") << QJsonObject{{"userId", "a/b?c"}} << "/api/rovento-groups/user/a/b?c";
    }
    void loadsTheGroupsOfTheDriver()
    {
        QFETCH(QJsonObject, data);
        QFETCH(QString, path);
        // The wildcard is used in place of :id because one row's id contains a slash.
        backend->on("GET", "/api/rovento-groups/user/*").reply(200, QJsonObject{{"success", true}, {"groups", QJsonArray{hostGroup}}});
        openPage(data);
        // Attached after openPage, so signals from the page's own start are not counted.
        QSignalSpy changed(page.get(), &RoventoAccountPageState::changed);
        finish(DriverGroups::of(*page)._loadUserGroups());
        QCOMPARE(groupListRequests().size(), 1);
        QCOMPARE(groupListRequests().first().path, path);
        QCOMPARE(groupListRequests().first().header("Authorization"), QByteArray("Bearer tok-drv"));
        QCOMPARE(page->_userGroups, QList<QJsonObject>{hostGroup});
        QVERIFY(changed.count() >= 1);
    }

    void everyFailureEmptiesTheList_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("404") << 404 << QByteArray(R"({"success":true,"groups":[]})");
        // The body does carry a group, so the list ends up empty only if the success flag is
        // checked before the groups are taken.
        QTest::newRow("success false") << 200 << QByteArray(R"({"success":false,"groups":[{"groupId":"g"}]})");
        QTest::newRow("groups absent") << 200 << QByteArray(R"({"success":true})");
        // One bad element rejects the whole answer, and the valid group beside it is lost too.
        // This is stricter than the record's members, where a bad entry is merely skipped.
        QTest::newRow("an element no object") << 200 << QByteArray(R"({"success":true,"groups":[{"groupId":"g"},3]})");
        QTest::newRow("not JSON") << 200 << QByteArray("<html>");
    }
    void everyFailureEmptiesTheList()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        backend->on("GET", "/api/rovento-groups/user/:id").replyRaw(status, body);
        openPage({{"userId", "dario"}});
        page->_userGroups = {hostGroup};
        finish(DriverGroups::of(*page)._loadUserGroups());
        QVERIFY(page->_userGroups.isEmpty());
        // A failed load is silent: the driver sees an empty list and no banner.
        QVERIFY(banners.isEmpty());
    }

    void aSlowAnswerCountsAsTimedOut()
    {
        fakes.clock->scale = 0.01;   // the 5 s limit becomes 50 ms
        // The server never replies, so nothing but the load's own time limit can end this request.
        backend->on("GET", "/api/rovento-groups/user/:id").noAnswer();
        openPage({{"userId", "dario"}});
        page->_userGroups = {hostGroup};
        finish(DriverGroups::of(*page)._loadUserGroups());
        QVERIFY(page->_userGroups.isEmpty());
        QVERIFY(banners.isEmpty());
    }

    void theStartLoadsTheGroupsAfterTheProfile()
    {
        backend->on("GET", "/api/rovento/profile/:username")
            .reply(200, QJsonObject{{"success", true}, {"user", QJsonObject{{"id", 2}, {"username", "dario"}}}});
        backend->on("GET", "/api/rovento-groups/user/:id").reply(200, QJsonObject{{"success", true}, {"groups", QJsonArray{hostGroup}}});
        // The stored name and both routes must be in place before the page is built, since its
        // constructor starts the load.
        fakes.preferences->setString(u"username"_s, u"dario"_s);
        // Built directly because openPage would wait out the start and clear its requests, and
        // those are what this test looks at.
        page = std::make_unique<RoventoAccountPageState>();
        QVERIFY(waitUntil([&] { return !page->_userGroups.isEmpty(); }));
        // The segment is the username, although the profile also came with the id 2.
        QCOMPARE(groupListRequests().first().path, u"/api/rovento-groups/user/dario"_s);
    }

    // --- leaving ---

    void leaveWithoutAGroupIdSendsNothing()
    {
        openPage({{"userId", "dario"}});
        page->_userGroups = {QJsonObject{{"name", "Crew"}}};
        finish(DriverGroups::of(*page)._leaveCurrentGroup());
        QCOMPARE(banners.size(), 1);
        QCOMPARE(banners.first().message, u"Group ID not found"_s);
        // This banner has no title, unlike the refusals further down, which carry "Error".
        QCOMPARE(banners.first().title, std::nullopt);
        QVERIFY(backend->requests("POST", u"/api/rovento-groups/rovento/leave"_s).isEmpty());
    }

    void aConfirmedLeaveReloadsBeforeItsBanner()
    {
        backend->on("POST", "/api/rovento-groups/rovento/leave").reply(200, QJsonObject{{"success", true}});
        backend->on("GET", "/api/rovento-groups/user/:id").reply(200, QJsonObject{{"success", true}, {"groups", QJsonArray()}});
        openPage({{"userId", "dario"}, {"id", "2"}});
        // Both a number under groupId and a lower-ranked id are present. The request must carry
        // the 7 as a JSON number, not as the text "7" and not as "x".
        page->_userGroups = {QJsonObject{{"groupId", 7}, {"id", "x"}}};
        // Stays at -1 if no banner is raised, which keeps that case apart from an empty list.
        int groupsWhenShown = -1;
        // Reads the list while the signal is being delivered. The page held one group before the
        // leave and the server now returns none, so a size of 0 proves that the reload had
        // finished before the banner was raised.
        connect(&DriverGroups::of(*page), &DriverGroups::banner, this, [&] { groupsWhenShown = int(page->_userGroups.size()); });
        finish(DriverGroups::of(*page)._leaveCurrentGroup());
        const QList<FakeRequest> sent = backend->requests("POST", u"/api/rovento-groups/rovento/leave"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().jsonKeys(), (QStringList{u"groupId"_s, u"userId"_s}));
        QCOMPARE(sent.first().jsonObject().value("groupId"_L1), QJsonValue(7));
        QCOMPARE(sent.first().jsonObject().value("userId"_L1), QJsonValue(u"dario"_s));
        QCOMPARE(groupsWhenShown, 0);
        QCOMPARE(banners.last().type, NotificationType::success);
        QCOMPARE(banners.last().message, u"Successfully left the group!"_s);
        QCOMPARE(banners.last().title, std::optional<QString>(u"Group Left"_s));
    }

    void aRefusedLeaveKeepsTheList_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        // A readable body with an error text is shown as it stands, and one without it gives the
        // fixed sentence. If the body cannot be parsed, the message is a prefix followed by
        // further detail.
        QTest::newRow("error text") << 403 << QByteArray(R"({"error":"Hosts must transfer first"})") << "Hosts must transfer first";
        QTest::newRow("no error") << 500 << QByteArray(R"({"message":"x"})") << "Failed to leave group";
        QTest::newRow("not JSON") << 502 << QByteArray("<html>") << "Error leaving group: ";
    }
    void aRefusedLeaveKeepsTheList()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        backend->on("POST", "/api/rovento-groups/rovento/leave").replyRaw(status, body);
        openPage({{"userId", "dario"}});
        page->_userGroups = {hostGroup};
        finish(DriverGroups::of(*page)._leaveCurrentGroup());
        QCOMPARE(page->_userGroups, QList<QJsonObject>{hostGroup});
        // No reload is sent after a refusal, so the list stays as it was without asking the server
        // again.
        QVERIFY(groupListRequests().isEmpty());
        QCOMPARE(banners.size(), 1);
        QCOMPARE(banners.first().type, NotificationType::error);
        // Only the beginning is compared, because the detail after "Error leaving group: " is not
        // fixed by the table. On failure the full message is printed.
        QVERIFY2(banners.first().message.startsWith(message), qPrintable(banners.first().message));
        QCOMPARE(banners.first().title, std::optional<QString>(u"Error"_s));
    }

    void aLeaveWithoutConnectionSaysWhy()
    {
        openPage({{"userId", "dario"}});
        page->_userGroups = {hostGroup};
        // Switched only after openPage, so the page's start still reaches the fake server and just
        // the leave meets a closed port.
        ApiConfig::setBaseUrlForTesting(u"http://127.0.0.1:"_s + QString::number(FakeServer::closedPort()));
        finish(DriverGroups::of(*page)._leaveCurrentGroup());
        QCOMPARE(page->_userGroups, QList<QJsonObject>{hostGroup});
        QVERIFY(banners.first().message.startsWith(u"Error leaving group: "_s));
    }
};

// Supplies main and runs the private slots as tests, pairing each one with the _data slot of the
// same name. The class is declared in a .cpp file with Q_OBJECT, so its moc output has to be
// included after it.
QTEST_MAIN(TestDriverGroups)
#include "tst_driver_groups.moc"
