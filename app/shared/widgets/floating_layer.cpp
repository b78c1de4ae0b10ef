/*
 * Keeps a click-through child of the anchor's window stretched over it: showOver sizes, raises and
 * repaints it, and an event filter follows later resizes of the window. Painting moves the origin
 * to the anchor's corner before calling back.
 */
#include "shared/widgets/floating_layer.h"

#include <QEvent>
#include <QPainter>

FloatingLayer::FloatingLayer(QWidget *anchor, Paint paint)
    : QWidget(anchor->window()), m_anchor(anchor), m_paint(std::move(paint))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    parentWidget()->installEventFilter(this);
    hide();
}

void FloatingLayer::showOver()
{
    setGeometry(parentWidget()->rect());
    raise();
    show();
    update();
}

void FloatingLayer::paintEvent(QPaintEvent *)
{
    // The anchor may be destroyed first, as the layer belongs to the window.
    if (!m_anchor)
        return;
    QPainter painter(this);
    painter.translate(m_anchor->mapTo(parentWidget(), QPoint(0, 0)));
    m_paint(painter);
}

bool FloatingLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}
