// Small views the products page and the product editor share: tinted boxes, section headings,
// the selector chip with its chevron, the rows of the choice sheets and the plain form fields.
#pragma once

#include "shared/widgets/accent_colors.h"
#include "shared/widgets/velkaro_icons.h"
#include "shared/widgets/velkaro_text_field.h"

#include <QColor>
#include <QString>
#include <functional>
#include <optional>

class QBoxLayout;
class QVBoxLayout;
class QWidget;
class VelkaroSurface;
class VelkaroText;

namespace ProductViews {

using AccentColors::systemBlue;
using AccentColors::systemGreen;
using AccentColors::systemOrange;
using AccentColors::systemRed;

using Fill = std::function<QColor(const QWidget *context)>;
// The ink of the theme at `opacity`.
Fill ink(qreal opacity);
// A fixed colour at `opacity`.
Fill tint(QColor colour, qreal opacity);

// `text` in the kit's font at `size` and `weight`, in `colour` (none: the ink at `opacity`).
VelkaroText *text(const QString &text, qreal size, int weight, qreal opacity = 1,
                  std::optional<QColor> colour = std::nullopt);
// A rounded box on `fill` around `content`; a tap action makes it pressable.
VelkaroSurface *box(QWidget *content, Fill fill, qreal radius = 16, qreal padding = 16,
                    std::function<void()> onTap = {});
// A row: the icon, the title and, below it, the subtitle (none: no second line).
QWidget *heading(VelkaroIcon icon, const QString &title, std::optional<QString> subtitle = std::nullopt,
                 qreal titleSize = 20);
// The chevron at the end of every selector chip of the editor: 20, the ink at 0.87 / 0.7.
QWidget *_buildModernDropdownIcon();
// A rounded chip showing `value` and the chevron that runs `onTap`.
QWidget *selectorChip(const QString &value, std::function<void()> onTap, const QString &objectName);
// A small caption above a control.
QWidget *labelled(const QString &label, QWidget *control);
// A row of a choice sheet: the chosen one inverted, bold, with a filled check mark.
QWidget *choiceRow(const QString &title, std::optional<QString> description, bool chosen,
                   std::function<void()> onTap, std::optional<QColor> checkColour = std::nullopt);
// A sheet's content: the drag handle, the heading with `icon`, then whatever the caller adds.
QWidget *sheet(const QString &objectName, VelkaroIcon icon, const QString &title, QVBoxLayout **column);
// A one-line or multi-line field that shows `hint` and starts with `initial`.
struct FieldSpec {
    QString hint;
    QString initial;
    std::function<void(const QString &)> onChanged;
    int maxLines = 1;
    bool enabled = true;
    bool numeric = false;
    TextInputFormatters formatters;
    QString objectName;
    std::optional<QColor> fillColor = std::nullopt;   // none: the kit's fill
};
VelkaroTextField *field(FieldSpec spec);
// A column with no margins and `spacing` between its items.
QVBoxLayout *column(QWidget *owner, int spacing);

} // namespace ProductViews
