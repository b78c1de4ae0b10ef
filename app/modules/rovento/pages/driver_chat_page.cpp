/*
 * Shows one driver conversation as a full page: header, message list, optional strips for orders
 * and attachments, and the input row. The page keeps no chat data of its own; DriverChatPageState
 * holds it, and user actions are passed to that object. Its signals lead back into three refresh
 * methods, which read the state afresh and update the widgets. The constructor builds every fixed
 * widget first and then runs the three refreshes once, since they rely on those widgets being
 * there. Message rows are built on demand by a row pool through callbacks that index the state's
 * message list.
 */
#include "modules/rovento/pages/driver_chat_page.h"

#include "modules/rovento/messages/messages_page_state.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/media/remote_image_cache.h"
#include "shared/messages/chat_bubble_parts.h"
#include "shared/messages/chat_icons.h"
#include "shared/messages/chat_media_views.h"
#include "shared/messages/chat_message_bubble.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/profile_image_view.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_divider.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_list_tile.h"
#include "shared/widgets/velkaro_row_pool.h"
#include "shared/widgets/velkaro_section_header.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QJsonValue>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

const QColor chatSellerBlue(0, 122, 255);
const QColor chatDriverGreen(52, 199, 89);

// The first letter on a round grey disc, where the partner has no picture.
class ChatInitialDisc final : public QWidget {
public:
    ChatInitialDisc(QString letter, bool light, QWidget *parent)
        : QWidget(parent), m_letter(std::move(letter)), m_light(light)
    {
        setObjectName(u"chatInitial"_s);
        // The same 40 × 40 as the avatar slot and the picture, so the header does not move when
        // one replaces the other.
        setFixedSize(40, 40);
    }
    QString letter() const { return m_letter; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(VelkaroTheme::withAlpha(VelkaroTheme::ink(m_light), 0.1));
        painter.drawEllipse(QRectF(rect()));
        // The pen was switched off so that the disc has no outline; text is drawn with the pen, so
        // without setting it again the letter would not appear.
        painter.setPen(VelkaroTheme::ink(m_light));
        painter.setFont(VelkaroTheme::font(16, 700));
        painter.drawText(rect(), Qt::AlignCenter, m_letter);
    }

private:
    QString m_letter;
    bool m_light;
};

} // namespace

// The state and the picture cache are children of the page and are destroyed with it. The sections
// are added from top to bottom, and only the message area has a stretch factor, so it takes the
// height the strips and the input row leave over.
DriverChatPage::DriverChatPage(RoventoMessagesPageState *page, DriverConversationRecord conversation, bool light,
                               QWidget *parent)
    : AppView(parent), m_state(new DriverChatPageState(page, std::move(conversation), light, this)),
      m_images(new RemoteImageCache(MediaLoader::Use::Attachment, MediaLoader::devicePixels(QSizeF(240, 240)), this)),
      m_light(light)
{
    setObjectName(u"DriverChatPage"_s);
    QVBoxLayout *column = chatPageColumn(this, light);

    // --- header ---
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(chatBackButton(this));
    // A fixed slot keeps the avatar's place in the header while refreshHeader() swaps what is
    // inside it.
    m_avatarSlot = new QWidget(this);
    m_avatarSlot->setFixedSize(40, 40);
    new QHBoxLayout(m_avatarSlot);
    m_avatarSlot->layout()->setContentsMargins(0, 0, 0, 0);
    header->addWidget(m_avatarSlot);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    m_name = chatFixedText(m_state->displayName, 17, 700, VelkaroTheme::ink(light), this);
    m_name->setObjectName(u"chatPartner"_s);
    m_name->setMaxLines(1);
    nameRow->addWidget(m_name, 1);
    // The type is read once, here: refreshHeader() later updates the name and the avatar but not
    // this badge. A type other than "ravevidi" or "driver", an empty one included, gets the buyer
    // label in faded ink.
    const QString type = m_state->partnerType;
    const QColor badgeColour = type == "ravevidi"_L1 ? chatSellerBlue
                               : type == "driver"_L1 ? chatDriverGreen
                                                     : VelkaroTheme::withAlpha(VelkaroTheme::ink(light), 0.5);
    const QString badgeText = type == "ravevidi"_L1 ? localizedText(u"sellerLabel", u"Seller"_s)
                              : type == "driver"_L1 ? localizedText(u"driverLabel", u"Driver"_s)
                                                    : localizedText(u"buyerLabel", u"Buyer"_s);
    m_badge = chatFixedText(badgeText, 11, 700, badgeColour, this);
    m_badge->setObjectName(u"roleBadge"_s);
    nameRow->addWidget(m_badge);
    titles->addLayout(nameRow);
    // For an order chat with id 812 this line reads "Order #812" when the fallback word is used;
    // otherwise it names a direct message.
    VelkaroText *second = chatFixedText(m_state->isOrderChat() ? localizedText(u"order", u"Order"_s) + u" #"_s
                                                                    + QString::number(m_state->orderId)
                                                              : localizedText(u"directMessage", u"Direct Message"_s),
                                       12, 400, VelkaroTheme::withAlpha(VelkaroTheme::ink(light), 0.5), this);
    second->setObjectName(u"chatKind"_s);
    titles->addWidget(second);
    header->addLayout(titles, 1);
    // The options act on the partner, so a chat without one gets no button at all.
    if (m_state->hasPartner()) {
        VelkaroButton *options = VelkaroButton::icon(ChatIcons::moreHoriz, [this] {
            Platform::haptics().lightImpact();
            // The messages page can be gone while this chat is still open; the tap then does
            // nothing beyond the haptic.
            RoventoMessagesPageState *owner = m_state->page();
            if (owner == nullptr)
                return;
            // The callback can run after this page has been destroyed, so it holds a guarded
            // pointer and pops the route only if the page is still there.
            QPointer<DriverChatPage> self(this);
            owner->_showChatOptionsBottomSheet(m_light, m_state->partner, m_state->displayName, m_state->chatId, [self] {
                if (self)
                    if (Navigator *navigator = Navigator::of(self))
                        navigator->pop();
            });
        }, this, true, 40);
        options->setObjectName(u"chatOptionsButton"_s);
        header->addWidget(options);
    }
    column->addLayout(header);

    // --- messages ---
    auto *body = new QWidget(this);
    // The order in which the three layers are added is their index in refreshMessages(): 0
    // loading, 1 empty, 2 the list. Adding a layer between them means changing the numbers there
    // too.
    m_stack = new QStackedLayout(body);
    auto *loading = new QWidget(body);
    loading->setObjectName(u"chatLoading"_s);
    auto *centre = new QVBoxLayout(loading);
    centre->addWidget(new PenviraLoadingIndicator(80, loading), 0, Qt::AlignCenter);
    m_stack->addWidget(loading);
    auto *empty = new QWidget(body);
    empty->setObjectName(u"chatEmpty"_s);
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch();
    auto *bubble = new VelkaroIconView(VelkaroIcons::chatBubble, 56, empty);
    bubble->setColor(VelkaroTheme::withAlpha(VelkaroTheme::ink(light), 0.3));
    emptyColumn->addWidget(bubble, 0, Qt::AlignHCenter);
    VelkaroText *none = chatFixedText(localizedText(u"noMessagesYet", u"No messages yet"_s), 17, 600, VelkaroTheme::ink(light), empty);
    none->setObjectName(u"noMessages"_s);
    none->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(none);
    VelkaroText *start = chatFixedText(localizedText(u"startTheConversation", u"Start The Conversation"_s), 14, 400,
                                      VelkaroTheme::withAlpha(VelkaroTheme::ink(light), 0.5), empty);
    start->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(start);
    emptyColumn->addStretch();
    m_stack->addWidget(empty);
    m_scroll = new QScrollArea(body);
    m_scroll->setObjectName(u"messageList"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // The callbacks read the state at the time of each call and keep no copy of the messages, so
    // the pool must be reloaded whenever the list changes; refreshMessages() does that.
    VelkaroRowPool::Rows rows;
    rows.count = [this] { return int(m_state->messages.size()); };
    rows.key = [this](int index) { return rowKey(index); };
    rows.build = [this](int index, QWidget *parent) { return buildRow(index, parent); };
    // A guess at the height of a row, by message kind: 248 for an image, 68 for a pdf and 52 for
    // anything else. The width is ignored, so long texts can differ from it.
    rows.estimate = [this](int index, int) {
        const QString kind = m_state->messages.at(index).messageType;
        return kind == "image"_L1 ? 248 : kind == "pdf"_L1 ? 68 : 52;
    };
    m_stack->addWidget(m_scroll);
    m_rows = new VelkaroRowPool(m_scroll, std::move(rows), VelkaroRowPool::Anchor::Top);
    m_rows->setObjectName(u"messageRows"_s);
    m_rows->setAutoFillBackground(false);
    m_rows->becomeHostWidget();
    // The pool can build a row for the same message more than once, for example after scrolling
    // away and back. The key that buildRow() left on the row is remembered, so the entrance plays
    // only the first time that key is seen.
    connect(m_rows, &VelkaroRowPool::rowBuilt, this, [this](int index, QWidget *row) {
        const QString key = row->property("rowKey").toString();
        if (m_entered.contains(key))
            return;
        m_entered.insert(key);
        playChatBubbleEntrance(row, m_state->isOwn(m_state->messages.at(index)), index);
    });
    column->addWidget(body, 1);

    // --- shared orders ---
    m_sharedOrders = new QWidget(this);
    m_sharedOrders->setObjectName(u"sharedOrders"_s);
    m_sharedOrders->setMaximumHeight(150);
    m_sharedOrderRows = new QVBoxLayout(m_sharedOrders);
    m_sharedOrderRows->setContentsMargins(0, 0, 0, 0);
    m_sharedOrderRows->setSpacing(2);
    column->addWidget(m_sharedOrders);

    // --- order reference ---
    m_referenceChip = new QWidget(this);
    m_referenceChip->setObjectName(u"orderReference"_s);
    auto *chip = new QHBoxLayout(m_referenceChip);
    chip->setContentsMargins(0, 0, 0, 0);
    auto *tag = new VelkaroIconView(VelkaroIcons::localOffer, 16, m_referenceChip);
    tag->setColor(VelkaroTheme::ink(light));
    chip->addWidget(tag);
    // Created empty; refreshInputArea() fills it in when an order reference is set and hides the
    // whole chip when there is none.
    m_referenceText = chatFixedText({}, 13, 600, VelkaroTheme::ink(light), m_referenceChip);
    chip->addWidget(m_referenceText, 1);
    VelkaroButton *clearReference = VelkaroButton::icon(VelkaroIcons::close, [this] { m_state->clearOrderReference(); },
                                                        m_referenceChip, true, 28);
    clearReference->setObjectName(u"clearReference"_s);
    chip->addWidget(clearReference);
    column->addWidget(m_referenceChip);

    // --- attachment preview ---
    m_attachmentPreview = new QWidget(this);
    m_attachmentPreview->setObjectName(u"attachmentPreview"_s);
    auto *preview = new QHBoxLayout(m_attachmentPreview);
    preview->setContentsMargins(0, 0, 0, 0);
    // The document tile and the thumbnail share the same 60 × 60 place in the row;
    // refreshInputArea() shows exactly one of them for an attachment.
    m_documentTile = new VelkaroIconView(ChatIcons::description, 28, m_attachmentPreview);
    m_documentTile->setFixedSize(60, 60);
    m_documentTile->setColor(VelkaroTheme::ink(light));
    preview->addWidget(m_documentTile);
    m_thumbnail = new QLabel(m_attachmentPreview);
    m_thumbnail->setObjectName(u"attachmentThumbnail"_s);
    m_thumbnail->setFixedSize(60, 60);
    preview->addWidget(m_thumbnail);
    auto *previewTexts = new QVBoxLayout;
    m_attachmentTitle = chatFixedText({}, 14, 700, VelkaroTheme::ink(light), m_attachmentPreview);
    m_attachmentTitle->setObjectName(u"attachmentTitle"_s);
    m_attachmentName = chatFixedText({}, 12, 400, VelkaroTheme::withAlpha(VelkaroTheme::ink(light), 0.6), m_attachmentPreview);
    m_attachmentName->setObjectName(u"attachmentName"_s);
    m_attachmentName->setMaxLines(1);
    previewTexts->addWidget(m_attachmentTitle);
    previewTexts->addWidget(m_attachmentName);
    preview->addLayout(previewTexts, 1);
    VelkaroButton *clearAttachment = VelkaroButton::icon(VelkaroIcons::close, [this] {
        Platform::haptics().lightImpact();
        m_state->clearAttachment();
    }, m_attachmentPreview, false, 28);
    clearAttachment->setObjectName(u"clearAttachment"_s);
    clearAttachment->setBackgroundColor(QColor(255, 59, 48));
    clearAttachment->setForegroundColor(QColor(Qt::white));
    preview->addWidget(clearAttachment);
    column->addWidget(m_attachmentPreview);

    // --- input row ---
    auto *inputRow = new QHBoxLayout;
    inputRow->setSpacing(8);
    // `m_input` is assigned further down, which is fine because the lambda reads it through `this`
    // at the time of the tap. Dropping the focus first takes the text field out of editing before
    // the sheet opens.
    VelkaroButton *attach = VelkaroButton::icon(VelkaroIcons::add, [this] {
        m_input->lineEdit()->clearFocus();
        _showAttachmentOptions();
    }, this, true, 40);
    attach->setObjectName(u"attachButton"_s);
    inputRow->addWidget(attach);
    VelkaroTextField::Options options;
    options.hint = localizedText(u"message", u"Message"_s);
    options.textCapitalization = VelkaroTextField::Capitalization::Sentences;
    options.textInputAction = VelkaroTextField::InputAction::Send;
    // The submitted text is ignored: the textChanged connection below has already copied it to the
    // state, and send() works from there, just as it does for the send button.
    options.onSubmitted = [this](const QString &) { m_state->send(); };
    m_input = new VelkaroTextField(options, this);
    m_input->setObjectName(u"messageInput"_s);
    // Text flows both ways between the field and the state. textChanged also fires when the text
    // is set by code, so the comparison here and the one in the inputReplaced handler stop a
    // change from bouncing back and forth.
    connect(m_input->lineEdit(), &QLineEdit::textChanged, this, [this](const QString &text) {
        if (text != m_state->input)
            m_state->setInput(text);
    });
    inputRow->addWidget(m_input, 1);
    m_send = VelkaroButton::icon(ChatIcons::arrowUpward, [this] { m_state->send(); }, this, false, 40);
    m_send->setObjectName(u"sendButton"_s);
    inputRow->addWidget(m_send);
    column->addLayout(inputRow);

    connect(m_state, &DriverChatPageState::messagesChanged, this, &DriverChatPage::refreshMessages);
    // One signal covers both the header and the input area, so the two refreshes run often and
    // have to cope with nothing having changed.
    connect(m_state, &DriverChatPageState::changed, this, [this] {
        refreshHeader();
        refreshInputArea();
    });
    connect(m_state, &DriverChatPageState::inputReplaced, this, [this](const QString &text) {
        if (m_input->text() != text)
            m_input->setText(text);
    });
    connect(m_state, &DriverChatPageState::notice, this, [this](NotificationType type, const QString &message) {
        TopNotification::show(this, message, type);
    });
    // The signals only report later changes, so the first contents are drawn by hand. Until this
    // point the stack shows its first layer and the strips have not been hidden.
    refreshMessages();
    refreshHeader();
    refreshInputArea();
}

DriverChatPage::~DriverChatPage() = default;

// Builds the identity of a row from the chat's opening count, the message id, the reload counter
// and the position. With 3 openings, id 57, reload 2 and index 4 it is "order_msg_3_57_2_4". A
// change in any part gives a new key, and so a new entrance. The index must be within the message
// list.
QString DriverChatPage::rowKey(int index) const
{
    // The entrance plays once per opening of a chat; a reload is a fresh list.
    const MessageRecord &message = m_state->messages.at(index);
    // An id may arrive as a string or a number; anything else falls back to the row's index.
    // Numbers are written in full with 'f' and no decimals: the default format keeps six digits,
    // so 1234567 and 1234568 would both become "1.23457e+06".
    const QJsonValue id = message.id;
    const QString identity = id.isString() ? id.toString()
                             : id.isDouble() ? QString::number(id.toDouble(), 'f', 0)
                                             : QString::number(index);
    // Once the messages page is gone its opening count is taken as 0, so keys can still be built.
    return u"order_msg_"_s + QString::number(m_state->page() ? m_state->page()->_conversationOpenCount : 0) + u'_'
           + identity + u'_' + QString::number(m_state->reloadCounter) + u'_' + QString::number(index);
}

QWidget *DriverChatPage::buildRow(int index, QWidget *parent)
{
    const MessageRecord &message = m_state->messages.at(index);
    auto *row = new ChatMessageBubble(m_images, message, m_state->isOwn(message), m_light,
                                      ChatMediaViews::actionsFor(this), parent);
    // The key is stored on the row because the rowBuilt handler looks it up there to decide on the
    // entrance.
    row->setProperty("rowKey", rowKey(index));
    return row;
}

// Picks the layer and then has the pool read the list again. Loading wins over the other two, so
// messages already held stay hidden while it lasts; an empty list counts as empty only after
// loading ends.
void DriverChatPage::refreshMessages()
{
    m_stack->setCurrentIndex(m_state->isLoading ? 0 : m_state->messages.isEmpty() ? 1 : 2);
    m_rows->reload();
}

void DriverChatPage::refreshHeader()
{
    m_name->setText(m_state->headerName());
    const QString picture = m_state->headerPicture();
    // A single string stands for what the avatar shows: the picture's address, or the initial
    // behind a prefix that tells it apart from an address, such as "initial:A". If it matches the
    // last one the avatar is left alone, so frequent refreshes do not recreate the picture.
    const QString shown = picture.isEmpty() ? u"initial:"_s + m_state->headerInitial() : picture;
    if (shown == m_avatarShown)
        return;
    m_avatarShown = shown;
    QLayout *slot = m_avatarSlot->layout();
    // takeAt() only detaches the layout item; the widget and the item are separate objects and
    // both have to be deleted.
    while (QLayoutItem *item = slot->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (picture.isEmpty()) {
        slot->addWidget(new ChatInitialDisc(m_state->headerInitial(), m_light, m_avatarSlot));
    } else {
        ProfileImageView::Look look;
        look.size = 40;
        // Half of the size, which rounds the square picture into a circle like the initial's disc.
        look.cornerRadius = 20;
        slot->addWidget(new ProfileImageView(QStringList{picture}, look, m_avatarSlot));
    }
}

// Brings the strips above the input row in line with the state. Each one is hidden when it has
// nothing to show, and its texts are set only when there is a value to read.
void DriverChatPage::refreshInputArea()
{
    const bool showOrders = m_state->sharedOrdersShown && !m_state->sharedOrders.isEmpty();
    // The old tiles go even when no orders will be shown, so the hidden strip keeps none whose
    // index belongs to an earlier list.
    while (QLayoutItem *item = m_sharedOrderRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (showOrders) {
        for (int index = 0; index < m_state->sharedOrders.size(); ++index) {
            // The tile keeps the index by value, so a tap picks the entry by its position in the
            // list this refresh was made from.
            VelkaroListTile *tile = VelkaroListTile::navigation(
                VelkaroIcons::localOffer, localizedText(u"order", u"Order"_s) + u" #"_s + m_state->sharedOrders.at(index),
                [this, index] { m_state->pickSharedOrder(index); }, std::nullopt, m_sharedOrders);
            tile->setObjectName(u"sharedOrder"_s);
            m_sharedOrderRows->addWidget(tile);
        }
    }
    m_sharedOrders->setVisible(showOrders);
    m_referenceChip->setVisible(m_state->orderReference.has_value());
    if (m_state->orderReference)
        m_referenceText->setText(localizedText(u"orderNumber", u"Order #"_s) + QString::number(*m_state->orderReference));
    const std::optional<QString> attachment = m_state->attachmentPath();
    m_attachmentPreview->setVisible(attachment.has_value());
    if (attachment) {
        m_attachmentTitle->setText(m_state->attachmentKind() == "pdf"_L1 ? localizedText(u"pdfDocument", u"Pdf Document"_s)
                                                                         : localizedText(u"imageLabel", u"Image"_s));
        m_attachmentName->setText(m_state->attachmentName());
        const bool photo = m_state->attachmentKind() == "image"_L1;
        // The path of the last photo is remembered, so the file is read once and not on every
        // change of the state, such as a new order reference. Only the visibility is updated below
        // in that case.
        if (photo && *attachment != m_thumbnailOf) {
            // The photo the driver picked, read from this machine: 60 × 60, corners rounded.
            m_thumbnailOf = *attachment;
            QImageReader reader(*attachment);
            // Applies the orientation stored in the file, without which photos taken with a turned
            // camera could appear sideways.
            reader.setAutoTransform(true);
            // The size is asked for before the picture is read, so that the reader can deliver a
            // small image: 4000 × 3000 is requested as 80 × 60. If the format does not report a
            // size, the picture is read at its full size.
            const QSize size = reader.size();
            if (size.isValid())
                reader.setScaledSize(size.scaled(QSize(60, 60), Qt::KeepAspectRatioByExpanding));
            const QImage picture = reader.read();
            // Starts out transparent and is set even when the file cannot be read, so a failed
            // photo leaves an empty square and not the previous picture.
            QPixmap rounded(60, 60);
            rounded.fill(Qt::transparent);
            if (!picture.isNull()) {
                QPainter painter(&rounded);
                painter.setRenderHint(QPainter::Antialiasing);
                QPainterPath clip;
                clip.addRoundedRect(QRectF(0, 0, 60, 60), 10, 10);
                painter.setClipPath(clip);
                painter.drawImage(QRectF(0, 0, 60, 60), picture);
            }
            m_thumbnail->setPixmap(rounded);
        }
        m_thumbnail->setVisible(photo);
        m_documentTile->setVisible(!photo);
    }
}

// Builds the sheet anew on each call, without a parent, and hands it to VelkaroBottomSheet::show()
// once it is complete. Both choices lead through `pick`, and cancelling only closes the sheet.
void DriverChatPage::_showAttachmentOptions()
{
    auto *sheet = new QWidget;
    sheet->setObjectName(u"attachmentOptions"_s);
    auto *column = new QVBoxLayout(sheet);
    auto *header = new VelkaroSectionHeader(localizedText(u"sendAttachment", u"Send Attachment"_s));
    header->setIcon(ChatIcons::attachFile);
    column->addWidget(header);
    auto *tiles = new QWidget;
    auto *tileColumn = new QVBoxLayout(tiles);
    tileColumn->setContentsMargins(0, 0, 0, 0);
    // The sheet is a separate widget from the page, so the state is held through a guarded pointer
    // and checked before a picker is started.
    QPointer<DriverChatPageState> state(m_state);
    // Shared by both tiles: the sheet is closed and the keyboard focus cleared before the state is
    // asked to select a file, so the picker does not start with the sheet's own controls still in
    // use.
    const auto pick = [sheet, state](bool photo) {
        Platform::haptics().lightImpact();
        VelkaroBottomSheet::close(sheet);
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        if (!state)
            return;
        if (photo)
            state->_selectImage();
        else
            state->_selectPDF();
    };
    VelkaroListTile *photo = VelkaroListTile::navigation(ChatIcons::photo, localizedText(u"photo", u"Photo"_s),
                                                         [pick] { pick(true); },
                                                         localizedText(u"takeOrUploadPhoto", u"Take Or Upload Photo"_s));
    photo->setObjectName(u"photoTile"_s);
    tileColumn->addWidget(photo);
    tileColumn->addWidget(new VelkaroDivider);
    VelkaroListTile *document = VelkaroListTile::navigation(ChatIcons::description, localizedText(u"document", u"Document"_s),
                                                            [pick] { pick(false); },
                                                            localizedText(u"uploadPdfFile", u"Upload Pdf File"_s));
    document->setObjectName(u"documentTile"_s);
    tileColumn->addWidget(document);
    column->addWidget(new VelkaroCard(tiles));
    auto *cancel = new VelkaroButton(localizedText(u"cancel", u"Cancel"_s), [sheet] {
        Platform::haptics().lightImpact();
        VelkaroBottomSheet::close(sheet);
    });
    cancel->setSecondary(true);
    cancel->setButtonWidth(VelkaroButton::fullWidth);
    cancel->setButtonHeight(48);
    column->addWidget(cancel);
    VelkaroBottomSheet::show(this, sheet);
}
