/*
 * Decides which orders a filter lists, how a status looks, and how dates and ages are written and
 * read. filterShows() judges one order, and applyFilter() runs it over a list and moves pinned
 * orders to the front. The two status functions lower the text and test groups of spellings, with
 * a fallback for a status they don't know. The date functions try ISO text first and mostly hand
 * unreadable text back, so odd data stays visible. No state is kept here, but labels and date
 * formats depend on the app's language and settings.
 */
#include "modules/ravevidi/orders/order_rules.h"

#include "core/json/iso_date_time.h"
#include "modules/ravevidi/orders/order_icons.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"

#include <QStringList>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace OrderRules {

namespace {

// Each key except "all" has its own test in filterShows(); a key added only here would list every
// order.
constexpr OrderFilter filters[] = {
    {"needs_info"_L1, "Needs Info"_L1}, {"all"_L1, "All"_L1},           {"pending"_L1, "Pending"_L1},
    {"processing"_L1, "Processing"_L1}, {"completed"_L1, "Completed"_L1}, {"cancelled"_L1, "Cancelled"_L1},
};

// An exact comparison, so the caller passes lowered and trimmed text. The set is wider than the
// "completed" and "cancelled" filters together: "succeeded" is closed here but belongs to neither.
bool isClosed(QStringView status)
{
    for (QLatin1StringView closed : {"closed"_L1, "cancelled"_L1, "canceled"_L1, "completed"_L1, "delivered"_L1,
                                     "confirmed"_L1, "succeeded"_L1}) {
        if (status == closed)
            return true;
    }
    return false;
}

bool oneOf(QStringView status, std::initializer_list<QLatin1StringView> values)
{
    return std::any_of(values.begin(), values.end(), [status](QLatin1StringView v) { return status == v; });
}

} // namespace

std::span<const OrderFilter> orderFilters()
{
    return filters;
}

bool orderNeedsInfo(const MerchantOrderRecord &order)
{
    // The seller data first: most orders have it, and their status need not be read.
    if (order.sellerInfoCompletedOrTrue())
        return false;
    return !isClosed(QStringView(order.statusLower()).trimmed());
}

// Not every status has a filter of its own: "accepted" or "picked_up" orders show under "all", and
// under "needs_info" while their seller data is missing.
bool filterShows(QStringView key, const MerchantOrderRecord &order)
{
    const QString &status = order.statusLower();
    if (key == "needs_info"_L1)
        return orderNeedsInfo(order);
    if (key == "pending"_L1)
        return status == "pending"_L1;
    if (key == "processing"_L1)
        return oneOf(status, {"processing"_L1, "preparing"_L1});
    if (key == "completed"_L1)
        return oneOf(status, {"completed"_L1, "delivered"_L1, "confirmed"_L1});
    if (key == "cancelled"_L1)
        return oneOf(status, {"cancelled"_L1, "canceled"_L1, "closed"_L1});
    // Reached by "all" as well as by unknown keys.
    return true;
}

// A pin changes the place, not the choice: a pinned order that the filter hides stays hidden.
// Example: A, B, C with C pinned gives C, A, B.
OrderList applyFilter(const OrderList &orders, QStringView key, const QSet<QString> &pinnedIds)
{
    OrderList pinned;
    OrderList others;
    others.reserve(orders.size());
    for (const OrderRef &order : orders) {
        if (!filterShows(key, *order))
            continue;
        (pinnedIds.contains(order->idText()) ? pinned : others).append(order);
    }
    pinned.append(others);
    return pinned;
}

int needsInfoCount(const OrderList &orders)
{
    return int(std::count_if(orders.begin(), orders.end(), [](const OrderRef &o) { return orderNeedsInfo(*o); }));
}

CardStatus cardStatus(const std::optional<QString> &status)
{
    const QString s = status.value_or(u"pending"_s).toLower();
    if (oneOf(s, {"completed"_L1, "delivered"_L1}))
        return {localizedText(u"completedLabel", u"Completed"_s), QColor(QRgb(0x4CAF50))};
    if (s == "confirmed"_L1)
        return {localizedText(u"confirmedStatus", u"Confirmed"_s), QColor(QRgb(0x009688))};
    if (s == "accepted"_L1)
        return {localizedText(u"acceptedAwaitingDetails", u"Accepted - Awaiting Details"_s), QColor(QRgb(0xFFC107))};
    if (s == "picked_up"_L1)
        return {localizedText(u"pickedUpInTransit", u"Picked Up - In Transit"_s), QColor(QRgb(0x9C27B0))};
    if (oneOf(s, {"rovento_accepted"_L1, "driver_accepted"_L1}))
        return {localizedText(u"roventoAcceptedStatus", u"Rovento Accepted"_s), QColor(QRgb(0x2196F3))};
    if (s == "ready_for_pickup"_L1)
        return {localizedText(u"readyForPickup", u"Ready for Pickup"_s), QColor(QRgb(0x009688))};
    if (s == "pending"_L1)
        return {localizedText(u"pending", u"Pending"_s), QColor(QRgb(0xFF9800))};
    if (oneOf(s, {"processing"_L1, "preparing"_L1}))
        return {localizedText(u"processingStatus", u"Processing"_s), QColor(QRgb(0x2196F3))};
    if (oneOf(s, {"shipping"_L1, "out_for_delivery"_L1}))
        return {localizedText(u"shippingStatus", u"Shipping"_s), QColor(QRgb(0x9C27B0))};
    if (oneOf(s, {"cancelled"_L1, "canceled"_L1, "closed"_L1}))
        return {localizedText(u"cancelled", u"Cancelled"_s), QColor(QRgb(0xF44336))};
    // The status has a value here, since an absent one was read as "pending" and returned above.
    // The label keeps the stored capitals, not the lowered copy.
    return {*status, QColor(QRgb(0x000000))};
}

// Uses the same status groups as cardStatus(), with its own colours and an icon, so a new status
// has to be added to both. An unknown "on_hold" reads "on_hold" on the card and "ON_HOLD" on the
// badge.
StatusBadge statusBadge(const QString &status)
{
    const QString s = status.toLower();
    if (oneOf(s, {"completed"_L1, "delivered"_L1}))
        return {localizedText(u"delivered", u"Delivered"_s), VelkaroIcons::checkCircle, QColor(QRgb(0x4CAF50))};
    if (s == "confirmed"_L1)
        return {localizedText(u"confirmedStatus", u"Confirmed"_s), OrderIcons::assignmentTurnedIn, QColor(QRgb(0x00897B))};
    if (s == "accepted"_L1)
        return {localizedText(u"acceptedAwaitingDetails", u"Accepted - Awaiting Details"_s),
                OrderIcons::checkCircleOutline, QColor(QRgb(0xFFB300))};
    if (s == "picked_up"_L1)
        return {localizedText(u"pickedUpInTransit", u"Picked Up - In Transit"_s), VelkaroIcons::inventory,
                QColor(QRgb(0x7B1FA2))};
    if (oneOf(s, {"rovento_accepted"_L1, "driver_accepted"_L1}))
        return {localizedText(u"roventoAcceptedStatus", u"Rovento Accepted"_s), OrderIcons::directionsCar,
                QColor(QRgb(0x1E88E5))};
    if (s == "ready_for_pickup"_L1)
        return {localizedText(u"readyForPickup", u"Ready for Pickup"_s), OrderIcons::localMall, QColor(QRgb(0x00ACC1))};
    if (s == "pending"_L1)
        return {localizedText(u"pending", u"Pending"_s), OrderIcons::schedule, QColor(QRgb(0xF57C00))};
    if (oneOf(s, {"processing"_L1, "preparing"_L1}))
        return {localizedText(u"processingStatus", u"Processing"_s), OrderIcons::autorenew, QColor(QRgb(0x1976D2))};
    if (oneOf(s, {"shipping"_L1, "out_for_delivery"_L1}))
        return {localizedText(u"shippingStatus", u"Shipping"_s), VelkaroIcons::inventory, QColor(QRgb(0x7B1FA2))};
    if (oneOf(s, {"cancelled"_L1, "canceled"_L1, "closed"_L1}))
        return {localizedText(u"cancelled", u"Cancelled"_s), VelkaroIcons::cancel, QColor(QRgb(0xD32F2F))};
    return {status.toUpper(), OrderIcons::helpOutline, QColor(QRgb(0x616161))};
}

QString formatOrderDate(const std::optional<QString> &text, const QString &emptyText)
{
    if (!text || text->isEmpty())
        return emptyText;
    if (const std::optional<IsoDateTime> parsed = parseIsoDateTime(*text))
        return AppSettings::instance().formatDate(parsed->asWritten());
    return *text;
}

QString formatSeconds(qint64 seconds)
{
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds % 3600) / 60;
    const qint64 rest = seconds % 60;
    // From one hour on the seconds are dropped: 3900 gives 1 hour and 300 left over, so "1h 5m".
    // Below that they stay, even as zero: 240 gives "4m 0s".
    if (hours > 0)
        return QString::number(hours) + u"h "_s + QString::number(minutes) + u'm';
    if (minutes < 1)
        return QString::number(rest) + u's';
    return QString::number(minutes) + u"m "_s + QString::number(rest) + u's';
}

QString formatLocationTimestamp(const QString &text, const QDateTime &now)
{
    if (text.isEmpty())
        return u"Unknown"_s;
    const std::optional<IsoDateTime> parsed = parseIsoDateTime(text);
    if (!parsed)
        return text;
    // A position stamped later than `now`, as with clocks that differ, gives a negative age and
    // reads "Just now".
    const qint64 seconds = parsed->toLocal().secsTo(now);
    if (seconds < 30)
        return localizedText(u"justNow", u"Just now"_s);
    if (seconds < 60)
        return QString::number(seconds) + u" seconds ago"_s;
    const qint64 minutes = seconds / 60;
    // At least 60 seconds have passed here, so the count starts at 1: 90 seconds give "1 minute
    // ago".
    if (minutes < 60)
        return QString::number(minutes) + (minutes >= 2 ? u" minutes ago"_s : u" minute ago"_s);
    const qint64 hours = minutes / 60;
    // Hours are the largest unit, so three days read "72 hours ago".
    return QString::number(hours) + (hours >= 2 ? u" hours ago"_s : u" hour ago"_s);
}

QString formatLastUpdate(const std::optional<QDateTime> &time, const QDateTime &now)
{
    if (!time)
        return u"Loading..."_s;
    // A time ahead of `now` counts as zero and shows "0s ago" instead of a negative age.
    const qint64 seconds = std::max<qint64>(0, time->secsTo(now));
    if (seconds < 60)
        return QString::number(seconds) + u"s ago"_s;
    // Minutes aren't turned into hours: 7200 seconds show as "120m ago".
    return QString::number(seconds / 60) + u"m ago"_s;
}

QString formatDateTime(const QString &text)
{
    const std::optional<IsoDateTime> parsed = parseIsoDateTime(text);
    if (!parsed)
        return text;
    // Converted once, before both halves are written, so date and clock time belong to the same
    // local day: 23:30 UTC is 01:30 of the next day two hours further east.
    const QDateTime local = parsed->toLocal();
    return AppSettings::instance().formatDate(local) + u' ' + local.toString(u"HH:mm"_s);
}

// Tries ISO text, then dots, then slashes. Only slash dates are ambiguous, so only they look at
// `dateFormat`.
std::optional<QDate> parseSellerDate(const QString &text, const QString &dateFormat)
{
    if (text.isEmpty())
        return std::nullopt;
    if (const std::optional<IsoDateTime> parsed = parseIsoDateTime(text))
        return parsed->date;
    // One part that is no whole number rejects the entire date.
    const auto numbers = [](const QStringList &parts) -> std::optional<QList<int>> {
        QList<int> values;
        for (const QString &part : parts) {
            bool ok = false;
            const int value = part.toInt(&ok);
            if (!ok)
                return std::nullopt;
            values << value;
        }
        return values;
    };
    // QDate refuses days that don't exist, so 31/02/2024 gives no date instead of rolling over
    // into March.
    const auto valid = [](int year, int month, int day) -> std::optional<QDate> {
        const QDate date(year, month, day);
        return date.isValid() ? std::optional(date) : std::nullopt;
    };
    const QStringList dotted = text.split(u'.');
    // Dotted dates read day first whatever the user's format: "3.5.2024" is 3 May. The year has to
    // be last and four characters long.
    if (dotted.size() == 3 && dotted[2].size() == 4) {
        if (const auto n = numbers(dotted))
            return valid((*n)[2], (*n)[1], (*n)[0]);
    }
    const QStringList slashed = text.split(u'/');
    if (slashed.size() != 3)
        return std::nullopt;
    const auto n = numbers(slashed);
    if (!n)
        return std::nullopt;
    const int a = (*n)[0], b = (*n)[1], c = (*n)[2];
    // "03/04/2024" is 3 April under "dd/MM/yyyy" and 4 March otherwise, while "25/04/2024" is 25
    // April under both. The reverse isn't rescued: "04/25/2024" under "dd/MM/yyyy" asks for month
    // 25 and gives no date.
    if (slashed[2].size() == 4) {
        // The user's own format decides; a first number above 12 cannot be a month.
        const bool dayFirst = dateFormat == "dd/MM/yyyy"_L1 || a > 12;
        return dayFirst ? valid(c, b, a) : valid(c, a, b);
    }
    // A leading four-character year leaves no doubt about the order: "2024/05/03" is 3 May.
    if (slashed[0].size() == 4)
        return valid(a, b, c);
    // Without a four-character year at either end, as in "3/5/24", the century isn't guessed.
    return std::nullopt;
}

QString sellerDateToIso(const QString &text, const QString &dateFormat)
{
    const std::optional<QDate> date = parseSellerDate(text, dateFormat);
    // ISO text has a year of four digits: a typed year such as 24 goes out as 0024 (not as
    // "24-05-03", which no reader takes for a date), one outside 0..9999 as typed.
    if (!date || date->year() < 0 || date->year() > 9999)
        return text;
    // Pads with zeros to the fixed ISO widths: 2024, 5 and 3 become "2024-05-03".
    return QStringLiteral("%1").arg(date->year(), 4, 10, QChar(u'0')) + u'-'
         + QStringLiteral("%1").arg(date->month(), 2, 10, QChar(u'0')) + u'-'
         + QStringLiteral("%1").arg(date->day(), 2, 10, QChar(u'0'));
}

} // namespace OrderRules
