// One group of the driver as `GET /api/rovento-groups/user/{userId}` lists it. Its chat id (for
// pins, deletions and `new_group_to_open`) is its `groupId` as sent.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

struct DriverGroupRecord {
    QString groupId;                        // "" when missing
    QString name;
    qint64 memberCount = 0;
    bool isHost = false;                    // true or 1
    std::optional<QString> lastMessage;
    QString lastMessageTime;                // `lastMessageTime`, as sent
    QString updatedAt;                      // `updated_at`, as sent

    static DriverGroupRecord fromJson(const QJsonObject &object);
    // Nothing unless `array` is an array of objects.
    static std::optional<QList<DriverGroupRecord>> listFromJson(const QJsonValue &array);

    const QString &chatId() const { return groupId; }

    bool operator==(const DriverGroupRecord &) const = default;
};
