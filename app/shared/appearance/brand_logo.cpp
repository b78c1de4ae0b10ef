#include "shared/appearance/brand_logo.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QPixmapCache>

namespace {

qreal applicationRatio()
{
    return qGuiApp != nullptr ? qGuiApp->devicePixelRatio() : 1.0;
}

// The full-size logo, and copies already scaled to the drawn width at ratios 1 and 2: the
// start-up decodes a small picture instead of scaling the large one (and never keeps it).
QString sourceFor(bool light, qreal ratio)
{
    const QString ink = light ? QStringLiteral("dark") : QStringLiteral("light");
    const int width = qRound(BrandLogo::drawnWidth * ratio);
    if (ratio == 1.0 || ratio == 2.0)
        return QStringLiteral(":/assets/images/penvira_logo_%1_%2.png").arg(ink).arg(width);
    return QStringLiteral(":/assets/images/penvira_logo_%1.png").arg(ink);
}

} // namespace

QPixmap BrandLogo::forBackground(bool light)
{
    const qreal ratio = applicationRatio();
    const QString path = sourceFor(light, ratio);
    const QString key = path + u'@' + QString::number(ratio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    // Read as PNG alone: guessing the format would load every image-format plug-in, which the
    // first frame of the start-up does not need.
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    const int width = qRound(drawnWidth * ratio);
    if (image.width() != width)
        image = image.scaledToWidth(width, Qt::SmoothTransformation);
    image.setDevicePixelRatio(ratio);
    pixmap = QPixmap::fromImage(std::move(image));
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QString BrandLogo::precache()
{
    for (const bool light : {false, true}) {
        if (forBackground(light).isNull())
            return sourceFor(light, applicationRatio());
    }
    return {};
}
