/*
 * Draws the split view's divider and reports drags as horizontal steps; it does not move itself or
 * know the ratio. A press records the start, and each move sends the distance since the last one.
 */
#include "modules/ravevidi/shell/shell_handles.h"

#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_theme.h"

#include <QMouseEvent>
#include <QPainter>

SplitDivider::SplitDivider(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("splitDivider"));
    setCursor(Qt::SizeHorCursor);
    setFixedWidth(thickness);
}

void SplitDivider::setLight(bool isLight)
{
    m_light = isLight;
    update();
}

void SplitDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(VelkaroTheme::withAlpha(VelkaroTheme::ink(m_light), m_light ? 0.16 : 0.18));
    // Centred in the strip: a width of 12 leaves 4 on each side of the pill.
    const QRectF pill((width() - 4) / 2.0, (height() - 72) / 2.0, 4, 72);
    VelkaroPaint::drawRoundedRect(painter, pill, 2, 2);
}

void SplitDivider::mousePressEvent(QMouseEvent *event)
{
    m_lastX = event->globalPosition().x();
}

void SplitDivider::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // Global coordinates stay steady while the divider moves under the pointer; local ones would
    // shift with it.
    const double x = event->globalPosition().x();
    const double dx = x - m_lastX;
    m_lastX = x;
    if (dx != 0)
        emit dragged(dx);
}
