#include "modules/ravevidi/pages/ravevidi_home_page.h"

#include "modules/ravevidi/home/dashboard_periods.h"
#include "modules/ravevidi/home/dashboard_rows.h"
#include "modules/ravevidi/home/metric_chart_sheet.h"
#include "modules/ravevidi/home/metric_chart_state.h"
#include "modules/ravevidi/shell/list_row.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

QLabel *label(QWidget *parent, const QString &name, int pixelSize, QFont::Weight weight)
{
    auto *text = new QLabel(parent);
    text->setObjectName(name);
    QFont font = text->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    text->setFont(font);
    return text;
}

ListRow::IconPainter iconOf(DashboardIcon icon)
{
    return [icon](QPainter &painter, const QRectF &box, const QColor &colour) { paintDashboardIcon(painter, icon, box, colour); };
}

QFrame *card(QWidget *parent, const QString &name)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    auto *rows = new QVBoxLayout(frame);
    rows->setContentsMargins(8, 8, 8, 8);
    rows->setSpacing(0);
    return frame;
}

// A thin line between rows of a card.
QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(u"cardDivider"_s);
    line->setFixedHeight(1);
    return line;
}

} // namespace

RavevidiHomePage::RavevidiHomePage(QWidget *parent)
    : AppView(parent), m_state(new RavevidiHomePageState(this)), m_stack(new QStackedLayout(this)),
      m_loading(new QWidget(this)), m_scroll(new QScrollArea(this))
{
    setObjectName(u"RavevidiHomePage"_s);
    setAutoFillBackground(true);
    m_loading->setObjectName(u"loadingIndicator"_s);
    m_stack->addWidget(m_loading);

    auto *content = new QWidget;
    content->setObjectName(u"dashboardContent"_s);
    content->setMaximumWidth(1080);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(28, 28, 28, 100);
    column->setSpacing(0);

    m_welcome = label(content, u"welcome"_s, 15, QFont::Normal);
    m_handle = label(content, u"merchantHandle"_s, 30, QFont::Bold);
    m_revenue = label(content, u"totalRevenue"_s, 36, QFont::Bold);
    m_revenueLabel = label(content, u"totalRevenueLabel"_s, 14, QFont::Normal);
    m_period = new QPushButton(content);
    m_period->setObjectName(u"periodButton"_s);
    m_period->setCursor(Qt::PointingHandCursor);
    column->addWidget(m_welcome);
    column->addWidget(m_handle);
    column->addSpacing(24);
    column->addWidget(m_revenue);
    column->addWidget(m_revenueLabel);
    column->addSpacing(12);
    column->addWidget(m_period, 0, Qt::AlignLeft);
    column->addSpacing(20);

    QFrame *stats = card(content, u"statsCard"_s);
    m_cards << stats;
    m_ordersRow = new ListRow(iconOf(DashboardIcon::bag), QString(), true, stats);
    m_ordersRow->setObjectName(u"ordersRow"_s);
    m_followersRow = new ListRow(iconOf(DashboardIcon::persons), QString(), true, stats);
    m_followersRow->setObjectName(u"followersRow"_s);
    m_viewsRow = new ListRow(iconOf(DashboardIcon::eye), QString(), true, stats);
    m_viewsRow->setObjectName(u"viewsRow"_s);
    stats->layout()->addWidget(m_ordersRow);
    stats->layout()->addWidget(divider(stats));
    stats->layout()->addWidget(m_followersRow);
    stats->layout()->addWidget(divider(stats));
    stats->layout()->addWidget(m_viewsRow);
    column->addWidget(stats);
    column->addSpacing(28);

    auto *header = new QHBoxLayout;
    m_topTitle = label(content, u"topProductsTitle"_s, 13, QFont::Bold);
    m_topCount = label(content, u"topProductsCount"_s, 13, QFont::Normal);
    header->addWidget(m_topTitle);
    header->addStretch();
    header->addWidget(m_topCount);
    column->addLayout(header);
    column->addSpacing(8);
    m_topCard = card(content, u"topProductsCard"_s);
    m_cards << m_topCard;
    m_topList = static_cast<QVBoxLayout *>(m_topCard->layout());
    m_topList->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_topCard);
    column->addStretch();

    auto *centre = new QWidget;
    auto *centring = new QHBoxLayout(centre);
    centring->setContentsMargins(0, 0, 0, 0);
    // Up to 1080 wide, centred, at the top.
    centring->addStretch(1);
    centring->addWidget(content, 100, Qt::AlignTop);
    centring->addStretch(1);
    m_scroll->setWidget(centre);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_stack->addWidget(m_scroll);

    connect(m_period, &QPushButton::clicked, this, &RavevidiHomePage::_showPeriodSelectionModal);
    for (ListRow *row : {m_ordersRow, m_followersRow, m_viewsRow}) {
        connect(row, &ListRow::tapped, this,
                [this, row] { _showChartModal(row->title(), row->figure().toLongLong()); });
    }
    // The desktop's refresh keys stand beside the pull-to-refresh of the scroll view.
    auto *reload = new QShortcut(QKeySequence::Refresh, this);
    reload->setContext(Qt::WidgetWithChildrenShortcut);
    connect(reload, &QShortcut::activated, m_state, [state = m_state] { state->_loadDashboardData(); });
    connect(m_state, &RavevidiHomePageState::changed, this, &RavevidiHomePage::refresh);
    connect(m_state, &RavevidiHomePageState::sessionExpired, this, &RavevidiHomePage::endSession);
    connect(&AppSettings::instance(), &AppSettings::changed, this, &RavevidiHomePage::refresh);
    retranslate();
}

QString RavevidiHomePage::productTitle(const TopProductEntry &entry)
{
    return entry.title.value_or(localizedText(u"unknownProduct", u"Unknown Product"_s));
}

void RavevidiHomePage::applyColours(bool isLight)
{
    const QString ink = isLight ? u"0,0,0"_s : u"255,255,255"_s;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, isLight ? Qt::white : Qt::black);
    palette.setColor(QPalette::WindowText, isLight ? Qt::black : Qt::white);
    setPalette(palette);
    for (QFrame *frame : m_cards)
        frame->setStyleSheet(u"#%1 { background: rgba(%2,0.035); border-radius: 18px; } #cardDivider { background: rgba(%2,0.06); }"_s
                                 .arg(frame->objectName(), ink));
    m_welcome->setStyleSheet(u"color: rgba(%1,0.5);"_s.arg(ink));
    m_revenueLabel->setStyleSheet(u"color: rgba(%1,0.5);"_s.arg(ink));
    m_topCount->setStyleSheet(u"color: rgba(%1,0.4);"_s.arg(ink));
    m_period->setStyleSheet(u"QPushButton { background: rgba(%1,0.05); border: none; border-radius: 14px; padding: 10px 16px;"
                            " font-size: 14px; font-weight: 600; color: rgb(%1); }"
                            " QPushButton:hover { background: rgba(%1,0.09); }"_s.arg(ink));
    for (ListRow *row : {m_ordersRow, m_followersRow, m_viewsRow})
        row->setLight(isLight);
    m_scroll->verticalScrollBar()->setStyleSheet(
        u"QScrollBar:vertical { width: 6px; background: transparent; margin: 0; }"
        " QScrollBar::handle:vertical { background: rgba(%1,0.25); border-radius: 3px; min-height: 32px; }"
        " QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
        " QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"_s.arg(ink));
}

void RavevidiHomePage::refresh()
{
    const bool light = AppSettings::instance().isLightMode(this);
    applyColours(light);
    m_stack->setCurrentWidget(m_state->_isLoading ? m_loading : static_cast<QWidget *>(m_scroll));
    m_handle->setText(RavevidiHomePageState::merchantHandle());
    m_revenue->setText(AppSettings::instance().formatCurrency(m_state->_stats.totalRevenue));
    m_period->setText(u"📅  "_s + periodLabel(m_state->_selectedPeriod) + u"  ▾"_s);
    m_ordersRow->setTitle(translated(u"orders", u"Orders"_s));
    m_ordersRow->setFigure(figureText(m_state->_stats.totalOrders));
    m_followersRow->setTitle(translated(u"followers", u"Followers"_s));
    m_followersRow->setFigure(figureText(m_state->_stats.followersCount));
    m_viewsRow->setTitle(translated(u"productViews", u"Product Views"_s));
    m_viewsRow->setFigure(figureText(m_state->_stats.totalViews));
    m_topTitle->setText(translated(u"topProducts", u"Top Products"_s).toUpper());
    m_topCount->setText(QString::number(m_state->_topProducts.size()) + u' ' + translated(u"items", u"Items"_s));
    rebuildTopProducts();
}

void RavevidiHomePage::rebuildTopProducts()
{
    while (QLayoutItem *item = m_topList->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const bool light = AppSettings::instance().isLightMode(this);
    if (m_state->_topProducts.isEmpty()) {
        auto *empty = new QLabel(translated(u"noProductsYet", u"No Products Yet"_s) + u'\n'
                                 + translated(u"addFirstProductToGetStarted", u"Add your first product to get started"_s));
        empty->setObjectName(u"emptyTopProducts"_s);
        empty->setAlignment(Qt::AlignCenter);
        empty->setContentsMargins(0, 32, 0, 32);
        m_topList->addWidget(empty);
        return;
    }
    const qsizetype count = m_state->_topProducts.size();
    for (qsizetype i = 0; i < count; ++i) {
        const TopProductEntry &entry = m_state->_topProducts[i];
        m_topList->addWidget(new TopProductRow(int(i + 1), productTitle(entry), entry.image, entry.views, light));
        if (i + 1 < count)
            m_topList->addWidget(divider(m_topCard));
    }
}

namespace {

DashboardIcon periodIcon(QLatin1StringView key)
{
    if (key == "all-time"_L1)
        return DashboardIcon::infinity;
    if (key == "this-month"_L1)
        return DashboardIcon::calendar;
    if (key == "last-month"_L1)
        return DashboardIcon::calendarMonth;
    if (key == "last-3-months"_L1)
        return DashboardIcon::dateRange;
    if (key == "this-year"_L1)
        return DashboardIcon::note;
    return DashboardIcon::history;
}

} // namespace

void RavevidiHomePage::_showPeriodSelectionModal()
{
    const bool light = AppSettings::instance().isLightMode(this);
    auto *content = new QWidget;
    content->setObjectName(u"periodSheet"_s);
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    QLabel *title = label(content, u"periodSheetTitle"_s, 18, QFont::Bold);
    title->setText(u"📅  "_s + translated(u"timePeriod", u"Time Period"_s));
    rows->addWidget(title);
    rows->addSpacing(8);
    // The sheet can outlive the page: a choice then only closes it.
    QPointer<RavevidiHomePageState> state(m_state);
    for (const DashboardPeriod &period : dashboardPeriods()) {
        const DashboardIcon icon = periodIcon(period.key);
        auto *row = new ListRow(iconOf(icon), periodLabel(QString(period.key)), light, content);
        const bool selected = period.key == m_state->_selectedPeriod;
        row->setAccent(selected ? std::optional(QColor(0xFF2196F3u)) : std::nullopt, selected);
        connect(row, &ListRow::tapped, content, [content, state, key = QString(period.key)] {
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
    auto *chart = new MetricChartState(rowLabel, value, m_state->_chartPeriodLabel, m_state);
    VelkaroBottomSheet::show(this, new MetricChartSheet(chart, AppSettings::instance().isLightMode(this)));
}

void RavevidiHomePage::endSession()
{
    if (std::exchange(m_sessionEnded, true))
        return;
    TopNotification::error(this, translated(u"sessionExpiredPleaseSignInAgain", u"Session Expired Please Sign In Again"_s));
    if (Navigator *navigator = Navigator::rootOf(this))
        navigator->pushNamedAndRemoveAll(u"/login"_s);
}

void RavevidiHomePage::retranslate()
{
    m_welcome->setText(translated(u"welcomeBack", u"Welcome back,"_s));
    m_revenueLabel->setText(translated(u"totalRevenue", u"Total Revenue"_s));
    refresh();
}

void RavevidiHomePage::appearanceChanged()
{
    refresh();
}

void RavevidiHomePage::showEvent(QShowEvent *event)
{
    AppView::showEvent(event);
    if (std::exchange(m_firstFrameDone, true))
        return;
    QTimer::singleShot(0, m_state, [state = m_state] { state->setChartPeriodLabel(defaultChartPeriodLabel()); });
}
