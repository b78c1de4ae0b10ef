/*
 * Shows the merchant's dashboard: revenue, three counts, a period button and the top products, all
 * inside one scrolling column that a spinner replaces while the state reports loading. The
 * constructor builds the widgets mostly without text, and refresh() fills them from the state; it
 * runs in full after a state, settings, language or appearance change. Input travels the other
 * way: pull, refresh key, retry and period choice call the state, whose changed signal brings the
 * result back through refresh(). The two sheets are built anew on each opening, and an expired
 * session leads to the login route once.
 */
#include "modules/ravevidi/pages/ravevidi_home_page.h"

#include "modules/ravevidi/home/dashboard_periods.h"
#include "modules/ravevidi/home/dashboard_rows.h"
#include "modules/ravevidi/home/metric_chart_sheet.h"
#include "modules/ravevidi/home/metric_chart_state.h"
#include "shared/appearance/page_layout.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/drag_handle.h"
#include "shared/widgets/penvira_refresh_control.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_divider.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_list_tile.h"
#include "shared/widgets/velkaro_section_header.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Read as alpha, red, green, blue: fully opaque, then 33, 150 and 243.
const QColor selectedPeriodBlue = QColor::fromRgba(0xFF2196F3u);

// Size, weight and opacity are copied into the style callback, which outlives this call. The ink
// itself is looked up from the widget, so one label suits both the light and the dark look.
VelkaroText *text(QWidget *parent, const QString &name, qreal size, int weight, qreal opacity)
{
    auto *view = new VelkaroText(QString(), [size, weight, opacity](const QWidget *context) {
        return VelkaroTextStyle{size, weight, 0, VelkaroTheme::inkAt(context, opacity)};
    }, parent);
    view->setObjectName(name);
    return view;
}

VelkaroIconView *icon(QWidget *parent, VelkaroIcon glyph, qreal size, qreal opacity)
{
    auto *view = new VelkaroIconView(glyph, size, parent);
    view->setColorRole([opacity](const QWidget *context) { return VelkaroTheme::inkAt(context, opacity); });
    return view;
}

VelkaroIcon periodIcon(QLatin1StringView key)
{
    if (key == "all-time"_L1)
        return DashboardIcons::allInclusive;
    if (key == "this-month"_L1)
        return VelkaroIcons::calendarToday;
    if (key == "last-month"_L1)
        return DashboardIcons::calendarMonth;
    if (key == "last-3-months"_L1)
        return DashboardIcons::dateRange;
    if (key == "this-year"_L1)
        return DashboardIcons::eventNote;
    // Any key not matched above gets the history icon, so a new period works without a change
    // here, though it shares that icon.
    return DashboardIcons::history;
}

} // namespace

QString RavevidiHomePage::figureText(qint64 value)
{
    // The conversion to double is exact for whole numbers up to 2^53, about 9 quadrillion; beyond
    // that the last digits may be rounded. Zero decimals are asked for, as these are counts.
    return formatGroupedNumber(double(value), 0, useGermanNumberFormat);
}

// Builds one count row and returns the tile with its figure label, so that refresh() can set the
// title and number later. `count` is a pointer to a member of the stats record, which lets one
// function serve orders, followers and views.
RavevidiHomePage::StatRow RavevidiHomePage::_buildStatRow(QWidget *parent, const QString &name, VelkaroIcon glyph,
                                                          qint64 RavevidiStatsRecord::*count)
{
    auto *tile = new VelkaroListTile(QString(), parent);
    tile->setObjectName(name);
    tile->setIcon(glyph);
    auto *trailing = new QWidget;
    auto *row = new QHBoxLayout(trailing);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    VelkaroText *figure = text(trailing, u"figure"_s, 16, 600, 1.0);
    row->addWidget(figure);
    row->addWidget(icon(trailing, VelkaroIcons::barChart, 16, 0.3));
    tile->setTrailing(trailing);
    // Title and number are read at the tap, not when the row is built. The sheet therefore opens
    // with the current language and the latest loaded figure.
    tile->setOnTap([this, tile, count] { _showChartModal(tile->titleView()->text(), m_state->_stats.*count); });
    return {tile, figure};
}

RavevidiHomePage::RavevidiHomePage(QWidget *parent)
    : AppView(parent), m_state(new RavevidiHomePageState(this)), m_stack(new QStackedLayout(this)),
      m_loading(new QWidget(this)), m_scroll(new QScrollArea(this))
{
    setObjectName(u"RavevidiHomePage"_s);
    setAutoFillBackground(true);
    // Only the first load shows the spinner alone; later ones keep the figures on screen.
    m_loading->setObjectName(u"loadingIndicator"_s);
    auto *centred = new QVBoxLayout(m_loading);
    centred->addWidget(new PenviraLoadingIndicator(80, m_loading), 0, Qt::AlignCenter);
    m_stack->addWidget(m_loading);

    auto *content = new QWidget;
    content->setObjectName(u"dashboardContent"_s);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(28, 0, 28, 100);
    column->setSpacing(0);
    // The load's result is returned to the refresh control, unlike in the retry button below,
    // which only starts the load.
    m_refresh = new PenviraSliverRefreshControl([state = m_state] { return state->_loadDashboardData(); }, content);
    column->addWidget(m_refresh);
    column->addSpacing(28);

    // A failed load leaves the last figures in place and says so above them.
    auto *failureRow = new QWidget;
    auto *failureLayout = new QHBoxLayout(failureRow);
    failureLayout->setContentsMargins(16, 8, 8, 8);
    auto *failureIcon = new VelkaroIconView(VelkaroIcons::error, 20, failureRow);
    failureIcon->setColorRole([](const QWidget *) { return AccentColors::systemRed; });
    failureLayout->addWidget(failureIcon);
    m_loadErrorText = text(failureRow, u"loadError"_s, 14, 500, 1.0);
    failureLayout->addWidget(m_loadErrorText, 1);
    m_retry = new VelkaroButton(QString(), [state = m_state] { state->_loadDashboardData(); }, failureRow);
    m_retry->setObjectName(u"retryLoad"_s);
    m_retry->setSecondary(true);
    m_retry->setButtonHeight(36);
    failureLayout->addWidget(m_retry);
    m_loadFailure = new VelkaroCard(failureRow);
    m_loadFailure->setObjectName(u"loadFailure"_s);
    // The system red at alpha 0x14, which is 20 of 255 or about 8 percent: a faint tint behind the
    // message.
    m_loadFailure->setColor(QColor(AccentColors::systemRed.red(), AccentColors::systemRed.green(),
                                   AccentColors::systemRed.blue(), 0x14));
    m_loadFailure->setVisible(false);
    column->addWidget(m_loadFailure);
    // This gap stays when the failure card is hidden, so the welcome line then begins 28 + 12 = 40
    // pixels below the refresh control.
    column->addSpacing(12);

    m_welcome = text(content, u"welcome"_s, 15, 400, 0.5);
    m_handle = text(content, u"merchantHandle"_s, 30, 700, 1.0);
    m_revenue = text(content, u"totalRevenue"_s, 36, 700, 1.0);
    m_revenueLabel = text(content, u"totalRevenueLabel"_s, 14, 400, 0.5);
    column->addWidget(m_welcome);
    column->addWidget(m_handle);
    column->addSpacing(24);
    column->addWidget(m_revenue);
    column->addWidget(m_revenueLabel);
    column->addSpacing(12);

    auto *periodRow = new QWidget;
    auto *periodLayout = new QHBoxLayout(periodRow);
    periodLayout->setContentsMargins(0, 0, 0, 0);
    periodLayout->setSpacing(8);
    periodLayout->addWidget(icon(periodRow, VelkaroIcons::calendarToday, 18, 1.0));
    m_periodLabel = text(periodRow, u"periodLabel"_s, 14, 600, 1.0);
    periodLayout->addWidget(m_periodLabel);
    periodLayout->addWidget(icon(periodRow, DashboardIcons::expandMore, 18, 1.0));
    m_period = new VelkaroCard(periodRow, content);
    m_period->setObjectName(u"periodButton"_s);
    m_period->setPadding(QMarginsF(14, 10, 14, 10));
    m_period->setOnTap([this] { _showPeriodSelectionModal(); });
    column->addWidget(m_period, 0, Qt::AlignLeft);
    column->addSpacing(20);

    auto *statsRows = new QWidget;
    auto *stats = new QVBoxLayout(statsRows);
    stats->setContentsMargins(0, 0, 0, 0);
    stats->setSpacing(0);
    // Each row is tied to its own field of the stats record, which must be the same field
    // refresh() writes into that row's figure; otherwise the chart sheet would open with another
    // number than the one tapped.
    m_orders = _buildStatRow(statsRows, u"ordersRow"_s, VelkaroIcons::shoppingBag, &RavevidiStatsRecord::totalOrders);
    m_followers = _buildStatRow(statsRows, u"followersRow"_s, DashboardIcons::people, &RavevidiStatsRecord::followersCount);
    m_views = _buildStatRow(statsRows, u"viewsRow"_s, VelkaroIcons::visibility, &RavevidiStatsRecord::totalViews);
    stats->addWidget(m_orders.tile);
    stats->addWidget(new VelkaroDivider(statsRows));
    stats->addWidget(m_followers.tile);
    stats->addWidget(new VelkaroDivider(statsRows));
    stats->addWidget(m_views.tile);
    auto *statsCard = new VelkaroCard(statsRows, content);
    statsCard->setObjectName(u"statsCard"_s);
    column->addWidget(statsCard);
    column->addSpacing(28);

    m_topHeader = new VelkaroSectionHeader(QString(), QMarginsF(0, 0, 0, 12), content);
    m_topHeader->setObjectName(u"topProductsHeader"_s);
    // Has no parent yet, because the header receives it as its trailing widget on the next line.
    m_topCount = text(nullptr, u"topProductsCount"_s, 13, 400, 0.4);
    m_topHeader->setTrailing(m_topCount);
    column->addWidget(m_topHeader);
    auto *topRows = new QWidget;
    // The layout belongs to topRows, which rebuildTopProducts() finds again through
    // parentWidget(); the container is not kept in a field of its own.
    m_topList = new QVBoxLayout(topRows);
    m_topList->setContentsMargins(0, 0, 0, 0);
    m_topList->setSpacing(0);
    m_topCard = new VelkaroCard(topRows, content);
    m_topCard->setObjectName(u"topProductsCard"_s);
    // No padding, so the rows and the dividers between them can use the full width of the card.
    m_topCard->setPadding(QMarginsF());
    column->addWidget(m_topCard);
    column->addStretch();

    PageLayout::centreInScroll(m_scroll, content);
    m_stack->addWidget(m_scroll);
    // Polished first, so the pull is read from the drag scrolling the application gives it.
    m_scroll->ensurePolished();
    m_refresh->attach(m_scroll);

    // The desktop's refresh key works wherever the focus is on the page.
    auto *reload = new QShortcut(QKeySequence::Refresh, this);
    // Qt's default is the whole window. This narrower context requires the focus to be on the page
    // or one of its children, so the key does not reload the dashboard while the focus is
    // elsewhere in the window.
    reload->setContext(Qt::WidgetWithChildrenShortcut);
    connect(reload, &QShortcut::activated, m_refresh, &PenviraSliverRefreshControl::refresh);
    connect(m_state, &RavevidiHomePageState::changed, this, &RavevidiHomePage::refresh);
    connect(m_state, &RavevidiHomePageState::sessionExpired, this, &RavevidiHomePage::endSession);
    connect(&AppSettings::instance(), &AppSettings::changed, this, &RavevidiHomePage::refresh);
    // Sets the first texts and, through refresh(), the first face of the stack. It comes last
    // because refresh() touches nearly every widget made above.
    retranslate();
}

QString RavevidiHomePage::productTitle(const TopProductEntry &entry)
{
    // Only a missing title is replaced. A title that is present but empty is kept as it is.
    return entry.title.value_or(localizedText(u"unknownProduct", u"Unknown Product"_s));
}

void RavevidiHomePage::applyColours(bool isLight)
{
    PageLayout::applyPageColours(this, m_scroll, isLight);
}

// Writes the whole page from the state with no early return, so the column is up to date even
// while the spinner covers it. It runs often and keeps no record of what changed, so whatever is
// added here must bear repeating.
void RavevidiHomePage::refresh()
{
    applyColours(AppSettings::instance().isLightMode(this));
    m_stack->setCurrentWidget(m_state->_isLoading ? m_loading : static_cast<QWidget *>(m_scroll));
    // The card depends on the error alone and not on the figures, which are still written below
    // from whatever the state holds. The message is a fixed text; the state's own error wording is
    // not shown.
    m_loadFailure->setVisible(!m_state->_loadError.isEmpty());
    m_loadErrorText->setText(translated(u"failedToLoad", u"Failed to load"_s));
    m_retry->setLabel(translated(u"retry", u"Retry"_s));
    m_handle->setText(RavevidiHomePageState::merchantHandle());
    m_revenue->setText(AppSettings::instance().formatCurrency(m_state->_stats.totalRevenue));
    m_periodLabel->setText(periodLabel(m_state->_selectedPeriod));
    m_orders.tile->setTitle(translated(u"orders", u"Orders"_s));
    m_orders.figure->setText(figureText(m_state->_stats.totalOrders));
    m_followers.tile->setTitle(translated(u"followers", u"Followers"_s));
    m_followers.figure->setText(figureText(m_state->_stats.followersCount));
    m_views.tile->setTitle(translated(u"productViews", u"Product Views"_s));
    m_views.figure->setText(figureText(m_state->_stats.totalViews));
    m_topHeader->setTitle(translated(u"topProducts", u"Top Products"_s));
    // Counts the entries in the list, so an empty list reads "0 Items" above the empty state.
    m_topCount->setText(QString::number(m_state->_topProducts.size()) + u' ' + translated(u"items", u"Items"_s));
    rebuildTopProducts();
}

// Throws away the old content and builds the list again from the state. Rows and dividers are
// deleted at once, so no pointer to one of them may be kept across a refresh.
void RavevidiHomePage::rebuildTopProducts()
{
    // takeAt() returns null once the layout is empty, which ends the loop. A layout item does not
    // own its widget, so both have to be deleted; deleting the item alone would leave the old row
    // on screen.
    while (QLayoutItem *item = m_topList->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget *rows = m_topList->parentWidget();
    // The empty state goes into the same layout as the rows, so the next rebuild clears it like
    // any other entry.
    if (m_state->_topProducts.isEmpty()) {
        auto *empty = new QWidget(rows);
        empty->setObjectName(u"emptyTopProducts"_s);
        auto *lines = new QVBoxLayout(empty);
        lines->setContentsMargins(0, 32, 0, 32);
        lines->setSpacing(6);
        lines->addWidget(icon(empty, VelkaroIcons::inventory, 56, 0.15), 0, Qt::AlignHCenter);
        VelkaroText *title = text(empty, u"emptyTitle"_s, 16, 600, 1.0);
        title->setText(translated(u"noProductsYet", u"No Products Yet"_s));
        VelkaroText *hint = text(empty, u"emptyHint"_s, 14, 400, 0.5);
        hint->setText(translated(u"addFirstProductToGetStarted", u"Add your first product to get started"_s));
        lines->addWidget(title, 0, Qt::AlignHCenter);
        lines->addWidget(hint, 0, Qt::AlignHCenter);
        m_topList->addWidget(empty);
        return;
    }
    const qsizetype count = m_state->_topProducts.size();
    for (qsizetype i = 0; i < count; ++i) {
        const TopProductEntry &entry = m_state->_topProducts[i];
        // Ranks shown to the merchant start at 1, while the index starts at 0.
        m_topList->addWidget(new TopProductRow(int(i + 1), productTitle(entry), entry.image, entry.views, rows));
        // A divider follows every row but the last: three products give three rows and two
        // dividers.
        if (i + 1 < count)
            m_topList->addWidget(new VelkaroDivider(rows));
    }
}

// Builds the period sheet afresh on each opening, so its labels and the marked row match the
// language and selection of that moment.
void RavevidiHomePage::_showPeriodSelectionModal()
{
    auto *content = new QWidget;
    content->setObjectName(u"periodSheet"_s);
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    rows->addWidget(new DragHandle(content));
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(icon(content, VelkaroIcons::calendarToday, 22, 1.0));
    VelkaroText *title = text(content, u"periodSheetTitle"_s, 18, 700, 1.0);
    title->setText(translated(u"timePeriod", u"Time Period"_s));
    header->addWidget(title, 1);
    rows->addLayout(header);
    rows->addSpacing(8);
    // The sheet can outlive the page: a choice then only closes it.
    QPointer<RavevidiHomePageState> state(m_state);
    for (const DashboardPeriod &period : dashboardPeriods()) {
        auto *row = new VelkaroListTile(periodLabel(QString(period.key)), content);
        const bool selected = period.key == m_state->_selectedPeriod;
        // An empty optional leaves the icon's colour to the tile; only the chosen period passes
        // the blue.
        row->setIcon(periodIcon(period.key), 22, selected ? std::optional(selectedPeriodBlue) : std::nullopt);
        if (selected) {
            row->setTitleColor(selectedPeriodBlue);
            auto *check = new VelkaroIconView(VelkaroIcons::check, 22);
            check->setObjectName(u"selectedMark"_s);
            check->setColor(selectedPeriodBlue);
            row->setTrailing(check);
        }
        // The key is copied into a string of its own because the callback runs long after the loop
        // has ended. The sheet's content is captured to tell close() which sheet is meant.
        row->setOnTap([content, state, key = QString(period.key)] {
            if (state)
                state->selectPeriod(key);
            VelkaroBottomSheet::close(content);
        });
        rows->addWidget(row);
    }
    VelkaroBottomSheet::show(this, content);
}

void RavevidiHomePage::_showChartModal(const QString &rowLabel, qint64 value)
{
    // The chart state is a child of the page's state, so it is destroyed with it at the latest.
    // The period label is read now, as it stands when the sheet opens.
    auto *chart = new MetricChartState(rowLabel, value, m_state->_chartPeriodLabel, m_state);
    VelkaroBottomSheet::show(this, new MetricChartSheet(chart, AppSettings::instance().isLightMode(this)));
}

void RavevidiHomePage::endSession()
{
    // exchange() sets the flag and returns its former value: the first call gets false and goes
    // on, later ones get true and stop. Several requests failing for the same expired session thus
    // give one notice and one change of route.
    if (std::exchange(m_sessionEnded, true))
        return;
    TopNotification::error(this, translated(u"sessionExpiredPleaseSignInAgain", u"Session Expired Please Sign In Again"_s));
    // Without a root navigator only the notice is shown.
    if (Navigator *navigator = Navigator::rootOf(this))
        navigator->pushNamedAndRemoveAll(u"/login"_s);
}

void RavevidiHomePage::retranslate()
{
    // These two labels depend on the language alone, so they are set here; refresh() renews the
    // other texts along with their figures.
    m_welcome->setText(translated(u"welcomeBack", u"Welcome back,"_s));
    m_revenueLabel->setText(translated(u"totalRevenue", u"Total Revenue"_s));
    refresh();
}

void RavevidiHomePage::appearanceChanged()
{
    // The colours are applied at the top of refresh(), so no separate path is needed for a change
    // of look.
    refresh();
}

void RavevidiHomePage::showEvent(QShowEvent *event)
{
    AppView::showEvent(event);
    // The flag lets only the first show through. Coming back to the page later does not put the
    // default label over one set since.
    if (std::exchange(m_firstFrameDone, true))
        return;
    // A zero timer runs once control is back in the event loop, after this show event has been
    // handled. With m_state as its context the call is dropped if the state is destroyed first, so
    // the captured pointer is valid whenever it runs.
    QTimer::singleShot(0, m_state, [state = m_state] { state->setChartPeriodLabel(defaultChartPeriodLabel()); });
}
