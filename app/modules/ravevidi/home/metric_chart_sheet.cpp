#include "modules/ravevidi/home/metric_chart_sheet.h"

#include "modules/ravevidi/home/dashboard_periods.h"
#include "modules/ravevidi/home/metric_chart_state.h"
#include "platform/haptics.h"
#include "platform/platform.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

QString rgba(bool light, qreal alpha)
{
    return (light ? u"rgba(0,0,0,%1)"_s : u"rgba(255,255,255,%1)"_s).arg(alpha);
}

// "24 Hours" shows as "24h", "7 Days" as "7d", and so on.
QString shortPeriod(const QString &label)
{
    static const QRegularExpression word(uR"(\s*(Hours|Stunden|Days|Tage|Months|Monate|Month|Monat|Years|Jahre|Year|Jahr)$)"_s);
    const QRegularExpressionMatch match = word.match(label);
    if (!match.hasMatch())
        return label;
    const QString unit = match.captured(1);
    const QChar letter = unit.startsWith(u'H') || unit.startsWith(u'S') ? u'h'
        : unit.startsWith(u'D') || unit.startsWith(u'T')                 ? u'd'
        : unit.startsWith(u'M')                                          ? u'm'
                                                                         : u'y';
    return label.left(match.capturedStart()) + letter;
}

} // namespace

MetricChartBars::MetricChartBars(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"chartBars"_s);
    setFixedHeight(200);
}

QList<double> MetricChartBars::barHeights(const QList<double> &values, int maxBars)
{
    const qsizetype n = values.size();
    if (n == 0)
        return {};
    QList<double> bars;
    if (n <= maxBars) {
        bars = values;
    } else {
        for (int i = 0; i < maxBars; ++i) {
            const qsizetype from = qsizetype(i) * n / maxBars;
            const qsizetype to = std::max(from + 1, qsizetype(i + 1) * n / maxBars);
            double sum = 0;
            for (qsizetype j = from; j < to; ++j)
                sum += values[j];
            bars << sum / double(to - from);
        }
    }
    const double largest = *std::max_element(bars.cbegin(), bars.cend());
    for (double &bar : bars)
        bar = largest > 0 ? std::clamp(bar / largest, 0.04, 1.0) : 0.04;
    return bars;
}

void MetricChartBars::setSeries(const QList<double> &values, bool loading, bool isLight)
{
    m_heights = barHeights(values);
    m_loading = loading;
    m_light = isLight;
    update();
}

void MetricChartBars::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ink = m_light ? Qt::black : Qt::white;
    if (m_loading) {
        QColor ring = ink;
        ring.setAlphaF(0.4f);
        painter.setPen(QPen(ring, 2, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(QRectF(width() / 2.0 - 12, height() / 2.0 - 12, 24, 24), 90 * 16, 270 * 16);
        return;
    }
    if (m_heights.isEmpty()) {
        QColor muted = ink;
        muted.setAlphaF(0.45f);
        painter.setPen(muted);
        painter.drawText(rect(), Qt::AlignCenter, u"No data"_s);
        return;
    }
    const qsizetype n = m_heights.size();
    const double slot = double(width()) / double(n);
    const double bar = std::max(2.0, slot * 0.6);
    for (qsizetype i = 0; i < n; ++i) {
        QColor colour = ink;
        if (i != n - 1)
            colour.setAlphaF(0.18f);
        const double h = m_heights[i] * (height() - 8);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawRoundedRect(QRectF(i * slot + (slot - bar) / 2, height() - h, bar, h), std::min(4.0, bar / 2),
                                std::min(4.0, bar / 2));
    }
}

MetricChartSheet::MetricChartSheet(MetricChartState *state, bool isLight, QWidget *parent)
    : AppView(parent), m_state(state), m_light(isLight), m_title(new QLabel(this)), m_value(new QLabel(this)),
      m_trend(new QLabel(this)), m_period(new QLabel(this)), m_bars(new MetricChartBars(this)),
      m_segments(new QHBoxLayout)
{
    setObjectName(u"metricChartSheet"_s);
    m_state->setParent(this);
    m_title->setStyleSheet(u"color: %1; font-size: 12px; font-weight: 600;"_s.arg(rgba(isLight, 0.45)));
    m_value->setStyleSheet(u"color: %1; font-size: 44px; font-weight: 700;"_s.arg(rgba(isLight, 1)));
    m_period->setStyleSheet(u"color: %1; font-size: 12px;"_s.arg(rgba(isLight, 0.45)));
    m_trend->setObjectName(u"trend"_s);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(m_title);
    auto *figure = new QHBoxLayout;
    figure->addWidget(m_value, 0, Qt::AlignBottom);
    figure->addSpacing(10);
    figure->addWidget(m_trend, 0, Qt::AlignBottom);
    figure->addStretch();
    column->addLayout(figure);
    column->addWidget(m_period);
    column->addSpacing(8);
    column->addWidget(m_bars);
    column->addSpacing(12);
    m_segments->setSpacing(4);
    column->addLayout(m_segments);
    column->addStretch();

    for (const QString &label : chartPeriodLabels()) {
        auto *button = new QPushButton(shortPeriod(label), this);
        button->setObjectName(u"periodSegment"_s);
        button->setProperty("periodLabel", label);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QPushButton::clicked, this, [this, label] {
            Platform::haptics().selectionClick();
            m_state->selectPeriod(label);
        });
        m_segments->addWidget(button);
        m_periods << button;
    }
    connect(m_state, &MetricChartState::changed, this, &MetricChartSheet::refresh);
    retranslate();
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
    m_bars->setSeries(m_state->_data, m_state->_isLoading, m_light);
    for (QPushButton *button : m_periods) {
        const bool selected = button->property("periodLabel").toString() == m_state->_period;
        button->setStyleSheet(
            selected ? u"QPushButton { background: %1; color: %2; border: none; border-radius: 10px; padding: 8px; font-weight: 600; }"_s
                           .arg(rgba(m_light, 1), rgba(!m_light, 1))
                     : u"QPushButton { background: %1; color: %2; border: none; border-radius: 10px; padding: 8px; }"_s
                           .arg(rgba(m_light, 0.05), rgba(m_light, 0.55)));
    }
}
