// What the driver's map draws for its orders and auctions, as pure rules: which orders group
// into one cluster at a zoom, what a lone order's pin says and marks, what an auction's pin
// says. The view turns these answers into markers; nothing here paints or waits.
//
// Records are the merged order and auction maps of the page state (JSON objects as the backend
// sent them, `acceptance_status` added by the merge); a key of an unexpected type counts as
// absent. Numbers and the user's unit system come from `AppSettings`, so a label follows the
// number format and the weight unit in force.
#pragma once

#include "platform/geo.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace MapPins {

// Orders beyond the first 30 of the filtered list take no part in clustering and get no pin:
// one clustering then makes at most 435 distance computations.
inline constexpr qsizetype maxClusteredOrders = 30;

// The radius (metres) within which orders join a cluster's seed at `zoom`; each bound
// inclusive, a zoom that is not a number counts as far out.
double clusterDistance(double zoom);

// Greedy clustering seeded in list order: each cluster is the first remaining point and every
// later remaining point within `radiusMetres` of it (haversine at the equatorial radius; a
// distance that is not a number counts as far). Distances run from the seed only, never
// through a member. Only the first `maxClusteredOrders` points take part. Answers indices
// into `points`, clusters in seed order, members in list order.
QList<QList<qsizetype>> clusterIndices(const QList<LatLng> &points, double radiusMetres);

// A record key that holds the number 1 or the boolean true.
bool isSet(const QJsonObject &record, QStringView key);
// `acceptance_status` is "accepted" or "picked_up" (a missing one counts as available).
bool isTaken(const QJsonObject &order);
// The number of entries of `items` (0 when it is not a list).
int itemCount(const QJsonObject &order);
// The order's id as text: `id`, else `order_id`.
QString orderIdText(const QJsonObject &order);

// A lone order's pin.
struct OrderPinLook {
    QString label;            // load: "2.5t", "800kg", "6.6k lb", "3x"
    bool taken = false;
    bool openIssue = false;   // decides the tap: `has_issue` or `issue_emergency`
    bool emergency = false;   // decides the look: `has_issue` or `emergency`
    bool express = false;
    int itemCount = 0;

    // A tap refuses (plays the pin's refusal) instead of reaching the page.
    bool refusesTap() const { return taken && !openIssue; }
    bool showsItemBadge() const { return itemCount >= 2; }
};
OrderPinLook orderPinLook(const QJsonObject &order);
// The load label alone (weight in the user's unit, else the item count).
QString orderLoadLabel(const QJsonObject &order);

// A cluster pin: `issue` when any order has `has_issue`, `emergency` or `issue_emergency`;
// `taken` when any order is taken.
struct ClusterPinLook {
    int count = 0;
    bool issue = false;
    bool taken = false;
};
ClusterPinLook clusterPinLook(const QList<QJsonObject> &orders);

// An auction pin's two lines. The second is the driver's own bid when he has one, else the
// countdown given followed by " · " and the number of bids with "x".
struct AuctionPinLook {
    QString price;
    QString secondLine;
    bool ownBid = false;
};
AuctionPinLook auctionPinLook(const QJsonObject &auction, const QString &countdown);

// A row of the cluster sheet: its flags and texts.
struct ClusterRowLook {
    bool taken = false;
    bool issue = false;           // also `accident_reported`
    bool tappable = true;         // not taken, or taken with an issue
    bool struckThrough = false;   // unless the raw status is "available" or there is an issue
    QString title;                // "Order #" + `order_id` (else `id`)
    QString customer;             // "Customer Label: " + name
    QString items;                // empty when there are none
    QString delivery;             // empty when the order has no `delivery`
    QString priority;             // "urgent", "high" or other
};
ClusterRowLook clusterRowLook(const QJsonObject &order);

// The record the auction sheet opens with for an order that has no auction.
QJsonObject auctionLikeRecord(const QJsonObject &order);

} // namespace MapPins
