/*
 * Turns a backend reply body into a list of JSON objects, or into none when the body is not the
 * expected answer. Both readers pass the body through one success gate before they look for their
 * list. An empty list means a good answer with nothing in it, which callers can tell apart from
 * none.
 */
#include "modules/rovento/earnings/earnings_answers.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::Literals::StringLiterals;

namespace EarningsAnswers {

namespace {

std::optional<QJsonObject> earningsSucceeded(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // The comparison is strict: a `success` of 1 or "true" is refused. A body that does not parse
    // leaves a document that is no object, so it ends here too.
    if (!document.isObject() || document.object().value("success"_L1) != QJsonValue(true))
        return std::nullopt;
    return document.object();
}

} // namespace

std::optional<QList<QJsonObject>> waitingCharges(const QByteArray &body)
{
    const std::optional<QJsonObject> answer = earningsSucceeded(body);
    if (!answer)
        return std::nullopt;
    const QJsonValue charges = answer->value("charges"_L1);
    if (charges.isUndefined() || charges.isNull())
        return QList<QJsonObject>{};
    if (!charges.isArray())
        return std::nullopt;
    QList<QJsonObject> list;
    for (const QJsonValue &entry : charges.toArray())
        if (entry.isObject())
            list.append(entry.toObject());
    return list;
}

std::optional<QList<QJsonObject>> payoutHistory(const QByteArray &body)
{
    const std::optional<QJsonObject> answer = earningsSucceeded(body);
    if (!answer || !answer->value("data"_L1).isObject())
        return std::nullopt;
    const QJsonValue payouts = answer->value("data"_L1).toObject().value("payouts"_L1);
    if (payouts.isUndefined() || payouts.isNull())
        return QList<QJsonObject>{};
    if (!payouts.isArray())
        return std::nullopt;
    QList<QJsonObject> list;
    for (const QJsonValue &entry : payouts.toArray()) {
        // One bad entry refuses the whole history, while waitingCharges skips it and keeps the
        // rest.
        if (!entry.isObject())
            return std::nullopt;
        list.append(entry.toObject());
    }
    return list;
}

} // namespace EarningsAnswers
