/*
 * Builds the chart sheet and keeps it in step with its MetricChartState. A choice in the segmented
 * control goes to the state, which reloads and emits changed(), and refresh() then copies the
 * whole state into the widgets. The widgets hold no data of their own that would have to be
 * merged, so refresh() can run at any time and any number of times.
 */
#include "modules/ravevidi/home/metric_chart_sheet.h"

#include "modules/ravevidi/home/dashboard_periods.h"
#include "modules/ravevidi/home/metric_chart_state.h"
#include "shared/widgets/drag_handle.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/velkaro_bar_chart.h"
#include "shared/widgets/velkaro_text.h"

#include <QHBoxLayout>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

QColor ink(bool light, qreal alpha)
{
    QColor colour = light ? Qt::black : Qt::white;
    colour.setAlphaF(float(alpha));
    return colour;
}

VelkaroText *figureText(qreal size, int weight, QColor colour, QWidget *parent)
{
    // The style is a function that captures size, weight and colour by value, so it stays valid
    // after this call returns.
    return new VelkaroText(QString(), [size, weight, colour](const QWidget *) {
        return VelkaroTextStyle{size, weight, 0, colour};
    }, parent);
}

} // namespace

MetricChartSheet::MetricChartSheet(MetricChartState *state, bool isLight, QWidget *parent)
    : AppView(parent), m_state(state), m_light(isLight), m_title(figureText(12, 600, ink(isLight, 0.45), this)),
      m_value(figureText(44, 700, ink(isLight, 1), this)),
      m_trend(new VelkaroText(QString(), [this](const QWidget *) {
          // The colour is read from the state whenever the style is asked for, not fixed here, so
          // it can change with the trend. m_state is initialized before this label for that
          // reason.
          return VelkaroTextStyle{16, 600, 0, m_state->trend().rising ? QColor(0x00C896) : QColor(0xFF3B30)};
      }, this)),
      m_period(figureText(12, 400, ink(isLight, 0.45), this)), m_chartArea(new QStackedLayout),
      m_progress(new PenviraLoadingIndicator(24, this)), m_chart(new VelkaroBarChart({}, isLight, 50, {}, true, this)),
      m_periods(new VelkaroPeriodSegmented(isLight, state->_period, chartPeriodLabels(),
                                           [this](const QString &label) { m_state->selectPeriod(label); }, this))
{
    setObjectName(u"metricChartSheet"_s);
    // The sheet becomes the owner, so the state and its loading end with the sheet.
    m_state->setParent(this);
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
    // The trend stands 8 above the figure's baseline.
    auto *trendBox = new QVBoxLayout;
    trendBox->setContentsMargins(0, 0, 0, 8);
    trendBox->addWidget(m_trend);
    figure->addLayout(trendBox);
    figure->setAlignment(trendBox, Qt::AlignBottom);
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
    // The order of these two calls sets the page numbers: 0 is the spinner, 1 the chart. refresh()
    // and isShowingProgress() rely on them.
    m_chartArea->addWidget(centred);
    m_chartArea->addWidget(m_chart);
    column->addWidget(area);
    column->addSpacing(12);
    column->addWidget(m_periods);
    column->addStretch();

    connect(m_state, &MetricChartState::changed, this, &MetricChartSheet::refresh);
    // The state began loading in its own constructor, before the connection above existed, so the
    // first fill has to be done by hand.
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
    // While a new period loads, the state still holds the previous series, so its trend is hidden
    // rather than shown beside the new period's label.
    m_trend->setVisible(!m_state->_isLoading);
    const ChartTrend trend = m_state->trend();
    m_trend->setText((trend.rising ? u"↗ "_s : u"↘ "_s) + trendText(trend));
    m_trend->update();   // its colour follows the trend
    m_chartArea->setCurrentIndex(m_state->_isLoading ? 0 : 1);
    // The series is copied even while the spinner covers the chart.
    m_chart->setValues(QList<qreal>(m_state->_data.cbegin(), m_state->_data.cend()));
    m_periods->setSelected(m_state->_period);
}
