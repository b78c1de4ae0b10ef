/*
 * Loads one metric's series, at construction and after each choice of a period, and announces each
 * step with changed().
 */
#include "modules/ravevidi/home/metric_chart_state.h"

#include "modules/ravevidi/home/ravevidi_home_state.h"

// The metric is derived from the member title, as title_ has been moved from by then; this needs
// title declared before metric.
MetricChartState::MetricChartState(QString title_, qint64 value_, QString initialPeriod,
                                   RavevidiHomePageState *dashboard, QObject *parent)
    : QObject(parent), title(std::move(title_)), value(value_), metric(titleToMetric(title)),
      _period(std::move(initialPeriod)), m_dashboard(dashboard)
{
    _load();
}

void MetricChartState::selectPeriod(const QString &label)
{
    if (m_dashboard)
        m_dashboard->setChartPeriodLabel(label);
    _period = label;
    emit changed();
    _load();
}

QCoro::Task<void> MetricChartState::_load()
{
    // The state may be deleted during the wait, so this guard is tested before any member is
    // touched.
    QPointer<MetricChartState> self(this);
    // Only the latest choice may fill the chart: a slower reply for an earlier period is dropped.
    const int generation = ++m_loadGeneration;
    _isLoading = true;
    emit changed();
    QList<double> data = co_await RavevidiHomePageState::_fetchChartData(metric, periodLabelToApiKey(_period));
    if (!self || generation != m_loadGeneration)
        co_return;
    _data = std::move(data);
    _isLoading = false;
    emit changed();
}
