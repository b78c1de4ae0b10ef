#include "modules/rovento/home/vehicle_rules.h"

VelkaroIcon vehicleIconFor(const QString &)
{
    return VelkaroIcons::inventory;
}
