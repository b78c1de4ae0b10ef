#include "modules/ravevidi/pages/ravevidi_home_page.h"

#include "modules/ravevidi/home/dashboard_periods.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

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
    column->setContentsMargins(24, 24, 24, 100);
    column->setSpacing(12);
    m_welcome = new QLabel(content);
    m_handle = new QLabel(content);
    m_handle->setObjectName(u"merchantHandle"_s);
    m_revenue = new QLabel(content);
    m_revenue->setObjectName(u"totalRevenue"_s);
    m_revenueLabel = new QLabel(content);
    m_period = new QPushButton(content);
    m_period->setObjectName(u"periodButton"_s);
    m_ordersRow = new QPushButton(content);
    m_ordersRow->setObjectName(u"ordersRow"_s);
    m_followersRow = new QPushButton(content);
    m_followersRow->setObjectName(u"followersRow"_s);
    m_viewsRow = new QPushButton(content);
    m_viewsRow->setObjectName(u"viewsRow"_s);
    m_topTitle = new QLabel(content);
    m_topTitle->setObjectName(u"topProductsTitle"_s);
    for (QWidget *w : std::initializer_list<QWidget *>{m_welcome, m_handle, m_revenue, m_revenueLabel, m_period,
                                                      m_ordersRow, m_followersRow, m_viewsRow, m_topTitle})
        column->addWidget(w);
    m_topList = new QVBoxLayout;
    column->addLayout(m_topList);
    column->addStretch();

    auto *centre = new QWidget;
    auto *centring = new QHBoxLayout(centre);
    centring->setContentsMargins(0, 0, 0, 0);
    centring->addWidget(content, 0, Qt::AlignTop | Qt::AlignHCenter);
    m_scroll->setWidget(centre);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_stack->addWidget(m_scroll);

    connect(m_period, &QPushButton::clicked, this, &RavevidiHomePage::_showPeriodSelectionModal);
    connect(m_ordersRow, &QPushButton::clicked, this,
            [this] { _showChartModal(translated(u"orders", u"Orders"_s), m_state->_stats.totalOrders); });
    connect(m_followersRow, &QPushButton::clicked, this,
            [this] { _showChartModal(translated(u"followers", u"Followers"_s), m_state->_stats.followersCount); });
    connect(m_viewsRow, &QPushButton::clicked, this,
            [this] { _showChartModal(translated(u"productViews", u"Product Views"_s), m_state->_stats.totalViews); });
    connect(m_state, &RavevidiHomePageState::changed, this, &RavevidiHomePage::refresh);
    connect(m_state, &RavevidiHomePageState::sessionExpired, this, &RavevidiHomePage::endSession);
    connect(&AppSettings::instance(), &AppSettings::changed, this, &RavevidiHomePage::refresh);
    retranslate();
}

QString RavevidiHomePage::productTitle(const TopProductEntry &entry)
{
    return entry.title.value_or(localizedText(u"unknownProduct", u"Unknown Product"_s));
}

void RavevidiHomePage::refresh()
{
    m_stack->setCurrentWidget(m_state->_isLoading ? m_loading : static_cast<QWidget *>(m_scroll));
    m_handle->setText(RavevidiHomePageState::merchantHandle());
    m_revenue->setText(AppSettings::instance().formatCurrency(m_state->_stats.totalRevenue));
    m_period->setText(periodLabel(m_state->_selectedPeriod));
    m_ordersRow->setText(translated(u"orders", u"Orders"_s) + u"  "_s + figureText(m_state->_stats.totalOrders));
    m_followersRow->setText(translated(u"followers", u"Followers"_s) + u"  "_s
                            + figureText(m_state->_stats.followersCount));
    m_viewsRow->setText(translated(u"productViews", u"Product Views"_s) + u"  "_s
                        + figureText(m_state->_stats.totalViews));
    m_topTitle->setText(translated(u"topProducts", u"Top Products"_s) + u"  "_s
                        + QString::number(m_state->_topProducts.size()) + u' ' + translated(u"items", u"Items"_s));
    rebuildTopProducts();
}

void RavevidiHomePage::rebuildTopProducts()
{
    while (QLayoutItem *item = m_topList->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_state->_topProducts.isEmpty()) {
        auto *empty = new QLabel(translated(u"noProductsYet", u"No Products Yet"_s) + u'\n'
                                 + translated(u"addFirstProductToGetStarted", u"Add your first product to get started"_s));
        empty->setObjectName(u"emptyTopProducts"_s);
        m_topList->addWidget(empty);
        return;
    }
    int rank = 1;
    for (const TopProductEntry &entry : m_state->_topProducts) {
        auto *row = new QLabel(QString::number(rank++) + u"  "_s + productTitle(entry) + u"  👁 "_s + entry.views);
        row->setObjectName(u"topProductRow"_s);
        m_topList->addWidget(row);
    }
}

void RavevidiHomePage::_showPeriodSelectionModal()
{
}

void RavevidiHomePage::_showChartModal(const QString &, qint64)
{
}

void RavevidiHomePage::endSession()
{
    if (std::exchange(m_sessionEnded, true))
        return;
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
