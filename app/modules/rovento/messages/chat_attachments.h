// One photo or PDF the driver attaches to the next message of a chat, and its upload
// (`POST /api/messages/orders/{orderId}/upload`, order 0 for a direct chat). Pure rules and
// the request; the pickers and the banners are the chat page's.
#pragma once

#include "core/net/http_client.h"

#include <QByteArray>
#include <QSize>
#include <QString>

namespace ChatAttachments {

// 10 MiB, for either kind; a file of exactly this size is taken.
inline constexpr qint64 sizeLimit = 10LL * 1024 * 1024;
inline constexpr QSize photoBox{1920, 1080};
inline constexpr int photoQuality = 85;

struct Attachment {
    QString kind;        // "image" or "pdf"
    QString fileName;    // as the file is named (a photo: a name of ours, by its format)
    QString path;        // a PDF: the picked file, read when it is sent
    QByteArray bytes;    // a photo: the picker's picture
    qint64 size = 0;

    bool isSet() const { return !kind.isEmpty() && (!path.isEmpty() || !bytes.isEmpty()); }
};

// The photo picker's answer as an attachment ("photo_<ms>.jpg", or .png/.gif/.webp by the
// picture's format).
Attachment photo(const QByteArray &bytes, qint64 milliseconds);

enum class Refusal { none, tooLarge, notPdf };
// The size is checked before the extension, so an oversized file with another extension
// reports its size.
Refusal checkPdf(const QString &fileName, qint64 size);
inline bool isTooLarge(qint64 size) { return size > sizeLimit; }

// The file part's type: PDF always "application/pdf"; a picture by its lower-case name (".jpg",
// ".jpeg" JPEG, ".png", ".webp"), JPEG for any other name.
QByteArray contentType(const QString &kind, const QString &fileName);

struct UploadFields {
    QString sender;
    QString receiver;
    QString messageType;
    QString receiverType;
};
// The multipart request: the text fields `sender`, `receiver`, `message_type`, `sender_type`
// "rovento", `receiver_type`, `file_name` (lower case), in this order, then the file part `file`.
HttpRequest uploadRequest(qint64 orderId, const UploadFields &fields, const QString &fileName,
                          const QByteArray &bytes, const QString &token);

} // namespace ChatAttachments
