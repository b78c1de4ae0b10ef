#include "modules/ravevidi/pages/messenger_page.h"

#include "modules/ravevidi/pages/chat_view_page.h"
#include "modules/ravevidi/pages/conversation_list_view.h"
#include "shared/assistant/pemby_ai_chat_page.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/top_notification.h"

#include <QPalette>
#include <QShortcut>

using namespace Qt::Literals::StringLiterals;

namespace {

// The chat's send action: the page state's send, while the state exists. The state is asked
// through a guard, so a chat that outlives its list sends nothing.
QCoro::Task<bool> sendThrough(QPointer<MessengerPageState> state, QString otherPerson, QJsonValue orderId, QString text)
{
    if (!state)
        co_return false;
    const bool stored = co_await state->_sendDirectMessage(otherPerson, orderId, text);
    co_return stored;
}

} // namespace

MessengerPage::MessengerPage(QWidget *parent)
    : AppView(parent), m_state(new MessengerPageState(this)), m_navigator(new Navigator(this))
{
    setObjectName(u"MessengerPage"_s);
    m_list = new ConversationListView(this, m_state);
    m_navigator->push(std::make_unique<Route>(m_list, RouteSettings{u"messenger"_s, {}}));
    // Esc leaves an open chat (or the assistant) for the list, as its back button does.
    auto *leave = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    leave->setContext(Qt::WidgetWithChildrenShortcut);
    connect(leave, &QShortcut::activated, m_navigator, [navigator = m_navigator] {
        if (navigator->canPop() && !navigator->isAnimating())
            navigator->pop();
    });
    connect(m_state, &MessengerPageState::notice, this,
            [this](NotificationType type, const QString &message) { TopNotification::show(this, message, type); });
}

MessengerPage::~MessengerPage() = default;

void MessengerPage::resizeEvent(QResizeEvent *event)
{
    AppView::resizeEvent(event);
    m_navigator->setGeometry(rect());
}

void MessengerPage::_openChatView(const QString &otherPerson, const QList<MessageRecord> &messages)
{
    const QJsonValue orderId = messages.isEmpty() ? QJsonValue() : messages.first().orderId;
    m_state->setChatOpen(true);
    m_state->markChatRead(otherPerson, messages);
    auto *chat = new ChatViewPage(otherPerson, messages,
                                  [state = QPointer<MessengerPageState>(m_state), otherPerson, orderId](QString text) {
                                      return sendThrough(state, otherPerson, orderId, std::move(text));
                                  },
                                  chatOrderId(orderId));
    // What the chat showed, an order chat's complete reload included, is read when it closes.
    QPointer<ChatViewPageState> shown(chat->state());
    m_navigator->push(std::make_unique<PageRoute>(chat, RouteSettings{u"chat"_s, {}})).then(this, [this, shown, otherPerson](const QVariant &) {
        if (shown) {
            QList<MessageRecord> seen;
            for (const ChatViewPageState::Line &line : std::as_const(shown->messages))
                seen << line.message;
            m_state->markChatRead(otherPerson, seen);
        }
        m_state->setChatOpen(false);
        // Read marks and new messages show.
        m_state->_loadMessages();
    });
}

void MessengerPage::_openPembyAiChat(bool light)
{
    m_state->setChatOpen(true);
    auto *assistant = new PembyAiChatPage(PembyAiVariant::Merchant, light);
    m_navigator->push(std::make_unique<PageRoute>(assistant, RouteSettings{u"pemby-ai"_s, {}}))
        .then(this, [this](const QVariant &) { m_state->setChatOpen(false); });
}
