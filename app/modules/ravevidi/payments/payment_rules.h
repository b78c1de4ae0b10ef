// The rules of the merchant's payouts and waiting costs, apart from any view: the balance a
// payout moves, the platform fee by tier with its minimum, the payout schedules, and the
// minutes and times of a waiting-charge deduction.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <span>

namespace PaymentRules {

// A balance as the page shows it: a number, or a text holding one; nothing, unparsable text
// and a negative value give 0.
double displayableBalance(const QJsonValue &value);
// The one balance that "Available" shows and that a payout moves: the backend's
// `availableBalance` of the earnings, as `displayableBalance` reads it.
double payoutBalance(const QJsonObject &earningsData);

// --- fees ---------------------------------------------------------------------------------
// The platform's fee on a payout of `balance` US dollars: 0.5 % above 500,000 ("0.5%
// (enterprise)"), 1 % from 150,000, 1.25 % from 100,000, else 1.5 % (also for NaN).
struct FeeTier {
    double rate = 0.015;
    QString label;
};
FeeTier feeTier(double balance);

// What a payout of `balance` gives: the fee and the amount received, both unrounded.
struct PayoutFigures {
    double balance = 0;
    FeeTier tier;
    double fee = 0;
    double net = 0;
};
PayoutFigures payoutFigures(double balance);

inline constexpr double minimumPayout = 10.0;
// The manual payout may be asked for.
bool meetsMinimum(double balance);

// `text` (a translated label that names the standard rate, "Processing Fee (1.5%)",
// "Bearbeitungsgebühr (1,5 %)") with its first percentage replaced by `rate`, written with the
// text's own decimal mark; unchanged when it names none.
QString withRate(const QString &text, double rate);

// --- schedules ----------------------------------------------------------------------------
struct ScheduleOption {
    QStringView value;             // sent and stored
    QStringView key;               // the option's text
    QStringView english;
    QStringView descriptionKey;    // the line under the selector
    QStringView descriptionEnglish;
};
// Daily, weekly, monthly, manual: the selector's options in order.
std::span<const ScheduleOption> scheduleOptions();
// The selector's index for a stored value: 0 daily, 1 weekly, 2 monthly, 3 for anything else.
int scheduleIndex(const QString &value);
// The schedule a newly opened sheet shows: the profile's `payout_schedule` as text, "none"
// when there is no profile or no such key.
QString initialSchedule(const QJsonObject *userData);

// --- waiting costs ------------------------------------------------------------------------
inline constexpr qint64 defaultFreeMinutes = 15;
inline constexpr double defaultRatePerHour = 25.0;
inline constexpr qint64 maxChargeableMinutes = 999'999;

// The waiting time in whole minutes, rounded up from the seconds cut to an integer: 1 second
// is 1 minute, 61 seconds are 2; 0 for nothing or a value of 0 or less.
qint64 waitingMinutes(const QJsonValue &seconds);
// The deduction's free minutes (cut to an integer); 15 when it has none.
qint64 freeMinutes(const QJsonObject &deduction);
// Waiting minutes less the free ones, kept within 0 … 999,999.
qint64 chargeableMinutes(qint64 waiting, qint64 free);
// The deduction's hourly rate; 25 US dollars when it has none.
double ratePerHour(const QJsonObject &deduction);
// The driver's display name: `driver_name`, else `driver_username`; empty when neither.
QString driverName(const QJsonObject &deduction);

// An ISO 8601 text as the invoice writes it: dd.MM.yyyy and HH:mm (24 hours), "–" for nothing
// or text that is not ISO 8601. A text with an offset shows UTC, one without shows the time as
// written; the local zone plays no part.
QString invoiceDate(const QJsonValue &text);
QString invoiceTime(const QJsonValue &text);
// Whether `text` is an ISO 8601 date or date-time.
bool isIsoDateTime(const QJsonValue &text);

} // namespace PaymentRules
