// The typed readers of the backend's records: any JSON object (wrong types, missing keys,
// huge and odd numbers) gives defaults, never a crash; the field readers agree with each other.
#include "fuzz_support.h"

#include "core/json/json_fields.h"
#include "modules/ravevidi/records/order_driver_record.h"
#include "modules/ravevidi/records/merchant_order_record.h"
#include "modules/ravevidi/records/payment_method_record.h"
#include "modules/ravevidi/records/ravevidi_profile_record.h"
#include "modules/ravevidi/records/ravevidi_stats_record.h"
#include "shared/services/login_response_record.h"

#include <QJsonDocument>

#include <cmath>

namespace {

// Compares the readers on each direct member of the object and does not descend, so the caller
// passes nested objects in itself.
void checkFields(const QJsonObject &object)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QJsonValue value = it.value();
        const std::optional<double> number = Json::asNumber(value);
        const std::optional<qint64> count = Json::asCount(value);
        // A count must come with a number. Rounding to a whole moves it by at most 0.5 (2.5 read
        // as 3 just passes), and the relative term leaves room for double precision at large
        // sizes: 1e16 allows 10.5.
        if (count)
            FUZZ_CHECK(number && std::fabs(double(*count) - *number) <= 0.5 + std::fabs(*number) * 1e-15);
        if (value.isString())
            FUZZ_CHECK(Json::asText(value) == value.toString());
        // Booleans and numbers are left out here, so this check fixes no text form for them.
        if (value.isObject() || value.isArray() || value.isNull())
            FUZZ_CHECK(!Json::asText(value));
        const QStringView key = it.key();
        // A key holding null must read as absent, so {"a":null} gives no value although the object
        // contains "a".
        FUZZ_CHECK(Json::value(object, {key}).has_value() == !value.isNull());
        FUZZ_CHECK(Json::string(object, {key}).has_value() == value.isString());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    // Broken or empty input parses to a null document and stops here, as does a top-level array.
    if (!document.isObject())
        return 0;
    const QJsonObject body = document.object();
    checkFields(body);

    (void)LoginResponseRecord::fromJson(body);
    (void)LoginUserRecord::fromJson(body);
    (void)OrderDriverRecord::fromReply(body);
    (void)OrderDriverRecord::shippingCostOf(body);
    (void)DriverLocationRecord::fromReply(QStringLiteral("5001"), body);
    QString why;
    (void)OrdersReply::fromJson(body, &why);
    (void)PaymentMethodRecord::fromJson(body);
    (void)PaymentMethodRecord::listFromReply(body);
    (void)RavevidiProfileRecord::fromJson(body);
    (void)RavevidiStatsRecord::fromJson(body);
    // Goes one level down only: in {"user":{"id":1}} the inner object is tried as a record of its
    // own.
    for (const QJsonValue &value : body) {
        if (value.isObject()) {
            checkFields(value.toObject());
            (void)RavevidiStatsRecord::fromJson(value.toObject());
            (void)LoginUserRecord::fromJson(value.toObject());
        }
    }
    return 0;
}
