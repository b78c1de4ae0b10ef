/*
 * Reads loosely typed JSON values: a text may arrive as a number, a number as a text. Unusable
 * input gives an empty result, not a default, so callers can tell it from 0 or "".
 */
#include "shared/json/json_value.h"

#include <QLocale>
#include <cmath>

namespace {

// Beyond 2^53 a double no longer holds every whole number.
constexpr double largestExactWhole = 9007199254740992.0;

} // namespace

namespace Json {

QJsonValue first(const QJsonObject &object, std::initializer_list<QLatin1StringView> keys)
{
    for (QLatin1StringView key : keys) {
        const QJsonValue value = object.value(key);
        // A null is skipped like a missing key, so a later key can still supply the value.
        if (!value.isUndefined() && !value.isNull())
            return value;
    }
    return QJsonValue(QJsonValue::Undefined);
}

std::optional<QString> text(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Whole numbers print without exponent or fraction: 42.0 gives "42", 2.5 goes on to the
        // line below. The size check also keeps the cast within range.
        if (std::trunc(number) == number && std::fabs(number) < largestExactWhole)
            return QString::number(qint64(number));
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return std::nullopt;
    }
}

std::optional<double> number(const QJsonValue &value)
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

std::optional<qint64> count(const QJsonValue &value)
{
    const std::optional<double> parsed = number(value);
    if (!parsed || std::fabs(*parsed) >= largestExactWhole)
        return std::nullopt;
    // Halves round away from zero: 2.5 gives 3, -2.5 gives -3.
    return std::llround(*parsed);
}

} // namespace Json
