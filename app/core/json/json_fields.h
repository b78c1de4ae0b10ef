// Typed reads of the fields of a JSON record. Each takes the field's names (its aliases, the
// preferred one first) and answers the first that is present with the right type; a missing
// key or a value of another type gives nothing, never a crash.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <initializer_list>
#include <optional>

namespace Json {

using Names = std::initializer_list<QStringView>;

// A text, or a number or boolean written as text (an id may arrive as 42 or "42"); integers
// keep all their digits. Objects, arrays and null give nothing.
std::optional<QString> asText(const QJsonValue &value);

// A number, or a text that holds one (surrounding white space allowed): numbers of records may
// arrive as text. Nothing for anything else.
std::optional<double> asNumber(const QJsonValue &value);
// A count: `asNumber` rounded to the nearest whole number, so 12.0 and "12" both read 12.
std::optional<qint64> asCount(const QJsonValue &value);

// The first present value among `names` (null counts as absent).
std::optional<QJsonValue> value(const QJsonObject &object, Names names);

// Text fields: strings only.
std::optional<QString> string(const QJsonObject &object, Names names);
// Ids and other fields that arrive as text or number, as text.
std::optional<QString> text(const QJsonObject &object, Names names);
std::optional<bool> boolean(const QJsonObject &object, Names names);
std::optional<double> number(const QJsonObject &object, Names names);
std::optional<QJsonObject> object(const QJsonObject &object, Names names);
std::optional<QJsonArray> array(const QJsonObject &object, Names names);

} // namespace Json
