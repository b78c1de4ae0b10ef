/*
 * Holds the merchant's message list and turns it into ordered conversations with unread figures
 * for the page to draw. Messages come first from the cache in the preferences, then from the
 * backend; regroup() combines them with the pins, the hidden chats and the read marks, so a change
 * to one of these inputs must call it before emitting changed(). Function-local statics keep the
 * last decoded, answered, written and grouped data across page objects, which makes reopening
 * cheap. Network work runs in coroutines that may outlive the page, and those that touch members
 * after a co_await check a QPointer first.
 */
#include "modules/ravevidi/messenger/messenger_page_state.h"

#include "core/console.h"
#include "core/json/iso_date_time.h"
#include "core/json/json_fields.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "shared/assistant/pemby_ai_history.h"
#include "shared/messages/chat_media.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/services/backend_api.h"

#include <QPointer>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A transport error's text wins over the status, which is reported just when there is no such
// text, as in "Server error: 503".
QString failureOf(const HttpResponse &response)
{
    return response.errorText.isEmpty() ? u"Server error: "_s + QString::number(response.status) : response.errorText;
}

// The entry of a look-up: the driver table first, then the business profiles.
QCoro::Task<ConversationProfile> lookUpProfile(QString name)
{
    // Logs the reason and gives a default profile, so a caller of the look-up gets a value and no
    // error. The captured reference to `name` stays valid because the parameter lives in the
    // coroutine frame.
    const auto failed = [&name](const QString &why) {
        consoleLine(u"❌ Error checking user type for "_s + name + u": "_s + why);
        return ConversationProfile();
    };
    // These look-ups name another user and carry no token.
    const QString driverPath = u"/api/driver/user-data/"_s + Http::segment(name);
    const HttpResponse driver = co_await BackendApi::get(driverPath, std::nullopt);
    // A transport error or an unreadable 200 reply ends the look-up here. Another status, such as
    // 404, or a reply without success goes on to the business profile, since the name may simply
    // not be a driver's.
    if (!driver.errorText.isEmpty())
        co_return failed(driver.errorText);
    if (driver.status == 200) {
        const std::optional<QJsonObject> body = driver.jsonObject();
        if (!body)
            co_return failed(u"the driver reply is not a JSON object"_s);
        // Compares with the JSON value true itself: a 1 or the text "true" does not count as
        // success.
        if (body->value("success"_L1) == QJsonValue(true))
            co_return ConversationProfile::fromDriver(ChatPartnerRecord::fromJson(ChatPartnerRecord::userOfReply(*body)));
    }
    const QString businessPath = u"/api/ravevidi/profile/"_s + Http::segment(name);
    const HttpResponse business = co_await BackendApi::get(businessPath, std::nullopt);
    if (!business.errorText.isEmpty())
        co_return failed(business.errorText);
    if (business.status == 200) {
        const std::optional<QJsonObject> body = business.jsonObject();
        if (!body)
            co_return failed(u"the profile reply is not a JSON object"_s);
        if (body->value("success"_L1) == QJsonValue(true)) {
            // A successful reply without a `data` object still gives a business profile, read from
            // an empty object.
            const QJsonObject data = Json::object(*body, {u"data"}).value_or(QJsonObject());
            co_return ConversationProfile::fromRavevidi(RavevidiProfileRecord::fromJson(data));
        }
    }
    consoleLine(u"⚠️ Could not load profile for "_s + name + u" from either endpoint"_s);
    co_return ConversationProfile();
}

// The cache as last decoded: the page opened again finds the same text there and takes the
// messages it gave (decoding is most of the page's first frame from the cache).
struct DecodedCache {
    // Null until a text has been decoded, which is how _loadMessagesFromLocal tells "nothing
    // remembered" from a remembered text.
    QString text;
    QList<MessageRecord> messages;
};

DecodedCache &lastDecodedCache()
{
    // Static, so it outlives the page object that filled it and serves the next one.
    static DecodedCache decoded;
    return decoded;
}

// The backend's list as last read: a reload that gets the same answer (nothing new since the
// page was last open) takes the messages read from it then.
struct ReadAnswer {
    QByteArray body;
    // An empty list inside the optional is a valid answer and replaces what is shown; an empty
    // optional leaves the shown list alone.
    std::optional<QList<MessageRecord>> messages;   // nothing: not a successful answer
    bool isObject = false;
};

ReadAnswer &lastReadAnswer()
{
    static ReadAnswer answer;
    return answer;
}

// The merchant's messages of an answer of `GET /api/messages/all` (the driver module's chats
// belong to the driver pages).
const ReadAnswer &readListAnswer(const HttpResponse &response)
{
    ReadAnswer &answer = lastReadAnswer();
    // The null check keeps a first reply with an empty body from matching the untouched record.
    // The status is not compared, so callers pass in only replies they have already found to be
    // 200.
    if (!answer.body.isNull() && response.body == answer.body)
        return answer;
    // The body is stored before parsing, so an identical unreadable reply is also answered from
    // here, with `isObject` still false.
    answer = {response.body, std::nullopt, false};
    const std::optional<QJsonObject> object = response.jsonObject();
    if (!object)
        return answer;
    answer.isObject = true;
    if (object->value("success"_L1) == QJsonValue(true) && object->contains("messages"_L1)) {
        QList<MessageRecord> messages;
        for (MessageRecord &message : MessageRecord::listFromJson(object->value("messages"_L1))) {
            if (!message.involvesDriverModule())
                messages.append(std::move(message));
        }
        answer.messages = std::move(messages);
    }
    return answer;
}

// The cache text as last written, with the messages it holds: the same messages are not
// encoded again (the encoding is most of a reload's work when nothing changed).
struct WrittenCache {
    QList<MessageRecord> messages;
    QString text;
};

WrittenCache &lastWrittenCache()
{
    static WrittenCache written;
    return written;
}

// The conversations as last grouped and ordered, with what they were grouped from: a page opened
// again on the same messages, pins and marks takes them as they are, and a pin orders them again
// without grouping them again.
struct Grouping {
    // The first four fields are the inputs of the grouping: a difference in one of them means
    // grouping again. `pinned` affects just `ordered`.
    QList<MessageRecord> messages;
    QString user;
    HiddenChats hidden;
    ReadMarks read;
    MessageStore::Grouped grouped;
    QStringList pinned;
    QList<ConversationRecord> ordered;
};

Grouping &lastGrouping()
{
    static Grouping grouping;
    return grouping;
}

// Gives nothing when `sentAt` does not read as an ISO date-time; hideMoment then passes the
// message over.
std::optional<QDateTime> sentMoment(const MessageRecord &message)
{
    const std::optional<IsoDateTime> parsed = parseIsoDateTime(message.sentAt);
    return parsed ? std::optional(parsed->moment()) : std::nullopt;
}

} // namespace

// An entry without a name is kept under the localized "Unknown", and one without a time gets an
// empty text.
BlockedUserEntry BlockedUserEntry::fromJson(const QJsonObject &object)
{
    return {Json::text(object, {u"blocked_username"}).value_or(localizedText(u"unknown", u"Unknown"_s)),
            Json::text(object, {u"blocked_at"}).value_or(QString())};
}

MessengerPageState::MessengerPageState(QObject *parent)
    // A conversation card draws its avatar 44 px wide.
    : QObject(parent), m_avatars(new RemoteImageCache(ChatMedia::Use::Avatar, MediaLoader::devicePixels(QSizeF(44, 44)), this))
{
    // The order matters: loadLocalMarks() reads the marks stored under m_user, and the marks and
    // pins must be in place before _loadMessages() groups the cached list. That call runs up to
    // its first suspension at once, so cached conversations are ready when the constructor
    // returns.
    m_user = currentUser();
    loadLocalMarks();
    connect(&AppSettings::instance(), &AppSettings::changed, this, &MessengerPageState::userMayHaveChanged);
    _loadPinnedChats();
    _loadMessages();
}

MessengerPageState::~MessengerPageState() = default;

// --- the store ---------------------------------------------------------------------------------

QString MessengerPageState::currentUser() const
{
    const std::optional<QString> &name = AppSettings::instance().userName;
    return name && !name->isEmpty() ? *name : localizedText(u"unknown", u"Unknown"_s);
}

QStringList MessengerPageState::currentUserVariations() const
{
    return MessageStore::currentUserVariations(currentUser());
}

QCoro::Task<void> MessengerPageState::_loadMessages()
{
    // The page can be closed while a co_await is pending. `self` turns null then, and must be
    // checked after each wait before a member is touched.
    QPointer<MessengerPageState> self(this);
    // Numbers the loads in the order they start, so that replies arriving out of order can be told
    // apart below.
    const int sequence = ++m_loadsStarted;
    // A returning user sees the last list at once, also without a network.
    if (_isInitialLoad && _messages.isEmpty()) {
        QList<MessageRecord> cached = _loadMessagesFromLocal();
        if (!cached.isEmpty()) {
            _messages = std::move(cached);
            _isLoading = false;
            regroup();
            emit changed();
        }
    }

    const QString tokenKey = u"auth_token"_s;
    const SecretResult token = co_await Platform::secureStore().read(tokenKey);
    if (!self)
        co_return;
    // A token that cannot be read empties the shown list and skips the request. The cache in the
    // preferences stays, and loadFinished() is still emitted so that a listener is not left
    // waiting.
    if (!token.ok) {
        consoleLine(u"❌ Error loading messages: "_s + token.error);
        _messages.clear();
        regroup();
        _isLoading = false;
        _isInitialLoad = false;
        emit changed();
        emit loadFinished();
        co_return;
    }

    const QString path = u"/api/messages/all"_s;
    const std::chrono::milliseconds limit = Platform::clock().scaled(30s);
    const HttpResponse response = co_await BackendApi::get(path, token.value, limit);
    if (!self)
        co_return;
    if (response.timedOut) {
        consoleLine(u"[ERROR] Error loading messages: Loading messages is taking longer than expected. Please try again."_s);
    } else if (!response.errorText.isEmpty()) {
        consoleLine(u"[ERROR] Error loading messages: "_s + response.errorText);
    } else if (response.status != 200) {
        consoleLine(u"[ERROR] Failed to load messages: "_s + QString::number(response.status));
        consoleLine(response.text());
    } else if (const ReadAnswer &answer = readListAnswer(response); !answer.isObject) {
        // `answer` stays in scope for the following branch. An object without success or without
        // `messages` matches neither, so the current list stays and nothing is logged.
        consoleLine(u"[ERROR] Error loading messages: the reply is not a JSON object"_s);
    } else if (answer.messages) {
        // Say loads 1 and 2 overlap and 2 answers first: m_lastApplied becomes 2, and reply 1 is
        // dropped because 1 < 2. Had load 2 failed, m_lastApplied would not have moved and reply 1
        // would still be applied.
        if (sequence < m_lastApplied) {
            consoleLine(u"📨 Messages reply dropped: a newer list is shown"_s);
        } else {
            m_lastApplied = sequence;
            // Must be a copy: `answer` refers to the shared record, which the next differing reply
            // overwrites.
            _messages = *answer.messages;
            _saveMessagesToLocal(_messages);
        }
    }
    // Reached after failures too: the previous list stays on show, while the loading flags are
    // cleared and loadFinished() is emitted.
    regroup();
    _isLoading = false;
    _isInitialLoad = false;
    emit changed();
    emit loadFinished();
}

QList<MessageRecord> MessengerPageState::_loadMessagesFromLocal() const
{
    const std::optional<QString> stored = Platform::preferences().string(MessageStore::cachedMessagesKey);
    if (!stored)
        return {};
    DecodedCache &decoded = lastDecodedCache();
    if (!decoded.text.isNull() && *stored == decoded.text)
        return decoded.messages;
    QString error;
    QList<MessageRecord> messages = MessageStore::decodeCache(*stored, &error);
    if (!error.isEmpty()) {
        // Returns before the text is remembered, so an unreadable cache is decoded and logged
        // again at the next call.
        consoleLine(u"❌ Error loading messages from local: "_s + error);
        return messages;
    }
    decoded = {*stored, messages};
    return messages;
}

void MessengerPageState::_saveMessagesToLocal(const QList<MessageRecord> &messages)
{
    // What is compared and encoded is the trimmed list, not the full one, so a change among
    // messages the cache leaves out does not cause a new encoding.
    QList<MessageRecord> kept = MessageStore::cacheable(messages, currentUser());
    WrittenCache &written = lastWrittenCache();
    if (written.text.isNull() || kept != written.messages) {
        QList<MessageRecord> readBack;
        QString text = MessageStore::encodeCache(kept, &readBack);
        written = {std::move(kept), std::move(text)};
        // The next page opened reads this text first: it finds it read already.
        lastDecodedCache() = {written.text, std::move(readBack)};
    }
    PreferenceStore &preferences = Platform::preferences();
    // Stored even when the text was reused: _clearAllChats removes this key but leaves the
    // remembered text, so skipping the write would leave the cache missing.
    preferences.setString(MessageStore::cachedMessagesKey, written.text);
    preferences.setString(MessageStore::cacheTimeKey, Platform::clock().now().toString(Qt::ISODateWithMs));
}

void MessengerPageState::regroup()
{
    const QString user = currentUser();
    if (_messages.isEmpty()) {
        // An empty list goes round the shared record. A new page regroups once for its pins before
        // it has messages, and storing that result would throw away the grouping it is about to
        // reuse.
        m_conversations = MessageStore::groupConversations(_messages, user, _pinnedChats, m_hidden, m_read);
    } else {
        Grouping &last = lastGrouping();
        // The messages are compared first: the same list (the cache or the answer as last read)
        // is the same at once.
        if (_messages != last.messages || user != last.user || m_hidden != last.hidden || m_read != last.read) {
            // Hidden chats and read marks decide which messages appear and what the badges count,
            // so a change in them needs the full grouping, unlike a change of pins.
            last = {_messages, user, m_hidden, m_read, MessageStore::collectConversations(_messages, user, m_hidden, m_read),
                    _pinnedChats, {}};
            last.ordered = MessageStore::orderConversations(last.grouped, _pinnedChats);
        } else if (_pinnedChats != last.pinned) {
            last.pinned = _pinnedChats;
            last.ordered = MessageStore::orderConversations(last.grouped, _pinnedChats);
        }
        m_conversations = last.ordered;
    }
    // Summed from the conversations just built, so the header's figure and the badges cannot
    // disagree.
    _unreadCount = MessageStore::unreadTotal(m_conversations);
}

void MessengerPageState::userMayHaveChanged()
{
    // The settings signal is not specific to the name, so the comparison stops other changes from
    // causing a regrouping. m_user must be set before loadLocalMarks(), which reads the marks
    // stored under it.
    const QString user = currentUser();
    if (user == m_user)
        return;
    m_user = user;
    loadLocalMarks();
    regroup();
    emit changed();
}

void MessengerPageState::_loadPinnedChats()
{
    _pinnedChats = Platform::preferences().stringList(MessageStore::pinnedChatsKey).value_or(QStringList());
    // _togglePinChat takes out one occurrence, so an id stored twice would stay pinned after being
    // unpinned.
    _pinnedChats.removeDuplicates();
    regroup();
    emit changed();
}

void MessengerPageState::_togglePinChat(const QString &conversationId)
{
    // removeOne() reports whether the id was there: if so the chat is now unpinned, otherwise it
    // is added as the last pin.
    if (!_pinnedChats.removeOne(conversationId))
        _pinnedChats.append(conversationId);
    regroup();
    emit changed();
    _savePinnedChats();
}

void MessengerPageState::_savePinnedChats() const
{
    Platform::preferences().setStringList(MessageStore::pinnedChatsKey, _pinnedChats);
}

// --- sending -------------------------------------------------------------------------------------

QString MessengerPageState::senderName()
{
    const QString name =
        Platform::preferences().firstString({u"username"_s, u"ravevidi_username"_s, u"user_name"_s}).value_or(QString());
    return name;
}

// Decides the role in three steps: what the partner's messages say, then a profile already looked
// up, then "driver". It starts no request itself, so the answer can change once a look-up
// finishes.
QString MessengerPageState::recipientTypeFor(const QString &otherPerson) const
{
    QList<MessageRecord> withPartner;
    // One partner can have several conversations, such as "personal_ana" and "order_12_ana"; their
    // messages are pooled so that a role given in one also serves the other.
    for (const ConversationRecord &conversation : m_conversations) {
        if (conversation.otherPerson.compare(otherPerson, Qt::CaseInsensitive) == 0)
            withPartner += conversation.messages;
    }
    if (const std::optional<QString> role = MessageStore::partnerRoleFromMessages(withPartner, otherPerson))
        return *role;
    if (const ConversationProfile *entry = profileFor(otherPerson)) {
        if (const std::optional<QString> role = entry->role())
            return *role;
    }
    return u"driver"_s;
}

// Returns true when the backend accepted the message; the shown list is not changed here.
// Parameters are taken by value because the coroutine outlives the call. Members are used only
// before the first co_await, which is why no QPointer is needed.
QCoro::Task<bool> MessengerPageState::_sendDirectMessage(QString otherPerson, QJsonValue orderId, QString text)
{
    // Trimming is just for this test: blank text is refused without a request, while other text is
    // sent with its spaces kept.
    if (text.trimmed().isEmpty())
        co_return false;
    const QString sender = senderName();
    const bool toOrderChat = MessageRecord::sendsToOrderChat(orderId);
    QString path;
    Json::Ordered body;
    if (toOrderChat) {
        path = u"/api/messages/orders/"_s + Http::segment(Json::asText(orderId).value_or(QString())) + u"/messages"_s;
        body = {{u"message_text"_s, text},    {u"sender"_s, sender},          {u"receiver"_s, otherPerson},
                {u"type"_s, u"user"_s},       {u"message_type"_s, u"text"_s}, {u"order_id"_s, orderId}};
    } else {
        path = u"/api/messages/send"_s;
        body = {{u"sender_id"_s, sender},     {u"sender_type"_s, u"ravevidi"_s},
                {u"recipient_type"_s, recipientTypeFor(otherPerson)},
                {u"receiver_id"_s, otherPerson}, {u"order_id"_s, 0},
                {u"message"_s, text}};
    }
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    const QByteArray method = QByteArrayLiteral("POST");
    const std::chrono::milliseconds limit = Platform::clock().scaled(10s);
    const HttpResponse response = co_await BackendApi::send(method, path, token, body, limit);
    // The two endpoints are judged differently: a 204 counts as stored for a direct message but
    // not for an order chat, which takes 200 or 201.
    const bool stored = response.errorText.isEmpty()
                        && (toOrderChat ? response.status == 200 || response.status == 201
                                        : response.status >= 200 && response.status < 300);
    if (!stored)
        consoleLine(u"❌ Error sending direct message: "_s + failureOf(response));
    co_return stored;
}

// --- deleting -----------------------------------------------------------------------------------

QDateTime MessengerPageState::hideMoment(const QString *partner) const
{
    // A message stamped ahead of this machine's clock is hidden too.
    QDateTime moment = Platform::clock().now();
    for (const MessageRecord &message : _messages) {
        // A null partner means every message counts, as "Clear All Chats" needs.
        if (partner != nullptr && !message.involves(*partner))
            continue;
        // With the clock at 12:00 and a message stamped 12:03, the moment becomes 12:03, and "at
        // or before" then covers that message.
        if (const std::optional<QDateTime> sent = sentMoment(message); sent && *sent > moment)
            moment = *sent;
    }
    return moment;
}

void MessengerPageState::storeHidden()
{
    PreferenceStore &preferences = Platform::preferences();
    // The stored text holds the marks of several users, so it is read afresh and only m_user's
    // part is replaced; writing m_hidden alone would lose the others.
    const QString stored = preferences.string(MessageStore::hiddenChatsKey).value_or(QString());
    preferences.setString(MessageStore::hiddenChatsKey, HiddenChats::withUser(stored, m_user, m_hidden));
}

void MessengerPageState::_deleteChatWithUser(const QString &name)
{
    // The messages stay in _messages and are merely hidden by regroup(). Deleting the same name
    // again replaces the earlier moment with the new one.
    m_hidden.deleted.insert(name, hideMoment(&name));
    storeHidden();
    regroup();
    emit changed();
    emit notice(NotificationType::success, localizedText(u"chatDeleted", u"Chat Deleted"_s) + u" - "_s + name);
}

void MessengerPageState::restoreChatWithUser(const QString &name)
{
    // Nothing is written or signalled when the name was not deleted. Otherwise its messages show
    // again, except those that an earlier "Clear All Chats" still hides.
    if (!m_hidden.deleted.remove(name))
        return;
    storeHidden();
    regroup();
    emit changed();
}

// --- profiles -------------------------------------------------------------------------------------

const ConversationProfile *MessengerPageState::profileFor(const QString &name) const
{
    // The lookup is by the name exactly as written. The returned pointer leads into the cache
    // itself, so use it at once and do not keep it across a later insert.
    const auto found = _userProfileCache.constFind(name);
    return found == _userProfileCache.constEnd() ? nullptr : &found.value();
}

QCoro::Task<void> MessengerPageState::_checkUserType(QString name)
{
    // Each name is asked for once per page: either its result is stored or a request for it is
    // under way.
    if (_userProfileCache.contains(name) || m_pendingLookups.contains(name))
        co_return;
    QPointer<MessengerPageState> self(this);
    m_pendingLookups.insert(name);
    ConversationProfile entry;
    // An empty name gets the default profile without a request.
    if (!name.isEmpty()) {
        ConversationProfile found = co_await lookUpProfile(name);
        entry = std::move(found);
    }
    if (!self)
        co_return;
    m_pendingLookups.remove(name);
    // The default profile of a failed look-up is stored as well, so the name is not asked for
    // again. Storing comes before the signal so that a slot calling profileFor() finds the entry.
    _userProfileCache.insert(name, entry);
    emit profileChanged(name);
}

void MessengerPageState::queueProfileLookUp(const QString &name)
{
    if (_userProfileCache.contains(name) || m_pendingLookups.contains(name) || m_queuedLookups.contains(name))
        return;
    m_queuedLookups.append(name);
}

void MessengerPageState::startQueuedLookUpsSoon()
{
    // Several calls within one frame share a single timer; names queued in the meantime go out
    // with it.
    if (m_queuedLookups.isEmpty() || m_lookUpsScheduled)
        return;
    m_lookUpsScheduled = true;
    // Asked from a paint: the requests start after the frame, not within it.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the look-ups start, so a name queued while they run can schedule a timer
        // of its own.
        m_lookUpsScheduled = false;
        // The queue is emptied first because _checkUserType runs at once up to its first wait and
        // can emit profileChanged(), whose slots may queue more names while this loop runs.
        const QStringList names = std::exchange(m_queuedLookups, {});
        for (const QString &name : names)
            _checkUserType(name);
    });
}

// --- settings sheets ------------------------------------------------------------------------------

QCoro::Task<QList<BlockedUserEntry>> MessengerPageState::_loadBlockedUsers()
{
    // No member is used after this wait, so the coroutine can finish without the page. Failures
    // give an empty list, the same as having nobody blocked.
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    const QString path = u"/api/messages/blocked-users"_s;
    const HttpResponse response = co_await BackendApi::get(path, token);
    if (!response.errorText.isEmpty()) {
        consoleLine(u"❌ Error loading blocked users: "_s + response.errorText);
        co_return {};
    }
    if (response.status != 200)
        co_return {};
    const std::optional<QJsonObject> body = response.jsonObject();
    if (!body) {
        consoleLine(u"❌ Error loading blocked users: the reply is not a JSON object"_s);
        co_return {};
    }
    if (body->value("success"_L1) != QJsonValue(true))
        co_return {};
    QList<BlockedUserEntry> entries;
    for (const QJsonValue &item : Json::array(*body, {u"blocked_users"}).value_or(QJsonArray())) {
        // Items that are not objects are skipped, and a missing array gives no entries.
        if (item.isObject())
            entries.append(BlockedUserEntry::fromJson(item.toObject()));
    }
    co_return entries;
}

QCoro::Task<bool> MessengerPageState::_unblockUser(QString name)
{
    QPointer<MessengerPageState> self(this);
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    const QString path = u"/api/messages/unblock-user"_s;
    const QByteArray method = QByteArrayLiteral("DELETE");
    const Json::Ordered body{{u"blocked_username"_s, name}};
    const HttpResponse response = co_await BackendApi::send(method, path, token, body);
    // With the page gone, the caller still learns the outcome, but no signal is emitted and no
    // reload starts.
    if (!self)
        co_return response.errorText.isEmpty() && response.status == 200;
    const QString quoted = u": \""_s + name + u'"';
    if (!response.errorText.isEmpty() || response.status != 200) {
        consoleLine(u"❌ Error unblocking user: "_s + failureOf(response));
        emit notice(NotificationType::error, localizedText(u"errorUnblockingUser", u"Error Unblocking User"_s) + quoted);
        co_return false;
    }
    emit notice(NotificationType::success,
                localizedText(u"userSuccessfullyUnblocked", u"User Successfully Unblocked"_s) + quoted);
    // Started but not awaited: the result returns before the fresh list has arrived.
    _loadMessages();
    co_return true;
}

void MessengerPageState::_clearAllChats()
{
    PreferenceStore &preferences = Platform::preferences();
    preferences.remove(MessageStore::cachedMessagesKey);
    preferences.remove(MessageStore::cacheTimeKey);
    preferences.remove(PembyAiHistory::merchantKey);
    preferences.remove(PembyAiHistory::driverKey);
    preferences.remove(u"pemby_messages"_s);
    // Must come before _messages.clear(), because hideMoment() scans the list for stamps ahead of
    // the clock. The stored moment is what keeps the old messages hidden when the next load brings
    // them back from the backend.
    m_hidden.clearedAt = hideMoment(nullptr);
    storeHidden();
    _messages.clear();
    regroup();
    emit changed();
    emit notice(NotificationType::success, localizedText(u"chatDeleted", u"Chat Deleted"_s));
}

void MessengerPageState::loadLocalMarks()
{
    const PreferenceStore &preferences = Platform::preferences();
    m_hidden = HiddenChats::forUser(preferences.string(MessageStore::hiddenChatsKey).value_or(QString()), m_user);
    m_read = ReadMarks::forUser(preferences.string(MessageStore::readMarksKey).value_or(QString()), m_user);
}

void MessengerPageState::markChatRead(const QString &otherPerson, const QList<MessageRecord> &messages)
{
    if (messages.isEmpty())
        return;
    // The id is taken from the first message, so `messages` must all belong to one conversation
    // with `otherPerson`.
    const QString id = MessageStore::conversationId(messages.first(), otherPerson);
    const ReadMarks before = m_read;
    m_read.markRead(id, messages);
    // A mark never moves back: if it stands at 10:05 and the newest message given is from 10:05 or
    // earlier, nothing changed and the write, regrouping and signal are skipped.
    if (m_read.readUpTo == before.readUpTo)
        return;
    PreferenceStore &preferences = Platform::preferences();
    // As with the hidden chats, the stored text is read again so that the other users' marks
    // survive the write.
    const QString stored = preferences.string(MessageStore::readMarksKey).value_or(QString());
    preferences.setString(MessageStore::readMarksKey, ReadMarks::withUser(stored, m_user, m_read));
    regroup();
    emit changed();
}

void MessengerPageState::setChatOpen(bool open)
{
    // Setting the same value again emits nothing, which spares listeners a needless refresh.
    if (_isChatOpen == open)
        return;
    _isChatOpen = open;
    emit changed();
}
