/*
 * Builds the dashboard once as a scrolling column of blocks that share one page state, stacked
 * behind a spinner. After that, changes of the state, the settings, the language or the look all
 * run through refresh(), which picks the visible layer and renews the texts. The entrance follows
 * the state's animation: each value reaches applyEntrance(), which moves the wrapped blocks by
 * their index and drops their effects for good at 1. The first show event asks the state for the
 * initial chart period one event-loop turn later.
 */
#include "modules/rovento/pages/rovento_home_page.h"

#include "modules/rovento/home/dashboard_rules.h"
#include "modules/rovento/pages/active_vehicle_card.h"
#include "modules/rovento/pages/dashboard_blocks.h"
#include "modules/rovento/pages/dashboard_chart_sheet.h"
#include "modules/rovento/pages/earnings_card.h"
#include "modules/rovento/pages/fuel_emissions_section.h"
#include "modules/rovento/pages/vehicle_load_view.h"
#include "shared/appearance/page_layout.h"
#include "shared/appearance/transform_effect.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/penvira_refresh_control.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_text.h"

#include <QScrollArea>
#include <QShortcut>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::Literals::StringLiterals;

namespace {

// The dashboard's column is narrower than the other pages'.
constexpr int homeColumnWidth = 800;

} // namespace

// The state comes first in the initialiser list because the refresh control, the blocks and
// _buildAnimatedContainer() all use it while the column is put together.
RoventoHomePage::RoventoHomePage(QWidget *parent)
    : AppView(parent), m_state(new RoventoHomePageState(this)), m_stack(new QStackedLayout(this)),
      m_loading(new QWidget(this)), m_scroll(new QScrollArea(this)), m_content(new QWidget)
{
    setObjectName(u"RoventoHomePage"_s);
    setAutoFillBackground(true);
    m_loading->setObjectName(u"loadingIndicator"_s);
    auto *centred = new QVBoxLayout(m_loading);
    centred->addWidget(new PenviraLoadingIndicator(80, m_loading), 0, Qt::AlignCenter);
    m_stack->addWidget(m_loading);

    m_content->setObjectName(u"dashboardContent"_s);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(24, 0, 24, 0);
    column->setSpacing(0);
    // The control runs the state's own reload. The keyboard shortcut further down calls refresh()
    // on this same control, so a pull and a key press take one path.
    m_refresh = new PenviraSliverRefreshControl([state = m_state] { return state->_refreshAllData(); }, m_content);
    column->addWidget(m_refresh);
    column->addSpacing(24);

    m_header = new DashboardWelcomeHeader(m_state, m_content);
    // The index is the block's place in the entrance, from 0 here to 5 for the period statistics.
    // The last two blocks pass true for fromBelow, the first four false.
    column->addWidget(_buildAnimatedContainer(m_header, 0, false));
    column->addSpacing(24);

    // The vehicle area does not take part in the entrance.
    m_vehicleLabel = new VelkaroText(QString(), VelkaroText::inkStyle(13, 600, 0.45), m_content);
    m_vehicleLabel->setObjectName(u"myVehicle"_s);
    column->addWidget(m_vehicleLabel);
    column->addSpacing(8);
    m_vehicleCard = new ActiveVehicleCard(m_state, m_content);
    column->addWidget(m_vehicleCard);
    m_chips = new VehicleChipRow(m_state, m_content);
    column->addSpacing(12);
    column->addWidget(m_chips);
    column->addSpacing(24);

    m_earnings = new EarningsCard(m_state, m_content);
    column->addWidget(_buildAnimatedContainer(m_earnings, 1, false));
    column->addSpacing(24);
    // The look is read when a figure is tapped and not when the grid is built, so a chart sheet
    // opened after a theme change gets the new look.
    m_grid = new DashboardStatsGrid(
        m_state,
        [this](const QString &title, const QString &metric) {
            _showChartModal(title, metric, AppSettings::instance().isLightMode(this));
        },
        m_content);
    column->addWidget(_buildAnimatedContainer(m_grid, 2, false));
    column->addSpacing(24);
    m_loadView = new VehicleLoadView(m_state, m_content);
    column->addWidget(_buildAnimatedContainer(m_loadView, 3, false));
    column->addSpacing(24);
    m_fuel = new FuelEmissionsSection(m_state, m_content);
    column->addWidget(_buildAnimatedContainer(m_fuel, 4, true));
    column->addSpacing(24);
    m_periodStats = new DashboardPeriodStatistics(m_state, m_content);
    column->addWidget(_buildAnimatedContainer(m_periodStats, 5, true));
    // Room below the last block, as on the other pages.
    column->addSpacing(100);
    column->addStretch();

    PageLayout::centreInScroll(m_scroll, m_content);
    // Set after centreInScroll(), so that this page's own 800 is the width limit that stands.
    m_content->setMaximumWidth(homeColumnWidth);
    m_stack->addWidget(m_scroll);
    // Polished first, so the pull is read from the drag scrolling the application gives it.
    m_scroll->ensurePolished();
    m_refresh->attach(m_scroll);

    auto *reload = new QShortcut(QKeySequence::Refresh, this);
    // The key works only while the focus is on this page or one of its children, so it does not
    // reload the dashboard from elsewhere in the window.
    reload->setContext(Qt::WidgetWithChildrenShortcut);
    connect(reload, &QShortcut::activated, m_refresh, &PenviraSliverRefreshControl::refresh);

    connect(m_state->_contentAnimController, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { applyEntrance(value.toDouble()); });
    // The end is applied explicitly as 1, so the effects go even if no value of exactly 1 was
    // delivered. When one was, m_entering is already empty and this second call does nothing.
    connect(m_state->_contentAnimController, &QVariantAnimation::finished, this, [this] { applyEntrance(1.0); });
    connect(m_state, &RoventoHomePageState::changed, this, &RoventoHomePage::refresh);
    connect(m_state, &RoventoHomePageState::statsLoadFailed, this, &RoventoHomePage::showStatsFailure);
    connect(&AppSettings::instance(), &AppSettings::changed, this, &RoventoHomePage::refresh);
    // Gives the first texts, colours and layer. It has to stay at the end, since refresh() uses
    // the label and the blocks without testing them for null.
    retranslate();
}

bool RoventoHomePage::showsLoadingView() const
{
    return m_stack->currentWidget() == m_loading;
}

// Wraps a block in a holder that carries the entrance effect, so the block itself needs to know
// nothing of the animation. The holder is noted in m_blocks for good and in m_entering only until
// the entrance is over.
QWidget *RoventoHomePage::_buildAnimatedContainer(QWidget *block, int index, bool fromBelow)
{
    auto *holder = new QWidget(m_content);
    holder->setObjectName(u"dashboardBlock"_s + QString::number(index));
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(block);
    auto *effect = new TransformEffect(holder);
    // The effect takes the animation's present value at once, so the first paint is already right
    // before the first tick arrives.
    effect->setEntrance(DashboardRules::blockEntrance(m_state->contentAnimValue(), index, fromBelow));
    holder->setGraphicsEffect(effect);
    m_entering.append({effect, index, fromBelow});
    m_blocks.append(holder);
    return holder;
}

void RoventoHomePage::applyEntrance(double value)
{
    for (const EnteringBlock &block : std::as_const(m_entering))
        block.effect->setEntrance(DashboardRules::blockEntrance(value, block.index, block.fromBelow));
    if (value < 1.0)
        return;
    // In place for good: the blocks draw directly again.
    for (const EnteringBlock &block : std::as_const(m_entering)) {
        // The effect was created as a child of its holder, so its parent leads back to the widget.
        // Setting a null effect makes Qt delete the old one.
        if (auto *holder = qobject_cast<QWidget *>(block.effect->parent()))
            holder->setGraphicsEffect(nullptr);
    }
    // The list now holds pointers to deleted effects and must be emptied. It also means that a
    // later run of the animation would find nothing to move.
    m_entering.clear();
}

void RoventoHomePage::refresh()
{
    PageLayout::applyPageColours(this, m_scroll, AppSettings::instance().isLightMode(this));
    m_stack->setCurrentWidget(m_state->showsLoadingView() ? m_loading : static_cast<QWidget *>(m_scroll));
    m_vehicleLabel->setText(translated(u"myVehicle", u"My Vehicle"_s));
    m_header->refresh();
    m_chips->refresh();
    m_earnings->refresh();
    m_grid->refresh();
    m_periodStats->refresh();
}

void RoventoHomePage::_showChartModal(const QString &title, const QString &metric, bool isLight)
{
    // The state learns the metric before the sheet is constructed on that same state. The sheet
    // may take three quarters of the window's height, so 600 in a window 800 high.
    m_state->showChartOf(metric);
    SheetOptions options;
    if (const QWidget *shown = window())
        options.maxHeight = shown->height() * 0.75;
    VelkaroBottomSheet::show(this, new DashboardChartSheet(m_state, title, metric, isLight), options);
}

void RoventoHomePage::showStatsFailure()
{
    TopNotification::error(this,
                           translated(u"failedToLoadDeliveryStatistics", u"Failed to load delivery statistics"_s));
}

void RoventoHomePage::retranslate()
{
    refresh();
}

void RoventoHomePage::appearanceChanged()
{
    refresh();
}

void RoventoHomePage::showEvent(QShowEvent *event)
{
    AppView::showEvent(event);
    // exchange() returns the old flag while setting it: false on the first show, which goes on,
    // and true on later ones, which stop here.
    if (std::exchange(m_firstFrameDone, true))
        return;
    // The state is the timer's context, so the call is dropped if the state is destroyed before
    // the turn comes.
    QTimer::singleShot(0, m_state, [state = m_state] { state->setInitialChartPeriod(); });
}
