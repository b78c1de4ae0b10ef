// The merchant dashboard: the public business profile, the figures of a period, followers, top
// products and the series of the metric charts. The figures come from a 28-day cycle of daily
// values in the seed, repeated from the day the business opened, so every period has data.
#include "dev_routes.h"
#include "dev_seed.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTimeZone>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Gives an empty object for a merchant without a dashboard. The functions below then count zero
// instead of failing.
QJsonObject dashboardOf(const DevSeed &seed, const QJsonObject &account)
{
    return seed.object(u"merchantDashboards"_s).value(QString::number(account.value("id"_L1).toInteger())).toObject();
}

// The value of one daily series on `day`: the seed's cycle, counted from the opening day;
// nothing before the business opened or after today.
double dailyValue(const QJsonObject &dashboard, const QString &series, QDate day)
{
    const QJsonArray cycle = dashboard.value("daily"_L1).toObject().value(series).toArray();
    const QDate opened = QDate::fromString(dashboard.value("openedOn"_L1).toString(), Qt::ISODate);
    // These guards also protect the line below: an empty cycle would mean a division by zero, and
    // a day before the opening a negative index.
    if (cycle.isEmpty() || !opened.isValid() || day < opened || day > QDate::currentDate())
        return 0.0;
    // With a cycle of 28 values and an opening on 1 January, 30 January is 29 days later and takes
    // the value at index 1.
    return cycle.at(opened.daysTo(day) % cycle.size()).toDouble();
}

// Both ends count, so one day is `from` equal to `to`. When `from` is after `to` the sum is 0,
// which `stats` relies on for periods outside the business's life.
double sumOver(const QJsonObject &dashboard, const QString &series, QDate from, QDate to)
{
    double total = 0.0;
    for (QDate day = from; day <= to; day = day.addDays(1))
        total += dailyValue(dashboard, series, day);
    return total;
}

// Rounds to two decimals, 33.333 to 33.33, which also removes the small errors that adding doubles
// leaves.
double roundedCents(double value)
{
    return std::round(value * 100.0) / 100.0;
}

// Falls back to today when the date is missing or unreadable, so sums from here cover a single
// day, for which `dailyValue` gives 0.
QDate openingDay(const QJsonObject &dashboard)
{
    const QDate opened = QDate::fromString(dashboard.value("openedOn"_L1).toString(), Qt::ISODate);
    return opened.isValid() ? opened : QDate::currentDate();
}

// Followers gained from the opening day up to `day`, less those the merchant removed; the
// seed's list holds the latest few.
qint64 followersOn(const QJsonObject &dashboard, QDate day)
{
    const qint64 gained = qint64(sumOver(dashboard, u"newFollowers"_s, openingDay(dashboard), day));
    // The whole number of removed followers is taken off on any day asked for, however early. Soon
    // after the opening it can exceed those gained, so 3 gained and 5 removed gives 0, not -2.
    return std::max<qint64>(0, gained - dashboard.value("removedFollowers"_L1).toInteger());
}

// Builds the public profile for both profile routes. An unknown name and an account that is not a
// merchant get the same 404.
FakeResponse profileFor(const DevSeed &seed, const QString &username, bool enveloped)
{
    const std::optional<QJsonObject> account = seed.findAccount(username);
    // By user name only: an e-mail address finds no public profile.
    if (!account || account->value("userType"_L1).toString() != "Ravevidi"_L1
        || account->value("username"_L1).toString().compare(username.trimmed(), Qt::CaseInsensitive) != 0)
        return Dev::failure(404, u"Merchant not found"_s);
    QJsonObject profile = dashboardOf(seed, *account).value("profile"_L1).toObject();
    profile.insert(u"userName"_s, account->value("username"_L1));
    // The account's company name stands in only when the seed's profile has no name of its own.
    if (!profile.contains("ravevidiName"_L1))
        profile.insert(u"ravevidiName"_s, account->value("companyName"_L1));
    profile.insert(u"isRavevidi"_s, true);
    if (!enveloped)
        return FakeResponse::json(200, profile);
    return Dev::success({{u"data"_s, profile}});
}

// GET /api/ravevidi/profile?username=: the public profile itself, no envelope.
FakeResponse profileByQuery(const FakeRequest &request, DevSeed &seed)
{
    // Decodes the name fully, so a `%25` in the query reaches the look-up as a plain percent sign.
    return profileFor(seed, request.query.queryItemValue(u"username"_s, QUrl::FullyDecoded), false);
}

FakeResponse profileByPath(const FakeRequest &request, DevSeed &seed)
{
    return profileFor(seed, request.params.value(u"name"_s), true);
}

FakeResponse stats(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const QJsonObject dashboard = dashboardOf(seed, *caller.account);
    // Without dates in the query the figures cover everything from the opening day to today.
    QDate from = openingDay(dashboard);
    QDate to = QDate::currentDate();
    const QString start = request.query.queryItemValue(u"startDate"_s);
    const QString end = request.query.queryItemValue(u"endDate"_s);
    // One date is enough to enter here, but both must then be readable: a `startDate` alone gives
    // 400.
    if (!start.isEmpty() || !end.isEmpty()) {
        const QDateTime startAt = QDateTime::fromString(start, Qt::ISODateWithMs);
        const QDateTime endAt = QDateTime::fromString(end, Qt::ISODateWithMs);
        if (!startAt.isValid() || !endAt.isValid())
            return Dev::failure(400, u"startDate and endDate must be ISO 8601 date-times"_s);
        // The period is cut to the days that can have figures. One that lies wholly before the
        // opening leaves `from` after `to` and answers zeros. The time of day is ignored, so the
        // first and last day count in full.
        from = std::max(from, startAt.date());
        to = std::min(to, endAt.date());
    }
    // Always today's count, whatever period was asked for; the other three figures follow the
    // period.
    const qint64 followers = followersOn(dashboard, QDate::currentDate());
    return Dev::success({{u"stats"_s, QJsonObject{
                                          {u"totalRevenue"_s, roundedCents(sumOver(dashboard, u"revenue"_s, from, to))},
                                          {u"totalOrders"_s, qint64(sumOver(dashboard, u"orders"_s, from, to))},
                                          {u"followersCount"_s, followers},
                                          {u"totalViews"_s, qint64(sumOver(dashboard, u"views"_s, from, to))},
                                      }}});
}

FakeResponse followers(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const QJsonObject dashboard = dashboardOf(seed, *caller.account);
    // The list is sent as the seed holds it, while the count is worked out from the daily figures,
    // so the count can be larger than the list is long.
    const QJsonArray list = dashboard.value("followers"_L1).toArray();
    return Dev::success({{u"followers"_s, list},
                         {u"stats"_s, QJsonObject{{u"followers_count"_s, followersOn(dashboard, QDate::currentDate())},
                                                  {u"following_count"_s, dashboard.value("followingCount"_L1).toInt()}}}});
}

FakeResponse topProducts(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const qint64 merchantId = caller.account->value("id"_L1).toInteger();
    const QJsonArray &products = seed.collection(u"products"_s);
    QJsonArray data;
    for (const QJsonValue &entry : dashboardOf(seed, *caller.account).value("topProducts"_L1).toArray()) {
        const QJsonObject top = entry.toObject();
        const qsizetype at = DevSeed::indexOf(products, QString::number(top.value("productId"_L1).toInteger()));
        // An entry whose product no longer exists or belongs to another merchant is left out, so
        // the answer can be shorter than the seed's list.
        if (at < 0 || products.at(at).toObject().value("merchantId"_L1).toInteger() != merchantId)
            continue;
        const QJsonObject product = products.at(at).toObject();
        QJsonObject item{{u"id"_s, product.value("id"_L1)},
                         {u"title"_s, product.value("name"_L1)},
                         {u"views"_s, top.value("views"_L1)}};
        // The key is left out, not sent as null, when the entry has no image.
        if (top.contains("image"_L1))
            item.insert(u"imageUrl"_s, top.value("image"_L1));
        data.append(item);
    }
    return Dev::success({{u"data"_s, data}});
}

// The share of a day's figure that falls into each hour: quiet nights, busy evenings.
double hourShare(int hour)
{
    static const double weights[24] = {0.2, 0.1, 0.1, 0.1, 0.1, 0.2, 0.5, 1.0, 1.4, 1.6, 1.5, 1.7,
                                       2.0, 1.8, 1.5, 1.4, 1.6, 1.9, 2.2, 2.1, 1.7, 1.2, 0.7, 0.4};
    double total = 0.0;
    for (double weight : weights)
        total += weight;
    // The weights add up to 27, and dividing by that makes the 24 shares add up to 1. Hour 18 has
    // 2.2 / 27, so a day with 270 views shows 22 in that hour. `hour` must be from 0 to 23, as it
    // is used directly as an index.
    return weights[hour] / total;
}

FakeResponse chart(const FakeRequest &request, DevSeed &seed)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return caller.refusal;
    const QString metric = request.query.queryItemValue(u"metric"_s);
    const QString period = request.query.queryItemValue(u"period"_s);
    // The name is also the key of the daily series, so an unknown one is refused here; later it
    // would only give a chart of zeros.
    if (metric != "orders"_L1 && metric != "followers"_L1 && metric != "views"_L1)
        return Dev::failure(400, u"metric must be orders, followers or views"_s);
    const QJsonObject dashboard = dashboardOf(seed, *caller.account);
    // Orders and views per hour, day, week or month; followers as the count at each point.
    const bool cumulative = metric == "followers"_L1;
    const auto dayValue = [&](QDate day) {
        return cumulative ? double(followersOn(dashboard, day)) : dailyValue(dashboard, metric, day);
    };
    // A sum makes sense for orders and views, but followers are already a running count, so a
    // range shows the count on its last day.
    const auto rangeValue = [&](QDate from, QDate to) {
        return cumulative ? double(followersOn(dashboard, to)) : sumOver(dashboard, metric, from, to);
    };
    const QDate today = QDate::currentDate();
    QJsonArray data;
    if (period == "24h"_L1) {
        const int now = QTime::currentTime().hour();
        for (int back = 23; back >= 0; --back) {
            // Gives 24 points, oldest first, ending with the current hour: at 14:20 they run from
            // 15:00 yesterday to 14:00 today. Adding seconds to the date-time moves the date along
            // at midnight, so each hour uses its own day's figure.
            const QDateTime hour = QDateTime(today, QTime(now, 0)).addSecs(-3600 * back);
            // Followers keep the full count of the day at each hour; only orders and views are
            // spread over the day.
            const double share = cumulative ? 1.0 : hourShare(hour.time().hour());
            data.append(roundedCents(dayValue(hour.date()) * share));
        }
    } else if (period == "7d"_L1 || period == "1m"_L1) {
        const int days = period == "7d"_L1 ? 7 : 30;
        for (int back = days - 1; back >= 0; --back)
            data.append(dayValue(today.addDays(-back)));
    } else if (period == "6m"_L1) {
        // 26 spans of seven days that neither overlap nor leave a gap. The last runs from six days
        // ago to today, the first from 181 to 175 days ago.
        for (int week = 25; week >= 0; --week)
            data.append(rangeValue(today.addDays(-7 * week - 6), today.addDays(-7 * week)));
    } else if (period == "1y"_L1) {
        // Counting back from the first of the month avoids short months: from a 31st, `addMonths`
        // would have to move to an earlier day.
        const QDate thisMonth(today.year(), today.month(), 1);
        for (int back = 11; back >= 0; --back) {
            const QDate first = thisMonth.addMonths(-back);
            // The day before the next first is the month's last, 29 February for 2024-02-01. The
            // current month ends at today.
            data.append(rangeValue(first, std::min(today, first.addMonths(1).addDays(-1))));
        }
    } else {
        return Dev::failure(400, u"period must be 24h, 7d, 1m, 6m or 1y"_s);
    }
    return Dev::success({{u"metric"_s, metric}, {u"period"_s, period}, {u"data"_s, data}});
}

// `GET /api/ravevidi/profile` shares its path with the merchant account's `PUT`; the method tells
// the two apart.
const DevRouteGroup merchantDashboard(u"merchant_dashboard"_s, [] {
    return QList<DevRoute>{
        {"GET", u"/api/ravevidi/profile"_s, profileByQuery},
        {"GET", u"/api/ravevidi/profile/:name"_s, profileByPath},
        {"GET", u"/api/ravevidi/stats"_s, stats},
        {"GET", u"/api/ravevidi/followers"_s, followers},
        {"GET", u"/api/ravevidi/products/top"_s, topProducts},
        {"GET", u"/api/ravevidi/analytics/chart"_s, chart},
    };
});

} // namespace
