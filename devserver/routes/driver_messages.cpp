// The driver's messages: the conversation list of the messenger's store as the driver page
// lists it, one conversation's messages, direct messages, read markers, the orders a driver
// shares with a partner, the driver's blocked users, the user directory, the profile look-ups
// by name and e-mail, the chat upload, and the driver groups with their messages. The caller is
// the one the bearer token names: an identity in a path or body that is not the caller's own
// user name (or id) gets 403. Messages go through the messenger's store, so the merchant sees
// the same conversation; a message always names its sender account's user name as `sender_id`.
#include "dev_routes.h"
#include "dev_seed.h"
#include "messenger_store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace {

// Answers chat, blocking, look-up, upload and group requests out of the seed. Each handler first
// resolves the bearer token's caller, then checks identities and ids, and only then reads or
// changes stored data. No conversation is stored as such: it is derived from the messenger's
// single message list by `partnerOf` and `chatOrderOf`, where order 0 stands for a direct chat.
// Reading goes through `driverShown`, sending through `MessengerStore::send`, and `markRead` edits
// the same list in place. Groups keep their own messages, and `groupCall` admits members only.
constexpr qsizetype maxChatUploadBytes = 10 * 1024 * 1024;
// Compared with `QString::size()`, which counts UTF-16 units, so a character outside the basic
// plane counts as two. Exactly 4000 passes. The refusal text in `sendGroupMessage` spells the
// number out and has to change with it.
constexpr qsizetype maxDriverChatText = 4000;

// Accepts the user name in any case or the exact account id, after trimming: " Driver7 " names the
// account `driver7`. A blank name is refused, so a field missing from a body, which reads as empty
// text, ends in 403 instead of passing as the caller.
bool isCallersName(const QJsonObject &caller, const QString &name)
{
    const QString wanted = name.trimmed();
    return !wanted.isEmpty()
        && (wanted.compare(caller.value("username"_L1).toString(), Qt::CaseInsensitive) == 0
            || wanted == Dev::accountIdText(caller));
}

FakeResponse notYours()
{
    return Dev::failure(403, u"Forbidden"_s);
}

// The kind of a party as the driver page names it.
QString partyKind(const std::optional<QJsonObject> &account, const QString &role)
{
    // A known account decides by its own type, whatever role the message recorded, and anything
    // but a driver counts as a business. The role is consulted only when there is no account.
    if (account)
        return account->value("userType"_L1).toString() == "Driver"_L1 ? u"rovento"_s : u"ravevidi"_s;
    if (role == "driver"_L1 || role == "rovento"_L1)
        return u"rovento"_s;
    // Unknown and empty roles end up as "user", the kind for which `conversations` adds a
    // `customer_name`.
    return role == "ravevidi"_L1 ? u"ravevidi"_s : u"user"_s;
}

struct ChatParty {
    // Empty when the message holds no numeric account id for that side or the id finds no account;
    // the name and kind then come from the message itself.
    std::optional<QJsonObject> account;
    QString name;    // the user name of an account, else the name the message shows
    QString kind;
};

// The other side of a stored message of `me`.
ChatParty partnerOf(const DevSeed &seed, const QJsonObject &stored, qint64 me)
{
    // The default of -1 keeps a message without a numeric sender account from being taken for one
    // sent by an account whose id is 0 or more. Such a message is treated as received, so its
    // partner is the sender side.
    const bool sent = stored.value("sender_account"_L1).toInteger(-1) == me;
    const QJsonValue id = stored.value(sent ? "receiver_account"_L1 : "sender_account"_L1);
    ChatParty party;
    // The type test comes first because `toInteger()` turns a missing or null id into 0, which
    // would then be looked up as if it were a real account.
    party.account = id.isDouble() ? seed.findAccount(id.toInteger()) : std::nullopt;
    party.name = party.account ? party.account->value("username"_L1).toString()
                               : stored.value(sent ? "receiver"_L1 : "sender"_L1).toString();
    party.kind = partyKind(party.account, stored.value(sent ? "receiver_type"_L1 : "sender_type"_L1).toString());
    return party;
}

// A party answers to its user name and, when it has an account, to its chat name as well, both
// ignoring case. An empty name would match a party stored without one, so `driverChat` and
// `markRead` deal with the empty case before they call this.
bool partyIs(const ChatParty &party, const QString &name)
{
    const QString wanted = name.trimmed();
    return party.name.compare(wanted, Qt::CaseInsensitive) == 0
        || (party.account && MessengerStore::chatNameOf(*party.account).compare(wanted, Qt::CaseInsensitive) == 0);
}

// Stored ids may be numbers or text: 12 and "12" both give 12. A missing, null or unreadable id
// gives 0, which puts the message among the direct ones.
qint64 chatOrderOf(const QJsonObject &stored)
{
    const QJsonValue id = stored.value("order_id"_L1);
    return id.isString() ? id.toString().toLongLong() : id.toInteger();
}

// A stored message as the driver's chats read it: with the sender account's user name.
QJsonObject driverShown(DevSeed &seed, const QJsonObject &stored)
{
    QJsonObject message = MessengerStore::shown(seed, stored);
    const QJsonValue sender = stored.value("sender_account"_L1);
    // Overrides whatever `sender_id` the shown message had, but only if the sender account is
    // found; otherwise the messenger's value stays.
    if (const std::optional<QJsonObject> account = sender.isDouble() ? seed.findAccount(sender.toInteger()) : std::nullopt)
        message.insert(u"sender_id"_s, account->value("username"_L1));
    // The send time is offered under a second key. If `sentAt` were absent, inserting the
    // undefined value would remove `created_at` rather than store an empty one.
    message.insert(u"created_at"_s, message.value("sentAt"_L1));
    return message;
}

// The caller's messages with `partner` (any partner when empty) in `order` (any order when none).
QJsonArray driverChat(DevSeed &seed, const QJsonObject &caller, const QString &partner, std::optional<qint64> order)
{
    const qint64 me = caller.value("id"_L1).toInteger();
    QJsonArray shown;
    for (const QJsonValue &value : MessengerStore::messagesOfCaller(seed, caller)) {
        const QJsonObject stored = value.toObject();
        // An order of 0 is a real filter that keeps direct messages only, unlike an empty
        // optional, which lets every order through. `directChat` passes 0; `userChat` passes the
        // empty optional when the query names no order.
        if (order && chatOrderOf(stored) != *order)
            continue;
        if (!partner.isEmpty() && !partyIs(partnerOf(seed, stored, me), partner))
            continue;
        shown.append(driverShown(seed, stored));
    }
    return shown;
}

// Builds the list in one pass over the caller's messages, folding each into the summary of its
// order and partner. The same partner therefore appears once per order, plus once for the direct
// chat.
FakeResponse conversations(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    if (!isCallersName(*caller.account, request.params.value(u"username"_s)))
        return notYours();
    const qint64 me = Dev::callerId(caller);
    // A `QHash` has no stable order, so the keys are also listed as they first appear, and the
    // answer follows that list.
    QList<QString> order;
    QHash<QString, QJsonObject> summaries;
    for (const QJsonValue &value : MessengerStore::messagesOfCaller(seed, *caller.account)) {
        const QJsonObject stored = value.toObject();
        const ChatParty partner = partnerOf(seed, stored, me);
        const qint64 orderId = chatOrderOf(stored);
        // Order 12 with partner "ShopA" gives "12|shopa", and the direct chat with the same
        // partner "0|shopa". Lowering the name joins differently cased spellings. The number
        // stands first, so a bar inside a name cannot blur two keys.
        const QString key = QString::number(orderId) + u'|' + partner.name.toLower();
        const QJsonObject shown = driverShown(seed, stored);
        QJsonObject summary = summaries.value(key);
        // `value()` returns an empty object for an unseen key. A stored summary is never empty,
        // since it starts with `order_id`, so this test reliably marks the first message of a
        // conversation.
        if (summary.isEmpty()) {
            order.append(key);
            summary = {{u"order_id"_s, orderId}, {u"other_username"_s, partner.name}, {u"other_user_type"_s, partner.kind},
                       {u"message_count"_s, 0}};
            if (partner.kind == "user"_L1)
                summary.insert(u"customer_name"_s, partner.name);
        }
        const bool received = stored.value("receiver_account"_L1).toInteger(-1) == me;
        // Despite its name, `message_count` counts unread messages the caller received, not the
        // length of the chat. A missing `isRead` reads as 0 and counts as unread. With three
        // received, one of them read, and two sent, the result is 2.
        if (received && stored.value("isRead"_L1).toInteger() == 0)
            summary.insert(u"message_count"_s, summary.value("message_count"_L1).toInteger() + 1);
        // Overwritten by each message in turn, so the preview is the last one in the store's
        // order; no times are compared. The sender and receiver fields below follow the same
        // message.
        summary.insert(u"last_message"_s, shown.value("message"_L1));
        summary.insert(u"last_message_time"_s, shown.value("sentAt"_L1));
        for (const QString &field : {u"sender"_s, u"receiver"_s, u"sender_type"_s, u"receiver_type"_s, u"sender_id"_s})
            summary.insert(field, shown.value(field));
        // `summary` is a copy taken out of the hash, so it has to be put back or this message's
        // changes are lost.
        summaries.insert(key, summary);
    }
    QJsonArray entries;
    for (const QString &key : std::as_const(order))
        entries.append(summaries.value(key));
    return Dev::success({{u"messages"_s, entries}});
}

FakeResponse userChat(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    if (!isCallersName(*caller.account, request.params.value(u"me"_s)))
        return notYours();
    const QString orderText = request.query.queryItemValue(u"order_id"_s);
    std::optional<qint64> orderId;
    // No `order_id` means the whole history with the partner, "0" means its direct messages only,
    // and text that is not a number gives 400.
    if (!orderText.isEmpty()) {
        bool ok = false;
        orderId = orderText.toLongLong(&ok);
        if (!ok)
            return Dev::failure(400, u"Invalid order id"_s);
    }
    const QJsonArray messages = driverChat(seed, *caller.account, request.params.value(u"partner"_s), orderId);
    // An empty chat is a 404 here, whereas `directChat` answers 200 with an empty list for the
    // same situation.
    if (messages.isEmpty())
        return Dev::failure(404, u"No messages with this user"_s);
    return Dev::success({{u"messages"_s, messages}});
}

FakeResponse directChat(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    if (!isCallersName(*caller.account, request.params.value(u"me"_s)))
        return notYours();
    return Dev::success({{u"messages"_s, driverChat(seed, *caller.account, request.params.value(u"partner"_s), qint64(0))}});
}

// Translates the page's word back to the stored one: "rovento" becomes "driver", which `partyKind`
// turns into "rovento" again on reading. Anything unknown, including a missing type, becomes
// "user".
QString storedReceiverType(const QString &kind)
{
    if (kind == "rovento"_L1 || kind == "driver"_L1)
        return u"driver"_s;
    return kind == "ravevidi"_L1 ? u"ravevidi"_s : u"user"_s;
}

FakeResponse sendDriverDirect(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const QJsonObject body = request.jsonObject();
    if (!isCallersName(*caller.account, body.value("sender"_L1).toString()))
        return notYours();
    const QString text = body.value("message_text"_L1).toString();
    // Only the upper limit is checked here. The receiver and even an empty text go on to
    // `MessengerStore::send`, whose answer is returned unchanged.
    if (text.size() > maxDriverChatText)
        return Dev::failure(400, u"The message is too long"_s);
    return MessengerStore::send(seed, *caller.account, body.value("receiver"_L1).toString(), text, 0,
                                storedReceiverType(body.value("receiver_type"_L1).toString()));
}

FakeResponse orderMessages(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    bool ok = false;
    const qint64 orderId = request.params.value(u"orderId"_s).toLongLong(&ok);
    // 0 is refused because it selects the direct messages, which have their own routes.
    if (!ok || orderId <= 0)
        return Dev::failure(400, u"Invalid order id"_s);
    const QJsonArray messages = driverChat(seed, *caller.account, QString(), orderId);
    // The search covers the caller's own messages only, so an order that does not exist and one in
    // which the caller has no messages give the same 404.
    if (messages.isEmpty())
        return Dev::failure(404, u"Order not found"_s);
    return Dev::success({{u"messages"_s, messages}});
}

// Marks what `caller` received in the chat as read; the number marked.
int markRead(DevSeed &seed, const QJsonObject &caller, const QString &partner, qint64 orderId)
{
    const qint64 me = caller.value("id"_L1).toInteger();
    // This is a reference to the stored list, so `replace` below changes what later requests read.
    // The objects taken from it are copies, and editing one without replacing it would have no
    // effect.
    QJsonArray &messages = MessengerStore::messages(seed);
    int marked = 0;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        QJsonObject stored = messages.at(i).toObject();
        // Messages the caller sent are left alone: their flag tells whether the other side has
        // read them.
        if (stored.value("receiver_account"_L1).toInteger(-1) != me || chatOrderOf(stored) != orderId)
            continue;
        if (!partner.isEmpty() && !partyIs(partnerOf(seed, stored, me), partner))
            continue;
        stored.insert(u"isRead"_s, 1);
        messages.replace(i, stored);
        // Counts every matching message, also those already read, so repeating the call returns
        // the same number.
        ++marked;
    }
    return marked;
}

FakeResponse markOrderRead(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    bool ok = false;
    const qint64 orderId = request.params.value(u"orderId"_s).toLongLong(&ok);
    if (!ok || orderId <= 0)
        return Dev::failure(400, u"Invalid order id"_s);
    // The path names no person, so the token alone picks the reader, and the empty partner marks
    // what anyone wrote to the caller in this order.
    return Dev::success({{u"marked"_s, markRead(seed, *caller.account, QString(), orderId)}});
}

FakeResponse markDirectRead(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    if (!isCallersName(*caller.account, request.params.value(u"me"_s)))
        return notYours();
    return Dev::success({{u"marked"_s, markRead(seed, *caller.account, request.params.value(u"partner"_s), 0)}});
}

FakeResponse sharedOrders(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    if (!isCallersName(*caller.account, request.params.value(u"me"_s)))
        return notYours();
    const QString partner = request.params.value(u"partner"_s);
    const QString me = Dev::accountIdText(*caller.account);
    QJsonArray orders;
    for (const QJsonValue &value : seed.collection(u"merchantOrders"_s)) {
        const QJsonObject order = value.toObject();
        // Both ids are compared as text. Orders of other drivers are dropped before the partner is
        // considered, so the answer covers only orders this caller carries.
        if (Dev::idText(order.value("driver_id"_L1)) != me)
            continue;
        const std::optional<QJsonObject> merchant = seed.findAccount(order.value("merchantId"_L1).toInteger(-1));
        // The partner may be the order's merchant, by user name or chat name, or the user name
        // recorded on the order itself. The second test still works when no merchant account is
        // found. The temporary party leaves its kind empty because `partyIs` does not read it.
        const bool withPartner = (merchant && partyIs(ChatParty{merchant, merchant->value("username"_L1).toString(), {}}, partner))
            || order.value("username"_L1).toString().compare(partner, Qt::CaseInsensitive) == 0;
        if (withPartner)
            orders.append(QJsonObject{{u"order_id"_s, order.value("id"_L1)}, {u"status"_s, order.value("status"_L1)}});
    }
    return Dev::success({{u"orders"_s, orders}});
}

// --- blocking ------------------------------------------------------------------------------------

QString driverBlockKey(const QJsonObject &caller)
{
    // Reading and changing the list must use the same key. Lowering it makes the entry independent
    // of how the user name is cased.
    return caller.value("username"_L1).toString().toLower();
}

FakeResponse driverBlockedUsers(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    if (!isCallersName(*caller.account, request.params.value(u"username"_s)))
        return notYours();
    return Dev::success({{u"blocked_users"_s, seed.object(u"driverBlockedUsers"_s).value(driverBlockKey(*caller.account)).toArray()}});
}

// Serves both routes, with `block` choosing the direction. Blocking a name already listed succeeds
// without adding it twice, while unblocking one that is not listed gives 404.
FakeResponse changeBlock(const FakeRequest &request, DevSeed &seed, bool block)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const QJsonObject body = request.jsonObject();
    if (!isCallersName(*caller.account, Dev::idText(body.value("blocker_id"_L1))))
        return notYours();
    const QString blocked = Dev::idText(body.value("blocked_id"_L1));
    if (blocked.isEmpty() || blocked.size() > 120)
        return Dev::failure(400, u"blocked_id is required"_s);
    if (isCallersName(*caller.account, blocked))
        return Dev::failure(400, u"You cannot block yourself"_s);
    QJsonObject &all = seed.objectRef(u"driverBlockedUsers"_s);
    QJsonArray names = all.value(driverBlockKey(*caller.account)).toArray();
    qsizetype at = -1;
    for (qsizetype i = 0; i < names.size() && at < 0; ++i) {
        // Compared exactly, including case, so a name must be unblocked in the spelling under
        // which it was blocked.
        if (names.at(i).toString() == blocked)
            at = i;
    }
    if (block && at < 0)
        names.append(blocked);
    if (!block) {
        if (at < 0)
            return Dev::failure(404, u"This user is not blocked"_s);
        names.removeAt(at);
    }
    // `names` is a copy, so the list takes effect only with this insert, which also creates the
    // caller's entry on the first block.
    all.insert(driverBlockKey(*caller.account), names);
    return Dev::success({{u"message"_s, block ? u"User blocked"_s : u"User unblocked"_s}});
}

// --- the directory and the look-ups --------------------------------------------------------------

// What anyone may see of an account: never its e-mail, phone or secrets.
QJsonObject directoryEntry(const QJsonObject &account)
{
    const QString name = MessengerStore::chatNameOf(account);
    // The chat name is split at its first blank: "Blue Sky Cargo" gives "Blue" and "Sky Cargo". A
    // name without a blank becomes the first name and leaves the last name empty.
    const qsizetype blank = name.indexOf(u' ');
    const bool business = account.value("userType"_L1).toString() != "Driver"_L1;
    QJsonObject entry{{u"username"_s, account.value("username"_L1)},
                      {u"user_id"_s, account.value("username"_L1)},
                      {u"user_type"_s, business ? u"ravevidi"_s : u"rovento"_s},
                      {u"first_name"_s, blank < 0 ? name : name.left(blank)},
                      {u"last_name"_s, blank < 0 ? QString() : name.mid(blank + 1)},
                      {u"isRavevidi"_s, business ? 1 : 0}};
    if (business)
        entry.insert(u"ravevidi_name"_s, account.value("companyName"_L1));
    return entry;
}

FakeResponse searchUsers(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const QString wanted = request.query.queryItemValue(u"q"_s, QUrl::FullyDecoded).trimmed();
    QJsonArray users;
    // A blank or overlong search is answered with an empty list and 200, not with an error.
    if (wanted.isEmpty() || wanted.size() > 100)
        return Dev::success({{u"users"_s, users}});
    // Looks only at fields that are part of the answer, so a search cannot reveal that some text
    // matches a hidden one. A key the entry lacks reads as empty text and never matches.
    const auto matches = [&wanted](const QJsonObject &entry) {
        for (const QString &key : {u"username"_s, u"first_name"_s, u"last_name"_s, u"ravevidi_name"_s}) {
            if (entry.value(key).toString().contains(wanted, Qt::CaseInsensitive))
                return true;
        }
        return false;
    };
    for (const QJsonValue &value : seed.accounts()) {
        const QJsonObject account = value.toObject();
        if (account.value("id"_L1) == caller.account->value("id"_L1))
            continue;
        const QJsonObject entry = directoryEntry(account);
        if (matches(entry))
            users.append(entry);
    }
    for (const QJsonValue &value : seed.collection(u"userProfiles"_s)) {
        QJsonObject entry = value.toObject();
        // Removed before matching and before the entry is added, which keeps the address out of
        // the answer.
        entry.remove(u"email"_s);
        if (!entry.value("username"_L1).toString().isEmpty() && matches(entry))
            users.append(entry);
    }
    return Dev::success({{u"users"_s, users}});
}

// The users table: the business accounts and the seed's other users, by user name or e-mail.
FakeResponse userProfile(const FakeRequest &request, DevSeed &seed, bool byEmail)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const QString wanted = request.params.value(u"id"_s).trimmed();
    const QString key = byEmail ? u"email"_s : u"username"_s;
    // Business accounts come first and win over a seed profile with the same name or e-mail. They
    // are answered under `data`, seed profiles under `user`. Driver accounts are passed over;
    // `driverByEmail` finds those.
    for (const QJsonValue &value : seed.accounts()) {
        const QJsonObject account = value.toObject();
        if (account.value("userType"_L1).toString() == "Ravevidi"_L1 && !wanted.isEmpty()
            && account.value(key).toString().compare(wanted, Qt::CaseInsensitive) == 0)
            return Dev::success({{u"data"_s, directoryEntry(account)}});
    }
    for (const QJsonValue &value : seed.collection(u"userProfiles"_s)) {
        QJsonObject entry = value.toObject();
        if (!wanted.isEmpty() && entry.value(key).toString().compare(wanted, Qt::CaseInsensitive) == 0) {
            // Taken out only after the comparison, which needs the address when the look-up is by
            // e-mail.
            entry.remove(u"email"_s);
            return Dev::success({{u"user"_s, entry}});
        }
    }
    return Dev::failure(404, u"User not found"_s);
}

FakeResponse driverByEmail(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const QString wanted = request.params.value(u"id"_s).trimmed();
    for (const QJsonValue &value : seed.accounts()) {
        const QJsonObject account = value.toObject();
        if (account.value("userType"_L1).toString() == "Driver"_L1 && !wanted.isEmpty()
            && account.value("email"_L1).toString().compare(wanted, Qt::CaseInsensitive) == 0) {
            QJsonObject entry = directoryEntry(account);
            // Going through `toString()` makes a missing picture an empty text, so the key is
            // present in the answer either way.
            entry.insert(u"profileImage"_s, account.value("profileImage"_L1).toString());
            return Dev::success({{u"data"_s, entry}});
        }
    }
    return Dev::failure(404, u"User not found"_s);
}

// --- the upload ----------------------------------------------------------------------------------

QString chatUploadText(const QList<FakePart> &parts, QLatin1StringView name)
{
    for (const FakePart &part : parts) {
        // A part with a file name is never read as a text field, even if its field name fits. The
        // first match wins, and a missing field gives empty text, which for `sender` leads to 403.
        if (part.name == name && part.fileName.isEmpty())
            return QString::fromUtf8(part.data);
    }
    return {};
}

FakeResponse uploadChatFile(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    bool ok = false;
    const qint64 orderId = request.params.value(u"orderId"_s).toLongLong(&ok);
    // Unlike the other order routes this one accepts 0, which attaches the file to a direct chat.
    if (!ok || orderId < 0)
        return Dev::failure(400, u"Invalid order id"_s);
    const QList<FakePart> parts = request.parts();
    if (!isCallersName(*caller.account, chatUploadText(parts, "sender"_L1)))
        return notYours();
    std::optional<FakePart> file;
    for (const FakePart &part : parts) {
        // If several parts are named "file", the last one is kept.
        if (part.name == "file"_L1 && !part.fileName.isEmpty())
            file = part;
    }
    if (!file || file->data.isEmpty())
        return Dev::failure(400, u"No file"_s);
    // The limit is 10,485,760 bytes, and a file of exactly that size is still accepted.
    if (file->data.size() > maxChatUploadBytes)
        return Dev::failure(413, u"A file must be at most 10 MB"_s);
    // Typed by what it holds, never by its name or the type its sender gave.
    const QString kind = chatUploadText(parts, "message_type"_L1);
    const QString picture = Dev::pictureType(file->data);
    const bool isPdf = file->data.startsWith("%PDF-");
    // The declared kind and the content must agree: a PDF sent as "image" gets 415, and so does
    // any kind other than "image" and "pdf". Past this point there is a usable type for the file.
    if ((kind == "image"_L1 && picture.isEmpty()) || (kind == "pdf"_L1 && !isPdf) || (kind != "image"_L1 && kind != "pdf"_L1))
        return Dev::failure(415, u"The file is not the picture or PDF it is sent as"_s);
    const QString type = isPdf ? u"application/pdf"_s : picture;
    // The part after the slash becomes the extension, so "image/png" gives "png".
    const QString extension = isPdf ? u"pdf"_s : type.section(u'/', 1);
    QJsonObject &files = seed.objectRef(u"chatFiles"_s);
    // The stored name is built from the number of files and the detected type; with two files
    // present, a PNG becomes "upload-3.png". The sender's file name is not used. Removing entries
    // from `chatFiles` would let a number come up again and overwrite a file.
    const QString name = u"upload-"_s + QString::number(files.size() + 1) + u'.' + extension;
    // JSON has no type for raw bytes, so the content is kept as Base64 text, about a third larger
    // than the file.
    files.insert(name, QJsonObject{{u"kind"_s, u"upload"_s}, {u"type"_s, type},
                                   {u"data"_s, QString::fromLatin1(file->data.toBase64())}});
    const QString url = u"/uploads/chat-files/"_s + name;
    const QJsonObject attachment{{u"message_type"_s, kind}, {u"fileUrl"_s, url}, {u"file_name"_s, name},
                                 {u"file_type"_s, kind}, {u"file_mimetype"_s, type}, {u"file_size"_s, file->data.size()}};
    return MessengerStore::send(seed, *caller.account, chatUploadText(parts, "receiver"_L1), QString(), orderId,
                                storedReceiverType(chatUploadText(parts, "receiver_type"_L1)), attachment);
}

// --- groups --------------------------------------------------------------------------------------

// The signed-in caller and the group the path names, which the caller is a member of;
// `refusal` says why either is missing.
struct GroupCall {
    Dev::Caller caller;
    std::optional<QJsonObject> group;
    FakeResponse refusal;
    // True only when a group was found and the caller belongs to it, so after this test both
    // `group` and `caller.account` may be dereferenced.
    explicit operator bool() const { return group.has_value(); }
};

GroupCall groupCall(const FakeRequest &request, const DevSeed &seed)
{
    GroupCall call{Dev::caller(request, seed), std::nullopt, FakeResponse()};
    if (!call.caller) {
        call.refusal = call.caller.refusal;
        return call;
    }
    const QString groupId = request.params.value(u"groupId"_s);
    for (const QJsonValue &value : seed.collection(u"driverGroups"_s)) {
        if (value.toObject().value("groupId"_L1).toString() == groupId) {
            // An existing group the caller is not in gives 403; only an unknown id falls through
            // the loop to 404.
            if (DriverGroupStore::isMember(value.toObject(), *call.caller.account))
                call.group = value.toObject();
            else
                call.refusal = notYours();
            return call;
        }
    }
    call.refusal = Dev::failure(404, u"Group not found"_s);
    return call;
}

} // namespace

QJsonArray &DriverGroupStore::groups(DevSeed &seed)
{
    return seed.collection(u"driverGroups"_s);
}

// Turns the seed's relative ages into fixed times the first time the list is used. Group messages
// should be reached through here, since reading the collection directly could meet entries that
// have no `created_at` yet.
QJsonArray &DriverGroupStore::messages(DevSeed &seed)
{
    QJsonArray &messages = seed.collection(u"groupMessages"_s);
    // One moment serves the whole list, so the gaps between messages stay exactly as the seed
    // gives them.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (qsizetype i = 0; i < messages.size(); ++i) {
        QJsonObject message = messages.at(i).toObject();
        if (!message.contains("minutesAgo"_L1))
            continue;
        // An age of 90 minutes becomes -5400 seconds: converted at 12:00, the message is dated
        // 10:30.
        message.insert(u"created_at"_s, Dev::isoUtc(now.addSecs(-60 * message.value("minutesAgo"_L1).toInteger())));
        // Without this, the next call would convert the entry again and its time would move along
        // with the clock.
        message.remove(u"minutesAgo"_s);
        messages.replace(i, message);
    }
    return messages;
}

// Membership goes by user name, ignoring case, and not by account id. A group without a member
// list has no members.
bool DriverGroupStore::isMember(const QJsonObject &group, const QJsonObject &caller)
{
    const QString me = caller.value("username"_L1).toString();
    for (const QJsonValue &member : group.value("members"_L1).toArray()) {
        if (member.toString().compare(me, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool DriverGroupStore::isHost(const QJsonObject &group, const QJsonObject &caller)
{
    return group.value("host"_L1).toString().compare(caller.value("username"_L1).toString(), Qt::CaseInsensitive) == 0;
}

namespace {

FakeResponse userGroups(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    if (!isCallersName(*caller.account, request.params.value(u"userId"_s)))
        return notYours();
    QJsonArray groups;
    const QJsonArray &messages = DriverGroupStore::messages(seed);
    for (const QJsonValue &value : DriverGroupStore::groups(seed)) {
        const QJsonObject group = value.toObject();
        if (!DriverGroupStore::isMember(group, *caller.account))
            continue;
        QJsonObject entry = DriverGroupStore::listed(seed, group, *caller.account);
        for (const QJsonValue &message : messages) {
            // The scan does not stop at a match, so the last message in list order remains, which
            // is the newest as long as messages are appended. A group without messages gets
            // neither key from this loop.
            if (message.toObject().value("groupId"_L1) == group.value("groupId"_L1)) {
                entry.insert(u"lastMessage"_s, message.toObject().value("message_text"_L1));
                entry.insert(u"lastMessageTime"_s, message.toObject().value("created_at"_L1));
            }
        }
        groups.append(entry);
    }
    return Dev::success({{u"groups"_s, groups}});
}

FakeResponse groupMessages(const FakeRequest &request, DevSeed &seed)
{
    const GroupCall call = groupCall(request, seed);
    if (!call)
        return call.refusal;
    const std::optional<QJsonObject> &group = call.group;
    QJsonArray shown;
    for (const QJsonValue &message : DriverGroupStore::messages(seed)) {
        if (message.toObject().value("groupId"_L1) == group->value("groupId"_L1))
            shown.append(message);
    }
    return Dev::success({{u"messages"_s, shown}});
}

FakeResponse sendGroupMessage(const FakeRequest &request, DevSeed &seed)
{
    const GroupCall call = groupCall(request, seed);
    if (!call)
        return call.refusal;
    const Dev::Caller &caller = call.caller;
    const std::optional<QJsonObject> &group = call.group;
    const QJsonObject body = request.jsonObject();
    if (!isCallersName(*caller.account, Dev::idText(body.value("sender_id"_L1))))
        return notYours();
    const QString text = body.value("message_text"_L1).toString().trimmed();
    // The text was trimmed beforehand, so blanks alone are refused and blanks at the ends do not
    // count towards the limit.
    if (text.isEmpty() || text.size() > maxDriverChatText)
        return Dev::failure(400, u"A message of at most 4000 characters is required"_s);
    QJsonArray &messages = DriverGroupStore::messages(seed);
    // The id is taken from the same list before the message is appended. `sender_id` comes from
    // the account rather than the body, which keeps its spelling uniform; `sender_name` is the
    // body's own text, cut to 120 characters.
    const QJsonObject message{{u"id"_s, DevSeed::nextId(messages)},
                              {u"groupId"_s, group->value("groupId"_L1)},
                              {u"sender_id"_s, caller.account->value("username"_L1)},
                              {u"sender_type"_s, u"rovento"_s},
                              {u"sender_name"_s, body.value("sender_name"_L1).toString().left(120)},
                              {u"message_text"_s, text},
                              {u"message_type"_s, u"text"_s},
                              {u"created_at"_s, Dev::isoUtc(QDateTime::currentDateTimeUtc())}};
    messages.append(message);
    return Dev::success({{u"data"_s, message}}, 201);
}

// Handlers read path values by the names after the colons, so the two must change together: if
// `:me` were renamed here alone, the handler would read an empty name and answer 403. The block
// and profile routes wrap a shared handler in a lambda that fixes its flag.
const DevRouteGroup driverMessages(u"driver_messages"_s, [] {
    return QList<DevRoute>{
        {"GET", u"/api/messages/user/:username"_s, conversations},
        {"GET", u"/api/messages/user/:me/:partner"_s, userChat},
        {"GET", u"/api/messages/direct/:me/:partner"_s, directChat},
        {"POST", u"/api/messages/direct"_s, sendDriverDirect},
        {"POST", u"/api/messages/direct/:me/:partner/mark-read"_s, markDirectRead},
        {"GET", u"/api/messages/orders/:orderId/messages"_s, orderMessages},
        {"POST", u"/api/messages/orders/:orderId/mark-read"_s, markOrderRead},
        {"POST", u"/api/messages/orders/:orderId/upload"_s, uploadChatFile},
        {"GET", u"/api/messages/shared-orders/:me/:partner"_s, sharedOrders},
        {"GET", u"/api/blocked-users/:username"_s, driverBlockedUsers},
        {"POST", u"/api/blocked-users/block"_s, [](const FakeRequest &request, DevSeed &seed) { return changeBlock(request, seed, true); }},
        {"POST", u"/api/blocked-users/unblock"_s, [](const FakeRequest &request, DevSeed &seed) { return changeBlock(request, seed, false); }},
        {"GET", u"/api/search/all-users"_s, searchUsers},
        {"GET", u"/api/users/profile/:id"_s, [](const FakeRequest &request, DevSeed &seed) { return userProfile(request, seed, false); }},
        {"GET", u"/api/users/profile-by-email/:id"_s, [](const FakeRequest &request, DevSeed &seed) { return userProfile(request, seed, true); }},
        {"GET", u"/api/driver/user-data-by-email/:id"_s, driverByEmail},
        {"GET", u"/api/rovento-groups/user/:userId"_s, userGroups},
        {"GET", u"/api/groups/:groupId/messages"_s, groupMessages},
        {"POST", u"/api/groups/:groupId/messages"_s, sendGroupMessage},
    };
});

} // namespace
