// The vehicle wizard's load sections (the card with the painted truck and its sheets) and the
// temperature range.
#include "modules/rovento/pages/add_vehicle_modal.h"

#include "modules/rovento/vehicles/add_vehicle_state.h"

QWidget *AddVehicleModal::_buildVehicleSectionsUI(QWidget *parent)
{
    auto *card = new QWidget(parent);
    card->setObjectName(QStringLiteral("sectionsCard"));
    return card;
}

QWidget *AddVehicleModal::_buildTemperatureRangeWidget(QWidget *parent)
{
    auto *block = new QWidget(parent);
    block->setObjectName(QStringLiteral("temperatureBlock"));
    return block;
}

void AddVehicleModal::_showAddSectionModal() {}
void AddVehicleModal::_editSection(qsizetype) {}
void AddVehicleModal::_confirmDeleteSection(qsizetype) {}
