// Where address searches go: the deployment's geocoding service, or the development backend
// while it is the backend (it answers searches too, so a development run reaches no outside
// service). Plain HTTP only to this machine in a development build, as for the backend. The
// service is an outside one: it gets no token, only the application's User-Agent.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

namespace GeocodingService {

// The origin without a trailing "/"; empty when the configured one may not be used.
QString origin();
// The search for `query` (Nominatim: `q`, `format` json, `limit` 1); empty when there is no
// usable origin.
QUrl searchUrl(const QString &query);
inline constexpr const char *userAgent = "PenviraApp/1.0";

void setOriginForTesting(std::optional<QString> origin);

} // namespace GeocodingService
