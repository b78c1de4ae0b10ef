// Whether one of the driver's vehicles suits the wagon type an auction asks for: by its type
// id, by the type's label in its make, model and type, or by the keywords of the type's row
// in a fixed table (makers and body words that identify such a vehicle).
#pragma once

#include "modules/rovento/records/vehicle_record.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace VehicleMatching {

// The keyword row for a wagon type: its own row, the row of the part before its first "_",
// else the row its words point to; "refrigerated" for an empty type, "specialty" when no word
// points anywhere. Always a fresh list.
QStringList keywordsForWagonType(const QString &wagonType);
// The vehicle's make, model and type joined by blanks, in lower case.
QString vehicleText(const VehicleRecord &vehicle);
bool vehicleMatchesWagonType(const VehicleRecord &vehicle, const QString &wanted);
// The first vehicle, in the backend's order, that suits.
std::optional<VehicleRecord> firstMatchingVehicle(const QList<VehicleRecord> &vehicles, const QString &wanted);

} // namespace VehicleMatching
