// The navigation that the navigation screen saved on the backend, as the orders page reads it:
// the `navigation` of `GET /api/navigation/active/{driverId}`. The page asks for it to offer a
// running trip for resumption and to find sessions that outlived their order.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

class NavigationSessionRecord {
public:
    NavigationSessionRecord() = default;
    explicit NavigationSessionRecord(const QJsonObject &navigation);

    // `order_id` as it arrived: an integer, or a text ("multi_" and the milliseconds for a trip
    // of several orders); undefined when absent or null.
    const QJsonValue &orderId() const { return m_orderId; }
    // The id as canonical text (17 and "17" both read "17"); empty without one.
    const QString &orderIdText() const { return m_orderIdText; }
    // A trip of several orders: a text id beginning with "multi_".
    bool isMultiOrder() const;
    // `navigation_started` / `driver_started_driving` are true (absent or another type: false).
    bool navigationStarted() const { return m_navigationStarted; }
    bool driverStartedDriving() const { return m_driverStartedDriving; }
    // `current_phase` as text; empty when absent.
    const QString &currentPhase() const { return m_currentPhase; }
    // The screen names the phase after a finished trip with "completed".
    bool isCompleted() const;
    // The driver has begun: guidance started or under way.
    bool isUnderWay() const { return m_navigationStarted || m_driverStartedDriving; }

private:
    QJsonValue m_orderId;
    QString m_orderIdText;
    bool m_navigationStarted = false;
    bool m_driverStartedDriving = false;
    QString m_currentPhase;
};

// What the active-navigation answer says. `success` not true, or no `navigation`, means no
// navigation runs; a body that is no JSON object, or a `navigation` that is no object, cannot
// be read (`why` says how), which the page treats as a failed check, not as "none runs".
struct ActiveNavigationReply {
    enum class Kind { Running, NoneRunning, Unreadable };

    Kind kind = Kind::Unreadable;
    NavigationSessionRecord session;   // set for Running
    QString why;                       // set for Unreadable

    static ActiveNavigationReply fromJsonBytes(const QByteArray &body);
};
