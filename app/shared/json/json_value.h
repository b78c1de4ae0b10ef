// Small typed readers of backend JSON: a wrong type or a missing key gives nothing, never a
// crash, so each record reader decides its own defaults.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QString>
#include <initializer_list>
#include <optional>

namespace Json {

// The value of the first of `keys` that is present and not null: the alias chains of the
// records. Undefined when none is.
QJsonValue first(const QJsonObject &object, std::initializer_list<QLatin1StringView> keys);

// The text form of a value: a string as it is, a whole number without a decimal point, any
// other number in its shortest form, "true" or "false"; nothing for null, objects and arrays.
std::optional<QString> text(const QJsonValue &value);

// A JSON number, or a text that holds one (surrounding white space allowed); nothing otherwise.
std::optional<double> number(const QJsonValue &value);

// A count: `number` rounded to the nearest whole number, so 12.0 and "12" both read 12.
std::optional<qint64> count(const QJsonValue &value);

} // namespace Json
