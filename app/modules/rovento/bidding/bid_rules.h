// The rules of a driver's bid on the map: the cents fields' formatting, the price modes and
// their slider, the check before Submit, the body sent and how the backend's answer is read,
// and the texts of the split-order sheet. Pure functions: no state, no request.
#pragma once

#include "modules/rovento/records/auction_record.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace BidRules {

// --- cents fields -------------------------------------------------------------------------------

// At most this many digits: the largest amount is 9,999,999.99.
inline constexpr int maxCentsDigits = 9;

// A text of digits grouped by thousands with ","; fewer than 4 characters come back unchanged.
QString addCommas(const QString &digits);

// An edit of a cents field as the field takes it: the digits of `text` (the first nine) fill
// the amount from the right ("5" -> "0.05", "1234" -> "12.34"); no digit gives the empty text.
// The caret always goes to the end.
struct CentsText {
    QString text;
    int caret = 0;
};
CentsText formatCentsEdit(const QString &text);

// What a field shows for `cents`: empty for 0 (so its hint shows), else "1,234.05".
QString formatCents(qint64 cents);
// The digits of `text` read as cents; 0 without digits.
qint64 centsOfText(const QString &text);

// --- price modes and the sheet ------------------------------------------------------------------

inline constexpr auto totalMode = "total";
inline constexpr auto perKmMode = "per_km";
inline constexpr auto perMileMode = "per_mile";
inline constexpr double kilometresToMiles = 0.621371;

// The one per-distance mode offered: "per_mile" when the distance unit is "Miles".
QString perDistanceMode(const QString &effectiveDistanceUnit);
bool isPerDistance(const QString &mode);
// "/km", "/mi", or empty in mode "total".
QString modeSuffix(const QString &mode);
// The price a sheet opens with: $1.00 in mode "total", else $0.01.
qint64 initialPriceCents(const QString &mode);

struct SliderRange {
    double minimum = 1;
    double maximum = 30000;
    int divisions = 300;
};
SliderRange sliderRange(const QString &mode);
// The slider's position for `cents`: dollars within 0 and the maximum.
double sliderValue(qint64 cents, const QString &mode);
// The cents the slider's `value` (dollars) sets.
qint64 centsOfSlider(double value);

// The shown total in a per-distance mode (rate × the delivery leg in the mode's unit); nothing
// in mode "total" or without a price.
std::optional<double> perDistanceTotal(qint64 priceCents, const QString &mode, double pickupToDeliveryKm);

enum class PriceCheck {
    Valid,
    MissingPrice,           // "Please enter a delivery price"
    MissingCleaningPrice,   // "Please enter a cleaning certificate price"
};
PriceCheck checkPrice(qint64 priceCents, qint64 cleaningCents, bool requiresCleaningCertificate);

// The sheet's height share of the window.
double priceSheetHeightFactor(bool requiresCleaningCertificate);

// --- the bid --------------------------------------------------------------------------------------

// `requires_cleaning_certificate` read as the orders records read it (true, 1 or "1").
bool requiresCleaningCertificate(const AuctionRecord &auction);
// The auction's id: an integer `id`, or its text form parsed; nothing when neither gives one.
std::optional<qint64> auctionIdOf(const AuctionRecord &auction);
// The `name` of the section at `index`, as text; nothing without index, outside the list or
// without a name.
std::optional<QString> sectionNameAt(const QList<QJsonObject> &sections, std::optional<int> index);

// The backend took the bid: status 200 or 201 and a JSON body whose `success` is true.
bool bidAccepted(int status, const QByteArray &body);

// --- split-order sheet ---------------------------------------------------------------------------

// "New auction #<a>" without an overflow order, else "New split order #<o> · Auction #<a>".
QString splitSheetTitle(const QString &overflowAuctionId, const QString &overflowOrderId);
// `overflow_auction_id` of the auction as text; nothing when absent (no split).
std::optional<QString> overflowAuctionId(const AuctionRecord &auction);
QString overflowOrderId(const AuctionRecord &auction);

} // namespace BidRules
