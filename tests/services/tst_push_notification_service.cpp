#include "config/api_config.h"
#include "platform/push_messaging.h"
#include "shared/services/push_notification_service.h"

#include "support/console_capture.h"
#include "support/fake_platform.h"
#include "support/fake_push.h"
#include "support/fake_server.h"

#include <QTest>

namespace {

PushMessage message(const QString &id, QVariantMap data, bool withNotification = true)
{
    PushMessage m;
    m.messageId = id;
    m.hasNotification = withNotification;
    if (withNotification) {
        m.title = QStringLiteral("New order");
        m.body = QStringLiteral("Order 5001 is waiting");
    }
    m.data = std::move(data);
    return m;
}

} // namespace

class TestPushNotificationService : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    FakePushMessaging *push = nullptr;
    std::unique_ptr<FakeServer> backend;

    void initializeStarted()
    {
        QVERIFY(QCoro::waitFor(push->start(deploy::firebaseOptions)).started);
        QCoro::waitFor(PushNotificationService::initialize());
    }

private slots:
    void init()
    {
        fakes = FakePlatform::install();
        push = FakePushMessaging::install();
        backend = std::make_unique<FakeServer>();
        backend->on("POST", "/api/auth/fcm-token").reply(200, QJsonObject{{"success", true}});
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
    }
    void cleanup() { backend.reset(); }

    void grantedPermissionRegistersTheToken()
    {
        fakes.secureStore->secrets.insert(QStringLiteral("auth_token"), QStringLiteral("session-token"));
        ConsoleCapture console;
        initializeStarted();
        QCOMPARE(backend->requests().size(), 1);
        const FakeRequest &sent = backend->requests().first();
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.path, QStringLiteral("/api/auth/fcm-token"));
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer session-token"));
        QCOMPARE(sent.jsonObject(), (QJsonObject{{"fcmToken", "fake-device-token"}}));
        for (const char *line : {"🔥 Firebase already initialized", "🔔 Push notification permission status: authorized",
                                 "✅ User granted permission for notifications", "✅ FCM token sent to server successfully"})
            QVERIFY2(console.contains(QString::fromUtf8(line)), line);
        QVERIFY(!console.all().contains(QStringLiteral("session-token")));
        QVERIFY(!console.all().contains(QStringLiteral("fake-device-token")));
    }

    void aRefreshedTokenIsRegisteredAgain()
    {
        fakes.secureStore->secrets.insert(QStringLiteral("auth_token"), QStringLiteral("session-token"));
        initializeStarted();
        push->refreshToken(QStringLiteral("second-token"));
        QVERIFY(backend->waitForRequests(2));
        QCOMPARE(backend->requests().last().jsonObject().value("fcmToken"), QJsonValue("second-token"));
    }

    void withoutASessionNothingIsSent()
    {
        ConsoleCapture console;
        initializeStarted();
        push->refreshToken(QStringLiteral("second-token"));
        QTRY_COMPARE(console.lines().count(QStringLiteral("⚠️ No auth token, cannot send FCM token to server")), 2);
        QVERIFY(backend->requests().isEmpty());
    }

    void registrationFailuresArePrinted_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("line");
        QTest::newRow("500") << true << "❌ Failed to send FCM token: 500";
        QTest::newRow("no backend") << false << "💥 Error sending FCM token to server: ";
    }
    void registrationFailuresArePrinted()
    {
        QFETCH(bool, reachable);
        QFETCH(QString, line);
        fakes.secureStore->secrets.insert(QStringLiteral("auth_token"), QStringLiteral("session-token"));
        backend->on("POST", "/api/auth/fcm-token").reply(500, QJsonObject{});
        if (!reachable)
            ApiConfig::setBaseUrlForTesting(QStringLiteral("http://127.0.0.1:%1").arg(FakeServer::closedPort()));
        ConsoleCapture console;
        initializeStarted();
        QVERIFY2(console.all().contains(line), qPrintable(console.all()));
    }

    void refusedPermissionInstallsNothing_data()
    {
        QTest::addColumn<PushPermission>("permission");
        QTest::addColumn<QString>("status");
        QTest::newRow("denied") << PushPermission::Denied << "denied";
        QTest::newRow("provisional") << PushPermission::Provisional << "provisional";
        QTest::newRow("undetermined") << PushPermission::NotDetermined << "notDetermined";
    }
    void refusedPermissionInstallsNothing()
    {
        QFETCH(PushPermission, permission);
        QFETCH(QString, status);
        fakes.secureStore->secrets.insert(QStringLiteral("auth_token"), QStringLiteral("session-token"));
        push->permission = permission;
        ConsoleCapture console;
        initializeStarted();
        QVERIFY(console.contains(QStringLiteral("🔔 Push notification permission status: ") + status));
        QVERIFY(console.contains(QStringLiteral("❌ User denied permission for notifications")));
        QVERIFY(!push->foregroundHandler && !push->openedHandler && !push->tokenHandler);
        push->deliverInForeground(message(QStringLiteral("m-1"), {}));
        QVERIFY(!console.all().contains(QStringLiteral("📨")));
        QVERIFY(backend->requests().isEmpty());
    }

    void notStartedSkipsTheSetUp()
    {
        ConsoleCapture console;
        QCoro::waitFor(PushNotificationService::initialize());
        QVERIFY(console.contains(QStringLiteral("🔥 Firebase not initialized yet, skipping FCM setup")));
        QCOMPARE(push->permissionRequests, 0);
    }

    void linuxHasNoPushMessages()
    {
        UnavailablePushMessaging linux;
        QVERIFY(!QCoro::waitFor(linux.start(deploy::firebaseOptions)).started);
        QCOMPARE(QCoro::waitFor(linux.requestPermission()), PushPermission::Denied);
        QCOMPARE(QCoro::waitFor(linux.token()), std::nullopt);
    }

    void foregroundMessagesArePrintedOnly()
    {
        initializeStarted();
        ConsoleCapture console;
        push->deliverInForeground(message(QStringLiteral("m-1"), {{"type", "order_update"}, {"orderId", "5001"}}));
        for (const char *line : {"📨 Received foreground message: m-1", "📨 Title: New order",
                                 "📨 Body: Order 5001 is waiting", "📨 Data: {orderId: 5001, type: order_update}",
                                 "🔔 Local notification would be shown:"})
            QVERIFY2(console.contains(QString::fromUtf8(line)), qPrintable(console.all()));
        console.clear();
        push->deliverInForeground(message(QStringLiteral("m-2"), {}, false));
        QVERIFY(console.contains(QStringLiteral("📨 Title: ")));
        QVERIFY(console.contains(QStringLiteral("📨 Body: ")));
    }

    void tapsSayWhereTheyWouldLead_data()
    {
        QTest::addColumn<QVariantMap>("data");
        QTest::addColumn<QString>("line");   // empty: nothing after the tap line
        QTest::newRow("new order") << QVariantMap{{"type", "new_order"}, {"orderId", "5001"}}
                                   << "🛍️ Navigate to new order: 5001";
        QTest::newRow("order update") << QVariantMap{{"type", "order_update"}, {"orderId", "7"}}
                                      << "📦 Navigate to order update: 7";
        QTest::newRow("verification") << QVariantMap{{"type", "verification_update"}}
                                      << "✅ Navigate to verification center";
        QTest::newRow("earnings") << QVariantMap{{"type", "earnings_update"}} << "💰 Navigate to earnings page";
        QTest::newRow("no type") << QVariantMap{} << "📱 Navigate to main dashboard";
        QTest::newRow("unknown type") << QVariantMap{{"type", "promo"}} << "";
    }
    void tapsSayWhereTheyWouldLead()
    {
        QFETCH(QVariantMap, data);
        QFETCH(QString, line);
        initializeStarted();
        ConsoleCapture console;
        push->openFromBackground(message(QStringLiteral("m-9"), data));
        QCOMPARE(console.lines().first(), QStringLiteral("📱 Notification tapped: m-9"));
        QCOMPARE(console.lines().at(1), QStringLiteral("👆 Notification tapped, navigating..."));
        QCOMPARE(console.lines().size(), line.isEmpty() ? 2 : 3);
        if (!line.isEmpty())
            QCOMPARE(console.lines().last(), line);
    }

    void theLaunchingMessageIsHandledOnce()
    {
        push->launchMessage = message(QStringLiteral("m-0"), {{"type", "new_order"}, {"orderId", "12"}});
        ConsoleCapture console;
        initializeStarted();
        QTRY_VERIFY(console.contains(QStringLiteral("🚀 App opened from terminated state by notification: m-0")));
        QVERIFY(console.contains(QStringLiteral("🛍️ Navigate to new order: 12")));
    }

    void backgroundMessages()
    {
        ConsoleCapture console;
        firebaseMessagingBackgroundHandler(message(QStringLiteral("b-1"), {}));
        QVERIFY(console.contains(QStringLiteral("🔥 Firebase not initialized in background handler")));
        QVERIFY(QCoro::waitFor(push->start(deploy::firebaseOptions)).started);
        firebaseMessagingBackgroundHandler(message(QStringLiteral("b-2"), {}));
        QVERIFY(console.contains(QStringLiteral("📱 Background message received: b-2")));
        QVERIFY(console.contains(QStringLiteral("📱 Title: New order")));
    }
};

QTEST_GUILESS_MAIN(TestPushNotificationService)
#include "tst_push_notification_service.moc"
