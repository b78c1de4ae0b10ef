// The driver's chat page for one conversation (an order chat or a direct chat): the partner in
// the header with their role, the messages as bubbles on a list that builds only the rows in
// view, and the input with the shared orders "#" offers, the picked order, the attachment's
// preview and the send button. Everything it does goes through `DriverChatPageState`.
#pragma once

#include "modules/rovento/messages/driver_chat_state.h"
#include "shared/appearance/app_view.h"

#include <QSet>

class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class RemoteImageCache;
class RoventoMessagesPageState;
class VelkaroButton;
class VelkaroIconView;
class VelkaroRowPool;
class VelkaroText;
class VelkaroTextField;

class DriverChatPage final : public AppView {
    Q_OBJECT

public:
    DriverChatPage(RoventoMessagesPageState *page, DriverConversationRecord conversation, bool light,
                   QWidget *parent = nullptr);
    ~DriverChatPage() override;

    DriverChatPageState *state() const { return m_state; }
    VelkaroTextField *input() const { return m_input; }
    VelkaroButton *sendButton() const { return m_send; }
    VelkaroRowPool *messageRows() const { return m_rows; }
    RemoteImageCache *images() const { return m_images; }

    // The attachment sheet: a photo or a PDF, each tile closing the sheet before its picker.
    void _showAttachmentOptions();

private:
    void refreshMessages();
    void refreshHeader();
    void refreshInputArea();
    QString rowKey(int index) const;
    QWidget *buildRow(int index, QWidget *parent);

    DriverChatPageState *m_state;
    RemoteImageCache *m_images;
    bool m_light;
    VelkaroText *m_name = nullptr;
    VelkaroText *m_badge = nullptr;
    QWidget *m_avatarSlot = nullptr;
    QString m_avatarShown;
    QStackedLayout *m_stack = nullptr;
    QScrollArea *m_scroll = nullptr;
    VelkaroRowPool *m_rows = nullptr;
    QSet<QString> m_entered;          // rows whose entrance has played
    QWidget *m_sharedOrders = nullptr;
    QVBoxLayout *m_sharedOrderRows = nullptr;
    QWidget *m_referenceChip = nullptr;
    VelkaroText *m_referenceText = nullptr;
    QWidget *m_attachmentPreview = nullptr;
    VelkaroText *m_attachmentTitle = nullptr;
    VelkaroText *m_attachmentName = nullptr;
    VelkaroIconView *m_documentTile = nullptr;
    QLabel *m_thumbnail = nullptr;
    QString m_thumbnailOf;
    VelkaroTextField *m_input = nullptr;
    VelkaroButton *m_send = nullptr;
};
