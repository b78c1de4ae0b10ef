// Small views that several sections of the account page share.
#pragma once

#include "shared/widgets/velkaro_icons.h"

#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;
class VelkaroListTile;
class VelkaroText;

namespace AccountRows {

// A box filled in a colour worked out at each paint from the theme at the box, with rounded
// corners (a negative radius: round ends, so a square box is a circle), and optionally an icon
// in its middle.
class FilledBox : public QWidget {
public:
    using Color = std::function<QColor(const QWidget *context)>;

    FilledBox(Color fill, qreal radius, QWidget *parent = nullptr);
    void setFill(Color fill);
    void setIcon(VelkaroIcon icon, qreal size, Color colour);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Color m_fill;
    qreal m_radius;
    VelkaroIcon m_icon;
    qreal m_iconSize = 0;
    Color m_iconColour;
};

// The ground of the logo's circle and preview: light grey, or dark grey on a dark theme.
QColor logoGround(const QWidget *context);
// The ground of a card inside a sheet: white, or black on a dark theme.
QColor sheetCardGround(const QWidget *context);

// A labelled value: the label as title, the value as subtitle ("-" when empty), the icon at 18,
// no tap action, 12 above and below and nothing at the sides.
VelkaroListTile *infoRow(const QString &label, const QString &value, VelkaroIcon icon, QWidget *parent = nullptr);
// `text` in the kit's font at `size` and `weight`, in the ink at `opacity`.
VelkaroText *text(const QString &text, qreal size, int weight, qreal opacity = 1, QWidget *parent = nullptr);
// A sheet's title row: the icon (22) and the title in bold 22, cut with "…" when too long.
QWidget *sheetTitle(VelkaroIcon icon, const QString &title, QWidget *parent = nullptr);
// A sheet's content column with the kit's drag handle at its top; `name` is its object name.
QWidget *sheetColumn(const QString &name, QVBoxLayout **layout);
// A sheet's content column (`sheetColumn`) that opens with its title row (`sheetTitle`).
QWidget *titledSheetColumn(const QString &name, VelkaroIcon icon, const QString &title, QVBoxLayout **layout);

} // namespace AccountRows
