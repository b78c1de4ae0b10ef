// The driver's profile as the driver shell's sidebar reads it: the `user` of the answer of
// `GET /api/rovento/profile/{username}`, or an entry of the user list of
// `GET /api/driver/all-users`. Kept as it arrived and read through the accessors below; absent
// means missing or null. The account page reads the same `user` on its own, into its own map
// (`DriverAccountDataRecord::fromProfile`), with the many keys and defaults the sidebar does not
// need.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

struct DriverUserOfReply;

class DriverProfileRecord {
public:
    DriverProfileRecord() = default;
    explicit DriverProfileRecord(QJsonObject fields) : m_fields(std::move(fields)) {}

    const QJsonObject &fields() const { return m_fields; }

    // `username`: a text, or a number written as text.
    std::optional<QString> username() const;
    // `email`, the same way.
    std::optional<QString> email() const;
    // `profile_image` written as text: an image path, a full URL, a "data:image" URL or SVG
    // markup. Empty when absent or of another kind.
    QString profileImage() const;

    // The `user` of a profile answer (see `DriverUserOfReply`).
    static DriverUserOfReply userFromReply(const QJsonObject &reply);

    // The entries of a user-list answer: its `data` when that is a list, else its `users` when
    // that is one, else none; entries that are not objects are left out.
    static QList<DriverProfileRecord> listFromReply(const QJsonObject &reply);
    // The first entry whose `email` equals `email`, both in lower case; none for an empty one.
    static std::optional<DriverProfileRecord> findByEmail(const QList<DriverProfileRecord> &users,
                                                          const QString &email);

private:
    QJsonObject m_fields;
};

// `wellTyped` is false when the answer's `user` is there but is no object (the load then counts
// as failed); a missing or null `user` is none.
struct DriverUserOfReply {
    bool wellTyped = true;
    std::optional<DriverProfileRecord> user;
};
