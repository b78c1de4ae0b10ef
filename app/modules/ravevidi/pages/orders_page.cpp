#include "modules/ravevidi/pages/orders_page.h"

#include "modules/ravevidi/orders/filter_chips.h"
#include "modules/ravevidi/orders/order_card.h"
#include "modules/ravevidi/orders/order_details_sheet.h"
#include "modules/ravevidi/orders/order_icons.h"
#include "modules/ravevidi/orders/order_sections.h"
#include "modules/ravevidi/orders/pay_driver_sheet.h"
#include "modules/ravevidi/orders/revenue_chart_sheet.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/appearance/page_entrance.h"
#include "shared/appearance/page_layout.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_swipe_action.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The sections enter 150 ms after the page first shows, over 800 ms, 0.15 of it apart.
constexpr auto entranceDelay = 150ms;
constexpr auto entranceDuration = 800ms;
constexpr double entranceStagger = 0.15;

// A column of widgets without margins or gaps.
QWidget *stacked(std::initializer_list<QWidget *> parts)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (QWidget *part : parts)
        column->addWidget(part);
    return box;
}

// An order without an id still gets a row of its own.
QString rowKey(const OrderRef &order)
{
    return order->idText().isEmpty() ? u"@"_s + QString::number(quintptr(order.get()), 16) : order->idText();
}

} // namespace

OrdersPage::OrdersPage(QWidget *parent)
    : AppView(parent), m_state(new OrdersPageState(this)), m_scroll(new QScrollArea(this)),
      m_entrance(new PageEntrance(entranceDelay, entranceDuration, entranceStagger, this))
{
    setObjectName(u"OrdersPage"_s);
    setAutoFillBackground(true);
    auto *content = new QWidget;
    content->setObjectName(u"ordersContent"_s);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(32, 32, 32, 80);
    column->setSpacing(0);

    m_title = OrderSections::text(QString(), 40, 700);
    m_subtitle = OrderSections::text(QString(), 16, 400, std::nullopt, 0.5);
    column->addWidget(m_entrance->hold(stacked({m_title, m_subtitle}), 0, false));
    column->addSpacing(32);
    m_summary = new RevenueSummary([this] {
        Platform::haptics().lightImpact();
        _showRevenueChart();
    });
    column->addWidget(m_entrance->hold(m_summary, 0, false));
    column->addSpacing(24);
    m_chips = new FilterChips([this](const QString &key) { m_state->selectFilter(key); });
    column->addWidget(m_entrance->hold(m_chips, 1, false));
    column->addSpacing(16);

    auto *errorBox = new QWidget;
    auto *errorRow = new QHBoxLayout(errorBox);
    errorRow->setContentsMargins(0, 0, 0, 0);
    errorRow->addWidget(OrderSections::iconBox(VelkaroIcons::error, QColor(0xFF, 0x3B, 0x30), 32, 18, 10, true));
    m_errorText = OrderSections::text(QString(), 13, 500);
    m_errorText->setObjectName(u"loadError"_s);
    errorRow->addWidget(m_errorText, 1);
    auto *retry = new VelkaroButton(QString(), [this] { m_state->_loadOrders(); });
    retry->setObjectName(u"retryLoad"_s);
    retry->setSecondary(true);
    retry->setButtonHeight(36);
    errorRow->addWidget(retry);
    m_error = OrderSections::tintedCard(errorBox, QColor(0xFF, 0x3B, 0x30), 0.08);
    m_error->setVisible(false);
    retry->setLabel(localizedText(u"retry", u"Retry"_s));

    m_empty = new QWidget;
    m_empty->setObjectName(u"ordersEmpty"_s);
    auto *emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setContentsMargins(0, 60, 0, 60);
    emptyColumn->setSpacing(8);
    auto *tray = new VelkaroIconView(OrderIcons::inbox, 48);
    tray->setColorRole([](const QWidget *c) { return VelkaroTheme::inkAt(c, 0.3); });
    emptyColumn->addWidget(tray, 0, Qt::AlignHCenter);
    m_emptyTitle = OrderSections::text(QString(), 18, 700);
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyText = OrderSections::text(QString(), 14, 400, std::nullopt, 0.5);
    m_emptyText->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(m_emptyTitle);
    emptyColumn->addWidget(m_emptyText);

    m_list = new QWidget;
    m_list->setObjectName(u"ordersList"_s);
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(16);
    column->addWidget(m_entrance->hold(stacked({m_error, m_empty, m_list}), 2, true));
    column->addStretch();

    PageLayout::centreInScroll(m_scroll, content);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);

    // The desktop's refresh keys stand in for pulling the list down.
    auto *reload = new QShortcut(QKeySequence::Refresh, this);
    reload->setContext(Qt::WidgetWithChildrenShortcut);
    connect(reload, &QShortcut::activated, m_state, [state = m_state] { state->_loadOrders(); });
    connect(m_state, &OrdersPageState::changed, this, &OrdersPage::refresh);
    connect(m_state, &OrdersPageState::notice, this, [this](NotificationType type, const QString &message) {
        TopNotification::show(this, message, type);
    });
    connect(&AppSettings::instance(), &AppSettings::changed, this, [this] {
        m_looksStale = true;
        refresh();
    });
    retranslate();
}

QList<OrderCard *> OrdersPage::cards() const
{
    QList<OrderCard *> list;
    for (const QString &key : m_order)
        list << m_rowsById.value(key).card;
    return list;
}

void OrdersPage::retranslate()
{
    m_title->setText(localizedText(u"orders", u"Orders"_s));
    m_subtitle->setText(localizedText(u"manageYourIncomingOrders", u"Manage your incoming orders"_s));
    m_emptyTitle->setText(localizedText(u"noOrdersYet", u"No Orders Yet"_s));
    m_emptyText->setText(localizedText(u"yourOrdersWillAppearHere", u"Your orders will appear here"_s));
    m_summary->retranslate();
    m_looksStale = true;
    refresh();
}

void OrdersPage::appearanceChanged()
{
    m_looksStale = true;
    refresh();
}

void OrdersPage::showEvent(QShowEvent *event)
{
    AppView::showEvent(event);
    m_entrance->start();
}

void OrdersPage::applyColours()
{
    PageLayout::applyPageColours(this, m_scroll, AppSettings::instance().isLightMode(this));
}

void OrdersPage::refresh()
{
    applyColours();
    m_summary->setFigures(AppSettings::instance().formatCurrency(m_state->_totalRevenue), m_state->_totalOrders);
    m_chips->setSelection(m_state->_selectedFilter, m_state->needsInfoCount());
    m_error->setVisible(!m_state->_loadError.isEmpty());
    m_errorText->setText(localizedText(u"failedToLoadOrders", u"Failed to load orders"_s) + u": "_s + m_state->_loadError);
    refreshList();
}

OrdersPage::Row OrdersPage::makeRow(const OrderRef &order, bool pinned)
{
    Row row;
    row.pinned = pinned;
    row.card = new OrderCard;
    const QString key = order->idText();
    VelkaroSwipeSpec pin(VelkaroIcons::pushPin, pinned ? localizedText(u"unpin", u"Unpin"_s) : u"Pin"_s,
                         [this, key] { m_state->togglePin(key); });
    pin.iconRotation = -0.5;
    QPointer<OrderCard> card(row.card);
    row.swipe = new VelkaroSwipeAction(row.card, pin, std::nullopt, [this, card] {
        if (card)
            openOrder(card->order());
    });
    row.swipe->setObjectName(u"orderRow"_s);
    connect(row.card, &OrderCard::payDriverPressed, this, [this, card] {
        if (!card)
            return;
        Platform::haptics().mediumImpact();
        _payDriverShipping(this, m_state, card->order());
    });
    return row;
}

void OrdersPage::refreshList()
{
    const OrderList visible = m_state->visibleOrders();
    m_empty->setVisible(visible.isEmpty());
    m_list->setVisible(!visible.isEmpty());

    // Rows are kept by order: a reload changes what they show, and moves, adds or drops rows.
    QHash<QString, Row> kept;
    QList<QString> order;
    order.reserve(visible.size());
    for (const OrderRef &entry : visible) {
        const QString key = rowKey(entry);
        const bool pinned = m_state->isPinned(*entry);
        Row row = m_rowsById.take(key);
        if (row.swipe && row.pinned != pinned) {
            row.swipe->hide();
            row.swipe->deleteLater();
            row = {};
        }
        if (!row.swipe)
            row = makeRow(entry, pinned);
        // A reload brings new records; a card whose order reads the same keeps its look.
        const bool isNew = m_state->isNew(*entry);
        const OrderRef &shown = row.card->order();
        const bool same = !m_looksStale && shown && row.card->look().isNew == isNew
                       && row.card->drawnRevision() == shown->revision()
                       && (shown == entry || shown->fields() == entry->fields());
        row.card->setOrder(entry, same ? row.card->look() : OrderCard::lookOf(*entry, pinned, isNew));
        kept.insert(key, row);
        order << key;
    }
    for (const Row &gone : std::as_const(m_rowsById)) {
        gone.swipe->hide();
        gone.swipe->deleteLater();
    }
    m_rowsById = std::move(kept);
    m_looksStale = false;
    if (order != m_order) {
        while (QLayoutItem *item = m_rows->takeAt(0))
            delete item;
        for (const QString &key : std::as_const(order))
            m_rows->addWidget(m_rowsById.value(key).swipe);
        m_order = std::move(order);
    }
}

void OrdersPage::openOrder(const OrderRef &order)
{
    Platform::haptics().lightImpact();
    m_state->_markOrderRead(order);
    _showOrderDetails(this, m_state, order);
}

void OrdersPage::_showRevenueChart()
{
    VelkaroBottomSheet::show(this, new RevenueChartSheet(m_state->_orders, AppSettings::instance().isLightMode(this),
                                                         [](double usd) { return AppSettings::instance().formatCurrency(usd); }));
}
