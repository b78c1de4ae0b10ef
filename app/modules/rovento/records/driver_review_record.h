// A review of the driver, one entry of the `data` list of `GET /api/reviews/driver/{id}`, kept as
// the map it arrived as and read through the functions below: `rating` (a number, 0 when
// missing), `comment` (empty when missing), `customer_name` (nothing when missing: the views
// show "Anonymous") and `created_at` (a date-time text, may be missing).
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// A reviews answer that counts: its reviews (entries that are no map left out) and its average.
struct DriverReviewsAnswer {
    QList<QJsonObject> reviews;
    double averageRating = 0;
};

namespace DriverReviewRecord {

// The answer's reviews and average: the average is `averageRating` read as a decimal number,
// from a number or a text (0 when missing or no number). Nothing when `success` is not true.
std::optional<DriverReviewsAnswer> fromAnswer(const QJsonObject &body);

// `rating` as a number (text holding one too); 0 when missing or no finite number.
double rating(const QJsonObject &review);
// `rating` as it arrived, written out: 4.5 reads "4.5", a whole number without decimals ("4",
// also when the answer wrote 4.0: the JSON reader keeps no trace of it), a text as it stands;
// missing reads "0".
QString ratingText(const QJsonObject &review);
QString comment(const QJsonObject &review);
std::optional<QString> customerName(const QJsonObject &review);
// `created_at` read as a date-time (ISO 8601, with or without its zone; a text without one is
// local time); nothing when it is missing, no text, or cannot be read.
std::optional<QDateTime> createdAt(const QJsonObject &review);
// Whether the review has a `created_at` at all.
bool hasCreatedAt(const QJsonObject &review);

} // namespace DriverReviewRecord
