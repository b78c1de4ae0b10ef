/*
 * Builds a kit text that takes its style from a function.
 */
#include "modules/ravevidi/pages/messenger_text.h"

namespace MessengerText {

VelkaroText *text(const QString &content, qreal size, int weight, QColor colour, QWidget *parent,
                  Qt::Alignment alignment)
{
    // Captured by copy, so the function can still run after this call returns.
    auto *view = new VelkaroText(content, [=](const QWidget *) {
        VelkaroTextStyle style;
        style.size = size;
        style.weight = weight;
        style.color = colour;
        return style;
    }, parent);
    view->setAlignment(alignment);
    return view;
}

} // namespace MessengerText
