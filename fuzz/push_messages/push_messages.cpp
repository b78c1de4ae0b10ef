// Push messages as the messaging service hands them over: any message id, notification texts
// and data of any value types. The handlers read `type` and `orderId` and only print: a tap
// prints where it leads (nothing more for an unknown type), a background message what it is.
#include "fuzz_support.h"

#include "platform/platform.h"
#include "platform/push_messaging.h"
#include "shared/services/push_notification_service.h"
#include "support/console_capture.h"
#include "support/fake_platform.h"
#include "support/fake_push.h"

#include <QCoreApplication>
#include <QVariantList>

namespace {

FakePushMessaging *push = nullptr;

const QString knownTypes[] = {QString(), QStringLiteral("new_order"), QStringLiteral("order_update"),
                              QStringLiteral("verification_update"), QStringLiteral("earnings_update")};

QVariant valueFrom(FuzzInput &input)
{
    switch (input.byte() % 6) {
    case 0:
        return input.text();
    case 1:
        return input.number();
    case 2:
        return input.flag();
    case 3:
        return input.bytes();
    case 4:
        return QVariantList{input.text()};
    default:
        return QVariantMap{{input.text(), input.text()}};
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    FakePlatform::install();
    push = FakePushMessaging::install();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    PushMessage message;
    message.messageId = input.text();
    message.hasNotification = input.flag();
    message.title = input.text();
    message.body = input.text();
    const int fields = input.byte() % 6;
    for (int i = 0; i < fields; ++i) {
        const QString key = input.text();
        message.data.insert(key, valueFrom(input));
    }
    // Often a type the handlers know, sometimes as another value type.
    const std::uint8_t pick = input.byte();
    if (pick % 2 == 0)
        message.data.insert(QStringLiteral("type"), knownTypes[pick / 2 % 5]);
    push->started = input.flag();

    ConsoleCapture console;
    PushNotificationService::_handleNotificationTap(message);
    const QString type = message.data.value(QStringLiteral("type")).toString();
    const bool known = std::find(std::begin(knownTypes), std::end(knownTypes), type) != std::end(knownTypes);
    FUZZ_CHECK(console.lines().size() == (known ? 2 : 1));
    if (type == u"new_order" || type == u"order_update")
        FUZZ_CHECK(console.lines().last().endsWith(message.data.value(QStringLiteral("orderId")).toString()));

    console.clear();
    PushNotificationService::_showLocalNotification(message);
    FUZZ_CHECK(console.lines().size() == 3);

    console.clear();
    firebaseMessagingBackgroundHandler(message);
    FUZZ_CHECK(console.lines().size() == (push->started ? 3 : 1));
    return 0;
}
