// The driver's position, reported to the backend every 10 s while the driver shell exists, so
// merchants can follow their deliveries. One process-wide timer; start and stop are safe in any
// order and at any moment (a stop during the first report leaves no timer behind).
#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// Completes after the first report has been attempted and the timer started, or after deciding
// not to start. Never fails.
QCoro::Task<void> startDriverLocationService();
void stopDriverLocationService();

// Whether the report timer runs.
bool isDriverLocationServiceRunning();
// Where the reports go: the preference `driver_location_base_url` when it is an HTTPS or a
// loopback origin, else the deployment's location origin (by default the second hosted one).
QString driverLocationBaseUrl();
// Stands in for the deployment's location origin (empty: none deployed); nothing: the build's.
void setDeployedDriverLocationOriginForTesting(std::optional<QString> origin);
