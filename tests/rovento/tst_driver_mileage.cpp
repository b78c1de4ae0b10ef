// The odometer log: month keys across January, the CO₂ conversion, the cache and answer
// formats (read or refused as a whole), and the page's log against a fake backend: the
// exchange once the profile gives a key, the server's list replacing the map, a failed send
// that stays waiting and is sent again before the next list (no month lost), removals, and
// malformed answers and a time-out that keep the cache.
#include "config/api_config.h"
#include "modules/rovento/account/account_page_state.h"
#include "modules/rovento/account/mileage_log.h"
#include "modules/rovento/account/mileage_rules.h"
#include "modules/rovento/shell/driver_signals.h"
#include "shared/services/app_settings.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/task_result.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Tests seed the cache under this key before a page is made, and cached() reads it back
// afterwards, so it has to be the same key the log writes to.
const QString cacheKey = u"rovento_mileage_entries"_s;
const QString pendingKey = u"rovento_mileage_pending"_s;

// The success flag and the entries list form the envelope of the list route. The same shape is
// served by the fake backend and handed straight to entriesFromAnswer in the rules tests.
QJsonObject listReply(const QJsonArray &entries)
{
    return {{"success", true}, {"entries", entries}};
}

// The readings are QJsonValue, not double, so a row can hold text such as "100" or "abc" beside
// plain numbers. The names here are those of the list; a send uses monthKey, startKm and endKm
// instead.
QJsonObject month(const QString &key, const QJsonValue &start, const QJsonValue &end)
{
    return {{"month_key", key}, {"start_km", start}, {"end_km", end}};
}

} // namespace

// The first half calls MileageRules directly with fixed inputs. The second half builds a
// RoventoAccountPageState against the fake backend, where listAnswer plays the server's stored
// months and sendStatus decides whether sends are taken.
class TestDriverMileage : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;
    // What the list route answers now, and whether the send routes take what they get.
    QJsonObject listAnswer = listReply({});
    // The send handlers read this when a request arrives, so a test can let the start succeed and
    // switch to 500 before it saves.
    int sendStatus = 200;

    // Call this after init() has made the backend and before a page is built, because the page
    // asks for its profile on its own as it starts.
    void serveProfile()
    {
        // The profile carries both an id and a username. The mileage requests are expected under
        // the username, "dario", and not under 2.
        backend->on("GET", "/api/rovento/profile/:username")
            .reply(200, QJsonObject{{"success", true}, {"user", QJsonObject{{"id", 2}, {"username", "dario"}}}});
        backend->on("GET", "/api/rovento/driver/:id/earnings").reply(404, QJsonObject{});
        backend->on("GET", "/api/reviews/driver/:id").reply(404, QJsonObject{});
        // A handler instead of a fixed reply, so that each request gets listAnswer as it stands at
        // that moment, including months filed by earlier sends.
        backend->on("GET", "/api/rovento/driver/:key/mileage").handle([this](const FakeRequest &) {
            return FakeResponse::json(200, listAnswer);
        });
        // A taken send is filed in the list, as the backend would.
        backend->on("POST", "/api/rovento/driver/:key/mileage").handle([this](const FakeRequest &request) {
            if (sendStatus == 200) {
                // The body's camel-case names are turned into the list's snake-case entry. A
                // refused send skips this, so the following list lacks the month, which is the
                // case the waiting sends exist for.
                const QJsonObject body = request.jsonObject();
                fileMonth(body.value("monthKey").toString(), month(body.value("monthKey").toString(),
                                                                   body.value("startKm"), body.value("endKm")));
            }
            return FakeResponse::json(sendStatus, QJsonObject{{"success", sendStatus == 200}});
        });
        backend->on("DELETE", "/api/rovento/driver/:key/mileage/:month").handle([this](const FakeRequest &request) {
            if (sendStatus == 200)
                fileMonth(request.path.section(u'/', -1), std::nullopt);
            return FakeResponse::json(sendStatus, QJsonObject{{"success", sendStatus == 200}});
        });
    }

    // Replaces, adds or removes one month. The list is rebuilt without the key and the new entry,
    // if there is one, goes on the end, so a month saved twice is held once, with its later
    // readings.
    void fileMonth(const QString &key, std::optional<QJsonObject> entry)
    {
        QJsonArray entries;
        for (const QJsonValue &value : listAnswer.value("entries").toArray()) {
            if (value.toObject().value("month_key").toString() != key)
                entries.append(value);
        }
        if (entry)
            entries.append(*entry);
        listAnswer = listReply(entries);
    }

    // A page state whose start (profile and the first exchange) has ended.
    std::unique_ptr<RoventoAccountPageState> started()
    {
        auto state = std::make_unique<RoventoAccountPageState>();
        // QVERIFY leaves the enclosing function with a bare return, which does not compile where a
        // pointer must be returned. The void lambda gives it something to leave; after a failed
        // wait the state is still handed back.
        [&] {
            QVERIFY(waitUntil([&] { return !state->_isLoading; }));
            // The list request has to be seen before the load count is trusted, since a count of
            // zero also holds before the exchange has begun. The path names "dario", so a test
            // with another username, or with no key, cannot use this helper.
            QVERIFY(waitUntil([&] { return !backend->requests("GET", u"/api/rovento/driver/dario/mileage"_s).isEmpty(); }));
            QVERIFY(waitUntil([] { return RoventoAccountPageState::loadsInFlight() == 0; }));
        }();
        return state;
    }

    // The count is static and not tied to one page, so this also works after the page that started
    // the loads has been destroyed.
    static void settle()
    {
        QVERIFY(waitUntil([] { return RoventoAccountPageState::loadsInFlight() == 0; }));
    }

    // Reads the stored text back through the log's own reader, so tests compare months and not
    // formatting. A refused text gives no value, which differs from an empty map: a test expecting
    // MileageEntries() proves that a readable, empty cache was written.
    std::optional<MileageEntries> cached() const
    {
        return MileageRules::entriesFromCache(fakes.preferences->string(cacheKey).value_or(QString()));
    }

private slots:
    void init()
    {
        fakes = FakePlatform::install();
        fakes.clock->scale = 1.0;
        // These settings and signals are shared by the whole process and would otherwise carry
        // over from the test before.
        AppSettings::instance().resetForTesting();
        DriverSignals::resetForTesting();
        // The server must exist before the base URL is set, because the URL is taken from its
        // origin.
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
        // Both values are stored before any page is made. The token comes back in the requests as
        // "Bearer tok-drv".
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-drv"_s);
        fakes.preferences->setString(u"username"_s, u"dario"_s);
        listAnswer = listReply({});
        sendStatus = 200;
    }
    void cleanup()
    {
        // The server goes first and the wait comes after it, so that a request left over from this
        // test has ended before the next test installs new fakes.
        backend.reset();
        settle();
    }

    // --- rules ---

    void monthKeys_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QStringList>("expected");   // first, second, last
        // Twelve keys counted back from January 2025, that month included, end at February 2024.
        QTest::newRow("January steps into the year before") << QDate(2025, 1, 31)
                                                            << QStringList{"2025-01", "2024-12", "2024-02"};
        QTest::newRow("December stays in its year") << QDate(2024, 12, 1) << QStringList{"2024-12", "2024-11", "2024-01"};
        // February has no 31st, so stepping back by whole dates could land in the wrong month. The
        // keys must go from 2025-03 to 2025-02 whatever the day is.
        QTest::newRow("the 31st of a month before a short one") << QDate(2025, 3, 31)
                                                                << QStringList{"2025-03", "2025-02", "2024-04"};
        QTest::newRow("a year below 1000 as a plain number") << QDate(999, 5, 2) << QStringList{"999-05", "999-04", "998-06"};
    }
    void monthKeys()
    {
        QFETCH(QDate, today);
        QFETCH(QStringList, expected);
        const QStringList keys = MileageRules::last12MonthKeys(today);
        QCOMPARE(keys.size(), 12);
        QCOMPARE(keys.first(), expected.at(0));
        QCOMPARE(keys.at(1), expected.at(1));
        QCOMPARE(keys.last(), expected.at(2));
        // The first, second and last keys could be right while one in between is repeated; twelve
        // distinct keys rule that out.
        QCOMPARE(QSet<QString>(keys.cbegin(), keys.cend()).size(), 12);
    }

    void co2AndTexts()
    {
        // Worked through: 1800 × 0.085 is 153, and 153 × 2.31 is 353.43, which the texts below
        // show as 353.4.
        QCOMPARE(MileageRules::co2ForKm(1800), 1800 * 0.085 * 2.31);
        QCOMPARE(MileageRules::tileTitle(MileageRules::co2ForKm(1800)), u"353.4 kg CO₂"_s);
        QCOMPARE(MileageRules::summaryLine(MileageRules::entryOf(125000, 126800), false),
                 u"125000 → 126800 km  ·  1800.0 km  ·  353.4 kg CO₂"_s);
        // A pair that runs backwards counts nothing.
        QCOMPARE(MileageRules::summaryLine(MileageRules::entryOf(500, 400), false),
                 u"500 → 400 km  ·  0.0 km  ·  0.0 kg CO₂"_s);
        // The second month has equal readings and the third runs backwards, so both add nothing.
        // The 2019 month has a real distance but lies far outside the last twelve months, which
        // separates the two sums below.
        const MileageEntries entries{{"2025-01", MileageRules::entryOf(0, 1800)},
                                     {"2025-02", MileageRules::entryOf(10, 10)},
                                     {"2025-03", MileageRules::entryOf(20, 10)},
                                     {"2019-01", MileageRules::entryOf(0, 1000)}};
        // The tile counts every month, also those older than the last 12.
        QCOMPARE(MileageRules::totalCo2(entries), MileageRules::co2ForKm(1800) + MileageRules::co2ForKm(1000));
        // Counted from March 2025 the window runs from 2024-04 to 2025-03, so the 1000 km of 2019
        // drop out and 1800 km remain.
        QCOMPARE(MileageRules::co2OfMonths(entries, MileageRules::last12MonthKeys(QDate(2025, 3, 1))),
                 MileageRules::co2ForKm(1800));
    }

    // A key that is not a year and a month from 1 to 12 comes back unchanged, so the reader still
    // sees what was stored. A month without its leading zero is accepted.
    void formatMonth_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("March") << "2025-03" << "March 2025";
        QTest::newRow("one digit month") << "2025-3" << "March 2025";
        QTest::newRow("month 13") << "2025-13" << "2025-13";
        QTest::newRow("month 0") << "2025-00" << "2025-00";
        QTest::newRow("three parts") << "2025-03-01" << "2025-03-01";
        QTest::newRow("no month") << "2025" << "2025";
        QTest::newRow("empty") << "" << "";
    }
    void formatMonth()
    {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QCOMPARE(MileageRules::formatMonth(key), expected);
    }

    // One bad entry refuses the whole text, even when the months beside it are good. An empty
    // object is a valid cache with no months and must not be taken for a refusal.
    void cacheReading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("months");   // -1: refused as a whole
        QTest::newRow("two months") << R"({"2025-01":{"startKm":1.0,"endKm":2},"2025-02":{"startKm":3,"endKm":4.5}})" << 2;
        QTest::newRow("empty object") << "{}" << 0;
        QTest::newRow("one value without startKm") << R"({"2025-01":{"startKm":1,"endKm":2},"2025-02":{"endKm":4}})" << -1;
        // The cache is stricter than the server's answer: a number written as text is refused
        // here, while answerReading_data expects "100" to be accepted from the list.
        QTest::newRow("a reading as text") << R"({"2025-01":{"startKm":"1","endKm":2}})" << -1;
        QTest::newRow("a value that is no object") << R"({"2025-01":5})" << -1;
        QTest::newRow("a list") << "[]" << -1;
        QTest::newRow("no JSON") << "{" << -1;
    }
    void cacheReading()
    {
        QFETCH(QString, text);
        QFETCH(int, months);
        const std::optional<MileageEntries> entries = MileageRules::entriesFromCache(text);
        QCOMPARE(entries.has_value(), months >= 0);
        if (entries)
            QCOMPARE(entries->size(), months);
    }

    void cacheWritesFractions()
    {
        const MileageEntries entries{{"2025-01", MileageRules::entryOf(125000, 126800.25)}};
        // Whole readings keep their ".0" in the stored text. QJsonDocument would write 125000
        // without it, so the exact text is checked here and the round trip separately below.
        QCOMPARE(MileageRules::cacheText(entries), uR"({"2025-01":{"startKm":125000.0,"endKm":126800.25}})"_s);
        QCOMPARE(MileageRules::entriesFromCache(MileageRules::cacheText(entries)), entries);
    }

    // An empty expected map already stands for an accepted empty list, so a refusal needs its own
    // mark: the key "-", which is no month.
    void answerReading_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QVariantMap>("expected");   // month to end km; invalid: refused
        // Text readings are parsed, with spaces around them ignored: " 7 " becomes 7.0.
        QTest::newRow("numbers and numeric text")
            << listReply({month("2025-01", "100", 250.5), month("2025-02", 1, " 7 ")}) << QVariantMap{{"2025-01", 250.5}, {"2025-02", 7.0}};
        QTest::newRow("a later month replaces an earlier one")
            << listReply({month("2025-01", 1, 2), month("2025-01", 1, 9)}) << QVariantMap{{"2025-01", 9.0}};
        QTest::newRow("empty list") << listReply({}) << QVariantMap{};
        QTest::newRow("entries no list") << QJsonObject{{"success", true}, {"entries", "x"}} << QVariantMap{{"-", 0}};
        QTest::newRow("an element no object") << listReply({3}) << QVariantMap{{"-", 0}};
        QTest::newRow("a month key no text") << listReply({QJsonObject{{"month_key", 5}, {"start_km", 1}, {"end_km", 2}}})
                                            << QVariantMap{{"-", 0}};
        QTest::newRow("a reading that does not parse") << listReply({month("2025-01", "abc", 2)}) << QVariantMap{{"-", 0}};
        QTest::newRow("a missing reading") << listReply({QJsonObject{{"month_key", "2025-01"}, {"start_km", 1}}})
                                          << QVariantMap{{"-", 0}};
    }
    void answerReading()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QVariantMap, expected);
        QString why;
        const std::optional<MileageEntries> entries = MileageRules::entriesFromAnswer(answer, &why);
        if (expected.contains(u"-"_s)) {
            QVERIFY(!entries);
            // A refusal has to come with a reason, not just without a value.
            QVERIFY(!why.isEmpty());
            return;
        }
        QVERIFY(entries);
        // The months are compared as whole key lists first, so a surplus or missing month fails
        // here before the end readings are looked up one by one.
        QCOMPARE(entries->keys(), expected.keys());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(MileageRules::readingOf(entries->value(it.key()))->endKm, it.value().toDouble());
    }

    // The three months cover the three cases. 2025-01 is on both sides with a waiting save, so the
    // local end of 5 beats the server's 2. 2025-02 waits for removal and is dropped although the
    // server lists it. 2025-03 is known only locally and is added.
    void pendingOverServer()
    {
        const MileageEntries server{{"2025-01", MileageRules::entryOf(1, 2)}, {"2025-02", MileageRules::entryOf(3, 4)}};
        const MileageEntries local{{"2025-01", MileageRules::entryOf(1, 5)}, {"2025-03", MileageRules::entryOf(6, 7)}};
        const MileageRules::PendingMonths pending{{"2025-01", MileageRules::PendingSend::save},
                                                  {"2025-02", MileageRules::PendingSend::remove},
                                                  {"2025-03", MileageRules::PendingSend::save}};
        const MileageEntries merged = MileageRules::withPending(server, local, pending);
        QCOMPARE(merged.keys(), (QStringList{"2025-01", "2025-03"}));
        QCOMPARE(merged.value("2025-01"), local.value("2025-01"));
        QCOMPARE(MileageRules::pendingFromText(MileageRules::pendingText(pending)), pending);
        // Neither an unknown word nor a number counts as a waiting send, so nothing is left of
        // this text.
        QVERIFY(MileageRules::pendingFromText(uR"({"2025-01":"other","2025-02":3})"_s).isEmpty());
    }

    void fieldReading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");   // NaN: refused
        QTest::newRow("a comma as decimal mark") << "12,5" << 12.5;
        QTest::newRow("a point") << "125000.5" << 125000.5;
        QTest::newRow("both separators") << "1.234,5" << qQNaN();
        QTest::newRow("empty") << "" << qQNaN();
        QTest::newRow("letters") << "12km" << qQNaN();
    }
    void fieldReading()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        const std::optional<double> value = MileageRules::parseField(text);
        // NaN stands for a refusal in the rows. It compares unequal to everything, itself
        // included, so it is tested with qIsNaN and the value is compared only when there is one.
        QCOMPARE(value.has_value(), !qIsNaN(expected));
        if (value)
            QCOMPARE(*value, expected);
    }

    // --- the page's log against the backend ---

    void startReadsCacheThenServerReplacesIt()
    {
        // The cache has to be in place before the page is built, because the page reads it while
        // starting.
        fakes.preferences->setString(cacheKey, uR"({"2024-01":{"startKm":1.0,"endKm":2.0}})"_s);
        listAnswer = listReply({month("2025-01", "125000", 126800)});
        serveProfile();
        auto state = started();
        // The server's list is authoritative: the month held only here went.
        QCOMPARE(state->_mileageEntries.keys(), QStringList{"2025-01"});
        QCOMPARE(cached(), state->_mileageEntries);
        const QList<FakeRequest> gets = backend->requests("GET", u"/api/rovento/driver/dario/mileage"_s);
        // With nothing waiting, the start asks for the list exactly once.
        QCOMPARE(gets.size(), 1);
        QCOMPARE(gets.first().header("authorization"), QByteArray("Bearer tok-drv"));
    }

    // An empty list is a valid answer and not a failure: the cached month goes, and the cache is
    // rewritten as an empty map.
    void emptyListEmptiesTheMonths()
    {
        fakes.preferences->setString(cacheKey, uR"({"2024-01":{"startKm":1.0,"endKm":2.0}})"_s);
        serveProfile();
        auto state = started();
        QVERIFY(state->_mileageEntries.isEmpty());
        QCOMPARE(cached(), MileageEntries());
    }

    // The rows fail at different depths: the status, the success flag, the JSON itself, the type
    // of the list and a single reading. The outcome has to be the same for all of them.
    void badListsKeepTheCache_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("refused") << 500 << QByteArray(R"({"success":false})");
        QTest::newRow("success false") << 200 << QByteArray(R"({"success":false,"entries":[]})");
        QTest::newRow("malformed JSON") << 200 << QByteArray(R"({"success":true,"entries":[)");
        QTest::newRow("entries no list") << 200 << QByteArray(R"({"success":true,"entries":{}})");
        QTest::newRow("a reading that does not parse") << 200
                                                       << QByteArray(R"({"success":true,"entries":[{"month_key":"2025-01","start_km":"x","end_km":1}]})");
    }
    void badListsKeepTheCache()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        const QString stored = uR"({"2024-01":{"startKm":1.0,"endKm":2.0}})"_s;
        fakes.preferences->setString(cacheKey, stored);
        serveProfile();
        // This has to follow serveProfile(), which registers the same route; the test relies on
        // the later registration being the one that answers.
        backend->on("GET", "/api/rovento/driver/:key/mileage").replyRaw(status, body);
        auto state = started();
        QCOMPARE(state->_mileageEntries.keys(), QStringList{"2024-01"});
        // The stored text itself is compared here, where the line above looks at the months in
        // memory.
        QCOMPARE(fakes.preferences->string(cacheKey), stored);
    }

    void timedOutListKeepsTheCache()
    {
        fakes.clock->scale = 0.02;   // the 15 s limit passes in 300 ms
        const QString stored = uR"({"2024-01":{"startKm":1.0,"endKm":2.0}})"_s;
        fakes.preferences->setString(cacheKey, stored);
        // serveProfile() is not used here because it would answer the list. started() still comes
        // to an end, since the load count drops to zero once the time limit gives up on this
        // request.
        backend->on("GET", "/api/rovento/driver/:key/mileage").noAnswer();
        backend->on("GET", "/api/rovento/profile/:username")
            .reply(200, QJsonObject{{"success", true}, {"user", QJsonObject{{"id", 2}, {"username", "dario"}}}});
        backend->on("GET", "/api/reviews/driver/:id").reply(404, QJsonObject{});
        backend->on("GET", "/api/rovento/driver/:id/earnings").reply(404, QJsonObject{});
        auto state = started();
        QCOMPARE(state->_mileageEntries.keys(), QStringList{"2024-01"});
        QCOMPARE(fakes.preferences->string(cacheKey), stored);
    }

    void saveSendsTheMonth()
    {
        serveProfile();
        auto state = started();
        finish(state->part<DriverMileageLog>()._saveMileageEntry(u"2025-03"_s, 125000, 126800.5));
        const QList<FakeRequest> posts = backend->requests("POST", u"/api/rovento/driver/dario/mileage"_s);
        QCOMPARE(posts.size(), 1);
        // The order counts too. A QJsonObject would list these keys alphabetically, as endKm,
        // monthKey, startKm, so this checks the body as it was sent.
        QCOMPARE(posts.first().jsonKeys(), (QStringList{"monthKey", "startKm", "endKm"}));
        QCOMPARE(posts.first().jsonObject().value("monthKey"), QJsonValue("2025-03"));
        QCOMPARE(posts.first().jsonObject().value("endKm").toDouble(), 126800.5);
        QCOMPARE(posts.first().header("content-type"), QByteArray("application/json"));
        QCOMPARE(state->_mileageEntries.keys(), QStringList{"2025-03"});
        QCOMPARE(cached(), state->_mileageEntries);
        QVERIFY(state->part<DriverMileageLog>().pending().isEmpty());
    }

    // A refused send then a list without the month: the month stays, and goes out again
    // before the next list.
    void failedSaveIsNotLostToTheNextList()
    {
        serveProfile();
        auto state = started();
        // Changed after the start, so the page has its key and a first list before the save is
        // refused.
        sendStatus = 500;
        finish(state->part<DriverMileageLog>()._saveMileageEntry(u"2025-03"_s, 100, 200));
        QCOMPARE(state->part<DriverMileageLog>().pending().keys(), QStringList{"2025-03"});

        listAnswer = listReply({month("2025-01", 1, 2)});
        finish(state->_loadMileageEntries());
        QCOMPARE(state->_mileageEntries.keys(), (QStringList{"2025-01", "2025-03"}));
        QCOMPARE(cached(), state->_mileageEntries);
        // One send from the save itself and one retry made by the load. The retry is refused as
        // well, so the month is laid over the server's list once more.
        QCOMPARE(backend->requests("POST", u"/api/rovento/driver/dario/mileage"_s).size(), 2);

        // The backend takes it: the next list is the server's alone.
        sendStatus = 200;
        // Cleared so that the first recorded request is the first one of the coming load.
        backend->clearRequests();
        finish(state->_loadMileageEntries());
        const QList<FakeRequest> sent = backend->requests();
        QVERIFY(sent.size() >= 2);
        // The waiting month went out before the list was asked for.
        QCOMPARE(sent.at(0).method, QByteArray("POST"));
        QCOMPARE(sent.at(1).method, QByteArray("GET"));
        QVERIFY(state->part<DriverMileageLog>().pending().isEmpty());
        // The months look the same as before, but 2025-03 now comes from the server: the handler
        // filed it when it took the send, ahead of the list request.
        QCOMPARE(state->_mileageEntries.keys(), (QStringList{"2025-01", "2025-03"}));
    }

    // A page made anew (the next visit) still knows what waits.
    void waitingMonthOutlivesThePage()
    {
        serveProfile();
        sendStatus = 503;
        {
            // The inner scope destroys the first page, so the second can learn of the waiting
            // month only from what was stored.
            auto state = started();
            finish(state->part<DriverMileageLog>()._saveMileageEntry(u"2025-03"_s, 100, 200));
        }
        settle();
        sendStatus = 200;
        // started() waits for a list request, and one left from the first page would satisfy it
        // too early. Clearing also makes the count of sends below belong to the second page alone.
        backend->clearRequests();
        auto state = started();
        QCOMPARE(backend->requests("POST", u"/api/rovento/driver/dario/mileage"_s).size(), 1);
        QCOMPARE(state->_mileageEntries.keys(), QStringList{"2025-03"});
    }

    void failedRemovalStaysRemoved()
    {
        listAnswer = listReply({month("2025-01", 1, 2), month("2025-02", 3, 4)});
        serveProfile();
        auto state = started();
        sendStatus = 500;
        finish(state->part<DriverMileageLog>()._deleteMileageEntry(u"2025-02"_s));
        QCOMPARE(backend->requests("DELETE", u"/api/rovento/driver/dario/mileage/2025-02"_s).size(), 1);
        QCOMPARE(state->_mileageEntries.keys(), QStringList{"2025-01"});
        // The load sends the removal again, is refused again, and then gets a list that still
        // holds 2025-02. The waiting removal has to keep that month hidden.
        finish(state->_loadMileageEntries());
        QCOMPARE(state->_mileageEntries.keys(), QStringList{"2025-01"});
        QCOMPARE(backend->requests("DELETE", u"/api/rovento/driver/dario/mileage/2025-02"_s).size(), 2);
    }

    void withoutKeyNothingIsSent()
    {
        // No profile to be had: the fallback data holds no id of any kind.
        backend->on("GET", "/api/rovento/profile/:username").reply(500, QJsonObject{});
        backend->on("GET", "/api/reviews/driver/:id").reply(404, QJsonObject{});
        // Built by hand because started() waits for a list request, and this test expects none.
        RoventoAccountPageState state;
        QVERIFY(waitUntil([&] { return !state._isLoading; }));
        settle();
        QVERIFY(!state.part<DriverMileageLog>()._driverIdForMileage());
        // A save without a key still changes the months and the cache on the device. The removal
        // after it names a month that was not there and leaves the saved one alone.
        finish(state.part<DriverMileageLog>()._saveMileageEntry(u"2025-03"_s, 1, 2));
        finish(state.part<DriverMileageLog>()._deleteMileageEntry(u"2025-01"_s));
        settle();
        for (const FakeRequest &request : backend->requests())
            QVERIFY2(!request.path.contains(u"/mileage"_s), qPrintable(request.path));
        QCOMPARE(state._mileageEntries.keys(), QStringList{"2025-03"});
        QCOMPARE(cached(), state._mileageEntries);
    }

    void keyIsEncodedInThePath()
    {
        // A slash would add a path segment and a question mark would start a query, so both must
        // be escaped. The stored preference still says "dario", so this also shows that the key is
        // taken from the profile.
        backend->on("GET", "/api/rovento/profile/:username")
            .reply(200, QJsonObject{{"success", true}, {"user", QJsonObject{{"id", 2}, {"username", "a/b?c"}}}});
        backend->on("GET", "/api/reviews/driver/:id").reply(404, QJsonObject{});
        backend->on("GET", "/api/rovento/driver/:id/earnings").reply(404, QJsonObject{});
        backend->on("GET", "/api/rovento/driver/:key/mileage").reply(200, listReply({}));
        RoventoAccountPageState state;
        // The recorded path is in decoded form, which is why the request is found under "a/b?c".
        // The encoding itself is visible only in rawPath.
        QVERIFY(waitUntil([&] { return !backend->requests("GET", u"/api/rovento/driver/a/b?c/mileage"_s).isEmpty(); }));
        settle();
        QCOMPARE(backend->requests("GET", u"/api/rovento/driver/a/b?c/mileage"_s).first().rawPath,
                 QByteArray("/api/rovento/driver/a%2Fb%3Fc/mileage"));
    }
};

// The class with Q_OBJECT is declared in this source file, so its generated moc code has to be
// included after it.
QTEST_MAIN(TestDriverMileage)
#include "tst_driver_mileage.moc"
