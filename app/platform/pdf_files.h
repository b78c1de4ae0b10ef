// PDF documents received from the backend: checked, written into the application's private
// temporary folder or the user's documents folder, and opened in the desktop's viewer.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace PdfFiles {

// The bytes begin with the PDF signature "%PDF-".
bool isPdf(QByteArrayView bytes);

// The file name a document is saved under: the letters, digits, "-" and "_" of
// `suggestedName` without its folders and extension (at most 80 of them, "document" when none
// is left), then ".pdf".
QString safeFileName(const QString &suggestedName);

// Writes `bytes` (which must be a PDF) as `safeFileName(suggestedName)` in the temporary
// folder, replacing an older file of that name, readable by the user alone. The path, or
// nothing when the bytes are no PDF or the file could not be written.
std::optional<QString> saveToTemporary(const QByteArray &bytes, const QString &suggestedName);
// The same in the user's documents folder (`AppDirectories::documents()`), where documents the
// user keeps go (invoices, certificates).
std::optional<QString> saveToDocuments(const QByteArray &bytes, const QString &suggestedName);

// Opens a saved document through the platform's file opener.
bool open(const QString &path);

} // namespace PdfFiles
