/*
 * Copies a user object into plain fields, accepting several spellings of most keys; userOfReply
 * digs that object out of a look-up reply, and fromJson reads the object it is given.
 */
#include "shared/messages/chat_partner_record.h"

#include "core/json/json_fields.h"

using namespace Qt::Literals::StringLiterals;

ChatPartnerRecord ChatPartnerRecord::fromJson(const QJsonObject &object)
{
    ChatPartnerRecord record;
    // Text fields fall back to an empty string, so an absent name and one sent empty look the same
    // afterwards.
    record.profileImage =
        Json::text(object, {u"profileImage", u"profile_image", u"profilePicture", u"profilePic"}).value_or(QString());
    record.firstName = Json::text(object, {u"firstName", u"first_name", u"firstname"}).value_or(QString());
    record.lastName = Json::text(object, {u"lastName", u"last_name", u"lastname"}).value_or(QString());
    record.username = Json::text(object, {u"username"}).value_or(QString());
    record.userId = Json::text(object, {u"user_id", u"userId"}).value_or(QString());
    record.ravevidiName = Json::text(object, {u"ravevidiName", u"ravevidi_name", u"ravevidi_company"}).value_or(QString());
    const QJsonValue business = object.value("isRavevidi"_L1);
    // Comparing with true matches only a JSON boolean, so a numeric 1 needs the second test.
    record.isRavevidi = business == QJsonValue(true) || Json::asCount(business) == 1;
    return record;
}

QJsonObject ChatPartnerRecord::userOfReply(const QJsonObject &reply)
{
    return Json::object(reply, {u"data", u"user"}).value_or(QJsonObject());
}
