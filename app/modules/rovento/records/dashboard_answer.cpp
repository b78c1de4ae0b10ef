/*
 * Prepares a JSON body so that Qt's reader cannot turn a real such as 7.0 into an integer, then
 * parses it. `realsAsText` walks the bytes once, copying strings whole and asking
 * `jsonNumberLength` about anything that may start a number. `objectOf` parses the result.
 */
#include "modules/rovento/records/dashboard_answer.h"

#include <QJsonDocument>
#include <algorithm>

namespace {

bool isDigitByte(char c)
{
    return c >= '0' && c <= '9';
}

// The length of the JSON number at `from` (its grammar exactly), 0 when none starts there;
// `real` tells whether it has a fraction or an exponent.
qsizetype jsonNumberLength(const QByteArray &text, qsizetype from, bool *real)
{
    // For "-7.50e2," the result is 7 with `real` set; for "42" it is 2 without. `real` may already
    // be set when 0 is returned, as for "7.5e", so it means something only with a positive length.
    const qsizetype size = text.size();
    qsizetype at = from;
    *real = false;
    if (at < size && text[at] == '-')
        ++at;
    if (at >= size || !isDigitByte(text[at]))
        return 0;
    // A leading zero is the whole integer part, so in "007" only the first byte is taken.
    if (text[at] == '0') {
        ++at;
    } else {
        while (at < size && isDigitByte(text[at]))
            ++at;
    }
    if (at < size && text[at] == '.') {
        qsizetype digits = at + 1;
        while (digits < size && isDigitByte(text[digits]))
            ++digits;
        if (digits == at + 1)
            return 0;
        at = digits;
        *real = true;
    }
    if (at < size && (text[at] == 'e' || text[at] == 'E')) {
        qsizetype digits = at + 1;
        if (digits < size && (text[digits] == '+' || text[digits] == '-'))
            ++digits;
        const qsizetype first = digits;
        while (digits < size && isDigitByte(text[digits]))
            ++digits;
        if (digits == first)
            return 0;
        at = digits;
        *real = true;
    }
    return at - from;
}

} // namespace

namespace DashboardAnswer {

QByteArray realsAsText(const QByteArray &body)
{
    QByteArray out;
    // The spare 16 bytes hold the quotes of eight reals; with more the array simply grows.
    out.reserve(body.size() + 16);
    const qsizetype size = body.size();
    qsizetype at = 0;
    while (at < size) {
        const char c = body[at];
        if (c == '"') {
            // A string, escapes included, goes over unchanged.
            const qsizetype start = at++;
            // A backslash skips the byte after it too, so an escaped quote does not end the
            // string. In a body cut off there, this can step past the end, which the `std::min`
            // below corrects.
            while (at < size && body[at] != '"')
                at += body[at] == '\\' ? 2 : 1;
            at = std::min(at + 1, size);
            out.append(body.constData() + start, at - start);
            continue;
        }
        if (c == '-' || isDigitByte(c)) {
            bool real = false;
            if (const qsizetype length = jsonNumberLength(body, at, &real); length > 0) {
                if (real)
                    out.append('"');
                out.append(body.constData() + at, length);
                if (real)
                    out.append('"');
                at += length;
                continue;
            }
        }
        // Punctuation, literals and a byte that starts no valid number are copied as they are,
        // leaving malformed input for the parser to judge.
        out.append(c);
        ++at;
    }
    return out;
}

std::optional<QJsonObject> objectOf(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(realsAsText(body), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace DashboardAnswer
