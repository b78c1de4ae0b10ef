// The driver messages page's readers of backend answers: the conversation list, the groups,
// the blocked users, a profile look-up's user, the search results and group messages. Any JSON
// reads or is refused as a whole without a crash; chat ids have their three forms; the list
// puts every pinned entry first, keeps each part's order and leaves blocked partners out; the
// unread total is never negative; and the own-message rule never counts a message that names
// another sender.
#include "fuzz_support.h"

#include "modules/rovento/messages/chat_profiles.h"
#include "modules/rovento/messages/messages_rules.h"
#include "modules/rovento/records/user_search_result_record.h"

#include <QJsonArray>
#include <QJsonDocument>

// One JSON body feeds all the readers, each through its own key; "messages" is read twice, as
// conversations here and as group messages at the end.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const QString me = input.text();
    const QStringList pinned{input.text(), input.text()};
    const QSet<QString> blocked{input.text()};
    const QJsonDocument document = QJsonDocument::fromJson(input.rest());
    // Bytes that are no JSON object give an empty object, so the readers then get undefined
    // values.
    const QJsonObject body = document.object();

    const std::optional<QList<DriverConversationRecord>> conversations =
        DriverConversationRecord::listFromJson(body.value(QStringLiteral("messages")));
    const std::optional<QList<DriverGroupRecord>> groups = DriverGroupRecord::listFromJson(body.value(QStringLiteral("groups")));
    // A refused list counts as empty from here on, so the list checks run either way.
    const QList<DriverConversationRecord> shownConversations = conversations.value_or(QList<DriverConversationRecord>());
    const QList<DriverGroupRecord> shownGroups = groups.value_or(QList<DriverGroupRecord>());
    for (const DriverConversationRecord &entry : shownConversations) {
        const QString id = entry.chatId();
        FUZZ_CHECK(entry.isDirect() ? id.startsWith(QStringLiteral("direct_")) : id.startsWith(QStringLiteral("order_")));
        if (!entry.isDirect())
            FUZZ_CHECK(DriverChatIds::orderOf(id) == entry.orderId);
        FUZZ_CHECK(entry.messageCount >= 0);
    }

    const QList<DriverMessagesRules::ChatListEntry> list =
        DriverMessagesRules::assembleList(shownGroups, shownConversations, pinned, blocked);
    // Stays true until the first unpinned entry; a pinned one after that fails. Pinned, unpinned,
    // pinned therefore stops at the third.
    bool pinnedPart = true;
    // Starting at -1 lets index 0 pass the "greater than the last" checks.
    int lastGroup = -1;
    int lastConversation = -1;
    bool lastPinned = true;
    for (const DriverMessagesRules::ChatListEntry &entry : list) {
        FUZZ_CHECK(entry.pinned == pinned.contains(entry.chatId));
        FUZZ_CHECK(!entry.pinned || pinnedPart);
        pinnedPart = pinnedPart && entry.pinned;
        // The order holds within a part only, so the indexes start over where pinned changes to
        // unpinned: group 1 pinned and then group 0 unpinned is correct.
        if (entry.pinned != lastPinned) {
            lastGroup = -1;
            lastConversation = -1;
            lastPinned = entry.pinned;
        }
        if (entry.kind == DriverMessagesRules::ChatListEntry::Kind::Group) {
            // No conversation may have come before a group in the same part, and the strictly
            // rising index also rules out showing a group twice there.
            FUZZ_CHECK(entry.index > lastGroup && lastConversation < 0);
            lastGroup = entry.index;
        } else {
            FUZZ_CHECK(entry.index > lastConversation);
            // The index points into the full list handed to assembleList, not into the one without
            // blocked partners.
            FUZZ_CHECK(!blocked.contains(shownConversations.at(entry.index).partnerName()));
            lastConversation = entry.index;
        }
    }
    // Blocking takes out conversations only; every group has to be shown.
    FUZZ_CHECK(list.size() == shownGroups.size() + DriverMessagesRules::visibleConversations(shownConversations, blocked).size());
    FUZZ_CHECK(DriverMessagesRules::unreadTotal(shownConversations, blocked) >= 0);

    // A set holds equal names once, so it may be smaller than the array: two entries with the same
    // name can give one.
    if (const std::optional<QSet<QString>> names = DriverMessagesRules::blockedUsersOf(body))
        FUZZ_CHECK(names->size() <= body.value(QStringLiteral("blocked_users")).toArray().size());

    const QJsonValue user = body.value(QStringLiteral("data"));
    // The same user is read as a row of both tables; a picture is either absent or a text that is
    // not empty.
    for (const DriverChatProfile::Table table : {DriverChatProfile::Table::Users, DriverChatProfile::Table::Driver}) {
        const DriverChatProfile profile = DriverChatProfile::fromUser(user.toObject(), table);
        FUZZ_CHECK(!profile.profilePicture || !profile.profilePicture->isEmpty());
    }
    for (const UserSearchResultRecord &result : UserSearchResultRecord::listFromJson(body.value(QStringLiteral("users"))))
        FUZZ_CHECK(!result.displayName().isEmpty());

    const QStringList names = DriverMessagesRules::ownNames(me, me);
    for (const MessageRecord &message : MessageRecord::listFromJson(body.value(QStringLiteral("messages")))) {
        const bool own = DriverMessagesRules::isOwnMessage(message, names);
        // A sender or id of spaces alone counts as no name.
        const bool named = !message.sender.trimmed().isEmpty() || !message.senderId.trimmed().isEmpty();
        // One match is enough, in the sender or in the id, ignoring case and outer spaces: " Anna
        // " is the same as "anna".
        if (own && named)
            FUZZ_CHECK(message.sender.trimmed().compare(me.trimmed(), Qt::CaseInsensitive) == 0
                       || message.senderId.trimmed().compare(me.trimmed(), Qt::CaseInsensitive) == 0);
        // With no name to go by, the sender type alone decides, in any case of letters; an empty
        // type is not the driver's own.
        if (!named)
            FUZZ_CHECK(own == (message.senderType.compare(QStringLiteral("rovento"), Qt::CaseInsensitive) == 0));
    }
    return 0;
}
