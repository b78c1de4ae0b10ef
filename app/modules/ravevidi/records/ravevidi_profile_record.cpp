#include "modules/ravevidi/records/ravevidi_profile_record.h"

#include "shared/json/json_value.h"

using namespace Qt::Literals::StringLiterals;

RavevidiProfileRecord RavevidiProfileRecord::fromJson(const QJsonObject &object)
{
    RavevidiProfileRecord record;
    record.userName = Json::text(object.value("userName"_L1));
    if (const QJsonValue name = object.value("ravevidiName"_L1); name.isString() && !name.toString().isEmpty())
        record.ravevidiName = name.toString();
    record.profilePic = Json::text(object.value("profilePic"_L1)).value_or(QString());
    record.ravevidiLogo = Json::text(object.value("ravevidiLogo"_L1)).value_or(QString());
    const QJsonValue business = object.value("isRavevidi"_L1);
    record.isRavevidi = business.isBool() ? business.toBool() : Json::count(business) == 1;
    record.firstName = Json::text(object.value("firstName"_L1)).value_or(QString());
    record.lastName = Json::text(object.value("lastName"_L1)).value_or(QString());
    return record;
}
