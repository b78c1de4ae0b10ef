/*
 * Builds the texts, icons, panels and sheet tops of the vehicle views. The ink variants hand the
 * widget a callback that ends in `inkAt`, which asks the app settings for the light mode each time
 * it runs, while the coloured variants keep the colour they were given. Texts start empty, so the
 * caller fills them in through the returned pointer.
 */
#include "modules/rovento/pages/vehicle_block_parts.h"

#include "shared/services/app_settings.h"
#include "shared/widgets/drag_handle.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_surface.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace VehicleBlockParts {

bool isLightAt(const QWidget *context)
{
    return AppSettings::instance().isLightMode(context);
}

QColor inkAt(const QWidget *context, qreal opacity)
{
    return VelkaroTheme::withAlpha(VelkaroTheme::ink(isLightAt(context)), opacity);
}

VelkaroText *inkText(QWidget *parent, const QString &name, qreal size, int weight, qreal opacity)
{
    // Size, weight and opacity are captured by value because the callback outlives this call; a
    // reference would dangle at the next paint.
    auto *view = new VelkaroText(QString(), [size, weight, opacity](const QWidget *context) {
        return VelkaroTextStyle{size, weight, 0, inkAt(context, opacity)};
    }, parent);
    view->setObjectName(name);
    return view;
}

VelkaroText *colouredText(QWidget *parent, const QString &name, qreal size, int weight, QColor colour)
{
    // The context is ignored, so this colour stays the same when the light mode changes.
    auto *view = new VelkaroText(QString(), [size, weight, colour](const QWidget *) {
        return VelkaroTextStyle{size, weight, 0, colour};
    }, parent);
    view->setObjectName(name);
    return view;
}

VelkaroIconView *inkIcon(QWidget *parent, VelkaroIcon icon, qreal size, qreal opacity)
{
    auto *view = new VelkaroIconView(icon, size, parent);
    view->setColorRole([opacity](const QWidget *context) { return inkAt(context, opacity); });
    return view;
}

VelkaroIconView *colouredIcon(QWidget *parent, VelkaroIcon icon, qreal size, QColor colour)
{
    auto *view = new VelkaroIconView(icon, size, parent);
    view->setColor(colour);
    return view;
}

VelkaroSurface *tintedPanel(QWidget *parent, const QString &name)
{
    auto *panel = new VelkaroSurface(parent);
    panel->setObjectName(name);
    panel->setCornerRadius(VelkaroTheme::borderRadiusLarge);
    panel->setPadding(QMarginsF(16, 16, 16, 16));
    panel->setBackground([](const QWidget *context) { return inkAt(context, 0.03); });
    return panel;
}

// `sheet` must not have a layout yet, since Qt refuses a second one on the same widget. The column
// belongs to the sheet; callers append to it but don't delete it.
SheetHeading sheetHeading(QWidget *sheet, VelkaroIcon icon, const QString &titleName)
{
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new DragHandle(sheet));
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    titleRow->addWidget(inkIcon(sheet, icon, 22));
    VelkaroText *title = inkText(sheet, titleName, 18, 700);
    // Stretch 1 gives the title all the width left beside the icon.
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);
    return {column, title};
}

} // namespace VehicleBlockParts

VerticalHairline::VerticalHairline(QWidget *parent) : QWidget(parent)
{
    setFixedWidth(1);
    // Expanding lets the line grow to the height of its row; the 40 in `sizeHint` is only the
    // preferred height.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

void VerticalHairline::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    VelkaroPaint::fillRect(painter, rect(), VehicleBlockParts::inkAt(this, 0.1));
}
