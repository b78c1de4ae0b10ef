/*
 * Turns a conversation into compact JSON text and back. Both directions count the limit from the
 * end, so the oldest turns drop out first. Reading is all or nothing: one malformed element
 * rejects the whole history. The error-note flag is not written, so each message read back has it
 * false.
 */
#include "shared/assistant/pemby_ai_history.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;

namespace PembyAiHistory {

std::optional<QList<PembyChatMessage>> decode(const QString &text, QString *error)
{
    const auto fail = [error](const QString &why) -> std::optional<QList<PembyChatMessage>> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (document.isNull())
        return fail(parseError.errorString());
    if (!document.isArray())
        return fail(u"the history is not a JSON array"_s);
    const QJsonArray array = document.array();
    QList<PembyChatMessage> messages;
    messages.reserve(std::min<qsizetype>(array.size(), limit));
    const qsizetype first = std::max<qsizetype>(0, array.size() - limit);
    // Starts at 0 rather than at `first`, so elements too old to be kept are still checked. With
    // 130 stored, `first` is 30 and elements 30 to 129 are returned.
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue item = array.at(i);
        if (!item.isObject())
            return fail(u"an element of the history is not an object"_s);
        const QJsonObject object = item.toObject();
        // Applies to extra keys too: a number under an unknown key fails the whole history.
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!it.value().isString())
                return fail(u"a value of the history is not a text"_s);
        }
        if (!object.contains("role"_L1) || !object.contains("text"_L1))
            return fail(u"an element of the history lacks its role or text"_s);
        if (i >= first)
            messages.append({object.value("role"_L1).toString(), object.value("text"_L1).toString()});
    }
    return messages;
}

QString encode(const QList<PembyChatMessage> &messages)
{
    // Notes are filtered out before the limit is applied, so they take no place among the 100.
    QList<const PembyChatMessage *> kept;
    for (const PembyChatMessage &message : messages) {
        if (!message.isErrorNote)
            kept.append(&message);
    }
    QJsonArray array;
    for (qsizetype i = std::max<qsizetype>(0, kept.size() - limit); i < kept.size(); ++i)
        array.append(QJsonObject{{u"role"_s, kept[i]->role}, {u"text"_s, kept[i]->text}});
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

} // namespace PembyAiHistory
