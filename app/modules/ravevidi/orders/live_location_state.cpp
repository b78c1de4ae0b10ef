/*
 * Loads a driver's position through the given loader, at start and then at each timer tick, and
 * announces it through changed and recentre. A load without a position keeps the last coordinates
 * and update time.
 */
#include "modules/ravevidi/orders/live_location_state.h"

#include "core/json/iso_date_time.h"
#include "platform/clock.h"
#include "platform/platform.h"

#include <QPointer>
#include <QTimer>

using namespace std::chrono_literals;

LiveLocationState::LiveLocationState(QString orderId, Loader loader, QObject *parent)
    : QObject(parent), m_orderId(std::move(orderId)), m_loader(std::move(loader)), m_refresh(new QTimer(this))
{
    m_refresh->setInterval(Platform::clock().scaled(30s));
    connect(m_refresh, &QTimer::timeout, this, [this] { _load(); });
}

void LiveLocationState::start()
{
    if (m_refresh->isActive())
        return;
    _load();
    m_refresh->start();
}

bool LiveLocationState::isRefreshing() const
{
    return m_refresh->isActive();
}

QCoro::Task<void> LiveLocationState::_load()
{
    if (loading)
        co_return;
    // The object can be deleted while the load is awaited, so members are touched again only once
    // self is checked.
    QPointer<LiveLocationState> self(this);
    loading = true;
    emit changed();
    const std::optional<DriverLocationRecord> record = co_await m_loader(m_orderId);
    if (!self)
        co_return;
    loading = false;
    if (!record || !record->hasPosition()) {
        emit changed();
        co_return;
    }
    latitude = *record->latitude;
    longitude = *record->longitude;
    const std::optional<IsoDateTime> time = parseIsoDateTime(record->timestamp);
    // A timestamp that does not parse counts as reported now.
    lastUpdate = time ? time->toLocal() : Platform::clock().now();
    emit changed();
    QTimer::singleShot(Platform::clock().scaled(100ms), this, [this] { emit recentre(latitude, longitude, zoom); });
}
