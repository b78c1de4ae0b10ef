/*
 * Normalises the group and member maps of a backend answer and derives texts and decisions from
 * them. Role decisions go through normalizeGroupRole(), so headline, badge and admin test agree on
 * the same three values. membersOf() checks an answer and passes its entries through
 * normalizeGroupMember(); such a list suits transferCandidates(), which leaves out the merchant by
 * isSelfMember(), and membersSummary(). The functions keep no state and leave their callers'
 * objects unchanged.
 */
#include "modules/ravevidi/records/ravevidi_group_record.h"

#include "core/json/json_fields.h"

#include <QJsonArray>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace RavevidiGroups {

QString normalizeGroupRole(const QJsonValue &role)
{
    // A role without a text form becomes empty text and falls through to "member", so an unknown
    // role never counts as admin. " Owner " becomes "owner" here and gives "admin".
    const QString text = Json::asText(role).value_or(QString()).trimmed().toLower();
    if (text == "owner"_L1 || text == "admin"_L1)
        return u"admin"_s;
    if (text == "operator"_L1)
        return u"operator"_s;
    return u"member"_s;
}

bool isGroupAdminRole(const QJsonValue &role)
{
    return normalizeGroupRole(role) == "admin"_L1;
}

QJsonObject normalizeGroupPayload(QJsonObject group)
{
    // insert() replaces an existing `role` and adds a missing one as "member"; the by-value
    // parameter keeps the caller's object as it was.
    group.insert(u"role"_s, normalizeGroupRole(group.value("role"_L1)));
    return group;
}

bool isCurrentGroupAdmin(const std::optional<QJsonObject> &group)
{
    return group && isGroupAdminRole(group->value("role"_L1));
}

QString groupRoleHeadline(const QJsonValue &role)
{
    const QString normal = normalizeGroupRole(role);
    if (normal == "admin"_L1)
        return u"Group Admin"_s;
    if (normal == "operator"_L1)
        return u"Group Operator"_s;
    return u"Group Member"_s;
}

QString groupRoleBadge(const QJsonValue &role)
{
    return normalizeGroupRole(role).toUpper();
}

std::optional<QString> groupId(const std::optional<QJsonObject> &group)
{
    if (!group)
        return std::nullopt;
    const std::optional<QString> id = Json::text(*group, {u"id"});
    // A blank id counts as none, so a caller that gets a value has non-empty text.
    if (!id || id->trimmed().isEmpty())
        return std::nullopt;
    return id->trimmed();
}

QString groupName(const QJsonObject &group)
{
    return Json::text(group, {u"name"}).value_or(QString());
}

QString groupCode(const QJsonObject &group)
{
    return Json::text(group, {u"code"}).value_or(QString());
}

qint64 memberCount(const QJsonObject &group)
{
    return Json::asCount(group.value("memberCount"_L1)).value_or(0);
}

QString groupText(const QJsonObject &group, QStringView key)
{
    return Json::text(group, {key}).value_or(QString()).trimmed();
}

namespace {

// The value's text, trimmed; empty for anything without a text form.
QString trimmedText(const QJsonValue &value)
{
    return Json::asText(value).value_or(QString()).trimmed();
}

} // namespace

QJsonObject normalizeGroupMember(const QJsonObject &member)
{
    QJsonObject normal = member;
    normal.insert(u"role"_s, normalizeGroupRole(member.value("role"_L1)));

    QStringList parts;
    // Blank parts are dropped before joining, so "Ann" with an empty last name gives "Ann" without
    // a trailing space.
    for (QLatin1StringView key : {"firstname"_L1, "lastname"_L1}) {
        const QString part = trimmedText(member.value(key));
        if (!part.isEmpty())
            parts << part;
    }
    const QString full = parts.join(u' ');
    const QString handleText = Json::text(member, {u"username", u"userId"}).value_or(QString()).trimmed();
    if (!full.isEmpty())
        normal.insert(u"name"_s, full);
    else if (!trimmedText(member.value("name"_L1)).isEmpty())
        normal.insert(u"name"_s, member.value("name"_L1));   // kept as received
    else
        normal.insert(u"name"_s, handleText);

    // Both picture keys are written even when neither was received, so a reader finds an empty
    // text and not a missing key.
    const QString picture = Json::text(member, {u"profilePic", u"profileImage"}).value_or(QString());
    normal.insert(u"profilePic"_s, picture);
    normal.insert(u"profileImage"_s, picture);
    normal.insert(u"username"_s, handleText);
    return normal;
}

std::optional<QList<QJsonObject>> membersOf(const QJsonObject &answer)
{
    const QJsonValue success = answer.value("success"_L1);
    // The comparison covers the type too: a `success` of 1 or "true" refuses the answer, while a
    // missing one passes.
    if ((!success.isUndefined() && success != QJsonValue(true)) || !answer.value("members"_L1).isArray())
        return std::nullopt;
    QList<QJsonObject> members;
    for (const QJsonValue &entry : answer.value("members"_L1).toArray()) {
        if (!entry.isObject())
            return std::nullopt;
        members << normalizeGroupMember(entry.toObject());
    }
    return members;
}

QString formatUsernameHandle(const QJsonValue &value)
{
    const QString text = trimmedText(value);
    if (text.isEmpty() || text.startsWith(u'@'))
        return text;
    return u'@' + text;
}

namespace {

QString bareName(QString name)
{
    // Trimming comes first so that a blank before the "@" does not hide it: " @@ann" gives "ann".
    name = name.trimmed();
    while (name.startsWith(u'@'))
        name.remove(0, 1);
    return name;
}

} // namespace

bool isSelfMember(const QJsonObject &member, const MerchantIdentity &me)
{
    const QString myId = me.userId.trimmed();
    // Without the empty test, an unknown merchant id would equal the missing `userId` of a member,
    // since both come out as empty text.
    if (!myId.isEmpty() && trimmedText(member.value("userId"_L1)) == myId)
        return true;
    const QString myName = bareName(me.username);
    const QString theirName = bareName(Json::string(member, {u"username"}).value_or(QString()));
    // The names need the same guard: two empty ones would compare equal and make a nameless member
    // the merchant.
    return !myName.isEmpty() && theirName.compare(myName, Qt::CaseInsensitive) == 0;
}

QList<QJsonObject> transferCandidates(const QList<QJsonObject> &members, const MerchantIdentity &me)
{
    QList<QJsonObject> candidates;
    for (const QJsonObject &member : members) {
        if (!isSelfMember(member, me) && !trimmedText(member.value("userId"_L1)).isEmpty())
            candidates << member;
    }
    return candidates;
}

QString membersSummary(const QList<QJsonObject> &members)
{
    QStringList labels;
    for (const QJsonObject &member : members.mid(0, 3)) {
        QString label = formatUsernameHandle(Json::value(member, {u"username", u"userId"}).value_or(QJsonValue()));
        if (label.isEmpty())
            label = Json::text(member, {u"name", u"userId"}).value_or(QString()).trimmed();
        if (!label.isEmpty())
            labels << label;
    }
    if (labels.isEmpty())
        return {};
    QString summary = labels.join(u", "_s);
    // The rest is counted from the members, not the labels: 5 members end in " and 2 more" even
    // when one of the first three gave no label.
    if (members.size() > 3)
        summary += u" and "_s + QString::number(members.size() - 3) + u" more"_s;
    return summary;
}

} // namespace RavevidiGroups
