// The state of the metric chart sheet of the dashboard: one metric's series for the chosen
// period. The sheet can outlive the dashboard that opened it; it then goes on loading, only
// the chosen period is no longer remembered.
#pragma once

#include "modules/ravevidi/home/dashboard_periods.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class RavevidiHomePageState;

class MetricChartState final : public QObject {
    Q_OBJECT

public:
    // Starts loading the series for `initialPeriod` at once.
    MetricChartState(QString title, qint64 value, QString initialPeriod, RavevidiHomePageState *dashboard,
                     QObject *parent = nullptr);

    const QString title;
    const qint64 value;
    const QString metric;
    QString _period;
    QList<double> _data;
    bool _isLoading = true;

    ChartTrend trend() const { return chartTrend(_data); }

    // The segmented control's choice (the selected one again too): remember it and load.
    void selectPeriod(const QString &label);
    QCoro::Task<void> _load();

signals:
    void changed();

private:
    QPointer<RavevidiHomePageState> m_dashboard;
    int m_loadGeneration = 0;
};
