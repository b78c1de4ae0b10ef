// Where road routes come from: the deployment's routing service, or the development backend
// while it is the backend (it answers routes too, so a development run reaches no outside
// service). Plain HTTP only to this machine in a development build, as for the backend. The
// service is an outside one: it gets no token, only the User-Agent its caller names.
#pragma once

#include "platform/geo.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace RoutingService {

// The origin without a trailing "/"; empty when the configured one may not be used.
QString origin();
// "/route/v1/driving/<lng>,<lat>;<lng>,<lat>..." with each coordinate in its shortest exact
// text, then "?" and `query` when it is not empty. Empty when there is no usable origin, fewer
// than two points or a point that is not finite or off the globe.
QUrl drivingRouteUrl(const QList<LatLng> &points, const QString &query = {});

void setOriginForTesting(std::optional<QString> origin);

} // namespace RoutingService
