// The device's position for tests: a service switch, a permission (and what asking for it
// turns it into), a fix or an error, and optionally a position request that waits until the
// test answers it.
#pragma once

#include "platform/location.h"

#include <QObject>

class FakeLocation final : public QObject, public Location {
    Q_OBJECT

public:
    ~FakeLocation() override;

    QCoro::Task<LocationPermission> checkPermission() override;
    QCoro::Task<LocationPermission> requestPermission() override;
    QCoro::Task<bool> isLocationServiceEnabled() override;
    QCoro::Task<PositionResult> currentPosition(std::chrono::milliseconds timeLimit, PositionAccuracy accuracy) override;
    // Counts the call; opens nothing.
    QCoro::Task<bool> openAppSettings() override;

    // Installs a fresh fake as the platform's service and hands out a pointer to it.
    static FakeLocation *install();

    // Completes the position requests still waiting (those made while `holdRequests`).
    void answerPending();

    bool serviceEnabled = true;
    LocationPermission permission = LocationPermission::WhileInUse;
    // What a request makes of `permission`; unset: the user leaves it as it is.
    std::optional<LocationPermission> permissionAfterRequest;
    PositionResult answer{PositionFix{52.520008, 13.404954, 5}, {}};
    // Scripted answers, one per request in order, taken before `answer` (which follows once
    // the script has run out): a drive along a track, a lost fix in between.
    QList<PositionResult> script;
    bool holdRequests = false;
    int serviceChecks = 0;
    int permissionRequests = 0;
    int positionRequests = 0;
    int appSettingsOpened = 0;
    std::chrono::milliseconds lastTimeLimit{0};
    PositionAccuracy lastAccuracy = PositionAccuracy::High;

signals:
    void answered();
};
