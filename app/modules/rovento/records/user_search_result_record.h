// One user of the platform's directory as `GET /api/search/all-users` answers it: whom the
// driver can start a chat with.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

struct UserSearchResultRecord {
    QString id;                             // `user_id`, `username`, `id`; empty when none
    QString username;                       // `username`, else the id
    std::optional<QString> ravevidiName;    // `ravevidi_name`, `ravevidiName`
    QString userType = QStringLiteral("user");   // `user_type`: "ravevidi", "rovento", else a buyer
    QString picture;                        // `profile_picture`, `profilePicture`, `profile_image`,
                                            // `profileImage`, `ravevidiLogo`

    static UserSearchResultRecord fromJson(const QJsonObject &object);
    // Every element of `array` that is an object, in order.
    static QList<UserSearchResultRecord> listFromJson(const QJsonValue &array);

    // What a result card and the chat page are titled: the business name of a merchant, else
    // "@" + the user name, else the kind's label.
    QString displayName() const;
    // "Seller", "Driver" or "Buyer", in the current language.
    QString kindLabel() const;

    bool operator==(const UserSearchResultRecord &) const = default;
};
