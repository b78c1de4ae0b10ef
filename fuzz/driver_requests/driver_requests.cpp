// The Requests tab's readers take whatever the backend sends: request answers (the list also as
// JSON text inside JSON), pricing answers and join answers. Whatever arrives, decoding gives
// rows whose ids and numbers are normalised, the card's and notification's texts are made
// without a crash, pricing gives finite prices or a failure, a join either names an order or
// fails, and money formatted and parsed back is the same to the cent.
#include "fuzz_support.h"

#include "modules/rovento/orders/request_rules.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

using namespace DriverRequestRules;

namespace {

void checkRow(const DriverOrderRecord &row)
{
    for (QStringView key : {u"order_id", u"id"}) {
        const QJsonValue id = row.value(key);
        // A whole number left as text would have been made an integer.
        if (id.isString()) {
            bool whole = false;
            id.toString().trimmed().toLongLong(&whole);
            FUZZ_CHECK(!whole);
        }
    }
    for (QStringView key : {u"amount", u"pickup_lat", u"pickup_lng"}) {
        const QJsonValue value = row.value(key);
        if (value.isDouble())
            FUZZ_CHECK(std::isfinite(value.toDouble()));
    }
    if (row.has(u"status") && !row.value(u"status").isNull())
        FUZZ_CHECK(row.value(u"status").isString());
    FUZZ_CHECK(!cardSeller(row).isNull());
    FUZZ_CHECK(!requestProductSummary(row).isEmpty());
    FUZZ_CHECK(!incomingRequestNotification(1, row).title.isEmpty());
    if (const std::optional<LatLng> point = deliveryPoint(row)) {
        FUZZ_CHECK(std::isfinite(point->latitude) && std::isfinite(point->longitude));
    }
    (void)requestPickupAddress(row);
    FUZZ_CHECK(std::isfinite(requestAmount(row)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const int kind = input.byte() % 4;
    if (kind == 0) {
        // A request answer; with the flag, its `requests` wrapped as text once or twice more.
        const bool wrap = input.flag();
        const int times = input.byte() % 3;
        std::optional<QJsonObject> answer = decodeJsonObjectLoose(input.rest());
        if (!answer)
            return 0;
        if (wrap) {
            QJsonValue requests = answer->value(u"requests");
            for (int i = 0; i < times; ++i) {
                const QByteArray text = QJsonDocument(QJsonArray{requests}).toJson(QJsonDocument::Compact);
                requests = QString::fromUtf8(text.mid(1, text.size() - 2));
            }
            answer->insert(u"requests", requests);
        }
        if (const std::optional<RequestsAnswer> parsed = requestsAnswerFrom(*answer)) {
            for (const DriverOrderRef &row : parsed->rows)
                checkRow(*row);
        }
    } else if (kind == 1) {
        const std::optional<QJsonObject> answer = decodeJsonObjectLoose(input.rest());
        if (!answer)
            return 0;
        const PricingAnswer prices = pricingAnswerFrom(*answer);
        if (prices.counts && !prices.failure) {
            FUZZ_CHECK(prices.pricePerKm > 0 && std::isfinite(prices.pricePerKm));
            FUZZ_CHECK(std::isfinite(prices.cleaningCertificatePrice));
        }
    } else if (kind == 2) {
        const int status = input.flag() ? 200 : 400 + input.byte() % 200;
        const QString transport = input.flag() ? input.text() : QString();
        const JoinOutcome outcome = joinOutcomeOf(status, input.rest(), transport);
        FUZZ_CHECK(outcome.orderId.has_value() == outcome.failure.isEmpty());
        if (!outcome.orderId)
            FUZZ_CHECK(joinFailureBanner(outcome.failure).key != nullptr);
    } else {
        // Money: any value up to a hundred billion comes back to the cent.
        const double value = input.number();
        if (!std::isfinite(value) || std::abs(value) >= 1e11)
            return 0;
        const QString text = formatMoneyRtl(value);
        const std::optional<double> back = parseMoneyRtl(text);
        FUZZ_CHECK(back.has_value());
        FUZZ_CHECK(std::llround(*back * 100) == std::llround(std::round(value * 100)));
        // And typing keeps the field money-shaped.
        CurrencyRtlFormatter formatter;
        const TextEditingValue typed = formatter.formatEditUpdate({text, text.size()}, {input.text(), 0});
        FUZZ_CHECK(parseMoneyRtl(typed.text).has_value());
        FUZZ_CHECK(typed.caret == typed.text.size());
    }
    return 0;
}
