// The order chat: message times against a fixed clock in a zone that is not UTC (zoned texts,
// local texts and epoch milliseconds), the sides of the bubbles, the fetch (the request sent,
// the list shown, refusals, malformed JSON, an element that is no object and a time-out all
// showing "No messages yet"), the send (its body, a stored message clearing the field, a
// refused one keeping the text, blanks sending nothing, two taps sending once), no fetch on a
// resize, selecting and copying a message in the painted rows, and a sheet closed while its
// requests run.
#include "config/api_config.h"
#include "modules/rovento/orders/order_chat_state.h"
#include "modules/rovento/orders/order_details_rules.h"
#include "modules/rovento/orders/orders_page_state.h"
#include "modules/rovento/pages/driver_order_chat_sheet.h"
#include "shared/services/app_settings.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/task_result.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QListView>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <ctime>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// 16 December 2026, 12:00 in New York (17:00 UTC).
const QDateTime chatNow = QDateTime(QDate(2026, 12, 16), QTime(17, 0), Qt::UTC);

// The body of a successful fetch. An empty array gives a chat that loaded well but holds no
// messages.
QJsonObject chatAnswer(const QJsonArray &messages)
{
    return {{"success", true}, {"messages", messages}};
}

} // namespace

// The tests climb from the pure rules (times, sides, record parsing) to OrderChatState on its own
// and then to the whole sheet over it. A chat state works on behalf of the orders page, which is
// why init builds a page for every test. The fake server answers the fetch and the send, and the
// fake clock holds the moment that message ages are measured from. What the sheet shows is read
// through shownPage: 0 while the fetch runs, 1 for the list, 2 when there is nothing to show.
class TestDriverOrderChat : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;
    std::unique_ptr<RoventoOrdersPageState> page;

    // Builds a new record on each call. The number 7104 comes back in the sheet's subtitle, in the
    // path of the fetch and in the body of the send.
    DriverOrderRef chatOrder() const
    {
        return std::make_shared<DriverOrderRecord>(QJsonObject{{"id", 7104}, {"username", "lina.k"}});
    }

private slots:
    void initTestCase()
    {
        // Set once before any test converts to local time; tzset makes the C library read the
        // variable again. chatNow is built earlier than this, but it is in UTC and so does not
        // depend on the zone.
        qputenv("TZ", "America/New_York");
        tzset();
    }
    void init()
    {
        fakes = FakePlatform::install();
        fakes.clock->scale = 1.0;
        // In the zone set above this reads 12:00, five hours behind the 17:00 of chatNow.
        fakes.clock->current = chatNow.toLocalTime();
        // The settings are one shared instance that outlives a test, so a date format chosen
        // elsewhere would otherwise carry over into the expected texts.
        AppSettings::instance().resetForTesting();
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        // Each test has a new server with an origin of its own, so the address is set again every
        // time, and after the reset, which would otherwise undo it.
        ApiConfig::setBaseUrlForTesting(backend->origin());
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-drv"_s);
        fakes.preferences->setString(u"driver_id"_s, u"2"_s);
        // Registered before the page is built, so that a load of acceptances by the page finds an
        // answer.
        backend->on("GET", "/api/rovento/driver-acceptances/:id").reply(200, QJsonObject{{"success", true}, {"acceptances", QJsonArray{}}});
        page = std::make_unique<RoventoOrdersPageState>();
    }
    void cleanup()
    {
        // The page goes first, then its server, and only then does the wait run: the counter is
        // static and still covers requests whose page is gone. Without the wait they would run on
        // into the next test.
        page.reset();
        backend.reset();
        QVERIFY(waitUntil([] { return RoventoOrdersPageState::loadsInFlight() == 0; }));
    }

    void times_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("shown");
        // Gives a UTC text that many seconds before the fixed noon. A negative number lies ahead:
        // zoned(-3600) is 18:00 UTC, an hour in the future.
        const auto zoned = [](qint64 secondsAgo) { return QJsonValue(chatNow.addSecs(-secondsAgo).toString(Qt::ISODate)); };
        QTest::newRow("30 s") << zoned(30) << "Just now";
        QTest::newRow("future") << zoned(-3600) << "Just now";
        QTest::newRow("59 min") << zoned(59 * 60) << "59m ago";
        // Ages are cut down to whole units and not rounded: 119 minutes is one full hour, 23 h 59
        // stays 23 hours and 47 hours is one full day.
        QTest::newRow("119 min") << zoned(119 * 60) << "1h ago";
        QTest::newRow("23 h 59") << zoned(23 * 3600 + 59 * 60) << "23h ago";
        QTest::newRow("47 h") << zoned(47 * 3600) << "1d ago";
        QTest::newRow("6 days") << zoned(6 * 86400) << "6d ago";
        // Local text without a zone: 11:55 in New York is 5 minutes before noon there.
        QTest::newRow("local text") << QJsonValue(u"2026-12-16T11:55:00"_s) << "5m ago";
        // 18:50 at +02:00 is 16:50 UTC, ten minutes before 17:00. Ignoring the offset would put it
        // in the future and show "Just now".
        QTest::newRow("offset text") << QJsonValue(u"2026-12-16T18:50:00+02:00"_s) << "10m ago";
        // 7200 seconds make two hours. The value is passed as a double, the form in which JSON
        // numbers arrive.
        QTest::newRow("epoch ms") << QJsonValue(double(chatNow.addSecs(-7200).toMSecsSinceEpoch())) << "2h ago";
        // A value that cannot be read as a time gives an empty text, so the bubble goes without a
        // time and the message is still shown.
        QTest::newRow("not a date") << QJsonValue(u"yesterday"_s) << "";
        QTest::newRow("object") << QJsonValue(QJsonObject{}) << "";
    }
    void times()
    {
        QFETCH(QJsonValue, value);
        QTEST(OrderDetailsRules::formatMessageTime(value, fakes.clock->now()), "shown");
    }

    // At fifteen days the age gives way to a date. 02:30 UTC less five hours is 21:30 the evening
    // before, and the expected text goes through formatDate as well, so the test holds whatever
    // date format the settings use.
    void oldTimeShowsLocalDate()
    {
        // 02:30 UTC on 1 December is still 30 November in New York.
        const QString shown = OrderDetailsRules::formatMessageTime(QJsonValue(u"2026-12-01T02:30:00Z"_s), fakes.clock->now());
        QCOMPARE(shown, AppSettings::instance().formatDate(QDateTime(QDate(2026, 11, 30), QTime(21, 30))));
    }

    void sidesAndText_data()
    {
        QTest::addColumn<QJsonObject>("message");
        QTest::addColumn<bool>("own");
        QTest::addColumn<QString>("text");
        QTest::newRow("driver") << QJsonObject{{"sender_type", "driver"}, {"message", "on my way"}} << true << "on my way";
        // The text may come under message or message_text. Only the sender type "driver" is the
        // own side here; the seller, and a message without a sender, stand on the other.
        QTest::newRow("seller") << QJsonObject{{"sender_type", "ravevidi"}, {"message_text", "ready"}} << false << "ready";
        QTest::newRow("none") << QJsonObject{} << false << "";
    }
    void sidesAndText()
    {
        QFETCH(QJsonObject, message);
        const MessageRecord record = MessageRecord::fromJson(message);
        QTEST(OrderDetailsRules::isOwnMessage(record), "own");
        QTEST(record.text, "text");
    }

    void timestampKey()
    {
        // created_at wins over timestamp when both are there, and timestamp steps in when it is
        // missing.
        QCOMPARE(MessageRecord::fromJson({{"created_at", "A"}, {"timestamp", 5}}).timestamp, QJsonValue(u"A"_s));
        QCOMPARE(MessageRecord::fromJson({{"timestamp", 5}}).timestamp, QJsonValue(5));
        // A value that can be no time, such as an array, is dropped to null while parsing.
        QVERIFY(MessageRecord::fromJson({{"timestamp", QJsonArray{}}}).timestamp.isNull());
        // Epoch milliseconds do not fit in 32 bits; a round trip through toJson must bring the
        // same number back.
        const MessageRecord record = MessageRecord::fromJson({{"timestamp", 1765800000000.0}});
        QCOMPARE(MessageRecord::fromJson(record.toJson()), record);
    }

    void sheetShowsMessages()
    {
        // The second message has no time at all and must still get its row.
        backend->on("GET", "/api/messages/order/:id").reply(
            200, chatAnswer({QJsonObject{{"sender_type", "ravevidi"}, {"message", "ready"}, {"created_at", chatNow.toString(Qt::ISODate)}},
                             QJsonObject{{"sender_type", "driver"}, {"message", "coming"}}}));
        auto *chat = new OrderChatState(page.get(), chatOrder(), u"@lina.k"_s, u"customer"_s);
        QCOMPARE(chat->title(), u"Chat with @lina.k"_s);
        QCOMPARE(chat->subtitle(), u"Order #7104"_s);
        DriverOrderChatSheet sheet(chat, true);
        sheet.resize(400, 600);
        // Checked before the event loop has run, so the answer cannot have come in yet and the
        // sheet must still be on its loading page.
        QCOMPARE(sheet.shownPage(), 0);
        QVERIFY(waitUntil([&] { return sheet.shownPage() == 1; }));
        QCOMPARE(sheet.messageModel()->rowCount(), 2);
        // The user role tells whether a message is the driver's own, which is the case for the
        // second row.
        QCOMPARE(sheet.messageModel()->data(sheet.messageModel()->index(1), Qt::UserRole).toBool(), true);
        const QList<FakeRequest> sent = backend->requests("GET", u"/api/messages/order/7104"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().header("authorization"), QByteArray("Bearer tok-drv"));
        // Laying the rows out again asks for nothing.
        sheet.show();
        sheet.resize(500, 700);
        // Lets the show and resize events run, so that a fetch hung on the layout would have
        // started before the count.
        QCoreApplication::processEvents();
        QCOMPARE(backend->requests("GET", u"/api/messages/order/7104"_s).size(), 1);
    }

    // The painted rows select as every chat's text does: a drag over a message selects what it
    // passes, Ctrl+C copies it, a drag in another message moves the selection there, and a press
    // beside the texts clears it.
    void aMessageTextSelectsAndCopies()
    {
        backend->on("GET", "/api/messages/order/:id").reply(
            200, chatAnswer({QJsonObject{{"sender_type", "ravevidi"}, {"message", "Pallets at dock 4 today"}},
                             QJsonObject{{"sender_type", "driver"}, {"message", "On my way"}}}));
        DriverOrderChatSheet sheet(new OrderChatState(page.get(), chatOrder(), u"@lina.k"_s, u"customer"_s), true);
        sheet.resize(400, 600);
        sheet.show();
        sheet.activateWindow();
        // Without an active window the list cannot hold the focus that is checked before the copy.
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        QVERIFY(waitUntil([&] { return sheet.shownPage() == 1; }));
        QListView *list = sheet.messageList();
        auto *delegate = qobject_cast<OrderChatDelegate *>(list->itemDelegate());
        QVERIFY(delegate);
        // Where character `at` of row `row` stands in the view.
        const auto pointOf = [&](int row, int at) {
            // The rows are painted and have no widgets of their own, so the place of a text is
            // asked of the delegate. Its rectangle is relative to the row and is shifted by the
            // row's corner in the view.
            const QRectF text = delegate->cachedGeometry(*sheet.messageModel(), row, list->width() - 8, list)
                                    .text.translated(list->visualRect(sheet.messageModel()->index(row)).topLeft());
            const QString content = sheet.messageModel()->messageAt(row).text;
            // Measured with the font of the message layout itself; any other font would put the
            // points on the wrong characters.
            const QFontMetricsF metrics(MessageTextLayout(content, 15).font());
            // The extra pixel puts the point just inside the character and not on the edge between
            // two. Taking the middle of the height works because both messages fit on one line.
            return QPoint(qRound(text.left() + metrics.horizontalAdvance(content.left(at))) + 1, qRound(text.center().y()));
        };
        const auto drag = [&](QPoint from, QPoint to) {
            QTest::mousePress(list->viewport(), Qt::LeftButton, {}, from);
            // Built by hand so that the move says the left button is held down; without that it
            // would be a hover and select nothing.
            QMouseEvent move(QEvent::MouseMove, to, list->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(list->viewport(), &move);
            QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, to);
        };
        // In "Pallets at dock 4 today" the d of dock is character 11 and the blank after the 4 is
        // character 17, so the drag covers exactly "dock 4".
        drag(pointOf(0, 11), pointOf(0, 17));
        QCOMPARE(sheet.selectedRow(), 0);
        QCOMPARE(sheet.selectedText(), u"dock 4"_s);
        // The press itself must bring the focus to the list, since a real Ctrl+C goes to the
        // widget that has it.
        QVERIFY(list->hasFocus());
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), u"dock 4"_s);
        // The I-beam over a text, the plain arrow beside it.
        QMouseEvent hover(QEvent::MouseMove, pointOf(1, 2), list->viewport()->mapToGlobal(pointOf(1, 2)), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &hover);
        QCOMPARE(list->viewport()->cursor().shape(), Qt::IBeamCursor);

        // In "On my way" character 3 is the m and 9 is the end of the text, so the drag runs to
        // the last letter.
        drag(pointOf(1, 3), pointOf(1, 9));
        QCOMPARE(sheet.selectedRow(), 1);
        QCOMPARE(sheet.selectedText(), u"my way"_s);
        // Only one message holds a selection at a time: starting in row 1 has to clear what was
        // selected in row 0.
        QVERIFY(!delegate->textOf(*sheet.messageModel(), 0).hasSelection());
        // A double click selects the whole word under it, here from the third letter of "Pallets".
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, pointOf(0, 2));
        QCOMPARE(sheet.selectedText(), u"Pallets"_s);
        // Two short messages fill only the top of the sheet, so a point four pixels above the
        // bottom edge lies beside every text. A selected row of -1 means there is none.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(list->viewport()->width() / 2, list->viewport()->height() - 4));
        QCOMPARE(sheet.selectedRow(), -1);
        QVERIFY(!delegate->textOf(*sheet.messageModel(), 0).hasSelection());
    }

    void fetchFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("refused") << 403 << QByteArray(R"({"success":false})");
        QTest::newRow("success false") << 200 << QByteArray(R"({"success":false,"messages":[]})");
        QTest::newRow("malformed") << 200 << QByteArray("{\"messages\":[");
        // The first element is sound, yet the 7 after it spoils the whole answer: the list stays
        // empty instead of showing the one good message.
        QTest::newRow("no object") << 200 << QByteArray(R"({"success":true,"messages":[{"message":"a"},7]})");
        QTest::newRow("time-out") << 0 << QByteArray();
    }
    void fetchFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        if (status == 0) {
            // No reply ever comes, so only the time-out can end this fetch. The scale is set
            // before the sheet exists, because the fetch starts with it.
            fakes.clock->scale = 0.001;
            backend->on("GET", "/api/messages/order/:id").noAnswer();
        } else {
            // Sent as raw bytes, since a body cut off in the middle cannot be written as a
            // QJsonObject.
            backend->on("GET", "/api/messages/order/:id").replyRaw(status, body);
        }
        auto *chat = new OrderChatState(page.get(), chatOrder(), u"Backstube"_s, u"seller"_s);
        // For a seller the title uses the role and leaves out the name that was passed, unlike the
        // customer's title with the user name.
        QCOMPARE(chat->title(), u"Chat with Seller"_s);
        DriverOrderChatSheet sheet(chat, false);
        QVERIFY(waitUntil([&] { return sheet.shownPage() == 2; }));
        QVERIFY(chat->messages().isEmpty());
    }

    void send_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("stored");
        QTest::newRow("201 stored") << 201 << QByteArray(R"({"success":true})") << true;
        QTest::newRow("200 refused") << 200 << QByteArray(R"({"success":false})") << false;
        // The status and the body must both agree: success in the body of a 500 stores nothing,
        // and neither does a 200 that says false.
        QTest::newRow("500") << 500 << QByteArray(R"({"success":true})") << false;
        QTest::newRow("malformed") << 200 << QByteArray("{") << false;
    }
    void send()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, stored);
        backend->on("GET", "/api/messages/order/:id").reply(200, chatAnswer({}));
        // The delay keeps the first send running when the second tap comes.
        backend->on("POST", "/api/messages/send").delay(20ms).replyRaw(status, body);
        // No sheet is built here, so nothing fetches on opening and the single GET counted at the
        // end can only come from the send.
        OrderChatState chat(page.get(), chatOrder(), u"@lina.k"_s, u"customer"_s);
        QSignalSpy notices(&chat, &OrderChatState::notice);
        // The blanks around the text are cut from the message sent, while a refused send leaves
        // the draft in the field for another try.
        chat.draft = u"  at the door  "_s;
        chat.send();
        chat.send();   // a second tap while the first runs
        QVERIFY(waitUntil([&] { return notices.size() == 1; }));
        const QList<FakeRequest> sent = backend->requests("POST", u"/api/messages/send"_s);
        QCOMPARE(sent.size(), 1);
        const QJsonObject request = sent.first().jsonObject();
        QCOMPARE(request.value("sender_id").toString(), RoventoOrdersPageState::_getDriverIdForSettings());
        QCOMPARE(request.value("sender_type").toString(), u"driver"_s);
        QCOMPARE(request.value("recipient_type").toString(), u"customer"_s);
        // The order number stays a JSON number and does not turn into text on the way.
        QCOMPARE(request.value("order_id"), QJsonValue(7104));
        QCOMPARE(request.value("message").toString(), u"at the door"_s);
        QVERIFY(!request.contains("receiver_id"));
        QCOMPARE(notices.first().at(0).value<NotificationType>(), stored ? NotificationType::success : NotificationType::error);
        QCOMPARE(chat.draft.isEmpty(), stored);
        // The messages are fetched again after the send.
        QVERIFY(waitUntil([&] { return backend->requests("GET", u"/api/messages/order/7104"_s).size() == 1; }));
        // The chat lives on the stack, so its second fetch is waited for before the test returns
        // and destroys it.
        QVERIFY(waitUntil([&] { return !chat.isLoading(); }));
    }

    void blanksSendNothing()
    {
        OrderChatState chat(page.get(), chatOrder(), u"x"_s, u"seller"_s);
        chat.draft = u"   \n "_s;
        // Waits for the send to end before looking, so that the empty request list is not just an
        // early look. The tap still gives its one light haptic although nothing is sent.
        finish(chat.send());
        QVERIFY(backend->requests("POST", u"/api/messages/send"_s).isEmpty());
        QCOMPARE(fakes.haptics->events, QStringList{u"light"_s});
    }

    void closedMidRequest()
    {
        // Both answers are held back long enough for the sheet to be closed while the fetch and
        // the send are still open.
        backend->on("GET", "/api/messages/order/:id").delay(80ms).reply(200, chatAnswer({QJsonObject{{"message", "late"}}}));
        backend->on("POST", "/api/messages/send").delay(80ms).reply(201, QJsonObject{{"success", true}});
        auto *chat = new OrderChatState(page.get(), chatOrder(), u"x"_s, u"seller"_s);
        auto sheet = std::make_unique<DriverOrderChatSheet>(chat, true);
        chat->draft = u"hello"_s;
        chat->send();
        // The send must have reached the server before the sheet goes; closing sooner could test a
        // request that never left.
        QVERIFY(waitUntil([&] { return backend->requests("POST", u"/api/messages/send"_s).size() == 1; }));
        sheet.reset();
        QVERIFY(waitUntil([] { return RoventoOrdersPageState::loadsInFlight() == 0; }));
        // Nothing more went out for a sheet that is gone.
        QCOMPARE(backend->requests("GET", u"/api/messages/order/7104"_s).size(), 1);
    }
};

// These tests need widgets, the clipboard and window focus; with the widgets module linked this
// macro sets up a QApplication and not a bare core application.
QTEST_MAIN(TestDriverOrderChat)
#include "tst_driver_order_chat.moc"
