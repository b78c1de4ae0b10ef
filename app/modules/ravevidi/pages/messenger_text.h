// The text helpers of the messenger's pages: the content colour of a light or dark page and a
// kit text in one fixed size, weight and colour.
#pragma once

#include "shared/widgets/velkaro_text.h"

namespace MessengerText {

// Black on light pages, white on dark ones, at `opacity`.
inline QColor ink(bool light, qreal opacity = 1.0)
{
    return VelkaroTheme::withAlpha(VelkaroTheme::ink(light), opacity);
}

VelkaroText *text(const QString &content, qreal size, int weight, QColor colour, QWidget *parent,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

} // namespace MessengerText
