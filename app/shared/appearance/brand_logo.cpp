#include "shared/appearance/brand_logo.h"

#include <QImageReader>
#include <QPixmapCache>

namespace {

const QString onLight = QStringLiteral(":/assets/images/penvira_logo_dark.png");
const QString onDark = QStringLiteral(":/assets/images/penvira_logo_light.png");

QPixmap cached(const QString &path)
{
    QPixmap pixmap;
    if (QPixmapCache::find(path, &pixmap))
        return pixmap;
    // Read as PNG alone: guessing the format would load every image-format plug-in, which the
    // first frame of the start-up does not need.
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    pixmap = QPixmap::fromImage(reader.read());
    if (!pixmap.isNull())
        QPixmapCache::insert(path, pixmap);
    return pixmap;
}

} // namespace

QPixmap BrandLogo::forBackground(bool light)
{
    return cached(light ? onLight : onDark);
}

QString BrandLogo::precache()
{
    for (const QString &path : {onDark, onLight}) {
        if (cached(path).isNull())
            return path;
    }
    return {};
}
