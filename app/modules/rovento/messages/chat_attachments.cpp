/*
 * Turns a picked photo or PDF into something the chat can send. A photo is named by the format
 * found in its bytes, a PDF is checked by size and name, and the upload request puts the message
 * fields and the file into one multipart body. The functions keep no state and send nothing
 * themselves.
 */
#include "modules/rovento/messages/chat_attachments.h"

#include "config/api_config.h"

#include <QBuffer>
#include <QImageReader>

using namespace Qt::Literals::StringLiterals;

namespace ChatAttachments {

Attachment photo(const QByteArray &bytes, qint64 milliseconds)
{
    QBuffer buffer;
    buffer.setData(bytes);
    // The reader detects the format from the device's content, so the buffer has to be open for
    // reading.
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader::imageFormat(&buffer).toLower();
    // "jpeg" and an undetected format, which comes back empty, both end as "jpg".
    const QString extension = format == "png" || format == "gif" || format == "webp" ? QString::fromLatin1(format)
                                                                                      : u"jpg"_s;
    Attachment attachment;
    attachment.kind = u"image"_s;
    attachment.fileName = u"photo_"_s + QString::number(milliseconds) + u'.' + extension;
    attachment.bytes = bytes;
    attachment.size = bytes.size();
    return attachment;
}

Refusal checkPdf(const QString &fileName, qint64 size)
{
    // 10485760 bytes pass, 10485761 are refused.
    if (isTooLarge(size))
        return Refusal::tooLarge;
    if (!fileName.toLower().endsWith(".pdf"_L1))
        return Refusal::notPdf;
    return Refusal::none;
}

QByteArray contentType(const QString &kind, const QString &fileName)
{
    // The kind decides before the name does, so a PDF keeps its type whatever its file is called.
    if (kind == "pdf"_L1)
        return "application/pdf";
    const QString name = fileName.toLower();
    if (name.endsWith(".png"_L1))
        return "image/png";
    if (name.endsWith(".webp"_L1))
        return "image/webp";
    return "image/jpeg";
}

HttpRequest uploadRequest(qint64 orderId, const UploadFields &fields, const QString &fileName,
                          const QByteArray &bytes, const QString &token)
{
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(ApiConfig::baseUrl() + u"/api/messages/orders/"_s + Http::segment(orderId) + u"/upload"_s);
    request.bearerToken = token;
    // "/tmp/Scan.PDF" is cut to "Scan.PDF". The `file_name` field then carries "scan.pdf", while
    // the file part keeps the original case.
    const QString baseName = fileName.section(u'/', -1);
    request.parts = {
        HttpPart{u"sender"_s, fields.sender.toUtf8(), {}, {}},
        HttpPart{u"receiver"_s, fields.receiver.toUtf8(), {}, {}},
        HttpPart{u"message_type"_s, fields.messageType.toUtf8(), {}, {}},
        HttpPart{u"sender_type"_s, "rovento", {}, {}},
        HttpPart{u"receiver_type"_s, fields.receiverType.toUtf8(), {}, {}},
        HttpPart{u"file_name"_s, baseName.toLower().toUtf8(), {}, {}},
        HttpPart{u"file"_s, bytes, baseName, contentType(fields.messageType, baseName)},
    };
    return request;
}

} // namespace ChatAttachments
