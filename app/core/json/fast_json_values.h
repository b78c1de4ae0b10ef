// Values of the fast JSON reader's documents as the general reader makes them, for the answers
// that are read fast (a long list) and then handled as ordinary JSON maps.
#pragma once

#include <QJsonValue>
#include <simdjson.h>

namespace Json {

// `element` as QJsonDocument would have read it: integers beyond 64 bits as reals, null as null.
QJsonValue fromFastElement(simdjson::dom::element element);

} // namespace Json
