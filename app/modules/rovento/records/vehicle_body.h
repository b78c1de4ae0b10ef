// The body that creates or updates a vehicle (`POST /api/rovento/vehicle`,
// `PUT /api/rovento/vehicle/{id}`), made from a map: the wizard's vehicle map (camel case keys)
// or a stored `VehicleRecord` (snake case keys), each value taken under its camel case key,
// else under its record key, else its default. Null counts as absent. The body mixes snake
// and camel case keys, in the order the backend reads them; the map's `id` is not part of it.
#pragma once

#include "core/json/ordered_json.h"

#include <QJsonObject>
#include <QString>

namespace VehicleBody {

struct Context {
    QString userId;          // the save's user id (`VehicleRequests::resolveUserId`)
    bool primary = false;    // `is_primary_vehicle`: 1 or 0
    int currentYear = 2000;  // the year sent when the map's year is no whole number
};

Json::Ordered make(const QJsonObject &map, const Context &context);

// The shortest decimal form that reads back as `value`, with at least one digit after the
// point: 500 gives "500.0", 1234.56 "1234.56". Empty for a value that is not finite.
QString decimalText(double value);

// A value read as a decimal number: a JSON number, or a text that parses as one. Nothing for
// anything else, and for values that are not finite.
std::optional<double> readNumber(const QJsonValue &value);

} // namespace VehicleBody
