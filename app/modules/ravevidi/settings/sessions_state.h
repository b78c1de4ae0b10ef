// Where the merchant is signed in, as the sessions and history sheets of the security sheet
// show it. Both read `GET /api/auth/login-history`; the sessions sheet also ends another
// session (`DELETE /api/auth/active-sessions/<id>`) and reads the list again.
//
// One `ActiveSessionsState` lives as long as its sheet: it starts loading, then holds the rows
// or the reason the list could not be read. A load or an end that finishes after the sheet or
// the page has gone changes nothing.
#pragma once

#include "modules/ravevidi/settings/login_history.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>

class RavevidiAccountPageState;
enum class NotificationType;

namespace SessionsLoader {

// The list is read within this time (scaled by the clock), so a silent backend ends in the
// error view rather than a spinner that never stops.
inline constexpr std::chrono::seconds loadLimit{20};

struct Loaded {
    std::optional<QList<LoginHistoryEntry>> entries;   // none: the list could not be read
    QString error;                                     // why, for the console
};
// The merchant's sign-ins; no request without a stored token.
QCoro::Task<Loaded> loadEntries(QPointer<RavevidiAccountPageState> page);

// Every sign-in as a history row; empty for every failure.
QCoro::Task<QList<LoginHistoryRow>> _loadLoginHistory(QPointer<RavevidiAccountPageState> page);

} // namespace SessionsLoader

class ActiveSessionsState final : public QObject {
    Q_OBJECT

public:
    ActiveSessionsState(RavevidiAccountPageState &page, QObject *parent = nullptr);

    QList<SessionItem> _sessions;
    bool _isLoading = true;
    std::optional<QString> _error;

    // The first load of the sheet.
    QCoro::Task<void> load();
    // Ends another session; on success the list is read again (a failed reload keeps it).
    QCoro::Task<void> _terminateSession(qint64 id);

signals:
    void changed();

private:
    QCoro::Task<std::optional<QList<SessionItem>>> _loadActiveSessions();
    void announce(NotificationType type, const QString &message);

    QPointer<RavevidiAccountPageState> m_page;
};
