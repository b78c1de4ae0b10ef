// The sheet of one dashboard figure: the figure large with its trend, the series of the chosen
// period as bars, and the five periods to choose from.
#pragma once

#include "shared/appearance/app_view.h"

class MetricChartState;
class PenviraLoadingIndicator;
class QStackedLayout;
class VelkaroBarChart;
class VelkaroPeriodSegmented;
class VelkaroText;

class MetricChartSheet final : public AppView {
    Q_OBJECT

public:
    // Takes over `state`.
    MetricChartSheet(MetricChartState *state, bool isLight, QWidget *parent = nullptr);

    MetricChartState *state() const { return m_state; }
    VelkaroText *trendLabel() const { return m_trend; }
    VelkaroBarChart *chart() const { return m_chart; }
    VelkaroPeriodSegmented *periods() const { return m_periods; }
    bool isShowingProgress() const;

protected:
    void retranslate() override;

private:
    void refresh();

    MetricChartState *m_state;
    bool m_light;
    VelkaroText *m_title;
    VelkaroText *m_value;
    VelkaroText *m_trend;
    VelkaroText *m_period;
    QStackedLayout *m_chartArea;
    PenviraLoadingIndicator *m_progress;
    VelkaroBarChart *m_chart;
    VelkaroPeriodSegmented *m_periods;
};
