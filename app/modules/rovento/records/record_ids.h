// How the driver side reads an id that the backend sends as an integer or as text holding one
// (an order's `order_id`, an auction's `id`).
#pragma once

#include <QJsonValue>
#include <optional>

namespace RoventoIds {

// A whole JSON number (exact, below 2^53), or a text that is only an optional sign and digits
// ("42", "-7"; not " 42", "42.0" or "4e1"); nothing for anything else.
std::optional<qint64> integerId(const QJsonValue &value);

} // namespace RoventoIds
