// The last-mile offer's readers and rules: any JSON answer is scored or refused without a
// crash; an offered candidate scores over 50 and within the table, is one of the answer's
// entries with its measures added, and carries only finite numbers; the card's and sheet's
// texts read any entry; the auction lookup reads any answer; the keypad never passes the cap.
#include "fuzz_support.h"

#include "modules/rovento/navigation/last_mile_rules.h"
#include "modules/rovento/records/last_mile_opportunity_record.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const LatLng current{input.number(), input.number()};
    const LatLng target{input.number(), input.number()};
    const QString orderId = input.text();
    const QByteArray keys = input.bytes();
    const QByteArray bytes = input.rest();
    const QJsonDocument document = QJsonDocument::fromJson(bytes);

    // The keypad.
    const QStringList keypad = LastMileRules::keypadKeys();
    qint64 cents = 0;
    for (char key : keys) {
        cents = LastMileRules::pressKey(cents, keypad.value(qsizetype(quint8(key)) % (keypad.size() + 1)));
        FUZZ_CHECK(cents >= 0 && cents <= LastMileRules::largestAmountCents);
    }
    (void)LastMileRules::amountText(cents);

    // The auctions answer.
    const LastMileRules::AuctionLookup lookup = LastMileRules::auctionFor(document, orderId);
    FUZZ_CHECK(lookup.readable || !lookup.auctionId);

    // The candidates: the answer's list, or the answer itself when it is one.
    const QJsonArray opportunities =
        document.isArray() ? document.array() : document.object().value(QLatin1String("opportunities")).toArray();
    for (const QJsonValue &entry : opportunities) {
        const LastMileOpportunityRecord offer(entry.toObject());
        (void)LastMileRules::cardPickupText(offer);
        (void)LastMileRules::cardDeliveryText(offer);
        (void)LastMileRules::sheetPickupText(offer);
        (void)LastMileRules::sheetDeliveryText(offer);
    }
    QStringList errors;
    const std::optional<QJsonObject> best = LastMileRules::bestMatch(opportunities, current, target, &errors);
    if (best) {
        const double score = best->value(QLatin1String("score")).toDouble();
        FUZZ_CHECK(score > LastMileRules::offerThreshold && score <= 300);
        for (const char *key : {"distanceToPickup", "pickupToDelivery"}) {
            const QJsonValue value = best->value(QLatin1String(key));
            FUZZ_CHECK(value.isDouble() && std::isfinite(value.toDouble()) && value.toDouble() >= 0);
        }
        const QJsonValue detour = best->value(QLatin1String("detourPercentage"));
        FUZZ_CHECK(detour.isUndefined() || (detour.isDouble() && std::isfinite(detour.toDouble())));
        (void)LastMileRules::detourText(detour.isDouble() ? detour.toDouble() : std::nan(""));
        // The copy is one of the entries with the four measures added.
        QJsonObject original = *best;
        for (const char *key : {"score", "distanceToPickup", "pickupToDelivery", "detourPercentage"})
            original.remove(QLatin1String(key));
        bool found = false;
        for (const QJsonValue &entry : opportunities) {
            QJsonObject candidate = entry.toObject();
            for (const char *key : {"score", "distanceToPickup", "pickupToDelivery", "detourPercentage"})
                candidate.remove(QLatin1String(key));
            found = found || candidate == original;
        }
        FUZZ_CHECK(found);
    }
    return 0;
}
