/*
 * Shows the driver's orders for one filter: a tab page that switches between loading, error, empty
 * and list views, and the scrolling list of painted cards inside it. The tab page's refresh()
 * reads the page state, hands changed orders to the list and then has it check its looks. The
 * model turns a new list into row changes, the delegate paints cached pictures, and the view owns
 * the looks, heights, pictures and entrance times the delegate asks for. Clicks are matched
 * against the card geometry and leave as signals. The requests filter uses its own list widget in
 * the same frame.
 */
#include "modules/rovento/pages/driver_orders_list.h"

#include "modules/rovento/orders/orders_page_state.h"
#include "modules/rovento/pages/driver_order_card.h"
#include "modules/rovento/pages/driver_order_icons.h"
#include "modules/rovento/pages/driver_requests_list.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/penvira_refresh_control.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QScroller>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Both are viewport margins, so they narrow the area the cards scroll in: a list 700 pixels high
// has a viewport of 596.
constexpr int listTopSpace = 4;
constexpr int listBottomSpace = 100;
// An entering card slides up from this far below its place.
constexpr double entranceSlide = 30;

// Paints each card the view lays out; asks the view for the look and the entrance.
class DriverOrderCardDelegate final : public QStyledItemDelegate {
public:
    // The view is also the delegate's parent, so the plain pointer stays valid for as long as the
    // delegate lives.
    explicit DriverOrderCardDelegate(DriverOrdersListView *view) : QStyledItemDelegate(view), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        // A row is the card plus the gap below it. paint() takes the same gap off again, so both
        // places must use the same constant.
        return {m_view->cardWidth(), m_view->cardHeightAt(index.row()) + DriverOrderCard::spacingBelow};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Asking for the progress also starts the entrance the first time a card is painted, so a
        // card further down enters when it is scrolled into view, not when the list is filled.
        const double t = m_view->entranceAt(index.row());
        const double eased = VelkaroTheme::easeOutCubic().valueForProgress(t);
        if (eased <= 0)   // waiting for its entrance: nothing shows yet
            return;
        const QPixmap &picture =
            m_view->cardPictureAt(index.row(), QSize(option.rect.width(), option.rect.height() - DriverOrderCard::spacingBelow));
        painter->save();
        painter->setOpacity(eased);
        // Fade and slide come from the same eased value: at 0.5 the picture is drawn half
        // transparent and 15 pixels low, at 1 it is opaque and in place. Only the drawing moves;
        // the row's rectangle stays where it is.
        painter->drawPixmap(QPoint(option.rect.left(), option.rect.top() + int(entranceSlide * (1 - eased))), picture);
        painter->restore();
    }

private:
    DriverOrdersListView *m_view;
};

} // namespace

// --- the model ---------------------------------------------------------------------------------

namespace {

// How often each canonical id is listed; rows without an id are not counted.
QHash<QString, int> driverOrderIdCounts(const DriverOrderList &orders)
{
    QHash<QString, int> counts;
    for (const DriverOrderRef &order : orders) {
        if (!order->idText().isEmpty())
            ++counts[order->idText()];
    }
    return counts;
}

} // namespace

// Turns the new list into the smallest signals that keep known rows alive, in three steps: drop
// rows, then insert or move while walking the new order, then replace changed records. From A, B,
// C to C, D, A: B is removed, leaving A, C; C is moved to row 0, giving C, A; D is inserted at row
// 1, giving C, D, A; A is then already in place.
void DriverOrdersModel::setOrders(DriverOrderList orders)
{
    // A row stays a row when its id is listed once before and once after; an id listed twice
    // (or none) cannot say which row it was, so such rows go and come.
    const QHash<QString, int> before = driverOrderIdCounts(m_orders);
    // Both counts are taken before a row changes, because `staying` is asked throughout the steps
    // below and must keep giving the same answer.
    const QHash<QString, int> after = driverOrderIdCounts(orders);
    const auto staying = [&before, &after](const DriverOrderRef &order) {
        const QString &id = order->idText();
        return !id.isEmpty() && before.value(id) == 1 && after.value(id) == 1;
    };
    // Covers the first fill and an emptied list as well. Past this point at least one row is
    // common to both lists.
    if (std::none_of(orders.cbegin(), orders.cend(), staying)) {
        beginResetModel();
        m_orders = std::move(orders);
        endResetModel();
        return;
    }
    // The rows that go, a run at a time from the end.
    for (qsizetype last = m_orders.size() - 1; last >= 0;) {
        if (staying(m_orders.at(last))) {
            --last;
            continue;
        }
        qsizetype first = last;
        while (first > 0 && !staying(m_orders.at(first - 1)))
            --first;
        // Qt expects the last row inclusive here, while remove() takes a count: rows 2 to 4 are
        // announced as 2 and 4 and removed as 3. Working from the end leaves the numbers of the
        // rows still to be checked unchanged.
        beginRemoveRows({}, int(first), int(last));
        m_orders.remove(first, last - first + 1);
        endRemoveRows();
        last = first - 1;
    }
    // Every row left is listed once in `orders`: walking it, rows before `at` are in place.
    for (qsizetype at = 0; at < orders.size();) {
        if (!staying(orders.at(at))) {
            qsizetype end = at + 1;
            while (end < orders.size() && !staying(orders.at(end)))
                ++end;
            // `end` is one past the run, hence the minus one. Neighbouring new rows are announced
            // together, so the view hears of one insertion per run.
            beginInsertRows({}, int(at), int(end - 1));
            for (qsizetype row = at; row < end; ++row)
                m_orders.insert(row, orders.at(row));
            endInsertRows();
            at = end;
            continue;
        }
        const QString &id = orders.at(at)->idText();
        if (m_orders.at(at)->idText() != id) {
            qsizetype from = at + 1;
            // The search needs no bounds check: the id is known to be in `m_orders` once, and the
            // rows before `at` already hold other ids, so it must be found further down.
            while (m_orders.at(from)->idText() != id)
                ++from;
            // The target is the row in front of which the moved one lands. As the move always goes
            // upwards, that number is also its final row, which is what QList::move() expects.
            beginMoveRows({}, int(from), int(from), {}, int(at));
            m_orders.move(from, at);
            endMoveRows();
        }
        if (m_orders.at(at) != orders.at(at)) {
            m_orders[at] = orders.at(at);
            emit dataChanged(index(int(at)), index(int(at)));
        }
        ++at;
    }
}

int DriverOrdersModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_orders.size());
}

QVariant DriverOrdersModel::data(const QModelIndex &index, int role) const
{
    // The id is the only thing offered through roles. The delegate gets what it paints from the
    // view by row number, so a view using the standard delegate would show nothing.
    if (role == Qt::AccessibleTextRole && index.isValid() && index.row() < m_orders.size())
        return m_orders.at(index.row())->idText();
    return {};
}

// --- the list ----------------------------------------------------------------------------------

DriverOrdersListView::DriverOrdersListView(RoventoOrdersPageState *state, QString filter, QWidget *parent)
    : QListView(parent), m_state(state), m_filter(std::move(filter)), m_model(new DriverOrdersModel(this)),
      m_entranceTick(new QTimer(this))
{
    setObjectName(u"ordersList_"_s + m_filter);
    setModel(m_model);
    setItemDelegate(new DriverOrderCardDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setViewportMargins(0, listTopSpace, 0, listBottomSpace);
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    VelkaroPaint::fillViewportWithPage(this);
    // Lets a drag with the left mouse button scroll the list as a finger would; scrolling by
    // pixel, set above, keeps that smooth with tall cards.
    QScroller::grabGesture(viewport(), QScroller::LeftMouseButtonGesture);
    m_clock.start();
    // About 60 steps a second. The timer is not started here: entranceAt() starts it when a card
    // begins to enter, and repaintEnteringCards() stops it.
    m_entranceTick->setInterval(16);
    connect(m_entranceTick, &QTimer::timeout, this, &DriverOrdersListView::repaintEnteringCards);
    // A row given a fresh record may change its height, which the list does not ask again by
    // itself; the other rows' heights are kept, so laying them all out again is cheap.
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] { scheduleDelayedItemsLayout(); });
}

void DriverOrdersListView::setOrders(DriverOrderList orders)
{
    // Looks of records no longer listed go; those of the same records stay.
    QHash<const DriverOrderRecord *, CachedLook> kept;
    for (const DriverOrderRef &order : orders) {
        if (auto it = m_looks.constFind(order.get()); it != m_looks.constEnd())
            kept.insert(order.get(), it.value());
    }
    // Looks are keyed by the record's address. Dropping those of unlisted records also keeps a
    // later record that lands on a freed address from being shown with the old one's look.
    m_looks = std::move(kept);
    m_model->setOrders(std::move(orders));
}

void DriverOrdersListView::lookInputsMayHaveChanged()
{
    if (!m_state)
        return;
    DriverOrderCardRules::LookInputs inputs = DriverOrderCardRules::lookInputsOf(*m_state);
    // The first call finds no stored inputs and counts as a change. Inputs concern the whole list,
    // so a difference makes every look stale, and the check per record below is then not needed.
    if (!m_lookInputs || *m_lookInputs != inputs) {
        m_lookInputs = std::move(inputs);
        invalidateLooks();
        return;
    }
    // A record written meanwhile (a security code that arrived) gets its look and height anew;
    // while none was, the cards stand as painted.
    for (const DriverOrderRef &order : m_model->orders()) {
        // One outdated record is enough to stop the search: the layout and repaint ask for the
        // rows again, and cachedLookOf() decides for each one whether to rebuild.
        const auto it = m_looks.constFind(order.get());
        if (it != m_looks.constEnd() && it->revision != order->revision()) {
            scheduleDelayedItemsLayout();
            viewport()->update();
            return;
        }
    }
}

void DriverOrdersListView::invalidateLooks()
{
    // Raising the number makes all stored looks outdated without touching them. Each is rebuilt
    // when it is next asked for, so cards that are not needed cost nothing here.
    ++m_generation;
    scheduleDelayedItemsLayout();
    viewport()->update();
}

int DriverOrdersListView::cardWidth() const
{
    // The floor keeps the geometry workable while the view is still very narrow: a viewport of 100
    // pixels still gives cards laid out for 240.
    return std::max(240, viewport()->width());
}

const DriverOrderCardRules::Look &DriverOrdersListView::lookAt(int row)
{
    // Static because a reference is returned: a missing order or state must still yield something
    // that outlives the call.
    static const DriverOrderCardRules::Look none;
    const DriverOrderRef order = m_model->orderAt(row);
    if (!order || !m_state)
        return none;
    return cachedLookOf(order).look;
}

DriverOrdersListView::CachedLook &DriverOrdersListView::cachedLookOf(const DriverOrderRef &order)
{
    // All looks are fetched through here, so look, height and picture cannot drift apart. Callers
    // must have checked `m_state` first, as it is dereferenced below. The returned reference
    // points into the hash and holds only until an entry is added or removed.
    CachedLook &cached = m_looks[order.get()];
    if (cached.revision != order->revision() || cached.generation != m_generation) {
        cached.look = DriverOrderCardRules::lookOf(*m_state, order);
        cached.revision = order->revision();
        cached.generation = m_generation;
        // No card width is ever negative, so -1 forces the next cardHeightAt() to measure again.
        cached.heightWidth = -1;
        cached.picture.drop();
    }
    return cached;
}

int DriverOrdersListView::cardHeightAt(int row)
{
    const DriverOrderRef order = m_model->orderAt(row);
    const int width = cardWidth();
    // Without an order or state the row takes the height of an empty look, so the layout still
    // gets a usable size.
    if (!order || !m_state)
        return DriverOrderCard::geometryOf(DriverOrderCardRules::Look(), width).height;
    CachedLook &cached = cachedLookOf(order);
    // The height depends on the look and the width only, so repeated layouts at the same width
    // reuse it.
    if (cached.heightWidth != width) {
        cached.height = DriverOrderCard::geometryOf(cached.look, width).height;
        cached.heightWidth = width;
    }
    return cached.height;
}

double DriverOrdersListView::entranceAt(int row)
{
    const DriverOrderRef order = m_model->orderAt(row);
    if (!order)
        return 1.0;
    const QString key = DriverOrderCardRules::entranceKey(*order, m_filter);
    const qint64 now = m_clock.elapsed();
    // Start times are kept after the entrance has ended, so a card scrolled away and back does not
    // enter twice. The key includes the filter, as the same order may be listed under another one.
    auto it = m_entranceStarts.find(key);
    if (it == m_entranceStarts.end())
        it = m_entranceStarts.insert(key, now);
    const int duration = VelkaroTheme::animationMs(DriverOrderCardRules::entranceDuration(row));
    // With a duration of 400 ms, a start at 1000 and a clock at 1100, the progress is 0.25. A
    // duration of zero gives 1 at once, so the card is shown without motion and the timer is not
    // needed.
    const double t = duration <= 0 ? 1.0 : std::clamp(double(now - it.value()) / duration, 0.0, 1.0);
    if (t < 1.0) {
        m_entering.insert(key, row);
        if (!m_entranceTick->isActive())
            m_entranceTick->start();
    }
    return t;
}

const QPixmap &DriverOrdersListView::cardPictureAt(int row, QSize size)
{
    static const QPixmap none;
    const DriverOrderRef order = m_model->orderAt(row);
    if (!order || !m_state || size.isEmpty())
        return none;
    CachedLook &cached = cachedLookOf(order);
    const bool light = AppSettings::instance().isLightMode(this);
    // Remembers which row the picture was made for, so that paintEvent() can find it again and
    // free it once the card has left the view.
    m_pictured.insert(order.get(), row);
    return cached.picture.at(size, devicePixelRatioF(), light, [&](QPainter &painter, QRect rect) {
        DriverOrderCard::paint(painter, rect, cached.look, light, this);
    });
}

void DriverOrdersListView::paintEvent(QPaintEvent *event)
{
    // The base class paints first, which enters the cards now shown into `m_pictured`; the
    // clean-up after it then sees the current set.
    QListView::paintEvent(event);
    // Pictures are kept for the cards in view only.
    const QRect inView = viewport()->rect();
    for (auto it = m_pictured.begin(); it != m_pictured.end();) {
        const int row = it.value();
        // The stored row may meanwhile belong to another order, so the record is compared as well.
        // The key may be the address of a record that no longer exists; it is only compared here,
        // not followed.
        const bool shown = m_model->orderAt(row).get() == it.key() && visualRect(m_model->index(row)).intersects(inView);
        if (shown) {
            ++it;
            continue;
        }
        // Only the picture is freed. Look and height stay, so scrolling back needs a new painting
        // but no new measuring. The entry itself may already have gone in setOrders().
        if (auto cached = m_looks.find(it.key()); cached != m_looks.end())
            cached->picture.drop();
        it = m_pictured.erase(it);
    }
}

void DriverOrdersListView::repaintEnteringCards()
{
    // Only the entering cards are painted again, each with the room its slide reaches below it;
    // a card whose last step was painted leaves the set.
    QRegion region;
    const qint64 now = m_clock.elapsed();
    for (auto it = m_entering.begin(); it != m_entering.end();) {
        const int row = it.value();
        const DriverOrderRef order = m_model->orderAt(row);
        if (!order || DriverOrderCardRules::entranceKey(*order, m_filter) != it.key()) {
            // The rows moved meanwhile (a change of the model paints the view anew).
            it = m_entering.erase(it);
            continue;
        }
        // The row's rectangle is extended by the full 30 pixels of the slide, because a card that
        // has just started is drawn that far below its place and would leave traces there.
        region += visualRect(m_model->index(row)).adjusted(0, 0, 0, int(entranceSlide));
        const int duration = VelkaroTheme::animationMs(DriverOrderCardRules::entranceDuration(row));
        const qint64 start = m_entranceStarts.value(it.key(), now);
        // The region was added before this test, so a card that is done still gets its last
        // painting. That painting reads a later clock, finds the progress at 1 and does not enter
        // the card again.
        it = duration <= 0 || now - start >= duration ? m_entering.erase(it) : std::next(it);
    }
    viewport()->update(region);
    if (m_entering.isEmpty())
        m_entranceTick->stop();
}

QRect DriverOrdersListView::infoButtonRect(int row) const
{
    const QRect item = visualRect(m_model->index(row));
    const DriverOrderCard::Geometry geometry =
        DriverOrderCard::geometryOf(const_cast<DriverOrdersListView *>(this)->lookAt(row), item.width());
    return geometry.info.translated(item.topLeft());
}

QRect DriverOrdersListView::mainButtonRect(int row) const
{
    const QRect item = visualRect(m_model->index(row));
    const DriverOrderCard::Geometry geometry =
        DriverOrderCard::geometryOf(const_cast<DriverOrdersListView *>(this)->lookAt(row), item.width());
    // A card without a main button gives an empty rectangle, which contains no point, so a click
    // can never hit it.
    return geometry.mainButton.isNull() ? QRect() : geometry.mainButton.translated(item.topLeft());
}

void DriverOrdersListView::mouseReleaseEvent(QMouseEvent *event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid())
        return;
    const DriverOrderRef order = m_model->orderAt(index.row());
    const QPoint at = event->position().toPoint();
    // Event position and button rectangles are both in viewport coordinates and can be compared
    // directly. A click on the rest of the card sends no signal.
    if (infoButtonRect(index.row()).contains(at))
        emit infoPressed(order);
    else if (mainButtonRect(index.row()).contains(at))
        emit mainPressed(order);
}

void DriverOrdersListView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // Card heights follow the width (the route's address lines).
    scheduleDelayedItemsLayout();
}

// --- the tab page ------------------------------------------------------------------------------

DriverOrdersTabPage::DriverOrdersTabPage(RoventoOrdersPageState *state, QString filter, QWidget *parent)
    : QWidget(parent), m_state(state), m_filter(std::move(filter)), m_stack(new QStackedLayout(this))
{
    setObjectName(u"ordersTab_"_s + m_filter);
    // Filled with the page's colour, the tab page is opaque: while the pages slide, Qt moves
    // what each already shows and paints only the part that comes into view.
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);

    // The stack is filled in a fixed order that refresh() relies on by index: 0 loading, 1 error,
    // 2 empty, 3 the list. The texts stay blank until retranslate() fills them at the end.
    auto *loading = new QWidget(this);
    loading->setObjectName(u"ordersLoading"_s);
    auto *loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addWidget(new PenviraLoadingIndicator(80, loading), 0, Qt::AlignCenter);
    m_stack->addWidget(loading);

    auto *error = new QWidget(this);
    error->setObjectName(u"ordersError"_s);
    auto *errorColumn = new QVBoxLayout(error);
    errorColumn->setSpacing(12);
    errorColumn->addStretch();
    auto *cross = new VelkaroIconView(VelkaroIcons::close, 36, error);
    cross->setColorRole([](const QWidget *) { return AccentColors::systemRed; });
    cross->setFixedSize(72, 72);
    errorColumn->addWidget(cross, 0, Qt::AlignHCenter);
    m_errorTitle = new VelkaroText(QString(), VelkaroText::inkStyle(18, 700), error);
    m_errorTitle->setAlignment(Qt::AlignCenter);
    errorColumn->addWidget(m_errorTitle);
    m_errorText = new VelkaroText(QString(), [](const QWidget *) {
        VelkaroTextStyle style;
        style.size = 14;
        style.weight = 500;
        style.color = AccentColors::systemRed;
        return style;
    }, error);
    m_errorText->setObjectName(u"ordersErrorText"_s);
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWordWrap(true);
    errorColumn->addWidget(m_errorText);
    m_retry = new VelkaroButton(QString(), [this] {
        if (m_state)
            m_state->_loadAcceptedOrders();
    }, error);
    m_retry->setObjectName(u"ordersRetry"_s);
    errorColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
    errorColumn->addStretch();
    m_stack->addWidget(error);

    auto *empty = new QWidget(this);
    empty->setObjectName(u"ordersEmpty"_s);
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setSpacing(8);
    emptyColumn->addStretch();
    // The icon is chosen once, as the filter does not change; a filter not named here gets the
    // clock-like `schedule` glyph.
    const VelkaroIcon emptyIcon = m_filter == "open"_L1         ? DriverOrderIcons::inbox
                                : m_filter == "requests"_L1     ? DriverOrderIcons::mail
                                : m_filter == "delivered"_L1    ? VelkaroIcons::checkCircle
                                                                : DriverOrderIcons::schedule;
    auto *icon = new VelkaroIconView(emptyIcon, 56, empty);
    icon->setColorRole([](const QWidget *c) { return VelkaroTheme::inkAt(c, 0.3); });
    emptyColumn->addWidget(icon, 0, Qt::AlignHCenter);
    m_emptyTitle = new VelkaroText(QString(), VelkaroText::inkStyle(18, 700), empty);
    m_emptyTitle->setObjectName(u"ordersEmptyTitle"_s);
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyHint = new VelkaroText(QString(), VelkaroText::inkStyle(14, 400, 0.5), empty);
    m_emptyHint->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(m_emptyTitle);
    emptyColumn->addWidget(m_emptyHint);
    emptyColumn->addStretch();
    m_stack->addWidget(empty);

    auto *listBox = new QWidget(this);
    auto *listColumn = new QVBoxLayout(listBox);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    const bool requests = m_filter == "requests"_L1;
    // Captures the state and the flag by value and not the page, so the handler does not depend on
    // the page's members. When the state is gone it returns a task that is already finished, which
    // leaves the control something to wait for.
    m_refresh = new PenviraSliverRefreshControl([state = m_state, requests]() -> QCoro::Task<void> {
        if (!state)
            return []() -> QCoro::Task<void> { co_return; }();
        return requests ? state->_loadDriverRequests() : state->_loadAcceptedOrders();
    }, listBox);
    listColumn->addWidget(m_refresh);
    // Only one of the two lists is built, so the methods below test the pointers. Requests are
    // accepted or rejected on the state directly, while presses on ordinary cards are passed on as
    // this page's own signals.
    if (requests) {
        m_requests = new DriverRequestsListView(state, listBox);
        listColumn->addWidget(m_requests, 1);
        m_refresh->attach(m_requests);
        connect(m_requests, &DriverRequestsListView::acceptPressed, this, [this](const DriverOrderRef &row) {
            if (m_state)
                m_state->_acceptRequestOrder(row);
        });
        connect(m_requests, &DriverRequestsListView::rejectPressed, this, [this](const DriverOrderRef &row) {
            if (m_state)
                m_state->_rejectRequestOrder(row);
        });
    } else {
        m_list = new DriverOrdersListView(state, m_filter, listBox);
        listColumn->addWidget(m_list, 1);
        m_refresh->attach(m_list);
        connect(m_list, &DriverOrdersListView::infoPressed, this, &DriverOrdersTabPage::infoPressed);
        connect(m_list, &DriverOrdersListView::mainPressed, this, &DriverOrdersTabPage::mainPressed);
    }
    m_stack->addWidget(listBox);
    // Comes last because it writes to the labels, the button and the list made above.
    retranslate();
}

void DriverOrdersTabPage::invalidateLooks()
{
    if (m_list)
        m_list->invalidateLooks();
    if (m_requests)
        m_requests->invalidateLooks();
}

void DriverOrdersTabPage::retranslate()
{
    m_errorTitle->setText(localizedText(u"errorLoadingOrders", u"Error loading orders"_s));
    m_retry->setLabel(localizedText(u"retry", u"Retry"_s));
    const DriverOrderCardRules::EmptyView empty = DriverOrderCardRules::emptyViewOf(m_filter);
    m_emptyTitle->setText(empty.title);
    m_emptyHint->setText(empty.hint);
    // The cards do not hold widgets that could be relabelled, so their looks are built again
    // instead.
    if (m_list)
        m_list->invalidateLooks();
    if (m_requests)
        m_requests->invalidateLooks();
}

int DriverOrdersTabPage::shownView() const
{
    return m_stack->currentIndex();
}

// Brings the page in line with the state. Loading wins over an error, and an error wins over the
// orders, so stale cards are not shown beside either. Without a state the page stays as it is.
void DriverOrdersTabPage::refresh()
{
    if (!m_state)
        return;
    const bool requests = m_filter == "requests"_L1;
    // The refresh control's own spinner stands for a pull; the page's spinner for other loads.
    const bool loading = (requests ? m_state->_isLoadingRequests : m_state->_isLoading) && !m_refresh->isRefreshing();
    if (loading) {
        m_stack->setCurrentIndex(0);
        return;
    }
    // The error view belongs to the accepted orders only; the requests tab goes on to its list or
    // empty view.
    if (!requests && m_state->_errorMessage) {
        m_errorText->setText(DriverOrderCardRules::errorViewText(m_state->_errorMessage));
        m_stack->setCurrentIndex(1);
        return;
    }
    const DriverOrderList orders = m_state->_filterOrdersByType(m_filter);
    if (m_requests) {
        if (orders != m_requests->requestsModel()->orders())
            m_requests->setRequests(orders);
        m_requests->lookInputsMayHaveChanged();
    } else {
        // An unchanged list is not set again, which spares the model its comparison. The check of
        // the looks still runs, since a record can be rewritten while the list stays the same, and
        // it comes second so that it sees the new rows.
        if (orders != m_list->ordersModel()->orders())
            m_list->setOrders(orders);
        m_list->lookInputsMayHaveChanged();
    }
    m_stack->setCurrentIndex(orders.isEmpty() ? 2 : 3);
}
