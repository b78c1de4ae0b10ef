/*
 * Picks the tile origin, tests it against the backend rule, and only then fills in the template
 * and drawing settings. A refused origin leaves a source that has subdomains but no template.
 */
#include "config/map_tiles.h"

#include "config/api_config.h"
#include "deploy_settings.h"

MapTileSource MapTiles::standardSource(MapTileStyle style, HighDensityTiles highDensity)
{
    MapTileSource source;
    QString origin = deploy::text(deploy::mapTileOrigin);
    const QString base = ApiConfig::baseUrl();
    if (ApiConfig::localBackendUrls().contains(base))
        origin = base + QStringLiteral("/tiles/{s}");
    for (std::string_view subdomain : deploy::mapTileSubdomains)
        source.subdomains << deploy::text(subdomain);
    // The same rule as for the backend: plain HTTP only to this machine.
    QString sample = origin;
    // The rule is tested on an address with {s} filled in by the first subdomain; value(0) gives
    // an empty text for an empty list.
    sample.replace(QLatin1String("{s}"), source.subdomains.value(0));
    if (!ApiConfig::isAllowedBackendOrigin(sample))
        return source;   // no template: the map shows its background
    QString path = deploy::text(style == MapTileStyle::Dark ? deploy::mapDarkStyle : deploy::mapLightStyle);
    // Without {r}, a path such as /a/{z}{r}.png becomes /a/{z}.png.
    if (highDensity == HighDensityTiles::DeeperZoom)
        path.remove(QLatin1String("{r}"));
    source.urlTemplate = origin + path;
    source.highDensity = highDensity;
    source.maxNativeZoom = 19;
    source.userAgent = QByteArray(deploy::firebaseOptions.bundleId.data(), qsizetype(deploy::firebaseOptions.bundleId.size()));
    source.panBuffer = 2;
    return source;
}
