/*
 * Checks that bytes look like a PDF, derives a plain file name and writes the file into one of two
 * application folders. Both save functions share one writer and differ just in the folder; the
 * path they return is what the opening function takes.
 */
#include "platform/pdf_files.h"

#include "platform/app_directories.h"
#include "platform/file_opener.h"
#include "platform/platform.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace PdfFiles {

bool isPdf(QByteArrayView bytes)
{
    return bytes.startsWith(QByteArrayView("%PDF-"));
}

// For "in/Offer 7.b.PDF" the folder goes first, then the extension in any case, and then the space
// and inner dot, which gives "Offer7b.pdf".
QString safeFileName(const QString &suggestedName)
{
    // Both separators count: the name comes from a message and may be written for any system.
    QString base = suggestedName.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    if (base.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        base.chop(4);
    QString name;
    for (const QChar c : std::as_const(base)) {
        // Counts kept characters, not those read, so dropped ones do not use up the limit.
        if (name.size() >= 80)
            break;
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
                           || c == u'-' || c == u'_';
        if (plain)
            name.append(c);
    }
    if (name.isEmpty())
        name = QStringLiteral("document");
    return name + QStringLiteral(".pdf");
}

namespace {

std::optional<QString> pdfSaveInto(const QString &folder, const QByteArray &bytes, const QString &suggestedName)
{
    if (!isPdf(bytes) || folder.isEmpty())
        return std::nullopt;
    const QString path = QDir(folder).filePath(safeFileName(suggestedName));
    // Writes go to a temporary file that takes the final name on commit, so a failure before that
    // leaves an older document untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return std::nullopt;
    // Set before any contents are written.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size() || !file.commit())
        return std::nullopt;
    return path;
}

} // namespace

std::optional<QString> saveToTemporary(const QByteArray &bytes, const QString &suggestedName)
{
    return pdfSaveInto(AppDirectories::temporary(), bytes, suggestedName);
}

std::optional<QString> saveToDocuments(const QByteArray &bytes, const QString &suggestedName)
{
    return pdfSaveInto(AppDirectories::documents(), bytes, suggestedName);
}

bool open(const QString &path)
{
    return Platform::fileOpener().openFile(path);
}

} // namespace PdfFiles
