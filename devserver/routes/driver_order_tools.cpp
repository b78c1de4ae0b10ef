// The tools of a driver's accepted order: the cleaning certificate upload, the issue report and
// the accident report. The driver is the one the bearer token names: a `driverId` in a form or
// body that is not the token's (its account id or user name) is refused with 403, and an order
// that is not the driver's is not found. The certificate picture is typed by its bytes (JPEG or
// PNG, at most 10 MB), never by the name or type the form gives; it is kept in the drivers'
// file store and its address written on the order, so the acceptances, the order and the
// merchant's desk all show it. An accident releases the order for other drivers.
#include "dev_routes.h"
#include "dev_seed.h"
#include "driver_account_store.h"

#include <QJsonArray>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qsizetype maxCertificateBytes = 10 * 1024 * 1024;

struct ToolsDriver {
    std::optional<QJsonObject> account;
    FakeResponse refusal;
};

// The caller when it is a driver and `claimed` (when not empty) names it.
ToolsDriver toolsDriver(const FakeRequest &request, const DevSeed &seed, const QString &claimed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return {std::nullopt, caller.refusal};
    if (caller.account->value("userType"_L1).toString() != "Driver"_L1)
        return {std::nullopt, Dev::failure(403, u"Only drivers use this"_s)};
    if (!claimed.isEmpty() && claimed != Dev::accountIdText(*caller.account)
        && claimed.compare(caller.account->value("username"_L1).toString(), Qt::CaseInsensitive) != 0)
        return {std::nullopt, Dev::failure(403, u"Forbidden"_s)};
    return {caller.account, {}};
}

// Where the driver's order `orderId` is kept: a merchant order with the driver's id, or one of
// the driver-only orders.
struct ToolsOrderPlace {
    QString collection;
    qsizetype index = -1;
};

std::optional<ToolsOrderPlace> toolsOrderOf(const DevSeed &seed, const QJsonObject &driver, const QString &orderId)
{
    const QString me = Dev::accountIdText(driver);
    for (const QString &name : {u"merchantOrders"_s, u"driverOrders"_s}) {
        const QJsonArray &orders = seed.collection(name);
        for (qsizetype i = 0; i < orders.size(); ++i) {
            const QJsonObject order = orders.at(i).toObject();
            if (Dev::idText(order.value("id"_L1)) == orderId && Dev::idText(order.value("driver_id"_L1)) == me)
                return ToolsOrderPlace{name, i};
        }
    }
    return std::nullopt;
}

// Writes `fields` where the driver side reads them: the extras of a merchant order, or the
// driver-only order itself.
void writeToolsFields(DevSeed &seed, const ToolsOrderPlace &place, const QString &orderId, const QJsonObject &fields)
{
    if (place.collection == "merchantOrders"_L1) {
        QJsonObject &extras = seed.objectRef(u"driverOrderExtras"_s);
        QJsonObject entry = extras.value(orderId).toObject();
        for (auto it = fields.begin(); it != fields.end(); ++it)
            entry.insert(it.key(), it.value());
        extras.insert(orderId, entry);
        return;
    }
    QJsonArray &orders = seed.collection(place.collection);
    QJsonObject order = orders.at(place.index).toObject();
    for (auto it = fields.begin(); it != fields.end(); ++it)
        order.insert(it.key(), it.value());
    orders.replace(place.index, order);
}

// The caller's order `orderId` when the caller is the driver `claimed` names and the order is
// theirs; else the refusal.
struct ToolsTarget {
    std::optional<QJsonObject> account;
    ToolsOrderPlace place;
    FakeResponse refusal;
};

ToolsTarget toolsTarget(const FakeRequest &request, const DevSeed &seed, const QString &claimed,
                        const QString &orderId)
{
    const ToolsDriver driver = toolsDriver(request, seed, claimed);
    if (!driver.account)
        return {std::nullopt, {}, driver.refusal};
    const std::optional<ToolsOrderPlace> place = toolsOrderOf(seed, *driver.account, orderId);
    if (!place)
        return {std::nullopt, {}, Dev::failure(404, u"Order not found"_s)};
    return {driver.account, *place, {}};
}

std::optional<FakePart> toolsFormPart(const QList<FakePart> &parts, QLatin1StringView name)
{
    for (const FakePart &part : parts) {
        if (part.name == name)
            return part;
    }
    return std::nullopt;
}

QString toolsFormText(const QList<FakePart> &parts, QLatin1StringView name)
{
    const std::optional<FakePart> part = toolsFormPart(parts, name);
    return part && part->fileName.isEmpty() ? QString::fromUtf8(part->data) : QString();
}

FakeResponse uploadCleaningCertificate(const FakeRequest &request, DevSeed &seed)
{
    const QList<FakePart> parts = request.parts();
    const QString orderId = toolsFormText(parts, "orderId"_L1).trimmed();
    const ToolsTarget target = toolsTarget(request, seed, toolsFormText(parts, "driverId"_L1), orderId);
    if (!target.account)
        return target.refusal;
    const std::optional<FakePart> picture = toolsFormPart(parts, "certificate"_L1);
    if (!picture || picture->fileName.isEmpty() || picture->data.isEmpty())
        return Dev::failure(400, u"No certificate file"_s);
    if (picture->data.size() > maxCertificateBytes)
        return Dev::failure(413, u"The certificate must be at most 10 MB"_s);
    const QString kind = DriverAccountStore::contentKindOf(picture->data);
    if (kind != "jpeg"_L1 && kind != "png"_L1)
        return Dev::failure(415, u"The certificate must be a JPEG or PNG picture"_s);
    QString scope = toolsFormText(parts, "cleaningScope"_L1).trimmed();
    if (scope.isEmpty())
        scope = u"full_truck"_s;
    if (scope.size() > 80)
        return Dev::failure(400, u"Unknown cleaning scope"_s);
    const QString url = DriverAccountStore::storeFile(seed, *target.account, u"cleaning-cert"_s, picture->data, kind);
    writeToolsFields(seed, target.place, orderId, {{u"cleaning_certificate_url"_s, url}, {u"cleaning_scope"_s, scope}});
    return Dev::success({{u"message"_s, u"Certificate uploaded"_s}, {u"certificateUrl"_s, url}, {u"cleaningScope"_s, scope}});
}

FakeResponse reportIssue(const FakeRequest &request, DevSeed &seed)
{
    const QJsonObject body = request.jsonObject();
    const QString orderId = Dev::idText(body.value("orderId"_L1));
    const ToolsTarget target = toolsTarget(request, seed, Dev::idText(body.value("driverId"_L1)), orderId);
    if (!target.account)
        return target.refusal;
    const QString type = body.value("issueType"_L1).toString().trimmed();
    if (type.isEmpty() || type.size() > 120)
        return Dev::failure(400, u"issueType is required"_s);
    seed.collection(u"driverIssueReports"_s)
        .append(QJsonObject{{u"orderId"_s, orderId},
                            {u"driverId"_s, Dev::accountIdText(*target.account)},
                            {u"issueType"_s, type},
                            {u"issueDescription"_s, body.value("issueDescription"_L1).toString().left(500)},
                            {u"reportedAt"_s, Dev::isoUtc(QDateTime::currentDateTimeUtc())}});
    writeToolsFields(seed, target.place, orderId, {{u"has_issue"_s, 1}});
    return Dev::success({{u"message"_s, u"Issue reported"_s}});
}

// A coordinate within `limit` degrees, or null; nothing for anything else.
std::optional<QJsonValue> toolsCoordinate(const QJsonValue &value, double limit)
{
    if (value.isNull() || value.isUndefined())
        return QJsonValue(QJsonValue::Null);
    if (!value.isDouble() || !std::isfinite(value.toDouble()) || std::abs(value.toDouble()) > limit)
        return std::nullopt;
    return value;
}

FakeResponse truckAccident(const FakeRequest &request, DevSeed &seed)
{
    const QJsonObject body = request.jsonObject();
    const QString orderId = Dev::idText(body.value("orderId"_L1));
    const ToolsTarget target = toolsTarget(request, seed, Dev::idText(body.value("driverId"_L1)), orderId);
    if (!target.account)
        return target.refusal;
    const std::optional<QJsonValue> latitude = toolsCoordinate(body.value("latitude"_L1), 90);
    const std::optional<QJsonValue> longitude = toolsCoordinate(body.value("longitude"_L1), 180);
    if (!latitude || !longitude || latitude->isNull() != longitude->isNull())
        return Dev::failure(400, u"latitude and longitude must be numbers or both null"_s);
    seed.collection(u"driverAccidentReports"_s)
        .append(QJsonObject{{u"orderId"_s, orderId},
                            {u"driverId"_s, Dev::accountIdText(*target.account)},
                            {u"latitude"_s, *latitude},
                            {u"longitude"_s, *longitude},
                            {u"reportedAt"_s, Dev::isoUtc(QDateTime::currentDateTimeUtc())}});
    // The order goes back to the others, picked up where the truck stands.
    QJsonObject released{{u"has_issue"_s, 1}};
    if (!latitude->isNull()) {
        released.insert(u"pickup_lat"_s, *latitude);
        released.insert(u"pickup_lng"_s, *longitude);
    }
    writeToolsFields(seed, target.place, orderId, released);
    QJsonArray &orders = seed.collection(target.place.collection);
    QJsonObject order = orders.at(target.place.index).toObject();
    order.insert(u"driver_id"_s, QJsonValue(QJsonValue::Null));
    orders.replace(target.place.index, order);
    return Dev::success({{u"message"_s, u"Accident reported"_s}}, 201);
}

const DevRouteGroup driverOrderTools(u"driver_order_tools"_s, [] {
    return QList<DevRoute>{
        {"POST", u"/api/rovento/cleaning-certificate/upload"_s, uploadCleaningCertificate},
        {"POST", u"/api/rovento/report-issue"_s, reportIssue},
        {"POST", u"/api/rovento/truck-accident"_s, truckAccident},
    };
});

} // namespace
