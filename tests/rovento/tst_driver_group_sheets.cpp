// The group sheets' states against a fake backend: joining (the one-group check, the missing
// id, the body as typed, every answer's banner, the reload after a success only), creating (the
// code loop with taken, failed and timed-out checks, the 409's new code, the stored id, the
// photo upload's outcomes), and the settings sheet's leave, transfer and delete (bodies, the
// one-at-a-time guard, a refusal that keeps everything). Closing a sheet mid-request drops the
// answer. The section's buttons hide while a sheet is open and come back in place.
#include "config/api_config.h"
#include "modules/rovento/account/account_page_state.h"
#include "modules/rovento/groups/driver_groups.h"
#include "modules/rovento/groups/group_sheet_states.h"
#include "modules/rovento/pages/rovento_account_page.h"
#include "modules/rovento/shell/driver_signals.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_list_tile.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/task_result.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Holds copies of one banner signal's arguments, so a test can still compare them after the sheet
// state that sent them has been destroyed.
struct SheetBanner {
    NotificationType type;
    QString message;
    std::optional<QString> title;
};

// The group most tests share: dario hosts it and ana is the other member. It carries no member
// count field, which is why the card reads "0 members" and the leave confirmation says 1, although
// the members array has two entries.
const QJsonObject crew{{"groupId", "g-7"},
                       {"name", "Crew"},
                       {"joinCode", "12345678"},
                       {"isHost", true},
                       {"members", QJsonArray{QJsonObject{{"userId", "dario"}, {"userName", "Dario"}, {"isHost", true}},
                                              QJsonObject{{"userId", "ana"}, {"userName", "Ana"}}}}};

// A null widget fails the test here, but QVERIFY returns only from this helper, so the caller's
// next lines still run. The click lands in the middle of the widget, which therefore needs its
// final size first.
void clickGroupButton(QWidget *widget)
{
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

} // namespace

class TestDriverGroupSheets : public QObject {
    Q_OBJECT

private:
    // Replaced by every init. Through it the tests set the clock, the preferences and the secure
    // store.
    FakePlatform fakes;
    // Declared before the page so that it is destroyed after it; cleanup keeps the same order
    // explicitly.
    std::unique_ptr<FakeServer> backend;
    // A page state without any widget. Join and create states get it as a raw pointer, so it has
    // to outlive them: they are locals of a test, and it goes only in cleanup or in
    // openAccountPage.
    std::unique_ptr<RoventoAccountPageState> page;
    // Filled by watch() in the order the signals arrive and emptied by init. Tests that loop over
    // several answers clear it themselves between rounds.
    QList<SheetBanner> banners;

    // Leaves the page idle and the request log empty, so each test counts only the requests it
    // caused itself.
    void openPage()
    {
        page = std::make_unique<RoventoAccountPageState>();
        // QVERIFY returns from the lambda alone, so the log below is cleared even when a wait has
        // failed.
        [&] {
            QVERIFY(waitUntil([&] { return !page->_isLoading; }));
            // The loading flag belongs to this page, while the two counters are static. Waiting
            // for them as well keeps a late request of the load from landing in the log after it
            // was cleared.
            QVERIFY(waitUntil([] { return RoventoAccountPageState::loadsInFlight() == 0 && DriverGroups::requestsInFlight() == 0; }));
        }();
        backend->clearRequests();
    }

    // The keys are left to each test because they matter: some records give userId, some only id,
    // and some no id at all.
    DriverAccountData data(const QJsonObject &values) { return std::make_shared<DriverAccountDataRecord>(values); }

    // Has to be called before the action under test, as earlier signals are not replayed. The
    // connection ends by itself when the state is destroyed, so a sheet dropped mid-request can
    // add nothing more.
    void watch(DriverGroupSheetState *state)
    {
        connect(state, &DriverGroupSheetState::banner, this,
                [this](NotificationType type, const QString &message, const std::optional<QString> &title) {
                    banners.append({type, message, title});
                });
    }

    // Owns the navigator and, through its routes, the account page. It stays null in tests that
    // work on the bare states.
    std::unique_ptr<QWidget> window;

    // The account page in a window, its groups loaded from `groups`.
    RoventoAccountPage *openAccountPage(const QJsonArray &groups)
    {
        // The bare state from init goes first, so that what the log shows afterwards comes from
        // the account page's own state.
        page.reset();
        // The routes of init refuse the profile and fix the group list to one answer. A test that
        // needs further routes has to add them after calling openAccountPage, or they are cleared
        // here.
        backend->clearRoutes();
        backend->on("GET", "/api/rovento/profile/:username")
            .reply(200, QJsonObject{{"success", true}, {"user", QJsonObject{{"id", 2}, {"username", "dario"}}}});
        backend->on("GET", "/api/rovento-groups/user/:id").reply(200, QJsonObject{{"success", true}, {"groups", groups}});
        // Stored before the page is constructed, so that it is already there when the page loads.
        fakes.preferences->setString(u"username"_s, u"dario"_s);
        window = std::make_unique<QWidget>();
        window->resize(1200, 900);
        auto *navigator = new Navigator(window.get());
        navigator->setGeometry(0, 0, 1200, 900);
        // Any route asked for by name becomes a plain label showing that name, so navigation works
        // without the real screens.
        navigator->setRouteFactory([](const RouteSettings &settings) -> std::unique_ptr<Route> {
            auto *stand = new QLabel(settings.name);
            return std::make_unique<PageRoute>(stand, settings);
        });
        auto *accountPage = new RoventoAccountPage;
        navigator->push(std::make_unique<PageRoute>(accountPage, RouteSettings{u"/rovento-main"_s, {}}));
        window->show();
        // The checks sit in a lambda because QVERIFY uses a bare return, which does not compile in
        // a function that returns a pointer. After a failed wait the page is still returned.
        [&] {
            QVERIFY(waitUntil([&] {
                return accountPage->state()->view() == RoventoAccountPageState::View::shown && accountPage->hasAllSections();
            }));
            // The size alone would prove nothing for an empty list, which matches from the start,
            // so the running requests have to be finished too.
            QVERIFY(waitUntil([&] { return accountPage->state()->_userGroups.size() == groups.size() && DriverGroups::requestsInFlight() == 0; }));
            QVERIFY(waitUntil([&] {
                QWidget *section = window->findChild<QWidget *>(u"driverGroupSection"_s);
                QWidget *header = section ? section->findChild<QWidget *>(u"groupButtonRow"_s) : nullptr;
                // Laid out too: a button not yet given its size takes no click.
                const QList<QWidget *> parts = section ? section->findChildren<QWidget *>() : QList<QWidget *>();
                // With a sheet open the row is there but hidden.
                return header && header->isVisible() != DriverSignals::bottomSheetOpenNotifier().value()
                    && std::all_of(parts.cbegin(), parts.cend(), [](const QWidget *part) { return !part->isVisible() || !part->size().isEmpty(); });
            }));
        }();
        return accountPage;
    }

    // Gives null when there is no window, no child of that name, or one of another type than T. A
    // test that dereferences the result relies on an earlier wait having seen the widget.
    template<typename T = QWidget>
    T *inWindow(const QString &name) const
    {
        return window ? window->findChild<T *>(name) : nullptr;
    }

    // False for a missing widget as well as for a hidden one, and also when a parent is hidden.
    // Tests that need a widget to be absent ask inWindow instead.
    bool shown(const QString &name) const
    {
        QWidget *widget = inWindow(name);
        return widget && widget->isVisible();
    }

    // The section's geometry once the layout requests, deferred shows and repaints of a change
    // have all been delivered.
    QList<QRect> settledGeometry() const
    {
        // Repeats until two passes in a row give the same rectangles. The first pass only fills
        // the value to compare with, so at least two are made; if 20 passes do not agree, the
        // result is an empty list.
        QList<QRect> last;
        for (int pass = 0; pass < 20; ++pass) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            // A rebuilt section's old widgets go on a later turn; until then they would still
            // be found by their names (no event loop runs here to delete them).
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QList<QRect> now = sectionGeometry();
            if (pass > 0 && now == last)
                return now;
            last = std::move(now);
        }
        return {};
    }

    // Where each part of the section lies in it (a null rectangle for a hidden part): the
    // section itself moves while the page's entrance plays.
    QList<QRect> sectionGeometry() const
    {
        QList<QRect> rects;
        QWidget *section = inWindow(u"driverGroupSection"_s);
        if (!section)
            return rects;
        // The order here fixes the indexes the geometry test reads: 0 is the create button, 4 the
        // card's name, 6 the host badge, 7 the chat button and 8 the settings button. Add new
        // names at the end or adjust that test.
        for (const QString &name : {u"createGroupButton"_s, u"joinGroupButton"_s, u"leaveGroupButton"_s, u"groupCard"_s,
                                    u"groupCardName"_s, u"groupCardDetails"_s, u"groupHostBadge"_s, u"groupChatButton"_s,
                                    u"groupSettingsButton"_s}) {
            QWidget *widget = inWindow(name);
            // A hidden or missing part still takes its place in the list, so the indexes do not
            // shift when buttons disappear. The position is mapped to the section, which must be
            // an ancestor of the widget.
            rects.append(widget && widget->isVisible() ? QRect(widget->mapTo(section, QPoint()), widget->size()) : QRect());
        }
        return rects;
    }

    // Matches the beginning of the path, so requests that end in an id or a generated code can be
    // counted without knowing it. Each comparison adds 0 or 1.
    qsizetype sent(const QByteArray &method, const QString &prefix) const
    {
        qsizetype count = 0;
        for (const FakeRequest &request : backend->requests())
            count += request.method == method && request.path.startsWith(prefix);
        return count;
    }

private slots:
    // Qt Test runs this before every test function and again for every data row. The fakes and the
    // base URL have to be in place before openPage, because constructing the page state starts its
    // requests.
    void init()
    {
        fakes = FakePlatform::install();
        // Set explicitly because the timeout test lowers it.
        fakes.clock->scale = 1.0;
        AppSettings::instance().resetForTesting();
        // The signals are shared by the whole process: a sheet flag left raised by one test would
        // hide the buttons in the next.
        DriverSignals::resetForTesting();
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-drv"_s);
        // With the profile refused the page gets no user from its load, so tests whose reload
        // needs one assign _userData themselves.
        backend->on("GET", "/api/rovento/profile/:username").reply(404, QJsonObject{{"success", false}});
        // Answers the same group each time, so a reload can be recognised by _userGroups becoming
        // exactly this one entry.
        backend->on("GET", "/api/rovento-groups/user/:id").reply(200, QJsonObject{{"success", true}, {"groups", QJsonArray{crew}}});
        banners.clear();
        openPage();
    }
    // The order matters: the window goes first, then the widgets it left for deferred deletion,
    // then the bare page state. The server goes last, as requests still running need it to finish.
    void cleanup()
    {
        window.reset();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        page.reset();
        // The counters are static, so a request that outlived its test would disturb the waits of
        // the next one.
        QVERIFY(waitUntil([] { return RoventoAccountPageState::loadsInFlight() == 0 && DriverGroups::requestsInFlight() == 0; }));
        backend.reset();
    }

    // --- join ---

    void joinNeedsEightCharacters()
    {
        JoinGroupState join(page.get(), data({{"userId", "dario"}}));
        join.code = u"1234567"_s;
        QVERIFY(!join.canJoin());
        // Eight characters with the space counted (4 + 1 + 3) and no digit among them: the length
        // decides, not the content.
        join.code = u"abcd efg"_s;
        QVERIFY(join.canJoin());
    }

    // Both rows must end in exactly one banner and no request, since the refusal comes before
    // anything is sent.
    void joinIsRefusedLocally_data()
    {
        QTest::addColumn<bool>("inAGroup");
        QTest::addColumn<QJsonObject>("userData");
        QTest::addColumn<QString>("message");
        QTest::newRow("already in a group") << true << QJsonObject{{"userId", "dario"}}
                                            << "You can only be in one group at a time. Leave your current group first.";
        // The record has a first name but neither userId nor id, so no identity can be derived
        // from it.
        QTest::newRow("no id") << false << QJsonObject{{"firstName", "Dario"}} << "User ID not available. Please reload the page.";
    }
    void joinIsRefusedLocally()
    {
        QFETCH(bool, inAGroup);
        QFETCH(QJsonObject, userData);
        QFETCH(QString, message);
        if (inAGroup)
            page->_userGroups = {crew};
        JoinGroupState join(page.get(), data(userData));
        watch(&join);
        // A full-length code, so that the refusal cannot be put down to the code itself.
        join.code = u"12345678"_s;
        finish(join._joinGroup());
        QCOMPARE(banners.size(), 1);
        QCOMPARE(banners.first().message, message);
        QCOMPARE(sent("POST", u"/api/rovento-groups/rovento/join"_s), 0);
    }

    void joinSendsTheCodeAsTyped()
    {
        // The answer is irrelevant here; a 404 is enough to let the task end, and only the request
        // is examined.
        backend->on("POST", "/api/rovento-groups/rovento/join").reply(404, QJsonObject{});
        fakes.clock->current = QDateTime(QDate(2025, 3, 5), QTime(14, 7, 9, 123));
        // Only id is given, so the body's userId has to fall back to it. With no name in the
        // record, userName becomes "Unknown User".
        JoinGroupState join(page.get(), data({{"id", "2"}}));
        // Four digits and four spaces make the eight characters the sheet asks for. The spaces
        // must arrive unchanged, the leading one included.
        join.code = u" 1 2 3 4"_s;
        finish(join._joinGroup());
        const FakeRequest request = backend->requests("POST", u"/api/rovento-groups/rovento/join"_s).first();
        // The keys are compared in the order they were sent. A QJsonObject sorts its keys and
        // would put joinedAt second, so a body serialised from one would not pass.
        QCOMPARE(request.jsonKeys(), (QStringList{u"joinCode"_s, u"userId"_s, u"userName"_s, u"joinedAt"_s}));
        QCOMPARE(request.jsonObject().value("joinCode"_L1).toString(), u" 1 2 3 4"_s);
        QCOMPARE(request.jsonObject().value("userId"_L1).toString(), u"2"_s);
        QCOMPARE(request.jsonObject().value("userName"_L1).toString(), u"Unknown User"_s);
        // The fake clock's time appears with milliseconds and without a zone suffix.
        QCOMPARE(request.jsonObject().value("joinedAt"_L1).toString(), u"2025-03-05T14:07:09.123"_s);
    }

    // One row for the success and one for each kind of failure. The last column stands both for
    // the sheet closing and for the page reloading its groups.
    void joinAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("closes");
        QTest::newRow("joined") << 200 << "Successfully joined group \"Crew\"!" << true;
        QTest::newRow("404") << 404 << "Group not found. Please check the code." << false;
        QTest::newRow("409") << 409 << "You are already a member of this group." << false;
        QTest::newRow("500") << 500 << "Failed to join group" << false;
    }
    void joinAnswers()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(bool, closes);
        // The group name is sent with every status, yet only the success banner uses it.
        backend->on("POST", "/api/rovento-groups/rovento/join").reply(status, QJsonObject{{"groupName", "Crew"}});
        // The page needs a user of its own for the reload that follows a success, because the
        // profile load in init was refused.
        page->_userData = data({{"userId", "dario"}});
        JoinGroupState join(page.get(), data({{"userId", "dario"}, {"fullName", "Dario Demo"}}));
        watch(&join);
        QSignalSpy closed(&join, &DriverGroupSheetState::closeRequested);
        join.code = u"12345678"_s;
        finish(join._joinGroup());
        QCOMPARE(banners.last().message, message);
        QCOMPARE(closed.count(), closes ? 1 : 0);
        QCOMPARE(backend->requests("POST", u"/api/rovento-groups/rovento/join"_s).first().jsonObject().value("userName"_L1).toString(),
                 u"Dario Demo"_s);
        // Only a success reloads the page's groups.
        QVERIFY(waitUntil([] { return DriverGroups::requestsInFlight() == 0; }));
        // The wait above lets a started reload finish, so a count of 0 for a refusal really means
        // that none was sent.
        QCOMPARE(sent("GET", u"/api/rovento-groups/user/"_s), closes ? 1 : 0);
        if (closes)
            QCOMPARE(page->_userGroups, QList<QJsonObject>{crew});
    }

    void aClosedJoinSheetDropsTheAnswer()
    {
        // The delay leaves time to destroy the state after the request has reached the server and
        // before the answer is back.
        backend->on("POST", "/api/rovento-groups/rovento/join").delay(100ms).reply(200, QJsonObject{{"groupName", "Crew"}});
        auto join = std::make_unique<JoinGroupState>(page.get(), data({{"userId", "dario"}}));
        watch(join.get());
        join->code = u"12345678"_s;
        // Not awaited on purpose: the call runs up to its request and returns, leaving the answer
        // outstanding.
        join->_joinGroup();
        // Destroying the state before the request had arrived would not test a dropped answer. The
        // count of 1 works because init emptied the log.
        QVERIFY(backend->waitForRequests(1));
        join.reset();
        // The counter falls to zero even though the state is gone, which marks the moment the late
        // answer has been dealt with. Only then do the empty checks below mean something.
        QVERIFY(waitUntil([] { return DriverGroups::requestsInFlight() == 0; }));
        QVERIFY(banners.isEmpty());
        QCOMPARE(sent("GET", u"/api/rovento-groups/user/"_s), 0);
    }

    // --- create ---

    void theFirstFreeCodeStays()
    {
        backend->on("GET", "/api/rovento-groups/check-code/:code").reply(200, QJsonObject{{"available", true}});
        CreateGroupState create(page.get(), data({{"userId", "dario"}}));
        QSignalSpy changed(&create, &DriverGroupSheetState::changed);
        finish(create._generateRandomCode());
        QCOMPARE(sent("GET", u"/api/rovento-groups/check-code/"_s), 1);
        QCOMPARE(create._code.size(), 8);
        // The code kept is the very one the server was asked about, not one drawn after the check.
        QCOMPARE(backend->requests().last().path, u"/api/rovento-groups/check-code/"_s + create._code);
        QVERIFY(!create._isGeneratingCode);
        // A lower bound, so additional updates do not break the test.
        QVERIFY(changed.count() >= 2);
    }

    // The first number is how many checks are answered "taken" before one is free, the second how
    // many requests that has to cause.
    void codeChecks_data()
    {
        QTest::addColumn<int>("takenAnswers");
        QTest::addColumn<int>("requests");
        QTest::newRow("taken twice") << 2 << 3;
        // 100 lies far beyond the loop's limit, so the tenth check is the last one and the code
        // used afterwards has not been confirmed by the server.
        QTest::newRow("always taken: ten checks, then unchecked") << 100 << 10;
    }
    void codeChecks()
    {
        QFETCH(int, takenAnswers);
        QFETCH(int, requests);
        int answered = 0;
        backend->on("GET", "/api/rovento-groups/check-code/:code").handle([&](const FakeRequest &) {
            // With 2 taken answers the counter gives 1 > 2 and 2 > 2, both false, then 3 > 2,
            // true: the third check ends the loop.
            return FakeResponse::json(200, QJsonObject{{"available", ++answered > takenAnswers}});
        });
        CreateGroupState create(page.get(), data({{"userId", "dario"}}));
        finish(create._generateRandomCode());
        QCOMPARE(sent("GET", u"/api/rovento-groups/check-code/"_s), requests);
        QCOMPARE(create._code.size(), 8);
        QVERIFY(create._code.toULongLong() <= 99999999);
    }

    void anUnansweredCheckCountsAsFree()
    {
        // Time is scaled to a hundredth, so the check's timeout passes quickly instead of holding
        // up the test.
        fakes.clock->scale = 0.01;
        backend->on("GET", "/api/rovento-groups/check-code/:code").noAnswer();
        CreateGroupState create(page.get(), data({{"userId", "dario"}}));
        finish(create._generateRandomCode());
        // Exactly one request: a check that times out is accepted as free and not repeated with
        // another code.
        QCOMPARE(sent("GET", u"/api/rovento-groups/check-code/"_s), 1);
        QCOMPARE(create._code.size(), 8);
    }

    void createSendsTheGroup()
    {
        backend->on("POST", "/api/rovento-groups/rovento/create").reply(201, QJsonObject{{"group", QJsonObject{{"groupId", "g-new"}}}});
        // A driver who already has a group is refused before anything is sent, so the list has to
        // be empty.
        page->_userGroups.clear();
        page->_userData = data({{"userId", "dario"}});
        // Five milliseconds must appear as ".005" in createdAt, which shows that the fraction is
        // padded to three digits.
        fakes.clock->current = QDateTime(QDate(2025, 3, 5), QTime(14, 7, 9, 5));
        CreateGroupState create(page.get(), data({{"userId", "dario"}, {"firstName", "Dario"}}));
        watch(&create);
        QSignalSpy closed(&create, &DriverGroupSheetState::closeRequested);
        // The blanks around the name are there to tell two uses apart: the body sends it trimmed,
        // while the banner shows it as typed.
        create.name = u"  Crew  "_s;
        // The leading zeros must survive, so the code has to stay a string all the way into the
        // body.
        create._code = u"00123456"_s;
        QVERIFY(create.canCreate());
        finish(create._createGroup());
        const FakeRequest request = backend->requests("POST", u"/api/rovento-groups/rovento/create"_s).first();
        QCOMPARE(request.jsonKeys(), (QStringList{u"name"_s, u"joinCode"_s, u"hostName"_s, u"hostUserId"_s, u"createdAt"_s,
                                                  u"groupImage"_s, u"memberCount"_s, u"members"_s}));
        const QJsonObject body = request.jsonObject();
        QCOMPARE(body.value("name"_L1).toString(), u"Crew"_s);
        QCOMPARE(body.value("joinCode"_L1).toString(), u"00123456"_s);
        QCOMPARE(body.value("hostName"_L1).toString(), u"Dario"_s);
        // Without a picture the key is still sent, with an explicit null.
        QCOMPARE(body.value("groupImage"_L1), QJsonValue(QJsonValue::Null));
        QCOMPARE(body.value("memberCount"_L1), QJsonValue(1));
        QCOMPARE(body.value("createdAt"_L1).toString(), u"2025-03-05T14:07:09.005"_s);
        // The creator is the group's first and only member and is marked as host, in line with the
        // member count of 1.
        const QJsonObject member = body.value("members"_L1).toArray().first().toObject();
        QCOMPARE(member.value("userId"_L1).toString(), u"dario"_s);
        QCOMPARE(member.value("isHost"_L1), QJsonValue(true));
        QCOMPARE(closed.count(), 1);
        // The id comes from the server's answer and is stored under this key; an answer without a
        // group stores nothing, as createAnswers checks.
        QCOMPARE(fakes.preferences->string(u"new_group_to_open"_s), std::optional<QString>(u"g-new"_s));
        QCOMPARE(banners.last().message, u"Group \"  Crew  \" created successfully! Opening chat..."_s);
        QVERIFY(waitUntil([] { return DriverGroups::requestsInFlight() == 0; }));
        QCOMPARE(sent("GET", u"/api/rovento-groups/user/"_s), 1);
    }

    void createAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QString>("message");
        // A success without a group in it still closes the sheet and shows the banner; only the
        // stored id is missing.
        QTest::newRow("201 without group") << 201 << QJsonObject{} << true << "Group \"Crew\" created successfully! Opening chat...";
        QTest::newRow("409") << 409 << QJsonObject{} << false << "Code conflict detected. Please generate a new code and try again.";
        QTest::newRow("500") << 500 << QJsonObject{} << false << "Failed to create group";
    }
    void createAnswers()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, reply);
        QFETCH(bool, closes);
        QFETCH(QString, message);
        backend->on("POST", "/api/rovento-groups/rovento/create").reply(status, reply);
        backend->on("GET", "/api/rovento-groups/check-code/:code").reply(200, QJsonObject{{"available", true}});
        page->_userGroups.clear();
        CreateGroupState create(page.get(), data({{"userId", "dario"}}));
        watch(&create);
        QSignalSpy closed(&create, &DriverGroupSheetState::closeRequested);
        create.name = u"Crew"_s;
        // Eight characters long like a real code, but easy to tell from a generated one, so a
        // replacement after the 409 is visible.
        create._code = u"bad-code"_s;
        finish(create._createGroup());
        QCOMPARE(closed.count(), closes ? 1 : 0);
        // Only the beginning is compared, so a banner may add further text after the row's
        // message.
        QVERIFY(banners.last().message.startsWith(message));
        QVERIFY(!fakes.preferences->contains(u"new_group_to_open"_s));
        // A conflict makes a new code; the name stays.
        QCOMPARE(sent("GET", u"/api/rovento-groups/check-code/"_s), status == 409 ? 1 : 0);
        // Both sides are booleans: the code must differ after a 409 and must be unchanged after
        // any other status.
        QCOMPARE(create._code != u"bad-code"_s, status == 409);
        QCOMPARE(create.name, u"Crew"_s);
    }

    void createInAGroupSendsNothing()
    {
        // Name and code below are both valid, so the membership is the only reason left for
        // sending nothing.
        page->_userGroups = {crew};
        CreateGroupState create(page.get(), data({{"userId", "dario"}}));
        watch(&create);
        create.name = u"Crew"_s;
        create._code = u"12345678"_s;
        finish(create._createGroup());
        QCOMPARE(banners.first().type, NotificationType::info);
        QCOMPARE(sent("POST", u"/api/rovento-groups/rovento/create"_s), 0);
    }

    void photoUploads_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("message");
        QTest::newRow("stored") << 200 << QJsonObject{{"success", true}, {"imageUrl", "/uploads/g.png"}} << true << "Group image uploaded successfully!";
        // The status alone does not decide: a 200 whose body says success is false counts as a
        // failed upload.
        QTest::newRow("success false") << 200 << QJsonObject{{"success", false}} << false << "Failed to upload group image";
        QTest::newRow("refused") << 400 << QJsonObject{} << false << "Failed to upload group image";
    }
    void photoUploads()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, reply);
        QFETCH(bool, kept);
        QFETCH(QString, message);
        backend->on("POST", "/api/rovento/group-image").reply(status, reply);
        fakes.preferences->setString(u"username"_s, u"dario"_s);
        CreateGroupState create(page.get(), data({{"userId", "dario"}}));
        watch(&create);
        // An earlier picture is set so that a failure can be seen to leave it alone and a success
        // to replace it.
        create._groupImageUrl = u"/uploads/earlier.png"_s;
        finish(create._uploadGroupImageToServer("picture-bytes"));
        // The upload is a multipart body, and its parts are compared in order: first the user id,
        // then the picture's bytes unchanged.
        const QList<FakePart> parts = backend->requests("POST", u"/api/rovento/group-image"_s).first().parts();
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts.at(0).name, u"userId"_s);
        QCOMPARE(parts.at(0).data, QByteArray("dario"));
        QCOMPARE(parts.at(1).name, u"groupImage"_s);
        QCOMPARE(parts.at(1).data, QByteArray("picture-bytes"));
        QVERIFY(!create._isUploadingImage);
        // The selected picture is kept only when the server has stored it, whereas the uploading
        // flag falls in every case.
        QCOMPARE(create._selectedImage.has_value(), kept);
        // A failed later upload keeps the earlier picture.
        QCOMPARE(*create._groupImageUrl, kept ? u"/uploads/g.png"_s : u"/uploads/earlier.png"_s);
        QCOMPARE(banners.last().message, message);
    }

    // --- settings ---

    void settingsActions_data()
    {
        QTest::addColumn<int>("action");   // 0 leave, 1 transfer, 2 delete
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("success");
        QTest::addColumn<QString>("failure");
        QTest::newRow("leave") << 0 << QByteArray("POST") << "/api/rovento-groups/rovento/leave" << QStringList{"groupId", "userId"}
                               << "You have left the group \"Crew\"" << "Failed to leave group";
        // This path lies under /api/groups, unlike those of the other two actions.
        QTest::newRow("transfer") << 1 << QByteArray("POST") << "/api/groups/transfer-host"
                                  << QStringList{"groupId", "currentHostId", "newHostId"} << "Host role transferred to Ana successfully!"
                                  << "Failed to transfer host role. Please try again.";
        // The group's id is in the path here, so the DELETE body carries only the host's id.
        QTest::newRow("delete") << 2 << QByteArray("DELETE") << "/api/rovento-groups/g-7" << QStringList{"hostId"}
                                << "Group \"Crew\" has been deleted successfully." << "Failed to delete group";
    }
    void settingsActions()
    {
        QFETCH(int, action);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QStringList, keys);
        QFETCH(QString, success);
        QFETCH(QString, failure);
        // Each action runs against a refusal and then a success, with a new settings state each
        // time so that nothing carries over.
        for (int status : {500, 200}) {
            // Clearing the routes lets the second round's 200 replace the first round's 500.
            backend->clearRoutes();
            backend->clearRequests();
            backend->on(method, path).reply(status, QJsonObject{});
            banners.clear();
            int updated = 0;
            GroupSettingsState settings(crew, data({{"userId", "dario"}}), [&] { ++updated; });
            watch(&settings);
            QSignalSpy closed(&settings, &DriverGroupSheetState::closeRequested);
            // A QCoro task starts running when it is called, so the action has already gone as far
            // as its request when the task is stored. Keeping it unfinished makes room for the
            // competing call.
            QCoro::Task<void> running = action == 0   ? settings._leaveGroup()
                                        : action == 1 ? settings._transferHost(u"ana"_s, u"Ana"_s)
                                                      : settings._deleteGroup();
            QVERIFY(settings._isProcessing);
            // A second action while one runs sends nothing.
            finish(settings._leaveGroup());
            // The task is handed over with std::move, as a QCoro task cannot be copied.
            finish(std::move(running));
            QCOMPARE(backend->requests().size(), 1);
            QCOMPARE(backend->requests().first().method, method);
            QCOMPARE(backend->requests().first().path, path);
            QCOMPARE(backend->requests().first().jsonKeys(), keys);
            QVERIFY(!settings._isProcessing);
            // One banner in total also shows that the blocked second action stayed silent.
            QCOMPARE(banners.size(), 1);
            QCOMPARE(banners.first().message, status == 200 ? success : failure);
            QCOMPARE(closed.count(), status == 200 ? 1 : 0);
            // The callback runs only after a success; a refusal leaves the sheet open and the
            // owner uninformed.
            QCOMPARE(updated, status == 200 ? 1 : 0);
        }
    }

    void settingsReadsItsGroup()
    {
        GroupSettingsState settings(crew, data({{"userId", "dario"}}), {});
        QCOMPARE(settings._members.size(), 2);
        QVERIFY(settings.isMe(settings._members.first()));
        // Two members minus the driver leaves ana as the only one the host role could go to.
        QCOMPARE(settings.candidates().size(), 1);
        QCOMPARE(settings.candidates().first().userId, u"ana"_s);
        // A group without a members key gives empty lists, and a user record with only id still
        // gives a driver id.
        GroupSettingsState lonely(QJsonObject{{"groupId", "g"}}, data({{"id", "2"}}), {});
        QVERIFY(lonely._members.isEmpty());
        QVERIFY(lonely.candidates().isEmpty());
        QCOMPARE(lonely.driverId(), u"2"_s);
    }

    void aClosedSettingsSheetCallsNothing()
    {
        backend->on("POST", "/api/rovento-groups/rovento/leave").delay(100ms).reply(200, QJsonObject{});
        int updated = 0;
        // The callback refers to the local counter, which is declared first and so outlives the
        // state.
        auto settings = std::make_unique<GroupSettingsState>(crew, data({{"userId", "dario"}}), [&] { ++updated; });
        watch(settings.get());
        settings->_leaveGroup();
        QVERIFY(backend->waitForRequests(1));
        settings.reset();
        // The answer has to be through before the checks below, or they would pass simply because
        // nothing had come back yet.
        QVERIFY(waitUntil([] { return DriverGroups::requestsInFlight() == 0; }));
        QCOMPARE(updated, 0);
        QVERIFY(banners.isEmpty());
    }

    // --- the section and the openers ---

    void theSectionShowsTheGroupAndHidesItsButtonsWhileASheetIsOpen()
    {
        openAccountPage(QJsonArray{crew});
        QCOMPARE(inWindow<VelkaroText>(u"groupCardName"_s)->text(), u"Crew"_s);
        // The details do not count the members array: it has two entries, but without a count
        // field the text says 0.
        QCOMPARE(inWindow<VelkaroText>(u"groupCardDetails"_s)->text(), u"0 members  •  12345678"_s);
        QVERIFY(inWindow(u"groupHostBadge"_s));
        QVERIFY(shown(u"groupChatButton"_s) && shown(u"createGroupButton"_s) && shown(u"joinGroupButton"_s));
        // The flag is raised directly, without a sheet, so only the section's reaction to the
        // signal is tested.
        DriverSignals::bottomSheetOpenNotifier().set(true);
        QVERIFY(waitUntil([&] { return !shown(u"groupChatButton"_s); }));
        // Checked without another wait, so these buttons have to hide in the same change as the
        // chat button.
        QVERIFY(!shown(u"groupSettingsButton"_s) && !shown(u"createGroupButton"_s) && !shown(u"joinGroupButton"_s));
        // The leave button does not take part in the hiding.
        QVERIFY(shown(u"leaveGroupButton"_s));
        DriverSignals::bottomSheetOpenNotifier().set(false);
        QVERIFY(waitUntil([&] { return shown(u"groupChatButton"_s); }));
    }

    // The buttons are hidden, not rebuilt: while the sheet is open they and the gap between
    // them take no room, and after it every part is back where it was.
    void theButtonsComeBackInPlaceAfterASheet()
    {
        openAccountPage(QJsonArray{crew});
        const QList<QRect> closed = settledGeometry();
        // The positions follow the name list in sectionGeometry.
        const QRect create = closed.at(0), name = closed.at(4), badge = closed.at(6), chatButton = closed.at(7),
                    settings = closed.at(8);
        // A null rectangle means a hidden part; the arithmetic below would then compare nothing of
        // value.
        QVERIFY(!create.isNull() && !chatButton.isNull());
        // QRect::right() is left + width - 1, hence the extra 1. A button at 100 that is 30 wide
        // ends at 129; with its neighbour at 138 the gap is 138 - 129 - 1 = 8.
        QCOMPARE(settings.left() - chatButton.right() - 1, 8);
        // A QPointer turns null if the widget is deleted, so it can tell a hidden button from a
        // rebuilt one.
        const QPointer<QWidget> chat = inWindow(u"groupChatButton"_s);

        DriverSignals::bottomSheetOpenNotifier().set(true);
        const QList<QRect> open = settledGeometry();
        QCOMPARE(open.at(0), QRect());
        QCOMPARE(open.at(7), QRect());
        QCOMPARE(open.at(8), QRect());
        // The card moves up by the full height of the create button, so the hidden row leaves no
        // space behind.
        QCOMPARE(open.at(4).top(), name.top() - create.height());
        // The badge ends where the settings button did: nothing is left of the buttons.
        QCOMPARE(open.at(6).right(), settings.right());
        // The name grows by exactly the distance the badge moves. If the badge's left edge goes
        // from 200 to 280, a name 120 wide becomes 200 wide.
        QCOMPARE(open.at(4).width(), name.width() + open.at(6).left() - badge.left());

        DriverSignals::bottomSheetOpenNotifier().set(false);
        QCOMPARE(settledGeometry(), closed);
        QVERIFY(chat);
        // The same object as before the sheet, so the button was only hidden and shown again.
        QCOMPARE(inWindow(u"groupChatButton"_s), chat.data());
    }

    void aCardWithoutItsFields()
    {
        openAccountPage(QJsonArray{QJsonObject{{"groupId", "g"}}});
        QCOMPARE(inWindow<VelkaroText>(u"groupCardName"_s)->text(), u"Unknown Group"_s);
        // The separator stays even though there is no code to follow it.
        QCOMPARE(inWindow<VelkaroText>(u"groupCardDetails"_s)->text(), u"0 members  •  "_s);
        QVERIFY(!inWindow(u"groupHostBadge"_s));
    }

    void withoutAGroupThePanelShows()
    {
        // An empty list is a valid answer: the section shows its panel and has no leave button at
        // all, not just a hidden one.
        openAccountPage(QJsonArray());
        QVERIFY(inWindow(u"noGroupPanel"_s));
        QVERIFY(!inWindow(u"leaveGroupButton"_s));
    }

    void inAGroupTheButtonsOpenNothing()
    {
        openAccountPage(QJsonArray{crew});
        clickGroupButton(inWindow(u"joinGroupButton"_s));
        // There is no event to wait for when nothing should open, so a short fixed wait gives a
        // wrongly opened sheet time to appear.
        QTest::qWait(50);
        QVERIFY(!inWindow(u"joinGroupSheet"_s));
        QCOMPARE(DriverSignals::bottomSheetOpenNotifier().value(), false);
    }

    // The dock flag comes back to what it was before the sheet opened.
    void theJoinSheetRaisesBothFlagsWhileOpen()
    {
        openAccountPage(QJsonArray());
        // Raised beforehand so that closing has something to restore: a sheet that simply cleared
        // the flag would fail the check at the end.
        DriverSignals::hideDockNotifier().set(true);
        clickGroupButton(inWindow(u"joinGroupButton"_s));
        QVERIFY(waitUntil([&] { return inWindow(u"joinGroupSheet"_s) != nullptr; }));
        QVERIFY(DriverSignals::bottomSheetOpenNotifier().value());
        QVERIFY(DriverSignals::hideDockNotifier().value());

        auto *join = inWindow<VelkaroButton>(u"joinGroupConfirm"_s);
        auto *field = inWindow<VelkaroTextField>(u"groupCodeField"_s);
        QVERIFY(join && field);
        QVERIFY(field->lineEdit());
        // Seven characters, one short: the button stays inactive and its label says what is
        // missing.
        QTest::keyClicks(field->lineEdit(), u"1234567"_s);
        QCOMPARE(join->label(), u"Enter 8-Digit Code"_s);
        QVERIFY(!join->isActive());
        // Two more keys make nine in all; the 8 completes the code and the 9 is discarded.
        QTest::keyClicks(field->lineEdit(), u"89"_s);
        // The ninth character is not taken.
        QCOMPARE(field->text(), u"12345678"_s);
        QCOMPARE(join->label(), u"Join Group"_s);
        QVERIFY(join->isActive());

        clickGroupButton(inWindow(u"cancelJoinGroup"_s));
        QVERIFY(waitUntil([] { return !DriverSignals::bottomSheetOpenNotifier().value(); }));
        QVERIFY(DriverSignals::hideDockNotifier().value());
        QCOMPARE(sent("POST", u"/api/rovento-groups/rovento/join"_s), 0);
    }

    void theCreateSheetStartsWithACheckedCode()
    {
        openAccountPage(QJsonArray());
        // Added after openAccountPage, which clears all routes, and before the click, because
        // opening the sheet starts the code check.
        backend->on("GET", "/api/rovento-groups/check-code/:code").reply(200, QJsonObject{{"available", true}});
        clickGroupButton(inWindow(u"createGroupButton"_s));
        QVERIFY(waitUntil([&] { return inWindow(u"createGroupSheet"_s) != nullptr; }));
        QVERIFY(DriverSignals::hideDockNotifier().value());
        QVERIFY(waitUntil([&] { return inWindow<VelkaroText>(u"groupJoinCode"_s)->text().size() == 8; }));
        QVERIFY(waitUntil([&] { return DriverGroups::requestsInFlight() == 0; }));
        QCOMPARE(sent("GET", u"/api/rovento-groups/check-code/"_s), 1);
        // The name decides the button: blank is not enough.
        auto *create = inWindow<VelkaroButton>(u"createGroupConfirm"_s);
        QVERIFY(!create->isActive());
        QLineEdit *name = inWindow<VelkaroTextField>(u"groupNameField"_s)->lineEdit();
        // Blanks alone leave the button inactive, so it is the trimmed name that counts.
        QTest::keyClicks(name, u"   "_s);
        QVERIFY(!create->isActive());
        QTest::keyClicks(name, u"Crew"_s);
        QVERIFY(create->isActive());
        QVERIFY(VelkaroBottomSheet::close(inWindow(u"createGroupSheet"_s)));
        // The dock flag was down before this sheet opened, so here it has to come back down,
        // unlike in the join test.
        QVERIFY(waitUntil([] { return !DriverSignals::hideDockNotifier().value() && !DriverSignals::bottomSheetOpenNotifier().value(); }));
    }

    void theSettingsSheetShowsTheGroup()
    {
        QJsonObject lone = crew;
        // With the host as the only member there is nobody to hand the role to, so the transfer
        // row is missing while the delete row stays. The count row also has to use the singular.
        lone.insert(u"members"_s, QJsonArray{QJsonObject{{"userId", "dario"}, {"userName", "Dario"}, {"isHost", true}}});
        // Without a code the row shows "N/A" instead of staying empty.
        lone.remove(u"joinCode"_s);
        openAccountPage(QJsonArray{lone});
        clickGroupButton(inWindow(u"groupSettingsButton"_s));
        QVERIFY(waitUntil([&] { return inWindow(u"groupSettingsSheet"_s) != nullptr; }));
        // The settings sheet sets no flag.
        QCOMPARE(DriverSignals::bottomSheetOpenNotifier().value(), false);
        QCOMPARE(inWindow<VelkaroListTile>(u"groupMemberCountRow"_s)->titleView()->text(), u"1 Member"_s);
        QCOMPARE(inWindow<VelkaroListTile>(u"groupCodeRow"_s)->titleView()->text(), u"N/A"_s);
        QVERIFY(!inWindow(u"transferHostRow"_s));
        QVERIFY(inWindow(u"deleteGroupRow"_s));
        QVERIFY(inWindow(u"memberYouBadge"_s) && inWindow(u"memberHostBadge"_s));
    }

    // A host's confirmation names the group with 1 for a missing count; confirming sends the
    // leave and reloads the list.
    void theLeaveConfirmationOfAHost()
    {
        openAccountPage(QJsonArray{crew});
        backend->on("POST", "/api/rovento-groups/rovento/leave").reply(200, QJsonObject{{"success", true}});
        clickGroupButton(inWindow(u"leaveGroupButton"_s));
        QVERIFY(waitUntil([&] { return inWindow(u"leaveGroupSheet"_s) != nullptr; }));
        QWidget *sheet = inWindow(u"leaveGroupSheet"_s);
        // All texts of the sheet are collected so that a failure prints what was there instead of
        // a bare false.
        QStringList texts;
        for (VelkaroText *text : sheet->findChildren<VelkaroText *>())
            texts << text->text();
        QVERIFY2(texts.contains(u"Permanently delete this group (Crew, 1)"_s), qPrintable(texts.join(u" | "_s)));
        auto *confirm = inWindow<VelkaroButton>(u"leaveGroupSheetConfirm"_s);
        // For a host the button speaks of deleting, yet confirming it sends the request to the
        // leave path.
        QCOMPARE(confirm->label(), u"Delete Group"_s);
        // Removes the page load's own requests, so the single group request expected below can
        // only be the reload after leaving.
        backend->clearRequests();
        clickGroupButton(confirm);
        QVERIFY(waitUntil([&] { return backend->requests("POST", u"/api/rovento-groups/rovento/leave"_s).size() == 1; }));
        // Both conditions are needed: no running request could also be true between the leave
        // answer and the reload, so the reload has to have been seen as well.
        QVERIFY(waitUntil([&] { return DriverGroups::requestsInFlight() == 0 && sent("GET", u"/api/rovento-groups/user/"_s) == 1; }));
        QCOMPARE(backend->requests("POST", u"/api/rovento-groups/rovento/leave"_s).first().jsonObject().value("groupId"_L1).toString(), u"g-7"_s);
    }
};

// With Qt Widgets in use this creates a QApplication, which the widgets need. The moc file has to
// be included below because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestDriverGroupSheets)
#include "tst_driver_group_sheets.moc"
