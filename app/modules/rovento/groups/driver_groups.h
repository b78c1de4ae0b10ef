// The account page's side of the driver's group: the load of `_userGroups`, leaving from the
// section, and what the join, create and settings sheets ask of the page. A helper object of
// the page state (`DriverGroups::of(state)`), gone with it.
//
// - The list loads from `GET /api/rovento-groups/user/{id}` (the data's `userId`, else `id`,
//   else `user_id`); no id empties it without a request. An answer later than 5 s counts as
//   408. Every failure empties the list silently; the answer that arrives last wins.
// - Leaving names the first group by `group_id`, else `groupId`, else `id`, and the driver by
//   `user_id`, else `userId`, else `id`. A confirmed leave reloads the list before its banner;
//   a refused one keeps the list and says why.
// - Banners go out as `banner` with their titles; the section shows them while it exists.
#pragma once

#include "shared/widgets/top_notification_state.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

class RoventoAccountPageState;

class DriverGroups final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds listTimeout{5};

    explicit DriverGroups(RoventoAccountPageState &page);
    static DriverGroups &of(RoventoAccountPageState &page);
    RoventoAccountPageState &page() const { return m_page; }

    // The driver as the group requests name them (`userId`, else `id`); none without data.
    std::optional<QString> driverId() const;
    bool inAGroup() const;

    QCoro::Task<void> _loadUserGroups();
    QCoro::Task<void> _leaveCurrentGroup();

    // Requests of the groups (section and sheets) still awaited, also of pages already gone:
    // what a test waits for.
    static int requestsInFlight();

signals:
    void banner(NotificationType type, const QString &message, const std::optional<QString> &title);

private:
    RoventoAccountPageState &m_page;
};

// Counts a request of the groups' sheets as in flight while it lives.
class DriverGroupRequest {
public:
    DriverGroupRequest();
    ~DriverGroupRequest();
    DriverGroupRequest(const DriverGroupRequest &) = delete;
    DriverGroupRequest &operator=(const DriverGroupRequest &) = delete;
    static int count() { return s_count; }

private:
    static inline int s_count = 0;
};
