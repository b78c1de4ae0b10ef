// The driver's order answers read by the order details and its tools: the order chat's
// messages (kept only when every element is an object, each with a time that is text, a number
// or nothing, whose shown form is never longer than a date), the fresh order of the details
// refresh (which copies only what it holds and never erases a key it lacks), and the answer of
// a certificate upload (accepted only with an address; a failure always says why).
#include "fuzz_support.h"

#include "core/net/http_client.h"
#include "modules/rovento/orders/order_details_rules.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

const QDateTime &chatFuzzNow()
{
    static const QDateTime now = QDateTime(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC);
    return now;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    HttpResponse response;
    const std::uint8_t statusByte = input.byte();
    response.status = statusByte % 4 == 0 ? 200 : statusByte % 4 == 1 ? 201 : statusByte % 4 == 2 ? 500 : 0;
    if (response.status == 0)
        response.errorText = QStringLiteral("Timeout");
    const QString sentScope = input.text();
    response.body = input.rest();

    if (const std::optional<QList<MessageRecord>> messages = OrderDetailsRules::orderMessagesOf(response)) {
        FUZZ_CHECK(response.status == 200);
        const QJsonArray raw = QJsonDocument::fromJson(response.body).object().value(QStringLiteral("messages")).toArray();
        FUZZ_CHECK(messages->size() == raw.size());
        for (const MessageRecord &message : *messages) {
            FUZZ_CHECK(message.timestamp.isNull() || message.timestamp.isString() || message.timestamp.isDouble());
            const QString shown = OrderDetailsRules::formatMessageTime(message.timestamp, chatFuzzNow());
            FUZZ_CHECK(shown.size() <= 40);
            FUZZ_CHECK(OrderDetailsRules::isOwnMessage(message) == (message.senderType == QStringLiteral("driver")));
        }
    }

    if (const std::optional<QJsonObject> fresh = OrderDetailsRules::freshOrderOf(response)) {
        FUZZ_CHECK(response.status == 200);
        DriverOrderRecord order(QJsonObject{{"order_id", 1}, {"status", "accepted"}, {"securityCode", "1111"},
                                            {"qrCode", "Q"}, {"cleaning_certificate_url", "/c.jpg"}});
        const int written = OrderDetailsRules::applyFreshOrder(order, *fresh);
        FUZZ_CHECK(written >= 0 && written <= 5);
        // A key the fresh order lacks keeps its local value.
        for (const QString &key : {QStringLiteral("securityCode"), QStringLiteral("qrCode"), QStringLiteral("cleaning_certificate_url")})
            FUZZ_CHECK(order.has(key) == true);
        if (!fresh->contains(QStringLiteral("securityCode")))
            FUZZ_CHECK(order.value(u"securityCode") == QJsonValue(QStringLiteral("1111")));
        FUZZ_CHECK(order.idText() == QStringLiteral("1"));
        const OrderDetailsRules::CodeCard card = OrderDetailsRules::codeCardOf(order);
        FUZZ_CHECK(card.securityCode.has_value());
    }

    const OrderDetailsRules::CertificateReply reply = OrderDetailsRules::certificateReplyOf(response, sentScope);
    if (reply.ok) {
        FUZZ_CHECK(response.status == 200 && response.errorText.isEmpty());
        FUZZ_CHECK(!reply.url.isEmpty());
        FUZZ_CHECK(reply.failure.isEmpty());
    } else {
        FUZZ_CHECK(!reply.failure.isEmpty());
        FUZZ_CHECK(reply.failure.size() <= 220);
        FUZZ_CHECK(reply.url.isEmpty());
    }
    return 0;
}
