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
