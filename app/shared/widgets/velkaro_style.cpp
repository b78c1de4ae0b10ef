#include "shared/widgets/velkaro_style.h"

#include "shared/widgets/velkaro_paint.h"

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionSlider>

// A fresh copy of the style the application has now (the platform's choice), to draw the
// rest: a proxy left without one would take the first style the factory knows.
VelkaroStyle::VelkaroStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name()))
{
    setObjectName(QStringLiteral("velkaroStyle"));
}

void VelkaroStyle::install()
{
    if (!qobject_cast<VelkaroStyle *>(QApplication::style()))
        QApplication::setStyle(new VelkaroStyle);
}

void VelkaroStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                                      const QWidget *widget) const
{
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    painter->save();
    VelkaroPaint::fillRect(*painter, bar->rect, bar->palette.color(QPalette::Window));
    const QRect handle = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
    if (bar->subControls & SC_ScrollBarSlider && handle.isValid()) {
        const bool active = bar->activeSubControls & SC_ScrollBarSlider;
        const bool pressed = active && (bar->state & State_Sunken);
        const QPalette::ColorRole role = pressed ? QPalette::Dark : QPalette::Mid;
        QColor colour = bar->palette.color(role);
        if (active && !pressed && bar->state & State_MouseOver)
            colour = colour.darker(110);
        const QRectF box = QRectF(handle).adjusted(2, 2, -2, -2);
        const qreal radius = std::min(box.width(), box.height()) / 2;
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(colour);
        VelkaroPaint::drawRoundedRect(*painter, box, radius, radius);
    }
    painter->restore();
    // The step buttons, where the platform's style has them, as it draws them.
    QStyleOptionSlider buttons(*bar);
    buttons.subControls &= SC_ScrollBarAddLine | SC_ScrollBarSubLine;
    if (buttons.subControls)
        QProxyStyle::drawComplexControl(control, &buttons, painter, widget);
}
