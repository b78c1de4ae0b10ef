// The capacity check of a bid: the auction's quantity set against the chosen section's share
// of the vehicle's payload (weight units) or cargo volume (volume units), in base units, and
// what the confirmation sheet shows of it. A unit the unit table does not know cannot be
// compared with kilograms: the check then says so instead of giving a verdict.
#pragma once

#include "modules/rovento/map/load_units.h"
#include "modules/rovento/records/vehicle_record.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace CapacityRules {

enum class Verdict { Fits, DoesNotFit, CannotCheck };

struct Check {
    Verdict verdict = Verdict::CannotCheck;
    QString sectionName;       // empty: the caller's "Section"
    int share = 100;           // whole percent, towards zero
    bool volume = false;       // the cargo volume is checked (else the payload)
    double loadPercent = 0;    // 0..999
    LoadUnits::Quantity order;
    LoadUnits::Quantity section;
    LoadUnits::Quantity difference;   // remaining (fits) or over (does not fit)
    double secondaryCapacity = 0;     // the other dimension's full capacity
    LoadUnits::Quantity secondary;    // its share in this section
    bool unitsDiffer = false;
    QString orderUnit;                // as the auction gives it
};

// The share of `sections[index]` cut to a whole number; 100 without a section.
int sectionShare(const QList<QJsonObject> &sections, std::optional<int> index);
Check check(const QJsonObject &auction, const VehicleRecord &vehicle, const QList<QJsonObject> &sections,
            std::optional<int> index, bool imperial);

} // namespace CapacityRules
