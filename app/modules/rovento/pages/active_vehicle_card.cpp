#include "modules/rovento/pages/active_vehicle_card.h"

#include "modules/rovento/home/home_page_state.h"

ActiveVehicleCard::ActiveVehicleCard(RoventoHomePageState *state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("ActiveVehicleCard"));
}
