/*
 * Reads values out of parsed JSON in two layers. Converters look at a single value and answer
 * nothing when its type does not fit; the field readers walk a list of aliases and stop at the
 * first value that passes such a check. A missing key comes back from the lookup as an undefined
 * value, which the checks turn down like a wrong type, so one loop covers both cases.
 */
#include "core/json/json_fields.h"

#include <QLocale>
#include <cmath>
#include <iterator>

namespace Json {

namespace {

// QString::number(value), without the locale machinery: the ids of a long list of orders are
// all written so when it is read.
QString integerText(qint64 value)
{
    // Filled from the back, so the digits need no reversal. 21 places hold a sign and the 20
    // digits of the largest quint64.
    char16_t digits[21];
    char16_t *end = digits + std::size(digits);
    char16_t *at = end;
    // Negated in unsigned arithmetic, so the lowest value has its digits too.
    quint64 rest = value < 0 ? 0 - quint64(value) : quint64(value);
    // Runs once even for 0, which gives "0"; 407 is written 7, 0, 4 from the right.
    do {
        *--at = char16_t(u'0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (value < 0)
        *--at = u'-';
    return QString(reinterpret_cast<const QChar *>(at), qsizetype(end - at));
}

} // namespace

std::optional<QString> asText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Below 2^53 every integer is exact: write its digits, not "4.2e+07".
        if (std::trunc(number) == number && std::fabs(number) < 9007199254740992.0)
            return integerText(qint64(number));
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return std::nullopt;
    }
}

std::optional<double> asNumber(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble();
    if (!value.isString())
        return std::nullopt;
    bool ok = false;
    const double parsed = value.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(parsed))
        return std::nullopt;
    return parsed;
}

std::optional<qint64> asCount(const QJsonValue &value)
{
    const std::optional<double> parsed = asNumber(value);
    // The bound keeps the rounding inside qint64. Halves go away from zero: 2.5 reads 3 and -2.5
    // reads -3.
    if (!parsed || std::fabs(*parsed) >= 9007199254740992.0)
        return std::nullopt;
    return std::llround(*parsed);
}

// Takes a value of whatever type, so false, 0 and "" count as present.
std::optional<QJsonValue> value(const QJsonObject &object, Names names)
{
    for (QStringView name : names) {
        const QJsonValue found = object.value(name);
        if (!found.isUndefined() && !found.isNull())
            return found;
    }
    return std::nullopt;
}

namespace {

// A value of the wrong type does not end the search: with the names id and orderId, {"id": null,
// "orderId": 42} read through text gives "42".
template<typename T, typename Read>
std::optional<T> firstOf(const QJsonObject &object, Names names, Read read)
{
    for (QStringView name : names) {
        if (std::optional<T> found = read(object.value(name)))
            return found;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> string(const QJsonObject &object, Names names)
{
    return firstOf<QString>(object, names, [](const QJsonValue &v) {
        return v.isString() ? std::optional(v.toString()) : std::nullopt;
    });
}

std::optional<QString> text(const QJsonObject &object, Names names)
{
    return firstOf<QString>(object, names, [](const QJsonValue &v) { return asText(v); });
}

std::optional<bool> boolean(const QJsonObject &object, Names names)
{
    return firstOf<bool>(object, names, [](const QJsonValue &v) {
        return v.isBool() ? std::optional(v.toBool()) : std::nullopt;
    });
}

std::optional<double> number(const QJsonObject &object, Names names)
{
    return firstOf<double>(object, names, [](const QJsonValue &v) {
        return v.isDouble() ? std::optional(v.toDouble()) : std::nullopt;
    });
}

std::optional<QJsonObject> object(const QJsonObject &object, Names names)
{
    return firstOf<QJsonObject>(object, names, [](const QJsonValue &v) {
        return v.isObject() ? std::optional(v.toObject()) : std::nullopt;
    });
}

std::optional<QJsonArray> array(const QJsonObject &object, Names names)
{
    return firstOf<QJsonArray>(object, names, [](const QJsonValue &v) {
        return v.isArray() ? std::optional(v.toArray()) : std::nullopt;
    });
}

} // namespace Json
