// The rules of the AI order suggestions as plain functions: when a check may run, how the
// candidates near the driver are scored and which one is offered, the texts of the sheets,
// the bid keypad and the banners that report a bid.
#pragma once

#include "modules/rovento/records/last_mile_opportunity_record.h"
#include "modules/rovento/records/vehicle_record.h"
#include "platform/geo.h"
#include "shared/widgets/velkaro_icons.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <chrono>
#include <optional>

namespace SuggestionRules {

using namespace std::chrono_literals;

// --- the check -------------------------------------------------------------------------------

inline constexpr std::chrono::milliseconds checkPeriod = 120s;
inline constexpr std::chrono::milliseconds firstCheckDelay = 15s;
// A check that starts sooner than this after the last one that passed its guards does nothing.
inline constexpr std::chrono::seconds minimumCheckGap = 90s;
// How long an offered order is not offered again.
inline constexpr std::chrono::milliseconds muteDuration = 1800s;
inline constexpr std::chrono::milliseconds positionTimeLimit = 8s;
inline constexpr std::chrono::milliseconds vehiclesTimeout = 6s;
inline constexpr std::chrono::milliseconds opportunitiesTimeout = 8s;
inline constexpr std::chrono::milliseconds auctionsTimeout = 6s;

// Fewer than 90 whole seconds have passed since `lastCheck` (a clock set back counts as fewer).
bool checkedTooRecently(const std::optional<QDateTime> &lastCheck, const QDateTime &now);
// The location failures that end a check without a word: their text names the platform's
// location domain, a switched-off service or a refused permission.
bool isExpectedAiLocationFailure(QStringView error);
// The search radius in whole metres; a radius that is no finite number or below 0 searches
// nowhere (0 m).
qint64 radiusMeters(double kilometres);
// "/api/rovento/last-mile-opportunities?driver_id=..&lat=..&lng=..&radius=..", each coordinate
// in the shortest decimal that reads back as the same number.
QString opportunitiesPathAndQuery(qint64 driverId, const LatLng &position, qint64 radius);
// The great-circle distance in metres on the mean earth radius (haversine).
double calcDistanceMeters(double latitude1, double longitude1, double latitude2, double longitude2);

// --- scoring ---------------------------------------------------------------------------------

// 100 for a pickup under 2 km away, else 50 under 5 km; + 60 for a trip over 5 km, else + 30
// over 2 km; + 40 for an order value over 100 dollars, else + 20 over 50. At most 200.
int scoreFor(double toPickupMeters, double tripMeters, double orderValue);

struct ScoredOpportunity {
    int score = 0;
    double distanceToPickup = 0;   // metres
    double pickupToDelivery = 0;
};
// Nothing for a candidate that cannot be scored: a pickup or delivery latitude of 0, a value
// that is no number, or distances that are no finite number.
std::optional<ScoredOpportunity> scoreOpportunity(const LastMileOpportunityRecord &candidate, const LatLng &driver);

// The candidate to offer: among those whose order id is not muted, in the order given, the
// first with the highest score; a copy with its two distances added. Nothing when none is
// left or none can be scored.
std::optional<LastMileOpportunityRecord> bestOpportunity(const QList<LastMileOpportunityRecord> &candidates,
                                                         const LatLng &driver, const QSet<qint64> &muted);

// --- the sheets' texts -----------------------------------------------------------------------

// Street, city and zip: "street, city", "street", "zip city" ("city" without a zip) or empty.
QString pickupAddressText(const LastMileOpportunityRecord &opportunity);
// "street, city", "street" or "city"; empty without a readable address.
QString deliveryAddressText(const LastMileOpportunityRecord &opportunity);
// `make` and `model`, trimmed; empty without a vehicle.
QString vehicleNameOf(const std::optional<VehicleRecord> &vehicle);
// The icon of a vehicle type (in any case): a car for cars and motorcycles, a bus for vans, a
// person in a circle for bicycles, a box otherwise.
VelkaroIcon vehicleChipIcon(QStringView vehicleType);

// What the suggestion sheet and the keypad show of the offered order and its vehicle.
struct SuggestionTexts {
    QString orderId;              // empty when the order has none
    double orderValue = 0;        // US dollars
    QString pickupAddress;        // empty: the sheets show their placeholder
    QString deliveryAddress;
    double distanceToPickup = 0;  // metres
    double tripLength = 0;
    QString vehicleName;          // empty without a vehicle: no vehicle chip
    QString vehicleType;
    QString licensePlate;
};
SuggestionTexts suggestionTextsFor(const LastMileOpportunityRecord &best, const std::optional<VehicleRecord> &vehicle);

// --- the keypad ------------------------------------------------------------------------------

// The bid typed on the keypad, in US-dollar cents. Digits are taken while the bid is at most
// 999,999 cents, so the largest bid is 9,999,999 cents; "⌫" drops the last digit.
class BidCents {
public:
    static constexpr qint64 largestExtended = 999'999;

    qint64 cents() const { return m_cents; }
    double dollars() const { return double(m_cents) / 100.0; }
    bool canSubmit() const { return m_cents > 0; }
    // False when the digit was not taken (the bid is full, or `digit` is not 0 to 9).
    bool pressDigit(int digit);
    void pressBackspace() { m_cents /= 10; }

private:
    qint64 m_cents = 0;
};

// --- the bid's outcome -----------------------------------------------------------------------

// The failure text of a refused request: "Exception: HTTP 409".
QString refusalText(int status);
QString bidSubmittedMessage(const QString &orderId, const QString &formattedBid);
QString orderAcceptedMessage(const QString &orderId, const QString &formattedBid);
QString bidFailedMessage(const QString &failure);

} // namespace SuggestionRules
