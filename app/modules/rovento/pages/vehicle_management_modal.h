// The driver's vehicle list sheet (80 % of the window): "Vehicle Management" with the plus that
// adds a vehicle, then a spinner while the list loads, the vehicles' cards (star, title, type
// and plate, and "Set Primary" / "Primary", "Edit", "Delete"), or the empty hint. Editing and
// adding hand over to the wizard: this sheet closes and the wizard opens 50 ms later in its
// place; the wizard's submit then saves from what the hand-over kept.
//
// Opened from the account page's "Vehicle Management" row (`DriverAccountSheets::
// vehicleManagement`); the page's header stays hidden and the shell's sheet flag raised from
// the list's opening until the list closes by itself, or until the wizard that took over does.
#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QVBoxLayout;
class RoventoAccountPage;
class VehicleManagementModalState;

class VehicleManagementModal final : public QWidget {
    Q_OBJECT

public:
    VehicleManagementModal(bool isLight, std::optional<QJsonObject> userData,
                           std::function<void(const QJsonObject &)> onVehicleUpdated, QWidget *parent = nullptr);

    VehicleManagementModalState *state() const { return m_state; }
    bool isLight() const { return m_isLight; }

    void _showDeleteVehicleConfirmation(qsizetype index);
    void _editVehicle(qsizetype index);
    void _addNewVehicle();

    // The page's member: opens the list over `page`.
    static void _showVehicleManagementModal(RoventoAccountPage &page, bool isLight);
    // Whether a wizard has taken over from a list sheet and is still open.
    static bool isVehicleSubSheetOpen();

private:
    void rebuild();
    QWidget *_buildVehicleCard(qsizetype index);
    void handOver(std::optional<qsizetype> index);

    bool m_isLight;
    VehicleManagementModalState *m_state;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyColumn = nullptr;
    // Where the wizard and the save's banner open once this sheet has gone.
    QPointer<QWidget> m_opener;
};
