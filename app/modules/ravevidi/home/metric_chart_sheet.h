// The sheet of one dashboard figure: the figure large with its trend, the series of the chosen
// period as bars, and the five periods to choose from.
#pragma once

#include "shared/appearance/app_view.h"

#include <QList>

class MetricChartState;
class QHBoxLayout;
class QLabel;
class QPushButton;

// The bars of a series: at most `maxBars` (neighbouring values averaged), each as high as its
// share of the largest, the last one in the full ink colour.
class MetricChartBars final : public QWidget {
    Q_OBJECT

public:
    explicit MetricChartBars(QWidget *parent = nullptr);
    void setSeries(const QList<double> &values, bool loading, bool isLight);
    // The heights (0.04 … 1) of the bars drawn for `values`.
    static QList<double> barHeights(const QList<double> &values, int maxBars = 50);
    const QList<double> &heights() const { return m_heights; }
    bool showsNoData() const { return !m_loading && m_heights.isEmpty(); }
    bool isLoading() const { return m_loading; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<double> m_heights;
    bool m_loading = true;
    bool m_light = true;
};

class MetricChartSheet final : public AppView {
    Q_OBJECT

public:
    // Takes over `state`.
    MetricChartSheet(MetricChartState *state, bool isLight, QWidget *parent = nullptr);

    MetricChartState *state() const { return m_state; }
    QLabel *trendLabel() const { return m_trend; }
    MetricChartBars *bars() const { return m_bars; }
    QList<QPushButton *> periodButtons() const { return m_periods; }

protected:
    void retranslate() override;

private:
    void refresh();

    MetricChartState *m_state;
    bool m_light;
    QLabel *m_title;
    QLabel *m_value;
    QLabel *m_trend;
    QLabel *m_period;
    MetricChartBars *m_bars;
    QHBoxLayout *m_segments;
    QList<QPushButton *> m_periods;
};
