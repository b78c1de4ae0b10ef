/*
 * Turns the nested statistics of an answer into one flat map from key to double. `fromAnswer`
 * checks the envelope and hands `data` to `flatten`, which reads counts with `countOf` and other
 * figures with `realOf`. Unreadable figures become 0 and do not make the answer fail; only the
 * envelope can do that. `zeros` gives a map with the same keys for when there is nothing to show.
 */
#include "modules/rovento/records/delivery_stats_record.h"

#include "core/json/json_fields.h"

#include <QMetaType>
#include <QVariant>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// The period objects and the prefix their figures take in the flattened map.
struct StatsPeriod {
    QLatin1StringView object;
    QLatin1StringView prefix;
};
// The prefix differs from the object's name: `deliveries` inside `thisWeek` ends up as
// `weekDeliveries`.
constexpr StatsPeriod statsPeriods[] = {
    {"today"_L1, "today"_L1},
    {"thisWeek"_L1, "week"_L1},
    {"thisMonth"_L1, "month"_L1},
};

QJsonObject statsPeriodObject(const QJsonObject &data, QLatin1StringView key)
{
    // A period that is missing or no object reads as an empty one.
    return data.value(key).toObject();
}

} // namespace

const QStringList &DeliveryStatsRecord::flatKeys()
{
    // These must be the same keys that `flatten` inserts, since `zeros` is built from this list; a
    // figure added in one place has to be added in the other.
    static const QStringList keys{
        u"totalDeliveries"_s, u"totalDistance"_s,   u"totalEarnings"_s,  u"todayDeliveries"_s, u"todayDistance"_s,
        u"todayEarnings"_s,   u"weekDeliveries"_s,  u"weekDistance"_s,   u"weekEarnings"_s,    u"monthDeliveries"_s,
        u"monthDistance"_s,   u"monthEarnings"_s,   u"averageRating"_s,  u"completionRate"_s,  u"onTimeRate"_s,
    };
    return keys;
}

bool DeliveryStatsRecord::isCountKey(const QString &key)
{
    // The suffix matches `totalDeliveries` and the three period counts, and none of the other
    // eleven keys.
    return key.endsWith(u"Deliveries");
}

qint64 DeliveryStatsRecord::countOf(const QJsonValue &value)
{
    // Spaces around the digits are allowed, so " 12 " reads 12. "7.0", an empty text and a number
    // too large for 64 bits read 0. A body read through `DashboardAnswer` brings a written 7.0
    // here as text, so it reads 0 as well.
    if (value.isString()) {
        bool ok = false;
        const qint64 parsed = value.toString().trimmed().toLongLong(&ok, 10);
        return ok ? parsed : 0;
    }
    // Only a number written without a fraction or exponent is a count: the JSON reader keeps
    // those as integers, and 7.0 stays a real.
    if (value.isDouble() && value.toVariant().typeId() == QMetaType::LongLong)
        return value.toInteger();
    return 0;
}

double DeliveryStatsRecord::realOf(const QJsonValue &value)
{
    return Json::asNumber(value).value_or(0.0);
}

QMap<QString, double> DeliveryStatsRecord::flatten(const QJsonObject &data)
{
    QMap<QString, double> flat;
    // Counts are widened to double so that they can share one map with the reals; whole numbers up
    // to 2^53 survive this exactly.
    flat.insert(u"totalDeliveries"_s, double(countOf(data.value("totalDeliveries"_L1))));
    flat.insert(u"totalDistance"_s, realOf(data.value("totalDistance"_L1)));
    flat.insert(u"totalEarnings"_s, realOf(data.value("totalEarnings"_L1)));
    for (const StatsPeriod &period : statsPeriods) {
        const QJsonObject figures = statsPeriodObject(data, period.object);
        flat.insert(period.prefix + u"Deliveries"_s, double(countOf(figures.value("deliveries"_L1))));
        flat.insert(period.prefix + u"Distance"_s, realOf(figures.value("distance"_L1)));
        flat.insert(period.prefix + u"Earnings"_s, realOf(figures.value("earnings"_L1)));
    }
    flat.insert(u"averageRating"_s, realOf(data.value("averageRating"_L1)));
    flat.insert(u"completionRate"_s, realOf(data.value("completionRate"_L1)));
    flat.insert(u"onTimeRate"_s, realOf(data.value("onTimeRate"_L1)));
    return flat;
}

QMap<QString, double> DeliveryStatsRecord::zeros()
{
    QMap<QString, double> flat;
    for (const QString &key : flatKeys())
        flat.insert(key, 0.0);
    return flat;
}

std::optional<QMap<QString, double>> DeliveryStatsRecord::fromAnswer(const QJsonObject &body, QString *why)
{
    // `why` may be null, and it is written only on refusal, so after a success it still holds
    // whatever the caller had in it.
    const auto refuse = [why](const QString &reason) -> std::optional<QMap<QString, double>> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    // Only the JSON boolean passes; the text "true" or the number 1 is refused.
    if (body.value("success"_L1) != QJsonValue(true))
        return refuse(u"success is not true"_s);
    const QJsonValue data = body.value("data"_L1);
    // Kept apart from the wrong-type case below just to give a more exact reason. An empty object
    // passes both tests and flattens to zeros.
    if (data.isUndefined() || data.isNull())
        return refuse(u"no data"_s);
    if (!data.isObject())
        return refuse(u"data is not an object"_s);
    return flatten(data.toObject());
}
