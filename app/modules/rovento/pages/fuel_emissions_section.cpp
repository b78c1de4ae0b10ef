#include "modules/rovento/pages/fuel_emissions_section.h"

#include "modules/rovento/home/home_page_state.h"

FuelEmissionsSection::FuelEmissionsSection(RoventoHomePageState *state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("FuelEmissionsSection"));
}
