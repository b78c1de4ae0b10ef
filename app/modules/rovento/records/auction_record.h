// An open auction of an order, as `GET /api/rovento/auctions?status=open` and `GET
// /api/auctions/active` list it (or as the map makes it for an order that names an auction the
// list lacks), kept as it arrived. The order suggestion looks up the auction of its order here
// before it bids; the map's pins, sheets and bidding flow read more of it (the map's rules in
// modules/rovento/map/map_rules.h read its points, price, type and end).
#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

class AuctionRecord {
public:
    AuctionRecord() = default;
    explicit AuctionRecord(QJsonObject fields) : m_fields(std::move(fields)) {}

    const QJsonObject &fields() const { return m_fields; }

    // `id` as an integer, or text holding one; nothing otherwise.
    std::optional<qint64> id() const;
    // `order_id` written as text, for comparing with an order's id as text; nothing when absent.
    std::optional<QString> orderIdText() const;

    // The auctions of an answer: the answer itself when it is a list, else its `auctions` list;
    // entries that are not maps are left out. Nothing when the answer holds no list at all:
    // then nobody can tell whether the order is up for auction.
    static std::optional<QList<AuctionRecord>> listFromReply(const QJsonDocument &answer);

    // `total_bids`, a number or numeric text; 0 when absent or unreadable.
    qint64 totalBids() const;
    // The driver's own bid (`my_bid`); nothing when none.
    std::optional<QJsonObject> myBid() const;
    // Its `bid_amount`, else `amount`: a number or numeric text.
    std::optional<double> myBidAmount() const;
    // `requires_cleaning_certificate` is true or 1.
    bool requiresCleaningCertificate() const;
    // `incoterm` when it is a text.
    std::optional<QString> incoterm() const;

private:
    QJsonObject m_fields;
};
