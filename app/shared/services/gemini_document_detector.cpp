/*
 * Asks a Gemini model a yes-or-no question about a freshly taken camera picture, to tell whether a
 * document or a face is in view. `detectDocument` and `detectFace` differ in their question and
 * console lines and share `detect`, which checks key, address and camera, takes the picture, sends
 * it and reads the answer through `answerText` and `saysYes`. The flag `_isAnalyzing` is common to
 * both kinds, so one check at a time runs. Each failure is printed and answered with false, which
 * a caller cannot tell from a plain "no".
 */
#include "shared/services/gemini_document_detector.h"

#include "config/api_config.h"
#include "core/console.h"
#include "core/json/json_fields.h"
#include "core/net/http_client.h"
#include "deploy_settings.h"
#include "platform/camera_frames.h"
#include "platform/clock.h"
#include "platform/platform.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QPointer>
#include <QScopeGuard>

#include <cmath>

namespace {

using namespace std::chrono_literals;

// Covers the request alone; the time for taking and preparing the picture comes on top.
constexpr auto answerTimeLimit = 5s;
constexpr int longestSentSide = 512;

} // namespace

// What differs between the document and the face check: their console lines.
struct GeminiDocumentDetector::Kind {
    QString detectedPrefix;   // "🤖 Gemini: " + this + " detected = "
    QString timeoutLine;
    QString errorPrefix;
};

// Joins the text parts of the first candidate, so "ye" and "s" give "yes". Missing or wrongly
// typed levels turn into empty objects or arrays on the way down, so an unexpected answer ends in
// nothing instead of an error.
std::optional<QString> GeminiDocumentDetector::answerText(const QJsonObject &answer)
{
    const QJsonArray candidates = Json::array(answer, {u"candidates"}).value_or(QJsonArray());
    if (candidates.isEmpty())
        return std::nullopt;
    const QJsonObject content = Json::object(candidates.first().toObject(), {u"content"}).value_or(QJsonObject());
    // Stays unset until a text part is found, which keeps "no text at all" apart from an empty
    // text.
    std::optional<QString> text;
    for (const QJsonValue &part : Json::array(content, {u"parts"}).value_or(QJsonArray())) {
        if (const auto piece = Json::string(part.toObject(), {u"text"}))
            text = text.value_or(QString()) + *piece;
    }
    return text;
}

// Surrounding white space and letter case are forgiven, so " YES" followed by a line break counts
// as yes; an empty text is no.
bool GeminiDocumentDetector::saysYes(const QString &text)
{
    // "yes" exactly: "Yes." or "yes, it is" are no.
    return text.trimmed().toLower() == u"yes";
}

QString GeminiDocumentDetector::_getDocDescription(const QString &documentType)
{
    if (documentType == u"id_front")
        return QStringLiteral("government-issued ID card (front side)");
    if (documentType == u"id_back")
        return QStringLiteral("government-issued ID card (back side)");
    if (documentType == u"license_front")
        return QStringLiteral("driver's license (front side)");
    if (documentType == u"license_back")
        return QStringLiteral("driver's license (back side)");
    // Other types get this general wording instead of an error. The comparison is exact, so
    // "front_id" ends here too, unlike "id_front".
    return QStringLiteral("identification document");
}

QString GeminiDocumentDetector::documentQuestion(const QString &documentType)
{
    // The demand for a bare "yes" or "no" belongs with `saysYes`, which takes any longer answer as
    // no. Whoever rewords the question has to keep it.
    return QStringLiteral("Look at this camera image. Is there a ") + _getDocDescription(documentType)
        + QStringLiteral(" clearly visible and positioned within the center area of the image? \n"
                         "Answer ONLY \"yes\" or \"no\". Nothing else.");
}

QString GeminiDocumentDetector::faceQuestion()
{
    // As in the document question, the fixed one-word answer is what `saysYes` relies on. All
    // conditions are put into one question, so the reply does not tell which of them failed.
    return QStringLiteral(
        "Analyze this image carefully. Answer ONLY \"yes\" if ALL of the following are true:\n"
        "1. There is exactly ONE real, live human face (not a photo, not a painting, not a drawing)\n"
        "2. The face clearly shows eyes, nose and mouth\n"
        "3. The face occupies at least 25% of the image area\n"
        "4. The face is roughly centered in the image\n"
        "5. The image is NOT a blank wall, ceiling, floor, object, or anything other than a close-up human face\n"
        "\n"
        "If ANY condition is NOT met (e.g. wall, object, no face, obscured face, photo of a photo), answer \"no\".\n"
        "Answer ONLY \"yes\" or \"no\". Nothing else.");
}

QByteArray GeminiDocumentDetector::_resizeForApi(const QByteArray &picture)
{
    const QImage image = QImage::fromData(picture);
    // Bytes that cannot be decoded, and pictures of at most 512 pixels on both sides, are passed
    // on as they are: 512 x 384 is untouched, 640 x 480 goes on to be scaled.
    if (image.isNull() || (image.width() <= longestSentSide && image.height() <= longestSentSide))
        return picture;
    const double factor = double(longestSentSide) / std::min(image.width(), image.height());
    const int width = int(std::lround(image.width() * factor));
    const int height = int(std::lround(image.height() * factor));
    const QImage scaled = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // If the JPEG cannot be written, the unscaled picture is sent rather than the check given up.
    if (!scaled.save(&buffer, "JPEG", 75))
        return picture;
    return jpeg;
}

QCoro::Task<bool> GeminiDocumentDetector::detectDocument(CameraFrames *camera, QString documentType)
{
    const QString description = _getDocDescription(documentType);
    // The description appears in the result line on the console as well as in the question.
    const Kind kind{description, QStringLiteral("⏱️ Gemini: Analysis timed out"),
                    QStringLiteral("❌ Gemini detection error: ")};
    const bool found = co_await detect(camera, kind, documentQuestion(documentType));
    co_return found;
}

QCoro::Task<bool> GeminiDocumentDetector::detectFace(CameraFrames *camera)
{
    const Kind kind{QStringLiteral("Face"), QStringLiteral("⏱️ Gemini: Face analysis timed out"),
                    QStringLiteral("❌ Gemini face detection error: ")};
    const bool found = co_await detect(camera, kind, faceQuestion());
    co_return found;
}

QCoro::Task<bool> GeminiDocumentDetector::detect(CameraFrames *camera, const Kind &kindRef, QString question)
{
    // A second call does not queue: it returns at once, without taking a picture.
    if (_isAnalyzing) {
        consoleLine(QStringLiteral("🔍 Gemini: Already analyzing, skipping..."));
        co_return false;
    }
    // No wait lies between the check and this line, so two calls cannot both pass. The guard is
    // set up after the early return as well; otherwise a skipped call would clear the flag of the
    // one still running.
    _isAnalyzing = true;
    // Every way out clears the flag, and only after the request is over (a time-out aborts it).
    const auto done = qScopeGuard([] { _isAnalyzing = false; });
    // The reference points to a local of the awaiting caller; the copy keeps the console texts in
    // this coroutine's own frame across its waits.
    const Kind kind = kindRef;

    // The key comes from the environment at run time and travels in a header only.
    const QString key = qEnvironmentVariable(deploy::aiKeyEnvironmentVariable.data());
    // Key, address and camera are checked before the capture, so a missing setting costs neither a
    // picture nor a request.
    if (key.isEmpty()) {
        consoleLine(kind.errorPrefix + QStringLiteral("no AI service key is configured"));
        co_return false;
    }
    // The key travels in a header: plain HTTP only to this machine, and only while developing.
    QString origin = s_serviceUrlOverride.isEmpty() ? deploy::text(deploy::aiServiceUrl) : s_serviceUrlOverride;
    // The path below begins with a slash, so trailing ones are removed to avoid a double slash in
    // the URL.
    while (origin.endsWith(u'/'))
        origin.chop(1);
    if (!ApiConfig::isAllowedBackendOrigin(origin)) {
        consoleLine(kind.errorPrefix + QStringLiteral("the AI service address is not allowed"));
        co_return false;
    }
    QPointer<CameraFrames> guard(camera);
    // Catches a null `camera`. Nothing after the capture uses the camera, so it need not outlive
    // the request.
    if (!guard) {
        consoleLine(kind.errorPrefix + QStringLiteral("no camera"));
        co_return false;
    }
    const CapturedPicture picture = co_await guard->takePicture();
    // An empty picture is how a failed capture shows; its own error text goes to the console.
    if (picture.encoded.isEmpty()) {
        consoleLine(kind.errorPrefix + picture.error);
        co_return false;
    }
    const QByteArray prepared = _resizeForApi(picture.encoded);

    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(origin + QStringLiteral("/v1beta/models/") + QLatin1String(model)
                       + QStringLiteral(":generateContent"));
    request.headers = {{"x-goog-api-key", key.toUtf8()}};
    // JSON cannot hold raw bytes, so the picture travels as Base64, which is a third larger:
    // 90,000 bytes become 120,000 characters.
    const Json::Ordered image{{QStringLiteral("mime_type"), QStringLiteral("image/jpeg")},
                              {QStringLiteral("data"), QString::fromLatin1(prepared.toBase64())}};
    // Question and picture are two parts of one user message, so the model sees them together.
    const Json::OrderedArray parts{Json::Ordered{{QStringLiteral("text"), question}},
                                   Json::Ordered{{QStringLiteral("inline_data"), image}}};
    // Ten tokens are enough for the one word wanted, and temperature 0 keeps the answers as steady
    // as the model allows.
    request.json = Json::Ordered{
        {QStringLiteral("contents"), Json::OrderedArray{Json::Ordered{{QStringLiteral("role"), QStringLiteral("user")},
                                                                      {QStringLiteral("parts"), parts}}}},
        {QStringLiteral("generationConfig"),
         Json::Ordered{{QStringLiteral("maxOutputTokens"), 10}, {QStringLiteral("temperature"), 0}}}};
    request.timeout = Platform::clock().scaled(answerTimeLimit);
    const HttpResponse response = co_await Http::send(std::move(request));

    // Handled ahead of the general failure so that a time-out gets the line of its kind as well as
    // the error line.
    if (response.timedOut) {
        consoleLine(kind.timeoutLine);
        consoleLine(kind.errorPrefix + QStringLiteral("Gemini timeout"));
        co_return false;
    }
    if (!response.isOk()) {
        // Without an error text the connection worked and the service refused, so the status is
        // printed instead.
        consoleLine(kind.errorPrefix
                    + (response.errorText.isEmpty() ? QStringLiteral("service answered %1").arg(response.status)
                                                    : response.errorText));
        co_return false;
    }
    const std::optional<QJsonObject> answer = response.jsonObject();
    if (!answer) {
        consoleLine(kind.errorPrefix + QStringLiteral("the answer is not a JSON object"));
        co_return false;
    }
    // An answer without text becomes an empty string and so a "no"; the console then shows
    // detected = false with an empty raw text.
    const QString raw = answerText(*answer).value_or(QString());
    const bool found = saysYes(raw);
    consoleLine(QStringLiteral("🤖 Gemini: ") + kind.detectedPrefix + QStringLiteral(" detected = ")
                + (found ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(" (raw: \"") + raw
                + QStringLiteral("\")"));
    co_return found;
}
