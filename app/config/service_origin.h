// Where an outside service of the driver's map (geocoding, routing) is reached.
#pragma once

#include <QString>

namespace ServiceOrigin {

// `configured` (the deployment setting, or a test's override when `overridden`) without
// trailing slashes; while a development backend on this machine is in use (and nothing is
// overridden) that backend, which stands in for the service. Empty when the address is not
// an origin alone, or is one the backend rule refuses (plain HTTP beyond this machine).
QString resolve(const QString &configured, bool overridden);

} // namespace ServiceOrigin
