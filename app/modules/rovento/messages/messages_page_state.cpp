/*
 * Loads a driver's conversations, groups, blocked users and partner profiles from the backend in
 * coroutines, and changes them as chats are opened, pinned, blocked or deleted. A list load
 * settles the driver's name, waits for the token and the reply, checks that the page still exists,
 * then replaces its list as a whole and emits `changed`. The stored deleted ids have to be in
 * memory first, because conversation and group replies are filtered by them. Profile look-ups are
 * tied to the conversation load count, so a new load makes older answers unfit for the cache.
 * Pushed pages go through `pushOverList`, whose close callback brings the header back and may
 * start another conversation load.
 */
#include "modules/rovento/messages/messages_page_state.h"

#include "core/console.h"
#include "core/json/json_fields.h"
#include "core/net/http_client.h"
#include "modules/rovento/messages/messages_rules.h"
#include "platform/clock.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/services/backend_api.h"
#include "shared/widgets/velkaro_theme.h"

#include <QEasingCurve>
#include <QScopeGuard>
#include <QTimer>
#include <QUrl>
#include <QVariantAnimation>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// Shared by every page instance, so it outlives each of them and a coroutine can still count
// itself out after its page is gone. It is a plain int, which holds as long as the pages run on
// one thread.
int RoventoMessagesPageState::s_loadsInFlight = 0;

namespace {

constexpr auto messagesHeaderEntrance = 600ms;
constexpr auto messagesHeaderVisibility = 150ms;
// Given to the conversation request alone; the other requests here pass no timeout of their own.
constexpr auto conversationLoadTimeout = 10s;

// The pinned and deleted ids are stored under these two names. Renaming one makes the lists
// already saved on a machine unreachable.
const QString pinnedChatsKey = u"rovento_pinned_chats"_s;
const QString deletedChatsKey = u"rovento_deleted_chats"_s;

// Counts one running load for as long as the object lives. As a local of a coroutine it sits in
// the coroutine's frame, so every `co_return` lowers the count again, whichever way the load ends.
class MessagesLoadCounter {
public:
    explicit MessagesLoadCounter(int &count) : m_count(count) { ++m_count; }
    ~MessagesLoadCounter() { --m_count; }
    // A copy would lower the count a second time without having raised it.
    MessagesLoadCounter(const MessagesLoadCounter &) = delete;
    MessagesLoadCounter &operator=(const MessagesLoadCounter &) = delete;

private:
    // Held by reference, so the counter has to outlive the coroutine; the static member passed in
    // does.
    int &m_count;
};

std::optional<QString> storedName(const QString &key)
{
    // A stored empty string counts as no name, so callers need a single test and do not build a
    // request path around an empty segment.
    std::optional<QString> value = Platform::preferences().string(key);
    if (value && value->isEmpty())
        return std::nullopt;
    return value;
}

// `username`, else `rovento_username`: the first that holds a name.
std::optional<QString> driverName()
{
    if (std::optional<QString> name = storedName(u"username"_s))
        return name;
    return storedName(u"rovento_username"_s);
}

QString messagesFailureOf(const HttpResponse &response)
{
    // A transport error comes first, since the status and body mean little then. Otherwise the
    // text is built from the reply, for example "HTTP 503: " followed by an excerpt of the body.
    if (!response.errorText.isEmpty())
        return response.errorText;
    return u"HTTP "_s + QString::number(response.status) + u": "_s + BackendApi::bodyExcerpt(response.body);
}

QStringList distinctIds(const QStringList &ids)
{
    // Keeps the first occurrence and the order: a, b, a becomes a, b. The search is linear for
    // each id, which suits lists as short as a user's pins.
    QStringList kept;
    for (const QString &id : ids) {
        if (!kept.contains(id))
            kept.append(id);
    }
    return kept;
}

} // namespace

RoventoMessagesPageState::RoventoMessagesPageState(QObject *parent)
    : QObject(parent),
      _headerAnimController(new QVariantAnimation(this)),
      _headerVisibilityController(new QVariantAnimation(this))
{
    _headerAnimController->setDuration(VelkaroTheme::animationMs(messagesHeaderEntrance));
    _headerAnimController->setStartValue(0.0);
    _headerAnimController->setEndValue(1.0);
    // Connected before `start()`, so the first value of the entrance already reaches the
    // listeners.
    connect(_headerAnimController, &QVariantAnimation::valueChanged, this, &RoventoMessagesPageState::headerChanged);
    // By the time `finished` arrives the animation is no longer running, so `_headerFadeAnim`
    // answers from its resting value and the view draws the final state.
    connect(_headerAnimController, &QVariantAnimation::finished, this, &RoventoMessagesPageState::headerChanged);
    _headerAnimController->start();

    // Start and end are both 1 because `headerVisibility` reads the end value at rest. The header
    // therefore counts as fully shown before anything has hidden it.
    _headerVisibilityController->setStartValue(1.0);
    _headerVisibilityController->setEndValue(1.0);
    _headerVisibilityController->setEasingCurve(VelkaroTheme::easeOut());
    connect(_headerVisibilityController, &QVariantAnimation::valueChanged, this, &RoventoMessagesPageState::headerChanged);

    // With `this` as the context object, the timer does nothing if the page is destroyed before
    // the event loop turns.
    QTimer::singleShot(0, this, &RoventoMessagesPageState::startLoads);
}

RoventoMessagesPageState::~RoventoMessagesPageState()
{
    // Whoever still waits on a look-up hears "not found" now, while this state still exists.
    const auto lookups = std::exchange(_profileLookups, {});
    // The loop runs over the swapped-out hash, so code that reacts to `finish` and touches
    // `_profileLookups` cannot disturb the iteration.
    for (const QSharedPointer<PendingProfile> &pending : lookups)
        pending->finish(std::nullopt);
}

void RoventoMessagesPageState::startLoads()
{
    // The two id sets are read before any answer is filtered by them.
    _loadPinnedChats();
    _loadDeletedChats();
    // The coroutines from here on run at once up to their first wait. Their returned tasks are
    // dropped, which does not stop them; they report through signals and members instead.
    _loadBlockedUsers();
    _fetchOrders();
    _loadUserGroups();
    _checkAndOpenNewGroup();
    _cleanupSharedPreferences();
    _debugLogUserIdentity();
    // Comes after the groups load has run its first part, which may already have set
    // `_currentUserId`, the fallback used here. With just `rovento_username` stored, both identity
    // fields end up holding that name.
    _loadMyUsername();
}

double RoventoMessagesPageState::_headerFadeAnim() const
{
    // The animation itself runs linearly and the easing is applied once, below. At rest the
    // progress is taken as 1, so the header stays fully faded in after the entrance.
    const double t = _headerAnimController->state() == QAbstractAnimation::Running
        ? _headerAnimController->currentValue().toDouble()
        : 1.0;
    return VelkaroTheme::easeOut().valueForProgress(t);
}

double RoventoMessagesPageState::headerVisibility() const
{
    if (_headerVisibilityController->state() == QAbstractAnimation::Running)
        return _headerVisibilityController->currentValue().toDouble();
    // At rest the end value is the target last asked for: 1 when shown, 0 when hidden.
    return _headerVisibilityController->endValue().toDouble();
}

// --- identity --------------------------------------------------------------------------------------

QStringList RoventoMessagesPageState::ownNames() const
{
    return DriverMessagesRules::ownNames(_myUsername, _currentUserId);
}

bool RoventoMessagesPageState::isOwnMessage(const MessageRecord &message) const
{
    return DriverMessagesRules::isOwnMessage(message, ownNames());
}

void RoventoMessagesPageState::_loadMyUsername()
{
    const std::optional<QString> username = Platform::preferences().string(u"username"_s);
    // Replaces whatever `_fetchOrders` put there, and falls back to `_currentUserId` when the
    // preference is absent.
    _myUsername = username ? *username : _currentUserId;
    emit changed();
}

void RoventoMessagesPageState::_cleanupSharedPreferences()
{
    PreferenceStore &preferences = Platform::preferences();
    if (preferences.contains(u"email"_s))
        preferences.remove(u"email"_s);
    // A `user_id` without an '@' is left in place.
    if (const std::optional<QString> userId = preferences.string(u"user_id"_s); userId && userId->contains(u'@'))
        preferences.remove(u"user_id"_s);
}

void RoventoMessagesPageState::_debugLogUserIdentity() const
{
    const std::optional<QString> username = Platform::preferences().string(u"username"_s);
    consoleLine(u"👤 Messages identity: username="_s + username.value_or(u"(none)"_s) + u", currentUserId="_s
                + _currentUserId + u", using "_s + username.value_or(_currentUserId));
}

// --- the loads ---------------------------------------------------------------------------------------

QCoro::Task<void> RoventoMessagesPageState::_fetchOrders()
{
    QPointer<RoventoMessagesPageState> self(this);
    const MessagesLoadCounter running(s_loadsInFlight);
    // Runs on every exit, the early ones included, so a listener waiting for the end of a load is
    // not left hanging. It is declared after the counter and so destroyed before it: while the
    // signal is handled, this load still counts as in flight.
    const auto ended = qScopeGuard([self] {
        if (self)
            emit self->conversationsLoaded();
    });

    const std::optional<QString> username = storedName(u"username"_s);
    // This exit comes before the first wait, so the list is emptied and `_isLoading` falls during
    // the call itself.
    if (!username) {
        _conversations.clear();
        _isLoading = false;
        emit changed();
        co_return;
    }
    // Fills the identity fields just where they are empty. `_loadUserGroups` goes further and
    // replaces `_currentUserId` whenever a stored name exists.
    if (!_myUsername || _myUsername->isEmpty())
        _myUsername = *username;
    if (_currentUserId.isEmpty())
        _currentUserId = *username;
    // Every profile is looked up again after a load.
    _profileCache.clear();
    // Anyone still holding a dropped pending result gets an answer all the same: the callback
    // attached in `_loadProfileData` keeps its own pointer and finishes it.
    _profileLookups.clear();
    _profilesLoading.clear();

    // Raised in the same uninterrupted step as the clearing above. `_fetchProfileData` compares
    // this number to tell whether its answer still belongs to the present caches, so no wait may
    // come between the two.
    const int sequence = ++m_conversationLoads;
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    // The page can be destroyed during any wait. Each resume therefore tests `self` before it
    // touches a member, and what is needed across the wait is kept in locals.
    if (!self)
        co_return;
    const QString path = u"/api/messages/user/"_s + Http::segment(*username);
    const HttpResponse response = co_await BackendApi::get(path, token, Platform::clock().scaled(conversationLoadTimeout));
    if (!self)
        co_return;
    // An older answer never replaces what a newer one showed.
    if (sequence < m_appliedConversationLoad)
        co_return;
    // Set before the reply is judged, so a failed load counts as an answer too. If loads 1 and 2
    // run and 2 answers first, this becomes 2, and the late answer 1 is dropped because 1 < 2. If
    // 1 answers first it is shown until 2 arrives.
    m_appliedConversationLoad = sequence;

    QString failure;
    // Stays empty on every failure below, which makes it the one test for success; `failure` just
    // carries the text for the console.
    std::optional<QList<DriverConversationRecord>> entries;
    if (!response.errorText.isEmpty() || response.status != 200) {
        failure = messagesFailureOf(response);
    } else if (const std::optional<QJsonObject> body = response.jsonObject(); !body) {
        // Kept apart from a refusal, as there is no `error` field to read when the body does not
        // parse.
        failure = u"the reply is not a JSON object"_s;
    } else if (body->value("success"_L1) != QJsonValue(true) || !body->contains("messages"_L1)) {
        failure = Json::text(*body, {u"error"}).value_or(u"Unknown error"_s).left(200);
    } else {
        // An empty result here means the entries could not be read, and then the whole reply is
        // rejected instead of being shown in part.
        entries = DriverConversationRecord::listFromJson(body->value("messages"_L1));
        if (!entries)
            failure = u"malformed conversation entries"_s;
    }
    if (!entries) {
        consoleLine(u"❌ Error fetching messages: "_s + failure);
        _conversations.clear();
        _isLoading = false;
        emit changed();
        co_return;
    }
    QList<DriverConversationRecord> kept;
    kept.reserve(entries->size());
    // The deleted ids are consulted when the reply arrives, not when the request was sent, so a
    // chat deleted in the meantime stays out.
    for (DriverConversationRecord &entry : *entries) {
        if (!_deletedChats.contains(entry.chatId()))
            kept.append(std::move(entry));
    }
    _conversations = std::move(kept);
    _isLoading = false;
    ++_listGeneration;
    emit changed();
}

QCoro::Task<void> RoventoMessagesPageState::_loadUserGroups()
{
    QPointer<RoventoMessagesPageState> self(this);
    const MessagesLoadCounter running(s_loadsInFlight);
    const auto ended = qScopeGuard([self] {
        if (self)
            emit self->groupsLoaded();
    });

    // A stored name wins over the current one, so a change of the preference takes effect with the
    // next groups load.
    if (const std::optional<QString> name = driverName())
        _currentUserId = *name;
    // Without a name there is no one to ask for.
    if (_currentUserId.isEmpty())
        co_return;

    // Groups have their own pair of counters, because the two kinds of load overlap freely and
    // their numbers say nothing about each other.
    const int sequence = ++m_groupLoads;
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    const QString path = u"/api/rovento-groups/user/"_s + Http::segment(_currentUserId);
    const HttpResponse response = co_await BackendApi::get(path, token);
    if (!self)
        co_return;
    if (sequence < m_appliedGroupLoad)
        co_return;
    m_appliedGroupLoad = sequence;

    // A connection error empties the groups, unlike the refusals below, which leave the shown ones
    // in place.
    if (!response.errorText.isEmpty()) {
        consoleLine(u"❌ Error loading groups: "_s + response.errorText);
        _groups.clear();
        emit changed();
        co_return;
    }
    // Returns without `changed`, as nothing on the page has moved; `groupsLoaded` is still emitted
    // by the guard.
    if (response.status != 200)
        co_return;
    const std::optional<QJsonObject> body = response.jsonObject();
    std::optional<QList<DriverGroupRecord>> groups;
    // A body that did not parse passes this test on purpose of the `body &&` and ends in the
    // malformed branch below, which empties the list.
    if (body && body->value("success"_L1) != QJsonValue(true))
        co_return;
    if (body) {
        const QJsonValue list = body->value("groups"_L1);
        // A missing or null `groups` means the driver has none and is a valid answer. Any other
        // value has to parse as a list, or the reply counts as malformed.
        groups = list.isUndefined() || list.isNull() ? QList<DriverGroupRecord>() : DriverGroupRecord::listFromJson(list);
    }
    if (!groups) {
        consoleLine(u"❌ Error loading groups: malformed reply"_s);
        _groups.clear();
        emit changed();
        co_return;
    }
    QList<DriverGroupRecord> kept;
    for (DriverGroupRecord &group : *groups) {
        if (!_deletedChats.contains(group.groupId))
            kept.append(std::move(group));
    }
    _groups = std::move(kept);
    ++_listGeneration;
    emit changed();
}

QCoro::Task<void> RoventoMessagesPageState::_loadBlockedUsers()
{
    QPointer<RoventoMessagesPageState> self(this);
    const MessagesLoadCounter running(s_loadsInFlight);
    // The name found here stays local; this load does not set `_currentUserId`.
    QString name = _currentUserId;
    if (name.isEmpty())
        name = driverName().value_or(QString());
    if (name.isEmpty())
        co_return;
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    const HttpResponse response = co_await BackendApi::get(u"/api/blocked-users/"_s + Http::segment(name), token);
    if (!self)
        co_return;
    const auto failed = [](const QString &why) { consoleLine(u"❌ Error loading blocked users: "_s + why); };
    if (!response.errorText.isEmpty() || response.status != 200) {
        failed(messagesFailureOf(response));
        co_return;
    }
    const std::optional<QJsonObject> body = response.jsonObject();
    if (!body || body->value("success"_L1) != QJsonValue(true)) {
        failed(u"refused or not JSON"_s);
        co_return;
    }
    // The set is parsed completely before the old one is replaced, so a malformed reply leaves the
    // known blocks in force.
    std::optional<QSet<QString>> blocked = DriverMessagesRules::blockedUsersOf(*body);
    if (!blocked) {
        failed(u"`blocked_users` is not a list of names"_s);
        co_return;
    }
    _blockedUsers = std::move(*blocked);
    emit changed();
}

void RoventoMessagesPageState::_loadPinnedChats()
{
    // An absent preference gives an empty list. Repeated ids are dropped on reading, so one chat
    // takes one place in the pinned order.
    _pinnedChats = distinctIds(Platform::preferences().stringList(pinnedChatsKey).value_or(QStringList()));
    emit changed();
}

void RoventoMessagesPageState::_loadDeletedChats()
{
    _deletedChats = distinctIds(Platform::preferences().stringList(deletedChatsKey).value_or(QStringList()));
    emit changed();
}

void RoventoMessagesPageState::_savePinnedChats() const
{
    Platform::preferences().setStringList(pinnedChatsKey, _pinnedChats);
}

void RoventoMessagesPageState::_saveDeletedChats() const
{
    Platform::preferences().setStringList(deletedChatsKey, _deletedChats);
}

QCoro::Task<void> RoventoMessagesPageState::_refreshData()
{
    // Both start before either is awaited.
    QCoro::Task<void> conversations = _fetchOrders();
    QCoro::Task<void> groups = _loadUserGroups();
    // No member is used after these waits, so unlike the loads themselves this coroutine needs no
    // guarded pointer to the page.
    co_await conversations;
    co_await groups;
}

// --- the list -------------------------------------------------------------------------------------

qint64 RoventoMessagesPageState::unreadTotal() const
{
    return DriverMessagesRules::unreadTotal(_conversations, _blockedUsers);
}

QString RoventoMessagesPageState::_formatMessageTime(const QString &value) const
{
    return DriverMessagesRules::formatMessageTime(value, Platform::clock().now());
}

void RoventoMessagesPageState::_togglePinChat(const QString &chatId)
{
    // The removal doubles as the test: a count above zero means the chat was pinned and is now
    // unpinned, while zero means it has to be added.
    if (_pinnedChats.removeAll(chatId) > 0) {
        emit notice(NotificationType::info, localizedText(u"chatUnpinned", u"Chat Unpinned"_s));
    } else {
        _pinnedChats.append(chatId);
        emit notice(NotificationType::success, localizedText(u"chatPinned", u"Chat Pinned"_s));
    }
    _savePinnedChats();
    Platform::haptics().mediumImpact();
    emit changed();
}

void RoventoMessagesPageState::deleteChatAfterConfirmation(const QString &chatId, bool isLight)
{
    // Without a view to ask, nothing is deleted; a missing hook does not count as a yes.
    if (!hooks.showDeleteConfirmation)
        return;
    QPointer<RoventoMessagesPageState> self(this);
    // The answer may come long after the call, so the page is held through a guarded pointer and
    // the id by value.
    hooks.showDeleteConfirmation(isLight, [self, chatId](bool yes) {
        if (self && yes)
            self->_deleteChat(chatId);
    });
}

void RoventoMessagesPageState::_showLiquidGlassBottomSheet(const DriverConversationRecord &conversation, bool isLight)
{
    ++_conversationOpenCount;
    _markMessagesAsRead(conversation);
    // The hook and the arguments are copied into the callback, which therefore depends neither on
    // `hooks` nor on the caller's reference to the conversation.
    const auto push = hooks.pushConversationChat;
    pushOverList([push, conversation, isLight](const RoventoMessagesPageHooks::Callback &closed) {
        if (push)
            push(conversation, isLight, closed);
        else
            closed();
    }, true);
}

void RoventoMessagesPageState::_markMessagesAsRead(const DriverConversationRecord &conversation)
{
    bool cleared = false;
    for (DriverConversationRecord &entry : _conversations) {
        // The order number alone does not identify a chat, since direct chats share order 0. The
        // partner's name tells them apart.
        const bool same = entry.orderId == conversation.orderId && entry.otherUsername == conversation.otherUsername;
        if (same && entry.messageCount != 0) {
            entry.messageCount = 0;
            cleared = true;
        }
    }
    // Redraws just when a count really changed. The server is told in either case, because its own
    // count may differ from the one shown here.
    if (cleared)
        emit changed();
    if (hooks.markReadOnServer)
        hooks.markReadOnServer(conversation);
}

void RoventoMessagesPageState::_openPembyAiChat(bool isLight)
{
    const auto push = hooks.pushPembyAiChat;
    pushOverList([push, isLight](const RoventoMessagesPageHooks::Callback &closed) {
        if (push)
            push(isLight, closed);
        else
            closed();
    }, false);
}

void RoventoMessagesPageState::_showGroupChatBottomSheet(const DriverGroupRecord &group, bool isLight)
{
    ++_groupChatOpenCount;
    const auto push = hooks.pushGroupChat;
    pushOverList([push, group, isLight](const RoventoMessagesPageHooks::Callback &closed) {
        if (push)
            push(group, isLight, closed);
        else
            closed();
    }, false);
}

void RoventoMessagesPageState::pushOverList(const std::function<void(RoventoMessagesPageHooks::Callback)> &push,
                                            bool reloadOnClose)
{
    // The open state is set before `push` runs, because `push` may call `closed` at once, as it
    // does when a hook is empty. Set afterwards, the page would stay marked as open with its
    // header hidden.
    _isChatOpen = true;
    _hideHeader();
    emit changed();
    QPointer<RoventoMessagesPageState> self(this);
    // Shared by every copy of the callback, so a second call through any of them does nothing.
    // Without it a page reporting its end twice would load the conversations twice.
    auto done = std::make_shared<bool>(false);
    push([self, done, reloadOnClose] {
        if (*done || !self)
            return;
        *done = true;
        self->_isChatOpen = false;
        self->_showHeader();
        emit self->changed();
        if (reloadOnClose)
            self->_fetchOrders();
    });
}

void RoventoMessagesPageState::_hideHeader()
{
    // A repeated call leaves a running animation alone instead of restarting it.
    if (_isHeaderHidden)
        return;
    _isHeaderHidden = true;
    animateHeaderVisibility(0.0);
}

void RoventoMessagesPageState::_showHeader()
{
    if (!_isHeaderHidden)
        return;
    _isHeaderHidden = false;
    animateHeaderVisibility(1.0);
}

void RoventoMessagesPageState::animateHeaderVisibility(double to)
{
    // Read before `stop()`, because a stopped animation reports its end value. If a hide from 1 to
    // 0 is turned round at 0.4, the show starts from 0.4; read after the stop it would start from
    // 0 and the header would jump.
    const double from = headerVisibility();
    _headerVisibilityController->stop();
    _headerVisibilityController->setDuration(VelkaroTheme::animationMs(messagesHeaderVisibility));
    _headerVisibilityController->setStartValue(from);
    _headerVisibilityController->setEndValue(to);
    _headerVisibilityController->start();
    // Tells the view to read the new state straight away, without relying on the animation's first
    // value change.
    emit headerChanged();
}

void RoventoMessagesPageState::_checkAndOpenNewGroup()
{
    PreferenceStore &preferences = Platform::preferences();
    const std::optional<QString> groupId = preferences.string(u"new_group_to_open"_s);
    if (!groupId)
        return;
    // Removed before the group is looked for, so the request is used up even if the group is not
    // listed and does not return at the next start.
    preferences.remove(u"new_group_to_open"_s);
    openNewGroupWhenListed(*groupId);
}

void RoventoMessagesPageState::openNewGroupWhenListed(const QString &groupId)
{
    // The groups load started with the page brings the new group; the first load to end decides.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(this, &RoventoMessagesPageState::groupsLoaded, this, [this, connection, groupId] {
        // Disconnected first, so a later groups load cannot open the same chat again.
        disconnect(*connection);
        for (const DriverGroupRecord &group : std::as_const(_groups)) {
            if (group.groupId == groupId) {
                _showGroupChatBottomSheet(group, AppSettings::instance().isLightMode(nullptr));
                return;
            }
        }
        consoleLine(u"ℹ️ The new group is not among the loaded groups; it is not opened"_s);
    });
}

// --- new chat --------------------------------------------------------------------------------------

void RoventoMessagesPageState::_showNewChatModal(bool isLight)
{
    Platform::haptics().mediumImpact();
    if (hooks.showNewChatSheet)
        hooks.showNewChatSheet(isLight);
}

// Static and without page state, so it needs no check that a page still exists. The text is taken
// by value because the coroutine outlives the call that started it.
QCoro::Task<QList<UserSearchResultRecord>> RoventoMessagesPageState::_searchUsers(QString text)
{
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    // Encoding keeps the typed text inside the one parameter: "a&b" is sent as "a%26b" and does
    // not start a second one. The encoded form is plain ASCII, so the Latin-1 conversion loses
    // nothing.
    const QString path = u"/api/search/all-users?q="_s + QString::fromLatin1(QUrl::toPercentEncoding(text));
    const HttpResponse response = co_await BackendApi::get(path, token);
    if (!response.errorText.isEmpty() || response.status != 200) {
        consoleLine(u"❌ Error searching users: "_s + messagesFailureOf(response));
        co_return {};
    }
    const std::optional<QJsonObject> body = response.jsonObject();
    if (!body || body->value("success"_L1) != QJsonValue(true))
        co_return {};
    co_return UserSearchResultRecord::listFromJson(body->value("users"_L1));
}

void RoventoMessagesPageState::_startNewChat(const UserSearchResultRecord &user, const QString &displayName, bool isLight)
{
    const auto push = hooks.pushDirectChat;
    pushOverList([push, user, displayName, isLight](const RoventoMessagesPageHooks::Callback &closed) {
        if (push)
            push(user, displayName, isLight, closed);
        else
            closed();
    }, true);
}

// --- profiles --------------------------------------------------------------------------------------

QSharedPointer<PendingProfile> RoventoMessagesPageState::_getProfileFuture(const QString &userId, const QString &userType)
{
    const QString key = profileLookupKey(userId, userType);
    // A finished look-up stays here too, also one that found nothing, so a failed profile is not
    // requested again through this method until a conversation load clears the hash.
    if (const auto found = _profileLookups.constFind(key); found != _profileLookups.cend())
        return *found;
    QSharedPointer<PendingProfile> pending = _loadProfileData(userId, userType);
    // Needed for the cached case, where `_loadProfileData` returns a result without storing it.
    // For a fresh request this stores the same pointer again.
    _profileLookups.insert(key, pending);
    return pending;
}

QSharedPointer<PendingProfile> RoventoMessagesPageState::_loadProfileData(const QString &userId, const QString &userType)
{
    const QString key = profileLookupKey(userId, userType);
    if (const auto cached = _profileCache.constFind(key); cached != _profileCache.cend()) {
        // A cached profile is wrapped in a result that is already finished, so callers handle
        // known and unknown profiles alike.
        auto done = QSharedPointer<PendingProfile>::create();
        done->finish(*cached);
        return done;
    }
    // A second request for a key still under way shares the pending result of the first.
    if (_profilesLoading.contains(key)) {
        if (const auto running = _profileLookups.constFind(key); running != _profileLookups.cend())
            return *running;
    }
    // Marked, and the result stored, before the request starts: an empty user id ends the
    // coroutine without any wait, and its guard must find the key to remove.
    _profilesLoading.insert(key);
    auto pending = QSharedPointer<PendingProfile>::create();
    _profileLookups.insert(key, pending);
    // The callback holds the pending result itself, so it is finished even after `_profileLookups`
    // has been cleared.
    _fetchProfileData(userId, userType, key).then([pending](std::optional<DriverChatProfile> profile) {
        pending->finish(std::move(profile));
    });
    return pending;
}

QCoro::Task<std::optional<DriverChatProfile>> RoventoMessagesPageState::_fetchProfileData(QString userId, QString userType,
                                                                                         QString key)
{
    QPointer<RoventoMessagesPageState> self(this);
    const MessagesLoadCounter running(s_loadsInFlight);
    if (const auto cached = _profileCache.constFind(key); cached != _profileCache.cend())
        co_return *cached;
    // Which load this look-up belongs to: a load in between empties the caches, and an answer
    // for the old key set must not fill the new one.
    const int load = m_conversationLoads;
    // After a reload the same key may have been marked again by a newer look-up. The load number
    // keeps this older one from removing that mark.
    const auto leave = qScopeGuard([self, key, load] {
        if (self && self->m_conversationLoads == load)
            self->_profilesLoading.remove(key);
    });

    struct Ask {
        QString path;
        DriverChatProfile::Table table;
    };
    const QString id = Http::segment(userId);
    const Ask usersByEmail{u"/api/users/profile-by-email/"_s + id, DriverChatProfile::Table::Users};
    const Ask driverByEmail{u"/api/driver/user-data-by-email/"_s + id, DriverChatProfile::Table::Driver};
    const Ask usersByName{u"/api/users/profile/"_s + id, DriverChatProfile::Table::Users};
    const Ask driverByName{u"/api/driver/user-data/"_s + id, DriverChatProfile::Table::Driver};
    // The default order asks the users table first, then the driver table; the type "rovento" or
    // "driver" reverses it. An id with an '@' is looked up as an e-mail, users first, whatever the
    // type says.
    Ask first = usersByName;
    Ask second = driverByName;
    if (userId.contains(u'@')) {
        first = usersByEmail;
        second = driverByEmail;
    } else if (userType == "rovento"_L1 || userType == "driver"_L1) {
        first = driverByName;
        second = usersByName;
    }

    // Logs and returns the empty result in one step, so each failure can be a single `co_return`.
    // The captured `userId` is the coroutine's own parameter and lives as long as its frame.
    const auto failed = [&userId](const QString &why) {
        consoleLine(u"❌ Error loading profile for "_s + userId + u": "_s + why);
        return std::optional<DriverChatProfile>();
    };
    if (userId.isEmpty())
        co_return failed(u"no user id"_s);
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return std::nullopt;
    HttpResponse response = co_await BackendApi::get(first.path, token);
    if (!self)
        co_return std::nullopt;
    // Follows the reply actually used, because `fromUser` is told which table the fields come
    // from.
    DriverChatProfile::Table table = first.table;
    // The second table is asked when the first answers with a status other than 200, for example
    // 404. A connection error ends the look-up at once, and a 200 whose body reports a refusal is
    // not retried either.
    if (response.errorText.isEmpty() && response.status != 200) {
        response = co_await BackendApi::get(second.path, token);
        if (!self)
            co_return std::nullopt;
        table = second.table;
    }
    if (!response.errorText.isEmpty())
        co_return failed(response.errorText);
    if (response.status != 200)
        co_return failed(u"not found (HTTP "_s + QString::number(response.status) + u')');
    const std::optional<QJsonObject> body = response.jsonObject();
    if (!body)
        co_return failed(u"the reply is not a JSON object"_s);
    if (body->value("success"_L1) != QJsonValue(true))
        co_return failed(u"not found"_s);
    const QJsonValue data = body->value("data"_L1);
    // The user is read from `data`, or from `user` when `data` is missing or null. A `data` of
    // another kind, such as a string, does not fall back and fails the test below.
    const QJsonValue user = data.isUndefined() || data.isNull() ? body->value("user"_L1) : data;
    if (!user.isObject())
        co_return failed(u"the reply carries no user"_s);
    DriverChatProfile profile = DriverChatProfile::fromUser(user.toObject(), table);
    // An answer from before a reload is still returned to whoever waits for it, but is neither
    // cached nor announced.
    if (m_conversationLoads == load) {
        _profileCache.insert(key, profile);
        emit profileChanged(key);
    }
    co_return profile;
}

const DriverChatProfile *RoventoMessagesPageState::profileFor(const QString &userId, const QString &userType) const
{
    const auto found = _profileCache.constFind(profileLookupKey(userId, userType));
    // The pointer leads into the hash, so it is good just until the cache next changes. Use it at
    // once and do not keep it across a wait or a load.
    return found == _profileCache.cend() ? nullptr : &*found;
}

// --- blocking and deleting -------------------------------------------------------------------------

void RoventoMessagesPageState::_showChatOptionsBottomSheet(bool isLight, const QString &partner,
                                                           const QString &displayName, const QString &chatId,
                                                           const RoventoMessagesPageHooks::Callback &closeChatPage)
{
    if (!hooks.showChatOptionsSheet)
        return;
    QPointer<RoventoMessagesPageState> self(this);
    hooks.showChatOptionsSheet(isLight, displayName, _isUserBlocked(partner),
                               [self, partner, displayName, chatId, closeChatPage](RoventoMessagesPageHooks::ChatOption option) {
        if (!self)
            return;
        Platform::haptics().lightImpact();
        if (option == RoventoMessagesPageHooks::ChatOption::DeleteChat) {
            // Deleted before the chat page closes, as the close may reload the conversations and
            // the id must be in the deleted set by then.
            self->_deleteChat(chatId);
            if (closeChatPage)
                closeChatPage();
        } else if (self->_isUserBlocked(partner)) {
            self->_unblockUser(partner, displayName);
        } else {
            self->_blockUser(partner, displayName);
        }
    });
}

QCoro::Task<void> RoventoMessagesPageState::_blockUser(QString user, QString displayName)
{
    return changeBlock(std::move(user), std::move(displayName), true);
}

QCoro::Task<void> RoventoMessagesPageState::_unblockUser(QString user, QString displayName)
{
    return changeBlock(std::move(user), std::move(displayName), false);
}

QCoro::Task<void> RoventoMessagesPageState::changeBlock(QString user, QString displayName, bool block)
{
    // The local set changes after the backend has accepted and not before, so a failed request
    // leaves nothing to undo and is reported by a notice alone.
    QPointer<RoventoMessagesPageState> self(this);
    const MessagesLoadCounter running(s_loadsInFlight);
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    const Json::Ordered body{{u"blocker_id"_s, _currentUserId}, {u"blocked_id"_s, user}};
    const QString path = block ? u"/api/blocked-users/block"_s : u"/api/blocked-users/unblock"_s;
    const HttpResponse response = co_await BackendApi::send("POST", path, token, body);
    if (!self)
        co_return;
    // Only a new block may answer 201 (created).
    const bool accepted = response.status == 200 || (block && response.status == 201);
    if (!response.errorText.isEmpty() || !accepted) {
        if (block) {
            consoleLine(u"❌ Error blocking user: "_s + messagesFailureOf(response));
            emit notice(NotificationType::error, localizedText(u"failedToBlockUser", u"Failed To Block User"_s));
        } else {
            consoleLine(u"❌ Error unblocking user: "_s + messagesFailureOf(response));
            emit notice(NotificationType::error, localizedText(u"failedToUnblockUser", u"Failed To Unblock User"_s));
        }
        co_return;
    }
    if (block)
        _blockedUsers.insert(user);
    else
        _blockedUsers.remove(user);
    emit changed();
    const QString done = block ? localizedText(u"userHasBeenBlocked", u"has been blocked"_s)
                               : localizedText(u"userHasBeenUnblocked", u"has been unblocked"_s);
    // The localized phrase is the end of a sentence that starts with the display name, so a
    // translation has to fit behind a name.
    emit notice(NotificationType::success, displayName + u' ' + done);
    Platform::haptics().mediumImpact();
}

void RoventoMessagesPageState::_deleteChat(const QString &chatId)
{
    // Deletion is local and sends no request: the stored id hides the chat, and the list loads
    // filter by it. The test keeps the id from being stored twice.
    if (!_deletedChats.contains(chatId))
        _deletedChats.append(chatId);
    _pinnedChats.removeAll(chatId);
    // The form of the id decides which list loses a row: an order's conversations, the direct chat
    // with a partner, or a group. Direct entries are skipped in the order case, so an equal order
    // number does not remove them.
    if (const std::optional<qint64> order = DriverChatIds::orderOf(chatId)) {
        _conversations.removeIf([&](const DriverConversationRecord &entry) { return !entry.isDirect() && entry.orderId == *order; });
    } else if (const std::optional<QString> partner = DriverChatIds::partnerOf(chatId)) {
        _conversations.removeIf([&](const DriverConversationRecord &entry) {
            return entry.isDirect() && entry.partnerName() == *partner;
        });
    } else if (!chatId.startsWith("order_"_L1)) {
        _groups.removeIf([&](const DriverGroupRecord &group) { return group.groupId == chatId; });
    }
    emit changed();
    _saveDeletedChats();
    // Saved as well because the id has just left the pins; otherwise the next start would read it
    // back as pinned.
    _savePinnedChats();
    emit notice(NotificationType::success, localizedText(u"chatDeleted", u"Chat Deleted"_s));
    Platform::haptics().mediumImpact();
}
