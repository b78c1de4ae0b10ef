#include "modules/rovento/pages/vehicle_load_view.h"

#include "modules/rovento/home/home_page_state.h"

VehicleLoadView::VehicleLoadView(RoventoHomePageState *state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("VehicleLoadView"));
}
