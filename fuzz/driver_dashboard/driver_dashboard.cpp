// The driver dashboard's readers: any bytes read as a statistics, history, vehicles or
// occupied-sections answer give defaults and never crash; the statistics always hold their
// fifteen finite figures, the chart and earnings rules stay finite and within the history,
// every section's share is finite and within 0..100, and reading reals as text never turns a
// valid answer into an invalid one.
#include "fuzz_support.h"

#include "modules/rovento/home/dashboard_rules.h"
#include "modules/rovento/records/dashboard_answer.h"
#include "modules/rovento/records/delivery_stats_record.h"
#include "modules/rovento/records/monthly_stats_record.h"
#include "modules/rovento/records/occupied_sections_record.h"
#include "modules/rovento/records/vehicle_record.h"
#include "support/fake_platform.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <cmath>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    FakePlatform::install();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const QString period = input.text();
    const QByteArray bytes = input.rest();

    const std::optional<QJsonObject> read = DashboardAnswer::objectOf(bytes);
    const QJsonDocument plain = QJsonDocument::fromJson(bytes);
    // Never the other way round: a real too large for Qt's reader is still read, as its text.
    if (plain.isObject()) {
        FUZZ_CHECK(read.has_value());
        FUZZ_CHECK(read->keys() == plain.object().keys());
    }
    const QJsonObject body = read.value_or(QJsonObject());

    // Statistics.
    if (const auto stats = DeliveryStatsRecord::fromAnswer(body)) {
        FUZZ_CHECK(stats->size() == 15);
        for (auto it = stats->cbegin(); it != stats->cend(); ++it) {
            FUZZ_CHECK(std::isfinite(it.value()));
            if (DeliveryStatsRecord::isCountKey(it.key()))
                FUZZ_CHECK(it.value() == std::trunc(it.value()));
        }
        FUZZ_CHECK(std::isfinite(DashboardRules::earningsOf(QString(DashboardRules::allTimePeriod), stats, {})));
    }

    // Monthly history, and what the chart sheet and the earnings card make of it.
    const QList<QJsonObject> months = MonthlyStatsRecord::listFromAnswer(body).value_or(QList<QJsonObject>());
    const std::array<QString, 13> names = DashboardRules::monthNames();
    for (const QStringView metric : {DashboardRules::deliveriesMetric, DashboardRules::distanceMetric,
                                     DashboardRules::earningsMetric}) {
        for (const QString &label : {QStringLiteral("1 Year"), QStringLiteral("6 Months"), period}) {
            const QList<double> bars =
                DashboardRules::buildRealChartData(months, metric, label, u"1 Year", u"6 Months");
            FUZZ_CHECK(bars.size() <= std::min<qsizetype>(12, months.size()));
            for (double bar : bars)
                FUZZ_CHECK(std::isfinite(bar));
        }
        FUZZ_CHECK(std::isfinite(DashboardRules::calcPercentChange(months, metric)));
    }
    FUZZ_CHECK(std::isfinite(DashboardRules::earningsOf(period, std::nullopt, months)));
    const QList<DashboardRules::PeriodOption> options = DashboardRules::monthPeriodOptions(period, months, names);
    FUZZ_CHECK(options.size() <= months.size());
    for (const DashboardRules::PeriodOption &option : options) {
        FUZZ_CHECK(std::isfinite(option.amount));
        FUZZ_CHECK(option.selected == (option.key == period));
    }
    (void)DashboardRules::monthLabel(period, names);

    // Vehicles and their sections.
    for (const bool acceptData : {false, true}) {
        const QList<VehicleRecord> vehicles = VehicleRecord::listFromReply(body, acceptData);
        if (const std::optional<qsizetype> primary = DashboardRules::primaryVehicleIndex(vehicles))
            FUZZ_CHECK(*primary >= 0 && *primary < vehicles.size());
        else
            FUZZ_CHECK(vehicles.isEmpty());
        for (qsizetype i = 0; i < vehicles.size(); ++i) {
            FUZZ_CHECK(!DashboardRules::vehicleChipLabel(vehicles[i], i).isEmpty());
            const QList<QJsonObject> sections = vehicles[i].sections();
            for (const QJsonObject &section : sections) {
                const double share = VehicleRecord::sectionShare(section, sections.size());
                FUZZ_CHECK(std::isfinite(share) && share >= 0 && share <= 100);
            }
        }
    }

    // Occupied sections.
    if (const auto occupied = OccupiedSectionsRecord::fromAnswer(body)) {
        FUZZ_CHECK(occupied->indices.size() == occupied->loads.size());
        for (auto it = occupied->loads.cbegin(); it != occupied->loads.cend(); ++it) {
            FUZZ_CHECK(occupied->indices.contains(it.key()));
            FUZZ_CHECK(it.value().size() == 5);
        }
    }
    return 0;
}
