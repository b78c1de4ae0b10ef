/*
 * Picks the order to offer and words what the sheets and banners say about it. `bestOpportunity`
 * passes each unmuted candidate to `scoreOpportunity`, which measures the way to the pickup and
 * the trip and has `scoreFor` turn both, with the price, into points. The copy it returns carries
 * the two distances that `suggestionTextsFor` reads. Apart from `BidCents`, which holds the typed
 * bid, nothing is kept between calls: the last check and the muted orders come in as arguments.
 */
#include "modules/rovento/shell/suggestion_rules.h"

#include <QUrlQuery>
#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace SuggestionRules {

namespace {

// Material glyphs of the vehicle chip.
constexpr VelkaroIcon directionsCarGlyph{0xe531};
constexpr VelkaroIcon directionsBusGlyph{0xe530};
constexpr VelkaroIcon accountCircleGlyph{0xe853};

} // namespace

bool checkedTooRecently(const std::optional<QDateTime> &lastCheck, const QDateTime &now)
{
    if (!lastCheck)
        return false;
    // Whole seconds, cut towards zero.
    const qint64 seconds = lastCheck->msecsTo(now) / 1000;
    // 89,999 ms is cut to 89 s and still blocks; 90,000 ms lets the check run. A negative gap is
    // below the limit too.
    return seconds < minimumCheckGap.count();
}

bool isExpectedAiLocationFailure(QStringView error)
{
    // Plain, case-sensitive matches on part of the text: an error worded differently counts as
    // unexpected.
    return error.contains(u"kCLErrorDomain") || error.contains(u"Location service disabled")
           || error.contains(u"User denied permissions");
}

qint64 radiusMeters(double kilometres)
{
    const double metres = kilometres * 1000.0;
    // The finite test is needed beside the comparison: NaN is not <= 0 and would reach `llround`,
    // whose result is then unspecified. Infinity gives 0 as well, not the upper limit, while 2.5
    // km gives 2500.
    if (!std::isfinite(metres) || metres <= 0)
        return 0;
    // Beyond half the earth's circumference every point is within reach anyway.
    return std::llround(std::min(metres, 20'037'509.0));
}

QString opportunitiesPathAndQuery(qint64 driverId, const LatLng &position, qint64 radius)
{
    QUrlQuery query;
    query.addQueryItem(u"driver_id"_s, QString::number(driverId));
    query.addQueryItem(u"lat"_s, Geo::coordinateText(position.latitude));
    query.addQueryItem(u"lng"_s, Geo::coordinateText(position.longitude));
    query.addQueryItem(u"radius"_s, QString::number(radius));
    return u"/api/rovento/last-mile-opportunities?"_s + query.toString(QUrl::FullyEncoded);
}

double calcDistanceMeters(double latitude1, double longitude1, double latitude2, double longitude2)
{
    return Geo::haversineDistance({latitude1, longitude1}, {latitude2, longitude2}, Geo::meanEarthRadius);
}

int scoreFor(double toPickupMeters, double tripMeters, double orderValue)
{
    int score = 0;
    // Each group adds at most one amount, and its limits are strict: a pickup exactly 2000 m away
    // earns 50, one at 5000 m nothing. A pickup at 1500 m, a trip of 6000 m and an order of 60
    // dollars give 100 + 60 + 20 = 180.
    if (toPickupMeters < 2000)
        score += 100;
    else if (toPickupMeters < 5000)
        score += 50;
    if (tripMeters > 5000)
        score += 60;
    else if (tripMeters > 2000)
        score += 30;
    if (orderValue > 100)
        score += 40;
    else if (orderValue > 50)
        score += 20;
    return score;
}

std::optional<ScoredOpportunity> scoreOpportunity(const LastMileOpportunityRecord &candidate, const LatLng &driver)
{
    const std::optional<double> pickupLat = candidate.pickupLat();
    const std::optional<double> pickupLng = candidate.pickupLng();
    const std::optional<double> deliveryLat = candidate.deliveryLat();
    const std::optional<double> deliveryLng = candidate.deliveryLng();
    const std::optional<double> price = candidate.totalPrice();
    // A missing price rules a candidate out just as a missing coordinate does; it is not scored as
    // 0.
    if (!pickupLat || !pickupLng || !deliveryLat || !deliveryLng || !price)
        return std::nullopt;
    if (*pickupLat == 0 || *deliveryLat == 0)
        return std::nullopt;
    const double toPickup = calcDistanceMeters(driver.latitude, driver.longitude, *pickupLat, *pickupLng);
    const double trip = calcDistanceMeters(*pickupLat, *pickupLng, *deliveryLat, *deliveryLng);
    // Positions far outside the globe's range give no distance worth offering.
    if (!std::isfinite(toPickup) || !std::isfinite(trip))
        return std::nullopt;
    return ScoredOpportunity{scoreFor(toPickup, trip, *price), toPickup, trip};
}

std::optional<LastMileOpportunityRecord> bestOpportunity(const QList<LastMileOpportunityRecord> &candidates,
                                                         const LatLng &driver, const QSet<qint64> &muted)
{
    std::optional<LastMileOpportunityRecord> best;
    // Below the lowest possible score of 0, so a candidate that earns no points can still be
    // offered when nothing better is listed. With scores 0, 180, 180 the second one wins.
    int bestScore = -1;
    for (const LastMileOpportunityRecord &candidate : candidates) {
        if (muted.contains(candidate.orderIdNumber()))
            continue;
        const std::optional<ScoredOpportunity> scored = scoreOpportunity(candidate, driver);
        // Strictly higher: among equal scores the candidate listed first stays.
        if (!scored || scored->score <= bestScore)
            continue;
        bestScore = scored->score;
        best = candidate.withDistances(scored->distanceToPickup, scored->pickupToDelivery);
    }
    return best;
}

QString pickupAddressText(const LastMileOpportunityRecord &opportunity)
{
    const QString street = opportunity.pickupStreet();
    const QString city = opportunity.pickupCity();
    // Without a zip the city stands alone, not after a blank.
    if (street.isEmpty())
        return city.isEmpty() ? QString() : (opportunity.pickupZip() + u' ' + city).trimmed();
    return city.isEmpty() ? street : street + u", "_s + city;
}

QString deliveryAddressText(const LastMileOpportunityRecord &opportunity)
{
    const auto address = opportunity.deliveryAddress();
    if (!address)
        return {};
    if (address->street.isEmpty())
        return address->city;
    return address->city.isEmpty() ? address->street : address->street + u", "_s + address->city;
}

QString vehicleNameOf(const std::optional<VehicleRecord> &vehicle)
{
    if (!vehicle)
        return {};
    // Trimming removes the joining blank when only one of the two is known, and leaves an empty
    // text when neither is.
    return (vehicle->make().value_or(QString()) + u' ' + vehicle->model().value_or(QString())).trimmed();
}

VelkaroIcon vehicleChipIcon(QStringView vehicleType)
{
    // Lowered once, so the comparisons below need only lower-case names; a type added here must be
    // written that way.
    const QString type = vehicleType.toString().toLower();
    if (type == u"car" || type == u"motorcycle")
        return directionsCarGlyph;
    if (type == u"van")
        return directionsBusGlyph;
    if (type == u"bicycle")
        return accountCircleGlyph;
    return VelkaroIcons::inventory;
}

SuggestionTexts suggestionTextsFor(const LastMileOpportunityRecord &best, const std::optional<VehicleRecord> &vehicle)
{
    SuggestionTexts texts;
    texts.orderId = best.orderIdText();
    // Scoring turns away candidates without a price, so the 0 matters only for a record that did
    // not come through `bestOpportunity`.
    texts.orderValue = best.totalPrice().value_or(0);
    texts.pickupAddress = pickupAddressText(best);
    texts.deliveryAddress = deliveryAddressText(best);
    texts.distanceToPickup = best.distanceToPickup();
    texts.tripLength = best.pickupToDelivery();
    texts.vehicleName = vehicleNameOf(vehicle);
    if (vehicle) {
        texts.vehicleType = vehicle->vehicleType().value_or(QString());
        texts.licensePlate = vehicle->licensePlate().value_or(QString());
    }
    return texts;
}

bool BidCents::pressDigit(int digit)
{
    // The limit is tested before the digit is added: at 999,999 a 9 is still taken and gives
    // 9,999,999, after which further digits are refused until a backspace.
    if (digit < 0 || digit > 9 || m_cents > largestExtended)
        return false;
    // Digits enter from the right, as cents: 1, 2, 5, 0 gives 1250, or 12.50 dollars. A 0 on an
    // empty bid counts as taken though the amount stays 0.
    m_cents = m_cents * 10 + digit;
    return true;
}

QString refusalText(int status)
{
    return u"Exception: HTTP "_s + QString::number(status);
}

QString bidSubmittedMessage(const QString &orderId, const QString &formattedBid)
{
    return u"Bid submitted for Order #"_s + orderId + u"  "_s + formattedBid + u" 🎯"_s;
}

QString orderAcceptedMessage(const QString &orderId, const QString &formattedBid)
{
    return u"Order #"_s + orderId + u" accepted! "_s + formattedBid + u" 🎯"_s;
}

QString bidFailedMessage(const QString &failure)
{
    // Given the text of `refusalText(409)`, the banner reads "Bid failed: Exception: HTTP 409".
    return u"Bid failed: "_s + failure;
}

} // namespace SuggestionRules
