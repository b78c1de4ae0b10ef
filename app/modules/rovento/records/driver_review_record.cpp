/*
 * Checks a reviews answer and reads single values out of the review maps it yields. `fromAnswer`
 * keeps each review as its raw object, and the other functions take such an object and interpret
 * one key on each call, so nothing is cached between them. Numbers for calculation and text for
 * display are read separately and can differ for the same `rating`.
 */
#include "modules/rovento/records/driver_review_record.h"

#include "core/json/json_fields.h"

#include <QJsonArray>
#include <QLocale>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

double reviewDecimal(const QJsonValue &value)
{
    // Infinity and NaN become 0 too, so sums and averages made from the result stay finite.
    const std::optional<double> number = Json::asNumber(value);
    return number && std::isfinite(*number) ? *number : 0.0;
}

} // namespace

namespace DriverReviewRecord {

std::optional<DriverReviewsAnswer> fromAnswer(const QJsonObject &body)
{
    // Compared as a JSON boolean without conversion: 1 or "true" does not count as success.
    if (body.value("success"_L1) != QJsonValue(true))
        return std::nullopt;
    DriverReviewsAnswer answer;
    // `toArray` gives an empty list when `data` is missing or of another kind, so such an answer
    // still counts, with no reviews.
    for (const QJsonValue &entry : body.value("data"_L1).toArray()) {
        if (entry.isObject())
            answer.reviews.append(entry.toObject());
    }
    answer.averageRating = reviewDecimal(body.value("averageRating"_L1));
    return answer;
}

double rating(const QJsonObject &review)
{
    return reviewDecimal(review.value("rating"_L1));
}

QString ratingText(const QJsonObject &review)
{
    const QJsonValue value = review.value("rating"_L1);
    // The text is not checked: "abc" is shown as it is, while `rating` gives 0 for it.
    if (value.isString())
        return value.toString();
    const double number = value.toDouble();
    if (!value.isDouble() || !std::isfinite(number))
        return u"0"_s;
    // The JSON reader keeps no trace of how a whole number was written: 4 and 4.0 read alike.
    if (number == std::floor(number) && std::abs(number) < 1e15)
        return QString::number(qint64(number));
    // Reached by fractions and by magnitudes from 1e15 up, which the bound above keeps away from
    // the integer cast. 4.5 gives "4.5".
    return QString::number(number, 'g', 15);
}

QString comment(const QJsonObject &review)
{
    return Json::asText(review.value("comment"_L1)).value_or(QString());
}

std::optional<QString> customerName(const QJsonObject &review)
{
    return Json::asText(review.value("customer_name"_L1));
}

std::optional<QDateTime> createdAt(const QJsonObject &review)
{
    const QJsonValue value = review.value("created_at"_L1);
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString().trimmed();
    // Each later format is tried only when the one before it gave no valid date-time.
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(text, Qt::ISODate);
    if (!at.isValid())
        at = QDateTime::fromString(text, Qt::RFC2822Date);
    if (!at.isValid())
        return std::nullopt;
    return at;
}

// True also for a value `createdAt` cannot read, such as "soon", so the two together tell an
// unreadable date from a missing one.
bool hasCreatedAt(const QJsonObject &review)
{
    const QJsonValue value = review.value("created_at"_L1);
    return !value.isUndefined() && !value.isNull();
}

} // namespace DriverReviewRecord
