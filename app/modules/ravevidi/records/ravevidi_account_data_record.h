// The merchant's profile as the account page and every sheet opened from it read it: one map of
// text keys, built from the `user` object of `GET /api/users/profile`, each key taken from the
// first of its aliases that holds a usable value and stored as it arrived (a user id may be a
// number or a text). Later changes put single keys over it (a saved profile change, the
// follower counts); a key that was not there is added at the end.
//
// The merchant's second-factor code (`twofa`) is never kept here, whatever writes to the map:
// the sections that read the map show and send what it holds.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

// Fields of one profile change, in the order they are to be sent.
using ProfileFields = QList<QPair<QString, QJsonValue>>;
// The fields as one JSON object, written in their order.
QByteArray profileFieldsJson(const ProfileFields &fields);

class RavevidiAccountDataRecord {
public:
    RavevidiAccountDataRecord() = default;

    // The map of a usable profile: every key of `recordKeys()`, in that order; a key whose
    // aliases all miss holds null (or its default: counts 0, `isActive` true).
    static RavevidiAccountDataRecord fromProfile(const QJsonObject &user);
    // The keys a profile fills, in order.
    static const QStringList &recordKeys();
    // The first usable value of `keys` in `user`: absent, null and blank texts are skipped; any
    // other value (also false or 0) is taken unchanged, a text untrimmed. Nothing when all miss.
    static std::optional<QJsonValue> pickAny(const QJsonObject &user, std::initializer_list<QStringView> keys);
    // Keys that never enter the map.
    static bool isWithheld(QStringView key);

    // Undefined when the key is absent; null when present without a value.
    QJsonValue value(QStringView key) const { return m_values.value(key); }
    bool contains(QStringView key) const { return m_values.contains(key); }
    // The value in its text form (numbers and booleans as written, `asText`); nothing for
    // absent, null, objects and lists.
    std::optional<QString> text(QStringView key) const;
    // `text`, else the empty text.
    QString textOr(QStringView key) const { return text(key).value_or(QString()); }
    // `first`, else `second` when `first` is absent or null (an empty `first` stays).
    std::optional<QString> textEither(QStringView first, QStringView second) const;
    // The value equals the number 1 (the backend's integer flags).
    bool flagOn(QStringView key) const;
    // The value is the boolean true.
    bool isTrue(QStringView key) const;

    // Puts `value` under `key`, in place when present, else at the end. Withheld keys are
    // ignored.
    void insert(const QString &key, const QJsonValue &value);
    // A copy with every entry of `fields` put over it.
    RavevidiAccountDataRecord merged(const ProfileFields &fields) const;

    // The keys in their order.
    const QStringList &keys() const { return m_order; }
    // The map as a JSON object (for the verification checks and for sections that read
    // records as maps).
    const QJsonObject &json() const { return m_values; }

    bool operator==(const RavevidiAccountDataRecord &other) const
    {
        return m_order == other.m_order && m_values == other.m_values;
    }

private:
    QStringList m_order;
    QJsonObject m_values;
};
