#include "shared/widgets/frosted_backdrop.h"

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QWidget>

#include <algorithm>

namespace {
// The area averaged down to an eighth of its size and stretched back with smoothing: about as
// soft as a 10 px blur, for the cost of one small copy of what lies behind.
constexpr int frostShrink = 8;
} // namespace

void paintFrostedBackdrop(QPainter &painter, const QWidget &panel, const QRectF &area, QWidget *behind)
{
    if (!behind || !behind->isVisible() || behind->window() != panel.window())
        return;
    const QWidget *window = panel.window();
    const QRect areaInBehind(behind->mapFrom(window, panel.mapTo(window, area.topLeft().toPoint())), area.size().toSize());
    const QRect source = areaInBehind.intersected(behind->rect());
    if (source.isEmpty())
        return;
    QImage full(source.size(), QImage::Format_ARGB32_Premultiplied);
    full.fill(Qt::transparent);
    {
        QPainter copy(&full);
        behind->render(&copy, QPoint(), QRegion(source), QWidget::DrawChildren);
    }
    const QImage small = full.scaled(QSize(std::max(1, source.width() / frostShrink), std::max(1, source.height() / frostShrink)),
                                     Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QPoint target = panel.mapFrom(window, behind->mapTo(window, source.topLeft()));
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(target, QSizeF(source.size())), small);
    painter.restore();
}
