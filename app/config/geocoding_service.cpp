#include "config/geocoding_service.h"

#include "config/service_origin.h"
#include "deploy_settings.h"

namespace {

std::optional<QString> &geocodingOriginOverride()
{
    static std::optional<QString> origin;
    return origin;
}

} // namespace

QString GeocodingService::origin()
{
    const std::optional<QString> &overridden = geocodingOriginOverride();
    return ServiceOrigin::resolve(overridden.value_or(deploy::text(deploy::geocodingServiceUrl)), overridden.has_value());
}

QUrl GeocodingService::searchUrl(const QString &query)
{
    const QString base = origin();
    if (base.isEmpty())
        return {};
    // Every character but the unreserved ones encoded, so nothing in the address can end the
    // `q` value or add a key of its own.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(query));
    const QUrl url(base + QStringLiteral("/search?q=") + encoded + QStringLiteral("&format=json&limit=1"),
                   QUrl::StrictMode);
    return url;
}

void GeocodingService::setOriginForTesting(std::optional<QString> origin)
{
    geocodingOriginOverride() = std::move(origin);
}
