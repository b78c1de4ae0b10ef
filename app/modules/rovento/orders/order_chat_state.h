// The state of one order chat sheet: the order, the partner it writes to ("seller" or
// "customer"), the messages of the latest fetch and the text being typed.
//
// Messages are fetched when the sheet opens and after each send, never because the window
// was resized; of overlapping fetches the latest started is the one shown. A send goes out
// once however often the button is tapped while it runs; a stored message clears the field
// and says "Message Sent", a refused one keeps the text and says it was not sent. Nothing is
// applied once the state or the page is gone.
#pragma once

#include "modules/rovento/records/driver_order_record.h"
#include "shared/messages/message_record.h"
#include "shared/widgets/top_notification_state.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class RoventoOrdersPageState;

class OrderChatState final : public QObject {
    Q_OBJECT

public:
    OrderChatState(RoventoOrdersPageState *page, DriverOrderRef order, QString partnerName, QString partnerType,
                   QObject *parent = nullptr);

    const DriverOrderRef &order() const { return m_order; }
    const QString &partnerType() const { return m_partnerType; }
    // "Chat with @mara" for the customer, "Chat with Seller" for the seller.
    QString title() const;
    // "Order #" and the id.
    QString subtitle() const;

    const QList<MessageRecord> &messages() const { return m_messages; }
    bool isLoading() const { return m_isLoading; }
    bool isSending() const { return m_isSending; }
    QString draft;

    // Fetches the order's messages anew.
    QCoro::Task<void> fetch();
    // Sends `draft` (trimmed; blanks alone send nothing).
    QCoro::Task<void> send();

signals:
    void changed();
    void notice(NotificationType type, const QString &message);
    // The field's text was cleared after a stored send.
    void draftCleared();

private:
    QPointer<RoventoOrdersPageState> m_page;
    DriverOrderRef m_order;
    QString m_partnerName;
    QString m_partnerType;
    QList<MessageRecord> m_messages;
    bool m_isLoading = false;
    bool m_isSending = false;
    int m_lastFetch = 0;
};
