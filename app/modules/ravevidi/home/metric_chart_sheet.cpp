#include "modules/ravevidi/home/metric_chart_sheet.h"

#include "modules/ravevidi/home/dashboard_periods.h"
#include "modules/ravevidi/home/metric_chart_state.h"
#include "shared/widgets/drag_handle.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/velkaro_bar_chart.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

QString rgba(bool light, qreal alpha)
{
    return (light ? u"rgba(0,0,0,%1)"_s : u"rgba(255,255,255,%1)"_s).arg(alpha);
}

} // namespace

MetricChartSheet::MetricChartSheet(MetricChartState *state, bool isLight, QWidget *parent)
    : AppView(parent), m_state(state), m_light(isLight), m_title(new QLabel(this)), m_value(new QLabel(this)),
      m_trend(new QLabel(this)), m_period(new QLabel(this)), m_chartArea(new QStackedLayout),
      m_progress(new PenviraLoadingIndicator(24, this)), m_chart(new VelkaroBarChart({}, isLight, 50, {}, true, this)),
      m_periods(new VelkaroPeriodSegmented(isLight, state->_period, chartPeriodLabels(),
                                           [this](const QString &label) { m_state->selectPeriod(label); }, this))
{
    setObjectName(u"metricChartSheet"_s);
    m_state->setParent(this);
    m_title->setStyleSheet(u"color: %1; font-size: 12px; font-weight: 600;"_s.arg(rgba(isLight, 0.45)));
    m_value->setStyleSheet(u"color: %1; font-size: 44px; font-weight: 700;"_s.arg(rgba(isLight, 1)));
    m_period->setStyleSheet(u"color: %1; font-size: 12px;"_s.arg(rgba(isLight, 0.45)));
    m_trend->setObjectName(u"trend"_s);
    m_chart->setObjectName(u"chart"_s);
    m_periods->setObjectName(u"periods"_s);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new DragHandle(this));
    column->addWidget(m_title);
    auto *figure = new QHBoxLayout;
    figure->addWidget(m_value, 0, Qt::AlignBottom);
    figure->addSpacing(10);
    figure->addWidget(m_trend, 0, Qt::AlignBottom);
    figure->addStretch();
    column->addLayout(figure);
    column->addWidget(m_period);
    column->addSpacing(8);
    auto *area = new QWidget(this);
    area->setFixedHeight(200);
    area->setLayout(m_chartArea);
    auto *centred = new QWidget(area);
    auto *centring = new QVBoxLayout(centred);
    centring->addWidget(m_progress, 0, Qt::AlignCenter);
    m_chartArea->addWidget(centred);
    m_chartArea->addWidget(m_chart);
    column->addWidget(area);
    column->addSpacing(12);
    column->addWidget(m_periods);
    column->addStretch();

    connect(m_state, &MetricChartState::changed, this, &MetricChartSheet::refresh);
    retranslate();
}

bool MetricChartSheet::isShowingProgress() const
{
    return m_chartArea->currentIndex() == 0;
}

void MetricChartSheet::retranslate()
{
    refresh();
}

void MetricChartSheet::refresh()
{
    m_title->setText(m_state->title.toUpper());
    m_value->setText(QString::number(m_state->value));
    m_period->setText(m_state->_period);
    m_trend->setVisible(!m_state->_isLoading);
    const ChartTrend trend = m_state->trend();
    const QString colour = trend.rising ? u"#00C896"_s : u"#FF3B30"_s;
    m_trend->setText((trend.rising ? u"↗ "_s : u"↘ "_s) + trendText(trend));
    m_trend->setStyleSheet(u"color: %1; font-size: 16px; font-weight: 600; padding-bottom: 8px;"_s.arg(colour));
    m_chartArea->setCurrentIndex(m_state->_isLoading ? 0 : 1);
    m_chart->setValues(QList<qreal>(m_state->_data.cbegin(), m_state->_data.cend()));
    m_periods->setSelected(m_state->_period);
}
