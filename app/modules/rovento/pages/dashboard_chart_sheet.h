// The chart sheet of a statistics card: the metric's headline figure with the change of the
// last month, the months of the chosen period as bars, and the five periods to choose from.
// It reads the dashboard state each time that changes; the chosen period stays on the state
// for later sheets.
#pragma once

#include "shared/appearance/app_view.h"

#include <QPointer>

class QStackedLayout;
class RoventoHomePageState;
class VelkaroBarChart;
class VelkaroIconView;
class VelkaroPeriodSegmented;
class VelkaroText;

class DashboardChartSheet final : public AppView {
    Q_OBJECT

public:
    // `metric`: "deliveries", "distance" or "earnings".
    DashboardChartSheet(RoventoHomePageState *state, QString title, QString metric, bool isLight,
                        QWidget *parent = nullptr);

    const QString &metricKey() const { return m_metric; }
    VelkaroText *headline() const { return m_headline; }
    // Shown only when the change is not 0: the arrow and "25.0%".
    VelkaroText *changeText() const { return m_change; }
    VelkaroIconView *changeArrow() const { return m_arrow; }
    VelkaroText *periodText() const { return m_period; }
    VelkaroBarChart *chart() const { return m_chart; }
    VelkaroPeriodSegmented *periods() const { return m_periods; }
    bool showsChart() const;

protected:
    void retranslate() override;

private:
    void refresh();

    QPointer<RoventoHomePageState> m_state;
    QString m_title;
    QString m_metric;
    bool m_light;
    VelkaroText *m_titleView;
    VelkaroText *m_headline;
    VelkaroIconView *m_arrow;
    VelkaroText *m_change;
    VelkaroText *m_period;
    QStackedLayout *m_chartArea;
    VelkaroText *m_noData;
    VelkaroBarChart *m_chart;
    VelkaroPeriodSegmented *m_periods;
};
