#include "support/fake_location.h"

#include "platform/platform.h"

#include <QCoroSignal>

FakeLocation::~FakeLocation()
{
    answerPending();
}

QCoro::Task<LocationPermission> FakeLocation::checkPermission()
{
    co_return permission;
}

QCoro::Task<LocationPermission> FakeLocation::requestPermission()
{
    ++permissionRequests;
    if (permissionAfterRequest)
        permission = *permissionAfterRequest;
    co_return permission;
}

QCoro::Task<bool> FakeLocation::isLocationServiceEnabled()
{
    ++serviceChecks;
    co_return serviceEnabled;
}

QCoro::Task<PositionResult> FakeLocation::currentPosition(std::chrono::milliseconds timeLimit, PositionAccuracy accuracy)
{
    ++positionRequests;
    lastTimeLimit = timeLimit;
    lastAccuracy = accuracy;
    // A scripted answer is taken at the request, so held requests answer in request order;
    // `answer` is read when the request completes, so a test may change it meanwhile.
    std::optional<PositionResult> scripted;
    if (!script.isEmpty())
        scripted = script.takeFirst();
    if (holdRequests)
        co_await qCoro(this, &FakeLocation::answered);
    co_return scripted.value_or(answer);
}

QCoro::Task<bool> FakeLocation::openAppSettings()
{
    ++appSettingsOpened;
    co_return true;
}

void FakeLocation::answerPending()
{
    holdRequests = false;
    emit answered();
}

FakeLocation *FakeLocation::install()
{
    auto fake = std::make_unique<FakeLocation>();
    FakeLocation *pointer = fake.get();
    Platform::setLocation(std::move(fake));
    return pointer;
}

#include "moc_fake_location.cpp"
