#include "modules/rovento/records/driver_group_record.h"

#include "core/json/json_fields.h"
#include "modules/rovento/records/record_lists.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

DriverGroupRecord DriverGroupRecord::fromJson(const QJsonObject &object)
{
    DriverGroupRecord record;
    record.groupId = Json::text(object, {u"groupId"}).value_or(QString());
    record.name = Json::text(object, {u"name"}).value_or(QString());
    record.memberCount = qMax<qint64>(0, Json::asCount(object.value("memberCount"_L1)).value_or(0));
    const QJsonValue host = object.value("isHost"_L1);
    record.isHost = host == QJsonValue(true) || (host.isDouble() && host.toDouble() == 1.0);
    record.lastMessage = Json::text(object, {u"lastMessage"});
    record.lastMessageTime = Json::string(object, {u"lastMessageTime"}).value_or(QString());
    record.updatedAt = Json::string(object, {u"updated_at"}).value_or(QString());
    return record;
}

std::optional<QList<DriverGroupRecord>> DriverGroupRecord::listFromJson(const QJsonValue &array)
{
    return RoventoRecords::objectListOf<DriverGroupRecord>(array);
}
