// The driver account page's rules as pure functions: the stars of an average and of one review, and the date label of a review card.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

class AppSettings;

namespace AccountRules {

// The sections' entrance: each 0.08 of the run after the one before (`staggeredEntrance`).
inline constexpr double sectionStagger = 0.08;

// --- stars ---
// Filled stars of the summary: the average rounded to the nearest whole number, halves away
// from zero, within 0..5.
int filledStarsOfAverage(double average);
// Whether the star at `position` (0 to 4) of a review is filled: `position` < `rating`.
bool reviewStarFilled(int position, double rating);

// --- review dates ---
// The label under a reviewer's name, for a review written at `created` as seen at `now`:
// "Today", "Yesterday", "N days ago" (2-6), "N weeks ago" (7-29 days), else the date in the
// chosen format. A moment in the future reads "Today". Whole days, the remainder dropped.
QString reviewDateLabel(const QDateTime &created, const QDateTime &now, const AppSettings &settings);
// The same for a review: empty without `created_at`, "Unknown date" when it cannot be read.
QString reviewDateLabelOf(const QJsonObject &review, const QDateTime &now, const AppSettings &settings);

// "1 review", "N reviews"; "No reviews yet" for none.
QString reviewCountText(qsizetype count);

} // namespace AccountRules
