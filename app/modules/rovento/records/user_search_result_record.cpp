/*
 * Builds directory users from search answers that spell their keys in several ways, and derives
 * the texts shown for them. Parsing fills in fallbacks once, so the label methods work on the
 * finished fields alone. The title falls back from business name to user name to the label of the
 * kind.
 */
#include "modules/rovento/records/user_search_result_record.h"

#include "core/json/json_fields.h"
#include "shared/services/app_localizations.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

UserSearchResultRecord UserSearchResultRecord::fromJson(const QJsonObject &object)
{
    UserSearchResultRecord record;
    record.id = Json::text(object, {u"user_id", u"username", u"id"}).value_or(QString());
    // The id must be read before this line because it stands in for a missing user name: with only
    // `id` "17", the title becomes "@17".
    record.username = Json::text(object, {u"username"}).value_or(record.id);
    record.ravevidiName = Json::text(object, {u"ravevidi_name", u"ravevidiName"});
    if (const std::optional<QString> kind = Json::text(object, {u"user_type"}))
        record.userType = *kind;
    record.picture = Json::text(object, {u"profile_picture", u"profilePicture", u"profile_image", u"profileImage",
                                         u"ravevidiLogo"})
                         .value_or(QString());
    return record;
}

QList<UserSearchResultRecord> UserSearchResultRecord::listFromJson(const QJsonValue &array)
{
    QList<UserSearchResultRecord> records;
    // A value that is no array gives an empty list here, the same result as a search without
    // matches.
    for (const QJsonValue &item : array.toArray()) {
        if (item.isObject())
            records.append(fromJson(item.toObject()));
    }
    return records;
}

QString UserSearchResultRecord::kindLabel() const
{
    if (userType == "ravevidi"_L1)
        return localizedText(u"sellerLabel", u"Seller"_s);
    if (userType == "rovento"_L1)
        return localizedText(u"driverLabel", u"Driver"_s);
    return localizedText(u"buyerLabel", u"Buyer"_s);
}

QString UserSearchResultRecord::displayName() const
{
    // A merchant without a business name falls through to the user name.
    if (userType == "ravevidi"_L1 && ravevidiName && !ravevidiName->isEmpty())
        return *ravevidiName;
    if (!username.isEmpty())
        return u'@' + username;
    return kindLabel();
}
