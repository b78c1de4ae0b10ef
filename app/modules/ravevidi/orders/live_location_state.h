// The state of the live-location map sheet of one order: the driver's last position (Berlin's
// centre until one arrives), when it was reported, and the 30 s reload that runs from the
// sheet's first frame until the sheet closes (this object goes with it).
#pragma once

#include "modules/ravevidi/records/order_driver_record.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <functional>
#include <optional>

class QTimer;

class LiveLocationState final : public QObject {
    Q_OBJECT

public:
    using Loader = std::function<QCoro::Task<std::optional<DriverLocationRecord>>(QString orderId)>;

    static constexpr double startLatitude = 52.520008;
    static constexpr double startLongitude = 13.404954;
    static constexpr double zoom = 15;

    LiveLocationState(QString orderId, Loader loader, QObject *parent = nullptr);

    const QString &orderId() const { return m_orderId; }
    double latitude = startLatitude;
    double longitude = startLongitude;
    std::optional<QDateTime> lastUpdate;
    bool loading = false;

    // The first load and the 30 s reload (called once the sheet is on screen).
    void start();
    bool isRefreshing() const;
    // One load; nothing while one runs.
    QCoro::Task<void> _load();

signals:
    void changed();
    // The map moves to the driver 100 ms after a position arrived.
    void recentre(double latitude, double longitude, double zoom);

private:
    QString m_orderId;
    Loader m_loader;
    QTimer *m_refresh;
};
