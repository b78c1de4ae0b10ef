// The revenue block above the filters (the reported total and order count; a tap opens the
// chart) and the revenue chart sheet, which works out the merchant's revenue from the orders
// loaded when it opened, for one of six periods: its total, the trend against the first half,
// bars by day, week or month, the date labels and three key figures.
#pragma once

#include "modules/ravevidi/orders/revenue_chart.h"

#include <QWidget>

#include <functional>

class QLabel;
class VelkaroBarChart;
class VelkaroIconView;
class VelkaroPeriodSegmented;
class VelkaroText;
class QStackedLayout;
class QHBoxLayout;

class RevenueSummary final : public QWidget {
    Q_OBJECT

public:
    explicit RevenueSummary(std::function<void()> onOpenChart, QWidget *parent = nullptr);
    void setFigures(const QString &revenue, qint64 orders);
    void retranslate();

private:
    VelkaroText *m_caption;
    VelkaroText *m_revenue;
    VelkaroText *m_count;
    VelkaroText *m_ordersLabel;
};

class RevenueChartSheet final : public QWidget {
    Q_OBJECT

public:
    RevenueChartSheet(OrderList orders, bool isLight, std::function<QString(double)> formatAmount,
                      QWidget *parent = nullptr);

    const QString &period() const { return m_period; }
    void setPeriod(const QString &period);
    const QList<RevenueChart::BucketAmount> &series() const { return m_series; }
    // What the sheet shows now (tests read them).
    QString totalText() const;
    QString trendText() const;
    QStringList dateLabels() const;
    QStringList figureTexts() const;   // caption: value, for the three figures

private:
    void recompute();

    OrderList m_orders;
    bool m_light;
    std::function<QString(double)> m_format;
    QString m_period;
    QList<RevenueChart::BucketAmount> m_series;
    VelkaroText *m_caption;
    VelkaroIconView *m_trendIcon;
    VelkaroText *m_trend;
    VelkaroText *m_total;
    QStackedLayout *m_chartArea;
    VelkaroBarChart *m_chart;
    QWidget *m_empty;
    QWidget *m_dates;
    QHBoxLayout *m_dateRow;
    QWidget *m_figures;
    QList<QPair<VelkaroText *, VelkaroText *>> m_figureTexts;
    VelkaroPeriodSegmented *m_periods;
};
