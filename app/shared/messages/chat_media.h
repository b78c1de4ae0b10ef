// Pictures and documents that chat messages and chat partners' profiles point at, under the
// names the chat code uses. Fetching, the allowed origins, the bounds and the decoding are the
// media loader's (shared/media/media_loader.h); this adds opening a document in the desktop's
// viewer. A downloaded document is used only when it begins with "%PDF-".
#pragma once

#include "shared/media/media_loader.h"
#include "shared/media/remote_image_cache.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace ChatMedia {

using Use = MediaLoader::Use;

inline bool isAllowed(const QUrl &url, Use use = Use::Attachment)
{
    return MediaLoader::isAllowed(url, use);
}
inline QStringList allowedOnly(const QStringList &candidates, Use use = Use::Attachment)
{
    return MediaLoader::allowedOnly(candidates, use);
}

// The first of `candidates` that loads (see the media loader), decoded for `shownSize`.
QCoro::Task<QImage> fetchImage(QStringList candidates, Use use = Use::Attachment,
                               QSize shownSize = MediaLoader::defaultShownSize);
// The document at `url` when it is allowed, answers 200 within the document bound and is a
// PDF; nothing otherwise.
QCoro::Task<std::optional<QByteArray>> fetchPdf(QUrl url);

// Saving a chat picture for the user: the candidates are fetched one after another (allowed
// ones only) and the first answer that decodes as a raster picture is written unchanged into
// the pictures folder (AppDirectories::pictures) as "Penvira_Image_" + milliseconds + its
// format's extension. Nothing is written before such an answer and a folder exist.
struct SavedImage {
    QString path;    // the written file (on success)
    QString error;   // why nothing was saved (English, fixed texts)
    bool ok() const { return error.isEmpty(); }
};
QCoro::Task<SavedImage> saveImage(QStringList candidates);
inline const QString noCandidateAnsweredError = QStringLiteral("Failed to download image from all URLs");
inline const QString noFolderError = QStringLiteral("Could not find suitable storage location");

// Downloads the document, saves it in the temporary folder and opens it in the desktop's
// viewer. False when any step fails (the address not allowed included).
QCoro::Task<bool> openPdf(QUrl url, QString suggestedName);

} // namespace ChatMedia
