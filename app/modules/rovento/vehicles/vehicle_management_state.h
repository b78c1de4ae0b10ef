// The driver's vehicle list while its sheet is open: the vehicles as the list request gave
// them, in its order, and the actions on one of them (make primary, delete). Each opening
// loads afresh; nothing survives it.
//
// - The list is filed under `VehicleRequests::resolveUserId`; without a usable id the list is
//   empty and nothing is asked. A failed list shows no vehicles and no banner.
// - Making a vehicle primary reloads the list and hands the page the primary one; a delete
//   takes the vehicle out of the list in place and hands the page the first that remains. A
//   failure keeps the list as it was and is one banner.
// - A save (the wizard's submit) runs after the list and the wizard have closed, from what the
//   hand-over kept (`SaveContext`), never through the closed sheet: it sends the vehicle,
//   reloads the list, hands the page its primary vehicle, and answers one banner 100 ms after
//   its outcome is known, which the caller shows over whatever is on screen then.
#pragma once

#include "modules/rovento/records/vehicle_record.h"
#include "shared/widgets/top_notification_state.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class AppLocalizations;

class VehicleManagementModalState final : public QObject {
    Q_OBJECT

public:
    using VehicleCallback = std::function<void(const QJsonObject &vehicle)>;

    // `userData`: the page's data as it stood when the sheet opened; `onVehicleUpdated` tells
    // the page which vehicle to keep as its `vehicle`.
    VehicleManagementModalState(std::optional<QJsonObject> userData, VehicleCallback onVehicleUpdated,
                                QObject *parent = nullptr);

    QList<VehicleRecord> _vehicles;
    bool _isLoading = true;

    const std::optional<QJsonObject> &userData() const { return m_userData; }
    void setLocalizations(const AppLocalizations *localizations) { m_localizations = localizations; }

    QCoro::Task<void> _loadVehicles();
    QCoro::Task<void> _setMainVehicle(qsizetype index);
    QCoro::Task<void> _deleteVehicleFromDatabase(qsizetype index);

    // What a save takes along from the list when the wizard takes over.
    struct SaveContext {
        std::optional<QJsonObject> userData;
        bool listEmpty = true;               // a new vehicle then becomes the primary one
        std::optional<VehicleRecord> edited; // the vehicle being edited; none for a new one
        VehicleCallback onVehicleUpdated;
    };
    SaveContext saveContext(std::optional<qsizetype> editedIndex) const;
    // Sends `vehicle` (the wizard's map): creates it, or updates the context's edited vehicle.
    // Answers, 100 ms after the outcome is known, the one banner to show for it.
    struct SaveBanner {
        NotificationType type = NotificationType::info;
        QString message;
    };
    static QCoro::Task<SaveBanner> _saveVehicleToDatabase(QJsonObject vehicle, SaveContext context);
    // Saves still running (they outlive every sheet): what a test or a shutdown waits for.
    static int savesInFlight();

signals:
    void changed();
    void notice(NotificationType type, const QString &message);

private:
    QString text(QStringView key, const QString &english) const;

    std::optional<QJsonObject> m_userData;
    VehicleCallback m_onVehicleUpdated;
    const AppLocalizations *m_localizations = nullptr;
    int m_loadGeneration = 0;
};
