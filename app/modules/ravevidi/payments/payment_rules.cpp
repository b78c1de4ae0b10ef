/*
 * Calculates payouts and waiting charges from the values passed in, with no state kept between
 * calls. Numbers from the backend go through Json::asNumber first and then get a default or a
 * limit where one applies. A payout runs from payoutBalance into payoutFigures, which takes its
 * rate from feeTier; a waiting charge runs from waitingMinutes and freeMinutes into
 * chargeableMinutes. The invoice functions share one parser, so the date and the time of a text
 * describe the same moment.
 */
#include "modules/ravevidi/payments/payment_rules.h"

#include "core/json/iso_date_time.h"
#include "core/json/json_fields.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include <array>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace PaymentRules {

double displayableBalance(const QJsonValue &value)
{
    const double read = Json::asNumber(value).value_or(0.0);
    // The comparison is false for NaN too, so NaN becomes 0 instead of spreading into the fee
    // figures.
    return read > 0.0 ? read : 0.0;
}

double payoutBalance(const QJsonObject &earningsData)
{
    return displayableBalance(earningsData.value("availableBalance"_L1));
}

FeeTier feeTier(double balance)
{
    // The limits are tested from the highest down, and only this one excludes its own value:
    // exactly 500,000 pays 1%, while exactly 100,000 already pays 1.25%.
    if (balance > 500'000.0)
        return {0.005, u"0.5% (enterprise)"_s};
    if (balance >= 150'000.0)
        return {0.01, u"1%"_s};
    if (balance >= 100'000.0)
        return {0.0125, u"1.25%"_s};
    return {0.015, u"1.5%"_s};
}

PayoutFigures payoutFigures(double balance)
{
    PayoutFigures figures;
    figures.balance = balance;
    figures.tier = feeTier(balance);
    // The rate applies to the whole balance, not just to the part above a limit: 200,000 at 1%
    // costs 2,000 and leaves 198,000.
    figures.fee = balance * figures.tier.rate;
    figures.net = balance - figures.fee;
    return figures;
}

bool meetsMinimum(double balance)
{
    return balance >= minimumPayout;
}

QString withRate(const QString &text, double rate)
{
    static const QRegularExpression percentage(uR"((\d+(?:[.,]\d+)?)(\s?%))"_s);
    const QRegularExpressionMatch found = percentage.match(text);
    if (!found.hasMatch())
        return text;
    // Four significant digits without trailing zeros: 0.0125 becomes "1.25" and 0.01 becomes "1".
    // Only the captured number is replaced below, so "1,5 %" at a rate of 0.005 turns into "0,5 %"
    // with its space kept.
    QString number = QString::number(rate * 100.0, 'g', 4);
    if (found.captured(1).contains(u','))
        number.replace(u'.', u',');
    QString changed = text;
    changed.replace(found.capturedStart(1), found.capturedLength(1), number);
    return changed;
}

std::span<const ScheduleOption> scheduleOptions()
{
    // Static storage keeps the returned span valid after the call. scheduleIndex relies on this
    // order, with manual last at index 3.
    static constexpr std::array<ScheduleOption, 4> options{{
        {u"daily", u"daily", u"Daily", u"autoPayoutsDaily", u"Automatic payouts every day at 9:00 AM"},
        {u"weekly", u"weekly", u"Weekly", u"autoPayoutsWeekly", u"Automatic payouts every Monday at 9:00 AM"},
        {u"monthly", u"monthly", u"Monthly", u"autoPayoutsMonthly",
         u"Automatic payouts on the first Monday of each month"},
        {u"manual", u"manual", u"Manual", u"withdrawManually", u"Withdraw manually anytime (1.5% fee)"},
    }};
    return options;
}

int scheduleIndex(const QString &value)
{
    const std::span<const ScheduleOption> options = scheduleOptions();
    for (int i = 0; i < 3; ++i) {
        if (value == options[std::size_t(i)].value)
            return i;
    }
    return 3;
}

QString initialSchedule(const QJsonObject *userData)
{
    if (!userData)
        return u"none"_s;
    const QJsonValue stored = userData->value("payout_schedule"_L1);
    // "none" matches no option, so scheduleIndex maps it to 3, the manual entry.
    return Json::asText(stored).value_or(u"none"_s);
}

qint64 waitingMinutes(const QJsonValue &seconds)
{
    // The fraction is cut before rounding up, so 60.9 seconds count as 60 and give 1 minute, not
    // 2.
    const double whole = std::trunc(Json::asNumber(seconds).value_or(0.0));
    if (!(whole > 0.0))
        return 0;
    // Far beyond any real wait; keeps the arithmetic within range.
    return qint64(std::min(std::ceil(whole / 60.0), 1e12));
}

qint64 freeMinutes(const QJsonObject &deduction)
{
    const std::optional<double> read = Json::asNumber(deduction.value("free_minutes"_L1));
    if (!read)
        return defaultFreeMinutes;
    return qint64(std::clamp(std::trunc(*read), -1e12, 1e12));
}

qint64 chargeableMinutes(qint64 waiting, qint64 free)
{
    // With 15 free minutes, a wait of 20 leaves 5, and a wait of 10 gives 0 rather than -5.
    return std::clamp<qint64>(waiting - free, 0, maxChargeableMinutes);
}

double ratePerHour(const QJsonObject &deduction)
{
    return Json::asNumber(deduction.value("rate_per_hour"_L1)).value_or(defaultRatePerHour);
}

QString driverName(const QJsonObject &deduction)
{
    for (QStringView key : {u"driver_name", u"driver_username"}) {
        // Trimming comes before the test, so a driver_name of spaces alone falls through to
        // driver_username.
        const QString name = Json::text(deduction, {key}).value_or(QString()).trimmed();
        if (!name.isEmpty())
            return name;
    }
    return {};
}

namespace {

// The moment of an ISO text in UTC when it names an offset, else as written. Both are held as
// UTC values: a written time that falls into a summer-time gap of the local zone stays as it is.
std::optional<QDateTime> invoiceMoment(const QJsonValue &text)
{
    if (!text.isString())
        return std::nullopt;
    const std::optional<IsoDateTime> parsed = parseIsoDateTime(text.toString());
    if (!parsed)
        return std::nullopt;
    const QDateTime written(parsed->date, parsed->time, QTimeZone::utc());
    // Subtracting the offset can change the day: 00:30 on 1 May at +02:00 becomes 22:30 on 30
    // April.
    return written.addSecs(-parsed->offsetSeconds.value_or(0));
}

const QString noValue = u"–"_s;

} // namespace

bool isIsoDateTime(const QJsonValue &text)
{
    return invoiceMoment(text).has_value();
}

QString invoiceDate(const QJsonValue &text)
{
    const std::optional<QDateTime> moment = invoiceMoment(text);
    if (!moment)
        return noValue;
    const QDate date = moment->date();
    return u"%1.%2.%3"_s.arg(date.day(), 2, 10, QChar(u'0')).arg(date.month(), 2, 10, QChar(u'0')).arg(date.year());
}

QString invoiceTime(const QJsonValue &text)
{
    const std::optional<QDateTime> moment = invoiceMoment(text);
    if (!moment)
        return noValue;
    const QTime time = moment->time();
    return u"%1:%2"_s.arg(time.hour(), 2, 10, QChar(u'0')).arg(time.minute(), 2, 10, QChar(u'0'));
}

} // namespace PaymentRules
