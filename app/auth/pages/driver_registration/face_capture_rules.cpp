#include "auth/pages/driver_registration/face_capture_rules.h"

#include <QDir>
#include <QFileInfo>

QString FaceCapture::mirroredSelfiePath(const QString &path)
{
    // The base name keeps everything before the last dot, and "_flipped.jpg" can never read as
    // ".<suffix>": the new name differs from the old one in any letter case.
    const QFileInfo source(path);
    return QDir(source.path()).filePath(source.completeBaseName() + QStringLiteral("_flipped.jpg"));
}
