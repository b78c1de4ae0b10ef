/*
 * Runs one chat's work as coroutines against the page state `m_page`, which does the fetching,
 * sending and uploading and also holds the picked attachment. Typed text and picker results gather
 * until `send()` uploads the attachment first, sends the text second and then calls
 * `loadMessages()`, the one place here that fills `messages`. A co_await can outlast this object,
 * so a QPointer to it is checked before members are touched again. One static counter, shared by
 * all instances, tells how many loads, sends and shared-order questions are still running.
 */
#include "modules/rovento/messages/driver_chat_state.h"

#include "config/api_config.h"
#include "core/console.h"
#include "modules/rovento/messages/chat_attachments.h"
#include "modules/rovento/messages/messages_page_state.h"
#include "platform/app_directories.h"
#include "platform/clock.h"
#include "platform/file_picker.h"
#include "platform/haptics.h"
#include "platform/image_picker.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QCoroTimer>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

int DriverChatPageState::s_loadsInFlight = 0;

namespace {

// Waited after an accepted upload and again after an accepted text: a send with both pauses 2 ×
// 500 ms = 1 s before the reload, unless the clock scales it.
constexpr auto chatSendPause = 500ms;

QString chatDisplayName(const DriverConversationRecord &conversation)
{
    if (conversation.orderId != 0)
        return RoventoMessagesPageState::_getCustomerNameForOrder(conversation);
    if (!conversation.customerName.isEmpty())
        return conversation.customerName;
    if (!conversation.partnerName().isEmpty())
        return conversation.partnerName();
    return localizedText(u"userFallback", u"User"_s);
}

// "rovento" is the driver side's own word for a driver; an unknown partner is a customer.
QString normalizeUserType(const QString &type)
{
    if (type.isEmpty())
        return u"customer"_s;
    return type == "rovento"_L1 ? u"driver"_s : type;
}

// The partner is the other end of the record's message: the receiver if this driver sent it,
// otherwise the sender. A match with either the user id or the username counts as own. With sender
// = own id and receiverType "rovento" the result is "driver"; an empty type gives "customer". A
// null page matches nobody, so the sender's type is taken.
QString chatPartnerType(const DriverConversationRecord &conversation, const RoventoMessagesPageState *page)
{
    const QString sender = conversation.sender;
    const bool sentByMe = page != nullptr
                          && (sender == page->_currentUserId || (page->_myUsername && sender == *page->_myUsername));
    return normalizeUserType(sentByMe ? conversation.receiverType : conversation.senderType);
}

// Counts a running coroutine for as long as its frame lives, so every co_return gives the count
// back. Copying is off because a copy would subtract 1 it never added. During the reload at the
// end of `send()` one chat accounts for 2: the send and the load inside it.
class ChatLoadCounter {
public:
    explicit ChatLoadCounter(int &count) : m_count(count) { ++m_count; }
    ~ChatLoadCounter() { --m_count; }
    ChatLoadCounter(const ChatLoadCounter &) = delete;
    ChatLoadCounter &operator=(const ChatLoadCounter &) = delete;

private:
    int &m_count;
};

QCoro::Task<void> chatPause()
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(Platform::clock().scaled(chatSendPause));
    co_await timer;
}

} // namespace

// `conversation` is declared before the members derived from it and takes over the moved
// parameter, so they must read the member and not `conversation_`. These derived values stay
// fixed; `headerName()` prefers the profile requested below once it is there.
DriverChatPageState::DriverChatPageState(RoventoMessagesPageState *page, DriverConversationRecord conversation_, bool light_,
                                         QObject *parent)
    : QObject(parent), conversation(std::move(conversation_)), orderId(conversation.orderId), light(light_),
      chatId(conversation.chatId()), displayName(chatDisplayName(conversation)), partner(conversation.partnerName()),
      partnerType(chatPartnerType(conversation, page)), m_page(page)
{
    if (page != nullptr) {
        connect(page, &RoventoMessagesPageState::profileChanged, this, [this] { emit changed(); });
        if (hasPartner())
            page->_getProfileFuture(partner, partnerType);
    }
    loadMessages();
}

// The attachment sits on the page state, which may outlive this chat, so it has to be taken out by
// hand.
DriverChatPageState::~DriverChatPageState()
{
    dropPhotoFile();
    // An attachment picked here and not sent goes with its chat.
    if (m_page)
        m_page->_attachment.reset();
}

bool DriverChatPageState::isOwn(const MessageRecord &message) const
{
    return m_page && m_page->isOwnMessage(message);
}

// Numbers each load and applies an answer only if no later load began. If load 2 starts while load
// 1 waits, answer 1 finds `m_loads` = 2 and is dropped, and `isLoading` stays true until answer 2
// arrives.
QCoro::Task<void> DriverChatPageState::loadMessages()
{
    if (!m_page)
        co_return;
    const ChatLoadCounter counting(s_loadsInFlight);
    const int load = ++m_loads;
    isLoading = true;
    emit messagesChanged();
    QPointer<DriverChatPageState> self(this);
    QList<MessageRecord> loaded = co_await m_page->_fetchMessagesForConversation(orderId, partner);
    if (!self || load != m_loads)
        co_return;
    messages = std::move(loaded);
    isLoading = false;
    emit messagesChanged();
}

// --- header ----------------------------------------------------------------------------------

QString DriverChatPageState::headerName() const
{
    const DriverChatProfile *profile = m_page && hasPartner() ? m_page->profileFor(partner, partnerType) : nullptr;
    if (profile == nullptr)
        return displayName;
    if (partnerType == "ravevidi"_L1 && !profile->ravevidiName.isEmpty())
        return profile->ravevidiName;
    if (!profile->username.isEmpty())
        return u"@"_s + profile->username;
    // One of the two names may be empty: "Ana" with no last name gives "Ana ", and trimmed() takes
    // the space off.
    if (!profile->firstName.isEmpty() || !profile->lastName.isEmpty())
        return (profile->firstName + u' ' + profile->lastName).trimmed();
    return displayName;
}

QString DriverChatPageState::headerInitial() const
{
    const DriverChatProfile *profile = m_page && hasPartner() ? m_page->profileFor(partner, partnerType) : nullptr;
    const QString source = profile != nullptr && !profile->firstName.isEmpty() ? profile->firstName : displayName;
    return source.isEmpty() ? u"?"_s : source.left(1).toUpper();
}

QString DriverChatPageState::headerPicture() const
{
    const DriverChatProfile *profile = m_page && hasPartner() ? m_page->profileFor(partner, partnerType) : nullptr;
    return profile != nullptr ? ApiConfig::getImageUrl(profile->profilePicture) : QString();
}

// --- input -----------------------------------------------------------------------------------

QCoro::Task<void> DriverChatPageState::setInput(QString text)
{
    input = text;
    // `sharedOrdersShown` keeps an open list from being asked for again. Typing "Hi #" asks, "Hi
    // #5" leaves the list up because "#" is still in the text, and "Hi 5" hides it through the
    // else branch.
    if (text.endsWith(u'#') && !sharedOrdersShown) {
        // One question at a time: typing on while it runs asks nothing more.
        if (!hasPartner() || m_askingSharedOrders || !m_page)
            co_return;
        m_askingSharedOrders = true;
        QPointer<DriverChatPageState> self(this);
        const ChatLoadCounter counting(s_loadsInFlight);
        QStringList orders = co_await m_page->_getSharedOrders(partner);
        if (!self)
            co_return;
        m_askingSharedOrders = false;
        sharedOrders = std::move(orders);
        sharedOrdersShown = true;
        emit changed();
    } else if (!text.contains(u'#') && sharedOrdersShown) {
        sharedOrdersShown = false;
        emit changed();
    }
}

void DriverChatPageState::pickSharedOrder(int index)
{
    if (index < 0 || index >= sharedOrders.size())
        return;
    // Only a "#" still at the end is taken out: "Hi #" becomes "Hi ", while "Hi #5" keeps its
    // text.
    if (input.endsWith(u'#')) {
        input.chop(1);
        emit inputReplaced(input);
    }
    orderReference = sharedOrders.at(index).toLongLong();
    sharedOrdersShown = false;
    Platform::haptics().lightImpact();
    emit changed();
}

void DriverChatPageState::clearOrderReference()
{
    orderReference.reset();
    emit changed();
}

// --- attachment ------------------------------------------------------------------------------

std::optional<QString> DriverChatPageState::attachmentPath() const
{
    if (!m_page || !m_page->_attachment)
        return std::nullopt;
    return m_page->_attachment->path;
}

QString DriverChatPageState::attachmentKind() const
{
    return m_page && m_page->_attachment ? m_page->_attachment->kind : QString();
}

QString DriverChatPageState::attachmentName() const
{
    const std::optional<QString> path = attachmentPath();
    return path ? path->section(u'/', -1) : QString();
}

void DriverChatPageState::setAttachment(QString path, QString kind)
{
    if (!m_page)
        return;
    // A new choice replaces the old one, so the old photo's file goes too. The comparison spares
    // the photo that `_selectImage()` has just written and recorded under this same path.
    if (path != m_photoFile)
        dropPhotoFile();
    m_page->_attachment = RoventoMessagesPageState::Attachment{std::move(path), std::move(kind)};
    emit changed();
}

void DriverChatPageState::clearAttachment()
{
    dropPhotoFile();
    if (m_page)
        m_page->_attachment.reset();
    emit changed();
}

void DriverChatPageState::dropPhotoFile()
{
    if (!m_photoFile.isEmpty())
        QFile::remove(m_photoFile);
    m_photoFile.clear();
}

QCoro::Task<void> DriverChatPageState::_selectImage()
{
    QPointer<DriverChatPageState> self(this);
    ImagePickerTexts texts;
    texts.takePhoto = localizedText(u"takePhoto", u"Take Photo"_s);
    texts.cancel = localizedText(u"cancel", u"Cancel"_s);
    texts.pictureFiles = localizedText(u"photo", u"Photo"_s);
    const PickedImage picked = co_await Platform::imagePicker().pickImage(
        ImageSource::photoLibrary, ChatAttachments::photoBox, std::move(texts), ChatAttachments::photoQuality);
    if (!self)
        co_return;
    if (picked.cancelled)
        co_return;
    if (!picked.error.isEmpty() || picked.data.isEmpty()) {
        emit notice(NotificationType::error,
                    localizedText(u"failedToSelectImage", u"Failed to select image"_s) + u": "_s + picked.error);
        co_return;
    }
    if (ChatAttachments::isTooLarge(picked.data.size())) {
        emit notice(NotificationType::error,
                    localizedText(u"imageTooLargeMax10mb", u"Image too large. Maximum size is 10MB."_s));
        co_return;
    }
    // The picker hands over the picture's bytes; the upload sends a file, so the picture is
    // kept in the application's own temporary folder until it is sent or dropped.
    const ChatAttachments::Attachment photo =
        ChatAttachments::photo(picked.data, Platform::clock().now().toMSecsSinceEpoch());
    const QString path = AppDirectories::temporary() + u'/' + photo.fileName;
    QSaveFile file(path);
    // QSaveFile puts the file in place only on commit(), so a failed or short write leaves no
    // partial picture under `path`.
    if (!file.open(QIODevice::WriteOnly) || file.write(picked.data) != picked.data.size() || !file.commit()) {
        emit notice(NotificationType::error,
                    localizedText(u"failedToSelectImage", u"Failed to select image"_s) + u": "_s + file.errorString());
        co_return;
    }
    // This comes first, while `m_photoFile` still names the previous picture; once the new path is
    // recorded, the call would delete the file just written.
    dropPhotoFile();
    m_photoFile = path;
    setAttachment(path, u"image"_s);
}

QCoro::Task<void> DriverChatPageState::_selectPDF()
{
    QPointer<DriverChatPageState> self(this);
    FilePickRequest request;
    request.title = localizedText(u"document", u"Document"_s);
    request.filterName = u"PDF"_s;
    request.extensions = QStringList{u"pdf"_s};
    const PickedFile picked = co_await Platform::filePicker().pickFile(std::move(request));
    if (!self || picked.cancelled)
        co_return;
    if (!picked.error.isEmpty() || picked.path.isEmpty()) {
        emit notice(NotificationType::error,
                    localizedText(u"failedToSelectPdf", u"Failed to select PDF"_s) + u": "_s + picked.error);
        co_return;
    }
    switch (ChatAttachments::checkPdf(picked.name, picked.size)) {
    case ChatAttachments::Refusal::tooLarge:
        emit notice(NotificationType::error, localizedText(u"pdfTooLargeMax10mb", u"PDF too large. Maximum size is 10MB."_s));
        co_return;
    case ChatAttachments::Refusal::notPdf:
        emit notice(NotificationType::error, u"Invalid file format. Only PDF files are allowed."_s);
        co_return;
    case ChatAttachments::Refusal::none:
        break;
    }
    // The PDF's path is not recorded in `m_photoFile`, so `dropPhotoFile()` leaves the picked file
    // on disk; `setAttachment()` still removes a photo chosen before it.
    setAttachment(picked.path, u"pdf"_s);
}

// --- sending ---------------------------------------------------------------------------------

QCoro::Task<void> DriverChatPageState::send()
{
    const QString text = input.trimmed();
    const std::optional<QString> path = attachmentPath();
    const QString kind = attachmentKind();
    if ((text.isEmpty() && !path) || !m_page)
        co_return;
    Platform::haptics().lightImpact();
    QPointer<DriverChatPageState> self(this);
    const ChatLoadCounter counting(s_loadsInFlight);
    isSending = true;
    emit changed();
    const auto finished = [&self] {
        if (self) {
            self->isSending = false;
            emit self->changed();
        }
    };
    if (path && !kind.isEmpty()) {
        // Built before the call: a conditional's temporary in a coroutine's argument list is
        // destroyed twice by the compiler this builds with.
        std::optional<DriverConversationRecord> directChat;
        // An order chat is identified by `orderId`. That is 0 in a direct chat, so there the
        // conversation goes along to name the other side.
        if (!isOrderChat())
            directChat = conversation;
        const std::optional<QString> failure = co_await m_page->_uploadFileToServer(*path, kind, orderId, directChat);
        if (!self)
            co_return;
        if (failure) {
            // The text and the attachment stay for another try.
            emit notice(NotificationType::error, localizedText(u"uploadFailed", u"Upload failed"_s));
            finished();
            co_return;
        }
        emit notice(NotificationType::success,
                    (kind == "pdf"_L1 ? u"PDF"_s : localizedText(u"image", u"Image"_s)) + u" uploaded successfully"_s);
        // Taken out before the text goes, so if the text is then refused, the next try sends the
        // text alone and not the file again. The temporary photo is deleted only here, since a
        // failed upload still needs it for a retry.
        clearAttachment();
        co_await chatPause();
        if (!self || !m_page)
            co_return;
    }
    // Starts true so that an attachment without text counts as a full success and clears the input
    // as well.
    bool textSent = true;
    if (!text.isEmpty()) {
        if (isOrderChat() || !hasPartner())
            textSent = co_await m_page->_sendMessage(orderId, text, orderReference);
        else
            textSent = co_await m_page->_sendDirectMessage(partner, text, partnerType);
        if (!self)
            co_return;
        if (textSent)
            co_await chatPause();
        if (!self)
            co_return;
    }
    if (textSent) {
        input.clear();
        emit inputReplaced(input);
        orderReference.reset();
        sharedOrdersShown = false;
    } else {
        emit notice(NotificationType::error, localizedText(u"failedToSendMessage", u"Failed to send message"_s));
    }
    finished();
    // Reached after a refused text as well: an attachment may have gone through just before it,
    // and it shows only through this reload. A failed upload has returned earlier and reloads
    // nothing.
    ++reloadCounter;
    co_await loadMessages();
}
