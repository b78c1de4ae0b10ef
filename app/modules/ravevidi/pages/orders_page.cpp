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
#include "shared/widgets/velkaro_card_list.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_swipe_action.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QShortcut>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The sections enter 150 ms after the page first shows, over 800 ms, 0.15 of it apart.
constexpr auto entranceDelay = 150ms;
constexpr auto entranceDuration = 800ms;
constexpr double entranceStagger = 0.15;
// The cards follow the chips (the third section) in, a little apart from each other.
constexpr auto cardsEntranceDelay = entranceDelay + std::chrono::duration_cast<std::chrono::milliseconds>(entranceDuration * 2 * entranceStagger);
constexpr auto cardsEntranceDuration = 560ms;
constexpr auto cardsEntranceStagger = 40ms;
constexpr int cardSpacing = 16;
// The looks kept for orders shown before: some forty screens of cards.
constexpr qsizetype maxKeptLooks = 4096;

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
QString orderRowKey(const OrderRef &order)
{
    return order->idText().isEmpty() ? u"@"_s + QString::number(quintptr(order.get()), 16) : order->idText();
}

} // namespace

OrdersPage::OrdersPage(QWidget *parent)
    : AppView(parent), m_state(new OrdersPageState(this)), m_list(nullptr),
      m_entrance(new PageEntrance(entranceDelay, entranceDuration, entranceStagger, this))
{
    setObjectName(u"OrdersPage"_s);
    m_looks.setMaxCost(maxKeptLooks);
    setAutoFillBackground(true);
    VelkaroCardList::Cards cards;
    cards.create = [this] { return makeCard(); };
    cards.bind = [this](QWidget *card, int row) { bindCard(static_cast<OrderCard *>(card), row); };
    cards.height = [this](int row, int) { return OrderCard::heightFor(*m_shown.at(row)); };
    cards.key = [this](int row) { return orderRowKey(m_shown.at(row)); };
    cards.leading = [this](int row) {
        const QString key = m_shown.at(row)->idText();
        const bool pinned = m_state->isPinned(*m_shown.at(row));
        std::optional<VelkaroSwipeSpec> pin(std::in_place, VelkaroIcons::pushPin,
                                            pinned ? localizedText(u"unpin", u"Unpin"_s) : u"Pin"_s,
                                            [state = QPointer<OrdersPageState>(m_state), key] {
                                                if (state)
                                                    state->togglePin(key);
                                            });
        pin->iconRotation = -0.5;
        return pin;
    };
    m_list = new VelkaroCardList(std::move(cards), this);
    m_list->setObjectName(u"ordersList"_s);
    VelkaroPaint::fillViewportWithPage(m_list);
    m_list->setContentMargins(QMargins(32, 32, 32, 80));
    m_list->setMaximumContentWidth(1080);
    m_list->setSpacing(cardSpacing);
    m_list->setEntrance(cardsEntranceDuration, cardsEntranceStagger, cardsEntranceDelay);
    connect(m_list, &VelkaroCardList::rowClicked, this, [this](int row) {
        // A copy: marking the order read shows the list anew, and m_shown with it.
        if (row >= 0 && row < m_shown.size())
            openOrder(OrderRef(m_shown.at(row)));
    });

    auto *content = new QWidget;
    content->setObjectName(u"ordersContent"_s);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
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

    // The error and the empty view stand where the cards begin; the cards enter on their own.
    auto *notes = new QWidget;
    auto *notesColumn = new QVBoxLayout(notes);
    notesColumn->setContentsMargins(0, 16, 0, 0);
    notesColumn->setSpacing(0);
    notesColumn->addWidget(m_error);
    notesColumn->addWidget(m_empty);
    // The holder goes with its notes: an empty one would still be drawn aside while entering.
    m_notes = m_entrance->hold(notes, 2, true);
    column->addWidget(m_notes);
    m_list->setHeader(content);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);

    // The desktop's refresh keys stand in for pulling the list down.
    auto *reload = new QShortcut(QKeySequence::Refresh, this);
    reload->setContext(Qt::WidgetWithChildrenShortcut);
    connect(reload, &QShortcut::activated, m_state, [state = m_state] { state->_loadOrders(); });
    connect(m_state, &OrdersPageState::changed, this, &OrdersPage::refresh);
    connect(m_state, &OrdersPageState::notice, this, [this](NotificationType type, const QString &message) {
        TopNotification::show(this, message, type);
    });
    connect(&AppSettings::instance(), &AppSettings::changed, this, [this] {
        forgetLooks();
        refresh();
    });
    retranslate();
}

QList<OrderCard *> OrdersPage::cards() const
{
    QList<OrderCard *> list;
    for (QWidget *card : m_list->boundCards())
        list << static_cast<OrderCard *>(card);
    return list;
}

void OrdersPage::retranslate()
{
    m_title->setText(localizedText(u"orders", u"Orders"_s));
    m_subtitle->setText(localizedText(u"manageYourIncomingOrders", u"Manage your incoming orders"_s));
    m_emptyTitle->setText(localizedText(u"noOrdersYet", u"No Orders Yet"_s));
    m_emptyText->setText(localizedText(u"yourOrdersWillAppearHere", u"Your orders will appear here"_s));
    m_summary->retranslate();
    forgetLooks();
    refresh();
}

void OrdersPage::appearanceChanged()
{
    refresh();
}

void OrdersPage::showEvent(QShowEvent *event)
{
    AppView::showEvent(event);
    m_entrance->start();
}

void OrdersPage::applyColours()
{
    // Every change of the state refreshes the page; a palette set again restyles every child.
    const bool light = AppSettings::instance().isLightMode(this);
    if (m_colouredLight == light)
        return;
    m_colouredLight = light;
    PageLayout::applyPageColours(this, m_list, light);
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

OrderCard *OrdersPage::makeCard()
{
    auto *card = new OrderCard;
    QPointer<OrderCard> guard(card);
    connect(card, &OrderCard::payDriverPressed, this, [this, guard] {
        if (!guard || !guard->order())
            return;
        Platform::haptics().mediumImpact();
        // A copy: the pooled card may show another order by the time the sheet reads it.
        const OrderRef order = guard->order();
        _payDriverShipping(this, m_state, order);
    });
    return card;
}

void OrdersPage::bindCard(OrderCard *card, int row)
{
    // A sheet's change to an order, a pin, a read mark or the settings show at the next bind:
    // the kept look of an order is made again when any of them changed (lookFor).
    const OrderRef &order = m_shown.at(row);
    card->setOrder(order, lookFor(order));
}

const OrderCard::Look &OrdersPage::lookFor(const OrderRef &order)
{
    const bool pinned = m_state->isPinned(*order);
    const bool isNew = m_state->isNew(*order);
    // Bounded: a scroll through a list of tens of thousands would keep a look for each.
    CachedLook *kept = m_looks.object(order.get());
    if (kept == nullptr) {
        kept = new CachedLook;
        m_looks.insert(order.get(), kept);
    }
    CachedLook &cached = *kept;
    const bool sameRecord = !cached.record.owner_before(order) && !order.owner_before(cached.record)
                            && !cached.record.expired();
    if (!sameRecord || cached.revision != order->revision() || cached.generation != m_lookGeneration
        || cached.pinned != pinned || cached.isNew != isNew) {
        cached.look = OrderCard::lookOf(*order, pinned, isNew, [this](double usd) { return moneyText(usd); });
        cached.record = order;
        cached.revision = order->revision();
        cached.generation = m_lookGeneration;
        cached.pinned = pinned;
        cached.isNew = isNew;
    }
    return cached.look;
}

QString OrdersPage::moneyText(double usd)
{
    auto it = m_moneyTexts.find(usd);
    if (it == m_moneyTexts.end())
        it = m_moneyTexts.insert(usd, AppSettings::instance().formatCurrency(usd));
    return it.value();
}

void OrdersPage::forgetLooks()
{
    ++m_lookGeneration;
    m_moneyTexts.clear();
}

void OrdersPage::refreshList()
{
    OrderList shown = m_state->visibleOrders();
    // The same records in the same rows, none changed since measured (a reload that changed
    // nothing keeps them): the heights stand, and the cards in view only take their looks anew
    // (a read mark, a pin, the settings).
    bool sameRows = shown.size() == m_shown.size();
    for (qsizetype i = 0; sameRows && i < shown.size(); ++i)
        sameRows = shown[i] == m_shown[i] && shown[i]->revision() == m_shownRevisions[i];
    m_shown = std::move(shown);
    m_empty->setVisible(m_shown.isEmpty());
    // Without either note its gap goes too, so the first card sits below the chips.
    m_notes->setVisible(m_shown.isEmpty() || !m_state->_loadError.isEmpty());
    if (sameRows) {
        m_list->rebindRows();
        return;
    }
    // Looks of records the state no longer holds go (a reload brings new records).
    if (m_looks.size() > std::min(m_state->_orders.size() + 256, maxKeptLooks / 2)) {
        for (const MerchantOrderRecord *record : m_looks.keys()) {
            if (m_looks.object(record)->record.expired())
                m_looks.remove(record);
        }
    }
    m_shownRevisions.resize(m_shown.size());
    for (qsizetype i = 0; i < m_shown.size(); ++i)
        m_shownRevisions[i] = m_shown[i]->revision();
    m_list->setCount(int(m_shown.size()));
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
