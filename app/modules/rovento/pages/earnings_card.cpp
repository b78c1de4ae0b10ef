/*
 * Shows a driver's earnings for the period selected in the dashboard state and lets the driver
 * pick another one. The card's constructor builds the layout without setting any text; refresh()
 * fills in amount, caption and period label, so it has to run before the card is shown and again
 * after the state changes. A tap on the chip opens a sheet whose rows are built once from the
 * state. Choosing a row goes back through selectPeriod() on the state, not to the card directly,
 * and then closes the sheet. Card and sheet share that state through guarded pointers, which
 * become null when it is destroyed.
 */
#include "modules/rovento/pages/earnings_card.h"

#include "modules/rovento/home/home_page_state.h"
#include "modules/rovento/pages/dashboard_blocks.h"
#include "modules/rovento/pages/dashboard_icons.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/drag_handle.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// A hairline of ink at 10 %, as the theme around it has it when it paints.
class EarningsHairline final : public QWidget {
public:
    explicit EarningsHairline(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        VelkaroPaint::fillRect(painter, rect(), VelkaroTheme::inkAt(this, 0.1));
    }
};

// Used by both the chip label and the selector's first row, so the two read the same.
QString earningsAllTimeLabel()
{
    return localizedText(u"allTime", u"All Time"_s);
}

} // namespace

// --- the card ------------------------------------------------------------------------------

EarningsCard::EarningsCard(RoventoHomePageState *state, QWidget *parent)
    : QWidget(parent), m_state(state), m_amount(DashboardViews::text(this, u"earningsAmount"_s, 40, 700, 1.0)),
      m_caption(DashboardViews::text(this, u"earningsCaption"_s, 14, 400, 0.5))
{
    setObjectName(u"earningsCard"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(m_amount);
    column->addWidget(m_caption);
    column->addSpacing(10);

    auto *chipContent = new QWidget;
    auto *chipRow = new QHBoxLayout(chipContent);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(8);
    chipRow->addWidget(DashboardViews::icon(chipContent, VelkaroIcons::calendarToday, 18, 1.0));
    m_periodLabel = DashboardViews::text(chipContent, u"earningsPeriod"_s, 14, 600, 1.0);
    chipRow->addWidget(m_periodLabel);
    chipRow->addWidget(DashboardViews::icon(chipContent, DriverDashboardIcons::expandMore, 18, 0.5));
    m_chip = new VelkaroCard(chipContent, this);
    m_chip->setObjectName(u"periodChip"_s);
    m_chip->setPadding(QMarginsF(14, 10, 14, 10));
    m_chip->setBackground([](const QWidget *context) { return VelkaroTheme::inkAt(context, 0.05); });
    m_chip->setHapticOnTap(true);
    // The chip is a child of the card, so the captured pointer stays valid for as long as the chip
    // can be tapped.
    m_chip->setOnTap([this] { _showPeriodSelector(); });
    // Left alignment keeps the chip at its own width; without it the column would stretch it
    // across the card.
    column->addWidget(m_chip, 0, Qt::AlignLeft);
}

// Static and fed from the state alone, so the figure can be worked out without building a card.
double EarningsCard::amountOf(const RoventoHomePageState &state)
{
    return DashboardRules::earningsOf(state._selectedPeriod, state._deliveryStats, state._monthlyData);
}

QString EarningsCard::periodLabelOf(const RoventoHomePageState &state)
{
    // The all-time key stands for no month, so it is answered here before monthLabel() is asked to
    // turn a key into a month name.
    if (state._selectedPeriod == DashboardRules::allTimePeriod)
        return earningsAllTimeLabel();
    return DashboardRules::monthLabel(state._selectedPeriod, DashboardRules::monthNames());
}

void EarningsCard::refresh()
{
    // Once the state is gone the texts stay as last written.
    if (!m_state)
        return;
    // Currency format and translations are looked up on each call, so a change of either appears
    // at the next refresh().
    m_amount->setText(AppSettings::instance().formatCurrency(amountOf(*m_state)));
    m_caption->setText(localizedText(u"totalEarnings", u"Total Earnings"_s));
    m_periodLabel->setText(periodLabelOf(*m_state));
}

void EarningsCard::_showPeriodSelector()
{
    // This check is also what the sheet relies on: its constructor reads the state without testing
    // for null.
    if (!m_state)
        return;
    // The sheet may take up to 70 % of the window's height: a window 800 high gives a limit of
    // 560.
    SheetOptions options;
    if (const QWidget *shown = window())
        options.maxHeight = shown->height() * 0.7;
    // Not awaited: a choice inside the sheet sets the period and closes it.
    VelkaroBottomSheet::show(this, new PeriodSelectorSheet(m_state), options);
}

// --- the selector --------------------------------------------------------------------------

PeriodOptionRow::PeriodOptionRow(const DashboardRules::PeriodOption &option, VelkaroIcon icon,
                                 std::function<void()> onChoose, QWidget *parent)
    : QWidget(parent), m_option(option)
{
    setObjectName(u"periodOption"_s);
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(DashboardViews::icon(content, icon, 22, option.selected ? 1.0 : 0.5));
    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    VelkaroText *title = DashboardViews::text(content, u"optionTitle"_s, 15, option.selected ? 600 : 500, 1.0);
    title->setText(option.title);
    VelkaroText *subtitle = DashboardViews::text(content, u"optionSubtitle"_s, 13, 400, 0.5);
    subtitle->setText(option.subtitle);
    lines->addWidget(title);
    lines->addWidget(subtitle);
    // The stretch gives the texts the spare width, which pushes the amount and the check mark to
    // the right edge.
    row->addLayout(lines, 1);
    VelkaroText *amount = DashboardViews::text(content, u"optionAmount"_s, 15, 600, 1.0);
    amount->setText(AppSettings::instance().formatCurrency(option.amount));
    row->addWidget(amount);
    if (option.selected) {
        VelkaroIconView *check = DashboardViews::icon(content, VelkaroIcons::check, 20, 1.0);
        check->setObjectName(u"selectedMark"_s);
        row->addWidget(check);
    }
    auto *box = new VelkaroCard(content);
    box->setPadding(QMarginsF(16, 12, 16, 12));
    box->setCornerRadius(VelkaroTheme::borderRadiusSmall + 4);
    // Copied because the background function can run after the constructor has returned, when the
    // option reference may no longer be valid.
    const bool selected = option.selected;
    box->setBackground([selected](const QWidget *context) {
        return selected ? VelkaroTheme::inkAt(context, 0.05) : QColor(Qt::transparent);
    });
    m_tap = new VelkaroTap(box);
    m_tap->setPressScale(0.97);
    m_tap->setPressDuration(VelkaroTheme::pressDuration);
    m_tap->setOnTap(std::move(onChoose));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tap);
}

// Needs a non-null state. Rows, amounts and the selected mark are fixed here, so later changes to
// the state do not reach an open sheet.
PeriodSelectorSheet::PeriodSelectorSheet(RoventoHomePageState *state, QWidget *parent)
    : AppView(parent), m_state(state)
{
    setObjectName(u"periodSelectorSheet"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new DragHandle(this));
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(DashboardViews::icon(this, VelkaroIcons::calendarToday, 22, 1.0));
    VelkaroText *title = DashboardViews::text(this, u"periodSelectorTitle"_s, 18, 700, 1.0);
    title->setText(translated(u"selectPeriod", u"Select Period"_s));
    header->addWidget(title, 1);
    column->addLayout(header);

    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    const QString selected = state->_selectedPeriod;
    // The all-time amount is read from the totalEarnings statistic; it is not added up from the
    // monthly rows below.
    DashboardRules::PeriodOption allTime{
        DashboardRules::allTimePeriod, earningsAllTimeLabel(),
        translated(u"sinceCompanyFounding", u"Since Company Founding"_s),
        state->stat(u"totalEarnings"_s), selected == DashboardRules::allTimePeriod};
    rows->addWidget(_buildPeriodOption(allTime, DriverDashboardIcons::autorenew));

    auto *separator = new QHBoxLayout;
    separator->setSpacing(12);
    auto *left = new EarningsHairline(list);
    auto *right = new EarningsHairline(list);
    // Both hairlines have stretch 1, so they share the width left over and keep the label centred
    // between them.
    separator->addWidget(left, 1, Qt::AlignVCenter);
    VelkaroText *monthly = DashboardViews::text(list, u"monthlyPeriods"_s, 11, 600, 0.5, 1.2);
    monthly->setText(translated(u"monthlyPeriods", u"MONTHLY PERIODS"_s));
    separator->addWidget(monthly);
    separator->addWidget(right, 1, Qt::AlignVCenter);
    rows->addSpacing(8);
    rows->addLayout(separator);
    rows->addSpacing(8);
    for (const DashboardRules::PeriodOption &option :
         DashboardRules::monthPeriodOptions(selected, state->_monthlyData, DashboardRules::monthNames()))
        rows->addWidget(_buildPeriodOption(option, VelkaroIcons::calendarToday));
    rows->addSpacing(40);
    // Takes up the spare height when there are few months, so the rows stay together at the top.
    rows->addStretch();

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"periodList"_s);
    scroll->setWidget(list);
    // Makes the list follow the viewport's width, which matters because horizontal scrolling is
    // switched off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget(), which turns background filling on for the widget it is given;
    // set earlier, it would be undone and the list would cover the sheet's own background.
    list->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
}

PeriodOptionRow *PeriodSelectorSheet::_buildPeriodOption(const DashboardRules::PeriodOption &option, VelkaroIcon icon)
{
    // The callback keeps its own copy of the key, since the option it comes from is gone by the
    // time a row is tapped.
    const QString key = option.key;
    auto *row = new PeriodOptionRow(option, icon, [this, key] {
        Platform::haptics().selectionClick();
        // The sheet can outlive the dashboard: a choice then only closes it.
        if (m_state)
            m_state->selectPeriod(key);
        // Closing comes last, after the period is set, so nothing here touches the sheet once it
        // has been told to close.
        VelkaroBottomSheet::close(this);
    });
    // Kept in display order: the all-time row is at index 0 and the months follow from index 1.
    m_rows << row;
    return row;
}
