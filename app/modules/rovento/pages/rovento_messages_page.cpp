/*
 * Shows the driver's chat list: a fading header with the unread count, and below it a spinner or
 * the swipeable cards of groups and conversations. The state object holds the chats and makes the
 * decisions; this page draws them, passes taps and swipes back, and fills in the state's hooks so
 * that it can open pages and sheets. On each change, refresh assembles the state's lists into
 * m_entries, whose entries hold a kind and an index into the state's own group or conversation
 * list. Binding, tapping and profile look-ups all go through that index, so m_entries must be
 * assembled again whenever those lists change. Profiles are asked for only after card binding has
 * paused, and profile changes rebind just the bound cards.
 */
#include "modules/rovento/pages/rovento_messages_page.h"

#include "config/api_config.h"
#include "modules/ravevidi/pages/messenger_cards.h"
#include "modules/rovento/pages/driver_chat_cards.h"
#include "modules/rovento/pages/driver_chat_hooks.h"
#include "modules/rovento/pages/driver_chat_sheets.h"
#include "platform/haptics.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/assistant/pemby_ai_chat_page.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/penvira_refresh_control.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card_list.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_text.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Caps both the header and the list's content, which also share 20 px side margins. In a 1200 px
// wide window neither grows past 800.
constexpr int messagesMaxWidth = 800;
constexpr VelkaroIcon moreIcon{0xe5d3};

} // namespace

// The build order matters: the list's callbacks, the hooks and the look-up timer are all in place
// before the closing refresh gives the list its rows.
RoventoMessagesPage::RoventoMessagesPage(QWidget *parent)
    : AppView(parent), m_state(new RoventoMessagesPageState(this))
{
    setObjectName(u"RoventoMessagesPage"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // --- header ---
    m_header = new QWidget(this);
    m_header->setObjectName(u"messagesHeader"_s);
    m_header->setMaximumWidth(messagesMaxWidth);
    m_headerOpacity = new QGraphicsOpacityEffect(m_header);
    m_header->setGraphicsEffect(m_headerOpacity);
    auto *headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(20, 20, 20, 12);
    headerRow->setSpacing(10);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = new VelkaroText(QString(), VelkaroText::inkStyle(34, 700, 1.0, -0.5), m_header);
    m_title->setObjectName(u"messagesTitle"_s);
    m_subtitle = new VelkaroText(QString(), VelkaroText::inkStyle(15, 400, 0.5), m_header);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    headerRow->addLayout(titles, 1);
    // The text colour is white in both themes, because the pill's red fill does not follow the
    // theme either.
    m_unreadPill = new VelkaroText(QString(), [](const QWidget *) {
        VelkaroTextStyle style;
        style.size = 13;
        style.weight = 700;
        style.color = QColor(Qt::white);
        return style;
    }, m_header);
    m_unreadPill->setObjectName(u"unreadTotal"_s);
    m_unreadPill->setAlignment(Qt::AlignCenter);
    m_unreadPill->setAutoFillBackground(true);
    // With autoFillBackground on, Qt fills the widget with its palette's Window colour, so the red
    // goes into that role. The palette is copied, changed and set back, as palette() gives
    // read-only access.
    QPalette pill = m_unreadPill->palette();
    pill.setColor(QPalette::Window, AccentColors::systemRed);
    m_unreadPill->setPalette(pill);
    m_unreadPill->setContentsMargins(10, 3, 10, 3);
    headerRow->addWidget(m_unreadPill, 0, Qt::AlignVCenter);
    m_newChat = VelkaroButton::icon(VelkaroIcons::add, [this] { m_state->_showNewChatModal(isLight()); }, m_header);
    m_newChat->setObjectName(u"newChatButton"_s);
    headerRow->addWidget(m_newChat, 0, Qt::AlignVCenter);
    m_settings = VelkaroButton::icon(moreIcon, [this] {
        // The haptic comes first and does not depend on the hook: while no settings sheet is
        // installed, a tap gives the haptic alone.
        Platform::haptics().mediumImpact();
        if (m_state->hooks.showSettingsSheet)
            m_state->hooks.showSettingsSheet(isLight());
    }, m_header, true);
    m_settings->setObjectName(u"chatSettingsButton"_s);
    headerRow->addWidget(m_settings, 0, Qt::AlignVCenter);
    column->addWidget(m_header, 0, Qt::AlignHCenter);
    m_header->setMinimumWidth(0);
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    // --- body: the spinner until the first load ended, then the list ---
    auto *body = new QWidget(this);
    m_body = new QStackedLayout(body);
    auto *spinnerBox = new QWidget(body);
    auto *spinnerLayout = new QVBoxLayout(spinnerBox);
    m_spinner = new PenviraLoadingIndicator(80, spinnerBox);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    // The spinner must be added before the list: refresh switches the stack by number, 0 for the
    // spinner and 1 for the list.
    m_body->addWidget(spinnerBox);

    VelkaroCardList::Cards cards;
    // Cards are created blank and filled by bindRow, which casts them back to DriverChatCard and
    // leaves a widget of another type untouched. A different card class here needs a matching
    // change there.
    cards.create = [] { return new DriverChatCard; };
    cards.bind = [this](QWidget *card, int row) { bindRow(card, row); };
    // The row is ignored: every card has the same height at a given width, whether it shows a
    // group or a conversation.
    cards.height = [](int, int width) { return DriverChatCards::heightFor(width); };
    // The prefix keeps a group and a conversation with the same id apart, and the generation gives
    // every row a new key once the state raises it. Group 7 in generation 2 is "group_7_2", and in
    // generation 3 it is "group_7_3".
    cards.key = [this](int row) {
        const DriverMessagesRules::ChatListEntry &entry = m_entries.at(row);
        return (entry.kind == DriverMessagesRules::ChatListEntry::Kind::Group ? u"group_"_s : u"conv_"_s) + entry.chatId
            + u'_' + QString::number(m_state->_listGeneration);
    };
    cards.leading = [this](int row) {
        // The chat id is copied into the action instead of the row number, so the swipe still acts
        // on the same chat if the rows have moved by the time it fires.
        const QString chatId = m_entries.value(row).chatId;
        std::optional<VelkaroSwipeSpec> pin(std::in_place, VelkaroIcons::pushPin, u"Pin"_s, [this, chatId] {
            m_state->_togglePinChat(chatId);
        });
        pin->iconRotation = -0.5;
        pin->activeIcon = VelkaroIcons::pushPin;
        pin->activeLabel = localizedText(u"unpin", u"Unpin"_s);
        pin->isActive = m_state->isPinned(chatId);
        return pin;
    };
    cards.trailing = [this](int row) {
        const QString chatId = m_entries.value(row).chatId;
        // The swipe only starts the removal: the state's deleteChatAfterConfirmation decides
        // whether the chat goes.
        std::optional<VelkaroSwipeSpec> remove(std::in_place, VelkaroIcons::deleteIcon, localizedText(u"delete", u"Delete"_s),
                                               [this, chatId] { m_state->deleteChatAfterConfirmation(chatId, isLight()); });
        remove->backgroundColor = AccentColors::systemRed;
        remove->foregroundColor = QColor(Qt::white);
        return remove;
    };
    m_list = new VelkaroCardList(std::move(cards), body);
    m_list->setObjectName(u"driverChatList"_s);
    m_list->setMaximumContentWidth(messagesMaxWidth);
    m_list->setContentMargins(QMargins(20, 0, 20, 20));
    m_list->setSpacing(0);
    VelkaroPaint::fillViewportWithPage(m_list);
    // 400 ms each, 80 ms apart, at most 400 ms late (the assistant card above enters with them).
    m_list->setEntrance(400ms, 80ms);
    auto *listHeader = new QWidget;
    auto *listHeaderColumn = new QVBoxLayout(listHeader);
    listHeaderColumn->setContentsMargins(0, 0, 0, 0);
    listHeaderColumn->setSpacing(DriverChatCards::spacingBelow);
    // A QPointer turns null when the state is destroyed, so a refresh begun after that ends at
    // once instead of reaching through a dangling pointer.
    QPointer<RoventoMessagesPageState> state(m_state);
    m_refresh = new PenviraSliverRefreshControl([state]() -> QCoro::Task<void> {
        if (state)
            co_await state->_refreshData();
    }, listHeader);
    listHeaderColumn->addWidget(m_refresh);
    listHeaderColumn->addWidget(new PembyAiCard(isLight(), [this] { m_state->_openPembyAiChat(isLight()); }, listHeader));
    m_list->setHeader(listHeader);
    m_refresh->attach(m_list);
    connect(m_list, &VelkaroCardList::rowClicked, this, &RoventoMessagesPage::openRow);
    m_body->addWidget(m_list);
    column->addWidget(body, 1);

    // --- what the state asks for ---
    m_state->hooks.pushPembyAiChat = [this](bool light, RoventoMessagesPageHooks::Callback closed) {
        pushPage(new PembyAiChatPage(PembyAiVariant::Driver, light), u"pemby-ai"_s, std::move(closed));
    };
    m_state->hooks.showChatOptionsSheet = [this](bool light, QString displayName, bool blocked,
                                                 std::function<void(RoventoMessagesPageHooks::ChatOption)> chosen) {
        showChatOptions(light, displayName, blocked, std::move(chosen));
    };
    m_state->hooks.showNewChatSheet = [this](bool light) { DriverChatSheets::showNewChatSheet(this, m_state, light); };
    m_state->hooks.pushDirectChat = [this](UserSearchResultRecord user, QString displayName, bool light,
                                           RoventoMessagesPageHooks::Callback closed) {
        pushPage(DriverChatSheets::buildDirectChatPage(m_state, user, displayName, light), u"direct-chat"_s,
                 std::move(closed));
    };
    // The chat pages, their sheets and bubbles.
    installDriverChatHooks(m_state, this);

    // One single-shot timer serves all rows. Each bound conversation starts it again, so at an
    // unscaled 150 ms, binds at 0, 60 and 120 ms lead to one look-up pass at 270 ms.
    m_lookupTimer = new QTimer(this);
    m_lookupTimer->setSingleShot(true);
    m_lookupTimer->setInterval(Platform::clock().scaled(std::chrono::milliseconds(150)));
    connect(m_lookupTimer, &QTimer::timeout, this, &RoventoMessagesPage::lookUpRowsInView);
    connect(m_state, &RoventoMessagesPageState::changed, this, &RoventoMessagesPage::refresh);
    connect(m_state, &RoventoMessagesPageState::headerChanged, this, &RoventoMessagesPage::refreshHeader);
    // A new profile alters only how cards look, not which rows there are, so the bound cards are
    // filled again and m_entries is kept. Rebinding a conversation also restarts the look-up
    // timer, so the same names are asked for again in a later pass.
    connect(m_state, &RoventoMessagesPageState::profileChanged, this, [this] {
        for (QWidget *card : m_list->boundCards())
            bindRow(card, m_list->rowOf(card));
    });
    connect(m_state, &RoventoMessagesPageState::notice, this,
            [this](NotificationType type, const QString &message) { TopNotification::show(this, message, type); });
    // The signals report only later changes, so the texts and the state as it stands now are drawn
    // once here. The base constructor could not have done it, since virtual calls made there do
    // not reach this class's overrides.
    retranslate();
    refresh();
}

RoventoMessagesPage::~RoventoMessagesPage() = default;

bool RoventoMessagesPage::isLight() const
{
    return AppSettings::instance().isLightMode(this);
}

void RoventoMessagesPage::retranslate()
{
    m_title->setText(translated(u"messages", u"Messages"_s));
    m_subtitle->setText(translated(u"chatWithCustomers", u"Chat With Customers"_s));
}

void RoventoMessagesPage::appearanceChanged()
{
    refresh();
}

// Brings the whole page in line with the state: which layer shows, the unread pill, the buttons,
// the rows and the header.
void RoventoMessagesPage::refresh()
{
    m_body->setCurrentIndex(m_state->_isLoading ? 0 : 1);
    // A total of 0 hides the pill, so the "0" written into it next is not seen.
    const qint64 unread = m_state->unreadTotal();
    m_unreadPill->setVisible(unread > 0);
    m_unreadPill->setText(QString::number(unread));
    // Both header buttons stay hidden for as long as a chat is open.
    m_newChat->setVisible(!m_state->_isChatOpen);
    m_settings->setVisible(!m_state->_isChatOpen);
    // The entries must be replaced before setCount, because the list's key, swipe and bind
    // callbacks read m_entries by row.
    m_entries = DriverMessagesRules::assembleList(m_state->_groups, m_state->_conversations, m_state->_pinnedChats,
                                                  m_state->_blockedUsers);
    m_list->setCount(int(m_entries.size()));
    refreshHeader();
}

void RoventoMessagesPage::refreshHeader()
{
    // The two factors multiply, so either one at 0 hides the header and both must be 1 for it to
    // show whole. A fade at 0.5 with a visibility of 0.5 gives 0.25.
    const qreal opacity = m_state->_headerFadeAnim() * m_state->headerVisibility();
    m_headerOpacity->setOpacity(opacity);
    // Shown whole, the header paints straight onto the page. An opacity effect left on would
    // keep drawing the picture of the header that Qt cached for its last faded frame, until
    // Qt's picture cache drops it: its edges differ from a straight paint by a shade.
    m_headerOpacity->setEnabled(opacity < 1);
}

// Fills a card from the entry at this row. The entry's index, not the row, finds the record: row 3
// can be conversation 0 when three groups stand above it. A row outside m_entries, including a
// negative one, leaves the card as it was.
void RoventoMessagesPage::bindRow(QWidget *card, int row)
{
    auto *chatCard = qobject_cast<DriverChatCard *>(card);
    if (!chatCard || row < 0 || row >= m_entries.size())
        return;
    const DriverMessagesRules::ChatListEntry &entry = m_entries.at(row);
    if (entry.kind == DriverMessagesRules::ChatListEntry::Kind::Group) {
        const DriverGroupRecord &group = m_state->_groups.at(entry.index);
        // A group without a last message time shows the time of its last update instead.
        const QString time = m_state->_formatMessageTime(group.lastMessageTime.isEmpty() ? group.updatedAt : group.lastMessageTime);
        chatCard->bind(DriverChatCards::groupLook(group, entry.pinned, time), isLight());
        return;
    }
    const DriverConversationRecord &conversation = m_state->_conversations.at(entry.index);
    // The avatar's look-up by the partner; the name's by the partner, else the sender. Asked
    // once the list rests, for the rows then in view: a fast scroll asks for none it passed.
    const QString type = conversation.lookupType();
    // Only an absent otherUsername falls back to the sender; one that is present but empty is used
    // as it is.
    const QString nameId = conversation.otherUsername.value_or(conversation.senderId);
    if (m_lookupTimer)
        m_lookupTimer->start();
    // profileFor gives what the state has at this moment, so the card is drawn without waiting for
    // the look-up. It is bound again when profileChanged arrives.
    DriverChatCards::Look look = DriverChatCards::conversationLook(conversation, m_state->profileFor(nameId, type),
                                                                   entry.pinned,
                                                                   m_state->_formatMessageTime(conversation.lastMessageTime));
    // The picture is replaced only when the partner's profile is there and names a non-empty one;
    // otherwise the look keeps what conversationLook gave it.
    if (const DriverChatProfile *avatar = m_state->profileFor(conversation.partnerName(), type);
        avatar && avatar->profilePicture && !avatar->profilePicture->isEmpty())
        look.pictureUrl = ApiConfig::getImageUrl(*avatar->profilePicture);
    chatCard->bind(look, isLight());
}

// Asks for the profiles of the conversations whose cards are bound when the timer fires; groups
// need none. The range check skips a card whose row is no longer in m_entries.
void RoventoMessagesPage::lookUpRowsInView()
{
    for (QWidget *card : m_list->boundCards()) {
        const int row = m_list->rowOf(card);
        if (row < 0 || row >= m_entries.size() || m_entries.at(row).kind == DriverMessagesRules::ChatListEntry::Kind::Group)
            continue;
        const DriverConversationRecord &conversation = m_state->_conversations.at(m_entries.at(row).index);
        const QString type = conversation.lookupType();
        // The results are not used here, as the cards read them later through profileFor. The two
        // name and type pairs must therefore match those in bindRow, or a card would look for a
        // profile that was never requested.
        m_state->_getProfileFuture(conversation.partnerName(), type);
        m_state->_getProfileFuture(conversation.otherUsername.value_or(conversation.senderId), type);
    }
}

void RoventoMessagesPage::openRow(int row)
{
    if (row < 0 || row >= m_entries.size())
        return;
    Platform::haptics().lightImpact();
    const DriverMessagesRules::ChatListEntry entry = m_entries.at(row);
    if (entry.kind == DriverMessagesRules::ChatListEntry::Kind::Group)
        m_state->_showGroupChatBottomSheet(m_state->_groups.at(entry.index), isLight());
    else
        m_state->_showLiquidGlassBottomSheet(m_state->_conversations.at(entry.index), isLight());
}

// Takes over the page and calls closed when the route ends, ignoring the route's result. The
// callback is called without a test, so it must not be empty.
void RoventoMessagesPage::pushPage(QWidget *page, const QString &name, RoventoMessagesPageHooks::Callback closed)
{
    Navigator *root = Navigator::rootOf(this);
    if (!root) {
        // Without a navigator nothing else would own the page, so it is deleted here. Calling
        // closed at once tells the state that the page is gone, just as after a normal visit.
        delete page;
        closed();
        return;
    }
    root->push(std::make_unique<PageRoute>(page, RouteSettings{name, {}}))
        .then(this, [closed = std::move(closed)](const QVariant &) { closed(); });
}

void RoventoMessagesPage::showChatOptions(bool isLight, const QString &displayName, bool blocked,
                                          std::function<void(RoventoMessagesPageHooks::ChatOption)> chosen)
{
    DriverChatSheets::showChatOptionsSheet(this, isLight, displayName, blocked, std::move(chosen));
}
