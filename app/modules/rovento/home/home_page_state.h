// The state of the driver's home dashboard: the delivery statistics, the monthly history, the
// driver's vehicles with the load sections of the one shown and which of them hold a load.
//
// It loads the statistics, the history and the vehicles once when created and again only on
// pull-to-refresh; a successful change of the primary vehicle reloads the vehicles. It has no
// timer and lives as long as its page, which the driver shell keeps while hidden.
//
// Every request names the driver by a value from the preference store (the statistics and the
// history by `driverId`, `userId`, `username`; the vehicles by `userId`, `driverId`,
// `username`: the first key stored, even when empty). Without one (no key stored, or the first
// stored one empty) nothing is sent and the load ends as its failure does.
//
// Loads overlap and are never cancelled: the last answer to arrive wins. A failed statistics
// load shows one banner and leaves every figure at 0; every other failure is printed and keeps
// what is shown. The occupied sections of a vehicle no longer shown are dropped. Nothing is
// applied, and no banner shown, once the state is gone.
#pragma once

#include "modules/rovento/records/vehicle_record.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <optional>

class QVariantAnimation;

class RoventoHomePageState final : public QObject {
    Q_OBJECT

public:
    // Starts the three loads on the next turn of the event loop (so whoever made the state is
    // listening by then), without waiting for them.
    explicit RoventoHomePageState(QObject *parent = nullptr);
    ~RoventoHomePageState() override;

    // The flattened statistics: fifteen keys once a load has ended; nothing before.
    std::optional<QMap<QString, double>> _deliveryStats;
    bool _isLoadingStats = true;
    bool _isRefreshing = false;
    // `MonthlyStatsRecord` maps, as the backend sent them.
    QList<QJsonObject> _monthlyData;
    // "all-time" or a month key "YYYY-MM".
    QString _selectedPeriod = QStringLiteral("all-time");
    std::optional<QString> _username;
    QString _selectedChartPeriod;
    QList<double> _chartData;
    QList<VehicleRecord> _vehicles;
    std::optional<VehicleRecord> _selectedVehicle;
    QList<QJsonObject> _vehicleSections;
    QSet<int> _occupiedSectionIndices;
    // Per occupied section index: `quantity`, `product`, `unit`, `order_id`, `auction_status`.
    QMap<int, QJsonObject> _occupiedSectionData;
    bool _isLoadingVehicles = false;
    // 0 to 1 over 800 ms; started when the statistics load ends. Drives the entrance.
    QVariantAnimation *_contentAnimController;

    // A figure of `_deliveryStats`; 0 when there are none yet.
    double stat(const QString &key) const;
    // Only the spinner shows: the statistics load, and not under a pull-to-refresh.
    bool showsLoadingView() const { return _isLoadingStats && !_isRefreshing; }
    // Where the entrance stands: 0 until the statistics load has ended, then up to 1.
    double contentAnimValue() const;
    // Requests still awaited by every dashboard, also by those already gone (whose answers are
    // then dropped): what a shutdown or a test waits for.
    static int loadsInFlight() { return s_loadsInFlight; }

    QCoro::Task<void> _loadDeliveryStats();
    QCoro::Task<void> _loadMonthlyData();
    QCoro::Task<void> _loadDriverVehicles();
    QCoro::Task<void> _loadVehicleSectionsFromVehicle(VehicleRecord vehicle);
    QCoro::Task<void> _loadOccupiedSections(QString vehicleId);
    QCoro::Task<void> _refreshAllData();
    QCoro::Task<void> _setVehicleAsPrimary(VehicleRecord vehicle);

    // The chips' and the selector's choice: show `vehicle` at once with no occupied section,
    // make it the primary vehicle, then load its sections. The vehicle already shown: nothing.
    QCoro::Task<void> chooseVehicle(VehicleRecord vehicle);

    // The earnings period chosen in the period selector ("all-time" or a month key).
    void selectPeriod(const QString &period);

    // The chart sheet's bars and trend for `metric` ("deliveries", "distance", "earnings").
    QList<double> _buildRealChartData(const QString &metric, const QString &periodLabel) const;
    double _calcPercentChange(const QString &metric) const;
    // The chart sheet opens on `metric`: its bars for the chosen chart period.
    void showChartOf(const QString &metric);
    // A period chosen in the chart sheet: it stays for later sheets.
    void selectChartPeriod(const QString &metric, const QString &periodLabel);
    // After the first frame: the chart period starts at "7 Days".
    void setInitialChartPeriod();

signals:
    void changed();
    // The statistics load failed: the page shows the banner.
    void statsLoadFailed();

private:
    // Counts one load for as long as it runs, whether or not its state lives on.
    class RunningLoad {
    public:
        RunningLoad() { ++s_loadsInFlight; }
        ~RunningLoad() { --s_loadsInFlight; }
        RunningLoad(const RunningLoad &) = delete;
        RunningLoad &operator=(const RunningLoad &) = delete;
    };

    void startEntrance();

    bool m_entranceStarted = false;
    static inline int s_loadsInFlight = 0;
};
