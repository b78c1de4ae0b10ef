/*
 * Turns one connection's byte stream into FakeRequest objects with a state machine that can stop
 * at any byte. append() only buffers; next() then works through the phases from m_pos, which moves
 * only over parts that have fully arrived, so a call that ran short can simply be repeated. The
 * head decides the body's framing, by length or in chunks, and both ways end in Phase::Done. The
 * first failure is final. Each completed request must be taken before next() is called again,
 * because the fields of the following one go into the same m_request.
 */
#include "support/http_request_reader.h"

#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace {

constexpr qsizetype longestChunkLine = 4096;

bool isTokenChar(char c)
{
    static constexpr QByteArrayView punctuation = "!#$%&'*+-.^_`|~";
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || punctuation.contains(c);
}

bool isToken(QByteArrayView text)
{
    // The empty check is needed because all_of holds for an empty range.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

// Field values: visible characters, spaces, tabs and bytes past ASCII; no other control.
bool isFieldValue(QByteArrayView text)
{
    return std::none_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, a byte past 0x7f would be negative and count as a control without
        // this cast.
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7f;
    });
}

// The request target as sent: origin form, visible ASCII only.
bool isOriginFormTarget(QByteArrayView target)
{
    return target.startsWith('/') && std::all_of(target.begin(), target.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte > 0x20 && byte < 0x7f;
    });
}

// Strips spaces and tabs only. QByteArray::trimmed() would also drop controls such as a vertical
// tab, and isFieldValue would then never see them.
QByteArrayView trimmedBlanks(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

// Reads hex letters whatever the base and lets the last line refuse them: 'a' is 10 in base 16 but
// -1 in base 10.
int digitValue(char c, int base)
{
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    return value < base ? value : -1;
}

// A plain unsigned number (no sign, no blanks, no prefix). Values past `cap` come back as
// cap + 1, so a caller can tell "too large" from "not a number" without any overflow.
std::optional<qint64> unsignedNumber(QByteArrayView digits, int base, qint64 cap)
{
    if (digits.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (char c : digits) {
        const int digit = digitValue(c, base);
        if (digit < 0)
            return std::nullopt;
        // Past the cap the value stops growing, but the remaining characters are still checked.
        // With cap 16777216, "99999999999" stops at 99999999 and returns 16777217, while
        // "99999999999x" returns nothing.
        if (value <= cap)
            value = value * base + digit;   // value <= cap < 2^32, so no overflow here
    }
    return std::min(value, cap + 1);
}

struct HeaderLine {
    QByteArray name;
    QByteArray value;
};

std::optional<HeaderLine> headerLine(QByteArrayView line)
{
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0 || !isToken(line.first(colon)))
        return std::nullopt;   // also a folded line (leading blank) or blanks before the colon
    const QByteArrayView value = trimmedBlanks(line.sliced(colon + 1));
    if (!isFieldValue(value))
        return std::nullopt;
    // Copied, because the views point into m_buffer, whose bytes are removed once the request is
    // complete.
    return HeaderLine{line.first(colon).toByteArray(), value.toByteArray()};
}

} // namespace

void HttpRequestReader::append(QByteArrayView bytes)
{
    if (failed())
        return;
    // Room for one whole request and the start of the next; a client that sends more while
    // its answer is pending is flooding.
    if (bytes.size() > 2 * maxRequestBytes - m_buffer.size()) {
        // The buffer still holds the bytes already read of an unfinished request, so they count
        // too. With 30 MiB buffered, 2 MiB more is accepted and one byte beyond that fails.
        fail(413, QStringLiteral("more than %1 bytes sent ahead of the answers").arg(2 * maxRequestBytes));
        return;
    }
    m_buffer.append(bytes);
}

HttpRequestReader::Result HttpRequestReader::fail(int status, QString reason)
{
    // `status` must not be 0, since failed() tests just that. m_pos and m_phase keep their old
    // values over the emptied buffer, which works because append() and next() return early from
    // now on.
    m_errorStatus = status;
    m_errorReason = std::move(reason);
    m_buffer.clear();
    return Result::Error;
}

FakeRequest HttpRequestReader::takeRequest()
{
    FakeRequest request = std::move(m_request);
    // A moved-from request has no guaranteed content, and readHead() and the chunk phase append to
    // what is there.
    m_request = FakeRequest();
    return request;
}

HttpRequestReader::Result HttpRequestReader::next()
{
    if (failed())
        return Result::Error;
    // Result::Request from a helper means "go on to the next phase"; the caller gets it only from
    // Phase::Done.
    for (;;) {
        // m_pos counts from the request's first byte, so chunk size lines and trailers use up the
        // limit as well as the data.
        if (overLimit())
            return fail(413, QStringLiteral("request larger than %1 bytes").arg(maxRequestBytes));
        const qsizetype available = m_buffer.size() - m_pos;
        switch (m_phase) {
        case Phase::Head:
            if (const Result result = readHead(); result != Result::Request)
                return result;
            break;
        case Phase::FixedBody:
            // A request without a body has m_remaining 0 and passes straight through, even with
            // nothing left in the buffer.
            if (available < m_remaining)
                return Result::NeedMore;
            m_request.body = m_buffer.mid(m_pos, m_remaining);
            m_pos += m_remaining;
            m_phase = Phase::Done;
            break;
        // "5\r\nhello\r\n0\r\n\r\n" goes through ChunkSize (5), ChunkData, ChunkEnd, ChunkSize
        // (0), Trailer and Done.
        case Phase::ChunkSize:
            if (const Result result = readChunkSize(); result != Result::Request)
                return result;
            break;
        case Phase::ChunkData:
            if (available < m_remaining)
                return Result::NeedMore;
            m_request.body.append(QByteArrayView(m_buffer).sliced(m_pos, m_remaining));
            m_pos += m_remaining;
            m_phase = Phase::ChunkEnd;
            break;
        // A phase of its own, so that waiting for the CRLF does not append the same chunk data
        // twice.
        case Phase::ChunkEnd:
            if (available < 2)
                return Result::NeedMore;
            if (QByteArrayView(m_buffer).sliced(m_pos, 2) != "\r\n")
                return fail(400, QStringLiteral("chunk data not followed by CRLF"));
            m_pos += 2;
            m_phase = Phase::ChunkSize;
            break;
        case Phase::Trailer:
            if (const Result result = readTrailer(); result != Result::Request)
                return result;
            break;
        case Phase::Done:
            // Removes this request only. Bytes of a following one move to the front, and its
            // limits count from 0 again.
            m_buffer.remove(0, m_pos);
            m_pos = 0;
            m_searchedTo = 0;
            m_phase = Phase::Head;
            return Result::Request;
        }
    }
}

// Nothing comes back both for an unfinished line and for one that is too long; callers tell them
// apart by how much is buffered. The view is valid only until m_buffer changes.
std::optional<QByteArrayView> HttpRequestReader::line(qsizetype longest)
{
    const qsizetype end = m_buffer.indexOf("\r\n", m_pos);
    if (end < 0 || end - m_pos > longest)
        return std::nullopt;
    const QByteArrayView text = QByteArrayView(m_buffer).sliced(m_pos, end - m_pos);
    m_pos = end + 2;
    return text;
}

// Request line and header fields, then the body's framing. Request means "read on".
HttpRequestReader::Result HttpRequestReader::readHead()
{
    // Empty lines before a request line are left over from a client's previous body.
    while (m_buffer.size() - m_pos >= 2 && QByteArrayView(m_buffer).sliced(m_pos, 2) == "\r\n" && m_pos < maxHeadBytes)
        m_pos += 2;
    // Steps back 3 bytes because the blank line may arrive split: after 100 bytes ending in
    // "\r\n\r" the search resumes at 97 and matches once the "\n" is there. The max keeps the
    // start from going negative.
    const qsizetype end = m_buffer.indexOf("\r\n\r\n", std::max(m_pos, m_searchedTo - 3));
    if (end < 0) {
        m_searchedTo = m_buffer.size();
        if (m_buffer.size() > maxHeadBytes)
            return fail(431, QStringLiteral("header block longer than %1 bytes").arg(maxHeadBytes));
        return Result::NeedMore;
    }
    // A head that is too long can also arrive complete, in one append. Empty lines skipped before
    // it count, body bytes behind it do not.
    if (end + 4 > maxHeadBytes)
        return fail(431, QStringLiteral("header block longer than %1 bytes").arg(maxHeadBytes));

    // Lines end in CRLF; a CR, LF or NUL anywhere else would let two readers disagree.
    const QByteArrayView head = QByteArrayView(m_buffer).sliced(m_pos, end - m_pos);
    QList<QByteArrayView> lines;
    for (qsizetype from = 0;;) {
        const qsizetype at = head.indexOf("\r\n", from);
        const QByteArrayView text = head.sliced(from, (at < 0 ? head.size() : at) - from);
        if (text.contains('\r') || text.contains('\n') || text.contains('\0'))
            return fail(400, QStringLiteral("stray CR, LF or NUL in the header block"));
        lines << text;
        if (at < 0)
            break;
        from = at + 2;
    }

    // split() keeps empty parts, so a doubled space gives four parts and is refused.
    const QList<QByteArray> parts = lines.first().toByteArray().split(' ');
    if (parts.size() != 3 || !isToken(parts[0]) || !isOriginFormTarget(parts[1])
        || (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0")) {
        return fail(400, QStringLiteral("malformed request line"));
    }
    m_request.method = parts[0].toUpper();
    const QByteArray &target = parts[1];
    // The query is cut off before decoding, so "/a%3Fb?x=1" has the path "/a?b" and the query
    // "x=1".
    const qsizetype question = target.indexOf('?');
    m_request.rawPath = question >= 0 ? target.left(question) : target;
    m_request.path = QUrl::fromPercentEncoding(m_request.rawPath);
    if (question >= 0)
        m_request.query = QUrlQuery(QString::fromUtf8(target.mid(question + 1)));

    std::optional<qint64> length;
    bool chunked = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const std::optional<HeaderLine> field = headerLine(lines[i]);
        if (!field)
            return fail(400, QStringLiteral("malformed header line %1").arg(i));
        if (field->name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            const std::optional<qint64> value = unsignedNumber(field->value, 10, maxRequestBytes);
            // Repeated equal lengths are accepted. Different lengths past the cap compare equal
            // here, but both end in 413 below.
            if (!value || (length && *length != *value))
                return fail(400, QStringLiteral("malformed Content-Length"));
            length = value;
        } else if (field->name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
            // Chunked is the one coding the phases can undo, and it may be named only once.
            if (chunked || field->value.compare("chunked", Qt::CaseInsensitive) != 0)
                return fail(400, QStringLiteral("unsupported Transfer-Encoding"));
            chunked = true;
        }
        m_request.headers.append({field->name, field->value});
    }
    // Two framings could put the end of the request in different places.
    if (chunked && length)
        return fail(400, QStringLiteral("both Content-Length and Transfer-Encoding"));

    m_pos = end + 4;
    m_searchedTo = 0;
    if (chunked) {
        m_phase = Phase::ChunkSize;
    } else {
        // With m_pos at 200 there is room for 16777016 body bytes, so a length of 16777100 is
        // refused now rather than after the body has been buffered.
        m_remaining = length.value_or(0);
        // Compared without a sum that could overflow.
        if (m_remaining > maxRequestBytes - m_pos)
            return fail(413, QStringLiteral("request larger than %1 bytes").arg(maxRequestBytes));
        m_phase = Phase::FixedBody;
    }
    return Result::Request;
}

HttpRequestReader::Result HttpRequestReader::readChunkSize()
{
    const qsizetype start = m_pos;
    const std::optional<QByteArrayView> text = line(longestChunkLine);
    if (!text) {
        if (m_buffer.size() - start > longestChunkLine)
            return fail(400, QStringLiteral("chunk size line too long"));
        return Result::NeedMore;
    }
    // Anything after ';' is an extension and is ignored: "1A;x=1" gives 1 * 16 + 10 = 26.
    const qsizetype semicolon = text->indexOf(';');
    QByteArrayView digits = semicolon >= 0 ? text->first(semicolon) : *text;
    while (!digits.isEmpty() && (digits.back() == ' ' || digits.back() == '\t'))
        digits.chop(1);
    const std::optional<qint64> size = unsignedNumber(digits, 16, maxRequestBytes);
    // Checks the whole line, so a control character inside the ignored extension is refused as
    // well.
    if (!size || !isFieldValue(*text))
        return fail(400, QStringLiteral("malformed chunk size"));
    // m_pos is already past the size line. Huge sizes were capped to maxRequestBytes + 1 and so
    // fail here too.
    if (*size > maxRequestBytes - m_pos)
        return fail(413, QStringLiteral("request larger than %1 bytes").arg(maxRequestBytes));
    m_remaining = *size;
    m_phase = *size == 0 ? Phase::Trailer : Phase::ChunkData;
    return Result::Request;
}

// Trailer fields after the last chunk are read and dropped; an empty line ends them.
HttpRequestReader::Result HttpRequestReader::readTrailer()
{
    for (;;) {
        const qsizetype start = m_pos;
        // Each complete line moves m_pos on, so after NeedMore the next call resumes at the
        // unfinished line.
        const std::optional<QByteArrayView> text = line(maxHeadBytes);
        if (!text) {
            if (m_buffer.size() - start > maxHeadBytes)
                return fail(431, QStringLiteral("trailer longer than %1 bytes").arg(maxHeadBytes));
            return Result::NeedMore;
        }
        if (text->isEmpty()) {
            m_phase = Phase::Done;
            return Result::Request;
        }
        if (!headerLine(*text))
            return fail(400, QStringLiteral("malformed trailer line"));
        // next() tests the limit only between phases, while this loop can consume many buffered
        // lines before returning there.
        if (overLimit())
            return fail(413, QStringLiteral("request larger than %1 bytes").arg(maxRequestBytes));
    }
}
