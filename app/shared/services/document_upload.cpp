/*
 * Sends one picture or PDF to the document store and reduces the reply to a URL or a kind of
 * failure. `upload` runs the steps in order: `uploadableDocument` settles the bytes and subtype,
 * `requestFor` builds the form from them, and `readReply` judges the response by the caller's
 * rules. These steps share no state and work without a network, and `upload` itself adds the
 * sending and a console line.
 */
#include "shared/services/document_upload.h"

#include "config/api_config.h"
#include "core/console.h"
#include "core/json/json_fields.h"
#include "platform/platform.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QJsonObject>
#include <QPainter>

using namespace Qt::Literals::StringLiterals;

namespace DocumentUpload {

namespace {

constexpr int documentJpegQuality = 85;

QByteArray documentSubtype(const QByteArray &bytes)
{
    // The type is judged by the leading bytes, so a wrong file extension has no influence.
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return "jpeg";
    if (bytes.startsWith("\x89PNG\r\n\x1A\n"))
        return "png";
    return {};
}

// `data.url`, else `url`, else `imageUrl`: each fallback only when the key before it is absent
// or null, so an empty `data.url` stays empty.
std::optional<QJsonValue> editorUrlValue(const QJsonObject &reply)
{
    // A `data` that is absent or not an object falls through to the top-level keys. With
    // {"data":{"url":""},"url":"x"} the empty text is returned, and `readReply` then reports
    // `noUrl`.
    const QJsonValue data = reply.value("data"_L1);
    if (data.isObject()) {
        const QJsonValue url = data.toObject().value("url"_L1);
        if (!url.isUndefined() && !url.isNull())
            return url;
    }
    return Json::value(reply, {u"url", u"imageUrl"});
}

} // namespace

std::optional<Picture> uploadablePicture(const QByteArray &picture)
{
    const QByteArray subtype = documentSubtype(picture);
    // JPEG and PNG bytes go out unchanged, without being decoded or losing quality.
    if (!subtype.isEmpty())
        return Picture{picture, subtype};
    QBuffer source;
    source.setData(picture);
    // The reader opens the buffer itself when it is not open yet.
    QImageReader reader(&source);
    // Applies the stored orientation to the pixels. Just the pixels are drawn onto `flat`, so
    // without this a turned photo would arrive turned.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    QByteArray jpeg;
    QBuffer target(&jpeg);
    target.open(QIODevice::WriteOnly);
    // A transparent picture goes on white: JPEG has no alpha.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        // The inner block ends the painter before `flat` is saved; an image should not be read
        // while a painter is still active on it.
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }
    if (!flat.save(&target, "JPEG", documentJpegQuality))
        return std::nullopt;
    return Picture{jpeg, "jpeg"};
}

std::optional<Picture> uploadableDocument(Caller caller, const QByteArray &bytes)
{
    // For the other callers a PDF gets no special treatment and is tried as a picture.
    if (caller == Caller::vehicleWizard && bytes.startsWith("%PDF-"))
        return Picture{bytes, "pdf"};
    return uploadablePicture(bytes);
}

HttpRequest requestFor(const Upload &upload, const Picture &picture)
{
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(ApiConfig::baseUrl() + u"/api/documents/upload-document"_s);
    request.bearerToken = upload.token.value_or(QString());
    request.timeout = Platform::clock().scaled(uploadTimeout);
    const bool pdf = picture.subtype == "pdf";
    // The extension is "jpg" while the content type keeps "jpeg": document type "front_id" with a
    // JPEG becomes "front_id.jpg", sent as "image/jpeg".
    const QString extension = pdf ? u"pdf"_s : picture.subtype == "png" ? u"png"_s : u"jpg"_s;
    const QByteArray contentType = pdf ? QByteArray("application/pdf") : "image/" + picture.subtype;
    // File name and content type stay empty for the two text fields; the file part sets both.
    request.parts = {
        HttpPart{u"username"_s, upload.username.toUtf8(), {}, {}},
        HttpPart{u"documentType"_s, upload.documentType.toUtf8(), {}, {}},
        HttpPart{u"image"_s, picture.bytes, upload.documentType + u'.' + extension, contentType},
    };
    return request;
}

Result readReply(Caller caller, const HttpResponse &response)
{
    Result result;
    result.status = response.status;
    // A connection error is settled before the body is parsed, so its text is not mistaken for a
    // refused status.
    if (!response.errorText.isEmpty()) {
        result.failure = Result::Failure::transport;
        result.transportError = response.errorText;
        return result;
    }
    const std::optional<QJsonObject> reply = response.jsonObject();
    const bool editor = caller == Caller::profileEditor;
    const bool statusAccepted = response.status == 200 || (editor && response.status == 201);
    if (!statusAccepted) {
        result.failure = Result::Failure::status;
        // A refusal whose body is not a JSON object is still `status`, just with an empty reason.
        if (reply)
            result.reason = Json::string(*reply, {u"error", u"message"}).value_or(QString());
        return result;
    }
    // An accepted status without a JSON object counts as `noUrl`, since there is nowhere to find
    // the address.
    if (!reply) {
        result.failure = Result::Failure::noUrl;
        return result;
    }
    std::optional<QJsonValue> url;
    if (editor) {
        url = editorUrlValue(*reply);
    } else if (reply->value("success"_L1) == QJsonValue(true) && reply->value("data"_L1).isObject()) {
        url = Json::value(reply->value("data"_L1).toObject(), {u"url"});
    }
    // A URL that is not a string, or is blank after trimming, ends as `noUrl`; a good one is
    // stored trimmed.
    const QString text = url && url->isString() ? url->toString().trimmed() : QString();
    if (text.isEmpty()) {
        result.failure = Result::Failure::noUrl;
        return result;
    }
    result.url = text;
    return result;
}

QCoro::Task<Result> upload(Upload upload)
{
    const std::optional<Picture> picture = uploadableDocument(upload.caller, upload.picture);
    if (!picture) {
        // Nothing is sent in this case, so `status` stays 0.
        Result refused;
        refused.failure = Result::Failure::notAPicture;
        co_return refused;
    }
    const HttpResponse response = co_await Http::send(requestFor(upload, *picture));
    consoleLine(u"📄 Document upload ("_s + upload.documentType + u"): "_s + response.statusText());
    co_return readReply(upload.caller, response);
}

} // namespace DocumentUpload
