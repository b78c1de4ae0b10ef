// A chat partner as the driver table's user record gives them (`data`, or `user`, of
// `GET /api/driver/user-data/{name}`): picture, names and whether the user is a business.
#pragma once

#include <QJsonObject>
#include <QString>

struct ChatPartnerRecord {
    QString profileImage;   // `profileImage`, `profile_image`, `profilePicture`, `profilePic`
    QString firstName;      // `firstName`, `first_name`, `firstname`
    QString lastName;       // `lastName`, `last_name`, `lastname`
    QString username;
    QString userId;         // `user_id`, `userId`
    QString ravevidiName;   // `ravevidiName`, `ravevidi_name`, `ravevidi_company`
    bool isRavevidi = false;   // 1 or true

    static ChatPartnerRecord fromJson(const QJsonObject &object);
    // The user object of a look-up reply: `data`, else `user`; empty when neither is an object.
    static QJsonObject userOfReply(const QJsonObject &reply);
};
