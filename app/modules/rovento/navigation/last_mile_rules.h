// The rules of the last-mile offer while driving, as plain functions: when a search may run,
// how a candidate is scored against the leg being driven, the texts of the card and the bid
// sheet, the bid keypad, and which auction a bid goes to.
//
// The candidate record, the radius and the query are the order suggestions' own
// (SuggestionRules); the scoring here differs from theirs: it also weighs the detour.
#pragma once

#include "modules/rovento/records/last_mile_opportunity_record.h"
#include "platform/geo.h"

#include <QColor>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace LastMileRules {

using namespace std::chrono_literals;

// --- the search ------------------------------------------------------------------------------

inline constexpr std::chrono::seconds searchGap = 120s;

// No search yet, or at least 120 whole seconds (fractions dropped) since the last one began.
// A clock set back counts as no time passed.
bool searchDue(const std::optional<QDateTime> &lastSearch, const QDateTime &now);

// --- scoring ---------------------------------------------------------------------------------

// The points of one candidate: the distance to its pickup, the detour of driving via the
// pickup (percent; not a number when the driver stands on the target), the pickup-to-delivery
// length and the order value. From -50 to 300.
double scorePoints(double toPickupMeters, double detourPercent, double pickupToDeliveryMeters, double price);

// The extra way of driving current -> pickup -> target instead of current -> target, in
// percent of the direct way.
double detourPercent(const LatLng &current, const LatLng &pickup, const LatLng &target);

// Offered only above this score (50 itself is not).
inline constexpr double offerThreshold = 50;

// The best candidate for a driver at `current` heading to `target`: a copy with `score`,
// `distanceToPickup`, `pickupToDelivery` and `detourPercentage` added, when its score is over
// 50; nothing otherwise. Entries with a pickup or delivery latitude of 0 are left out
// silently; entries with a coordinate or price that is no number, or outside the globe, are
// left out with one line each in `errors`. Equal scores keep the order of the answer.
std::optional<QJsonObject> bestMatch(const QJsonArray &opportunities, const LatLng &current, const LatLng &target,
                                     QStringList *errors = nullptr);

// --- the card and the sheet ------------------------------------------------------------------

// The card's lines: "street, city", "street", "zip city", "city" or empty.
QString cardPickupText(const LastMileOpportunityRecord &offer);
QString cardDeliveryText(const LastMileOpportunityRecord &offer);
// The sheet's lines, with the country after the city.
QString sheetPickupText(const LastMileOpportunityRecord &offer);
QString sheetDeliveryText(const LastMileOpportunityRecord &offer);

// "+12%": rounded, halves up; "–" for a detour that is not a finite number.
QString detourText(double detourPercent);
// Green below 15 %, orange below 25 %, red from there on and for no finite number.
QColor detourColour(double detourPercent);

// --- the keypad ------------------------------------------------------------------------------

// The largest amount the keypad takes, in cents; a key that would pass it changes nothing.
inline constexpr qint64 largestAmountCents = 99'999'999;
// The amount after pressing `key` ("0" to "9", "00", "⌫"); any other key changes nothing.
qint64 pressKey(qint64 cents, QStringView key);
// The keypad's keys, row by row.
QStringList keypadKeys();
// The typed amount as it shows and is sent: "1.25 $" (two decimals, "." and no grouping).
QString amountText(qint64 cents);

// --- the submission --------------------------------------------------------------------------

// The auction of `orderId` in an auctions answer (a list, or an object with `auctions`): the
// first whose `order_id` as text is the order's, and its `id` when that is a number or
// decimal text; nothing when none matches or its id is unreadable. Nothing is also what an
// answer without a list gives: `readable` tells that case apart.
struct AuctionLookup {
    bool readable = false;
    std::optional<qint64> auctionId;
};
AuctionLookup auctionFor(const QJsonDocument &answer, const QString &orderId);

// "<prefix> #42 $12.50 🎯".
QString successNotice(const QString &prefix, const QString &orderId, double amount);

} // namespace LastMileRules
