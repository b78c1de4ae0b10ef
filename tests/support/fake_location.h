// The device's position for tests: a permission, a fix or an error, and optionally a position
// request that waits until the test answers it.
#pragma once

#include "platform/location.h"

#include <QObject>

class FakeLocation final : public QObject, public Location {
    Q_OBJECT

public:
    ~FakeLocation() override;

    QCoro::Task<LocationPermission> checkPermission() override;
    QCoro::Task<PositionResult> currentPosition(std::chrono::milliseconds timeLimit) override;

    // Installs a fresh fake as the platform's service and hands out a pointer to it.
    static FakeLocation *install();

    // Completes the position requests still waiting (those made while `holdRequests`).
    void answerPending();

    LocationPermission permission = LocationPermission::WhileInUse;
    PositionResult answer{PositionFix{52.520008, 13.404954, 5}, {}};
    bool holdRequests = false;
    int positionRequests = 0;
    std::chrono::milliseconds lastTimeLimit{0};

signals:
    void answered();
};
