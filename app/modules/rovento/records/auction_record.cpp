/*
 * Wraps an auction's JSON object and reads single fields from it on demand. Nothing is checked
 * when a record is made, so a missing or malformed field shows only when its accessor returns
 * nothing, zero or false. `listFromReply` turns a whole answer into such records.
 */
#include "modules/rovento/records/auction_record.h"

#include "core/json/json_fields.h"
#include "modules/rovento/records/record_ids.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

std::optional<qint64> AuctionRecord::id() const
{
    return RoventoIds::integerId(m_fields.value("id"_L1));
}

std::optional<QString> AuctionRecord::orderIdText() const
{
    return Json::text(m_fields, {u"order_id"});
}

std::optional<QList<AuctionRecord>> AuctionRecord::listFromReply(const QJsonDocument &answer)
{
    QJsonArray entries;
    if (answer.isArray()) {
        entries = answer.array();
    } else {
        const QJsonValue auctions = answer.object().value("auctions"_L1);
        // An object whose `auctions` is an empty list passes this test and gives an empty list,
        // which callers must keep apart from nothing.
        if (!answer.isObject() || !auctions.isArray())
            return std::nullopt;
        entries = auctions.toArray();
    }
    QList<AuctionRecord> list;
    list.reserve(entries.size());
    for (const QJsonValue &entry : std::as_const(entries)) {
        if (entry.isObject())
            list.append(AuctionRecord(entry.toObject()));
    }
    return list;
}

qint64 AuctionRecord::totalBids() const
{
    return Json::asCount(m_fields.value("total_bids"_L1)).value_or(0);
}

std::optional<QJsonObject> AuctionRecord::myBid() const
{
    return Json::object(m_fields, {u"my_bid"});
}

std::optional<double> AuctionRecord::myBidAmount() const
{
    const std::optional<QJsonObject> bid = myBid();
    // No bid at all and a bid without a readable amount both end as nothing; `myBid` tells them
    // apart.
    if (!bid)
        return std::nullopt;
    const std::optional<QJsonValue> amount = Json::value(*bid, {u"bid_amount", u"amount"});
    return amount ? Json::asNumber(*amount) : std::nullopt;
}

bool AuctionRecord::requiresCleaningCertificate() const
{
    const QJsonValue value = m_fields.value("requires_cleaning_certificate"_L1);
    // The type matters: the texts "true" and "1" do not count, nor does any number other than 1.
    return value == QJsonValue(true) || (value.isDouble() && value.toDouble() == 1);
}

std::optional<QString> AuctionRecord::incoterm() const
{
    return Json::string(m_fields, {u"incoterm"});
}
