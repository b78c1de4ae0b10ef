/*
 * Shows revenue in two widgets: a tappable block that displays figures handed to it, and a sheet
 * that works out its own from a list of orders. The sheet's constructor builds the widgets once,
 * mostly without text, and recompute fills them. setPeriod stores the chosen code and calls
 * recompute again, which runs the orders through the RevenueChart functions and passes the results
 * to the headline, bars, date labels and chips. The text getters read the widgets back, so they
 * report what was last put there and not a fresh calculation.
 */
#include "modules/ravevidi/orders/revenue_chart_sheet.h"

#include "modules/ravevidi/orders/order_icons.h"
#include "platform/clock.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/drag_handle.h"
#include "shared/widgets/velkaro_bar_chart.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The result is a function of the widget, so the ink colour is worked out from the context it is
// called with and not fixed here. The values are captured by copy because the function outlives
// this call. At full opacity the style keeps its default colour.
VelkaroText::Style styleOf(qreal size, int weight, qreal spacing = 0, qreal opacity = 1)
{
    return [=](const QWidget *context) {
        VelkaroTextStyle style;
        style.size = size;
        style.weight = weight;
        style.letterSpacing = spacing;
        if (opacity < 1)
            style.color = VelkaroTheme::inkAt(context, opacity);
        return style;
    };
}

const QColor gain(0x00, 0xC8, 0x96);
const QColor loss(0xFF, 0x3B, 0x30);

// A caption's translation where the table has one, else the English words.
QString captionOf(QStringView key, const QString &english)
{
    const QString text = localizedText(key, english);
    // Getting the key itself back counts as having no translation; without this test the raw key
    // would be shown as a caption.
    return text == key ? english : text;
}

} // namespace

// --- the summary -----------------------------------------------------------------------------

RevenueSummary::RevenueSummary(std::function<void()> onOpenChart, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"revenueSummary"_s);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *captionRow = new QHBoxLayout;
    m_caption = new VelkaroText(QString(), styleOf(13, 500, 0.5, 0.5));
    captionRow->addWidget(m_caption);
    auto *icon = new VelkaroIconView(VelkaroIcons::barChart, 16);
    icon->setColorRole([](const QWidget *c) { return VelkaroTheme::inkAt(c, 0.5); });
    captionRow->addWidget(icon);
    captionRow->addStretch();
    column->addLayout(captionRow);
    column->addSpacing(8);
    m_revenue = new VelkaroText(QString(), styleOf(42, 700, -1));
    m_revenue->setObjectName(u"totalRevenue"_s);
    column->addWidget(m_revenue);
    column->addSpacing(24);

    auto *countRow = new QWidget;
    auto *row = new QHBoxLayout(countRow);
    row->setContentsMargins(0, 0, 0, 0);
    m_count = new VelkaroText(QString(), styleOf(20, 700));
    m_count->setObjectName(u"totalOrders"_s);
    m_ordersLabel = new VelkaroText(QString(), styleOf(15, 400, 0, 0.5));
    row->addWidget(m_count);
    row->addSpacing(8);
    row->addWidget(m_ordersLabel);
    row->addStretch();
    auto *chevron = new VelkaroIconView(VelkaroIcons::chevronRight, 20);
    chevron->setColorRole([](const QWidget *c) { return VelkaroTheme::inkAt(c, 0.3); });
    row->addWidget(chevron);
    auto *card = new VelkaroCard(countRow);
    card->setColor(std::nullopt);
    card->setBackground([](const QWidget *c) { return VelkaroTheme::inkAt(c, VelkaroTheme::isLight(c) ? 0.035 : 0.08); });
    card->setPadding(QMarginsF(20, 16, 20, 16));
    column->addWidget(card);

    // The whole content goes into one tap area, so the card with the order count opens the chart
    // just as the revenue above it does.
    auto *tap = new VelkaroTap(content, this);
    tap->setOnTap(std::move(onOpenChart));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tap);
    // The two captions were created empty and get their first text here, by the same path as a
    // later change of language.
    retranslate();
}

void RevenueSummary::setFigures(const QString &revenue, qint64 orders)
{
    // The revenue arrives as finished text and is shown unchanged, while the count is written as
    // plain digits without grouping.
    m_revenue->setText(revenue);
    m_count->setText(QString::number(orders));
}

void RevenueSummary::retranslate()
{
    m_caption->setText(localizedText(u"totalRevenue", u"Total Revenue"_s));
    m_ordersLabel->setText(localizedText(u"orders", u"Orders"_s));
}

// --- the chart sheet ---------------------------------------------------------------------------

RevenueChartSheet::RevenueChartSheet(OrderList orders, bool isLight, std::function<QString(double)> formatAmount,
                                     QWidget *parent)
    : QWidget(parent), m_orders(std::move(orders)), m_light(isLight), m_format(std::move(formatAmount)),
      m_period(RevenueChart::defaultPeriod)
{
    setObjectName(u"revenueChartSheet"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 32);
    column->setSpacing(0);
    column->addWidget(new DragHandle(this));

    auto *head = new QHBoxLayout;
    m_caption = new VelkaroText(QString(), styleOf(12, 600, 0.8, 0.4));
    m_caption->setTextChange(VelkaroText::TextChange::CrossFade, 200ms);
    head->addWidget(m_caption);
    head->addSpacing(10);
    m_trendIcon = new VelkaroIconView(OrderIcons::trendingUp, 14);
    head->addWidget(m_trendIcon);
    m_trend = new VelkaroText(QString(), styleOf(12, 600));
    m_trend->setObjectName(u"revenueTrend"_s);
    head->addWidget(m_trend);
    head->addStretch();
    column->addLayout(head);
    column->addSpacing(6);
    m_total = new VelkaroText(QString(), styleOf(40, 800, -1.5));
    m_total->setObjectName(u"revenueTotal"_s);
    m_total->setTextChange(VelkaroText::TextChange::Rise, 200ms, 0.08);
    column->addWidget(m_total);
    column->addSpacing(24);

    auto *area = new QWidget;
    // The fixed height keeps the sheet from jumping when the bars give way to the empty notice.
    area->setFixedHeight(220);
    m_chartArea = new QStackedLayout(area);
    // Uses m_format because formatAmount has already been moved from in the initialiser list.
    m_chart = new VelkaroBarChart({}, m_light, 50, m_format, false);
    m_chart->setObjectName(u"revenueBars"_s);
    m_chartArea->addWidget(m_chart);
    m_empty = new QWidget;
    m_empty->setObjectName(u"noRevenue"_s);
    auto *emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->addStretch();
    auto *emptyIcon = new VelkaroIconView(VelkaroIcons::barChart, 28);
    emptyIcon->setBox(64, 32, [](const QWidget *c) { return VelkaroTheme::inkAt(c, 0.05); });
    emptyIcon->setColorRole([](const QWidget *c) { return VelkaroTheme::inkAt(c, 0.3); });
    emptyColumn->addWidget(emptyIcon, 0, Qt::AlignHCenter);
    emptyColumn->addSpacing(12);
    auto *emptyText = new VelkaroText(localizedText(u"noRevenueInThisPeriod", u"No revenue in this period"_s),
                                      styleOf(14, 400, 0, 0.4));
    emptyColumn->addWidget(emptyText, 0, Qt::AlignHCenter);
    emptyColumn->addStretch();
    m_chartArea->addWidget(m_empty);
    column->addWidget(area);

    m_dates = new QWidget;
    m_dateRow = new QHBoxLayout(m_dates);
    m_dateRow->setContentsMargins(0, 8, 0, 0);
    column->addWidget(m_dates);
    column->addSpacing(20);

    m_figures = new QWidget;
    auto *figureRow = new QHBoxLayout(m_figures);
    figureRow->setContentsMargins(0, 0, 0, 0);
    figureRow->setSpacing(10);
    // The chips are told apart by position alone: recompute writes average, peak and count to
    // entries 0, 1 and 2, so the number here must match its list. The equal stretch gives them the
    // same share of the width.
    for (int i = 0; i < 3; ++i) {
        auto *chip = new QWidget;
        auto *chipColumn = new QVBoxLayout(chip);
        chipColumn->setContentsMargins(0, 4, 0, 4);
        chipColumn->setSpacing(4);
        auto *caption = new VelkaroText(QString(), styleOf(10, 600, 0.6, 0.4));
        auto *value = new VelkaroText(QString(), styleOf(15, 700, -0.3));
        chipColumn->addWidget(caption);
        chipColumn->addWidget(value);
        figureRow->addWidget(chip, 1);
        m_figureTexts.append(qMakePair(caption, value));
    }
    column->addWidget(m_figures);
    column->addSpacing(16);

    QStringList codes;
    for (QLatin1StringView code : RevenueChart::periodCodes())
        codes << QString(code);
    m_periods = new VelkaroPeriodSegmented(m_light, m_period, codes, [this](const QString &code) { setPeriod(code); });
    m_periods->setObjectName(u"revenuePeriods"_s);
    column->addWidget(m_periods);
    // Has to come last, since recompute touches the widgets built above. They also need their
    // parents by then: a widget without one would open as a window of its own when made visible.
    recompute();
}

void RevenueChartSheet::setPeriod(const QString &period)
{
    // The period is stored first because recompute reads it from the member. Setting the control
    // as well keeps it in step when the change comes from code and not from a tap. An unknown code
    // is counted like ALL but shown as its own caption.
    m_period = period;
    m_periods->setSelected(period);
    recompute();
}

void RevenueChartSheet::recompute()
{
    const RevenueChart::Bucket bucket = RevenueChart::bucketOf(m_period);
    // The clock is read afresh on each run, so choosing a period after midnight moves the range to
    // the new day, while the orders stay those given to the constructor.
    m_series = RevenueChart::computeSeries(m_orders, m_period, Platform::clock().now());
    const RevenueChart::Figures figures = RevenueChart::figuresOf(m_series);
    m_caption->setText(m_period == "ALL"_L1 ? localizedText(u"allTime", u"All Time"_s) : m_period);
    m_total->setText(m_format(figures.total));

    const bool empty = m_series.isEmpty();
    // An empty series has no trend to show. The label is only hidden and keeps its former text,
    // which is why trendText tests visibility.
    m_trendIcon->setVisible(!empty);
    m_trend->setVisible(!empty);
    if (!empty) {
        const double trend = RevenueChart::computeTrend(m_series);
        const QColor colour = trend >= 0 ? gain : loss;
        m_trendIcon->setIcon(trend >= 0 ? OrderIcons::trendingUp : OrderIcons::trendingDown);
        m_trendIcon->setColor(colour);
        // The sign is left to the icon and colour: -12.34 shows as a falling red 12.3%, while
        // exactly 0 counts as a gain.
        m_trend->setText(QString::number(std::abs(trend), 'f', 1) + u'%');
        m_trend->setTextStyle([colour](const QWidget *) { return VelkaroTextStyle().withSize(12).withWeight(600).withColor(colour); });
    }
    QList<qreal> amounts;
    for (const RevenueChart::BucketAmount &entry : std::as_const(m_series))
        amounts << entry.amount;
    m_chart->setValues(amounts);
    m_chartArea->setCurrentWidget(empty ? m_empty : static_cast<QWidget *>(m_chart));

    // takeAt hands the item over, and deleting a layout item does not delete its widget, so both
    // are freed, the widget first because it is reached through the item. For a stretch the widget
    // is null and its delete does nothing.
    while (QLayoutItem *item = m_dateRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_dates->setVisible(m_series.size() >= 2);
    if (m_series.size() >= 2) {
        // Labels the first, middle and last bucket: 0, 2 and 4 of five. With two buckets the
        // middle index would be 1, the last one again, so it is left out.
        QList<qsizetype> at;
        at << 0;
        if (m_series.size() > 2)
            at << m_series.size() / 2;
        at << m_series.size() - 1;
        for (qsizetype i = 0; i < at.size(); ++i) {
            // A stretch between neighbours, but not before the first, pushes the outer labels to
            // the edges under the bars.
            if (i > 0)
                m_dateRow->addStretch();
            auto *label = new VelkaroText(RevenueChart::fmtDate(m_series[at[i]].start, bucket), styleOf(10, 400, 0, 0.4));
            m_dateRow->addWidget(label);
        }
    }

    m_figures->setVisible(!empty);
    // The wording follows the bucket size, since the average is per bucket with revenue: 300
    // earned on 3 days of a month reads as 100 per day.
    const QString average = bucket == RevenueChart::Bucket::day    ? captionOf(u"averagePerDayShort", u"Avg / day"_s)
                          : bucket == RevenueChart::Bucket::week ? captionOf(u"averagePerWeekShort", u"Avg / week"_s)
                                                                 : captionOf(u"averagePerMonthShort", u"Avg / month"_s);
    const QString count = bucket == RevenueChart::Bucket::day    ? localizedText(u"daysUnit", u"days"_s)
                        : bucket == RevenueChart::Bucket::week ? captionOf(u"weeksUnit", u"weeks"_s)
                                                               : captionOf(u"monthsUnit", u"months"_s);
    const QList<QPair<QString, QString>> texts{{average, m_format(figures.average)},
                                               {captionOf(u"peakLabel", u"Peak"_s), m_format(figures.peak)},
                                               {count, QString::number(figures.activeBuckets)}};
    // The chips are filled even while hidden, so figureTexts gives three entries for an empty
    // period too.
    for (qsizetype i = 0; i < texts.size(); ++i) {
        m_figureTexts[i].first->setText(texts[i].first.toUpper());
        m_figureTexts[i].second->setText(texts[i].second);
    }
}

QString RevenueChartSheet::totalText() const
{
    return m_total->text();
}

QString RevenueChartSheet::trendText() const
{
    // isVisibleTo asks whether the label would show if the sheet did, so the answer holds before
    // the sheet is on screen, when isVisible would be false.
    return m_trend->isVisibleTo(this) ? m_trend->text() : QString();
}

QStringList RevenueChartSheet::dateLabels() const
{
    QStringList labels;
    for (int i = 0; i < m_dateRow->count(); ++i) {
        // The row also holds stretches, whose widget is null; the cast then yields null and they
        // are skipped.
        if (auto *text = qobject_cast<VelkaroText *>(m_dateRow->itemAt(i)->widget()))
            labels << text->text();
    }
    return labels;
}

QStringList RevenueChartSheet::figureTexts() const
{
    QStringList list;
    for (const auto &[caption, value] : m_figureTexts)
        list << caption->text() + u": "_s + value->text();
    return list;
}
