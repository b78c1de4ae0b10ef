#include "shared/messages/chat_media.h"

#include "core/console.h"
#include "platform/pdf_files.h"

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

QCoro::Task<bool> openPdf(QUrl url, QString suggestedName)
{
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
