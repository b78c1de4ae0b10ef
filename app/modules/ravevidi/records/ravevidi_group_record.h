// The merchant's business group and its members as the account page reads them: string-keyed
// maps as the backend sends them, with the role made one of "admin", "operator" or "member" and
// a member's name, handle and picture filled in once, when the answer is read.
//
// The signed-in merchant is found in a member list by comparing like with like: a member's
// `userId` with the merchant's user id, its `username` with the merchant's user name. A user
// name is never taken for an id.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace RavevidiGroups {

// "owner" and "admin" (any case, blanks around) give "admin", "operator" gives "operator",
// everything else (a number, a missing role) "member".
QString normalizeGroupRole(const QJsonValue &role);
bool isGroupAdminRole(const QJsonValue &role);
// A copy of `group` whose `role` is normalised; every other key stays as it arrived.
QJsonObject normalizeGroupPayload(QJsonObject group);
// There is a group and the merchant is its admin.
bool isCurrentGroupAdmin(const std::optional<QJsonObject> &group);

// The fixed English texts of a role: "Group Admin" / "ADMIN", "Group Operator" / "OPERATOR",
// "Group Member" / "MEMBER".
QString groupRoleHeadline(const QJsonValue &role);
QString groupRoleBadge(const QJsonValue &role);

// The group's id as a path segment would carry it (a number or a text, as text); nothing when
// it has none.
std::optional<QString> groupId(const std::optional<QJsonObject> &group);
// `name` as text; empty when missing.
QString groupName(const QJsonObject &group);
// `code` (text or number) as text; empty when missing.
QString groupCode(const QJsonObject &group);
// `memberCount`; 0 when missing.
qint64 memberCount(const QJsonObject &group);
// A text field (`description`, `website`, `profileImage`), trimmed; empty when missing.
QString groupText(const QJsonObject &group, QStringView key);

// A member entry with `role` normalised, `name` always set (first and last name, else the
// received name, else the handle text), `username` the trimmed text of `username` (else
// `userId`), and the picture under both `profilePic` and `profileImage`. The input is unchanged.
QJsonObject normalizeGroupMember(const QJsonObject &member);
// The members of a members answer, normalised, in order: nothing when its `success` is there
// and not true, `members` is no list or an entry is no object.
std::optional<QList<QJsonObject>> membersOf(const QJsonObject &answer);

// A user name as a handle: trimmed, "@" put in front unless it has one; empty stays empty.
QString formatUsernameHandle(const QJsonValue &value);

// Who the signed-in merchant is, as far as the page knows.
struct MerchantIdentity {
    QString userId;     // the session's user id; empty when unknown
    QString username;   // the profile's user name; empty when unknown
};
// Whether `member` is the merchant: its `userId` equals the merchant's id, or its user name
// (without a leading "@", ignoring case) equals the merchant's user name.
bool isSelfMember(const QJsonObject &member, const MerchantIdentity &me);
// The members ownership can go to: every member but the merchant (whatever their role), in
// order. A member without a `userId` cannot be named as the new admin and is left out.
QList<QJsonObject> transferCandidates(const QList<QJsonObject> &members, const MerchantIdentity &me);

// The settings row's summary of the first members: up to three labels (the handle, else the
// name) joined with ", ", then " and N more" for the rest; empty when no label remains.
QString membersSummary(const QList<QJsonObject> &members);

} // namespace RavevidiGroups
