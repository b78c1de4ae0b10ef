/*
 * Loads the merchant dashboard from three backend replies and serves the chart sheet with its
 * series. A load first reads all replies into a separate DashboardReplies and touches the page's
 * fields only once nothing has failed, so a failed load leaves the earlier figures standing. Each
 * load takes a number from m_loadGeneration, and replies of an overtaken load are dropped. The
 * coroutines outlive their callers, so the page is checked for deletion after waiting and before
 * its members are used.
 */
#include "modules/ravevidi/home/ravevidi_home_state.h"

#include "core/console.h"
#include "core/json/json_fields.h"
#include "modules/ravevidi/home/dashboard_periods.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/media/media_loader.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/services/backend_api.h"
#include "utils/image_decoding.h"

#include <QJsonArray>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace {

// The top products list draws each picture in a tile this many pixels wide.
constexpr qreal topProductTile = 48;

bool refusesSession(const HttpResponse &response)
{
    return response.status == 401 || response.status == 403;
}

// What one load read from its three replies; a part that is not to be applied stays empty.
struct DashboardReplies {
    std::optional<RavevidiStatsRecord> stats;
    // Nothing: keep the count; a value: the follower count to show.
    std::optional<qint64> followersCount;
    // Set for a usable reply even when it carries no count, which leaves followersCount empty.
    bool followersAnswered = false;
    std::optional<QList<TopProductEntry>> topProducts;
};

// A failure that makes the whole load fail, with its reason for the console.
struct LoadFailure {
    QString reason;
};

// Fills the failure's reason whenever it returns nothing, so callers only have to stop.
std::optional<QJsonObject> objectBody(const HttpResponse &response, const QString &what, LoadFailure &failure)
{
    std::optional<QJsonObject> body = response.jsonObject();
    if (!body)
        failure.reason = what + u" reply is not a JSON object"_s;
    return body;
}

// False means that the whole load fails. True also covers a reply that is merely skipped, such as
// status 500 or success false: stats then stays empty and the figures on the page are kept.
bool readStats(const HttpResponse &response, DashboardReplies &replies, LoadFailure &failure)
{
    if (response.status != 200)
        return true;
    const std::optional<QJsonObject> body = objectBody(response, u"Stats"_s, failure);
    if (!body)
        return false;
    // The comparison is with the JSON value true, so a missing field, 1 or the text "true" counts
    // as no success.
    if (body->value("success"_L1) != QJsonValue(true))
        return true;
    const QJsonValue stats = body->value("stats"_L1);
    // A missing or null stats passes and is read below as an empty object; only another type, such
    // as a list or a number, is a failure.
    if (!stats.isUndefined() && !stats.isNull() && !stats.isObject()) {
        failure.reason = u"Stats reply: stats is not an object"_s;
        return false;
    }
    replies.stats = RavevidiStatsRecord::fromJson(stats.toObject());
    if (!replies.stats) {
        failure.reason = u"Stats reply: totalRevenue is not a number"_s;
        return false;
    }
    return true;
}

bool readFollowers(const HttpResponse &response, DashboardReplies &replies, LoadFailure &failure)
{
    if (response.status != 200)
        return true;
    const std::optional<QJsonObject> body = objectBody(response, u"Followers"_s, failure);
    if (!body)
        return false;
    const QJsonValue stats = body->value("stats"_L1);
    // Tested before the type of stats, so a reply without success is skipped whatever its stats
    // holds.
    if (body->value("success"_L1) != QJsonValue(true) || stats.isUndefined() || stats.isNull())
        return true;
    if (!stats.isObject()) {
        failure.reason = u"Followers reply: stats is not an object"_s;
        return false;
    }
    replies.followersAnswered = true;
    // A count that is present but cannot be read as one becomes 0.
    if (const std::optional<QJsonValue> count = Json::value(stats.toObject(), {u"followers_count"}))
        replies.followersCount = Json::asCount(*count).value_or(0);
    return true;
}

bool readTopProducts(const HttpResponse &response, DashboardReplies &replies, LoadFailure &failure)
{
    if (response.status != 200)
        return true;
    const std::optional<QJsonObject> body = objectBody(response, u"Top products"_s, failure);
    if (!body)
        return false;
    QString why;
    replies.topProducts = RavevidiHomePageState::topProductsFrom(*body, &why);
    if (!replies.topProducts) {
        failure.reason = u"Top products reply: "_s + why;
        return false;
    }
    return true;
}

} // namespace

RavevidiHomePageState::RavevidiHomePageState(QObject *parent)
    : QObject(parent), _selectedPeriod(allTimePeriod)
{
    _loadDashboardData();
}

// The key is stored before the load starts, because the load takes its period from
// _selectedPeriod.
void RavevidiHomePageState::selectPeriod(const QString &key)
{
    _selectedPeriod = key;
    emit changed();
    _loadDashboardData();
}

void RavevidiHomePageState::setChartPeriodLabel(const QString &label)
{
    _chartPeriodLabel = label;
    emit changed();
}

QCoro::Task<void> RavevidiHomePageState::_loadDashboardData()
{
    QPointer<RavevidiHomePageState> self(this);
    // Any load still waiting now holds a smaller number and will drop its replies.
    const int generation = ++m_loadGeneration;
    // Copied because _selectedPeriod can change during the waits, while the query and the console
    // lines must speak of the period this load was started for.
    const QString period = _selectedPeriod;
    consoleLine(u"📊 Loading dashboard data for period: "_s + period);
    // Later loads leave the loading flag alone, so the figures already there are not replaced by a
    // loading state.
    if (_isFirstLoad) {
        _isLoading = true;
        emit changed();
    }

    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    const QString query = statsQuery(period, Platform::clock().now());
    // The three start together and are awaited together.
    auto statsTask = BackendApi::get(u"/api/ravevidi/stats"_s + query, token);
    auto followersTask = BackendApi::get(u"/api/ravevidi/followers"_s, token);
    auto topTask = BackendApi::get(u"/api/ravevidi/products/top"_s, token);
    const HttpResponse stats = co_await statsTask;
    const HttpResponse followers = co_await followersTask;
    const HttpResponse top = co_await topTask;

    LoadFailure failure;
    // The first error in the order stats, followers, top is kept as the reason.
    for (const HttpResponse *response : {&stats, &followers, &top}) {
        if (!response->errorText.isEmpty() && failure.reason.isEmpty())
            failure.reason = response->errorText;
    }
    // A transport error goes before a refusal: if one request failed to get through and another
    // returned 401, the load fails but the session stays. This stands before the generation check,
    // so a refusal ends the session even when a newer load is running.
    if (failure.reason.isEmpty() && (refusesSession(stats) || refusesSession(followers) || refusesSession(top))) {
        consoleLine(u"🔒 Dashboard request refused ("_s + QString::number(stats.status) + u", "_s
                    + QString::number(followers.status) + u", "_s + QString::number(top.status)
                    + u"): ending the session"_s);
        // The session ends even when the page is gone by now.
        co_await AppSettings::instance().logout();
        if (!self)
            co_return;
        _isLoading = false;
        _isFirstLoad = false;
        emit changed();
        emit sessionExpired();
        co_return;
    }
    if (!self)
        co_return;
    // The loading flags are left as they are, since the newer load will clear them.
    if (generation != m_loadGeneration) {
        consoleLine(u"📊 Dashboard replies for "_s + period + u" dropped: a newer load is running"_s);
        co_return;
    }

    DashboardReplies replies;
    if (failure.reason.isEmpty()) {
        consoleLine(u"📊 Stats response status: "_s + stats.statusText());
        // Each reply is read only if the one before did not fail. The result of the last reader is
        // not needed, as failure.reason carries it.
        if (readStats(stats, replies, failure)) {
            consoleLine(u"👥 Followers response status: "_s + followers.statusText());
            if (readFollowers(followers, replies, failure)) {
                consoleLine(u"🏆 Top products response status: "_s + top.statusText());
                readTopProducts(top, replies, failure);
            }
        }
    }

    _isLoading = false;
    _isFirstLoad = false;
    if (!failure.reason.isEmpty()) {
        consoleLine(u"❌ Error loading dashboard data: "_s + failure.reason);
        // Returns before any reply is applied: if the top products cannot be read, stats and
        // followers that were read correctly are discarded too.
        _loadError = failure.reason;
        emit changed();
        co_return;
    }
    _loadError.clear();
    if (replies.stats)
        _stats = *replies.stats;
    // Must come after the stats are applied, since that assignment replaces the whole record,
    // including its followersCount.
    if (replies.followersAnswered) {
        if (replies.followersCount)
            _stats.followersCount = *replies.followersCount;
        consoleLine(u"👥 Updated followers count: "_s + QString::number(_stats.followersCount));
    }
    if (replies.topProducts) {
        _topProducts = std::move(*replies.topProducts);
        consoleLine(u"🏆 Top products loaded: "_s + QString::number(_topProducts.size()));
    }
    emit changed();
}

// Takes the user name, else the user id, else a translated placeholder, and puts one @ in front:
// "anna" and "@anna" both give "@anna".
QString RavevidiHomePageState::merchantHandle()
{
    const AppSettings &settings = AppSettings::instance();
    QString name;
    if (settings.userName)
        name = *settings.userName;
    else if (settings.userId)
        name = *settings.userId;
    else
        name = localizedText(u"ravevidiUser", u"Ravevidi User"_s);
    return name.startsWith(u'@') ? name : u'@' + name;
}

// Uses no page members, so a chart sheet can call it after the dashboard is gone. The parameters
// are taken by value because references could dangle once the coroutine is suspended.
QCoro::Task<QList<double>> RavevidiHomePageState::_fetchChartData(QString metric, QString periodKey)
{
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    const HttpResponse response =
        co_await BackendApi::get(u"/api/ravevidi/analytics/chart?metric="_s + metric + u"&period="_s + periodKey,
                                  token, Platform::clock().scaled(std::chrono::seconds(10)));
    // Failures end in an empty series, not an error; the sheet then shows no bars and a trend of
    // 0.
    if (response.status != 200) {
        consoleLine(u"📈 Chart data unavailable: "_s + response.statusText());
        co_return {};
    }
    const std::optional<QJsonObject> body = response.jsonObject();
    const std::optional<QList<double>> values = body ? chartSeriesFrom(*body) : std::nullopt;
    if (!values) {
        consoleLine(u"📈 Chart data unreadable"_s);
        co_return {};
    }
    co_return *values;
}

// Nothing means an unreadable reply, while an empty data list is a valid, empty series.
std::optional<QList<double>> RavevidiHomePageState::chartSeriesFrom(const QJsonObject &body)
{
    if (body.value("success"_L1) != QJsonValue(true) || !body.value("data"_L1).isArray())
        return std::nullopt;
    QList<double> values;
    for (const QJsonValue &value : body.value("data"_L1).toArray()) {
        // One entry that is not a number drops the whole series.
        if (!value.isDouble())
            return std::nullopt;
        values << value.toDouble();
    }
    return values;
}

// Nothing means failure, with the reason in why, which must not be null. A missing or null data
// gives an empty list, and that replaces the products on the page. One entry that is not an object
// rejects the whole list.
std::optional<QList<TopProductEntry>> RavevidiHomePageState::topProductsFrom(const QJsonObject &body, QString *why)
{
    const QJsonValue data = body.value("data"_L1);
    if (!data.isUndefined() && !data.isNull() && !data.isArray()) {
        *why = u"data is not a list"_s;
        return std::nullopt;
    }
    QList<TopProductEntry> entries;
    for (const QJsonValue &item : data.toArray()) {
        if (!item.isObject()) {
            *why = u"an entry is not an object"_s;
            return std::nullopt;
        }
        const QJsonObject product = item.toObject();
        TopProductEntry entry;
        entry.title = Json::asText(product.value("title"_L1));
        // A picture that is missing or cannot be decoded leaves the image null and keeps the
        // entry.
        if (const auto bytes = _safeBase64Decode(Json::asText(product.value("imageUrl"_L1))))
            entry.image = ImageDecoding::decodeRaster(*bytes, MediaLoader::devicePixels(QSizeF(topProductTile, topProductTile)),
                                                      ImageDecoding::Fit::Cover)
                              .value_or(QImage());
        entry.views = Json::asText(product.value("views"_L1)).value_or(u"0"_s);
        entries << entry;
    }
    return entries;
}

std::optional<QByteArray> RavevidiHomePageState::_safeBase64Decode(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    // "data:image/png;base64,QUJD" is cut to "QUJD"; text without a comma is taken as plain
    // Base64.
    QString data = *text;
    // The data of a data URI comes after its media-type prefix.
    if (data.contains(u','))
        data = data.split(u',').value(1);
    // Without the abort option, Qt skips invalid characters and returns bytes for text that is no
    // Base64, such as a web address. Characters outside Latin-1 do not survive toLatin1() as valid
    // Base64 and are refused here as well.
    auto decoded = QByteArray::fromBase64Encoding(data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return decoded.decoded;
}
