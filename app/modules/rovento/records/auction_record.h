// An open auction of an order, as `GET /api/rovento/auctions?status=open` lists it, kept as it
// arrived. The order suggestion looks up the auction of its order here before it bids; the
// map's bidding flow reads more of it.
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

private:
    QJsonObject m_fields;
};
