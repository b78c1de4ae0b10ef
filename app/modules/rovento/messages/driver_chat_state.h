// The state of one open driver chat page (an order chat, or a direct chat when the order id is
// 0): the partner and how the header names them, the messages of the latest load, the input,
// the orders shared with the partner that "#" offers, the order picked from them, and the
// attachment picked for the next message.
//
// The first load starts with the page; every send that reached the backend loads again (the
// sent message shows only through that reload). A failed upload or text send keeps the input
// and the attachment and says so; nothing is shown before the backend has the message. The
// attachment belongs to this chat: closing the page drops one that was not sent. Nothing is
// applied once the page is gone, and a load that ends after that has no effect.
#pragma once

#include "modules/rovento/records/driver_conversation_record.h"
#include "shared/messages/message_record.h"
#include "shared/widgets/top_notification_state.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <optional>

class RoventoMessagesPageState;

class DriverChatPageState final : public QObject {
    Q_OBJECT

public:
    DriverChatPageState(RoventoMessagesPageState *page, DriverConversationRecord conversation, bool light,
                        QObject *parent = nullptr);
    ~DriverChatPageState() override;

    RoventoMessagesPageState *page() const { return m_page; }
    const DriverConversationRecord conversation;
    const qint64 orderId;
    const bool light;
    const QString chatId;
    // The name shown until the partner's profile is known.
    const QString displayName;
    // Empty when the conversation names nobody.
    const QString partner;
    // "customer", "ravevidi" or "driver".
    const QString partnerType;

    bool isOrderChat() const { return orderId != 0; }
    bool hasPartner() const { return !partner.isEmpty(); }

    // --- messages ------------------------------------------------------------------------------
    bool isLoading = true;
    QList<MessageRecord> messages;
    int reloadCounter = 0;          // the list is keyed by it: a new count is a fresh list
    bool isOwn(const MessageRecord &message) const;
    QCoro::Task<void> loadMessages();

    // --- header --------------------------------------------------------------------------------
    // The partner's business name, "@" + user name, full name or `displayName`, by what the
    // profile holds.
    QString headerName() const;
    // The first letter of the profile's first name, else of the display name, upper-cased.
    QString headerInitial() const;
    // The avatar's address (empty when the profile has no picture).
    QString headerPicture() const;

    // --- input ---------------------------------------------------------------------------------
    QString input;
    QStringList sharedOrders;       // order ids, as the backend lists them
    bool sharedOrdersShown = false;
    std::optional<qint64> orderReference;
    // Every change of the input: a trailing "#" asks for the shared orders, a text without "#"
    // hides them.
    QCoro::Task<void> setInput(QString text);
    void pickSharedOrder(int index);
    void clearOrderReference();

    // --- attachment ----------------------------------------------------------------------------
    std::optional<QString> attachmentPath() const;
    QString attachmentKind() const;
    QString attachmentName() const;
    void setAttachment(QString path, QString kind);
    void clearAttachment();
    // The two pickers: a photo (1920 × 1080, quality 85) or a PDF, each at most 10 MiB. A
    // picked file becomes the attachment; a refusal or a picker error says why.
    QCoro::Task<void> _selectImage();
    QCoro::Task<void> _selectPDF();

    // --- sending -------------------------------------------------------------------------------
    bool isSending = false;
    QCoro::Task<void> send();

    static int loadsInFlight() { return s_loadsInFlight; }

signals:
    void changed();
    void messagesChanged();
    // The input's text was set by the state (cleared, or a "#" taken out).
    void inputReplaced(const QString &text);
    void notice(NotificationType type, const QString &message);

private:
    void dropPhotoFile();

    QPointer<RoventoMessagesPageState> m_page;
    int m_loads = 0;               // an older answer never replaces a newer one
    bool m_askingSharedOrders = false;
    QString m_photoFile;           // a picked photo written for the upload; removed with it
    static int s_loadsInFlight;
};
