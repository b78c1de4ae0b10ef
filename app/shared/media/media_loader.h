// The one way a picture or a file whose address comes from the backend (a record, a message, a
// profile, a follower's or a group's entry) reaches the screen.
//
// - Only http and https addresses on the backend's origin or on one of the deployment's
//   storage origins are fetched (avatars also on the account-picture host); another host, a
//   local network address, a `file:` address or any other scheme is passed over without a
//   request, so a record cannot send the client anywhere it chooses.
// - A redirect is followed only to such an origin, and no token travels with a fetch.
// - Every fetch has a total time-out and a bound on its body (`maxPictureBytes`,
//   `maxDocumentBytes`).
// - Pictures are decoded on a worker thread, at the size they are shown: the header is read
//   first, a picture beyond the bounds of `ImageDecoding` is refused before any pixel is
//   decoded, and the rest are decoded scaled down to cover the box they are shown in (device
//   pixels). Only raster formats are taken. The result comes back on the thread that asked.
// - A `data:image/...;base64,` address is decoded from its own text under the same bounds,
//   never fetched.
#pragma once

#include "utils/image_decoding.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <optional>

class QThread;

namespace MediaLoader {

enum class Use { Attachment, Avatar };

inline constexpr qint64 maxPictureBytes = ImageDecoding::maxEncodedBytes;
inline constexpr qint64 maxDocumentBytes = 64LL * 1024 * 1024;
// Long enough for a large document on a slow line; a host that never answers must not keep a
// spinner turning. Real time, whatever the clock's time scale: they bound the network, not a
// wait of the application's own.
inline constexpr std::chrono::seconds pictureTimeout{20};
inline constexpr std::chrono::seconds documentTimeout{60};
// For a caller that cannot tell the size it shows a picture at.
inline constexpr QSize defaultShownSize{1024, 1024};

// Whether `url` may be fetched or opened for `use` (see above).
bool isAllowed(const QUrl &url, Use use = Use::Attachment);
// The entries of `candidates` that are allowed, in order.
QStringList allowedOnly(const QStringList &candidates, Use use = Use::Attachment);

// A box of `logical` pixels in device pixels on the densest screen (at least the box itself).
QSize devicePixels(QSizeF logical);

// `encoded` decoded on the worker to cover `shownSize`; a null image when it is no raster
// picture within the bounds.
QCoro::Task<QImage> decode(QByteArray encoded, QSize shownSize);

// The picture of a `data:image/...;base64,` address, decoded on the worker; a null image for
// any other text.
QCoro::Task<QImage> decodeDataUrl(QString dataUrl, QSize shownSize);
// Whether `reference` is a data address (and so is decoded, not fetched).
bool isDataUrl(const QString &reference);
// The bytes of a `data:image/...;base64,` address (the strict Base64 after its last comma);
// nothing for any other text.
std::optional<QByteArray> dataUrlBytes(const QString &dataUrl);

// The first of `candidates` that is a data address that decodes, or an allowed address that
// answers 200 within the time-out and the bound and decodes; a null image when none does.
QCoro::Task<QImage> fetchImage(QStringList candidates, Use use, QSize shownSize);

// The body at `url` when it is allowed and answers 200 within `timeout` and `maxBytes`;
// nothing otherwise.
QCoro::Task<std::optional<QByteArray>> fetchFile(QUrl url, Use use = Use::Attachment, qint64 maxBytes = maxDocumentBytes,
                                                 std::chrono::milliseconds timeout = documentTimeout);

// Tests: the thread the latest picture was decoded on (null before any).
QThread *lastDecodeThreadForTesting();

} // namespace MediaLoader
