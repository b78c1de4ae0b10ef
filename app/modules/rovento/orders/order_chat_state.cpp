/*
 * Runs one order's chat by loading its messages and sending the draft through the orders page.
 * Both operations are coroutines that may resume after this object is gone, so each checks a
 * guarded pointer before touching a member. Listeners redraw on `changed`, while `notice` carries
 * the outcome of a send. The constructor loads nothing; the first fetch is the caller's to start.
 */
#include "modules/rovento/orders/order_chat_state.h"

#include "modules/rovento/orders/orders_page_state.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"

using namespace Qt::Literals::StringLiterals;

OrderChatState::OrderChatState(RoventoOrdersPageState *page, DriverOrderRef order, QString partnerName,
                               QString partnerType, QObject *parent)
    : QObject(parent), m_page(page), m_order(std::move(order)), m_partnerName(std::move(partnerName)),
      m_partnerType(std::move(partnerType))
{
}

QString OrderChatState::title() const
{
    if (m_partnerType == "customer"_L1)
        return localizedText(u"chatWith", u"Chat with"_s) + u' ' + m_partnerName;
    // Any partner type other than "customer" gets the seller title.
    return localizedText(u"chatWithSeller", u"Chat with Seller"_s);
}

QString OrderChatState::subtitle() const
{
    return localizedText(u"orderNumber", u"Order #"_s) + (m_order ? m_order->idText() : QString());
}

QCoro::Task<void> OrderChatState::fetch()
{
    if (!m_page || !m_order)
        co_return;
    QPointer<OrderChatState> self(this);
    // Numbered before waiting, so a later call makes this one outdated. An outdated fetch leaves
    // the loading flag alone, since the newer one will clear it.
    const int sequence = ++m_lastFetch;
    m_isLoading = true;
    emit changed();
    QList<MessageRecord> messages = co_await m_page->_fetchOrderMessages(m_order->idValue(), m_partnerType);
    // The latest fetch alone decides what the area shows.
    if (!self || sequence != m_lastFetch)
        co_return;
    m_messages = std::move(messages);
    m_isLoading = false;
    emit changed();
}

QCoro::Task<void> OrderChatState::send()
{
    // The tap is felt even when the checks below send nothing.
    Platform::haptics().lightImpact();
    const QString text = draft.trimmed();
    if (text.isEmpty() || m_isSending || !m_page || !m_order)
        co_return;
    QPointer<OrderChatState> self(this);
    // Set before the first wait, so a second tap finds it and stops.
    m_isSending = true;
    emit changed();
    const bool stored = co_await m_page->_sendMessage(text, m_order->idValue(), m_partnerType);
    if (!self)
        co_return;
    m_isSending = false;
    if (stored) {
        draft.clear();
        emit draftCleared();
        emit notice(NotificationType::success, localizedText(u"messageSent", u"Message Sent"_s));
    } else {
        // The text stays in the field, so the driver can send it again.
        emit notice(NotificationType::error, localizedText(u"failedToSendMessage", u"Failed to send message"_s));
    }
    emit changed();
    // Started without waiting for it, after a refused send as well as a stored one.
    fetch();
}
