// The merchant's public business profile, as `GET /api/ravevidi/profile` answers it (the
// object itself, no envelope) and as the `data` of `GET /api/ravevidi/profile/{name}`.
#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

struct RavevidiProfileRecord {
    // `userName` in its text form; nothing when absent or null (an empty text stays empty).
    std::optional<QString> userName;
    // `ravevidiName` when it is a non-empty text.
    std::optional<QString> ravevidiName;
    // Avatar and logo references, in their text forms (empty when absent): SVG markup, a
    // "data:image" URI, an absolute address or a path on the backend.
    QString profilePic;
    QString ravevidiLogo;
    // `isRavevidi` true or 1: the profile is a business.
    bool isRavevidi = false;
    QString firstName;
    QString lastName;

    static RavevidiProfileRecord fromJson(const QJsonObject &object);
};
