// The generative-AI service's answer to a document or face check: any JSON gives a text or
// none without a crash, and a check passes only for "yes" alone. A well-formed answer built
// from the fuzzer's texts reads back as their concatenation.
#include "fuzz_support.h"

#include "shared/services/gemini_document_detector.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const QString first = input.text();
    const QString second = input.text();
    const QByteArray json = input.rest();

    // Whatever the service sends.
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (document.isObject()) {
        const std::optional<QString> text = GeminiDocumentDetector::answerText(document.object());
        if (text && GeminiDocumentDetector::saysYes(*text))
            FUZZ_CHECK(text->trimmed().compare(u"yes", Qt::CaseInsensitive) == 0);
    }

    // The answer's usual shape, with a second candidate that must not count.
    const QJsonObject answer{
        {QStringLiteral("candidates"),
         QJsonArray{QJsonObject{{QStringLiteral("content"),
                                 QJsonObject{{QStringLiteral("parts"),
                                              QJsonArray{QJsonObject{{QStringLiteral("text"), first}},
                                                         QJsonObject{{QStringLiteral("inlineData"), 1}},
                                                         QJsonObject{{QStringLiteral("text"), second}}}}}}},
                    QJsonObject{{QStringLiteral("content"),
                                 QJsonObject{{QStringLiteral("parts"),
                                              QJsonArray{QJsonObject{{QStringLiteral("text"), QStringLiteral("yes")}}}}}}}}}};
    const std::optional<QString> text = GeminiDocumentDetector::answerText(answer);
    FUZZ_CHECK(text == first + second);
    FUZZ_CHECK(GeminiDocumentDetector::saysYes(*text) == ((first + second).trimmed().toLower() == u"yes"));
    return 0;
}
