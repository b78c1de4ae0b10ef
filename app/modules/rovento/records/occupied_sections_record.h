// Which load sections of a vehicle hold a load: the answer of
// `GET /api/rovento/vehicles/{vehicleId}/occupied-sections`. Each entry of its
// `occupied_sections` list names a `section_index` (a JSON integer) and the load in it.
#pragma once

#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <optional>

struct OccupiedSectionsRecord {
    QSet<int> indices;
    // Per index, the load as the dashboard keeps it: `quantity` (`load_quantity`, else 0),
    // `product` (`load_product`, else ""), `unit` (`load_unit`, else "kg"), `order_id` and
    // `auction_status` (as sent, null when absent).
    QMap<int, QJsonObject> loads;

    // The sections of an answer's body when `success` is true; a missing list counts as empty.
    // Nothing, so that the shown state stays, when the list is not a list, an entry is not an
    // object or its `section_index` is not an integer that fits an int. A later entry of the
    // same index replaces the earlier one's load.
    static std::optional<OccupiedSectionsRecord> fromAnswer(const QJsonObject &body);
};
