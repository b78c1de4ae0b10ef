/*
 * Loads the driver's statistics, monthly history, vehicles and occupied sections from the backend
 * and holds them for the dashboard. The three main loads run side by side as coroutines; the
 * vehicle load picks the primary vehicle and goes on to its sections and then to the occupied
 * ones. Members are written on arrival of an answer and announced with changed(), which views
 * answer by reading the state again. Since the state can be destroyed while a request is under
 * way, the loads hold a QPointer to it and test it after a wait before touching members. Choosing
 * a vehicle saves it as primary and loads the vehicles again.
 */
#include "modules/rovento/home/home_page_state.h"

#include "core/console.h"
#include "core/net/http_client.h"
#include "modules/rovento/home/dashboard_rules.h"
#include "modules/rovento/records/dashboard_answer.h"
#include "modules/rovento/records/delivery_stats_record.h"
#include "modules/rovento/records/monthly_stats_record.h"
#include "modules/rovento/records/occupied_sections_record.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "shared/services/app_localizations.h"
#include "shared/services/backend_api.h"
#include "shared/widgets/velkaro_theme.h"

#include <QTimer>
#include <QUrl>
#include <QVariantAnimation>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr std::chrono::milliseconds contentEntranceDuration{800};

// The identity that goes into a request, or nothing when the chain gives none or an empty one.
std::optional<QString> homeRequestIdentity(const QStringList &keys)
{
    std::optional<QString> id = DashboardRules::presentIdentity(Platform::preferences(), keys);
    if (!id || id->isEmpty())
        return std::nullopt;
    return id;
}

QString homeDriverQuery(const QString &id)
{
    // Encoding keeps an id such as "a&b" one value ("a%26b") instead of starting a second
    // parameter. The encoded bytes are plain ASCII, so reading them as Latin-1 loses nothing.
    return u"?driverId="_s + QString::fromLatin1(QUrl::toPercentEncoding(id));
}

// Selects the parser homeAnswerBody uses. The statistics, the monthly history and the occupied
// sections ask for RealsAsText, and their record classes are handed that form; the vehicle answers
// use the response's own JSON object.
enum class AnswerNumbers { AsQtReadsThem, RealsAsText };

// The body of an answer that counts: status 200 and a JSON object; else nothing, and why.
std::optional<QJsonObject> homeAnswerBody(const HttpResponse &response, QString *why,
                                          AnswerNumbers numbers = AnswerNumbers::AsQtReadsThem)
{
    // `why` is written only when nothing is returned. Callers can therefore preset it with the
    // reason for the check they make themselves afterwards, and still log the transport or status
    // error if that came first. It must not be null.
    if (!response.errorText.isEmpty()) {
        *why = response.errorText;
        return std::nullopt;
    }
    if (response.status != 200) {
        *why = u"status "_s + QString::number(response.status);
        return std::nullopt;
    }
    std::optional<QJsonObject> body =
        numbers == AnswerNumbers::RealsAsText ? DashboardAnswer::objectOf(response.body) : response.jsonObject();
    if (!body)
        *why = u"the answer is not a JSON object"_s;
    return body;
}

} // namespace

// The welcome name is read at once, but the loads wait for the event loop, so whoever creates the
// state can connect to its signals before the first changed(). Giving `this` as the timer's
// context cancels the start if the state is destroyed before then. The three tasks are not
// awaited: each runs on by itself and handles its own failure.
RoventoHomePageState::RoventoHomePageState(QObject *parent)
    : QObject(parent), _contentAnimController(new QVariantAnimation(this))
{
    _contentAnimController->setDuration(VelkaroTheme::animationMs(contentEntranceDuration));
    _contentAnimController->setStartValue(0.0);
    _contentAnimController->setEndValue(1.0);
    _username = DashboardRules::welcomeUsername(Platform::preferences());
    QTimer::singleShot(0, this, [this] {
        _loadDeliveryStats();
        _loadMonthlyData();
        _loadDriverVehicles();
    });
}

RoventoHomePageState::~RoventoHomePageState() = default;

double RoventoHomePageState::stat(const QString &key) const
{
    return _deliveryStats ? _deliveryStats->value(key, 0.0) : 0.0;
}

double RoventoHomePageState::contentAnimValue() const
{
    // A stopped animation can mean not started or finished. This flag tells the two apart: without
    // it the content would show fully before the first load and then jump back to 0.
    if (!m_entranceStarted)
        return 0.0;
    if (_contentAnimController->state() != QAbstractAnimation::Running)
        return 1.0;
    return _contentAnimController->currentValue().toDouble();
}

void RoventoHomePageState::startEntrance()
{
    // Forward once: a later load (a refresh) finds it running or done and does not replay it.
    if (std::exchange(m_entranceStarted, true))
        return;
    _contentAnimController->start();
}

QCoro::Task<void> RoventoHomePageState::_loadDeliveryStats()
{
    // The pointer turns null when the state is destroyed. Each co_await may resume after that, so
    // the check has to follow every one before a member is used.
    QPointer<RoventoHomePageState> self(this);
    const RunningLoad running;
    _isLoadingStats = true;
    emit changed();

    QString failure;
    std::optional<QMap<QString, double>> stats;
    if (const std::optional<QString> id = homeRequestIdentity(DashboardRules::statisticsIdentityKeys())) {
        const std::optional<QString> token = co_await BackendApi::storedAuthToken();
        if (!self)
            co_return;
        const HttpResponse response = co_await BackendApi::get(u"/api/delivery-stats"_s + homeDriverQuery(*id), token);
        if (!self)
            co_return;
        if (const std::optional<QJsonObject> body = homeAnswerBody(response, &failure, AnswerNumbers::RealsAsText))
            stats = DeliveryStatsRecord::fromAnswer(*body, &failure);
    } else {
        failure = u"no driver identity is stored"_s;
    }

    // Cleared before either changed() below, so that a view redrawing on the signal no longer
    // shows the loading look.
    _isLoadingStats = false;
    if (stats) {
        consoleLine(u"📊 Delivery statistics loaded"_s);
        _deliveryStats = std::move(stats);
        emit changed();
    } else {
        consoleLine(u"❌ Failed to load delivery statistics: "_s + failure);
        // A failed load replaces earlier figures by zeros, also on a refresh; the monthly history
        // and the vehicles keep what they had.
        _deliveryStats = DeliveryStatsRecord::zeros();
        emit changed();
        emit statsLoadFailed();
    }
    // Reached after success and failure alike. If it ran on success only, contentAnimValue would
    // stay at 0 after a failed first load and the content would remain hidden.
    startEntrance();
}

QCoro::Task<void> RoventoHomePageState::_loadMonthlyData()
{
    QPointer<RoventoHomePageState> self(this);
    const RunningLoad running;
    const std::optional<QString> id = homeRequestIdentity(DashboardRules::statisticsIdentityKeys());
    // Ends without a signal, as nothing has changed; the history already held stays.
    if (!id) {
        consoleLine(u"❌ Monthly history not loaded: no driver identity is stored"_s);
        co_return;
    }
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    const HttpResponse response =
        co_await BackendApi::get(u"/api/delivery-stats/monthly"_s + homeDriverQuery(*id), token);
    if (!self)
        co_return;
    // Preset for the case that the body is readable but listFromAnswer rejects it; homeAnswerBody
    // overwrites it when the answer fails earlier.
    QString failure = u"success is not true or data is not a list"_s;
    std::optional<QList<QJsonObject>> months;
    if (const std::optional<QJsonObject> body = homeAnswerBody(response, &failure, AnswerNumbers::RealsAsText))
        months = MonthlyStatsRecord::listFromAnswer(*body);
    if (!months) {
        consoleLine(u"❌ Failed to load the monthly history: "_s + failure);
        co_return;
    }
    consoleLine(u"📅 Monthly history loaded: "_s + QString::number(months->size()) + u" months"_s);
    _monthlyData = std::move(*months);
    emit changed();
}

QCoro::Task<void> RoventoHomePageState::_loadDriverVehicles()
{
    QPointer<RoventoHomePageState> self(this);
    const RunningLoad running;
    _isLoadingVehicles = true;
    emit changed();

    const std::optional<QString> id = homeRequestIdentity(DashboardRules::vehiclesIdentityKeys());
    if (!id) {
        consoleLine(u"❌ Vehicles not loaded: no driver identity is stored"_s);
        _isLoadingVehicles = false;
        emit changed();
        co_return;
    }
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    const HttpResponse response = co_await BackendApi::get(u"/api/rovento/vehicles/"_s + Http::segment(*id), token);
    if (!self)
        co_return;
    QString failure = u"success is not true or vehicles is not a list"_s;
    std::optional<QList<VehicleRecord>> vehicles;
    if (const std::optional<QJsonObject> body = homeAnswerBody(response, &failure)) {
        // Only the JSON value true counts as success; the text "true" or the number 1 does not.
        // Without this check a reply lacking the list could replace the vehicles on screen.
        if (body->value("success"_L1) == QJsonValue(true) && body->value("vehicles"_L1).isArray())
            vehicles = VehicleRecord::listFromReply(*body, false);
    }
    // Cleared here once for both outcomes, ahead of the signal each of them sends.
    _isLoadingVehicles = false;
    if (!vehicles) {
        consoleLine(u"❌ Failed to load the vehicles: "_s + failure);
        emit changed();
        co_return;
    }
    consoleLine(u"🚚 Vehicles loaded: "_s + QString::number(vehicles->size()));
    // The position has to be found before the list is moved from on the next line; it stays valid
    // for _vehicles because the move keeps the order.
    const std::optional<qsizetype> primary = DashboardRules::primaryVehicleIndex(*vehicles);
    _vehicles = std::move(*vehicles);
    // A copy, not a reference into _vehicles, so it outlives the next replacement of the list.
    // Every successful load sets the selection to the primary vehicle again, whatever was selected
    // before.
    _selectedVehicle = primary ? std::optional(_vehicles[*primary]) : std::nullopt;
    emit changed();
    // Awaited as part of this load, so _refreshAllData does not finish before the sections have
    // been dealt with.
    if (_selectedVehicle)
        co_await _loadVehicleSectionsFromVehicle(*_selectedVehicle);
}

// Takes the vehicle by value because callers pass *_selectedVehicle, which another choice or load
// can replace while this waits. The sections appear at once and the occupied ones follow with a
// later changed(). No member is used after the wait, so no QPointer is needed here.
QCoro::Task<void> RoventoHomePageState::_loadVehicleSectionsFromVehicle(VehicleRecord vehicle)
{
    // A list, or text holding one as JSON; anything else (or nothing) gives no sections.
    _vehicleSections = vehicle.sections();
    emit changed();
    co_await _loadOccupiedSections(vehicle.idText());
}

QCoro::Task<void> RoventoHomePageState::_loadOccupiedSections(QString vehicleId)
{
    QPointer<RoventoHomePageState> self(this);
    const RunningLoad running;
    if (vehicleId.isEmpty()) {
        consoleLine(u"❌ Occupied sections not loaded: the vehicle has no id"_s);
        co_return;
    }
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    const HttpResponse response = co_await BackendApi::get(
        u"/api/rovento/vehicles/"_s + Http::segment(vehicleId) + u"/occupied-sections"_s, token);
    if (!self)
        co_return;
    QString failure = u"success is not true or an entry is unreadable"_s;
    std::optional<OccupiedSectionsRecord> occupied;
    if (const std::optional<QJsonObject> body = homeAnswerBody(response, &failure, AnswerNumbers::RealsAsText))
        occupied = OccupiedSectionsRecord::fromAnswer(*body);
    if (!occupied) {
        consoleLine(u"❌ Failed to load the occupied sections: "_s + failure);
        co_return;
    }
    // Another vehicle was chosen meanwhile: these loads are not on its sections.
    if (!_selectedVehicle || _selectedVehicle->idText() != vehicleId) {
        consoleLine(u"🚚 Occupied sections of a vehicle no longer shown: dropped"_s);
        co_return;
    }
    // Indices and loads come from one answer and are replaced together before the signal, so that
    // a redraw reads a matching pair.
    _occupiedSectionIndices = std::move(occupied->indices);
    _occupiedSectionData = std::move(occupied->loads);
    emit changed();
}

QCoro::Task<void> RoventoHomePageState::_refreshAllData()
{
    QPointer<RoventoHomePageState> self(this);
    _isRefreshing = true;
    emit changed();
    // A task starts running when it is called, so all three requests are under way before the
    // first wait, and the total time is that of the slowest. Awaiting the calls directly would run
    // them one after the other.
    QCoro::Task<void> stats = _loadDeliveryStats();
    QCoro::Task<void> monthly = _loadMonthlyData();
    QCoro::Task<void> vehicles = _loadDriverVehicles();
    // Each load ends, and guards itself, whether or not the state outlives it.
    co_await stats;
    co_await monthly;
    co_await vehicles;
    if (!self)
        co_return;
    _isRefreshing = false;
    emit changed();
}

QCoro::Task<void> RoventoHomePageState::_setVehicleAsPrimary(VehicleRecord vehicle)
{
    QPointer<RoventoHomePageState> self(this);
    const RunningLoad running;
    const QString id = vehicle.idText();
    // Without an id there is no address to send the change to, so the choice stays on this page
    // only.
    if (id.isEmpty())
        co_return;
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    const HttpResponse response =
        co_await BackendApi::send("PUT", u"/api/rovento/vehicle/"_s + Http::segment(id) + u"/set-primary"_s, token);
    if (!self)
        co_return;
    QString failure = u"success is not true"_s;
    const std::optional<QJsonObject> body = homeAnswerBody(response, &failure);
    // A failure is logged and nothing else: the selection made by chooseVehicle is not taken back.
    if (!body || body->value("success"_L1) != QJsonValue(true)) {
        consoleLine(u"❌ The primary vehicle was not changed: "_s + failure);
        co_return;
    }
    consoleLine(u"🚚 Primary vehicle changed"_s);
    // Reads the list again so that the primary marks come from the backend instead of being
    // changed by hand here.
    co_await _loadDriverVehicles();
}

QCoro::Task<void> RoventoHomePageState::chooseVehicle(VehicleRecord vehicle)
{
    QPointer<RoventoHomePageState> self(this);
    // Tapping the chip already selected sends no request.
    if (_selectedVehicle && _selectedVehicle->sameVehicle(vehicle))
        co_return;
    // The selection changes before the first wait because _loadOccupiedSections compares its
    // answer with it: an answer still on its way for the previous vehicle is then dropped.
    // Clearing the indices keeps the old vehicle's occupied places from being drawn on the new
    // one.
    _selectedVehicle = vehicle;
    _occupiedSectionIndices.clear();
    emit changed();
    co_await _setVehicleAsPrimary(vehicle);
    if (!self)
        co_return;
    // Runs whether or not the change was accepted, so the chosen vehicle's sections load in both
    // cases.
    co_await _loadVehicleSectionsFromVehicle(vehicle);
}

void RoventoHomePageState::selectPeriod(const QString &period)
{
    _selectedPeriod = period;
    emit changed();
}

QList<double> RoventoHomePageState::_buildRealChartData(const QString &metric, const QString &periodLabel) const
{
    // Both labels are looked up on each call, so `periodLabel` has to be in the language on screen
    // to be recognised; otherwise it counts as any other label and gives three months.
    return DashboardRules::buildRealChartData(_monthlyData, metric, periodLabel,
                                              localizedText(u"oneYear", u"1 Year"_s),
                                              localizedText(u"sixMonths", u"6 Months"_s));
}

double RoventoHomePageState::_calcPercentChange(const QString &metric) const
{
    return DashboardRules::calcPercentChange(_monthlyData, metric);
}

// _chartData is a snapshot: it is built here and in selectChartPeriod, from the history held at
// that moment and the period chosen last.
void RoventoHomePageState::showChartOf(const QString &metric)
{
    _chartData = _buildRealChartData(metric, _selectedChartPeriod);
    emit changed();
}

void RoventoHomePageState::selectChartPeriod(const QString &metric, const QString &periodLabel)
{
    // Kept so that a sheet opened later for another metric starts with the same period.
    _selectedChartPeriod = periodLabel;
    _chartData = _buildRealChartData(metric, periodLabel);
    emit changed();
}

void RoventoHomePageState::setInitialChartPeriod()
{
    // This label is neither of the two that chartMonthCount looks for, so a chart opened with it
    // shows up to three months. The bars are not built here; showChartOf does that when a metric
    // is opened.
    _selectedChartPeriod = localizedText(u"sevenDays", u"7 Days"_s);
    emit changed();
}
