#include "dev_routes.h"

#include "dev_seed.h"
#include "dev_session.h"

#include <map>

namespace {

std::map<QString, std::function<QList<DevRoute>()>> &groups()
{
    static std::map<QString, std::function<QList<DevRoute>()>> registered;
    return registered;
}

} // namespace

DevRouteGroup::DevRouteGroup(QString area, std::function<QList<DevRoute>()> routes)
{
    groups().emplace(std::move(area), std::move(routes));
}

QList<DevRoute> devRoutes()
{
    QList<DevRoute> all;
    for (const auto &[area, routes] : groups())
        all += routes();
    return all;
}

void installDevRoutes(FakeServer &server, DevSeed &seed)
{
    server.setRequestTimeouts(devHeadTimeout, devBodyTimeout);
    for (const DevRoute &route : devRoutes()) {
        server.on(route.method, route.pattern).handle([handler = route.handler, &seed](const FakeRequest &request) {
            return handler(request, seed);
        });
    }
}

FakeResponse Dev::failure(int status, const QString &message)
{
    return FakeResponse::json(status, QJsonObject{{QStringLiteral("success"), false}, {QStringLiteral("message"), message}});
}

FakeResponse Dev::success(QJsonObject fields, int status)
{
    fields.insert(QStringLiteral("success"), true);
    return FakeResponse::json(status, fields);
}

Dev::Caller Dev::caller(const FakeRequest &request, const DevSeed &seed)
{
    Caller result;
    result.account = DevSession::accountFor(request, seed);
    if (!result.account)
        result.refusal = failure(401, QStringLiteral("Unauthorized"));
    return result;
}

qint64 Dev::callerId(const Caller &caller)
{
    return caller.account->value(QLatin1String("id")).toInteger();
}

QString Dev::accountIdText(const QJsonObject &account)
{
    return QString::number(account.value(QLatin1String("id")).toInteger());
}

QString Dev::idText(const QJsonValue &value)
{
    return value.isDouble() ? QString::number(value.toInteger()) : value.toString().trimmed();
}

QString Dev::isoUtc(const QDateTime &at)
{
    return at.toUTC().toString(Qt::ISODateWithMs);
}

QString Dev::printablePath(const QString &path)
{
    static const QString ibanLookup = QStringLiteral("/validate/");
    return path.startsWith(ibanLookup) ? ibanLookup + QStringLiteral("****") : path;
}
