// The HTTP layer's rules for what goes out: an id put into a path through Http::segment keeps
// the path's shape and decodes back to itself; a request that refusalOf lets through carries
// no header that could split it; the origin rules are symmetric and never hand a token to
// plain HTTP outside a development build.
#include "fuzz_support.h"

#include "config/api_config.h"
#include "core/net/http_client.h"

#include <QUrl>

namespace {

// True for a non-empty run of ASCII letters, digits and the listed punctuation, so a space, a
// colon, a control character or a byte above 0x7f fails.
bool isToken(const QByteArray &text)
{
    static const QByteArray punctuation = "!#$%&'*+-.^_`|~";
    if (text.isEmpty())
        return false;
    for (char c : text) {
        const bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alphanumeric && !punctuation.contains(c))
            return false;
    }
    return true;
}

bool holdsLineBreakOrNul(const QByteArray &text)
{
    // QByteArray searches its whole length, so a NUL in the middle is found as well.
    return text.contains('\r') || text.contains('\n') || text.contains('\0');
}

void checkSegment(const QString &value)
{
    const QString segment = Http::segment(value);
    for (QChar c : segment)
        FUZZ_CHECK(c.unicode() > 0x20 && c.unicode() < 0x7f && c != u'/' && c != u'?' && c != u'#');
    // An empty id has to give an empty segment; the URL checks below are for ids with text.
    if (value.isEmpty()) {
        FUZZ_CHECK(segment.isEmpty());
        return;
    }
    const QUrl url(QStringLiteral("https://api.test/api/users/") + segment + QStringLiteral("/orders"));
    FUZZ_CHECK(url.isValid());
    FUZZ_CHECK(!url.hasQuery() && !url.hasFragment());
    // The leading slash makes the first part empty: "/api/users/42/orders" gives five parts with
    // the id at index 3. Fully encoded, a slash inside the id stays %2F and adds no part.
    const QStringList parts = url.path(QUrl::FullyEncoded).split(u'/');
    FUZZ_CHECK(parts.size() == 5 && parts[1] == u"api" && parts[2] == u"users" && parts[4] == u"orders");
    const QString decoded = QUrl::fromPercentEncoding(parts[3].toUtf8());
    // Dot ids are expected escaped twice: "." travels as "%252E" and decodes once to "%2E", so it
    // cannot act as a dot segment and shorten the path.
    if (value == u"." || value == u"..")
        FUZZ_CHECK(decoded == QString(value).replace(u'.', QStringLiteral("%2E")));
    else
        FUZZ_CHECK(decoded == value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    checkSegment(input.text());

    HttpRequest request;
    request.method = input.bytes();
    request.url = QUrl(QStringLiteral("https://api.test/api/") + input.text());
    // Braced lists evaluate left to right, which fixes the order in which the input is drawn.
    request.headers = {{input.bytes(), input.bytes()}, {input.bytes(), input.bytes()}};
    if (input.flag())
        request.parts = {{input.text(), input.bytes(), input.text(), input.bytes()}};
    // Only requests let through are checked; a refusal is not judged here.
    if (Http::refusalOf(request).isEmpty()) {
        FUZZ_CHECK(isToken(request.method));
        for (const auto &[name, value] : request.headers) {
            FUZZ_CHECK(isToken(name) && !holdsLineBreakOrNul(value));
            FUZZ_CHECK(name.compare("Authorization", Qt::CaseInsensitive) != 0
                       && name.compare("Cookie", Qt::CaseInsensitive) != 0);
        }
        for (const HttpPart &part : request.parts)
            FUZZ_CHECK(!holdsLineBreakOrNul(part.contentType));
        const QString path = request.url.path(QUrl::FullyEncoded);
        // Empty text leaves "/api/", whose trailing slash means it must have been refused.
        FUZZ_CHECK(path == u"/" || (!path.contains(QStringLiteral("//")) && !path.endsWith(u'/')));
    }

    const QUrl a(input.text());
    const QUrl b(input.text());
    FUZZ_CHECK(Http::sameOrigin(a, b) == Http::sameOrigin(b, a));
    if (a.isValid() && !a.host().isEmpty())
        FUZZ_CHECK(Http::sameOrigin(a, a));
    // This setting outlives one run, so it is set anew from each input before the token rule is
    // asked.
    ApiConfig::setDevelopmentBuildForTesting(input.flag());
    if (Http::mayReceiveToken(a, b.toString()) && !ApiConfig::isDevelopmentBuild())
        FUZZ_CHECK(a.scheme() == u"https");
    return 0;
}
