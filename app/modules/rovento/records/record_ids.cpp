/*
 * Reduces an id sent as a JSON number or as text to one 64-bit integer, so that 42 and "42"
 * compare equal.
 */
#include "modules/rovento/records/record_ids.h"

#include <QString>
#include <cmath>

namespace RoventoIds {

std::optional<qint64> integerId(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        // From 2^53 on, a double cannot tell neighbouring integers apart, so a larger number could
        // name another order.
        if (std::trunc(number) != number || std::fabs(number) >= 9007199254740992.0)
            return std::nullopt;
        return qint64(number);
    }
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    const qsizetype digitsFrom = text.startsWith(u'-') || text.startsWith(u'+') ? 1 : 0;
    if (text.size() == digitsFrom)
        return std::nullopt;
    // The scan is needed because toLongLong() ignores surrounding spaces and would accept " 42".
    for (qsizetype i = digitsFrom; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 parsed = text.toLongLong(&ok);   // false beyond 64 bits
    return ok ? std::optional(parsed) : std::nullopt;
}

} // namespace RoventoIds
