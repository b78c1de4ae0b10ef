/*
 * Fetches chat pictures and PDF documents through the media loader and writes them to disk for the
 * user. Both paths check the content before they write: `saveImage` by a trial decode, `openPdf`
 * through `fetchPdf`. `saveImage` reports a failure as text in its result, `openPdf` as false with
 * a console line when loading or saving fails.
 */
#include "shared/messages/chat_media.h"

#include "core/console.h"
#include "platform/app_directories.h"
#include "platform/clock.h"
#include "platform/pdf_files.h"
#include "platform/platform.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QSaveFile>

using namespace Qt::Literals::StringLiterals;

namespace ChatMedia {

QCoro::Task<QImage> fetchImage(QStringList candidates, Use use, QSize shownSize)
{
    co_return co_await MediaLoader::fetchImage(std::move(candidates), use, shownSize);
}

QCoro::Task<std::optional<QByteArray>> fetchPdf(QUrl url)
{
    const std::optional<QByteArray> document = co_await MediaLoader::fetchFile(std::move(url));
    if (!document || !PdfFiles::isPdf(*document))
        co_return std::nullopt;
    co_return document;
}

namespace {

// The extension of a picture's own format; "jpg" for JPEG.
QString savedPictureExtension(const QByteArray &bytes)
{
    // The format is read from the bytes, not from the address, whose ending may not match them.
    // Content the reader does not recognise is saved as "jpg".
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader::imageFormat(&buffer).toLower();
    return format.isEmpty() || format == "jpeg" ? u"jpg"_s : QString::fromLatin1(format);
}

} // namespace

QCoro::Task<SavedImage> saveImage(QStringList candidates)
{
    std::optional<QByteArray> picture;
    for (const QString &candidate : ChatMedia::allowedOnly(candidates)) {
        std::optional<QByteArray> bytes =
            co_await MediaLoader::fetchFile(QUrl(candidate), Use::Attachment, MediaLoader::maxPictureBytes,
                                            MediaLoader::pictureTimeout);
        // A page or an error text answered with 200 is no picture: try the next address.
        if (bytes && !(co_await MediaLoader::decode(*bytes, QSize(64, 64))).isNull()) {
            picture = std::move(bytes);
            break;
        }
        consoleLine(u"⚠️ A picture address gave no picture, trying the next"_s);
    }
    if (!picture)
        co_return SavedImage{{}, noCandidateAnsweredError};
    const QString folder = AppDirectories::pictures();
    if (folder.isEmpty())
        co_return SavedImage{{}, noFolderError};
    const QString path = folder + u"/Penvira_Image_"_s + QString::number(Platform::clock().now().toMSecsSinceEpoch())
                         + u'.' + savedPictureExtension(*picture);
    QSaveFile file(path);
    // `QSaveFile` writes to a temporary file and puts it at `path` only on commit, so a failed or
    // short write leaves no partial picture there. The error here is the device's own text.
    if (!file.open(QIODevice::WriteOnly) || file.write(*picture) != picture->size() || !file.commit())
        co_return SavedImage{{}, file.errorString()};
    co_return SavedImage{path, {}};
}

QCoro::Task<bool> openPdf(QUrl url, QString suggestedName)
{
    // `url` is passed as a copy because its file name may still be needed below, when no name was
    // suggested.
    const std::optional<QByteArray> document = co_await fetchPdf(url);
    if (!document) {
        consoleLine(u"❌ The document could not be loaded"_s);
        co_return false;
    }
    const QString name = suggestedName.isEmpty() ? url.fileName() : suggestedName;
    const std::optional<QString> path = PdfFiles::saveToTemporary(*document, name);
    if (!path) {
        consoleLine(u"❌ The document could not be saved"_s);
        co_return false;
    }
    co_return PdfFiles::open(*path);
}

} // namespace ChatMedia
