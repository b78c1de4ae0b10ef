/*
 * Draws the sheet behind a statistics card and keeps it in step with the dashboard state. The
 * constructor builds the views once and ends in retranslate(), which sets the fixed texts and
 * hands on to refresh(). From then on refresh() runs on each change of the dashboard state or of
 * the app settings and rewrites the figure, the change, the bars and the selected period. A tap on
 * a period only goes to the state; nothing is drawn from the tap itself, so the sheet follows when
 * the state signals its change.
 */
#include "modules/rovento/pages/dashboard_chart_sheet.h"

#include "modules/rovento/home/dashboard_rules.h"
#include "modules/rovento/home/home_page_state.h"
#include "modules/rovento/pages/dashboard_blocks.h"
#include "modules/rovento/pages/dashboard_icons.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/drag_handle.h"
#include "shared/widgets/velkaro_bar_chart.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_text.h"

#include <QHBoxLayout>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Shortest period first, the order the control receives. The chosen label itself is passed to
// selectChartPeriod(), so these texts are values as well as captions.
QStringList driverChartPeriodLabels()
{
    return {localizedText(u"twentyFourHours", u"24 Hours"_s), localizedText(u"sevenDays", u"7 Days"_s),
            localizedText(u"oneMonth", u"1 Month"_s), localizedText(u"sixMonths", u"6 Months"_s),
            localizedText(u"oneYear", u"1 Year"_s)};
}

} // namespace

DashboardChartSheet::DashboardChartSheet(RoventoHomePageState *state, QString title, QString metric, bool isLight,
                                         QWidget *parent)
    : AppView(parent), m_state(state), m_title(std::move(title)), m_metric(std::move(metric)), m_light(isLight),
      m_titleView(DashboardViews::text(this, u"chartTitle"_s, 18, 700, 1.0)),
      m_headline(DashboardViews::text(this, u"chartHeadline"_s, 40, 700, 1.0)),
      m_arrow(new VelkaroIconView({}, 20, this)),
      m_change(new VelkaroText(QString(), [this](const QWidget *) {
          // Takes the arrow's colour each time the style is asked for, so the two cannot differ.
          // m_arrow is declared before m_change and therefore exists by the time this text is
          // built.
          return VelkaroTextStyle{15, 600, 0, m_arrow->currentColor()};
      }, this)),
      m_period(DashboardViews::text(this, u"chartPeriod"_s, 12, 400, 0.5)), m_chartArea(new QStackedLayout),
      m_noData(DashboardViews::text(this, u"noDataAvailable"_s, 14, 400, 0.5)),
      m_chart(new VelkaroBarChart({}, isLight, 50,
                                  [metric = m_metric](qreal value) {
                                      // Holds its own copy of the metric and formats as the
                                      // headline does, so a bar's value and the figure above it
                                      // read alike.
                                      return DashboardRules::formatMetricValue(metric, value, AppSettings::instance());
                                  },
                                  true, this)),
      m_periods(new VelkaroPeriodSegmented(isLight, state->_selectedChartPeriod, driverChartPeriodLabels(), {}, this))
{
    setObjectName(u"dashboardChartSheet"_s);
    m_change->setObjectName(u"chartChange"_s);
    m_arrow->setObjectName(u"chartArrow"_s);
    m_chart->setObjectName(u"chart"_s);
    m_periods->setObjectName(u"chartPeriods"_s);
    // The segmented control gives the selection haptic itself.
    m_periods->setOnChanged([this](const QString &label) {
        if (m_state)
            m_state->selectChartPeriod(m_metric, label);
    });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(new DragHandle(this));
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    auto *icon = new VelkaroIconView(DriverDashboardIcons::insertChart, 22, this);
    header->addWidget(icon);
    header->addWidget(m_titleView, 1);
    column->addLayout(header);

    auto *figure = new QHBoxLayout;
    figure->setSpacing(8);
    figure->addWidget(m_headline, 0, Qt::AlignBottom);
    auto *change = new QHBoxLayout;
    change->setContentsMargins(0, 0, 0, 8);
    change->setSpacing(2);
    change->addWidget(m_arrow);
    change->addWidget(m_change);
    figure->addLayout(change);
    figure->setAlignment(change, Qt::AlignBottom);
    figure->addStretch();
    column->addLayout(figure);
    column->addWidget(m_period);

    // The fixed height keeps the period control in place when the bars give way to the message or
    // come back.
    auto *area = new QWidget(this);
    area->setFixedHeight(260);
    area->setLayout(m_chartArea);
    // The stack shows whole pages, so the message gets a page of its own to be centred in. Adding
    // m_noData to this layout makes `empty` its parent, and refresh() finds the page again through
    // that parent.
    auto *empty = new QWidget(area);
    auto *centring = new QVBoxLayout(empty);
    centring->addWidget(m_noData, 0, Qt::AlignCenter);
    m_chartArea->addWidget(empty);
    m_chartArea->addWidget(m_chart);
    column->addWidget(area);
    column->addSpacing(8);
    column->addWidget(m_periods);
    column->addStretch();

    if (m_state)
        connect(m_state, &RoventoHomePageState::changed, this, &DashboardChartSheet::refresh);
    connect(&AppSettings::instance(), &AppSettings::changed, this, &DashboardChartSheet::refresh);
    // Has to come last: it ends in refresh(), which uses the stack, its two pages and the period
    // control.
    retranslate();
}

bool DashboardChartSheet::showsChart() const
{
    return m_chartArea->currentWidget() == m_chart;
}

void DashboardChartSheet::retranslate()
{
    m_titleView->setText(m_title);
    m_noData->setText(translated(u"noDataAvailable", u"No data available"_s));
    refresh();
}

void DashboardChartSheet::refresh()
{
    // A sheet that outlives its dashboard keeps what it last showed.
    if (!m_state)
        return;
    const AppSettings &settings = AppSettings::instance();
    m_headline->setText(DashboardRules::formatMetricValue(
        m_metric, m_state->stat(DashboardRules::headlineKey(m_metric)), settings));
    // An exact 0 hides both the arrow and the text; they then keep their old content unseen until
    // the next change that is not 0.
    const double change = m_state->_calcPercentChange(m_metric);
    m_arrow->setVisible(change != 0);
    m_change->setVisible(change != 0);
    if (change != 0) {
        m_arrow->setIcon(change > 0 ? DriverDashboardIcons::northEast : DriverDashboardIcons::southEast);
        m_arrow->setColor(change > 0 ? AccentColors::green : AccentColors::systemRed);
        // The sign is carried by the arrow alone: a change of -25 gives the red arrow down and
        // "25.0%".
        m_change->setText(settings.formatNumber(1, std::fabs(change)) + u'%');
        m_change->update();   // its colour follows the arrow
    }
    m_period->setText(m_state->_selectedChartPeriod);
    const QList<double> &bars = m_state->_chartData;
    // Copied element by element because qreal is a type of its own that Qt can be built with as
    // float, while the state holds double.
    m_chart->setValues(QList<qreal>(bars.cbegin(), bars.cend()));
    // One bar has nothing to be compared with, so 0 or 1 values show the message and 2 or more the
    // chart. The cast gives both arms of the choice the same type.
    m_chartArea->setCurrentWidget(bars.size() > 1 ? static_cast<QWidget *>(m_chart) : m_noData->parentWidget());
    m_periods->setSelected(m_state->_selectedChartPeriod);
}
