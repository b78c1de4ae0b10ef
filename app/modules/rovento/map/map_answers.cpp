/*
 * Turns raw backend bodies into orders, auctions, acceptances, vehicles or a profile, or into
 * nothing when the body does not count. `openOrders` parses its body itself because it expects a
 * list at the top; the other readers go through `mapAnswerObject`, then test `success` and the
 * shape of the payload. A valid answer with no entries gives an empty list, which a caller must
 * tell apart from nothing. No state is kept between calls.
 */
#include "modules/rovento/map/map_answers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

using namespace Qt::Literals::StringLiterals;

namespace {

// Names the JSON type only, so a reason can describe an unexpected value without quoting it.
QString mapAnswerTypeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null: return u"null"_s;
    case QJsonValue::Bool: return u"bool"_s;
    case QJsonValue::Double: return u"number"_s;
    case QJsonValue::String: return u"text"_s;
    case QJsonValue::Array: return u"list"_s;
    case QJsonValue::Object: return u"object"_s;
    case QJsonValue::Undefined: return u"absent"_s;
    }
    return u"absent"_s;
}

std::optional<QJsonObject> mapAnswerObject(const QByteArray &body, QString *why)
{
    QJsonParseError error{};
    const QJsonDocument answer = QJsonDocument::fromJson(body, &error);
    // Tested before the shape: a failed parse leaves a null document, which is no object either,
    // and would otherwise be reported with the wrong reason.
    if (error.error != QJsonParseError::NoError) {
        if (why)
            *why = u"the answer is not JSON"_s;
        return std::nullopt;
    }
    if (!answer.isObject()) {
        if (why)
            *why = u"the answer is not a JSON object"_s;
        return std::nullopt;
    }
    return answer.object();
}

// Accepts a null `why`. The readers write a reason only when they fail, so after a success the
// text still holds what the caller had in it; test the returned optional, not the text.
void mapAnswerSay(QString *why, const QString &text)
{
    if (why)
        *why = text;
}

} // namespace

namespace MapAnswers {

std::optional<QList<QJsonObject>> openOrders(const QByteArray &body, QString *why)
{
    QJsonParseError error{};
    const QJsonDocument answer = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        mapAnswerSay(why, u"the answer is not JSON"_s);
        return std::nullopt;
    }
    if (!answer.isArray()) {
        // `object()` of a document that is not an object is empty, so this lookup is harmless for
        // other shapes and finds an undefined value.
        const QJsonValue problem = answer.object().value("error"_L1);
        if (answer.isObject() && !problem.isNull() && !problem.isUndefined()) {
            // A text error is cut to 200 characters; any other kind is given by type, so {"error":
            // 5} ends in "number".
            mapAnswerSay(why, u"❌ API Error: "_s + (problem.isString() ? problem.toString().left(200) : mapAnswerTypeName(problem)));
        } else {
            mapAnswerSay(why, u"⚠️ Unexpected response format: "_s + (answer.isObject() ? u"object"_s : u"other"_s));
        }
        return std::nullopt;
    }
    QList<QJsonObject> kept;
    for (const QJsonValue &entry : answer.array()) {
        // Stricter than the other list readers, which skip such entries: one bad element discards
        // the whole answer, so a damaged body never yields a partial list.
        if (!entry.isObject()) {
            mapAnswerSay(why, u"an order is not an object"_s);
            return std::nullopt;
        }
        const QJsonObject order = entry.toObject();
        const QJsonValue items = order.value("items"_L1);
        // An empty, null or absent `items` drops this order alone. [{"items": []}, {"items":
        // [{}]}] keeps just the second order, while "items": 3 fails the whole answer.
        if (items.isArray()) {
            if (!items.toArray().isEmpty())
                kept.append(order);
        } else if (!items.isUndefined() && !items.isNull()) {
            mapAnswerSay(why, u"an order's items are not a list"_s);
            return std::nullopt;
        }
    }
    return kept;
}

std::optional<QList<AuctionRecord>> activeAuctions(const QByteArray &body, QString *why)
{
    const std::optional<QJsonObject> answer = mapAnswerObject(body, why);
    if (!answer)
        return std::nullopt;
    const QJsonValue success = answer->value("success"_L1);
    // `QJsonValue` equality also compares the type, so the number 1 and the text "true" do not
    // equal the boolean and need their own tests. The text must match exactly: "True" is refused.
    const bool ok = success == QJsonValue(true) || (success.isDouble() && success.toDouble() == 1)
        || success == QJsonValue(u"true"_s);
    QJsonValue list = answer->value("auctions"_L1);
    // Only an absent or null `auctions` falls back to `data`. An empty list is a valid answer and
    // stays, and a value of another type is refused below.
    if (list.isUndefined() || list.isNull())
        list = answer->value("data"_L1);
    if (!ok || !list.isArray()) {
        // Booleans and numbers are shown by value, everything else by type. {"success": 1} without
        // any list gives "success=1 ok=true listType=absent".
        QString successText = mapAnswerTypeName(success);
        if (success.isBool())
            successText = success.toBool() ? u"true"_s : u"false"_s;
        else if (success.isDouble())
            successText = QString::number(success.toDouble());
        mapAnswerSay(why, u"⚠️ Auctions API unexpected: success="_s + successText + u" ok="_s
                              + (ok ? u"true"_s : u"false"_s) + u" listType="_s + mapAnswerTypeName(list));
        return std::nullopt;
    }
    QList<AuctionRecord> auctions;
    for (const QJsonValue &entry : list.toArray()) {
        if (entry.isObject())
            auctions.append(AuctionRecord(entry.toObject()));
    }
    return auctions;
}

std::optional<QList<QJsonObject>> acceptances(const QByteArray &body, QString *why)
{
    const std::optional<QJsonObject> answer = mapAnswerObject(body, why);
    if (!answer)
        return std::nullopt;
    const QJsonValue list = answer->value("acceptances"_L1);
    // Only the boolean true passes here; the number 1, which `activeAuctions` takes, is refused.
    if (answer->value("success"_L1) != QJsonValue(true) || !list.isArray()) {
        mapAnswerSay(why, u"no success with an acceptances list"_s);
        return std::nullopt;
    }
    QList<QJsonObject> rows;
    for (const QJsonValue &entry : list.toArray()) {
        if (entry.isObject())
            rows.append(entry.toObject());
    }
    return rows;
}

std::optional<QList<VehicleRecord>> vehicles(const QByteArray &body, QString *why, bool *refused)
{
    // Cleared before the first return, so that a parse failure cannot leave an earlier call's true
    // behind.
    if (refused)
        *refused = false;
    const std::optional<QJsonObject> answer = mapAnswerObject(body, why);
    if (!answer)
        return std::nullopt;
    const QJsonValue success = answer->value("success"_L1);
    if (!success.isBool()) {
        mapAnswerSay(why, u"success is not a boolean"_s);
        return std::nullopt;
    }
    const QJsonValue list = answer->value("vehicles"_L1);
    // Must come before the list test: with `success` false the type of `vehicles` no longer
    // matters and the answer is a refusal. With `success` true, a missing or null `vehicles` is a
    // refusal too, but a text there is malformed and leaves `*refused` false.
    if (!success.toBool() || list.isUndefined() || list.isNull()) {
        if (refused)
            *refused = true;
        mapAnswerSay(why, u"⚠️ API returned success=false or no vehicles"_s);
        return std::nullopt;
    }
    if (!list.isArray()) {
        mapAnswerSay(why, u"vehicles is not a list"_s);
        return std::nullopt;
    }
    QList<VehicleRecord> records;
    for (const QJsonValue &entry : list.toArray()) {
        if (entry.isObject())
            records.append(VehicleRecord(entry.toObject()));
    }
    return records;
}

std::optional<QJsonObject> profileUser(const QByteArray &body)
{
    const std::optional<QJsonObject> answer = mapAnswerObject(body, nullptr);
    // The empty optional is tested first, since `answer->` may not be used on it. No reason is
    // passed on: every failure looks the same to the caller.
    if (!answer || answer->value("success"_L1) != QJsonValue(true))
        return std::nullopt;
    const QJsonValue user = answer->value("user"_L1);
    if (!user.isObject())
        return std::nullopt;
    return user.toObject();
}

} // namespace MapAnswers
