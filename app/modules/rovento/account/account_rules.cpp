/*
 * Turns review averages, ratings, dates and counts into star numbers and label texts. The
 * functions keep no state; the caller passes the current time, and `reviewDateLabelOf` reads the
 * date from a review and hands it to `reviewDateLabel`.
 */
#include "modules/rovento/account/account_rules.h"

#include "modules/rovento/records/driver_review_record.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace AccountRules {

int filledStarsOfAverage(double average)
{
    // NaN would pass through the clamp, and converting it to int is undefined.
    if (!std::isfinite(average))
        return 0;
    return int(std::clamp(std::round(average), 0.0, 5.0));
}

bool reviewStarFilled(int position, double rating)
{
    return position < rating;
}

QString reviewDateLabel(const QDateTime &created, const QDateTime &now, const AppSettings &settings)
{
    const qint64 seconds = created.secsTo(now);
    // Counts elapsed spans of 86400 seconds, not calendar days: a review written at 23:00 still
    // reads "Today" at 01:00, two hours later.
    const qint64 days = seconds > 0 ? seconds / 86400 : 0;
    if (days == 0)
        return localizedText(u"todayLabel", u"Today"_s);
    if (days == 1)
        return localizedText(u"yesterdayLabel", u"Yesterday"_s);
    if (days < 7)
        return QString::number(days) + u" days ago"_s;
    // 20 days give 20 / 7 = 2 weeks.
    if (days < 30)
        return QString::number(days / 7) + u" weeks ago"_s;
    return settings.formatDate(created);
}

QString reviewDateLabelOf(const QJsonObject &review, const QDateTime &now, const AppSettings &settings)
{
    if (!DriverReviewRecord::hasCreatedAt(review))
        return {};
    const std::optional<QDateTime> created = DriverReviewRecord::createdAt(review);
    if (!created)
        return u"Unknown date"_s;
    return reviewDateLabel(*created, now, settings);
}

QString reviewCountText(qsizetype count)
{
    if (count == 0)
        return localizedText(u"noReviewsYet", u"No reviews yet"_s);
    return QString::number(count) + (count == 1 ? u" review"_s : u" reviews"_s);
}

} // namespace AccountRules
