/*
 * Reads a driver's waiting settings out of a JSON answer and builds the body that writes them
 * back. Both directions go through the same two clamps, so a finite number out of range is pulled
 * to the nearest bound, not refused; only a value of the wrong kind ends the reading with a fault.
 */
#include "modules/rovento/records/waiting_settings_record.h"

#include "core/json/json_fields.h"

#include <QJsonValue>
#include <QMetaType>
#include <QVariant>
#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// The aliases the account settings and older answers use.
constexpr QStringView waitingMinutesNames[] = {u"waiting_free_minutes", u"waitingFreeMinutes"};
constexpr QStringView waitingRateNames[] = {u"waiting_rate_per_hour", u"waitingRatePerHour"};

// The first alias present (null counts as absent, as a missing key).
template <std::size_t N>
QJsonValue firstWaitingValue(const QJsonObject &body, const QStringView (&names)[N])
{
    for (QStringView name : names) {
        const QJsonValue value = body.value(name);
        // A null under the first name falls through to the second; when both hold values, the
        // first name wins.
        if (!value.isUndefined() && !value.isNull())
            return value;
    }
    return QJsonValue(QJsonValue::Undefined);
}

// Only a number written without a fraction or exponent is an integer: the JSON reader keeps
// those as 64-bit integers, while 20.0 stays a real.
bool isJsonInteger(const QJsonValue &value)
{
    return value.isDouble() && value.toVariant().typeId() == QMetaType::LongLong;
}

} // namespace

int WaitingSettingsRecord::clampedMinutes(qint64 minutes)
{
    // The clamp runs in 64 bits before the narrowing: 4294967297 becomes 10080, where a plain cast
    // to int would give 1.
    return int(std::clamp<qint64>(minutes, 0, maxFreeMinutes));
}

double WaitingSettingsRecord::clampedRate(double ratePerHour)
{
    // Finiteness is tested first because std::clamp hands NaN back unchanged. Infinity therefore
    // gives 0, not the maximum.
    return std::isfinite(ratePerHour) ? std::clamp(ratePerHour, 0.0, maxRatePerHour) : 0.0;
}

WaitingSettingsRecord WaitingSettingsRecord::fromJson(const QJsonObject &body)
{
    WaitingSettingsRecord record;
    // A missing or non-boolean `success` reads as false, and the two settings are read either way.
    record.success = body.value("success"_L1).isBool() && body.value("success"_L1).toBool();

    const QJsonValue minutes = firstWaitingValue(body, waitingMinutesNames);
    if (minutes.isUndefined()) {
        record.freeMinutes = defaultFreeMinutes;
    } else if (isJsonInteger(minutes)) {
        record.freeMinutes = clampedMinutes(minutes.toInteger());
    } else {
        record.fault = Fault::freeMinutes;
        record.faultText = u"waiting_free_minutes is not an integer"_s;
        return record;
    }

    const QJsonValue rate = firstWaitingValue(body, waitingRateNames);
    if (rate.isUndefined()) {
        record.ratePerHour = defaultRatePerHour;
    } else if (rate.isDouble() && std::isfinite(rate.toDouble())) {
        record.ratePerHour = clampedRate(rate.toDouble());
    } else {
        record.fault = Fault::ratePerHour;
        record.faultText = u"waiting_rate_per_hour is not a number"_s;
    }
    return record;
}

Json::Ordered WaitingSettingsRecord::toJson(int freeMinutes, double ratePerHour)
{
    return Json::Ordered{{u"waiting_free_minutes"_s, clampedMinutes(freeMinutes)},
                         {u"waiting_rate_per_hour"_s, clampedRate(ratePerHour)}};
}
