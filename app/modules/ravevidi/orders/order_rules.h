// The rules of the merchant's order desk as plain functions: the filters and their order, how a
// status is presented, and the formats of dates, ages, waiting times and seller dates.
#pragma once

#include "modules/ravevidi/records/merchant_order_record.h"
#include "shared/widgets/velkaro_icons.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QLatin1StringView>
#include <QSet>
#include <QString>
#include <optional>
#include <span>

namespace OrderRules {

// --- filters ---------------------------------------------------------------------------------

struct OrderFilter {
    QLatin1StringView key;
    QLatin1StringView label;   // shown as written in every language
};
// "needs_info" (the default), "all", "pending", "processing", "completed", "cancelled".
std::span<const OrderFilter> orderFilters();
inline constexpr QLatin1StringView defaultFilter{"needs_info"};

// Open (not closed, blanks around the status ignored) and the seller data not yet entered.
bool orderNeedsInfo(const MerchantOrderRecord &order);
// Whether the filter `key` shows the order; an unknown key shows every order.
bool filterShows(QStringView key, const MerchantOrderRecord &order);
// The orders the filter shows, pinned ones first, each group in the given order.
OrderList applyFilter(const OrderList &orders, QStringView key, const QSet<QString> &pinnedIds);
// The count on the "Needs Info" chip: over all orders, whatever filter is chosen.
int needsInfoCount(const OrderList &orders);

// --- status presentation ---------------------------------------------------------------------

struct CardStatus {
    QString label;
    QColor colour;
};
// The label and dot colour on an order card; nothing (absent) shows as "pending".
CardStatus cardStatus(const std::optional<QString> &status);

struct StatusBadge {
    QString text;
    VelkaroIcon icon;
    QColor colour;
};
// The badge of the details sheet.
StatusBadge statusBadge(const QString &status);

// --- numbers and dates -----------------------------------------------------------------------

// A stored date as shown (the card's order date, the seller dates): an ISO date in the user's
// format, the date as written (no conversion); other text unchanged; `emptyText` for none or
// empty text.
QString formatOrderDate(const std::optional<QString> &text, const QString &emptyText = {});
// "1h 5m", "4m 0s", "59s".
QString formatSeconds(qint64 seconds);
// The age of a driver position against `now`: "Just now", "45 seconds ago", "1 minute ago",
// "2 hours ago"; "Unknown" for empty text, other text that is no date unchanged.
QString formatLocationTimestamp(const QString &text, const QDateTime &now);
// The map sheet's shorter age: "Loading..." without a time, "45s ago", "1m ago".
QString formatLastUpdate(const std::optional<QDateTime> &time, const QDateTime &now);
// An ISO date-time in the user's date format with hours and minutes, in local time; other
// text unchanged.
QString formatDateTime(const QString &text);

// --- seller dates ----------------------------------------------------------------------------

// A date the merchant sees or typed, in the user's date format (`dateFormat` as
// `AppSettings::effectiveDateFormat` gives it) or as ISO text. Slash dates follow the user's
// format: "dd/MM/yyyy" reads day first; otherwise month first unless the first number
// cannot be a month.
std::optional<QDate> parseSellerDate(const QString &text, const QString &dateFormat);
// The ISO form ("yyyy-MM-dd") to send for a field's text; text that is no date unchanged.
QString sellerDateToIso(const QString &text, const QString &dateFormat);

} // namespace OrderRules
