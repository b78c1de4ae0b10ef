// What the suites of the driver's orders page share: the platform fakes, a fake backend the
// client is pointed at, driver 42 signed in, and the page's start-up loads answered (no
// acceptances, no requests, no prices) so a suite only answers what it tests.
#pragma once

#include "driver_backend_fixture.h"
#include "modules/rovento/orders/orders_page_state.h"
#include "support/fake_server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

class DriverOrdersFixture : protected DriverBackendFixture {
protected:
    // For each test's init(); a suite's own answers come after (the last route registered wins).
    void startBackend()
    {
        startSignedInBackend();
        fakes.preferences->setString(QStringLiteral("user_id"), QStringLiteral("42"));
        backend->on("GET", "/api/rovento/driver-acceptances/:id").reply(200, QJsonObject{{"success", true}, {"acceptances", QJsonArray{}}});
        backend->on("GET", "/api/rovento/driver-requests/:id").reply(200, QJsonObject{{"success", true}, {"requests", QJsonArray{}}});
        backend->on("GET", "/api/rovento/driver/:id/pricing-settings").reply(200, QJsonObject{{"success", true}});
    }

    // For each test's cleanup(): no load of a page outlives its backend.
    void stopBackend()
    {
        backend.reset();
        QVERIFY(waitUntil([] { return RoventoOrdersPageState::loadsInFlight() == 0; }));
    }

    enum class Refresh { runs, stopped };

    // A page state whose start-up loads have ended, `begun` telling when they began. A suite that
    // shrinks the clock so far that the 30 s refresh would come during the start-up stops it.
    std::unique_ptr<RoventoOrdersPageState> startedWhen(const std::function<bool(const RoventoOrdersPageState &)> &begun,
                                                        Refresh refresh = Refresh::runs)
    {
        auto state = std::make_unique<RoventoOrdersPageState>();
        if (refresh == Refresh::stopped)
            state->_refreshTimer->stop();
        [&] {
            QVERIFY(waitUntil([&] { return begun(*state); }));
            QVERIFY(waitUntil([] { return RoventoOrdersPageState::loadsInFlight() == 0; }));
        }();
        return state;
    }
};
