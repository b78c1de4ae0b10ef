// The orders page reads the backend's running navigation from any body: whatever arrives it is
// a running session, none, or refused, never a crash; a session's id reads back as the same
// text when the session is written out again, a trip id is always text beginning "multi_", and
// only JSON true starts a navigation.
#include "fuzz_support.h"

#include "modules/rovento/records/navigation_session_record.h"

#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const QByteArray body = input.rest();
    const ActiveNavigationReply reply = ActiveNavigationReply::fromJsonBytes(body);
    const QJsonDocument document = QJsonDocument::fromJson(body);
    switch (reply.kind) {
    case ActiveNavigationReply::Kind::Unreadable:
        FUZZ_CHECK(!reply.why.isEmpty());
        return 0;
    case ActiveNavigationReply::Kind::NoneRunning:
        FUZZ_CHECK(document.isObject());
        return 0;
    case ActiveNavigationReply::Kind::Running:
        break;
    }
    FUZZ_CHECK(document.isObject());
    const QJsonObject navigation = document.object().value(QLatin1String("navigation")).toObject();
    const NavigationSessionRecord &session = reply.session;
    FUZZ_CHECK(session.navigationStarted() == (navigation.value(QLatin1String("navigation_started")) == QJsonValue(true)));
    FUZZ_CHECK(session.isCompleted() == session.currentPhase().contains(QLatin1String("completed")));
    if (session.isMultiOrder())
        FUZZ_CHECK(session.orderId().isString() && session.orderIdText().startsWith(QLatin1String("multi_")));
    if (!session.orderIdText().isEmpty())
        FUZZ_CHECK(session.orderId().isDouble() || session.orderId().isString());

    // Written out and read again, the session says the same.
    const QJsonObject again{{QStringLiteral("success"), true},
                            {QStringLiteral("navigation"),
                             QJsonObject{{QStringLiteral("order_id"), session.orderId()},
                                         {QStringLiteral("navigation_started"), session.navigationStarted()},
                                         {QStringLiteral("driver_started_driving"), session.driverStartedDriving()},
                                         {QStringLiteral("current_phase"), session.currentPhase()}}}};
    const ActiveNavigationReply reread = ActiveNavigationReply::fromJsonBytes(QJsonDocument(again).toJson());
    FUZZ_CHECK(reread.kind == ActiveNavigationReply::Kind::Running);
    FUZZ_CHECK(reread.session.orderIdText() == session.orderIdText());
    FUZZ_CHECK(reread.session.isMultiOrder() == session.isMultiOrder());
    FUZZ_CHECK(reread.session.isUnderWay() == session.isUnderWay());
    FUZZ_CHECK(reread.session.currentPhase() == session.currentPhase());
    return 0;
}
