// The merchant's business group on the account page: the load of the current group into the
// page state's `_currentGroup`, the members request, and every change (leaving, deleting,
// handing over the admin role, the group picture, joining by code, creating). A helper object
// of the page state (`RavevidiGroupActions::of(state)`), gone with it.
//
// Each change shows its outcome as a banner (the page state's `notice`) and reloads the current
// group once the backend has confirmed it; leaving and deleting forget the group at once. A
// merchant who joins or creates while in a group is asked to leave first (`LeaveFirstConfirm`,
// which the view answers with its confirmation sheet); an admin is told to hand the role over
// or delete the group instead.
//
// Every request has a total time-out. Ids go into paths as encoded segments; the join code
// travels in the body. Pictures are checked (size and type) before anything is sent.
#pragma once

#include "modules/ravevidi/records/ravevidi_group_record.h"
#include "platform/image_picker.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class RavevidiAccountPageState;

enum class LeaveFirstPurpose { join, create };
// Asks the merchant whether to leave the current group first; true: leave.
using LeaveFirstConfirm = std::function<QCoro::Task<bool>(LeaveFirstPurpose purpose)>;

struct NewGroup {
    QString name;          // trimmed, not empty
    QString description;   // trimmed; not sent when empty
    QString website;       // trimmed; not sent when empty
    std::optional<QByteArray> picture;
};

class RavevidiGroupActions final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds requestTimeout{30};
    static constexpr std::chrono::seconds uploadTimeout{120};
    // The picture size asked of the picker.
    static constexpr int pictureEdge = 1024;

    // Made by `of`; owned by the page state.
    explicit RavevidiGroupActions(RavevidiAccountPageState &page);
    static RavevidiGroupActions &of(RavevidiAccountPageState &page);

    RavevidiAccountPageState &page() const { return m_page; }
    bool isCurrentGroupAdmin() const;
    // The signed-in merchant: the session's user id and the profile's user name.
    RavevidiGroups::MerchantIdentity identity() const;

    // `GET /ravevidi_groups/current`: the group, or none for every other outcome. The answer of
    // a load that a newer one has overtaken is dropped.
    QCoro::Task<void> _loadCurrentGroup();
    // `GET /ravevidi_groups/{id}/members`, normalised; empty on every failure.
    QCoro::Task<QList<QJsonObject>> _loadGroupMembers(QString groupId);
    // `POST /ravevidi_groups/leave`; true once left (and reloaded). Refused locally for an admin.
    QCoro::Task<bool> _leaveGroup();
    // `POST /ravevidi_groups/{id}/delete`; true once deleted (and reloaded).
    QCoro::Task<bool> _deleteGroup();
    // `POST /ravevidi_groups/{id}/transfer-admin` naming `targetUserId`; refused locally for
    // the merchant's own id.
    QCoro::Task<bool> _transferOwnership(QString targetUserId);
    // One picture from the picker, checked; nothing when cancelled or refused (with a banner).
    QCoro::Task<std::optional<QByteArray>> _selectGroupImage(ImageSource source);
    // Multipart `POST /ravevidi_groups/{id}/profile-image` (the part "profileImage"); admins only.
    QCoro::Task<bool> _uploadGroupProfileImage(QByteArray picture);
    // `POST /ravevidi_groups/join` with `code` and `forceLeave` false.
    QCoro::Task<bool> _joinGroup(QString code, LeaveFirstConfirm confirm);
    // Multipart `POST /ravevidi_groups/create`; on success `groupCreated` names the code.
    QCoro::Task<bool> _createGroup(NewGroup group, LeaveFirstConfirm confirm);

    // The admin's refusal to leave, as its banner says it.
    static QString adminCannotLeaveText();

signals:
    // A group was created; the success sheet shows `code`.
    void groupCreated(const QString &code);
    // `_currentGroup` was set or cleared.
    void currentGroupChanged();

private:
    QCoro::Task<bool> leaveFirst(LeaveFirstPurpose purpose, LeaveFirstConfirm confirm);
    void setCurrentGroup(std::optional<QJsonObject> group);
    void succeed(const QString &message);
    void fail(const QString &message);

    RavevidiAccountPageState &m_page;
    int m_loadGeneration = 0;
};
