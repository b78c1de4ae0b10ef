// Step 2's licence plate field of the vehicle wizard.
#include "modules/rovento/pages/add_vehicle_modal.h"

#include <QWidget>

QWidget *buildLicensePlateBlock(AddVehicleModal &modal, QWidget *parent)
{
    Q_UNUSED(modal);
    auto *block = new QWidget(parent);
    block->setObjectName(QStringLiteral("licensePlateBlock"));
    return block;
}
