// The group chat sheet of the account page: its header facts from the record, the load (the
// request, ids compared as text, the sender fallback, every failure keeping the list and ending
// the spinner), sending (blank text, the body, the "(You)" fallback, a refused send that keeps
// its entry, a load that answers after a send), and the sheet's list that builds only the
// rows in view, with avatar, name and time by run.
#include "config/api_config.h"
#include "modules/rovento/groups/group_chat_sheet_state.h"
#include "modules/rovento/pages/driver_group_chat_sheet.h"
#include "shared/messages/selectable_message_text.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/velkaro_row_pool.h"
#include "shared/widgets/velkaro_text.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/task_result.h"

#include <QJsonArray>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The sender id is a QJsonValue so a test can send it as a number or as text. An empty name leaves
// the key out altogether, which is how the sender fallback is reached.
QJsonObject chatMessage(const QJsonValue &senderId, const QString &name, const QString &text)
{
    QJsonObject message{{"sender_id", senderId}, {"message_text", text}, {"created_at", "2026-03-12T10:00:00Z"}};
    if (!name.isEmpty())
        message.insert(u"sender_name"_s, name);
    return message;
}

} // namespace

// Most tests drive a GroupChatSheetState directly, running its coroutines to their end with
// finish() and then checking the messages and the requests the fake server recorded. The last ones
// show a real sheet and wait for its own load, then inspect the rows that exist. Routes must be in
// place before a load or a sheet starts.
class TestDriverGroupChat : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;

    // Wraps plain values in the shared record that the state and the sheet take as the driver's
    // account data.
    DriverAccountData data(const QJsonObject &values) { return std::make_shared<DriverAccountDataRecord>(values); }

private slots:
    // Order matters: the fake platform comes first, as the token is put into its store, and the
    // server must exist before its origin can become the base URL. The token stored here is the
    // one expected later in the Authorization header.
    void init()
    {
        fakes = FakePlatform::install();
        fakes.clock->scale = 1.0;
        AppSettings::instance().resetForTesting();
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-drv"_s);
    }
    void cleanup()
    {
        // The test's state or sheet is already destroyed when this runs, but a request may outlive
        // it. The static counter covers those, and the server stays up until they have ended.
        QVERIFY(waitUntil([] { return GroupChatSheetState::requestsInFlight() == 0; }));
        backend.reset();
    }

    void headerFacts_data()
    {
        QTest::addColumn<QJsonObject>("group");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("members");
        QTest::newRow("all given") << QJsonObject{{"groupId", "g"}, {"name", "Crew"}, {"memberCount", 5}} << "g" << "Crew" << qint64(5);
        // Without `memberCount` the length of the member list is used, here 3. With neither, the
        // count is 0.
        QTest::newRow("members listed") << QJsonObject{{"members", QJsonArray{QJsonObject{}, QJsonObject{}, QJsonObject{}}}} << ""
                                        << "Unnamed Group" << qint64(3);
        QTest::newRow("nothing") << QJsonObject{} << "" << "Unnamed Group" << qint64(0);
    }
    void headerFacts()
    {
        QFETCH(QJsonObject, group);
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(qint64, members);
        GroupChatSheetState state(group, data({}));
        QCOMPARE(state.groupId, id);
        QCOMPARE(state.groupName, name);
        QCOMPARE(state.memberCount, members);
    }

    void loadReadsTheMessages()
    {
        // The driver's id is the text "2". The number 2 and the text "2" must both count as his
        // own, which holds only if ids are compared as text.
        backend->on("GET", "/api/group-messages/:id")
            .reply(200, QJsonObject{{"messages", QJsonArray{chatMessage(2, "Dario", "mine"), chatMessage("7", "", "theirs"),
                                                            chatMessage("2", "Dario", "mine as text")}}});
        GroupChatSheetState state(QJsonObject{{"groupId", "g-7"}}, data({{"id", "2"}}));
        // Loading is true from construction, before any request, so a sheet starts with its
        // spinner and not with the empty state.
        QVERIFY(state.isLoading);
        finish(state.loadMessages());
        QCOMPARE(backend->requests().first().path, u"/api/group-messages/g-7"_s);
        QCOMPARE(backend->requests().first().header("Authorization"), QByteArray("Bearer tok-drv"));
        QVERIFY(!state.isLoading);
        QCOMPARE(state.messages.size(), 3);
        QVERIFY(state.messages.at(0).isMe);
        QVERIFY(!state.messages.at(1).isMe);
        // The second message came without a sender name.
        QCOMPARE(state.messages.at(1).sender, u"User"_s);
        QVERIFY(state.messages.at(2).isMe);
        QCOMPARE(state.messages.at(0).timestamp, std::optional<QString>(u"2026-03-12T10:00:00Z"_s));
    }

    void aFailedLoadKeepsTheList_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The body could be read as one message, so only the status can make this load fail.
        QTest::newRow("404") << 404 << QByteArray(R"({"messages":[{"message_text":"x"}]})");
        QTest::newRow("not JSON") << 200 << QByteArray("<html>");
        QTest::newRow("messages no list") << 200 << QByteArray(R"({"messages":{}})");
        // One bad element refuses the whole answer; the good message before it is not kept either.
        QTest::newRow("an element no object") << 200 << QByteArray(R"({"messages":[{"message_text":"x"},1]})");
    }
    void aFailedLoadKeepsTheList()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        backend->on("GET", "/api/group-messages/:id").replyRaw(status, body);
        GroupChatSheetState state(QJsonObject{{"groupId", "g"}}, data({{"userId", "dario"}}));
        finish(state.loadMessages());
        // A failed load is not tried again on its own, so exactly one request is recorded.
        QCOMPARE(backend->requests().size(), 1);
        QVERIFY(!state.isLoading);
        // The list was empty before the load and must still be; an "x" here would mean that part
        // of a refused answer got through.
        QVERIFY(state.messages.isEmpty());
    }

    // No id, no request: the HTTP layer refuses a path with an empty segment; the sheet then
    // shows its empty state.
    void aGroupWithoutIdLoadsNothing()
    {
        GroupChatSheetState state(QJsonObject{{"name", "Crew"}}, data({{"userId", "dario"}}));
        finish(state.loadMessages());
        QVERIFY(backend->requests().isEmpty());
        // The spinner has to end even though nothing was sent, or the sheet would stay on it for
        // good.
        QVERIFY(!state.isLoading);
        QVERIFY(state.messages.isEmpty());
        QCOMPARE(state.sendBody(u"x"_s).toObject().value("groupId"_L1).toString(), QString());
    }

    void sending()
    {
        // The server refuses each send in this test, so everything checked below holds for a send
        // that failed.
        backend->on("POST", "/api/group-messages/send").reply(500, QJsonObject{{"error", "down"}});
        fakes.clock->current = QDateTime(QDate(2026, 3, 12), QTime(11, 0, 5, 250));
        GroupChatSheetState state(QJsonObject{{"groupId", 7}}, data({{"userId", "dario"}}));
        // No load runs here, so the flag that is set at construction is cleared by hand.
        state.isLoading = false;
        QSignalSpy appended(&state, &GroupChatSheetState::appended);
        // Only spaces: nothing is left after trimming, so there is neither an entry nor a request.
        finish(state.send(u"   "_s));
        QVERIFY(state.messages.isEmpty());
        QVERIFY(backend->requests().isEmpty());
        finish(state.send(u"  On my way  "_s));
        // One signal for two calls to send(): the blank one did not announce an entry.
        QCOMPARE(appended.count(), 1);
        // The entry stays although the server answered 500.
        QCOMPARE(state.messages.size(), 1);
        QCOMPARE(state.messages.first().text, u"On my way"_s);
        QVERIFY(state.messages.first().isMe);
        QCOMPARE(state.messages.first().sender, u"(You)"_s);
        // The time is taken from the fake clock and written without a zone, with a space and three
        // digits of milliseconds.
        QCOMPARE(state.messages.first().timestamp, std::optional<QString>(u"2026-03-12 11:00:05.250"_s));
        const FakeRequest request = backend->requests().first();
        // The list comparison covers the order of the keys as well as their names.
        QCOMPARE(request.jsonKeys(), (QStringList{u"groupId"_s, u"userId"_s, u"message"_s, u"senderName"_s}));
        // The group id was given as the number 7 and goes out as text.
        QCOMPARE(request.jsonObject().value("groupId"_L1).toString(), u"7"_s);
        QCOMPARE(request.jsonObject().value("message"_L1).toString(), u"On my way"_s);
        QCOMPARE(request.jsonObject().value("senderName"_L1).toString(), u"(You)"_s);
    }

    // A send while the load runs: the load's answer does not drop it, unless it holds it.
    void aLoadAfterASendKeepsTheSentEntry_data()
    {
        QTest::addColumn<bool>("answerHoldsIt");
        QTest::newRow("answer lacks it") << false;
        QTest::newRow("answer holds it") << true;
    }
    void aLoadAfterASendKeepsTheSentEntry()
    {
        QFETCH(bool, answerHoldsIt);
        QJsonArray answer{chatMessage("ana", "Ana", "hello")};
        if (answerHoldsIt)
            answer.append(chatMessage("dario", "Dario", "hi"));
        // The delay holds the load's answer back so that the send below can finish first. Without
        // it the two could end in either order and the case would not be tested reliably.
        backend->on("GET", "/api/group-messages/:id").delay(150ms).reply(200, QJsonObject{{"messages", answer}});
        backend->on("POST", "/api/group-messages/send").reply(200, QJsonObject{{"success", true}});
        GroupChatSheetState state(QJsonObject{{"groupId", "g"}}, data({{"userId", "dario"}, {"firstName", "Dario"}}));
        // A QCoro task starts running when it is called, so the request is already under way here.
        // The task is kept and finished only after the send.
        QCoro::Task<void> loading = state.loadMessages();
        finish(state.send(u"hi"_s));
        finish(std::move(loading));
        // Two messages in both rows. When the answer lacks "hi", the sent entry is put after the
        // loaded ones; when it holds it, a count of 3 would mean that it was shown twice.
        QCOMPARE(state.messages.size(), 2);
        QCOMPARE(state.messages.first().text, u"hello"_s);
        QCOMPARE(state.messages.last().text, u"hi"_s);
    }

    void theListBuildsRowsByRun()
    {
        // Three runs: two messages from p, one from q without a name, and one from the driver
        // himself.
        QJsonArray answer{chatMessage("p", "Pia", "A"), chatMessage("p", "Pia", "B"), chatMessage("q", "", "C"),
                          chatMessage("dario", "Dario", "D")};
        backend->on("GET", "/api/group-messages/:id").reply(200, QJsonObject{{"messages", answer}});
        // Five minutes after the time chatMessage() gives each message, which makes the label
        // "5m".
        fakes.clock->current = QDateTime(QDate(2026, 3, 12), QTime(10, 5), QTimeZone::utc());
        DriverGroupChatSheet sheet(nullptr, QJsonObject{{"groupId", "g"}, {"name", "Crew"}}, data({{"userId", "dario"}}), true);
        sheet.resize(400, 700);
        sheet.show();
        QVERIFY(waitUntil([&] { return !sheet.state()->isLoading; }));
        QVERIFY(waitUntil([&] { return sheet.messageRows()->liveRows().size() == 4; }));
        QList<DriverGroupChatEntryRow *> rows;
        // The pool hands out plain widgets. The cast gives null for a row of another kind, so the
        // check below must pass before the rows are used.
        for (QWidget *row : sheet.messageRows()->liveRows())
            rows.append(qobject_cast<DriverGroupChatEntryRow *>(row));
        QVERIFY(!rows.contains(nullptr));
        // Packs three facts into one text: "a" for an avatar, "n" for a name, "t" for a time, and
        // "-" where one is missing.
        const auto shows = [](const DriverGroupChatEntryRow *row) {
            return QString(row->avatarLetter().isEmpty() ? u"-"_s : u"a"_s) + (row->senderName().isEmpty() ? u"-"_s : u"n"_s)
                   + (row->timeLabel().isEmpty() ? u"-"_s : u"t"_s);
        };
        // The first row of a run carries avatar and name, the last one the time. So p's two rows
        // give "an-" and "--t", and q's single row, being both first and last, gives "ant".
        QCOMPARE(shows(rows.at(0)), u"an-"_s);
        QCOMPARE(rows.at(0)->avatarLetter(), u"P"_s);
        QCOMPARE(shows(rows.at(1)), u"--t"_s);
        QCOMPARE(shows(rows.at(2)), u"ant"_s);
        QCOMPARE(rows.at(2)->senderName(), u"User"_s);
        // The driver's own row shows neither avatar nor name, even at the start of its run.
        QCOMPARE(shows(rows.at(3)), u"--t"_s);
        QCOMPARE(rows.at(3)->objectName(), u"ownChatEntry"_s);
        QCOMPARE(rows.at(3)->timeLabel(), u"5m"_s);
        QCOMPARE(rows.at(3)->text(), u"D"_s);
        // Members' bubbles start after the avatar column, the driver's own end at the edge.
        QCOMPARE(rows.at(1)->bubbleRect().left(), 42);
        // QRect::right() is the last column inside the rectangle, hence the -1 for a bubble that
        // touches the edge.
        QCOMPARE(rows.at(3)->bubbleRect().right(), rows.at(3)->width() - 1);
    }

    // A long message wraps inside its bubble (at most 72 % of the window) and its row grows to
    // hold it; a short one keeps a bubble as wide as its text.
    void aLongMessageWrapsInsideItsBubble()
    {
        const QString longText = u"Road works on the ring road, take the river side and mind the lorries at the bridge "_s.repeated(4);
        QJsonArray answer{chatMessage("p", "Pia", "ok"), chatMessage("q", "Quinn", longText)};
        backend->on("GET", "/api/group-messages/:id").reply(200, QJsonObject{{"messages", answer}});
        DriverGroupChatSheet sheet(nullptr, QJsonObject{{"groupId", "g"}}, data({{"userId", "dario"}}), true);
        sheet.resize(400, 700);
        sheet.show();
        QVERIFY(waitUntil([&] { return sheet.messageRows()->liveRows().size() == 2; }));
        const auto *shortRow = qobject_cast<DriverGroupChatEntryRow *>(sheet.messageRows()->liveRows().at(0));
        const auto *longRow = qobject_cast<DriverGroupChatEntryRow *>(sheet.messageRows()->liveRows().at(1));
        QVERIFY(shortRow && longRow);
        QVERIFY(shortRow->bubbleRect().width() < 100);
        // At a window width of 400 the limit is 288 pixels.
        QVERIFY(longRow->bubbleRect().width() <= int(sheet.window()->width() * 0.72));
        QVERIFY(longRow->bubbleRect().right() < longRow->width());
        QVERIFY(longRow->height() > 3 * shortRow->bubbleRect().height());
        // The row has exactly the height it asks for at its present width. A height left over from
        // another width would cut the text off or leave a gap.
        QCOMPARE(longRow->height(), longRow->heightForWidth(longRow->width()));
        // The text sits inside its bubble, whole, and is the piece a reader selects and copies.
        for (const DriverGroupChatEntryRow *row : {shortRow, longRow}) {
            const SelectableMessageText *text = row->textView();
            QVERIFY(row->bubbleRect().contains(text->geometry()));
            // The same check for the text itself: lying inside the bubble would not show that its
            // last lines are missing.
            QCOMPARE(text->height(), text->heightForWidth(text->width()));
        }
        SelectableMessageText *text = longRow->textView();
        QCOMPARE(text->accessibleName(), longText);
        // A double click selects the word under it; the point lies just inside the top left
        // corner, on the first word.
        QTest::mouseDClick(text, Qt::LeftButton, {}, QPoint(3, 6));
        QCOMPARE(text->selectedText(), u"Road"_s);
    }

    void onlyTheRowsInViewExist()
    {
        QJsonArray answer;
        // Every third message is the driver's own, so runs are short and both kinds of row occur.
        // The last index, 399, is divisible by 3 and thus his.
        for (int i = 0; i < 400; ++i)
            answer.append(chatMessage(i % 3 == 0 ? "dario" : "ana", i % 3 == 0 ? "Dario" : "Ana", u"message "_s + QString::number(i)));
        backend->on("GET", "/api/group-messages/:id").reply(200, QJsonObject{{"messages", answer}});
        DriverGroupChatSheet sheet(nullptr, QJsonObject{{"groupId", "g"}}, data({{"userId", "dario"}}), false);
        sheet.resize(400, 700);
        sheet.show();
        // Rows may be built after the load has ended, so both are awaited; an empty list would
        // pass the upper bound below without proving anything.
        QVERIFY(waitUntil([&] { return !sheet.state()->isLoading && !sheet.messageRows()->liveRows().isEmpty(); }));
        // A loose bound: how many rows fit depends on their height, but it has to be far from 400.
        QVERIFY(sheet.messageRows()->liveRows().size() < 60);
        // Bottom-anchored: the newest message is among them.
        QVERIFY(sheet.messageRows()->liveIndexes().contains(399));
    }

    void aLoadOf404ShowsTheEmptyState()
    {
        backend->on("GET", "/api/group-messages/:id").reply(404, QJsonObject{});
        DriverGroupChatSheet sheet(nullptr, QJsonObject{{"groupId", "g"}}, data({{"userId", "dario"}}), true);
        sheet.show();
        QVERIFY(waitUntil([&] { return !sheet.state()->isLoading; }));
        QWidget *empty = sheet.findChild<QWidget *>(u"chatEmpty"_s);
        // isVisible() is true only when the parents are shown too, so this also needs the show()
        // above.
        QVERIFY(empty && empty->isVisible());
    }
};

QTEST_MAIN(TestDriverGroupChat)
#include "tst_driver_group_chat.moc"
