// What the driver's map makes of its three lists (open orders, auctions, the driver's
// acceptances): the merged and filtered lists, and each entry's point, price, required
// vehicle type and remaining time. Pure: the lists, filter values, product points and the
// present time are passed in, so every rule is checked without a page.
//
// Records stay as the backend sent them. Ids compare as text (17 and "17" are one order);
// numbers are read as numbers or numeric texts; a value of an unexpected type counts as absent.
#pragma once

#include "modules/rovento/records/auction_record.h"
#include "platform/geo.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <array>
#include <chrono>
#include <limits>
#include <optional>

namespace MapRules {

// --- reading values ----------------------------------------------------------------------------
// A number, or a text that parses as one; `defaultValue` for anything else (and for values
// that are not finite, which no price or coordinate can be).
double toDouble(const QJsonValue &value, double defaultValue = 0.0);
// Present: neither missing nor null.
bool isPresent(const QJsonValue &value);
// An id as text (numbers as digits); empty when missing, null, a list or an object.
QString idText(const QJsonValue &value);

// --- prices ------------------------------------------------------------------------------------
// `product_subtotal`, else `amount`, else `total` (the first present decides, unreadable: 0);
// else the cart's price × quantity summed, in cents; else 0.
double orderPrice(const QJsonObject &order);
// `current_bid`, `starting_price`, `price`, `amount`, `order_total`: the first present.
double auctionPrice(const QJsonObject &auction);
// The price the distribution counts: as `orderPrice` without `total`.
double distributionPrice(const QJsonObject &order);
// The band of `price`: the first upper bound it is below (50, 100, 150, 200, 300, 400, 600,
// 800, 1000), else the tenth band.
int priceBandOf(double price);
std::array<int, 10> priceDistribution(const QList<QJsonObject> &orders);

// --- vehicle types -----------------------------------------------------------------------------
// The first line that is a map with a non-blank `wagon_type`, else `product_wagon_type`,
// normalised; nothing when none has one.
std::optional<QString> wagonTypeFromOrderLineItems(const QJsonValue &lines);
// Normalised; "refrigerated" when the order names none.
QString orderRequiredVehicleType(const QJsonObject &order);
// Normalised: the auction's own type, else its order's (from `orders`), else "refrigerated".
QString auctionWagonType(const QJsonObject &auction, const QList<QJsonObject> &orders);
enum class Subject { order, auction };
// The type filter: `filter` is normalised as the required types are, so a specific chip finds
// its group; then equal, or accepted by the keyword table.
bool typeFilterAccepts(const QString &requiredType, const QString &filter, Subject subject);

// --- points ------------------------------------------------------------------------------------
struct MapPoint {
    LatLng point;
    // A stand-in (a fixed place with an offset, or a city's centre): good enough to draw,
    // never a place to route to.
    bool approximate = false;
};
using ProductPoints = QHash<qint64, std::optional<LatLng>>;
// Emergency location, `pickup_lat`/`pickup_lng`, `pickup.coordinates`, the first item's
// product or its looked-up point, else the fallback near 53.549, 9.99 (approximate).
MapPoint orderPickupPoint(const QJsonObject &order, const ProductPoints &products);
// `pickup_lat`/`pickup_lng`, the delivery address's point, else a fallback near 51.3388,
// 6.5853 (approximate).
MapPoint auctionPoint(const QJsonObject &auction);
// The product id of the order's first item line (an integer or a text of one), when 1 or more.
std::optional<qint64> firstLineProductId(const QJsonObject &order);
// (`id` mod 10) × `step`, the non-negative remainder; 0 for a missing or non-numeric id.
double fallbackOffset(const QJsonValue &id, double step);

// --- time --------------------------------------------------------------------------------------
// `end_time` minus `now`, never negative; 48 h without an end time, 24 h for one that does not
// read as ISO 8601 (a time without zone is local).
std::chrono::milliseconds remainingTime(const QJsonObject &auction, const QDateTime &now);
// "Expired" for zero; else "3h 5m 9s", "1m 1s" or "59s".
QString formatCountdown(std::chrono::milliseconds remaining);

// --- addresses ---------------------------------------------------------------------------------
// The order's `delivery` in one line; the country "Germany" left out; empty when none.
QString deliveryAddressFromOrder(const QJsonObject &order);
// The geocoding query of an auction's `delivery_address`: street house number, zip city,
// country ("Germany" when missing).
QString geocodingQueryText(const QJsonObject &deliveryAddress);
// A search answer's first hit (`lat`, `lon` as texts or numbers); nothing for anything else.
std::optional<LatLng> geocodingAnswerPoint(const QByteArray &body);
// `delivery_address` as a map (also when it arrives as text holding one); nothing otherwise.
std::optional<QJsonObject> deliveryAddressOf(const QJsonObject &auction);

// --- the lists ---------------------------------------------------------------------------------
QJsonObject syntheticAuctionFromOrder(const QJsonObject &order);
// The backend's auctions by order (a later one for the same order replaces the content at the
// first one's place; none without an order), then a synthetic auction for every order that
// names an active auction the list lacks.
QList<AuctionRecord> mergedAuctions(const QList<AuctionRecord> &auctions, const QList<QJsonObject> &orders);
// The open orders with the driver's acceptance merged into copies, then the acceptances of
// orders the list lacks (with `id` their `order_id`).
QList<QJsonObject> mergedOrderEntries(const QList<QJsonObject> &orders, const QList<QJsonObject> &acceptedOrders);

struct Filters {
    std::optional<LatLng> position;
    double radiusKm = 75.0;   // infinity: no limit
    double minPrice = 0;
    double maxPrice = 50000;
    std::optional<QString> wagonType;
    std::optional<QString> incoterm;
};
struct Lists {
    const QList<QJsonObject> &orders;
    const QList<QJsonObject> &acceptedOrders;
    const QList<AuctionRecord> &mergedAuctions;
    const ProductPoints &products;
};
QList<QJsonObject> filteredOrders(const Lists &lists, const Filters &filters);
QList<AuctionRecord> filteredAuctions(const Lists &lists, const Filters &filters, const QDateTime &now);

// --- the payout check --------------------------------------------------------------------------
// A Stripe bank account with a holder, a US account (routing and account number of 6 or more)
// with a holder, or an IBAN (15 or more) with a BIC (8 or more) and a holder. Masked values
// ("*", "•") do not count.
bool payoutAccountUsable(const QJsonObject &user);

} // namespace MapRules
