#include "modules/rovento/home/home_page_state.h"

#include <QVariantAnimation>

RoventoHomePageState::RoventoHomePageState(QObject *parent)
    : QObject(parent), _contentAnimController(new QVariantAnimation(this))
{
    _contentAnimController->setDuration(800);
    _contentAnimController->setStartValue(0.0);
    _contentAnimController->setEndValue(1.0);
}

RoventoHomePageState::~RoventoHomePageState() = default;

double RoventoHomePageState::stat(const QString &key) const
{
    return _deliveryStats ? _deliveryStats->value(key, 0.0) : 0.0;
}

QCoro::Task<void> RoventoHomePageState::_loadDeliveryStats() { co_return; }
QCoro::Task<void> RoventoHomePageState::_loadMonthlyData() { co_return; }
QCoro::Task<void> RoventoHomePageState::_loadDriverVehicles() { co_return; }
QCoro::Task<void> RoventoHomePageState::_loadVehicleSectionsFromVehicle(VehicleRecord) { co_return; }
QCoro::Task<void> RoventoHomePageState::_loadOccupiedSections(QString) { co_return; }
QCoro::Task<void> RoventoHomePageState::_refreshAllData() { co_return; }
QCoro::Task<void> RoventoHomePageState::_setVehicleAsPrimary(VehicleRecord) { co_return; }
QCoro::Task<void> RoventoHomePageState::chooseVehicle(VehicleRecord) { co_return; }
