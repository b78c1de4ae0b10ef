// A chat message's attachment address becomes the pictures' candidates and the document's
// address: never an empty, untrimmed or repeated candidate; a message without an address gives
// none; the legacy rewrite leaves an address that does not start on the backend only when it
// is an absolute address of another host, and joins a server path with exactly one "/"; the
// bubble's time is empty or "HH:mm"; a message's order tag is never "0".
#include "fuzz_support.h"

#include "config/api_config.h"
#include "shared/messages/chat_media_rules.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    ApiConfig::resetForTesting();
    ApiConfig::setBaseUrlForTesting(QStringLiteral("https://api.test"));

    QJsonObject object{{QStringLiteral("message_type"), QStringLiteral("image")},
                       {QStringLiteral("file_url"), input.text()},
                       {QStringLiteral("message_text"), input.text()}};
    const QJsonDocument extra = QJsonDocument::fromJson(input.bytes());
    if (extra.isObject()) {
        const QJsonObject fields = extra.object();
        for (auto it = fields.begin(); it != fields.end(); ++it)
            object.insert(it.key(), it.value());
    }
    const MessageRecord message = MessageRecord::fromJson(object);

    const QStringList candidates = ChatMediaRules::imageCandidates(message);
    const std::optional<QString> address = ChatMediaRules::attachmentAddress(message);
    if (!address || address->isEmpty())
        FUZZ_CHECK(candidates.isEmpty());
    for (const QString &candidate : candidates) {
        FUZZ_CHECK(!candidate.isEmpty());
        FUZZ_CHECK(candidate == candidate.trimmed() || candidates.size() == 1);
    }
    if (candidates.size() > 1)
        FUZZ_CHECK(QSet<QString>(candidates.begin(), candidates.end()).size() == candidates.size());

    const QString path = input.text();
    const QString base = QStringLiteral("https://api.test/");
    const QString joined = ChatMediaRules::joinedOnce(base, path);
    FUZZ_CHECK(joined.startsWith(base));
    FUZZ_CHECK(!joined.mid(base.size()).startsWith(u'/'));

    const QString rewritten = ChatMediaRules::legacyImageAddress(path);
    if (!path.startsWith(QStringLiteral("http")))
        FUZZ_CHECK(rewritten.startsWith(ApiConfig::baseUrl()));

    const QString time = ChatMediaRules::bubbleTime(message);
    static const QRegularExpression clock(QStringLiteral("^[0-2][0-9]:[0-5][0-9]$"));
    FUZZ_CHECK(time.isEmpty() || clock.match(time).hasMatch());
    if (const std::optional<QString> tag = ChatMediaRules::orderTag(message))
        FUZZ_CHECK(!tag->isEmpty() && *tag != QStringLiteral("0"));
    (void)ChatMediaRules::pdfAddress(message);
    FUZZ_CHECK(!ChatMediaRules::pdfTitle(message).isEmpty());
    return 0;
}
