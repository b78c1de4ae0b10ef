// What the suites of the driver's messages page share: the platform fakes, a fake backend the
// client is pointed at, driver "dario" signed in, and the page's start-up loads answered (no
// conversations, no groups, nobody blocked) so a suite only answers what it tests.
#pragma once

#include "driver_backend_fixture.h"
#include "modules/rovento/messages/messages_page_state.h"
#include "support/fake_server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

class DriverMessagesFixture : protected DriverBackendFixture {
protected:
    static QJsonObject conversationsReply(const QJsonArray &entries)
    {
        return {{"success", true}, {"messages", entries}};
    }
    static QJsonObject groupsReply(const QJsonArray &groups)
    {
        return {{"success", true}, {"groups", groups}};
    }

    // For each test's init(); a suite's own answers come after (the last route registered wins).
    void startBackend()
    {
        startSignedInBackend();
        fakes.preferences->setString(QStringLiteral("username"), QStringLiteral("dario"));
        backend->on("GET", "/api/messages/user/:username").reply(200, conversationsReply({}));
        backend->on("GET", "/api/rovento-groups/user/:userId").reply(200, groupsReply({}));
        backend->on("GET", "/api/blocked-users/:username").reply(200, QJsonObject{{"success", true}, {"blocked_users", QJsonArray{}}});
    }

    // For each test's cleanup(): no load of a page outlives its backend.
    void stopBackend()
    {
        backend.reset();
        QVERIFY(waitUntil([] { return RoventoMessagesPageState::loadsInFlight() == 0; }));
    }

    // A page state whose start-up loads have ended.
    std::unique_ptr<RoventoMessagesPageState> started()
    {
        auto state = std::make_unique<RoventoMessagesPageState>();
        QSignalSpy conversations(state.get(), &RoventoMessagesPageState::conversationsLoaded);
        QSignalSpy groups(state.get(), &RoventoMessagesPageState::groupsLoaded);
        [&] {
            QVERIFY(waitUntil([&] { return conversations.count() >= 1 && groups.count() >= 1; }));
            QVERIFY(waitUntil([] { return RoventoMessagesPageState::loadsInFlight() == 0; }));
        }();
        return state;
    }
};
