// The driver's monthly odometer readings on the account page: the page's map
// (`RoventoAccountPageState::_mileageEntries`), its cache in the preference
// `rovento_mileage_entries`, and its exchange with the backend under
// `/api/rovento/driver/{driverKey}/mileage`. Kept on the page state as a part
// (`page.part<DriverMileageLog>()`); the page's start and refresh run `_loadMileageEntries`.
//
// Every save and removal changes the page's map and the cache first, so the tile is current at
// once, and is marked as waiting for the backend (the preference `rovento_mileage_pending`)
// until the backend has taken it with a 2xx status. Waiting months are sent again before each
// load, and a load lays them over the server's list, so a month whose send failed is never lost
// to a later load (the server's list is otherwise authoritative: months held only here go).
//
// The backend is reached once the profile gives a driver key (`userId`, else `id`); the page's
// start has none yet, so the exchange starts when the profile arrives. The fallback data shown
// when no profile could be had holds only a placeholder name and gives no key.
// Nothing about the backend reaches the driver: failures are written to the console only.
#pragma once

#include "modules/rovento/account/mileage_rules.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

class RoventoAccountPageState;

class DriverMileageLog final : public QObject {
    Q_OBJECT

public:
    explicit DriverMileageLog(RoventoAccountPageState &page);

    // The cache into the page's map, then the backend's list (with waiting months sent first).
    QCoro::Task<void> _loadMileageEntries();
    // The key of the mileage requests; none before the profile has one.
    std::optional<QString> _driverIdForMileage() const;
    QCoro::Task<void> _saveMileageEntry(QString monthKey, double startKm, double endKm);
    QCoro::Task<void> _deleteMileageEntry(QString monthKey);
    static double _co2ForKm(double km) { return MileageRules::co2ForKm(km); }

    // Months not yet taken by the backend.
    MileageRules::PendingMonths pending() const;

private:
    QCoro::Task<void> syncWithBackend(QString driverKey);
    // Sends one waiting month; true when the backend took it.
    QCoro::Task<bool> sendMonth(QString driverKey, QString monthKey, std::optional<QString> token);
    void startSyncOnceKeyKnown();
    void setEntries(const MileageEntries &entries);
    void markPending(const QString &monthKey, MileageRules::PendingSend action);
    // Clears the mark when the month still waits for exactly what was sent.
    void clearPending(const QString &monthKey, MileageRules::PendingSend action, const QJsonObject &sent);

    RoventoAccountPageState &m_page;
    std::optional<QString> m_syncedKey;   // the key the last exchange ran for
};
