// The driver messages page as a person sees it, against a fake backend: the spinner until the
// first load, the list in its order with the unread total, the header buttons hidden while a
// chat is open, the avatar pictures that can be drawn, the search (each keystroke its own
// request, only the newest reply shown, "&" and "#" kept inside the query), the result names by
// kind, and the direct-chat page's send (nothing for blanks, the text kept when the send fails).
#include "modules/rovento/messages/new_chat_state.h"
#include "shared/appearance/appearance_controller.h"
#include "shared/services/app_settings.h"
#include "modules/rovento/pages/driver_chat_cards.h"
#include "modules/rovento/pages/driver_chat_sheets.h"
#include "modules/rovento/pages/rovento_messages_page.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/profile_image_view.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_card_list.h"
#include "shared/widgets/velkaro_text_field.h"
#include "support/task_result.h"
#include "driver_messages_fixture.h"

#include <QBuffer>
#include <QImage>
#include <QCoroTimer>
#include <QGraphicsOpacityEffect>
#include <QPixmapCache>
#include <QVariantAnimation>
#include <QLineEdit>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Builds a picture URL that carries its own bytes: a small red PNG is encoded in memory and
// written out as base64, so the row that uses it needs no file and no server.
QString pngDataUrl()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer has to be open for writing before the image is saved into it. On a closed device
    // the save fails and the URL would end right after its comma.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return u"data:image/png;base64,"_s + QString::fromLatin1(bytes.toBase64());
}

// A successful search reply with exactly one user. The name is the caller's, so a test can
// recognise in the results which reply it is looking at.
QJsonObject searchReply(const QString &name)
{
    return {{"success", true}, {"users", QJsonArray{QJsonObject{{"username", name}, {"user_type", "rovento"}}}}};
}

} // namespace

// Qt Test runs init and cleanup around every test function and around every row of a data-driven
// one, so each row starts with its own fake backend and its own request log. The fixture is
// inherited privately, which lets the slots use its backend, its stores and its waiting helpers
// directly.
class TestDriverMessagesPage : public QObject, private DriverMessagesFixture {
    Q_OBJECT

private slots:
    void init() { startBackend(); }
    void cleanup() { stopBackend(); }

    // Walks one page through its life in order: loading, loaded, a partner blocked, a chat opened
    // and closed. Each stage builds on the state left by the one before, so the steps can't be
    // reordered.
    void listAndHeader()
    {
        // The pin names a chat by its list id, "order_" followed by the order number, and not by
        // the bare number in the reply. It is stored before the page exists, so the first load
        // already finds it.
        fakes.preferences->setStringList(u"rovento_pinned_chats"_s, {u"order_2"_s});
        // The 100 ms delay holds the reply back long enough for the spinner to be seen and for the
        // signal spy to be attached before the load ends. The third conversation has no
        // message_count, to show that a missing count adds nothing to the total.
        backend->on("GET", "/api/messages/user/:username")
            .reply(200, conversationsReply({QJsonObject{{"order_id", 1}, {"other_username", "mara"}, {"message_count", 2}},
                                            QJsonObject{{"order_id", 2}, {"other_username", "bob"}, {"message_count", 3}},
                                            QJsonObject{{"order_id", 3}, {"other_username", "eve"}}}))
            .delay(100ms);
        backend->on("GET", "/api/rovento-groups/user/:userId").reply(200, groupsReply({QJsonObject{{"groupId", "g1"}, {"name", "Night shift"}}}));
        RoventoMessagesPage page;
        page.resize(600, 900);
        page.show();
        QVERIFY(page.findChild<PenviraLoadingIndicator *>()->isVisible());
        QSignalSpy loaded(page.state(), &RoventoMessagesPageState::conversationsLoaded);
        QVERIFY(loaded.wait());
        // The counter is static, so it covers the loads of all pages and not just this one.
        // Waiting for zero also lets the group list arrive, which the order checked below depends
        // on.
        QVERIFY(waitUntil([] { return RoventoMessagesPageState::loadsInFlight() == 0; }));
        QVERIFY(page.list()->isVisible());

        QStringList order;
        for (const DriverMessagesRules::ChatListEntry &entry : page.entries())
            order << entry.chatId;
        // The pinned order 2 comes first although the backend sent it second. The group follows,
        // then the remaining orders as they came in the reply.
        QCOMPARE(order, (QStringList{u"order_2"_s, u"g1"_s, u"order_1"_s, u"order_3"_s}));
        QCOMPARE(page.list()->count(), 4);
        auto *pill = page.findChild<VelkaroText *>(u"unreadTotal"_s);
        QVERIFY(pill->isVisible());
        // The total is 2 for mara plus 3 for bob. Neither eve's entry nor the group brings a
        // count.
        QCOMPARE(pill->text(), u"5"_s);

        // Once the list rests, the partners in view are looked up, each once.
        QVERIFY(waitUntil([&] { return !backend->requests("GET", u"/api/users/profile/mara"_s).isEmpty(); }));
        QVERIFY(waitUntil([] { return RoventoMessagesPageState::loadsInFlight() == 0; }));
        // Counted only after all loads have ended, so a second lookup still on its way would be in
        // the log by now.
        QCOMPARE(backend->requests("GET", u"/api/users/profile/mara"_s).size(), 1);

        // Blocking bob takes his count off the total.
        page.state()->_blockedUsers.insert(u"bob"_s);
        // Inserting into the set tells nobody, so the signal is sent by hand to make the page read
        // its state again. The checks that follow run without a wait: the total and the list must
        // be updated within this call.
        emit page.state()->changed();
        // Bob's 3 leave the total of 5, and his row leaves the list of 4.
        QCOMPARE(pill->text(), u"2"_s);
        QCOMPARE(page.list()->count(), 3);

        // While a chat is open the header's two buttons go.
        RoventoMessagesPageHooks::Callback close;
        // Stands in for opening the real chat. It opens nothing and only keeps the callback that
        // reports the chat as closed, so the test decides how long the chat stays open.
        page.state()->hooks.pushConversationChat = [&](DriverConversationRecord, bool, RoventoMessagesPageHooks::Callback closed) {
            close = closed;
        };
        page.state()->_showLiquidGlassBottomSheet(page.state()->_conversations[0], true);
        QVERIFY(!page.findChild<VelkaroButton *>(u"newChatButton"_s)->isVisible());
        QVERIFY(!pill->isVisible());
        // This callback is set only if the hook above ran, so reaching the next check also shows
        // that opening the chat went through the hook.
        close();
        QVERIFY(page.findChild<VelkaroButton *>(u"newChatButton"_s)->isVisible());
        // The page is about to be destroyed and the backend stopped, so whatever closing the chat
        // started is allowed to finish first.
        QVERIFY(waitUntil([] { return RoventoMessagesPageState::loadsInFlight() == 0; }));
    }

    // The header fades in; once shown whole it paints as a fresh paint of the page does, also
    // after Qt's picture cache lets go of what it kept from the last faded frame (it does so by
    // itself after half a minute).
    void headerAtRestPaintsAsAFreshPaint()
    {
        RoventoMessagesPage page;
        page.resize(600, 400);
        page.show();
        // The window must really be on screen before its painting is compared; until it is
        // exposed, a repaint may draw nothing.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QSignalSpy loaded(page.state(), &RoventoMessagesPageState::conversationsLoaded);
        QVERIFY(loaded.wait());
        auto *header = page.findChild<QWidget *>(u"messagesHeader"_s);
        auto *fade = qobject_cast<QGraphicsOpacityEffect *>(header->graphicsEffect());
        QVERIFY(fade);

        // A frame halfway through the entrance, then its end.
        QVariantAnimation *entrance = page.state()->_headerAnimController;
        // Stopping and starting again puts the animation at its beginning whatever it had reached
        // by now. From there the test moves the time by hand instead of waiting for it to pass.
        entrance->stop();
        entrance->start();
        entrance->setCurrentTime(entrance->duration() / 2);
        QVERIFY(fade->opacity() > 0 && fade->opacity() < 1);
        // repaint() draws at once, whereas update() would only ask for a later paint. The
        // half-faded frame has to be drawn here, or there would be nothing left over from it to
        // compare against.
        page.repaint();
        entrance->setCurrentTime(entrance->duration());
        // Setting the time to the full duration ends a running animation, so the header is at rest
        // from here on.
        QCOMPARE(entrance->state(), QAbstractAnimation::Stopped);

        // This picture must be taken before the cache is cleared. Taken afterwards, both pictures
        // would be fresh and the comparison would show nothing.
        const QImage atRest = page.grab(header->geometry()).toImage();
        QPixmapCache::clear();
        const QImage fresh = page.grab(header->geometry()).toImage();
        QCOMPARE(atRest, fresh);
        QVERIFY(waitUntil([] { return RoventoMessagesPageState::loadsInFlight() == 0; }));
    }

    // Each row gives a URL and whether a picture widget is expected for it. The answer is needed
    // as soon as the builder returns, so the https row expects a widget without any download
    // having finished.
    void avatarPictures_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("data") << pngDataUrl() << true;
        QTest::newRow("data without comma") << "data:image/png;base64" << false;
        QTest::newRow("data not an image") << "data:image/png;base64,bm90IGFuIGltYWdl" << false;
        QTest::newRow("https") << "https://storage.example/p.png" << true;
        QTest::newRow("other scheme") << "ftp://example/p.png" << false;
        QTest::newRow("a path") << "/uploads/p.png" << false;
    }
    void avatarPictures()
    {
        QFETCH(QString, url);
        QFETCH(bool, drawn);
        // The builder returns null when the URL can't be drawn, and that is the whole check. The
        // unique_ptr deletes the parentless widget at the end of the row.
        std::unique_ptr<ProfileImageView> picture(_buildAvatarImage(url, 52));
        QCOMPARE(picture != nullptr, drawn);
    }

    // A card keeps its laid-out lines between paints; whatever changes what they show lays them
    // out again: after the change it paints as a card first painted that way.
    void cardRepaintsWithWhatChanged_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("subtitle") << u"subtitle"_s;
        QTest::newRow("title") << u"title"_s;
        QTest::newRow("unread count") << u"unread"_s;
        QTest::newRow("time") << u"time"_s;
        QTest::newRow("narrower") << u"width"_s;
        QTest::newRow("text size") << u"textSize"_s;
    }
    void cardRepaintsWithWhatChanged()
    {
        QFETCH(QString, change);
        DriverChatCards::Look before;
        before.title = u"partner-with-a-rather-long-name"_s;
        before.initials = u"PA"_s;
        before.subtitle = u"The order is ready at the counter, see you soon at the gate"_s;
        before.time = u"5m"_s;
        before.unread = 3;
        before.kind = u"rovento"_s;
        // The second look starts as a copy, so the two differ in nothing but what the row changes.
        // The width and text size rows leave the look itself untouched.
        DriverChatCards::Look after = before;
        int width = 420;
        if (change == "subtitle"_L1)
            after.subtitle = u"Running late, ten minutes"_s;
        else if (change == "title"_L1)
            after.title = u"mara"_s;
        else if (change == "unread"_L1)
            after.unread = 12;
        else if (change == "time"_L1)
            after.time = u"Yesterday"_s;
        else if (change == "width"_L1)
            width = 300;
        // Painted on a clear image: the window's ground (which the text size's palette changes)
        // stays out of it.
        const auto paintedAs = [](DriverChatCard &card) {
            card.resize(card.width(), DriverChatCards::heightFor(card.width()));
            QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            card.render(&image, {}, {}, QWidget::RenderFlags());
            return image;
        };

        DriverChatCard kept;
        kept.resize(420, DriverChatCards::heightFor(420));
        kept.bind(before, true);
        // This first paint gives the card a layout to hold on to. Without it the later paint would
        // be the card's first, and a stale layout could not show up.
        const QImage first = paintedAs(kept);
        const auto useTextSize = [](const QString &size) {
            AppSettings::instance().setRoventoTextSize(size);
            AppearanceController::instance().apply();
        };
        // The text size lives in application-wide objects that outlast this row. The guard puts
        // Medium back even when a failed check returns early, so later rows and tests don't
        // inherit Large.
        const auto restoreTextSize = qScopeGuard([&] { useTextSize(u"Medium"_s); });
        if (change == "textSize"_L1) {
            useTextSize(u"Large"_s);
            // Makes sure the setting reached the appearance controller; otherwise the row would
            // compare two cards of the same text size.
            QVERIFY(AppearanceController::instance().textScale() > 1.0);
        }
        kept.resize(width, kept.height());
        kept.bind(after, true);
        const QImage again = paintedAs(kept);

        DriverChatCard fresh;
        fresh.resize(width, DriverChatCards::heightFor(width));
        fresh.bind(after, true);
        const QImage expected = paintedAs(fresh);
        // Shows that the change is visible at all. Without this, a change that draws nothing
        // different would pass the comparison below even on a card that never lays out again.
        QVERIFY(again != first);
        QCOMPARE(again, expected);
    }

    // Title and initials are chosen separately, and the rows show it. Without a profile, the title
    // is the partner's user name "mara" while the initial L comes from the customer name "lina".
    void conversationNames_data()
    {
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<QJsonObject>("profile");   // empty: none found
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("initials");
        QTest::newRow("no profile") << QJsonObject{{"other_username", "mara"}, {"customer_name", "lina"}} << QJsonObject{}
                                    << "mara" << "L";
        QTest::newRow("no name at all") << QJsonObject{} << QJsonObject{} << "User" << "U";
        // The business name is used as the title for this user type, but it gives no initials:
        // with no first or last name in the profile they fall back to U.
        QTest::newRow("business name") << QJsonObject{{"other_username", "mara"}, {"other_user_type", "ravevidi"}}
                                       << QJsonObject{{"ravevidiName", "Demo Bakery"}, {"username", "mara"}} << "Demo Bakery" << "U";
        // For this user type the business name X is ignored and the title is the user name with an
        // @. The initials come from Rita Roe, hence RR.
        QTest::newRow("user name") << QJsonObject{{"other_username", "rita"}, {"other_user_type", "rovento"}}
                                   << QJsonObject{{"ravevidiName", "X"}, {"username", "rita"}, {"first_name", "Rita"}, {"last_name", "Roe"}}
                                   << "@rita" << "RR";
        // This profile has no user name, so its first name is the title. The capital L shows that
        // the title came from the profile and not from the entry's "lina".
        QTest::newRow("full name") << QJsonObject{{"other_username", "lina"}} << QJsonObject{{"first_name", "Lina"}} << "Lina" << "L";
    }
    void conversationNames()
    {
        QFETCH(QJsonObject, entry);
        QFETCH(QJsonObject, profile);
        QFETCH(QString, title);
        QFETCH(QString, initials);
        const DriverChatProfile found = DriverChatProfile::fromUser(profile, DriverChatProfile::Table::Users);
        // An empty profile is passed as a null pointer, which means none was found. That is a
        // different case from a profile whose fields are blank.
        const DriverChatCards::Look look = DriverChatCards::conversationLook(DriverConversationRecord::fromJson(entry),
                                                                             profile.isEmpty() ? nullptr : &found, false, QString());
        QCOMPARE(look.title, title);
        QCOMPARE(look.initials, initials);
    }

    // --- search ---

    void onlyTheNewestReplyShows()
    {
        // The reply repeats the query as the user's name, so the result on show tells which
        // request it answered.
        backend->on("GET", "/api/search/all-users").handle([](const FakeRequest &request) {
            return FakeResponse::json(200, searchReply(request.query.queryItemValue(u"q"_s, QUrl::FullyDecoded)));
        });
        int finished = 0;
        // The text is taken by value because the coroutine still needs it after the sleep, when
        // the caller's string may be gone. Queries of one or two letters wait 300 ms first, so "d"
        // and "da" finish after "dar", the reverse of the order they were typed in.
        NewChatSearchState search([&finished](QString text) -> QCoro::Task<QList<UserSearchResultRecord>> {
            // The first letters' replies complete after the last one's.
            if (text.size() < 3)
                co_await QCoro::sleepFor(300ms);
            QList<UserSearchResultRecord> found = co_await RoventoMessagesPageState::_searchUsers(text);
            ++finished;
            co_return found;
        });
        // The three queries are set without returning to the event loop, so all three are under
        // way at once.
        search.setQuery(u"d"_s);
        search.setQuery(u"da"_s);
        search.setQuery(u"dar"_s);
        QVERIFY(search.isSearching());
        // The search counts as done when the newest query is answered, while the two older ones
        // are still asleep.
        QVERIFY(waitUntil([&] { return !search.isSearching(); }));
        QCOMPARE(search.results().size(), 1);
        QCOMPARE(search.results()[0].username, u"dar"_s);
        // The older replies complete later and change nothing.
        QVERIFY(waitUntil([&] { return finished == 3; }));
        QCOMPARE(search.results()[0].username, u"dar"_s);
        // One request for each of the three queries: none was held back or merged with the next.
        QCOMPARE(backend->requests("GET", u"/api/search/all-users"_s).size(), 3);

        // Emptying the field empties the results without a request.
        search.setQuery(QString());
        // Checked without a wait, since emptying the field has to take effect within the call
        // itself.
        QVERIFY(search.results().isEmpty());
        QVERIFY(!search.isSearching());
        QCOMPARE(backend->requests("GET", u"/api/search/all-users"_s).size(), 3);
    }

    // In a raw URL the "&" would end the value after "a" and the "#" would cut off the rest as a
    // fragment. The query must therefore be percent-encoded, and it is compared here after full
    // decoding.
    void searchQueryKeepsItsCharacters()
    {
        backend->on("GET", "/api/search/all-users").reply(200, QJsonObject{{"success", true}, {"users", QJsonArray{}}});
        const QList<UserSearchResultRecord> found = resultOf(RoventoMessagesPageState::_searchUsers(u"a&b=c#d e"_s));
        QVERIFY(found.isEmpty());
        const QList<FakeRequest> sent = backend->requests("GET", u"/api/search/all-users"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].query.queryItemValue(u"q"_s, QUrl::FullyDecoded), u"a&b=c#d e"_s);
        // Exactly one query item means that no part of the text was split off as a parameter of
        // its own.
        QCOMPARE(sent[0].query.queryItems().size(), 1);
        QCOMPARE(sent[0].header("Authorization"), QByteArray("Bearer tok-drv"));
    }

    // The first two bodies contain a user on purpose. An empty result can then only come from
    // refusing the status or the success flag, not from an empty list.
    void searchFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("500") << 500 << QByteArray(R"({"success":true,"users":[{"username":"x"}]})");
        QTest::newRow("success false") << 200 << QByteArray(R"({"success":false,"users":[{"username":"x"}]})");
        QTest::newRow("not JSON") << 200 << QByteArray("<html>");
    }
    void searchFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // Sent as raw bytes because the last row's body is not JSON.
        backend->on("GET", "/api/search/all-users").replyRaw(status, body);
        QVERIFY(resultOf(RoventoMessagesPageState::_searchUsers(u"x"_s)).isEmpty());
    }

    // The rows show the order of the fallbacks. A seller is shown by business name, or by an @ and
    // the user id when neither business name nor user name is given; a driver is shown by user
    // name even when a business name is present.
    void resultNames_data()
    {
        QTest::addColumn<QJsonObject>("user");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::newRow("business") << QJsonObject{{"user_type", "ravevidi"}, {"ravevidi_name", "Demo Bakery"}, {"username", "mara"}}
                                  << "Demo Bakery" << "Seller";
        QTest::newRow("merchant by id") << QJsonObject{{"user_type", "ravevidi"}, {"user_id", "m-7"}} << "@m-7" << "Seller";
        QTest::newRow("driver") << QJsonObject{{"user_type", "rovento"}, {"username", "rita"}, {"ravevidi_name", "X"}} << "@rita"
                                << "Driver";
        // An empty record still gets a name and a kind, so a result card is never left blank.
        QTest::newRow("buyer without name") << QJsonObject{} << "Buyer" << "Buyer";
    }
    void resultNames()
    {
        QFETCH(QJsonObject, user);
        QFETCH(QString, name);
        QFETCH(QString, kind);
        const UserSearchResultRecord record = UserSearchResultRecord::fromJson(user);
        QCOMPARE(record.displayName(), name);
        QCOMPARE(record.kindLabel(), kind);
    }

    void pickingAResultOpensItsChat()
    {
        const auto state = started();
        // Declared before the content so that it outlives the widgets whose callback writes to it.
        std::optional<UserSearchResultRecord> picked;
        std::unique_ptr<QWidget> content(DriverChatSheets::buildNewChatContent(state.get(), true, [&](const UserSearchResultRecord &user) {
            picked = user;
        }));
        // Set up before the typing, because the first key already sends a request. Both "r" and
        // "ri" get this same reply.
        backend->on("GET", "/api/search/all-users").reply(200, searchReply(u"rita"_s));
        QTest::keyClicks(content->findChild<VelkaroTextField *>(u"newChatField"_s)->lineEdit(), u"ri"_s);
        NewChatSearchState *search = DriverChatSheets::searchStateOf(content.get());
        // Both conditions are needed: before the first key the state isn't searching either, and
        // the card looked up next exists only once there are results.
        QVERIFY(waitUntil([&] { return !search->isSearching() && !search->results().isEmpty(); }));
        auto *card = content->findChild<VelkaroCard *>(u"userSearchResult"_s);
        QVERIFY(card);
        QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
        QVERIFY(waitUntil([&] { return picked.has_value(); }));
        QCOMPARE(picked->username, u"rita"_s);
    }

    // --- the direct chat ---

    void directChatSend_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<int>("sends");
        QTest::addColumn<int>("loads");
        QTest::newRow("sent") << "  hello " << true << 1 << 2;
        QTest::newRow("refused") << "hello" << false << 1 << 1;
        QTest::newRow("blanks") << "   " << true << 0 << 1;
    }
    void directChatSend()
    {
        QFETCH(QString, typed);
        QFETCH(bool, stored);
        QFETCH(int, sends);
        QFETCH(int, loads);
        const auto state = started();
        QStringList sent;
        int fetched = 0;
        // Replaces the backend for this chat: it counts the fetches and returns the same single
        // message each time.
        state->hooks.fetchDirectMessages = [&](QString partner, QString type) -> QCoro::Task<QList<MessageRecord>> {
            ++fetched;
            Q_UNUSED(partner);
            Q_UNUSED(type);
            co_return QList<MessageRecord>{MessageRecord::fromJson({{"sender", "dario"}, {"message", "hi"}})};
        };
        state->hooks.sendDirectMessage = [&](QString receiver, QString text, QString type) -> QCoro::Task<bool> {
            // Receiver, text and type are joined into one string so that a single comparison
            // covers all three.
            sent << receiver + u'|' + text + u'|' + type;
            co_return stored;
        };
        const UserSearchResultRecord user = UserSearchResultRecord::fromJson({{"username", "rita"}, {"user_type", "rovento"}});
        std::unique_ptr<QWidget> page(DriverChatSheets::buildDirectChatPage(state.get(), user, u"@rita"_s, true));
        auto *chat = page->findChild<DirectChatState *>(u"directChat"_s);
        // The opening load must be over before anything is typed, so that the fetch count stands
        // at 1 when the send button is clicked.
        QVERIFY(waitUntil([&] { return !chat->isLoading(); }));
        // The fetched message's sender must be recognised as the signed-in driver. value(0) gives
        // a default message if the list is empty, where indexing would be out of range.
        QVERIFY(chat->isOwn(chat->messages().value(0)));
        auto *field = page->findChild<VelkaroTextField *>(u"directMessageField"_s);
        field->setText(typed);
        QTest::mouseClick(page->findChild<VelkaroButton *>(u"directSend"_s), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return fetched == loads && !chat->isLoading(); }));
        QCOMPARE(sent.size(), sends);
        // The typed "  hello " must arrive as "hello": the spaces around the text are removed
        // before it is sent.
        if (sends)
            QCOMPARE(sent[0], u"rita|hello|rovento"_s);
        // A refused send keeps the text to send again; a stored one empties the field.
        QCOMPARE(field->text(), stored && sends ? QString() : typed);
    }
};

// Creates the application object that the widgets need and runs the private slots as tests. The
// moc output is included below because the Q_OBJECT class is declared in a source file and not in
// a header.
QTEST_MAIN(TestDriverMessagesPage)
#include "tst_driver_messages_page.moc"
