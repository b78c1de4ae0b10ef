/*
 * Hands an existing file to the desktop's viewer; a relative path, folder or missing file gives
 * false beforehand.
 */
#include "platform/file_opener.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

bool SystemFileOpener::openFile(const QString &path)
{
    const QFileInfo file(path);
    if (!file.isAbsolute() || !file.isFile())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath()));
}
