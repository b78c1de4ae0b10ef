// Folders of the application's own.
#pragma once

#include <QString>

namespace AppDirectories {

// The application's temporary folder, private to the user (under the user's cache folder, not
// the shared /tmp): every temporary file of the application is made here, and a session that
// is given up empties it. Made (mode 0700) on first use.
QString temporary();

// Removes every entry of the temporary folder, folders with their contents; a link is removed,
// never what it points to. Entries that cannot be removed are skipped. False when the folder
// could not be listed.
bool emptyTemporary();

// Tests: use `path` instead (empty: back to the real folder).
void setTemporaryForTesting(const QString &path);

// Where a picture the user saves from the application goes: the user's pictures folder (XDG
// Pictures), else the downloads folder; made when it is missing. Empty when neither can be had.
QString pictures();
// Tests: use `path` instead (empty: back to the real folder).
void setPicturesForTesting(const QString &path);

// Where a document the user saves from the application goes (certificates, invoices): the
// user's documents folder (XDG Documents), else the downloads folder; made when it is missing.
// Empty when neither can be had.
QString documents();
// Tests: use `path` instead (empty: back to the real folder).
void setDocumentsForTesting(const QString &path);

} // namespace AppDirectories
