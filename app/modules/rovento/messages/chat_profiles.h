// Another user as the driver's chat pages show them (a chat partner, a group member): the
// small profile that the look-up reduces a user answer to, and the shared pending result of a
// look-up, which every asker of one key waits on so that one request serves them all.
#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <optional>

struct DriverChatProfile {
    enum class Table { Users, Driver };

    std::optional<QString> profilePicture;   // a picture reference; none when empty
    QString firstName;
    QString lastName;
    QString username;
    QString ravevidiName;
    QString userType;                        // "Driver" or "Ravevidi", in the current language
    bool isRavevidi = false;                 // `isRavevidi` 1 or true ("1" as text is not)
    Table table = Table::Users;

    // Reads the user object of an answer of `table`.
    static DriverChatProfile fromUser(const QJsonObject &user, Table table);
    // The picture of a user object, by the order of keys that each table uses.
    static std::optional<QString> pictureOf(const QJsonObject &user, Table table);

    bool operator==(const DriverChatProfile &) const = default;
};

// The look-up key: the user type, "_" and the user id ("ravevidi_mara").
QString profileLookupKey(const QString &userId, const QString &userType);

// The result of one look-up while it runs and after it ended. Asked for again, the page hands
// out the same object, so two askers share one request.
class PendingProfile final : public QObject {
    Q_OBJECT

public:
    explicit PendingProfile(QObject *parent = nullptr) : QObject(parent) {}
    // Whoever still waits hears "not found", so no waiting coroutine is left behind.
    ~PendingProfile() override { finish(std::nullopt); }

    bool isFinished() const { return m_finished; }
    // None when the user was not found or the look-up failed.
    const std::optional<DriverChatProfile> &result() const { return m_result; }
    void finish(std::optional<DriverChatProfile> result);
    // Completes at once when finished, else when `finished` is emitted.
    QCoro::Task<std::optional<DriverChatProfile>> wait();

signals:
    void finished();

private:
    bool m_finished = false;
    std::optional<DriverChatProfile> m_result;
};
