/*
 * Finds the folders for temporary files and for the pictures and documents a user saves, creating
 * them when needed. Each of the three has a path override for tests, which takes precedence while
 * it is not empty. emptyTemporary() works on the folder that temporary() returns, so it follows
 * the override too.
 */
#include "platform/app_directories.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <initializer_list>

namespace {

QString &testingPath()
{
    static QString path;
    return path;
}

QString &picturesTestingPath()
{
    static QString path;
    return path;
}

QString &documentsTestingPath()
{
    static QString path;
    return path;
}

// mkpath() also makes missing parents. It fails when a regular file occupies the path, which then
// counts as unusable.
bool usableFolder(const QString &path)
{
    return !path.isEmpty() && (QFileInfo(path).isDir() || QDir().mkpath(path));
}

// The first usable user folder of `locations`; empty when none is.
QString firstUserFolder(std::initializer_list<QStandardPaths::StandardLocation> locations)
{
    for (const QStandardPaths::StandardLocation location : locations) {
        const QString path = QStandardPaths::writableLocation(location);
        // Without a user folder Qt answers the home folder itself: not a place to fill.
        if (path != QDir::homePath() && usableFolder(path))
            return path;
    }
    return {};
}

} // namespace

QString AppDirectories::temporary()
{
    // This is a copy, so filling in the default below leaves the override empty.
    QString path = testingPath();
    if (path.isEmpty()) {
        path = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
               + QStringLiteral("/Penvira/Penvira_Ravevidi/tmp");
    }
    // Permissions are set only on a folder made here; an existing one keeps its mode. The path is
    // returned even when creation fails.
    if (!QFileInfo::exists(path) && QDir().mkpath(path))
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

bool AppDirectories::emptyTemporary()
{
    const QDir folder(temporary());
    if (!folder.exists())
        return false;
    // Lists the top level only. Hidden and System bring in dot files and broken links;
    // NoDotAndDotDot keeps the folder itself and its parent from being removed.
    QDirIterator entries(folder.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        // A link goes by itself; removeRecursively would not follow it either, but a link to a
        // folder must not be mistaken for the folder.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
    return true;
}

void AppDirectories::setTemporaryForTesting(const QString &path)
{
    testingPath() = path;
}

QString AppDirectories::pictures()
{
    // An override that cannot be used gives an empty result, not the real folder.
    if (!picturesTestingPath().isEmpty())
        return usableFolder(picturesTestingPath()) ? picturesTestingPath() : QString();
    return firstUserFolder({QStandardPaths::PicturesLocation, QStandardPaths::DownloadLocation});
}

void AppDirectories::setPicturesForTesting(const QString &path)
{
    picturesTestingPath() = path;
}

QString AppDirectories::documents()
{
    if (!documentsTestingPath().isEmpty())
        return usableFolder(documentsTestingPath()) ? documentsTestingPath() : QString();
    return firstUserFolder({QStandardPaths::DocumentsLocation, QStandardPaths::DownloadLocation});
}

void AppDirectories::setDocumentsForTesting(const QString &path)
{
    documentsTestingPath() = path;
}
