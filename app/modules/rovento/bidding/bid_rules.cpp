/*
 * Converts a bid's price between typed text, slider position and shown amount, with whole cents as
 * the common form so that no rounding error builds up. The price mode, held as a text constant,
 * selects the suffix, the opening price, the slider's range and whether a total is worked out from
 * the distance. The remaining functions check the price before it is sent, read single fields from
 * the auction, judge the backend's answer and word the split-order title. Missing or malformed
 * input gives an empty, zero or false result.
 */
#include "modules/rovento/bidding/bid_rules.h"

#include "core/json/json_fields.h"
#include "modules/rovento/records/driver_order_record.h"
#include "modules/rovento/records/record_ids.h"

#include <QJsonDocument>
#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Keeps ASCII digits only, so separators, currency signs and a minus are dropped: "$1,234.05"
// gives "123405". Digits of other scripts are left out too.
QString bidDigitsOf(const QString &text)
{
    QString digits;
    digits.reserve(text.size());
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    return digits;
}

} // namespace

QString BidRules::addCommas(const QString &digits)
{
    if (digits.size() < 4)
        return digits;
    // The first group takes the one or two digits left over: "1234567" has a head of 1 and gives
    // "1,234,567". With a head of 0 it is skipped, or the text would begin with a comma. A sign
    // would be counted as a digit, so callers add it afterwards.
    const qsizetype head = digits.size() % 3;
    QStringList groups;
    if (head > 0)
        groups.append(digits.left(head));
    for (qsizetype i = head; i < digits.size(); i += 3)
        groups.append(digits.mid(i, 3));
    return groups.join(u',');
}

BidRules::CentsText BidRules::formatCentsEdit(const QString &text)
{
    QString digits = bidDigitsOf(text).left(maxCentsDigits);
    if (digits.isEmpty())
        return {};
    // Three digits guarantee one before the point: "5" becomes "005" and then "0.05".
    digits = digits.rightJustified(3, u'0');
    QString whole = digits.left(digits.size() - 2);
    // Drops zeros left from the previous edit but keeps the last one: typing 6 after "0.05" gives
    // "0056", whole part "00", and so "0.56".
    while (whole.size() > 1 && whole.startsWith(u'0'))
        whole.remove(0, 1);
    const QString formatted = addCommas(whole) + u'.' + digits.right(2);
    return {formatted, int(formatted.size())};
}

QString BidRules::formatCents(qint64 cents)
{
    if (cents == 0)
        return {};
    const qint64 magnitude = cents < 0 ? -cents : cents;
    // The cents are padded to two places: 123405 splits into 1234 and 5 and shows as "1,234.05",
    // not "1,234.5".
    const QString text = addCommas(QString::number(magnitude / 100)) + u'.'
        + QString::number(magnitude % 100).rightJustified(2, u'0');
    return cents < 0 ? u'-' + text : text;
}

qint64 BidRules::centsOfText(const QString &text)
{
    // The formatter keeps nine digits at most, but a caller may hand any text: the same bound.
    const QString digits = bidDigitsOf(text).left(maxCentsDigits);
    return digits.isEmpty() ? 0 : digits.toLongLong();
}

QString BidRules::perDistanceMode(const QString &effectiveDistanceUnit)
{
    return effectiveDistanceUnit == "Miles"_L1 ? QString::fromLatin1(perMileMode) : QString::fromLatin1(perKmMode);
}

bool BidRules::isPerDistance(const QString &mode)
{
    return mode == QLatin1StringView(perKmMode) || mode == QLatin1StringView(perMileMode);
}

QString BidRules::modeSuffix(const QString &mode)
{
    if (mode == QLatin1StringView(perKmMode))
        return u"/km"_s;
    if (mode == QLatin1StringView(perMileMode))
        return u"/mi"_s;
    return {};
}

qint64 BidRules::initialPriceCents(const QString &mode)
{
    return mode == QLatin1StringView(totalMode) ? 100 : 1;
}

BidRules::SliderRange BidRules::sliderRange(const QString &mode)
{
    if (mode == QLatin1StringView(totalMode))
        return {1, 30000, 300};
    return {1, 500, 500};
}

double BidRules::sliderValue(qint64 cents, const QString &mode)
{
    // Limits only the position, not the price: 4000000 cents in mode "total" puts the slider at
    // 30000 while the caller's cents stay as they are.
    return std::clamp(double(cents) / 100.0, 0.0, sliderRange(mode).maximum);
}

qint64 BidRules::centsOfSlider(double value)
{
    // llround has no defined result for NaN or infinity, so these count as no price.
    if (!std::isfinite(value))
        return 0;
    // Rounds instead of cutting, since 19.99 * 100 comes out just below 1999 in binary and would
    // lose a cent.
    return qint64(std::llround(value * 100.0));
}

std::optional<double> BidRules::perDistanceTotal(qint64 priceCents, const QString &mode, double pickupToDeliveryKm)
{
    if (!isPerDistance(mode) || priceCents <= 0)
        return std::nullopt;
    // The result is in dollars and not rounded: 250 cents per mile over 100 km is 2.50 * 62.1371,
    // about 155.34.
    const double distance = mode == QLatin1StringView(perMileMode) ? pickupToDeliveryKm * kilometresToMiles : pickupToDeliveryKm;
    return double(priceCents) / 100.0 * distance;
}

BidRules::PriceCheck BidRules::checkPrice(qint64 priceCents, qint64 cleaningCents, bool requiresCleaningCertificate)
{
    // The delivery price is tested first, so with both prices missing only that one is reported.
    if (priceCents < 1)
        return PriceCheck::MissingPrice;
    if (requiresCleaningCertificate && cleaningCents < 1)
        return PriceCheck::MissingCleaningPrice;
    return PriceCheck::Valid;
}

double BidRules::priceSheetHeightFactor(bool requiresCleaningCertificate)
{
    return requiresCleaningCertificate ? 0.85 : 0.78;
}

bool BidRules::requiresCleaningCertificate(const AuctionRecord &auction)
{
    return DriverOrderRecord(auction.fields()).requiresCleaningCertificate();
}

std::optional<qint64> BidRules::auctionIdOf(const AuctionRecord &auction)
{
    return RoventoIds::integerId(auction.fields().value("id"_L1));
}

std::optional<QString> BidRules::sectionNameAt(const QList<QJsonObject> &sections, std::optional<int> index)
{
    if (!index || *index < 0 || *index >= sections.size())
        return std::nullopt;
    return Json::text(sections.at(*index), {u"name"});
}

bool BidRules::bidAccepted(int status, const QByteArray &body)
{
    if (status != 200 && status != 201)
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // A body that is not JSON gives a null document and counts as refused. `success` must be the
    // boolean true; 1 or "true" does not match.
    return document.isObject() && document.object().value("success"_L1) == QJsonValue(true);
}

QString BidRules::splitSheetTitle(const QString &overflowAuctionId, const QString &overflowOrderId)
{
    if (overflowOrderId.isEmpty())
        return u"New auction #"_s + overflowAuctionId;
    return u"New split order #"_s + overflowOrderId + u" · Auction #"_s + overflowAuctionId;
}

std::optional<QString> BidRules::overflowAuctionId(const AuctionRecord &auction)
{
    return Json::text(auction.fields(), {u"overflow_auction_id"});
}

QString BidRules::overflowOrderId(const AuctionRecord &auction)
{
    // The empty text stands for no overflow order, which is what splitSheetTitle() tests for.
    return Json::text(auction.fields(), {u"overflow_order_id"}).value_or(QString());
}
