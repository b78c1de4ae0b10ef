// One group of the driver as `GET /api/rovento-groups/user/{userId}` lists it, and as the create
// sheet sends it. Its chat id (for pins, deletions and `new_group_to_open`) is its `groupId` as
// sent.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

struct DriverGroupMember {
    QString userId;                         // as text; "" when missing
    std::optional<QString> userName;
    std::optional<QString> joinedAt;        // as sent
    bool isHost = false;

    static DriverGroupMember fromJson(const QJsonObject &object);
    bool operator==(const DriverGroupMember &) const = default;
};

struct DriverGroupRecord {
    QString groupId;                        // "" when missing
    QString name;
    qint64 memberCount = 0;
    bool isHost = false;                    // true or 1
    std::optional<QString> lastMessage;
    QString lastMessageTime;                // `lastMessageTime`, as sent
    QString updatedAt;                      // `updated_at`, as sent
    // What the account page's card, chat and settings read beside the above.
    std::optional<QString> nameIfSent;      // `name` when it is a text
    std::optional<qint64> memberCountIfSent;
    std::optional<QString> joinCode;
    std::optional<QString> groupImage;      // stored path; none when absent, null or blank
    QList<DriverGroupMember> members;       // the objects of `members`, in order

    static DriverGroupRecord fromJson(const QJsonObject &object);
    // Nothing unless `array` is an array of objects.
    static std::optional<QList<DriverGroupRecord>> listFromJson(const QJsonValue &array);

    // The one reader of a group id: the first of `names` that holds a text or a whole number,
    // as text; nothing when none does (blank text counts as none).
    static std::optional<QString> idOf(const QJsonObject &object, std::initializer_list<QStringView> names);
    // The id a leave names: `group_id`, else `groupId`, else `id`.
    static std::optional<QString> leaveIdOf(const QJsonObject &object);

    const QString &chatId() const { return groupId; }

    bool operator==(const DriverGroupRecord &) const = default;
};
