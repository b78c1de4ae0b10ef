// The states of the group sheets opened from the account page's group section: joining by
// code, creating a group, and a group's settings. Each lives as long as its sheet (the view
// owns it); an answer that arrives after the sheet has gone changes nothing and shows nothing.
//
// - Join: any 8 characters enable the request, sent as typed. The page's group list is
//   checked first (one group per driver) and reloaded after a success, which closes the
//   sheet; every failure leaves the sheet open with its banner. The code is never logged.
// - Create: the code comes from the clock's milliseconds and is checked with the backend (5 s
//   each, at most 10 checks; no answer counts as free); the photo is uploaded as soon as it is
//   picked. A 201 closes the sheet, stores the new group's id under `new_group_to_open` and
//   reloads the page's groups; a 409 makes a new code; the name and photo stay on failures.
// - Settings: leaving, the host's transfer and the host's deletion, one at a time
//   (`_isProcessing`). A 200 closes the sheet and calls `onGroupUpdated` before the banner;
//   anything else keeps the sheet and the group as they were.
#pragma once

#include "core/json/ordered_json.h"
#include "modules/rovento/groups/group_rules.h"
#include "modules/rovento/records/driver_account_data_record.h"
#include "modules/rovento/records/driver_group_record.h"
#include "shared/widgets/top_notification_state.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class RoventoAccountPageState;
struct PickedImage;

class DriverGroupSheetState : public QObject {
    Q_OBJECT

public:
    DriverGroupSheetState(RoventoAccountPageState *page, DriverAccountData userData, QObject *parent);
    RoventoAccountPageState *page() const { return m_page; }
    const DriverAccountData &userData() const { return m_userData; }

signals:
    void changed();
    void banner(NotificationType type, const QString &message, const std::optional<QString> &title);
    // The sheet closes itself (a success).
    void closeRequested();

protected:
    QPointer<RoventoAccountPageState> m_page;
    DriverAccountData m_userData;
};

class JoinGroupState final : public DriverGroupSheetState {
    Q_OBJECT

public:
    JoinGroupState(RoventoAccountPageState *page, DriverAccountData userData, QObject *parent = nullptr);

    QString code;
    bool canJoin() const { return code.size() == 8; }
    // The request's body for the code and the driver, at `now`.
    Json::Ordered requestBody(const QString &id, const QString &name, const QDateTime &now) const;

    QCoro::Task<void> _joinGroup();
};

class CreateGroupState final : public DriverGroupSheetState {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds codeCheckTimeout{5};
    static constexpr int pictureEdge = 1024;

    CreateGroupState(RoventoAccountPageState *page, DriverAccountData userData, QObject *parent = nullptr);

    QString name;
    QString _code;                           // what the code box shows
    std::optional<QString> _groupImageUrl;
    std::optional<QByteArray> _selectedImage;
    bool _isGeneratingCode = false;
    bool _isUploadingImage = false;

    bool canCreate() const { return !name.trimmed().isEmpty() && _code.size() == 8; }
    Json::Ordered requestBody() const;

    QCoro::Task<void> _generateRandomCode();
    // The photo the driver picked; a failed pick says so.
    QCoro::Task<void> _uploadGroupImageToServer(QByteArray picture);
    void pickFailed();
    QCoro::Task<void> _createGroup();
};

class GroupSettingsState final : public DriverGroupSheetState {
    Q_OBJECT

public:
    GroupSettingsState(QJsonObject group, DriverAccountData userData, std::function<void()> onGroupUpdated,
                       QObject *parent = nullptr);

    const QJsonObject groupJson;
    const DriverGroupRecord group;
    QList<DriverGroupMember> _members;
    bool _isProcessing = false;

    QString driverId() const;
    bool isMe(const DriverGroupMember &member) const { return !member.userId.isEmpty() && member.userId == driverId(); }
    QList<DriverGroupMember> candidates() const { return DriverGroupRules::transferCandidates(_members, driverId()); }

    QCoro::Task<void> _leaveGroup();
    QCoro::Task<void> _transferHost(QString newHostId, QString newHostName);
    QCoro::Task<void> _deleteGroup();

private:
    struct Action {
        QByteArray method;
        QString path;
        Json::Ordered body;
        DriverGroupRules::Banner success;
        DriverGroupRules::Banner failure;
    };
    QCoro::Task<void> run(Action action);
    std::function<void()> m_onGroupUpdated;
};
