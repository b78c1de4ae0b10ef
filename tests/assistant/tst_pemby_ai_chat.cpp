// The PembyAI conversation in both variants against the fake backend: the request each
// variant sends (headers, body, history, language, user name), the text every outcome
// becomes, error notes kept out of the history, the stored histories and their bound, one
// question at a time, a page closed while its question is pending; and the page itself: the
// welcome, the delete button, the layouts and the timing rules of its small animations.
#include "config/api_config.h"
#include "shared/appearance/appearance_controller.h"
#include "shared/assistant/pemby_ai_chat_page.h"
#include "shared/assistant/pemby_ai_widgets.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_text_field.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"

#include <QJsonArray>
#include <QLabel>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// Lets the variant travel through QVariant, which the test data columns and QFETCH use.
Q_DECLARE_METATYPE(PembyAiVariant)

namespace {

// Builds a stored conversation of count turns that starts with the user and alternates. With count
// 3 the texts are m0 (user), m1 (model) and m2 (user); the numbers let a test tell which turns
// survived a cut.
QString storedHistory(int count, const QString &prefix = u"m"_s)
{
    QJsonArray array;
    for (int i = 0; i < count; ++i)
        array.append(QJsonObject{{"role", i % 2 ? "model" : "user"}, {"text", prefix + QString::number(i)}});
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Sends one question and turns the event loop until its continuation has run. The result is false
// if that does not happen within waitUntil()'s limit, so callers wrap it in QVERIFY. It says only
// that the question has ended, not that it was answered well.
bool sendAndWait(PembyAiChatState &state, const QString &text)
{
    bool done = false;
    state._sendMessage(text).then([&done] { done = true; });
    return waitUntil([&] { return done; });
}

} // namespace

// Most tests build a PembyAiChatState of their own, send through sendAndWait() and then compare
// three places: the request the backend recorded, the state's messages and the history in the fake
// preferences. The state reads its stored history when it is built, so preferences must be seeded
// before that. The later tests drive the page, its layout rules and the typewriter directly.
class TestPembyAiChat : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;

    // The body of the newest request. It needs at least one recorded request, so it belongs after
    // a sendAndWait().
    QJsonObject lastBody() const { return backend->requests().last().jsonObject(); }

private slots:
    void init()
    {
        fakes = FakePlatform::install();
        // Lets fake time run at full speed. The time-out row of outcomes() lowers it again for
        // itself.
        fakes.clock->scale = 1.0;
        AppSettings::instance().resetForTesting();
        // The request carries the sign, not the name: "Euro" here is why requestOfEachVariant()
        // expects "€".
        AppSettings::instance().roventoCurrency = u"Euro"_s;
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        // The address is set directly, so these tests run without the health probe that a real
        // start makes.
        ApiConfig::setBaseUrlForTesting(backend->origin());
        // This is the token behind the expected "Bearer tok-ai" header.
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-ai"_s);
        // The default answer. Tests that need another outcome register the same method and path
        // again, which takes the place of this one.
        backend->on("POST", "/api/rovento/pemby-ai/chat").reply(200, QJsonObject{{"reply", "Hello!"}});
    }
    void cleanup() { backend.reset(); }

    void requestOfEachVariant_data()
    {
        QTest::addColumn<PembyAiVariant>("variant");
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<QString>("sentName");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("language");
        // The driver's name goes out exactly as stored, spaces included, and the language as the
        // full code "fr_FR".
        QTest::newRow("driver") << PembyAiVariant::Driver << u" dana "_s << u" dana "_s << u"driver"_s << u"fr_FR"_s;
        // The merchant's name is trimmed and gets an @ in front: " anna " becomes "@anna". The
        // language is cut to "fr".
        QTest::newRow("merchant") << PembyAiVariant::Merchant << u" anna "_s << u"@anna"_s << u"ravevidi"_s << u"fr"_s;
        // A name that already begins with @ does not get a second one.
        QTest::newRow("merchant with @") << PembyAiVariant::Merchant << u"@anna"_s << u"@anna"_s << u"ravevidi"_s << u"fr"_s;
        // A name of spaces is empty after trimming and is sent empty, not as a lone @. The
        // username key stays in the body.
        QTest::newRow("merchant blank") << PembyAiVariant::Merchant << u"   "_s << QString() << u"ravevidi"_s << u"fr"_s;
    }
    void requestOfEachVariant()
    {
        QFETCH(PembyAiVariant, variant);
        QFETCH(QString, storedName);
        QFETCH(QString, sentName);
        QFETCH(QString, mode);
        QFETCH(QString, language);
        fakes.preferences->setString(u"username"_s, storedName);
        // The language is put both into the preferences and into the settings in memory, so the
        // two agree whichever one a variant reads.
        fakes.preferences->setString(u"selected_language"_s, u"fr_FR"_s);
        AppSettings::instance().selectedLanguage = u"fr_FR"_s;
        PembyAiChatState state(variant);
        // The spaces around the question are there to be removed: the body below must hold the
        // bare text.
        QVERIFY(sendAndWait(state, u"  Where is my order?  "_s));
        const FakeRequest &request = backend->requests().last();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, u"/api/rovento/pemby-ai/chat"_s);
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-ai"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        // Compares the whole object, so an additional or missing key fails as well. The history is
        // empty because it holds only earlier turns; the question itself travels in "message".
        QCOMPARE(request.jsonObject(), (QJsonObject{{"message", "Where is my order?"}, {"username", sentName},
                                                    {"history", QJsonArray()}, {"language", language},
                                                    {"currency", "€"}, {"assistant_mode", mode}}));
        // The question is message 0 and the reply message 1.
        QCOMPARE(state._messages.size(), 2);
        QCOMPARE(state._messages.last().text, u"Hello!"_s);
        // Only the reply, index 1, is typed out, while both new messages count as animated.
        QCOMPARE(state._typingIndex, 1);
        QCOMPARE(state._animatedIndices, (QSet<int>{0, 1}));
        QVERIFY(!state._isSending);
    }

    // With no language chosen, the device's locale decides. German in Germany gives "de" for both
    // variants, so here the driver does not send a code with a country either.
    void systemLanguageIsTheOneOnScreen()
    {
        fakes.deviceLocale->locale = QLocale(QLocale::German, QLocale::Germany);
        for (PembyAiVariant variant : {PembyAiVariant::Driver, PembyAiVariant::Merchant}) {
            PembyAiChatState state(variant);
            QVERIFY(sendAndWait(state, u"hi"_s));
            QCOMPARE(lastBody().value("language"_L1).toString(), u"de"_s);
        }
    }

    void withoutATokenNoAuthorizationIsSent()
    {
        fakes.secureStore->secrets.clear();
        PembyAiChatState state(PembyAiVariant::Driver);
        QVERIFY(sendAndWait(state, u"hi"_s));
        // The header has to be absent altogether, not present with an empty token.
        QVERIFY(!backend->requests().last().hasHeader("Authorization"));
    }

    // Each row pairs an answer with the text the user sees. The variants differ in what they
    // reveal: the driver gets general sentences, the merchant gets the reason where there is one.
    // Everything but a real reply is marked as an error note.
    void outcomes_data()
    {
        QTest::addColumn<PembyAiVariant>("variant");
        QTest::addColumn<int>("status");   // 0: no answer within the limit
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("errorNote");
        const auto driver = PembyAiVariant::Driver;
        const auto merchant = PembyAiVariant::Merchant;
        QTest::newRow("driver reply") << driver << 200 << QByteArray(R"({"reply":"Fine"})") << u"Fine"_s << false;
        // A null reply in a 200 answer counts as no reply and becomes an error note, although the
        // request itself succeeded.
        QTest::newRow("driver reply null") << driver << 200 << QByteArray(R"({"reply":null})")
                                           << u"Sorry, I couldn't respond."_s << true;
        QTest::newRow("merchant reply missing") << merchant << 200 << QByteArray("{}") << u"AI did not respond"_s << true;
        // A reply that is not a text is not converted to "42". It is handled like a failed
        // request, and only the merchant's message names the cause.
        QTest::newRow("driver reply 42") << driver << 200 << QByteArray(R"({"reply":42})")
                                         << u"Network error. Please check your connection."_s << true;
        QTest::newRow("merchant reply 42") << merchant << 200 << QByteArray(R"({"reply":42})")
                                           << u"Network error: the reply is not a text"_s << true;
        // The driver sees the status code only, even though the server sent details; the same body
        // gives the merchant "Error: quota".
        QTest::newRow("driver 500 with details") << driver << 500 << QByteArray(R"({"details":"quota"})")
                                                 << u"Error 500. Please try again."_s << true;
        QTest::newRow("merchant 500 with details") << merchant << 500 << QByteArray(R"({"details":"quota"})")
                                                   << u"Error: quota"_s << true;
        // Without usable details the merchant falls back to the driver's wording. That covers a
        // body that is not JSON and, in the next row, details that are null.
        QTest::newRow("merchant 500 not JSON") << merchant << 500 << QByteArray("<html>")
                                               << u"Error 500. Please try again."_s << true;
        QTest::newRow("merchant 503 details null") << merchant << 503 << QByteArray(R"({"details":null})")
                                                   << u"Error 503. Please try again."_s << true;
        QTest::newRow("driver time-out") << driver << 0 << QByteArray()
                                         << u"Network error. Please check your connection."_s << true;
        QTest::newRow("merchant time-out") << merchant << 0 << QByteArray() << u"Network error: Timeout"_s << true;
    }
    void outcomes()
    {
        QFETCH(PembyAiVariant, variant);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        QFETCH(bool, errorNote);
        // Status 0 is no HTTP status but this table's mark for a server that stays silent.
        if (status == 0) {
            // Shrinks the time limit so that the row ends quickly: 30 s times 0.001 is 30 ms.
            fakes.clock->scale = 0.001;   // 30 ms
            backend->on("POST", "/api/rovento/pemby-ai/chat").noAnswer();
        } else {
            // Sends the bytes untouched, which the rows with "<html>" and an empty body depend on;
            // reply() takes a JSON object.
            backend->on("POST", "/api/rovento/pemby-ai/chat").replyRaw(status, body);
        }
        PembyAiChatState state(variant);
        QVERIFY(sendAndWait(state, u"question"_s));
        // Error notes carry the role "model" as well, so only isErrorNote tells them apart from
        // real replies.
        QCOMPARE(state._messages.last().role, u"model"_s);
        QCOMPARE(state._messages.last().text, shown);
        QCOMPARE(state._messages.last().isErrorNote, errorNote);
        // Sending must be released after each outcome, failures included, or no further question
        // could be asked.
        QVERIFY(!state._isSending);
    }

    // A failed question is followed by a good one. The screen then shows four messages: first, the
    // error, second and ok. The request and the store leave the error out, but the failed question
    // itself stays in both.
    void errorNotesAreNeitherSentBackNorStored()
    {
        backend->on("POST", "/api/rovento/pemby-ai/chat").replyRaw(500, "{}");
        PembyAiChatState state(PembyAiVariant::Driver);
        QVERIFY(sendAndWait(state, u"first"_s));
        // Changes the server's answer between the two questions; the state object stays the same,
        // so its first turn and the error are still in memory.
        backend->on("POST", "/api/rovento/pemby-ai/chat").reply(200, QJsonObject{{"reply", "ok"}});
        QVERIFY(sendAndWait(state, u"second"_s));
        QCOMPARE(lastBody().value("history"_L1).toArray(), (QJsonArray{QJsonObject{{"role", "user"}, {"text", "first"}}}));
        QCOMPARE(state._messages.size(), 4);
        const QJsonArray stored =
            QJsonDocument::fromJson(fakes.preferences->string(u"pemby_ai_chat_history"_s)->toUtf8()).array();
        // Three of the four messages are stored: first, second and ok.
        QCOMPARE(stored.size(), 3);
        for (const QJsonValue &turn : stored)
            QVERIFY(!turn[u"text"_s].toString().startsWith("Error"_L1));
    }

    // Both variants load and store at most 100 turns, but send different amounts: up to 100 for
    // the driver and only the last 10 for the merchant.
    void historiesAreBounded_data()
    {
        QTest::addColumn<PembyAiVariant>("variant");
        QTest::addColumn<int>("sent");
        QTest::newRow("driver") << PembyAiVariant::Driver << 100;
        QTest::newRow("merchant") << PembyAiVariant::Merchant << 10;
    }
    void historiesAreBounded()
    {
        QFETCH(PembyAiVariant, variant);
        QFETCH(int, sent);
        // Each variant has its own key, which keeps the two conversations apart.
        const QString key = variant == PembyAiVariant::Driver ? u"pemby_ai_chat_history"_s : u"pemby_ai_chat_history_ravevidi"_s;
        // 150 turns, m0 to m149, are more than the bound, so loading has to cut.
        fakes.preferences->setString(key, storedHistory(150));
        PembyAiChatState state(variant);
        // The last 100 of a longer history.
        QCOMPARE(state._messages.size(), 100);
        // 150 minus 100 leaves m50 as the oldest turn; the cut drops the old end, not the new one.
        QCOMPARE(state._messages.first().text, u"m50"_s);
        // Loaded turns count neither as animated nor as being typed; both marks belong to messages
        // that arrive while the conversation is open.
        QVERIFY(state._animatedIndices.isEmpty());
        QVERIFY(!state._typingIndex);
        QVERIFY(sendAndWait(state, u"next"_s));
        const QJsonArray history = lastBody().value("history"_L1).toArray();
        // The driver sends m50 to m149, the merchant m140 to m149. In both cases the last one is
        // m149, because the new question is not part of its own history.
        QCOMPARE(history.size(), sent);
        QCOMPARE(history.last()[u"text"_s].toString(), u"m149"_s);
        // The screen keeps all 102, the store the last 100.
        QCOMPARE(state._messages.size(), 102);
        const QJsonArray stored = QJsonDocument::fromJson(fakes.preferences->string(key)->toUtf8()).array();
        // 100 loaded turns plus the question and the reply make 102, so m50 and m51 fall out of
        // the store and "Hello!" is its last entry.
        QCOMPARE(stored.size(), 100);
        QCOMPARE(stored.last()[u"text"_s].toString(), u"Hello!"_s);
        // The two variants never mix.
        PembyAiChatState other(variant == PembyAiVariant::Driver ? PembyAiVariant::Merchant : PembyAiVariant::Driver);
        // Built while the first variant's history is stored, and still empty, because it reads its
        // own key.
        QVERIFY(other._messages.isEmpty());
    }

    // Each row breaks the expected shape at another depth: the text, the outer array, an element,
    // a value's type, a missing key. None of them may throw or leave half a message behind.
    void unreadableHistoriesStartEmpty_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("not JSON") << u"nope"_s;
        QTest::newRow("object") << u"{\"role\":\"user\"}"_s;
        QTest::newRow("number element") << u"[1]"_s;
        QTest::newRow("number value") << u"[{\"role\":\"user\",\"text\":3}]"_s;
        QTest::newRow("no text") << u"[{\"role\":\"user\"}]"_s;
    }
    // Reading must not write: a history that cannot be read gives an empty conversation but is not
    // erased by merely opening the page.
    void unreadableHistoriesStartEmpty()
    {
        QFETCH(QString, stored);
        fakes.preferences->setString(u"pemby_ai_chat_history_ravevidi"_s, stored);
        PembyAiChatState state(PembyAiVariant::Merchant);
        QVERIFY(state._messages.isEmpty());
        // Left as it was until the next store.
        QCOMPARE(fakes.preferences->string(u"pemby_ai_chat_history_ravevidi"_s), stored);
    }

    // A question asked while another is pending is dropped, not queued.
    void oneQuestionAtATime()
    {
        backend->on("POST", "/api/rovento/pemby-ai/chat").delay(100ms).reply(200, QJsonObject{{"reply", "late"}});
        PembyAiChatState state(PembyAiVariant::Driver);
        bool done = false;
        state._sendMessage(u"first"_s).then([&done] { done = true; });
        // Holds directly after the call, before the event loop has turned. The flag is therefore
        // already set when the next call arrives.
        QVERIFY(state._isSending);
        state._sendMessage(u"second"_s);
        // A blank text is sent as well; it may not lead to a request or a message either.
        state._sendMessage(u"   "_s);
        QVERIFY(waitUntil([&] { return done; }));
        // Checked after the first question has ended, so a queued second one would have had its
        // chance to show up as another request or message.
        QCOMPARE(backend->requests().size(), 1);
        QCOMPARE(state._messages.size(), 2);
    }

    // The variants store at different moments. The merchant's question is in the store before the
    // answer comes, so one turn is kept; the driver's is not, so a page closed early leaves
    // nothing.
    void aPageClosedWhileAsking_data()
    {
        QTest::addColumn<PembyAiVariant>("variant");
        QTest::addColumn<int>("kept");
        QTest::newRow("driver keeps nothing") << PembyAiVariant::Driver << 0;
        QTest::newRow("merchant keeps the question") << PembyAiVariant::Merchant << 1;
    }
    void aPageClosedWhileAsking()
    {
        QFETCH(PembyAiVariant, variant);
        QFETCH(int, kept);
        // The reference to the route is kept so that its hits can be counted after the state is
        // gone.
        auto &route = backend->on("POST", "/api/rovento/pemby-ai/chat").delay(50ms).reply(200, QJsonObject{{"reply", "x"}});
        auto state = std::make_unique<PembyAiChatState>(variant);
        state->_sendMessage(u"question"_s);
        // Makes sure the question has reached the server, so that the state is destroyed in the
        // middle of an exchange and not before it.
        QVERIFY(backend->waitForRequests(1));
        state.reset();
        // Waits longer than the 50 ms the server takes, so that a late answer would arrive while
        // the test still runs. It must neither crash nor store anything.
        QTest::qWait(100);
        QCOMPARE(route.hits(), 1);
        const QString key = variant == PembyAiVariant::Driver ? u"pemby_ai_chat_history"_s : u"pemby_ai_chat_history_ravevidi"_s;
        // The driver may have no entry at all, and a missing one reads as an empty list.
        const QJsonArray stored = QJsonDocument::fromJson(fakes.preferences->string(key).value_or(u"[]"_s).toUtf8()).array();
        QCOMPARE(stored.size(), kept);
    }

    // Clearing empties the messages, removes the stored key instead of writing an empty list, and
    // reports through the notice signal with a text for each variant.
    void clearingTheHistory()
    {
        fakes.preferences->setString(u"pemby_ai_chat_history_ravevidi"_s, storedHistory(4));
        PembyAiChatState state(PembyAiVariant::Merchant);
        QList<QString> notices;
        connect(&state, &PembyAiChatState::notice, this, [&](NotificationType, const QString &text) { notices << text; });
        state.clearHistory();
        QVERIFY(state._messages.isEmpty());
        QVERIFY(!fakes.preferences->contains(u"pemby_ai_chat_history_ravevidi"_s));
        QCOMPARE(notices, QList<QString>{u"Deleted"_s});
        PembyAiChatState driver(PembyAiVariant::Driver);
        connect(&driver, &PembyAiChatState::notice, this, [&](NotificationType, const QString &text) { notices << text; });
        // This conversation is empty, as only the merchant's key was filled; the notice comes all
        // the same.
        driver.clearHistory();
        QCOMPARE(notices.last(), u"Chat Deleted"_s);
    }

    // --- the page ------------------------------------------------------------------------------

    void pageShowsTheWelcomeThenTheList()
    {
        // One set of fakes serves both passes. The second page still starts with the welcome,
        // because the first pass stored its turns under the other variant's key.
        for (PembyAiVariant variant : {PembyAiVariant::Driver, PembyAiVariant::Merchant}) {
            PembyAiChatPage page(variant, true);
            page.resize(1000, 700);
            page.show();
            QVERIFY(page.showsWelcome());
            // The driver offers deletion only when there is something to delete.
            QCOMPARE(page.deleteButton()->isVisibleTo(&page), variant == PembyAiVariant::Merchant);
            page.input()->setText(u"hello"_s);
            page.sendButton()->click();
            // The checks up to the emptied input follow the click without turning the event loop,
            // so the answer cannot have come yet: this is the state of a pending question.
            QVERIFY(!page.showsWelcome());
            QVERIFY(page.showsTypingIndicator());
            QVERIFY(page.showsSendSpinner());
            QVERIFY(!page.sendButton()->isActive());
            QVERIFY(page.input()->text().isEmpty());
            // Waits for both conditions at once, the question and reply as two bubbles and the
            // indicator gone, so the checks below see the finished state.
            QVERIFY(waitUntil([&] { return page.bubbleCount() == 2 && !page.showsTypingIndicator(); }));
            QVERIFY(!page.showsSendSpinner());
            QVERIFY(page.sendButton()->isActive());
            // Now there is a conversation to delete, so the button shows for the driver too.
            QVERIFY(page.deleteButton()->isVisibleTo(&page));
        }
    }

    // The welcome's lines are whole at the largest text size in a narrow pane: the wrapped line
    // gets the height its width needs, and neither line is cut at the sides.
    void welcomeLinesAreWhole_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow") << 320;
        QTest::newRow("wide") << 1000;
    }
    void welcomeLinesAreWhole()
    {
        QFETCH(int, width);
        AppSettings::instance().setRoventoTextSize(u"Extra Large"_s);
        // The setting alone is not enough here; apply() carries the new text size over to the
        // widgets' appearance.
        AppearanceController::instance().apply();
        PembyAiChatPage page(PembyAiVariant::Driver, true);
        page.resize(width, 700);
        page.show();
        // The measurements below read real geometry, which is settled only once the window has
        // been laid out and shown.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        for (const QString &name : {u"welcomeTitle"_s, u"welcomeSubtitle"_s}) {
            auto *line = page.findChild<QLabel *>(name);
            QVERIFY(line);
            // A wrapped label's size hint does not tell the height it needs at its present width,
            // so heightForWidth() is asked. A label on one line needs just its hint.
            const int needed = line->wordWrap() ? line->heightForWidth(line->width()) : line->sizeHint().height();
            QVERIFY2(line->height() >= needed, qPrintable(name));
            // The width matters only for a line that cannot wrap; a wrapped one may be narrower
            // than its hint.
            QVERIFY2(line->wordWrap() || line->width() >= line->sizeHint().width(), qPrintable(name));
            // The label's left and right edges are mapped to the page, since its own coordinates
            // would not show that a parent has pushed it over the border.
            QVERIFY2(line->mapTo(&page, QPoint(0, 0)).x() >= 0 && line->mapTo(&page, QPoint(line->width(), 0)).x() <= page.width(),
                     qPrintable(name));
        }
        // The size is put back by hand: init() resets the settings but does not call apply(), so a
        // later test would otherwise inherit the large text.
        AppSettings::instance().setRoventoTextSize(u"Medium"_s);
        AppearanceController::instance().apply();
    }

    // Stored turns appear in full as soon as the page is shown, without a wait. Neither a
    // typewriter nor an animated bubble may exist, as those are for new messages.
    void reopeningShowsTheStoredTurnsAtOnce()
    {
        fakes.preferences->setString(u"pemby_ai_chat_history"_s, storedHistory(6));
        PembyAiChatPage page(PembyAiVariant::Driver, false);
        page.show();
        QCOMPARE(page.bubbleCount(), 6);
        QVERIFY(!page.findChild<TypewriterText *>());
        QVERIFY(!page.findChild<AnimatedBubble *>());
    }

    // The wide layout begins at 960 inclusive; 959 is still narrow. The page and the static rule
    // must agree on that border.
    void merchantLayouts()
    {
        PembyAiChatPage page(PembyAiVariant::Merchant, true);
        page.resize(959, 700);
        page.show();
        QVERIFY(!page.isWideLayout());
        page.resize(960, 700);
        // Polled, as the page may change its layout only after the resize has been handled.
        QVERIFY(waitUntil([&] { return page.isWideLayout(); }));
        QVERIFY(PembyAiChatPage::isWide(960));
        QVERIFY(!PembyAiChatPage::isWide(959));
    }

    void bubbleWidthLimits_data()
    {
        QTest::addColumn<PembyAiVariant>("variant");
        QTest::addColumn<qreal>("window");
        QTest::addColumn<qreal>("column");
        QTest::addColumn<qreal>("limit");
        QTest::newRow("driver") << PembyAiVariant::Driver << 1200.0 << 1200.0 << 900.0;
        // 0.72 of a 900 column would be 648, which is over the merchant's cap of 620, so the cap
        // applies.
        QTest::newRow("merchant wide column") << PembyAiVariant::Merchant << 1400.0 << 900.0 << 620.0;
        // 760 times 0.72 is 547.2, below the cap, so the share of the column decides.
        QTest::newRow("merchant 760") << PembyAiVariant::Merchant << 1400.0 << 760.0 << 760 * 0.72;
        // In the narrow window the share is larger: 500 times 0.78 gives 390.
        QTest::newRow("merchant 500") << PembyAiVariant::Merchant << 500.0 << 500.0 << 500 * 0.78;
    }
    void bubbleWidthLimits()
    {
        QFETCH(PembyAiVariant, variant);
        QFETCH(qreal, window);
        QFETCH(qreal, column);
        QFETCH(qreal, limit);
        QCOMPARE(PembyAiChatPage::bubbleWidthLimit(variant, window, column), limit);
    }

    void timingRules()
    {
        // The second argument is the number of ticks so far: none shows nothing, 3 shows "Hel",
        // and a count past the end, such as 9 for five letters, gives the whole text.
        QCOMPARE(PembyAiTiming::typewriterShown(u"Hello"_s, 0), QString());
        QCOMPARE(PembyAiTiming::typewriterShown(u"Hello"_s, 3), u"Hel"_s);
        QCOMPARE(PembyAiTiming::typewriterShown(u"Hello"_s, 9), u"Hello"_s);
        // A character outside the basic plane takes two ticks.
        QCOMPARE(PembyAiTiming::typewriterTicks(u"a😀"_s.size()), 3);
        // An empty text still takes one tick, so its typewriter has a moment at which it
        // completes.
        QCOMPARE(PembyAiTiming::typewriterTicks(0), 1);
        QCOMPARE(PembyAiTiming::welcomeDelay(0), 60ms);
        // The delay grows with the index: from 60 ms at index 0 to 380 ms at index 2.
        QCOMPARE(PembyAiTiming::welcomeDelay(2), 380ms);
        // The first argument runs from 0 to 1 and the second picks the side: true starts at a
        // shift of 0.12, false at -0.12. At 1 the bubble is opaque and in its place.
        const PembyAiTiming::BubbleLook start = PembyAiTiming::bubbleEntranceAt(0, true);
        QCOMPARE(start.opacity, 0.0);
        QCOMPARE(start.shift, 0.12);
        QCOMPARE(PembyAiTiming::bubbleEntranceAt(0, false).shift, -0.12);
        const PembyAiTiming::BubbleLook end = PembyAiTiming::bubbleEntranceAt(1, false);
        QCOMPARE(end.opacity, 1.0);
        QCOMPARE(end.shift, 0.0);
    }

    void typewriterTicksOnTheClock()
    {
        fakes.clock->scale = 1.0;
        // One counter is shared by the three typewriters below, so the expected 1, 2 and 3 show
        // that each of them has reported its completion once.
        int completed = 0;
        TypewriterText text(u"abcd"_s, [&completed] { ++completed; }, nullptr, 1ms);
        QVERIFY(waitUntil([&] { return text.isComplete(); }));
        QCOMPARE(text.text(), u"abcd"_s);
        QCOMPARE(completed, 1);
        // With nothing to type the completion must still be reported, or whoever waits for it
        // would wait for ever.
        TypewriterText empty(QString(), [&completed] { ++completed; }, nullptr, 1ms);
        QVERIFY(waitUntil([&] { return empty.isComplete(); }));
        QCOMPARE(completed, 2);
        // A tick of one hour cannot pass during the test, so the full text and the callback can
        // only come from finish(). Both are there as soon as it returns.
        TypewriterText cut(u"a long answer"_s, [&completed] { ++completed; }, nullptr, 1h);
        cut.finish();
        QCOMPARE(cut.text(), u"a long answer"_s);
        QCOMPARE(completed, 3);
    }
};

// The page tests need the QApplication that this main() creates.
QTEST_MAIN(TestPembyAiChat)
#include "tst_pemby_ai_chat.moc"
