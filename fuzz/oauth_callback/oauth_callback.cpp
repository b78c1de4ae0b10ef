// The host's readers of what the desktop and a second start hand it: a callback URL gives a
// code only for the exact scheme, and the channel's arguments carry that very code; a
// hand-over message gives one URL per non-empty line.
#include "fuzz_support.h"

#include "oauth_callback.h"
#include "single_instance.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const QString url = (input.flag() ? QStringLiteral("penvira-business://oauth?") : QString()) + input.text();

    const std::optional<QString> code = oauthCodeFromUrl(url);
    const std::optional<QVariantMap> arguments = oauthCallbackArguments(url);
    FUZZ_CHECK(code.has_value() == arguments.has_value());
    if (code) {
        FUZZ_CHECK(url.startsWith(QLatin1String(oauthCallbackScheme) + u':'));
        FUZZ_CHECK(arguments->value(QStringLiteral("code")).toString() == *code);
        FUZZ_CHECK(arguments->size() <= 2);
    }

    const QByteArray message = input.rest();
    const QStringList urls = SingleInstance::urlsOfMessage(message);
    for (const QString &handed : urls)
        FUZZ_CHECK(!handed.isEmpty() && !handed.contains(u'\n'));
    FUZZ_CHECK(urls.size() <= message.count('\n') + 1);
    return 0;
}
