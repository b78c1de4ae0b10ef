/*
 * Picks the one offer worth showing on the way to a target, and formats offers, detours, amounts
 * and auction answers for display. `bestMatch` filters the entries, measures each with
 * `detourPercent`, rates it with `scorePoints` and returns a copy of the winner with the
 * measurements added. The keypad works on whole cents: `pressKey` takes the amount and returns the
 * new one, and `amountText` shows it. No state is kept here, so the caller holds the amount and
 * the time of the last search.
 */
#include "modules/rovento/navigation/last_mile_rules.h"

#include "modules/rovento/navigation/navigation_route_rules.h"
#include "modules/rovento/records/auction_record.h"
#include "modules/rovento/shell/suggestion_rules.h"
#include "shared/widgets/accent_colors.h"

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace LastMileRules {

namespace {

// Keeps the score beside its offer, so that sorting need not read it back from the JSON.
struct LastMileScored {
    QJsonObject offer;
    double score = 0;
};

// The limits themselves, such as latitude 90 or longitude -180, still count as on the globe.
bool lastMileOnGlobe(double latitude, double longitude)
{
    return std::isfinite(latitude) && std::isfinite(longitude) && std::abs(latitude) <= 90
           && std::abs(longitude) <= 180;
}

// "a, b, c" of the parts that are not empty.
QString lastMileJoined(std::initializer_list<QString> parts)
{
    QStringList present;
    for (const QString &part : parts) {
        if (!part.isEmpty())
            present.append(part);
    }
    return present.join(u", "_s);
}

} // namespace

bool searchDue(const std::optional<QDateTime> &lastSearch, const QDateTime &now)
{
    if (!lastSearch)
        return true;
    // Whole seconds, cut towards zero: 119.9 s is 119.
    return lastSearch->msecsTo(now) / 1000 >= searchGap.count();
}

double scorePoints(double toPickupMeters, double detour, double pickupToDeliveryMeters, double price)
{
    // Each of the four measures adds its points once, so the result lies between -50 and 300. For
    // example, 1500 m to the pickup, a 15 % detour, a 3000 m trip and a price of 60 give 100 + 40
    // + 30 + 20 = 190. The limits are strict: a pickup at exactly 2000 m earns 50, not 100.
    double score = 0;
    if (toPickupMeters < 2000)
        score += 100;
    else if (toPickupMeters < 5000)
        score += 50;
    // A detour that is no number (the driver stands on the target) counts as the worst.
    if (detour < 10)
        score += 80;
    else if (detour < 20)
        score += 40;
    else
        score -= 50;
    if (pickupToDeliveryMeters > 5000)
        score += 60;
    else if (pickupToDeliveryMeters > 2000)
        score += 30;
    if (price > 100)
        score += 60;
    else if (price > 50)
        score += 20;
    return score;
}

double detourPercent(const LatLng &current, const LatLng &pickup, const LatLng &target)
{
    const double direct = NavigationRouteRules::calculateDistance(current, target);
    const double viaPickup = NavigationRouteRules::calculateDistance(current, pickup)
                             + NavigationRouteRules::calculateDistance(pickup, target);
    // The extra way as a share of the direct one: 10 km direct against 4 + 8 km via the pickup is
    // 20 %. With a direct distance of 0 the division gives infinity or NaN, which `scorePoints`
    // and `bestMatch` both handle.
    return (viaPickup - direct) / direct * 100.0;
}

std::optional<QJsonObject> bestMatch(const QJsonArray &opportunities, const LatLng &current, const LatLng &target,
                                     QStringList *errors)
{
    // `errors` may be null; the reasons are then dropped and the entries are skipped all the same.
    const auto fail = [errors](const QString &why) {
        if (errors)
            errors->append(why);
    };
    QList<LastMileScored> scored;
    for (const QJsonValue &entry : opportunities) {
        if (!entry.isObject()) {
            fail(u"the entry is not an object"_s);
            continue;
        }
        const LastMileOpportunityRecord offer(entry.toObject());
        const std::optional<double> pickupLat = offer.pickupLat();
        const std::optional<double> deliveryLat = offer.deliveryLat();
        // A latitude of exactly 0 skips the entry without an error. This runs before the
        // missing-number check, so such an entry is not reported even if its other coordinates are
        // unreadable.
        if ((pickupLat && *pickupLat == 0) || (deliveryLat && *deliveryLat == 0))
            continue;
        const std::optional<double> pickupLng = offer.pickupLng();
        const std::optional<double> deliveryLng = offer.deliveryLng();
        if (!pickupLat || !pickupLng || !deliveryLat || !deliveryLng) {
            fail(u"a coordinate is not a number"_s);
            continue;
        }
        const std::optional<double> price = offer.totalPrice();
        // A price that is not finite must not get through: infinity would earn the full price
        // points, and JSON could not carry it.
        if (!price || !std::isfinite(*price)) {
            fail(u"total_price is not a number"_s);
            continue;
        }
        // Distances are only computed after this check, so the scores rest on real positions.
        if (!lastMileOnGlobe(*pickupLat, *pickupLng) || !lastMileOnGlobe(*deliveryLat, *deliveryLng)) {
            fail(u"a coordinate lies outside the globe"_s);
            continue;
        }
        const LatLng pickup{*pickupLat, *pickupLng};
        const LatLng delivery{*deliveryLat, *deliveryLng};
        const double toPickup = NavigationRouteRules::calculateDistance(current, pickup);
        const double trip = NavigationRouteRules::calculateDistance(pickup, delivery);
        const double detour = detourPercent(current, pickup, target);
        const double score = scorePoints(toPickup, detour, trip, *price);
        // The added values go into a copy of the offer's fields, under keys that replace any of
        // the same name.
        QJsonObject copy = offer.fields();
        copy.insert(u"score"_s, score);
        copy.insert(u"distanceToPickup"_s, toPickup);
        copy.insert(u"pickupToDelivery"_s, trip);
        // JSON has no NaN or infinity: a detour that is none stays out of the copy, and the
        // card reads the missing key as "not a number".
        if (std::isfinite(detour))
            copy.insert(u"detourPercentage"_s, detour);
        scored.append({std::move(copy), score});
    }
    if (scored.isEmpty())
        return std::nullopt;
    // Highest score first; the stable sort keeps offers with equal scores in the order they
    // arrived.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const LastMileScored &a, const LastMileScored &b) { return a.score > b.score; });
    // The best score must lie above the threshold; one that equals it is not offered. As the list
    // is sorted, the first entry speaks for the rest.
    if (!(scored.first().score > offerThreshold))
        return std::nullopt;
    return scored.first().offer;
}

QString cardPickupText(const LastMileOpportunityRecord &offer)
{
    return SuggestionRules::pickupAddressText(offer);
}

QString cardDeliveryText(const LastMileOpportunityRecord &offer)
{
    return SuggestionRules::deliveryAddressText(offer);
}

QString sheetPickupText(const LastMileOpportunityRecord &offer)
{
    const QString street = offer.pickupStreet();
    const QString city = offer.pickupCity();
    // With a street the zip is left out; without one it stands before the city, as in "12345 Town,
    // Country".
    if (!street.isEmpty())
        return lastMileJoined({street, city, offer.pickupCountry()});
    // A country alone is not shown: without street and city the text is empty.
    if (city.isEmpty())
        return {};
    // Trimming removes the blank that an empty zip would leave before the city.
    return lastMileJoined({(offer.pickupZip() + u' ' + city).trimmed(), offer.pickupCountry()});
}

QString sheetDeliveryText(const LastMileOpportunityRecord &offer)
{
    const auto address = offer.deliveryAddress();
    if (!address)
        return {};
    if (!address->street.isEmpty())
        return lastMileJoined({address->street, address->city, address->country});
    if (address->city.isEmpty())
        return {};
    // Unlike the pickup text, this one has no zip before the city.
    return lastMileJoined({address->city, address->country});
}

QString detourText(double detour)
{
    // This must come before the cast below, as converting NaN or infinity to an integer is
    // undefined.
    if (!std::isfinite(detour))
        return u"–"_s;
    // Halves round up: 12.5 becomes 13 and shows as "+13%".
    return u"+"_s + QString::number(qint64(std::floor(detour + 0.5))) + u'%';
}

QColor detourColour(double detour)
{
    // A NaN fails both comparisons and so ends up red, in line with its worst rating in
    // `scorePoints`.
    if (detour < 15)
        return AccentColors::systemGreen;
    if (detour < 25)
        return AccentColors::systemOrange;
    return AccentColors::systemRed;
}

qint64 pressKey(qint64 cents, QStringView key)
{
    // Kept within the keypad's range, so none of the steps below can overflow.
    cents = std::clamp<qint64>(cents, 0, largestAmountCents);
    // Digits enter from the right: 12 becomes 125 with "5", 1200 with "00" and 1 with "⌫". An
    // unknown key leaves the amount as it is.
    qint64 next = cents;
    if (key == u"⌫")
        next = cents / 10;
    else if (key == u"00")
        next = cents * 100;
    else if (key.size() == 1 && key.front() >= u'0' && key.front() <= u'9')
        next = cents * 10 + (key.front().unicode() - u'0');
    // A press that would exceed the limit is ignored as a whole; the amount is not raised to the
    // limit.
    return next > largestAmountCents ? cents : next;
}

QStringList keypadKeys()
{
    // `pressKey` compares against these exact texts, so a key changed here must be changed there
    // too.
    return {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s, u"8"_s, u"9"_s, u"00"_s, u"0"_s, u"⌫"_s};
}

QString amountText(qint64 cents)
{
    // 1250 cents show as "12.50 $", with a point in every locale.
    return QString::number(double(cents) / 100.0, 'f', 2) + u" $"_s;
}

AuctionLookup auctionFor(const QJsonDocument &answer, const QString &orderId)
{
    // An unreadable reply returns a default lookup, while a readable one returns true with or
    // without an id. Callers can thus tell "no auction for this order" from "no usable answer".
    const std::optional<QList<AuctionRecord>> auctions = AuctionRecord::listFromReply(answer);
    if (!auctions)
        return {};
    for (const AuctionRecord &auction : *auctions) {
        if (auction.orderIdText() == orderId)
            return {true, auction.id()};
    }
    return {true, std::nullopt};
}

QString successNotice(const QString &prefix, const QString &orderId, double amount)
{
    // `amount` is printed as it comes, not divided by 100 as in `amountText`: 12.5 gives "$12.50".
    return prefix + u" #"_s + orderId + u" $"_s + QString::number(amount, 'f', 2) + u" 🎯"_s;
}

} // namespace LastMileRules
