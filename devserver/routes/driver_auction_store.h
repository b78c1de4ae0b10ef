// The drivers' auctions, kept in one place for every route that reads or changes them (the
// order suggestions' bids now, the map's bidding later): the seed's `driverAuctions`
// collection, each auction with its `bids`.
#pragma once

#include "dev_routes.h"
#include "dev_seed.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace DriverAuctionStore {

inline QJsonArray &auctions(DevSeed &seed)
{
    return seed.collection(QStringLiteral("driverAuctions"));
}

inline const QJsonArray &auctions(const DevSeed &seed)
{
    return seed.collection(QStringLiteral("driverAuctions"));
}

inline bool isOpen(const QJsonObject &auction)
{
    return auction.value(QLatin1String("status")).toString() == QLatin1String("open");
}

// The index of the auction `id`; -1 when there is none.
inline qsizetype indexOf(const DevSeed &seed, const QString &id)
{
    return DevSeed::indexOf(auctions(seed), id);
}

// The open auction of the order `orderId`; -1 when it has none.
inline qsizetype openAuctionOfOrder(const DevSeed &seed, const QString &orderId)
{
    const QJsonArray &all = auctions(seed);
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QJsonObject auction = all.at(i).toObject();
        if (isOpen(auction) && Dev::idText(auction.value(QLatin1String("order_id"))) == orderId)
            return i;
    }
    return -1;
}

// An auction as a driver sees it: everything but the other drivers' bids, which show only as
// their number; the driver's own bid as `my_bid`.
inline QJsonObject driverView(const QJsonObject &auction, qint64 driverId)
{
    QJsonObject view = auction;
    const QJsonArray bids = auction.value(QLatin1String("bids")).toArray();
    view.remove(QLatin1String("bids"));
    view.insert(QStringLiteral("bid_count"), bids.size());
    for (const QJsonValue &bid : bids) {
        if (bid.toObject().value(QLatin1String("driver_id")).toInteger() == driverId)
            view.insert(QStringLiteral("my_bid"), bid);
    }
    return view;
}

// Puts `bid` on the auction at `index`, in place of an earlier bid of the same driver.
inline void placeBid(DevSeed &seed, qsizetype index, const QJsonObject &bid)
{
    QJsonArray &all = auctions(seed);
    QJsonObject auction = all.at(index).toObject();
    QJsonArray bids = auction.value(QLatin1String("bids")).toArray();
    const qint64 driverId = bid.value(QLatin1String("driver_id")).toInteger();
    for (qsizetype i = bids.size() - 1; i >= 0; --i) {
        if (bids.at(i).toObject().value(QLatin1String("driver_id")).toInteger() == driverId)
            bids.removeAt(i);
    }
    bids.append(bid);
    auction.insert(QStringLiteral("bids"), bids);
    all.replace(index, auction);
}

} // namespace DriverAuctionStore
