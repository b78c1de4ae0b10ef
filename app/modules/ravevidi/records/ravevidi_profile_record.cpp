/*
 * Builds a profile record from a JSON object field by field, with empty text where a picture,
 * first name or last name has no text form.
 */
#include "modules/ravevidi/records/ravevidi_profile_record.h"

#include "core/json/json_fields.h"

using namespace Qt::Literals::StringLiterals;

RavevidiProfileRecord RavevidiProfileRecord::fromJson(const QJsonObject &object)
{
    RavevidiProfileRecord record;
    record.userName = Json::asText(object.value("userName"_L1));
    if (const QJsonValue name = object.value("ravevidiName"_L1); name.isString() && !name.toString().isEmpty())
        record.ravevidiName = name.toString();
    record.profilePic = Json::asText(object.value("profilePic"_L1)).value_or(QString());
    record.ravevidiLogo = Json::asText(object.value("ravevidiLogo"_L1)).value_or(QString());
    const QJsonValue business = object.value("isRavevidi"_L1);
    // A boolean is taken as it is. For other values only a count of 1 gives true: an empty
    // optional compares unequal to 1, so a missing field gives false.
    record.isRavevidi = business.isBool() ? business.toBool() : Json::asCount(business) == 1;
    record.firstName = Json::asText(object.value("firstName"_L1)).value_or(QString());
    record.lastName = Json::asText(object.value("lastName"_L1)).value_or(QString());
    return record;
}
