// The order suggestions' readers and rules: any JSON answer reads as opportunities and as
// auctions without a crash; every candidate's score is one the table can give, with finite
// distances; the offered candidate is not muted and is the first of the highest; the query
// reads back the position it was made of; the keypad never passes 9,999,999 cents.
#include "fuzz_support.h"

#include "modules/rovento/records/auction_record.h"
#include "modules/rovento/records/last_mile_opportunity_record.h"
#include "modules/rovento/shell/suggestion_rules.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <cmath>

using namespace SuggestionRules;

namespace {

bool isTableScore(int score)
{
    // 0, 50 or 100 for the pickup, 0, 30 or 60 for the trip, 0, 20 or 40 for the value.
    for (int pickup : {0, 50, 100})
        for (int trip : {0, 30, 60})
            for (int value : {0, 20, 40})
                if (score == pickup + trip + value)
                    return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const LatLng driver{input.number(), input.number()};
    const qint64 muted = qint64(input.byte()) - 1;   // -1 is never muted by the check, but may be here
    const QByteArray keys = input.bytes();
    const QByteArray bytes = input.rest();
    const QJsonDocument document = QJsonDocument::fromJson(bytes);

    // The keypad.
    BidCents bid;
    for (char key : keys) {
        if (key == '<')
            bid.pressBackspace();
        else
            bid.pressDigit(key - '0');
        FUZZ_CHECK(bid.cents() >= 0 && bid.cents() <= 9'999'999);
    }

    // The query keeps the position.
    if (std::isfinite(driver.latitude) && std::isfinite(driver.longitude)) {
        const QString pathAndQuery = opportunitiesPathAndQuery(2, driver, 100);
        const QUrlQuery query(pathAndQuery.mid(pathAndQuery.indexOf(u'?') + 1));
        FUZZ_CHECK(query.queryItemValue(QStringLiteral("lat")).toDouble() == driver.latitude);
        FUZZ_CHECK(query.queryItemValue(QStringLiteral("lng")).toDouble() == driver.longitude);
    }

    // The auctions: any answer, a list or nothing.
    const std::optional<QList<AuctionRecord>> auctions = AuctionRecord::listFromReply(document);
    if (document.isArray())
        FUZZ_CHECK(auctions && auctions->size() <= document.array().size());
    if (auctions) {
        for (const AuctionRecord &auction : *auctions) {
            (void)auction.id();
            (void)auction.orderIdText();
        }
    }

    // The candidates.
    const QList<LastMileOpportunityRecord> candidates = LastMileOpportunityRecord::listFromReply(document.object());
    const QSet<qint64> mutedIds{muted};
    int highest = -1;
    qsizetype firstHighest = -1;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const LastMileOpportunityRecord &candidate = candidates[i];
        (void)suggestionTextsFor(candidate, std::nullopt);
        const qint64 id = candidate.orderIdNumber();
        // A whole-number id is the number its text says.
        FUZZ_CHECK(id == -1 || candidate.orderIdText().toLongLong() == id);
        const std::optional<ScoredOpportunity> scored = scoreOpportunity(candidate, driver);
        if (!scored)
            continue;
        FUZZ_CHECK(isTableScore(scored->score));
        FUZZ_CHECK(std::isfinite(scored->distanceToPickup) && scored->distanceToPickup >= 0);
        FUZZ_CHECK(std::isfinite(scored->pickupToDelivery) && scored->pickupToDelivery >= 0);
        if (!mutedIds.contains(id) && scored->score > highest) {
            highest = scored->score;
            firstHighest = i;
        }
    }
    const std::optional<LastMileOpportunityRecord> best = bestOpportunity(candidates, driver, mutedIds);
    FUZZ_CHECK(best.has_value() == (firstHighest >= 0));
    if (best) {
        FUZZ_CHECK(!mutedIds.contains(best->orderIdNumber()));
        FUZZ_CHECK(best->orderIdText() == candidates[firstHighest].orderIdText());
        const std::optional<ScoredOpportunity> again = scoreOpportunity(candidates[firstHighest], driver);
        FUZZ_CHECK(again && best->distanceToPickup() == again->distanceToPickup);
        FUZZ_CHECK(best->pickupToDelivery() == again->pickupToDelivery);
        const SuggestionTexts texts = suggestionTextsFor(*best, std::nullopt);
        FUZZ_CHECK(std::isfinite(texts.distanceToPickup) && std::isfinite(texts.tripLength));
    }
    return 0;
}
