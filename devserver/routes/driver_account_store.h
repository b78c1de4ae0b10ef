// The drivers' account data, kept in one place for every route that reads or changes it: the
// seed's `driverAccounts` object, by account id, each entry with
//   `profile`   the profile's own fields, in the backend's lower snake case (`first_name`,
//               `street`, `street_number`, `zip_code`, `date_of_birth`, `profile_image`, the
//               four document addresses `front_id_image_url` ...), written over the account and
//               over the dashboard's profile details;
//   `earnings`  the answer of the earnings route (`summary`, `balance`);
//   `reviews`   the driver's reviews, each written `daysAgo` days before the request;
//   `averageRating`, `nextPayoutDate`.
// Files the drivers send (photos, documents) are kept in `driverFiles` by a name the server
// makes; a name the client sends never becomes a path.
//
// The profile, the user data and the sidebar all read `fullProfileOf`, so a change stored here
// shows on every one of them.
#pragma once

#include "dev_routes.h"
#include "dev_seed.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QString>
#include <optional>

namespace DriverAccountStore {

inline QJsonObject entryOf(const DevSeed &seed, const QJsonObject &account)
{
    return seed.object(QStringLiteral("driverAccounts")).value(Dev::accountIdText(account)).toObject();
}

inline void storeEntry(DevSeed &seed, const QJsonObject &account, const QJsonObject &entry)
{
    seed.objectRef(QStringLiteral("driverAccounts")).insert(Dev::accountIdText(account), entry);
}

// The stored profile fields of the driver (lower snake case).
inline QJsonObject profileFieldsOf(const DevSeed &seed, const QJsonObject &account)
{
    return entryOf(seed, account).value(QLatin1String("profile")).toObject();
}

// Puts each of `fields` over the stored profile; a null value clears that field.
inline void updateProfileFields(DevSeed &seed, const QJsonObject &account, const QJsonObject &fields)
{
    QJsonObject entry = entryOf(seed, account);
    QJsonObject profile = entry.value(QLatin1String("profile")).toObject();
    for (auto it = fields.begin(); it != fields.end(); ++it)
        profile.insert(it.key(), it.value());
    entry.insert(QStringLiteral("profile"), profile);
    storeEntry(seed, account, entry);
}

// The profile photo's address; empty removes the photo.
inline void setProfileImage(DevSeed &seed, const QJsonObject &account, const QString &address)
{
    updateProfileFields(seed, account, QJsonObject{{QStringLiteral("profile_image"), address}});
}

// The driver's profile as the backend gives it: the account without its secrets, the dashboard's
// profile details (`driverHomes`), then the stored profile fields over both.
inline QJsonObject fullProfileOf(const DevSeed &seed, const QJsonObject &account)
{
    QJsonObject user = DevSeed::publicAccount(account);
    user.remove(QStringLiteral("emailVerified"));
    const QJsonObject details = seed.object(QStringLiteral("driverHomes"))
                                    .value(Dev::accountIdText(account))
                                    .toObject()
                                    .value(QLatin1String("profile"))
                                    .toObject();
    for (auto it = details.begin(); it != details.end(); ++it)
        user.insert(it.key(), it.value());
    const QJsonObject stored = profileFieldsOf(seed, account);
    for (auto it = stored.begin(); it != stored.end(); ++it)
        user.insert(it.key(), it.value());
    if (!user.contains(QLatin1String("profile_image")) || user.value(QLatin1String("profile_image")).isNull())
        user.insert(QStringLiteral("profile_image"), QString());
    return user;
}

// The driver's user data as `GET /api/driver/user-data/{id}` gives it to the driver: the
// profile's fields under the backend's lower camel case names, with the address as one map.
inline QJsonObject userDataOf(const DevSeed &seed, const QJsonObject &account)
{
    const QJsonObject profile = fullProfileOf(seed, account);
    const QJsonObject entry = entryOf(seed, account);
    const auto text = [&](const char *key) { return profile.value(QLatin1String(key)).toString(); };
    const QString first = text("first_name");
    const QString last = text("last_name");
    QJsonObject data{
        {QStringLiteral("id"), profile.value(QLatin1String("id"))},
        {QStringLiteral("user_id"), profile.value(QLatin1String("id"))},
        {QStringLiteral("userId"), text("username")},
        {QStringLiteral("username"), text("username")},
        {QStringLiteral("firstName"), first},
        {QStringLiteral("lastName"), last},
        {QStringLiteral("fullName"), (first + QLatin1Char(' ') + last).trimmed()},
        {QStringLiteral("email"), text("email")},
        {QStringLiteral("phone"), text("phone")},
        {QStringLiteral("dateOfBirth"), text("date_of_birth")},
        {QStringLiteral("profileImage"), text("profile_image")},
        {QStringLiteral("profile_image"), text("profile_image")},
        {QStringLiteral("address"), QJsonObject{{QStringLiteral("street"), text("street")},
                                                {QStringLiteral("streetNumber"), text("street_number")},
                                                {QStringLiteral("city"), text("city")},
                                                {QStringLiteral("zipCode"), text("zip_code")},
                                                {QStringLiteral("country"), text("country")}}},
        {QStringLiteral("verificationStatus"), text("verification_status")},
        {QStringLiteral("created_at"), text("created_at")},
        {QStringLiteral("iban"), text("iban")},
        {QStringLiteral("swiftBic"), text("swift_bic")},
        {QStringLiteral("accountHolderName"), text("account_holder_name")},
        {QStringLiteral("bankType"), text("bank_type")},
    };
    for (const char *key : {"front_id_image_url", "back_id_image_url", "license_front_image_url", "license_back_image_url"}) {
        const QJsonValue address = profile.value(QLatin1String(key));
        data.insert(QLatin1String(key), address.isString() && !address.toString().isEmpty() ? address : QJsonValue());
    }
    if (entry.contains(QLatin1String("nextPayoutDate")))
        data.insert(QStringLiteral("nextPayoutDate"), entry.value(QLatin1String("nextPayoutDate")));
    return data;
}

// What a sent file holds, by its first bytes: "jpeg", "png" or "pdf"; empty for anything else.
inline QString contentKindOf(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("jpeg");
    if (bytes.startsWith("\x89PNG\r\n\x1A\n"))
        return QStringLiteral("png");
    if (bytes.startsWith("%PDF-"))
        return QStringLiteral("pdf");
    return {};
}

inline QByteArray contentTypeOf(const QString &kind)
{
    if (kind == QLatin1String("pdf"))
        return "application/pdf";
    return "image/" + kind.toLatin1();
}

// Keeps `bytes` (of the content kind `kind`) under a name of the server's own and gives the
// address it is served at. The address is served without a token (pictures are fetched that
// way), so it is what keeps a driver's papers to those the driver gave it: its end is 128
// random bits, never a count another driver could walk.
inline QString storeFile(DevSeed &seed, const QJsonObject &account, const QString &purpose, const QByteArray &bytes,
                         const QString &kind)
{
    QJsonObject &files = seed.objectRef(QStringLiteral("driverFiles"));
    quint32 random[4];
    QRandomGenerator::system()->fillRange(random);
    const QString unguessable = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(random), sizeof random).toHex());
    const QString name = Dev::accountIdText(account) + QLatin1Char('-') + purpose + QLatin1Char('-') + unguessable
        + QLatin1Char('.') + (kind == QLatin1String("jpeg") ? QStringLiteral("jpg") : kind);
    files.insert(name, QString::fromLatin1(bytes.toBase64()));
    return QStringLiteral("/uploads/driver-files/") + name;
}

// A kept file's bytes; nothing when there is no file of that name.
inline std::optional<QByteArray> fileBytes(const DevSeed &seed, const QString &name)
{
    const QJsonValue stored = seed.object(QStringLiteral("driverFiles")).value(name);
    if (!stored.isString())
        return std::nullopt;
    return QByteArray::fromBase64(stored.toString().toLatin1());
}

} // namespace DriverAccountStore
