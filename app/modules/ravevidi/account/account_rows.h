// Small views that several sections of the account page share.
#pragma once

#include "shared/widgets/velkaro_icons.h"

#include <QString>

class QVBoxLayout;
class QWidget;
class VelkaroListTile;
class VelkaroText;

namespace AccountRows {

// A labelled value: the label as title, the value as subtitle ("-" when empty), the icon at 18,
// no tap action, 12 above and below and nothing at the sides.
VelkaroListTile *infoRow(const QString &label, const QString &value, VelkaroIcon icon, QWidget *parent = nullptr);
// `text` in the kit's font at `size` and `weight`, in the ink at `opacity`.
VelkaroText *text(const QString &text, qreal size, int weight, qreal opacity = 1, QWidget *parent = nullptr);
// A sheet's title row: the icon (22) and the title in bold 22, cut with "…" when too long.
QWidget *sheetTitle(VelkaroIcon icon, const QString &title, QWidget *parent = nullptr);
// A sheet's content column with the kit's drag handle at its top; `name` is its object name.
QWidget *sheetColumn(const QString &name, QVBoxLayout **layout);

} // namespace AccountRows
