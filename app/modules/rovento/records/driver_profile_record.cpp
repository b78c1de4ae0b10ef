/*
 * Reads user records out of two kinds of JSON answer, a single profile and a user list, and looks
 * one up by email. The static readers check the JSON kinds and wrap each object whole; the field
 * accessors then read from that kept map when asked. Entries that are not objects are dropped
 * here, so a list can be shorter than the one that arrived.
 */
#include "modules/rovento/records/driver_profile_record.h"

#include "core/json/json_fields.h"

#include <QJsonArray>

std::optional<QString> DriverProfileRecord::username() const
{
    return Json::text(m_fields, {u"username"});
}

std::optional<QString> DriverProfileRecord::email() const
{
    return Json::text(m_fields, {u"email"});
}

QString DriverProfileRecord::profileImage() const
{
    return Json::text(m_fields, {u"profile_image"}).value_or(QString());
}

DriverUserOfReply DriverProfileRecord::userFromReply(const QJsonObject &reply)
{
    const QJsonValue user = reply.value(QLatin1String("user"));
    // The default result has `wellTyped` true and no user, which keeps an absent user apart from a
    // malformed one such as `"user": 5`.
    if (user.isUndefined() || user.isNull())
        return {};
    if (!user.isObject())
        return {false, std::nullopt};
    return {true, DriverProfileRecord(user.toObject())};
}

QList<DriverProfileRecord> DriverProfileRecord::listFromReply(const QJsonObject &reply)
{
    QJsonArray entries;
    // The kind decides, not the content: an empty `data` list is still taken, and `users` is then
    // not looked at.
    if (const QJsonValue data = reply.value(QLatin1String("data")); data.isArray())
        entries = data.toArray();
    else if (const QJsonValue users = reply.value(QLatin1String("users")); users.isArray())
        entries = users.toArray();
    QList<DriverProfileRecord> list;
    list.reserve(entries.size());
    for (const QJsonValue &entry : std::as_const(entries)) {
        if (entry.isObject())
            list.append(DriverProfileRecord(entry.toObject()));
    }
    return list;
}

std::optional<DriverProfileRecord> DriverProfileRecord::findByEmail(const QList<DriverProfileRecord> &users,
                                                                    const QString &email)
{
    // A user without an email compares as empty text below, so an empty search would otherwise
    // match the first such user.
    if (email.isEmpty())
        return std::nullopt;
    const QString wanted = email.toLower();
    for (const DriverProfileRecord &user : users) {
        if (user.email().value_or(QString()).toLower() == wanted)
            return user;
    }
    return std::nullopt;
}
