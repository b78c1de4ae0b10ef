// The driver's account data as the account page and every sheet opened from it read it: one map
// of text keys, mostly lower camel case. It is built from the driver's profile
// (`DriverProfileRecord`, the `user` of `GET /api/rovento/profile/{username}`), from the
// account page's fallback when the profile cannot be had, or taken whole from the `data` of
// `GET /api/driver/user-data/{id}` (then its keys are the backend's). Every reader takes a
// missing key or a value of another type as its default, never as a crash.
//
// The page and its sheets share one object (`DriverAccountData`): an entry one of them writes is
// seen by all at their next redraw. When the page replaces the data whole it makes a new object;
// a sheet still open keeps the one it was given.
//
// Figures merged from later answers (earnings, delivery statistics) overwrite an entry only with
// a value the answer holds: a missing figure keeps what the map has.
#pragma once

#include "core/json/json_fields.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <memory>
#include <optional>

class DriverAccountDataRecord {
public:
    DriverAccountDataRecord() = default;
    explicit DriverAccountDataRecord(QJsonObject values) : m_values(std::move(values)) {}

    // The map of a profile: `id`, `userId`, `username`, `firstName`, `lastName`, `email`,
    // `phone`, `dateOfBirth`, `profile_image`, `profileImage`, `address`, `vehicle`,
    // `bankDetails`, `verification`, `stats`, `pendingPayout`, `totalEarnings`,
    // `totalDeliveries`, `totalAccepted`, `totalDistance`, `created_at`. `requestIdentity` is
    // the name the profile was asked for (the user name when the profile has none);
    // `pendingLabel` the verification status shown when the profile has none.
    static DriverAccountDataRecord fromProfile(const QJsonObject &user, const QString &requestIdentity,
                                               const QString &pendingLabel);
    // The map shown when no profile could be had: the session's name (else `driverLabel`) and
    // e-mail, zero figures, and no id of any kind, so nothing is ever sent for a placeholder.
    static DriverAccountDataRecord fallback(const std::optional<QString> &sessionName,
                                            const std::optional<QString> &sessionEmail, const QString &driverLabel,
                                            const QString &pendingLabel);

    const QJsonObject &json() const { return m_values; }
    // Undefined when absent.
    QJsonValue value(QStringView key) const { return m_values.value(key); }
    // Present with a value (null counts as absent).
    bool has(QStringView key) const;
    // The value as text (numbers and booleans written out); nothing for absent, null, maps, lists.
    std::optional<QString> text(QStringView key) const;
    QString textOr(QStringView key, const QString &fallback = QString()) const;
    // The first of `keys` whose text is not blank.
    std::optional<QString> firstText(Json::Names keys) const;
    // A map entry; the empty map when absent or of another kind.
    QJsonObject map(QStringView key) const;
    // A figure (number, or text holding one); 0 when absent or unreadable.
    double number(QStringView key) const;

    // The name the profile summary shows: `fullName` when present, else `firstName` (else
    // "Driver") and `lastName`, trimmed.
    QString displayName() const;
    // The avatar's picture reference: `profileImage`, else `profile_image`, `profilePicture`,
    // `profilePic` (data taken whole from the user-data answer carries any of them).
    QString avatarReference() const;
    // Whose data a reload after a photo change asks for: `userId`, else `username`, else `email`.
    std::optional<QString> reloadIdentity() const;
    // The value of `key` of the address map, as text; nothing when absent (the rows then read
    // "N/A"; an empty text stays empty).
    std::optional<QString> addressText(QStringView key) const;

    void insert(const QString &key, const QJsonValue &value) { m_values.insert(key, value); }
    void remove(const QString &key) { m_values.remove(key); }

    // Figures of an earnings answer (`summary`, `balance`): false, with nothing changed, when
    // either is present but no map.
    bool mergeEarnings(const QJsonObject &answer);
    // Figures of a delivery-statistics answer (`data`, and at its top `groupAggregation` and
    // `redirectedToHost`): false, with nothing changed, when `data` is no map.
    bool mergeDeliveryStats(const QJsonObject &answer);

    bool operator==(const DriverAccountDataRecord &other) const { return m_values == other.m_values; }

private:
    QJsonObject m_values;
};

// The one map the page and its open sheets share; null while the page has none.
using DriverAccountData = std::shared_ptr<DriverAccountDataRecord>;
