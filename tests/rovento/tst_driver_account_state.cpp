// The driver account page's state against a fake backend: whose profile it asks for (and that
// nothing goes out without an identity), the fallback, the earnings merged after the profile,
// answers that arrive out of order, the reviews with every failure (time-out included), the
// reload after a photo change, the sheet guard, sign-out (nothing sent, both stores emptied),
// and a state that goes away while its requests run.
#include "config/api_config.h"
#include "modules/rovento/account/account_page_state.h"
#include "modules/rovento/shell/driver_signals.h"
#include "shared/navigation/route_result.h"
#include "shared/services/app_settings.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/task_result.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The envelope the state takes a profile from: `success` true and a map under `user`. The rows of
// profileFailures_data spoil the envelope or the status around it, and end in the fallback.
QJsonObject profileReply(const QJsonObject &user)
{
    return {{"success", true}, {"user", user}};
}

// The figures differ from those serveDefaults gives the earnings route (payout 5.0 against 12.5,
// earnings 50.0 against 990.0), so a test can tell which answer a figure came from. The numeric id
// and the username differ too, which keeps `id` and `userId` apart.
const QJsonObject someProfile{{"id", 2},           {"username", "dario"},  {"email", "d@demo.test"},
                              {"first_name", "Dario"}, {"last_name", "Demo"}, {"total_earnings", 50.0},
                              {"pending_payout", 5.0},   {"total_accepted", 11}, {"street", "Torstraße"},
                              {"street_number", "118"}};

// The figures sit in two nested maps. `summary.total_deliveries` ends up as `totalDeliveries`,
// `balance.available` as `pendingPayout` and `balance.total_earned` as `totalEarnings`:
// earningsReply(7, 12.5) gives 7, 12.5 and 990.
QJsonObject earningsReply(int deliveries, double available)
{
    return {{"success", true},
            {"summary", QJsonObject{{"total_deliveries", deliveries}, {"total_distance_km", 81.5}}},
            {"balance", QJsonObject{{"available", available}, {"total_earned", 990.0}}}};
}

// The second review has a rating and nothing else, and still counts: reviewsLoad expects two
// entries.
const QJsonArray twoReviews{QJsonObject{{"rating", 5}, {"comment", "Great"}, {"customer_name", "Lena"}},
                            QJsonObject{{"rating", 3.5}}};

} // namespace

// Every test row gets its own fake platform and server from init. A typical test registers the
// default routes, replaces the one it is about, and then makes the state, whose constructor starts
// the requests. Where the state is made first, the replaced route answers its later calls.
class TestDriverAccountState : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    // Held by pointer so that cleanup can take the server down before it waits for the loads, and
    // init can start a new one whose origin is read afresh.
    std::unique_ptr<FakeServer> backend;

    // Good answers for the three requests of a start. Registering a route again replaces its
    // answer; the failure tests lean on this, calling serveDefaults first and then setting their
    // own reply for one route.
    void serveDefaults()
    {
        backend->on("GET", "/api/rovento/profile/:username").reply(200, profileReply(someProfile));
        backend->on("GET", "/api/rovento/driver/:id/earnings").reply(200, earningsReply(7, 12.5));
        // The average is served as text, and reviewsLoad expects the number 4.25 from it.
        backend->on("GET", "/api/reviews/driver/:id")
            .reply(200, QJsonObject{{"success", true}, {"data", twoReviews}, {"averageRating", "4.25"}});
    }

    // A state whose start has ended: the profile (with its figures) and the reviews.
    std::unique_ptr<RoventoAccountPageState> started(qsizetype requests = 3)
    {
        // Making the state sends the first requests, so routes and stored values have to be in
        // place before this.
        auto state = std::make_unique<RoventoAccountPageState>();
        // QVERIFY returns without a value when it fails, which a function returning a pointer
        // can't do. Inside the lambda it only leaves the lambda: the test is marked as failed and
        // the caller still gets a state.
        [&] {
            // Three stands for the profile, the earnings figures and the reviews. profileFailures
            // passes 2, because no figures follow a failed profile, and
            // noDriverIdSendsNoEarningsRequest passes 1, because the reviews drop out as well.
            QVERIFY(backend->waitForRequests(requests));
            // A request that has reached the server is not yet an answer applied, hence the second
            // wait. The counter is static, so loads left over from another state would hold it up
            // too; cleanup sees to it that none are.
            QVERIFY(waitUntil([&] { return RoventoAccountPageState::loadsInFlight() == 0; }));
        }();
        return state;
    }

    // The earnings figures' requests alone (the waiting-time credits and the odometer log ask
    // under the same prefix).
    QList<FakeRequest> earningsRequests() const
    {
        QList<FakeRequest> found;
        // The prefix alone would also catch paths such as /api/rovento/driver/2/waiting-settings,
        // so the ending decides.
        for (const FakeRequest &request : requestsTo(u"/api/rovento/driver/"_s)) {
            if (request.path.endsWith(u"/earnings"_s))
                found << request;
        }
        return found;
    }

    // Compares the start of the path and ignores the method. Keep the trailing slash in a prefix
    // where a longer sibling path could begin with the same word.
    QList<FakeRequest> requestsTo(const QString &prefix) const
    {
        QList<FakeRequest> found;
        for (const FakeRequest &request : backend->requests()) {
            if (request.path.startsWith(prefix))
                found << request;
        }
        return found;
    }

private slots:
    // The order matters: the fakes come first because the lines below write into them, and the
    // server has to exist before its origin can become the base URL.
    void init()
    {
        fakes = FakePlatform::install();
        // Real periods: the reviews' 5 s limit must not cut a quick local answer.
        fakes.clock->scale = 1.0;
        AppSettings::instance().resetForTesting();
        DriverSignals::resetForTesting();
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        // Comes after the reset of ApiConfig, which would otherwise be free to drop the address
        // again.
        ApiConfig::setBaseUrlForTesting(backend->origin());
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-drv"_s);
        fakes.preferences->setString(u"username"_s, u"dario"_s);
        // The driver's id is stored under two keys. noDriverIdSendsNoEarningsRequest takes away
        // one and empties the other to stop both the figures and the reviews.
        fakes.preferences->setString(u"user_id"_s, u"2"_s);
        fakes.preferences->setString(u"userId"_s, u"2"_s);
    }
    // The server goes before the wait, so the wait also covers loads whose answer never comes.
    // Without it a load of this row could still be counted, or finish, in the next one.
    void cleanup()
    {
        backend.reset();
        QVERIFY(waitUntil([] { return RoventoAccountPageState::loadsInFlight() == 0; }));
    }

    // --- whose profile ---

    void profileIdentity_data()
    {
        // The chain is `username`, `rovento_username`, the session's e-mail, the session's name.
        // The first one that is held decides, even when it is empty; an empty winner means no
        // request.
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QString>("sessionEmail");
        QTest::addColumn<QString>("sessionName");
        QTest::addColumn<QString>("asked");   // empty: no request, the fallback
        QTest::newRow("username") << QVariantMap{{"username", "dario"}, {"rovento_username", "other"}} << "e@x" << "N" << "dario";
        QTest::newRow("rovento_username") << QVariantMap{{"rovento_username", "rv"}} << "e@x" << "N" << "rv";
        QTest::newRow("session e-mail") << QVariantMap{} << "e@x" << "N" << "e@x";
        // The e-mail is held but empty, so it ends the chain and "Nina" is not reached. In the
        // next row "-" means no e-mail is held at all, and the name gets its turn.
        QTest::newRow("session name") << QVariantMap{} << "" << "Nina" << "";
        QTest::newRow("session name without e-mail") << QVariantMap{} << "-" << "Nina" << "Nina";
        QTest::newRow("empty username ends the chain") << QVariantMap{{"username", ""}, {"rovento_username", "rv"}} << "e@x"
                                                       << "N" << "";
        // Put into the URL as it is, "a/b?c" would become two path segments and a query, and the
        // route would not see the whole name. It has to arrive as one encoded segment that decodes
        // to the same text.
        QTest::newRow("reserved characters stay in the segment") << QVariantMap{{"username", "a/b?c"}} << "-" << "-" << "a/b?c";
        QTest::newRow("nothing at all") << QVariantMap{} << "-" << "-" << "";
    }
    void profileIdentity()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(QString, sessionEmail);
        QFETCH(QString, sessionName);
        QFETCH(QString, asked);
        // init stored "dario" as the username, which would win in every row.
        fakes.preferences->clear();
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            fakes.preferences->setString(it.key(), it.value().toString());
        // "-": not held at all.
        AppSettings::instance().userEmail = sessionEmail == "-"_L1 ? std::nullopt : std::optional<QString>(sessionEmail);
        AppSettings::instance().userName = sessionName == "-"_L1 ? std::nullopt : std::optional<QString>(sessionName);
        serveDefaults();
        RoventoAccountPageState state;
        // Waits on the flags and not on a number of requests, since some rows send no profile
        // request at all.
        QVERIFY(waitUntil([&] { return !state._isLoading && !state._isLoadingReviews; }));
        QVERIFY(waitUntil([] { return RoventoAccountPageState::loadsInFlight() == 0; }));
        const QList<FakeRequest> profiles = requestsTo(u"/api/rovento/profile/"_s);
        // Holds for every row: without an identity the state still has data, namely the fallback,
        // which carries neither `id` nor `userId`.
        QVERIFY(state._userData);
        if (asked.isEmpty()) {
            QCOMPARE(profiles.size(), 0);
            QVERIFY(!state._userData->has(u"id"));
            QVERIFY(!state._userData->has(u"userId"));
            return;
        }
        QCOMPARE(profiles.size(), 1);
        QCOMPARE(profiles[0].params.value(u"username"_s), asked);
        QCOMPARE(profiles[0].path, u"/api/rovento/profile/"_s + asked);
        QCOMPARE(profiles[0].header("Authorization"), QByteArray("Bearer tok-drv"));
        QCOMPARE(profiles[0].header("Content-Type"), QByteArray("application/json"));
    }

    void profileAndEarnings()
    {
        serveDefaults();
        // Made before the state, so that a change during its start would be seen too. Loading must
        // leave the sheet flag alone.
        QSignalSpy changes(&DriverSignals::bottomSheetOpenNotifier(), &DriverSignal::changed);
        auto state = started();
        QCOMPARE(state->view(), RoventoAccountPageState::View::shown);
        const DriverAccountDataRecord &data = *state->_userData;
        // The number 2 from the profile reads as the text "2", while `userId` holds the username.
        QCOMPARE(data.textOr(u"id"), u"2"_s);
        QCOMPARE(data.textOr(u"userId"), u"dario"_s);
        // Street and house number are two fields in the answer and one line here.
        QCOMPARE(data.addressText(u"street"), std::optional<QString>(u"Torstraße 118"_s));
        // The earnings answer's figures; accepted orders stay the profile's.
        QCOMPARE(data.number(u"totalDeliveries"), 7.0);
        QCOMPARE(data.number(u"pendingPayout"), 12.5);
        QCOMPARE(data.number(u"totalEarnings"), 990.0);
        QCOMPARE(data.number(u"totalAccepted"), 11.0);
        // init stores no such key, so the value can only have come from the profile answer.
        // profileIdentity shows it being read back as the second choice of the chain.
        QCOMPARE(fakes.preferences->string(u"rovento_username"_s), std::optional<QString>(u"dario"_s));
        const QList<FakeRequest> earnings = earningsRequests();
        QCOMPARE(earnings.size(), 1);
        QCOMPARE(earnings[0].path, u"/api/rovento/driver/2/earnings"_s);
        QCOMPARE(earnings[0].header("Authorization"), QByteArray("Bearer tok-drv"));
        QCOMPARE(changes.size(), 0);
    }

    void profileFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("server error") << 500 << QByteArray(R"({"success":false})");
        // Carries a user with an id although `success` is false. If the flag were ignored, that id
        // would turn up in the data and the check on `id` would fail.
        QTest::newRow("not success") << 200 << QByteArray(R"({"success":false,"user":{"id":1}})");
        QTest::newRow("no user") << 200 << QByteArray(R"({"success":true})");
        QTest::newRow("user no map") << 200 << QByteArray(R"({"success":true,"user":"dario"})");
        QTest::newRow("malformed JSON") << 200 << QByteArray(R"({"success":tr)");
        QTest::newRow("forbidden") << 403 << QByteArray(R"({"message":"Forbidden"})");
    }
    void profileFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // The fallback is built from the session. Of "Ana Maria Lopez" the first word becomes the
        // first name and the last word the last name; "Maria" is in neither.
        AppSettings::instance().userName = u"Ana Maria Lopez"_s;
        AppSettings::instance().userEmail = u"ana@x"_s;
        serveDefaults();
        backend->on("GET", "/api/rovento/profile/:username").replyRaw(status, body);
        auto state = started(2);
        QCOMPARE(state->view(), RoventoAccountPageState::View::shown);
        const DriverAccountDataRecord &data = *state->_userData;
        QCOMPARE(data.textOr(u"firstName"), u"Ana"_s);
        QCOMPARE(data.textOr(u"lastName"), u"Lopez"_s);
        QCOMPARE(data.textOr(u"email"), u"ana@x"_s);
        QVERIFY(!data.has(u"id"));
        // No figures are asked for a driver whose profile did not come.
        QCOMPARE(earningsRequests().size(), 0);
    }

    void earningsFailureKeepsTheProfileFigures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("server error") << 500 << QByteArray(R"({"success":false})");
        QTest::newRow("malformed") << 200 << QByteArray(R"(<html>)");
        // The balance is well formed and offers 1, but the summary is a text. The answer is
        // dropped as a whole: the payout stays at the profile's 5.0 and does not become 1.
        QTest::newRow("summary no map") << 200 << QByteArray(R"({"success":true,"summary":"7","balance":{"available":1}})");
    }
    void earningsFailureKeepsTheProfileFigures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        serveDefaults();
        backend->on("GET", "/api/rovento/driver/:id/earnings").replyRaw(status, body);
        // Waits for all three requests, as the figures are asked for here and only their answer is
        // bad.
        auto state = started();
        QCOMPARE(state->_userData->number(u"pendingPayout"), 5.0);
        QCOMPARE(state->_userData->number(u"totalEarnings"), 50.0);
    }

    void noDriverIdSendsNoEarningsRequest()
    {
        // The profile answer still carries id 2, and yet no figures are asked for: their driver id
        // comes from the stored values, not from the profile.
        fakes.preferences->remove(u"user_id"_s);
        fakes.preferences->setString(u"userId"_s, QString());
        serveDefaults();
        auto state = started(1);
        // No request goes out for the reviews, so the flag is the sign that their load has ended.
        QVERIFY(waitUntil([&] { return !state->_isLoadingReviews; }));
        QCOMPARE(earningsRequests().size(), 0);
        // The reviews take `userId` first: empty, so nothing goes out for them either.
        QCOMPARE(requestsTo(u"/api/reviews/"_s).size(), 0);
        QCOMPARE(state->_reviews.size(), 0);
    }

    // --- answers out of order: the one asked for last stands ---

    void profileAnswersOutOfOrder()
    {
        serveDefaults();
        int asked = 0;
        // Which answer is sent depends on the count: the first request gets "Old" slowly, the
        // later one "New" at once. The counter is a local of this test, so the loads must have
        // ended before it returns.
        backend->on("GET", "/api/rovento/profile/:username").handle([&asked](const FakeRequest &) {
            const bool first = ++asked == 1;
            FakeResponse response = FakeResponse::json(
                200, profileReply(QJsonObject{{"username", "dario"}, {"first_name", first ? "Old" : "New"}}));
            if (first)
                response.bytePause = 5ms;   // a slow answer, still arriving when the later one has
            return response;
        });
        RoventoAccountPageState state;
        QVERIFY(backend->waitForRequests(1));
        finish(state._refreshAllData());
        QVERIFY(waitUntil([] { return RoventoAccountPageState::loadsInFlight() == 0; }));
        // Both requests have to go out. A refresh that was skipped because a load was already
        // running would make the next check meaningless.
        QCOMPARE(asked, 2);
        QCOMPARE(state._userData->textOr(u"firstName"), u"New"_s);
    }

    void figuresAnswersOutOfOrder()
    {
        serveDefaults();
        int asked = 0;
        backend->on("GET", "/api/rovento/driver/:id/earnings").handle([&asked](const FakeRequest &) {
            const bool first = ++asked == 1;
            FakeResponse response = FakeResponse::json(200, earningsReply(first ? 1 : 2, 0));
            if (first)
                response.bytePause = 5ms;   // a slow answer, still arriving when the later one has
            return response;
        });
        RoventoAccountPageState state;
        // The figures are asked for only after the profile has come, so waiting for the first
        // request of any kind would let the refresh start too early, with no older figures answer
        // to overtake.
        QVERIFY(waitUntil([&] { return asked == 1; }));
        finish(state._refreshAllData());
        QVERIFY(waitUntil([] { return RoventoAccountPageState::loadsInFlight() == 0; }));
        QCOMPARE(asked, 2);
        QCOMPARE(state._userData->number(u"totalDeliveries"), 2.0);
    }

    void refreshKeepsTheListOnScreen()
    {
        serveDefaults();
        auto state = started();
        // The delay leaves time in which a loading view would show, if the refresh switched to
        // one.
        backend->on("GET", "/api/rovento/profile/:username").delay(100ms).reply(200, profileReply(someProfile));
        QList<RoventoAccountPageState::View> views;
        connect(state.get(), &RoventoAccountPageState::changed, this, [&] { views << state->view(); });
        finish(state->_refreshAllData());
        // Without a recorded view the next check would pass on an empty list and prove nothing.
        QVERIFY(!views.isEmpty());
        QVERIFY(!views.contains(RoventoAccountPageState::View::loading));
        QVERIFY(!state->_isRefreshing);
    }

    // --- reviews ---

    void reviewsLoad()
    {
        serveDefaults();
        auto state = started();
        QCOMPARE(state->_reviews.size(), 2);
        QCOMPARE(state->_averageRating, 4.25);
        QVERIFY(!state->_isLoadingReviews);
        const QList<FakeRequest> reviews = requestsTo(u"/api/reviews/driver/"_s);
        QCOMPARE(reviews.size(), 1);
        QCOMPARE(reviews[0].path, u"/api/reviews/driver/2"_s);
        QCOMPARE(reviews[0].header("Authorization"), QByteArray("Bearer tok-drv"));
        QCOMPARE(reviews[0].header("Content-Type"), QByteArray("application/json"));
    }

    void reviewsFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("silent");   // the server never answers: the 5 s limit ends it
        // Here and in the next row `data` holds one entry, so taking the answer despite its status
        // or flag would leave a list of one. The status counts even when the body says `success`.
        QTest::newRow("server error") << 500 << QByteArray(R"({"success":true,"data":[{}]})") << false;
        QTest::newRow("not success") << 200 << QByteArray(R"({"success":false,"data":[{}]})") << false;
        QTest::newRow("malformed") << 200 << QByteArray(R"({"success":true,"data":[)") << false;
        QTest::newRow("time-out") << 0 << QByteArray() << true;
    }
    void reviewsFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, silent);
        serveDefaults();
        // Starts with two reviews on purpose of the check: a failure has to empty a filled list
        // and reset its average, not just leave an empty one as it was.
        auto state = started();
        QCOMPARE(state->_reviews.size(), 2);
        if (silent) {
            // Set only now, because a limit of 50 ms during the start could have cut off the good
            // answers as well.
            fakes.clock->scale = 0.01;   // 5 s become 50 ms
            backend->on("GET", "/api/reviews/driver/:id").noAnswer();
        } else {
            backend->on("GET", "/api/reviews/driver/:id").replyRaw(status, body);
        }
        finish(state->_loadReviews());
        QCOMPARE(state->_reviews.size(), 0);
        QCOMPARE(state->_averageRating, 0.0);
        QVERIFY(!state->_isLoadingReviews);
    }

    // --- the reload after a photo change ---

    void photoChangeReloadsTheUserData()
    {
        serveDefaults();
        auto state = started();
        // The new username and the `userId` differ, so the test can tell which one is used for
        // asking ("dario") and which one is stored afterwards ("dario-new").
        const QJsonObject data{{"username", "dario-new"}, {"userId", "dario"}, {"profile_image", "/p.png"}, {"fullName", "D D"}};
        backend->on("GET", "/api/driver/user-data/:id").reply(200, QJsonObject{{"success", true}, {"data", data}});
        backend->on("GET", "/api/delivery-stats")
            .reply(200, QJsonObject{{"success", true},
                                    {"data", QJsonObject{{"totalEarnings", 120.5}, {"totalDeliveries", 3}}},
                                    {"groupAggregation", QJsonObject{{"isInGroup", true}}}});
        // A second hold on the data object. It lets the test look at the object the sheets share
        // after the reload, and tell a replaced object from one changed in place.
        const DriverAccountData before = state->_userData;
        // The count is shared by the whole process, so only the step of one is compared, not the
        // value.
        const int refreshes = DriverSignals::refreshUserDataNotifier().value();
        state->_onProfileImageUpdated(u"/uploads/new.png"_s);
        // At once: the new address in the data the open sheets share.
        QCOMPARE(before->textOr(u"profileImage"), u"/uploads/new.png"_s);
        QCOMPARE(before->textOr(u"profile_image"), u"/uploads/new.png"_s);
        QCOMPARE(DriverSignals::refreshUserDataNotifier().value(), refreshes + 1);
        // The reload puts a new object in place. Up to then the old one stays, with the new photo
        // already written into it.
        QVERIFY(waitUntil([&] { return state->_userData != before; }));
        QVERIFY(waitUntil([] { return RoventoAccountPageState::loadsInFlight() == 0; }));
        const QList<FakeRequest> reloads = requestsTo(u"/api/driver/user-data/"_s);
        QCOMPARE(reloads.size(), 1);
        QCOMPARE(reloads[0].params.value(u"id"_s), u"dario"_s);
        const QList<FakeRequest> stats = requestsTo(u"/api/delivery-stats"_s);
        QCOMPARE(stats.size(), 1);
        QCOMPARE(stats[0].query.queryItemValue(u"driverId"_s, QUrl::FullyDecoded), u"dario"_s);
        QCOMPARE(state->_userData->textOr(u"fullName"), u"D D"_s);
        // The address given by hand was "/uploads/new.png"; the one in the reloaded data takes its
        // place.
        QCOMPARE(state->_userData->avatarReference(), u"/p.png"_s);
        QCOMPARE(state->_userData->number(u"totalEarnings"), 120.5);
        // The old data had a payout of 12.5. The reload does not carry old figures over, and its
        // answers have none.
        QCOMPARE(state->_userData->has(u"pendingPayout"), false);
        QCOMPARE(fakes.preferences->string(u"username"_s), std::optional<QString>(u"dario-new"_s));
        QCOMPARE(fakes.preferences->string(u"rovento_username"_s), std::optional<QString>(u"dario-new"_s));
    }

    void failedReloadKeepsTheData()
    {
        serveDefaults();
        auto state = started();
        backend->on("GET", "/api/driver/user-data/:id").replyRaw(500, "oops");
        const DriverAccountData before = state->_userData;
        finish(state->_loadSpecificUserData(u"dario"_s));
        // Compares the objects themselves, so even an equal copy would fail. The statistics are
        // asked for only once the user data has come.
        QCOMPARE(state->_userData, before);
        QCOMPARE(requestsTo(u"/api/delivery-stats"_s).size(), 0);
        QCOMPARE(state->view(), RoventoAccountPageState::View::shown);
    }

    // --- the sheet guard ---

    void sheetGuard_data()
    {
        QTest::addColumn<bool>("large");
        QTest::newRow("large sheet") << true;
        QTest::newRow("header only") << false;
    }
    void sheetGuard()
    {
        QFETCH(bool, large);
        serveDefaults();
        auto state = started();
        // The test stands in for the route: complete() is the moment the sheet closes.
        RoutePromise sheet;
        state->whileSheetOpen(sheet.future(), large ? RoventoAccountPageState::SheetConvention::large
                                                    : RoventoAccountPageState::SheetConvention::headerOnly);
        QVERIFY(state->_isHeaderHidden);
        // Both conventions hide the header, but only the large one raises the flag shared with the
        // rest of the driver's screens.
        QCOMPARE(DriverSignals::bottomSheetOpenNotifier().value(), large);
        sheet.complete();
        QVERIFY(waitUntil([&] { return !state->_isHeaderHidden; }));
        QCOMPARE(DriverSignals::bottomSheetOpenNotifier().value(), false);
    }

    void sheetGuardRestoresTheFlagAfterThePageWent()
    {
        serveDefaults();
        auto state = started();
        RoutePromise sheet;
        state->whileSheetOpen(sheet.future(), RoventoAccountPageState::SheetConvention::large);
        QCOMPARE(DriverSignals::bottomSheetOpenNotifier().value(), true);
        // The page goes while its sheet is still open. The flag outlives the page, so the guard
        // has to lower it without touching the state.
        state.reset();
        sheet.complete();
        QVERIFY(waitUntil([] { return !DriverSignals::bottomSheetOpenNotifier().value(); }));
    }

    // --- sign-out ---

    void signOutSendsNothingAndForgetsEverything()
    {
        serveDefaults();
        auto state = started();
        // Keys that have nothing to do with the account page. They show that sign-out empties the
        // whole store and not a list of known keys.
        fakes.preferences->setString(u"stored_accounts"_s, u"[]"_s);
        fakes.preferences->setBoolean(u"onboarding_completed"_s, true);
        fakes.secureStore->secrets.insert(u"refresh_token"_s, u"r"_s);
        AppSettings::instance().isLoggedIn = true;
        // Forgets the requests of the start, so that what is counted below can only come from
        // signing out.
        backend->clearRequests();
        QVERIFY(resultOf(state->_signOut()));
        QCOMPARE(backend->requests().size(), 0);
        QCOMPARE(fakes.preferences->keys(), QStringList());
        QVERIFY(fakes.secureStore->secrets.isEmpty());
        QVERIFY(!AppSettings::instance().isLoggedIn);
        QVERIFY(!state->_userData);
    }

    // --- going away mid-request ---

    void goneMidRequestAppliesNothing()
    {
        serveDefaults();
        backend->on("GET", "/api/rovento/profile/:username").delay(200ms).reply(200, profileReply(someProfile));
        backend->on("GET", "/api/reviews/driver/:id").delay(200ms).reply(200, QJsonObject{{"success", true}});
        const int refreshes = DriverSignals::refreshUserDataNotifier().value();
        {
            // The inner block ends the state's life after both requests have arrived and before
            // the delayed answers, 200 ms later.
            RoventoAccountPageState state;
            QVERIFY(backend->waitForRequests(2));
        }
        // The static counter can be asked without a state. It reaches zero once the orphaned loads
        // have run to their end.
        QVERIFY(waitUntil([] { return RoventoAccountPageState::loadsInFlight() == 0; }));
        // The earnings would follow the profile: nothing follows a profile for a gone page.
        QCOMPARE(earningsRequests().size(), 0);
        QCOMPARE(DriverSignals::refreshUserDataNotifier().value(), refreshes);
        QCOMPARE(DriverSignals::bottomSheetOpenNotifier().value(), false);
    }
};

// Runs with a core application and no GUI: the state needs an event loop and no widgets. A widget
// made in this file would need QTEST_MAIN.
QTEST_GUILESS_MAIN(TestDriverAccountState)
#include "tst_driver_account_state.moc"
