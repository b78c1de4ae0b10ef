// How the dashboard draws a vehicle: its icon by wagon type.
#pragma once

#include "shared/widgets/velkaro_icons.h"

#include <QString>

// The icon of a vehicle of wagon type `vehicleType` (as sent; case and blanks ignored).
VelkaroIcon vehicleIconFor(const QString &vehicleType);
