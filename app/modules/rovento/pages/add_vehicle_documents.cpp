// Step 4's document tiles of the vehicle wizard.
#include "modules/rovento/pages/add_vehicle_modal.h"

#include <QWidget>

QWidget *buildVehicleDocumentsStep(AddVehicleModal &modal, QWidget *parent)
{
    Q_UNUSED(modal);
    auto *block = new QWidget(parent);
    block->setObjectName(QStringLiteral("vehicleDocumentsBlock"));
    return block;
}
