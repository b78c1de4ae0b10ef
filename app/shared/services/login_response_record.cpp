/*
 * Turns a sign-in answer into typed fields by looking up each key on its own, so one missing field
 * does not stop the rest. The user part stays raw JSON in the response record and is typed
 * separately by LoginUserRecord.
 */
#include "shared/services/login_response_record.h"

#include "core/json/json_fields.h"

LoginUserRecord LoginUserRecord::fromJson(const QJsonObject &json)
{
    LoginUserRecord user;
    // Read with the lookup that also takes integers, so 42 and "42" both become the text 42.
    user.id = Json::text(json, {u"id"}).value_or(QString());
    user.username = Json::string(json, {u"username"}).value_or(QString());
    user.email = Json::string(json, {u"email"}).value_or(QString());
    user.name = Json::string(json, {u"name"}).value_or(QString());
    user.companyName = Json::string(json, {u"companyName"}).value_or(QString());
    user.phone = Json::string(json, {u"phone"}).value_or(QString());
    return user;
}

LoginResponseRecord LoginResponseRecord::fromJson(const QJsonObject &json)
{
    LoginResponseRecord record;
    record.user = Json::object(json, {u"user"});
    record.token = Json::string(json, {u"token"});
    record.refreshToken = Json::string(json, {u"refreshToken"});
    record.message = Json::string(json, {u"message"});
    // Left without a default, so an absent flag stays distinct from an explicit false.
    record.requiresTwoFA = Json::boolean(json, {u"requiresTwoFA"});
    record.step = Json::string(json, {u"step"});
    // Kept as it arrived: the second-factor check sends it back unchanged.
    if (const auto id = Json::value(json, {u"userId"}); id && Json::asText(*id))
        record.userId = *id;
    record.requiresEmailVerification = Json::boolean(json, {u"requiresEmailVerification"});
    return record;
}
