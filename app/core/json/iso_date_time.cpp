/*
 * Turns ISO 8601 style text into a date, a time and an optional UTC offset, and makes a QDateTime
 * from them. Parsing runs once from left to right: small helpers share one position and move it
 * only on success, and the first part that does not fit ends the parse with nothing. An offset
 * that was not written stays unset, which later means local time rather than UTC.
 */
#include "core/json/iso_date_time.h"


namespace {

// Reads exactly `count` digits at `at`; advances past them.
std::optional<int> digits(QStringView text, qsizetype &at, int count)
{
    // Checked before the loop, so the reads below stay inside the text.
    if (at + count > text.size())
        return std::nullopt;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = text[at + i];
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    at += count;
    return value;
}

// A miss leaves `at` where it was, so alternatives can be tried in a chain with ||.
bool take(QStringView text, qsizetype &at, QChar c)
{
    if (at < text.size() && text[at] == c) {
        ++at;
        return true;
    }
    return false;
}

} // namespace

QDateTime IsoDateTime::toLocal() const
{
    // Without an offset, moment() is in local time already.
    return offsetSeconds ? moment().toLocalTime() : moment();
}

QDateTime IsoDateTime::moment() const
{
    if (!offsetSeconds)
        return QDateTime(date, time);
    return QDateTime(date, time, Qt::OffsetFromUTC, *offsetSeconds);
}

std::optional<IsoDateTime> parseIsoDateTime(QStringView text)
{
    qsizetype at = 0;
    const auto year = digits(text, at, 4);
    if (!year || !take(text, at, u'-'))
        return std::nullopt;
    const auto month = digits(text, at, 2);
    if (!month || !take(text, at, u'-'))
        return std::nullopt;
    const auto day = digits(text, at, 2);
    if (!day)
        return std::nullopt;
    IsoDateTime result;
    result.date = QDate(*year, *month, *day);
    if (!result.date.isValid())
        return std::nullopt;
    // A date alone means midnight, with no offset.
    result.time = QTime(0, 0);
    if (at == text.size())
        return result;

    if (!take(text, at, u'T') && !take(text, at, u't') && !take(text, at, u' '))
        return std::nullopt;
    const auto hour = digits(text, at, 2);
    if (!hour)
        return std::nullopt;
    int minute = 0, second = 0, millisecond = 0;
    // Minutes and seconds may be left out: "T10" reads as 10:00:00.
    if (take(text, at, u':')) {
        const auto m = digits(text, at, 2);
        if (!m)
            return std::nullopt;
        minute = *m;
        if (take(text, at, u':')) {
            const auto s = digits(text, at, 2);
            if (!s)
                return std::nullopt;
            second = *s;
            if (take(text, at, u'.') || take(text, at, u',')) {
                // Any number of fraction digits; the first three make the milliseconds.
                int read = 0;
                while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
                    if (read < 3)
                        millisecond = millisecond * 10 + (text[at].unicode() - u'0');
                    ++read;
                    ++at;
                }
                if (read == 0)
                    return std::nullopt;
                // Short fractions are scaled up: ".5" reads 5, then becomes 50 and 500 ms;
                // ".123456" stays 123.
                for (int i = read; i < 3; ++i)
                    millisecond *= 10;
            }
        }
    }
    result.time = QTime(*hour, minute, second, millisecond);
    // QTime refuses out-of-range parts, so hour 24 and second 60 are rejected.
    if (!result.time.isValid())
        return std::nullopt;
    if (at == text.size())
        return result;

    if (take(text, at, u'Z') || take(text, at, u'z')) {
        result.offsetSeconds = 0;
    } else if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) {
        const int sign = text[at] == u'-' ? -1 : 1;
        ++at;
        const auto hours = digits(text, at, 2);
        if (!hours || *hours > 23)
            return std::nullopt;
        int minutes = 0;
        if (at < text.size()) {
            // The colon is optional, so the result is ignored; two digits must follow either way.
            take(text, at, u':');
            const auto m = digits(text, at, 2);
            if (!m || *m > 59)
                return std::nullopt;
            minutes = *m;
        }
        // The sign covers the minutes too: "-03:30" gives -(10800 + 1800) = -12600.
        result.offsetSeconds = sign * (*hours * 3600 + minutes * 60);
    }
    // Leftover text, such as a second character after "Z", refuses the whole input.
    if (at != text.size())
        return std::nullopt;
    return result;
}
