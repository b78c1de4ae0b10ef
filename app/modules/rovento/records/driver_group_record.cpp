/*
 * Reads groups and their members out of JSON. Each group reads its own member objects, and both
 * kinds take their ids through idOf and their host flag through one shared test, so a group and a
 * member judge these alike. Missing or odd values become defaults instead of failing the group.
 */
#include "modules/rovento/records/driver_group_record.h"

#include "core/json/json_fields.h"
#include "modules/rovento/records/record_lists.h"

#include <QJsonArray>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

bool driverGroupFlag(const QJsonValue &value)
{
    // The text "true" or the number 2 does not count as set.
    return value == QJsonValue(true) || (value.isDouble() && value.toDouble() == 1.0);
}

} // namespace

DriverGroupMember DriverGroupMember::fromJson(const QJsonObject &object)
{
    DriverGroupMember member;
    member.userId = DriverGroupRecord::idOf(object, {u"userId"}).value_or(QString());
    member.userName = Json::string(object, {u"userName"});
    member.joinedAt = Json::string(object, {u"joinedAt"});
    member.isHost = driverGroupFlag(object.value("isHost"_L1));
    return member;
}

std::optional<QString> DriverGroupRecord::idOf(const QJsonObject &object, std::initializer_list<QStringView> names)
{
    for (QStringView name : names) {
        const QJsonValue value = object.value(name);
        // A blank text does not end the search; the next name is tried. The text is returned
        // untrimmed, so spaces around an id stay part of it.
        if (value.isString() && !value.toString().trimmed().isEmpty())
            return value.toString();
        if (value.isDouble()) {
            // 12.0 gives "12", while 12.5 moves on to the next name.
            const double number = value.toDouble();
            // Ids are whole numbers; a fraction or an out-of-range figure is no id.
            if (number == std::floor(number) && std::abs(number) < 9007199254740992.0)
                return QString::number(qint64(number));
        }
    }
    return std::nullopt;
}

std::optional<QString> DriverGroupRecord::leaveIdOf(const QJsonObject &object)
{
    return idOf(object, {u"group_id", u"groupId", u"id"});
}

DriverGroupRecord DriverGroupRecord::fromJson(const QJsonObject &object)
{
    DriverGroupRecord record;
    record.groupId = idOf(object, {u"groupId"}).value_or(QString());
    record.nameIfSent = Json::string(object, {u"name"});
    record.name = record.nameIfSent.value_or(QString());
    record.memberCountIfSent = Json::asCount(object.value("memberCount"_L1));
    // Clamped before it is copied below, so a sent -2 reads as 0 in both fields. A missing count
    // stays missing here and is 0 only in memberCount.
    if (record.memberCountIfSent)
        record.memberCountIfSent = qMax<qint64>(0, *record.memberCountIfSent);
    record.memberCount = record.memberCountIfSent.value_or(0);
    record.isHost = driverGroupFlag(object.value("isHost"_L1));
    record.lastMessage = Json::text(object, {u"lastMessage"});
    record.lastMessageTime = Json::string(object, {u"lastMessageTime"}).value_or(QString());
    record.updatedAt = Json::string(object, {u"updated_at"}).value_or(QString());
    record.joinCode = Json::text(object, {u"joinCode"});
    if (const std::optional<QString> image = Json::string(object, {u"groupImage"}); image && !image->trimmed().isEmpty())
        record.groupImage = image;
    // A value that is no array gives an empty one, and an element that is no object is skipped, so
    // neither loses the group.
    for (const QJsonValue &member : object.value("members"_L1).toArray()) {
        if (member.isObject())
            record.members.append(DriverGroupMember::fromJson(member.toObject()));
    }
    return record;
}

std::optional<QList<DriverGroupRecord>> DriverGroupRecord::listFromJson(const QJsonValue &array)
{
    return RoventoRecords::objectListOf<DriverGroupRecord>(array);
}
