/*
 * Turns a configured address, or the local backend in its place, into a base to which callers
 * append a path.
 */
#include "config/service_origin.h"

#include "config/api_config.h"

#include <QUrl>

QString ServiceOrigin::resolve(const QString &configured, bool overridden)
{
    QString origin = configured;
    if (!overridden) {
        const QString base = ApiConfig::baseUrl();
        if (ApiConfig::localBackendUrls().contains(base))
            origin = base;
    }
    origin = origin.trimmed();
    while (origin.endsWith(QLatin1Char('/')))
        origin.chop(1);
    // A text without a scheme, such as example.com, parses as a path with no host and is refused.
    const QUrl url(origin, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.hasQuery() || url.hasFragment())
        return {};
    return ApiConfig::isAllowedBackendOrigin(origin) ? origin : QString();
}
