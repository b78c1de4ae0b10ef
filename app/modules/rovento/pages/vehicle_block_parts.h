// Small widgets and helpers that the vehicle card, the load view, the fuel block and their sheets share:
// texts and icons in the page's ink, the faintly tinted panel, a thin vertical line.
//
// The ink follows the page's light-mode flag (`AppSettings::isLightMode`), read at each paint.
#pragma once

#include "shared/widgets/velkaro_icons.h"

#include <QColor>
#include <QString>
#include <QWidget>

class QVBoxLayout;
class VelkaroIconView;
class VelkaroSurface;
class VelkaroText;

namespace VehicleBlockParts {

// The page's light-mode flag at `context`.
bool isLightAt(const QWidget *context);
// The page's ink (black on light, white on dark) at `opacity`.
QColor inkAt(const QWidget *context, qreal opacity);

VelkaroText *inkText(QWidget *parent, const QString &name, qreal size, int weight, qreal opacity = 1);
VelkaroText *colouredText(QWidget *parent, const QString &name, qreal size, int weight, QColor colour);
VelkaroIconView *inkIcon(QWidget *parent, VelkaroIcon icon, qreal size, qreal opacity = 1);
VelkaroIconView *colouredIcon(QWidget *parent, VelkaroIcon icon, qreal size, QColor colour);
// A rounded panel (corners 18, padding 16) tinted with the ink at 3%.
VelkaroSurface *tintedPanel(QWidget *parent, const QString &name);

// The top of a sheet's content: the drag handle, then `icon` and a title (named `titleName`)
// in one row; the rest of the sheet goes below in `column`.
struct SheetHeading {
    QVBoxLayout *column;
    VelkaroText *title;
};
SheetHeading sheetHeading(QWidget *sheet, VelkaroIcon icon, const QString &titleName);

} // namespace VehicleBlockParts

// A hairline standing between two figures: 1 wide, in the ink at 10%.
class VerticalHairline final : public QWidget {
    Q_OBJECT

public:
    explicit VerticalHairline(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {1, 40}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};
