#include "shared/widgets/velkaro_icons.h"

#include "shared/widgets/velkaro_theme.h"

#include <QPainter>

void paintIcon(QPainter &painter, const QRectF &box, VelkaroIcon icon, qreal size, const QColor &colour,
               qreal radians, qreal scale)
{
    if (icon.isNull() || colour.alpha() == 0)
        return;
    painter.save();
    painter.translate(box.center());
    if (radians != 0)
        painter.rotate(qRadiansToDegrees(radians));
    if (scale != 1)
        painter.scale(scale, scale);
    painter.setFont(VelkaroTheme::iconFont(size));
    painter.setPen(colour);
    // The icon font's glyphs fill their em square, so a box of `size` holds one exactly.
    painter.drawText(QRectF(-size, -size, 2 * size, 2 * size), Qt::AlignCenter, icon.text());
    painter.restore();
}
