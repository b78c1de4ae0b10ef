// The messenger: the caller's order chats and direct chats, sending to either, the users the
// caller has blocked and unblocking them, the driver look-up by name, the files attached to
// messages, and the PembyAI assistant answering from a short canned list. The caller is always
// the one the bearer token names; a `sender` in a body is never read, and a driver's `sender_id`
// must be the token's own (403 otherwise). A driver reads and writes the chats of their own
// orders only (`/api/messages/order/:orderId`, `/api/messages/send` with an `order_id`). A message belongs to the
// accounts of its two parties by id (`sender_account`, `receiver_account`; a party that is no
// account, such as a buyer, has none): names are only shown, as the name of the account (its user
// name when it has none), which is how the messenger recognises its signed-in user. A name
// never gives access: an account that calls itself like another reads none of the other's
// messages. Messages carry their age in minutes in the seed (`minutesAgo`), so they stay recent.
#include "dev_routes.h"
#include "dev_seed.h"
#include "driver_account_store.h"
#include "messenger_store.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QSet>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString messagesKey = u"chatMessages"_s;
constexpr qsizetype maxMessageLength = 4000;

QString chatNameOf(const QJsonObject &account)
{
    const QString name = account.value("name"_L1).toString().trimmed();
    return name.isEmpty() ? account.value("username"_L1).toString() : name;
}

QString roleOf(const QJsonObject &account)
{
    return account.value("userType"_L1).toString() == "Driver"_L1 ? u"driver"_s : u"ravevidi"_s;
}

// The account a chat name stands for: by its name or its user name, ignoring case.
std::optional<QJsonObject> accountByChatName(const DevSeed &seed, const QString &name)
{
    const QString wanted = name.trimmed();
    if (wanted.isEmpty())
        return std::nullopt;
    for (const QJsonValue &value : seed.accounts()) {
        const QJsonObject account = value.toObject();
        if (chatNameOf(account).compare(wanted, Qt::CaseInsensitive) == 0
            || account.value("username"_L1).toString().compare(wanted, Qt::CaseInsensitive) == 0)
            return account;
    }
    return std::nullopt;
}

// Seeded messages get their time from their age once; sent ones carry their own.
QJsonArray &messagesOf(DevSeed &seed)
{
    QJsonArray &messages = seed.collection(messagesKey);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (qsizetype i = 0; i < messages.size(); ++i) {
        QJsonObject message = messages.at(i).toObject();
        if (!message.contains("minutesAgo"_L1))
            continue;
        message.insert(u"sentAt"_s, Dev::isoUtc(now.addSecs(-60 * message.value("minutesAgo"_L1).toInteger())));
        message.remove(u"minutesAgo"_s);
        messages.replace(i, message);
    }
    return messages;
}

const QString senderAccount = u"sender_account"_s;
const QString receiverAccount = u"receiver_account"_s;

bool isParty(const QJsonObject &message, qint64 accountId)
{
    return message.value(senderAccount).toInteger(-1) == accountId || message.value(receiverAccount).toInteger(-1) == accountId;
}

// A message as its parties see it: each party that is an account under the account's name
// of today, the ids left out.
QJsonObject shownMessage(const DevSeed &seed, QJsonObject message)
{
    for (const auto &[idKey, nameKey] : {std::pair{senderAccount, u"sender"_s}, std::pair{receiverAccount, u"receiver"_s}}) {
        const QJsonValue id = message.take(idKey);
        if (const std::optional<QJsonObject> account = id.isDouble() ? seed.findAccount(id.toInteger()) : std::nullopt)
            message.insert(nameKey, chatNameOf(*account));
    }
    return message;
}

QString orderIdText(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString::number(value.toInteger());
}

// The caller's messages, of one order when `orderId` is given, in the order they were written,
// as stored.
QJsonArray storedMessagesFor(DevSeed &seed, const QJsonObject &caller, const std::optional<QString> &orderId = {})
{
    const qint64 me = caller.value("id"_L1).toInteger();
    QJsonArray mine;
    for (const QJsonValue &value : messagesOf(seed)) {
        const QJsonObject message = value.toObject();
        if (!isParty(message, me))
            continue;
        if (orderId && orderIdText(message.value("order_id"_L1)) != *orderId)
            continue;
        mine.append(message);
    }
    return mine;
}

QJsonArray messagesFor(DevSeed &seed, const QJsonObject &caller, const std::optional<QString> &orderId = {})
{
    QJsonArray shown;
    for (const QJsonValue &message : storedMessagesFor(seed, caller, orderId))
        shown.append(shownMessage(seed, message.toObject()));
    return shown;
}

// Whom a message to the shown name `name` goes to. In an order chat, the order's merchant when
// the name is theirs; else the one partner of that name in the caller's chats (of the order, for
// an order chat); else the account with that user name, else the one account with that name. A
// party that is no account keeps its name alone. Where two accounts go by the name and nothing
// tells them apart, the message is refused rather than sent to either.
struct Receiver {
    std::optional<QJsonObject> account;
    bool ambiguous = false;
};

std::optional<QJsonObject> merchantOfOrder(const DevSeed &seed, const QString &orderId)
{
    const QJsonArray &orders = seed.collection(u"merchantOrders"_s);
    const qsizetype at = DevSeed::indexOf(orders, orderId);
    return at < 0 ? std::nullopt : seed.findAccount(orders.at(at).toObject().value("merchantId"_L1).toInteger(-1));
}

bool goesBy(const QString &shownName, const QString &wanted)
{
    return shownName.trimmed().compare(wanted, Qt::CaseInsensitive) == 0;
}

Receiver receiverNamed(DevSeed &seed, const QJsonObject &caller, const QString &name, const std::optional<QString> &orderId)
{
    const QString wanted = name.trimmed();
    if (orderId) {
        if (const std::optional<QJsonObject> merchant = merchantOfOrder(seed, *orderId); merchant && goesBy(chatNameOf(*merchant), wanted))
            return Receiver{merchant};
    }
    const qint64 me = caller.value("id"_L1).toInteger();
    QSet<qint64> partners;   // -1: a party that is no account
    for (const QJsonValue &value : storedMessagesFor(seed, caller, orderId)) {
        const QJsonObject message = value.toObject();
        const bool sent = message.value(senderAccount).toInteger(-1) == me;
        if (goesBy(shownMessage(seed, message).value(sent ? "receiver"_L1 : "sender"_L1).toString(), wanted))
            partners.insert(message.value(sent ? receiverAccount : senderAccount).toInteger(-1));
    }
    if (partners.size() > 1)
        return Receiver{std::nullopt, true};
    if (partners.size() == 1)
        return Receiver{*partners.begin() < 0 ? std::nullopt : seed.findAccount(*partners.begin())};
    QList<QJsonObject> named;
    for (const QJsonValue &value : seed.accounts()) {
        const QJsonObject account = value.toObject();
        if (goesBy(account.value("username"_L1).toString(), wanted))
            return Receiver{account};
        if (goesBy(chatNameOf(account), wanted))
            named.append(account);
    }
    if (named.size() > 1)
        return Receiver{std::nullopt, true};
    return Receiver{named.isEmpty() ? std::nullopt : std::optional(named.first())};
}

bool ownsOrder(const DevSeed &seed, const QJsonObject &caller, const QString &orderId)
{
    const QJsonArray &orders = seed.collection(u"merchantOrders"_s);
    const qsizetype at = DevSeed::indexOf(orders, orderId);
    return at >= 0 && orders.at(at).toObject().value("merchantId"_L1).toInteger() == caller.value("id"_L1).toInteger();
}

// A whole number of at least 1, as the path gives it.
bool isOrderId(const QString &text)
{
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    return ok && id > 0 && QString::number(id) == text;
}

FakeResponse store(DevSeed &seed, const QJsonObject &caller, const QString &receiver, const QString &text,
                   const QJsonValue &orderId, const QString &receiverType, const QJsonObject &attachment = {})
{
    if ((text.trimmed().isEmpty() && attachment.isEmpty()) || receiver.trimmed().isEmpty())
        return Dev::failure(400, u"A receiver and a message are required"_s);
    if (text.size() > maxMessageLength)
        return Dev::failure(400, u"The message is too long"_s);
    const std::optional<QString> chat = orderId.toInteger() != 0 ? std::optional(orderIdText(orderId)) : std::nullopt;
    const Receiver to = receiverNamed(seed, caller, receiver, chat);
    if (to.ambiguous)
        return Dev::failure(409, u"Several users go by this name: write to the user name"_s);
    const qint64 me = caller.value("id"_L1).toInteger();
    if ((to.account && to.account->value("id"_L1).toInteger() == me)
        || (!to.account && receiver.trimmed().compare(chatNameOf(caller), Qt::CaseInsensitive) == 0))
        return Dev::failure(400, u"You cannot write to yourself"_s);
    QJsonArray &messages = messagesOf(seed);
    QJsonObject message{
        {u"id"_s, DevSeed::nextId(messages)},
        {u"sender"_s, chatNameOf(caller)},
        {senderAccount, me},
        {u"receiver"_s, to.account ? chatNameOf(*to.account) : receiver.trimmed()},
        {u"message"_s, text},
        {u"sentAt"_s, Dev::isoUtc(QDateTime::currentDateTimeUtc())},
        {u"isRead"_s, 0},
        {u"message_type"_s, u"text"_s},
        {u"type"_s, u"user"_s},
        {u"sender_type"_s, roleOf(caller)},
        {u"receiver_type"_s, to.account ? roleOf(*to.account) : receiverType},
        {u"order_id"_s, orderId},
    };
    if (to.account)
        message.insert(receiverAccount, to.account->value("id"_L1).toInteger());
    for (auto field = attachment.begin(); field != attachment.end(); ++field)
        message.insert(field.key(), field.value());
    messages.append(message);
    return Dev::success({{u"data"_s, shownMessage(seed, message)}}, 201);
}

FakeResponse allMessages(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    return Dev::success({{u"messages"_s, messagesFor(seed, *caller.account)}});
}

FakeResponse orderChat(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const QString orderId = request.params.value(u"id"_s);
    const QJsonArray messages = messagesFor(seed, *caller.account, orderId);
    if (messages.isEmpty() && !ownsOrder(seed, *caller.account, orderId))
        return Dev::failure(404, u"Order not found"_s);
    return Dev::success({{u"messages"_s, messages}});
}

FakeResponse sendToOrderChat(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const QString orderId = request.params.value(u"id"_s);
    if (!isOrderId(orderId))
        return Dev::failure(400, u"Invalid order id"_s);
    if (storedMessagesFor(seed, *caller.account, orderId).isEmpty() && !ownsOrder(seed, *caller.account, orderId))
        return Dev::failure(404, u"Order not found"_s);
    const QJsonObject body = request.jsonObject();
    // A driver's chat names its sender; it must be the driver the token names.
    if (body.contains("sender"_L1) && roleOf(*caller.account) == "driver"_L1
        && body.value("sender"_L1).toString().compare(caller.account->value("username"_L1).toString(), Qt::CaseInsensitive) != 0)
        return Dev::failure(403, u"Forbidden"_s);
    return store(seed, *caller.account, body.value("receiver"_L1).toString(), body.value("message_text"_L1).toString(),
                 orderId.toLongLong(), u"user"_s);
}

// The order of the driver `caller` with the id `orderId`: a merchant order or a driver-only one
// whose `driver_id` is the caller's.
std::optional<QJsonObject> driverOrderOf(const DevSeed &seed, const QJsonObject &caller, const QString &orderId)
{
    const QString me = Dev::accountIdText(caller);
    for (const QString &name : {u"merchantOrders"_s, u"driverOrders"_s}) {
        for (const QJsonValue &entry : seed.collection(name)) {
            const QJsonObject order = entry.toObject();
            if (Dev::idText(order.value("id"_L1)) == orderId && Dev::idText(order.value("driver_id"_L1)) == me)
                return order;
        }
    }
    return std::nullopt;
}

// The chat of one of the driver's orders: the messages of that order the driver is a party to
// (the same conversation the merchant sees), each with the time under `created_at` too.
FakeResponse driverOrderChat(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    if (roleOf(*caller.account) != "driver"_L1)
        return Dev::failure(403, u"Only drivers use this"_s);
    const QString orderId = request.params.value(u"orderId"_s);
    if (!driverOrderOf(seed, *caller.account, orderId))
        return Dev::failure(404, u"Order not found"_s);
    QJsonArray shown;
    for (const QJsonValue &entry : messagesFor(seed, *caller.account, orderId)) {
        QJsonObject message = entry.toObject();
        message.insert(u"created_at"_s, message.value("sentAt"_L1));
        shown.append(message);
    }
    return Dev::success({{u"messages"_s, shown}});
}

// A driver writing in an order's chat: to the order's merchant ("seller") or to its buyer
// ("customer", by the order's user name). The sender must be the token's driver.
FakeResponse sendDriverOrderMessage(DevSeed &seed, const QJsonObject &caller, const QJsonObject &body)
{
    const QString sender = Dev::idText(body.value("sender_id"_L1));
    if (sender != Dev::accountIdText(caller) && sender.compare(caller.value("username"_L1).toString(), Qt::CaseInsensitive) != 0)
        return Dev::failure(403, u"Forbidden"_s);
    const QString orderId = Dev::idText(body.value("order_id"_L1));
    const std::optional<QJsonObject> order = driverOrderOf(seed, caller, orderId);
    if (!order)
        return Dev::failure(404, u"Order not found"_s);
    const QString partner = body.value("recipient_type"_L1).toString();
    QString receiver;
    if (partner == "seller"_L1) {
        const std::optional<QJsonObject> merchant = merchantOfOrder(seed, orderId);
        receiver = merchant ? chatNameOf(*merchant) : order->value("ravevidi_name"_L1).toString();
    } else if (partner == "customer"_L1) {
        receiver = order->value("username"_L1).toString();
    } else {
        return Dev::failure(400, u"recipient_type must be seller or customer"_s);
    }
    if (receiver.trimmed().isEmpty())
        return Dev::failure(404, u"This order has nobody to write to"_s);
    const QJsonValue id = body.value("order_id"_L1);
    return store(seed, caller, receiver, body.value("message"_L1).toString(), id.isString() ? QJsonValue(id.toString().toLongLong()) : id,
                 partner == "seller"_L1 ? u"ravevidi"_s : u"user"_s);
}

FakeResponse sendDirect(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const QJsonObject body = request.jsonObject();
    if (body.value("sender_type"_L1).toString() == "driver"_L1 && Dev::idText(body.value("order_id"_L1)) != "0"_L1
        && !Dev::idText(body.value("order_id"_L1)).isEmpty()) {
        if (roleOf(*caller.account) != "driver"_L1)
            return Dev::failure(403, u"Forbidden"_s);
        return sendDriverOrderMessage(seed, *caller.account, body);
    }
    const QString type = body.value("recipient_type"_L1).toString();
    if (type != "driver"_L1 && type != "ravevidi"_L1 && type != "user"_L1)
        return Dev::failure(400, u"recipient_type must be driver, ravevidi or user"_s);
    if (body.value("order_id"_L1).toInteger() != 0)
        return Dev::failure(400, u"A direct message belongs to no order"_s);
    return store(seed, *caller.account, body.value("receiver_id"_L1).toString(), body.value("message"_L1).toString(), 0,
                 type);
}

QString blockerKey(const QJsonObject &caller)
{
    return caller.value("username"_L1).toString().toLower();
}

FakeResponse blockedUsers(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QJsonArray entries;
    for (const QJsonValue &value : seed.object(u"blockedUsers"_s).value(blockerKey(*caller.account)).toArray()) {
        QJsonObject entry = value.toObject();
        if (entry.contains("minutesAgo"_L1)) {
            entry.insert(u"blocked_at"_s, Dev::isoUtc(now.addSecs(-60 * entry.value("minutesAgo"_L1).toInteger())));
            entry.remove(u"minutesAgo"_s);
        }
        entries.append(entry);
    }
    return Dev::success({{u"blocked_users"_s, entries}});
}

FakeResponse unblockUser(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const QString name = request.jsonObject().value("blocked_username"_L1).toString();
    if (name.isEmpty())
        return Dev::failure(400, u"blocked_username is required"_s);
    QJsonObject &all = seed.objectRef(u"blockedUsers"_s);
    QJsonArray entries = all.value(blockerKey(*caller.account)).toArray();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries.at(i).toObject().value("blocked_username"_L1).toString() == name) {
            entries.removeAt(i);
            all.insert(blockerKey(*caller.account), entries);
            return Dev::success({{u"message"_s, u"User unblocked"_s}});
        }
    }
    return Dev::failure(404, u"This user is not blocked"_s);
}

// A driver's public data for the chat avatars; nothing private (no e-mail, no phone).
FakeResponse driverData(const FakeRequest &request, DevSeed &seed)
{
    const QString wanted = request.params.value(u"name"_s).trimmed();
    // The driver's own data in full (named by id, user name or e-mail); of anyone else only what
    // a chat shows.
    const Dev::Caller caller = Dev::caller(request, seed);
    if (caller && caller.account->value("userType"_L1).toString() == "Driver"_L1 && !wanted.isEmpty()
        && (wanted == Dev::accountIdText(*caller.account)
            || wanted.compare(caller.account->value("username"_L1).toString(), Qt::CaseInsensitive) == 0
            || wanted.compare(caller.account->value("email"_L1).toString(), Qt::CaseInsensitive) == 0))
        return Dev::success({{u"data"_s, DriverAccountStore::userDataOf(seed, *caller.account)}});
    const std::optional<QJsonObject> account = accountByChatName(seed, wanted);
    if (!account || account->value("userType"_L1).toString() != "Driver"_L1)
        return Dev::failure(404, u"User not found"_s);
    const QString name = chatNameOf(*account);
    const qsizetype blank = name.indexOf(u' ');
    return Dev::success({{u"data"_s, QJsonObject{
                                         {u"username"_s, account->value("username"_L1)},
                                         {u"firstName"_s, blank < 0 ? name : name.left(blank)},
                                         {u"lastName"_s, blank < 0 ? QString() : name.mid(blank + 1)},
                                         {u"profileImage"_s, account->value("profileImage"_L1).toString()},
                                     }}});
}

// Drawn with shapes only: text would need the font database, which a QCoreApplication does not
// have (Qt aborts the whole server). The caption travels in the PNG's own text chunk instead, so
// the file still says what it shows.
QByteArray pictureFile(const QString &caption)
{
    QImage image(480, 320, QImage::Format_RGB32);
    image.fill(QColor(0xf4, 0xa2, 0x61));
    QPainter painter(&image);
    painter.fillRect(QRect(40, 120, 400, 180), QColor(0x26, 0x46, 0x53));
    painter.fillRect(QRect(220, 120, 40, 180), QColor(0xe9, 0xc4, 0x6a));   // the tape of a sealed box
    painter.fillRect(QRect(40, 40, 400, 48), QColor(0x2a, 0x9d, 0x8f));     // where a label would sit
    painter.end();
    image.setText(u"Description"_s, caption);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A one-page PDF with one line of text, its cross-reference table counted out.
QByteArray pdfFile(const QByteArray &line)
{
    const QByteArray stream = "BT /F1 18 Tf 72 720 Td (" + line + ") Tj ET";
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
        " /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype table = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(table) + "\n%%EOF\n";
    return pdf;
}

// The files the seeded messages attach: made on request from the seed's `chatFiles`.
FakeResponse chatFile(const FakeRequest &request, DevSeed &seed)
{
    const QJsonObject file = seed.object(u"chatFiles"_s).value(request.params.value(u"file"_s)).toObject();
    const QString caption = file.value("caption"_L1).toString();
    if (file.value("kind"_L1).toString() == "picture"_L1)
        return FakeResponse::raw(200, pictureFile(caption), "image/png");
    if (file.value("kind"_L1).toString() == "pdf"_L1)
        return FakeResponse::raw(200, pdfFile(caption.toLatin1()), "application/pdf");
    // Sent from a chat: kept as it came, typed by its content when it arrived.
    if (file.value("kind"_L1).toString() == "upload"_L1)
        return FakeResponse::raw(200, QByteArray::fromBase64(file.value("data"_L1).toString().toLatin1()),
                                 file.value("type"_L1).toString().toLatin1());
    return FakeResponse::raw(404, "Not found", "text/plain");
}

// PembyAI: the first canned answer of the caller's mode with a keyword in the question, else
// that mode's last answer. Errors carry `details`, as the assistant's backend does.
FakeResponse assistantChat(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return FakeResponse::json(401, QJsonObject{{u"details"_s, u"Please sign in again."_s}});
    const QJsonObject body = request.jsonObject();
    const QString question = body.value("message"_L1).toString().trimmed().toLower();
    const QString mode = body.value("assistant_mode"_L1).toString();
    if (question.isEmpty())
        return FakeResponse::json(400, QJsonObject{{u"details"_s, u"A question is required."_s}});
    if (question.size() > maxMessageLength)
        return FakeResponse::json(400, QJsonObject{{u"details"_s, u"The question is too long."_s}});
    if (mode != "driver"_L1 && mode != "ravevidi"_L1)
        return FakeResponse::json(400, QJsonObject{{u"details"_s, u"assistant_mode must be driver or ravevidi."_s}});
    const QJsonArray answers = seed.object(u"assistant"_s).value(mode).toArray();
    QString reply;
    for (const QJsonValue &value : answers) {
        const QJsonObject answer = value.toObject();
        reply = answer.value("reply"_L1).toString();
        const QJsonArray keywords = answer.value("keywords"_L1).toArray();
        if (std::any_of(keywords.begin(), keywords.end(),
                        [&](const QJsonValue &word) { return question.contains(word.toString()); }))
            break;
    }
    return FakeResponse::json(200, QJsonObject{{u"reply"_s, reply}});
}

const DevRouteGroup messenger(u"messenger"_s, [] {
    return QList<DevRoute>{
        {"GET", u"/api/messages/all"_s, allMessages},
        {"GET", u"/api/messages/orders/:id"_s, orderChat},
        {"POST", u"/api/messages/orders/:id/messages"_s, sendToOrderChat},
        {"POST", u"/api/messages/send"_s, sendDirect},
        {"GET", u"/api/messages/order/:orderId"_s, driverOrderChat},
        {"GET", u"/api/messages/blocked-users"_s, blockedUsers},
        {"DELETE", u"/api/messages/unblock-user"_s, unblockUser},
        {"GET", u"/api/driver/user-data/:name"_s, driverData},
        {"GET", u"/uploads/chat-files/:file"_s, chatFile},
        {"POST", u"/api/rovento/pemby-ai/chat"_s, assistantChat},
    };
});

} // namespace

namespace MessengerStore {

QString chatNameOf(const QJsonObject &account)
{
    return ::chatNameOf(account);
}

QJsonArray &messages(DevSeed &seed)
{
    return messagesOf(seed);
}

QJsonObject shown(const DevSeed &seed, const QJsonObject &message)
{
    return shownMessage(seed, message);
}

QJsonArray messagesOfCaller(DevSeed &seed, const QJsonObject &caller)
{
    return storedMessagesFor(seed, caller);
}

FakeResponse send(DevSeed &seed, const QJsonObject &caller, const QString &receiver, const QString &text,
                  const QJsonValue &orderId, const QString &receiverType, const QJsonObject &attachment)
{
    return store(seed, caller, receiver, text, orderId, receiverType, attachment);
}

} // namespace MessengerStore
