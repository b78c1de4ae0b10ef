/*
 * Works out what the details sheet of one order shows and runs the sheet's actions. The
 * constructor copies items, date and form values out of the opened order, then finds its split
 * family and the shown part's place in it; later code reaches that part through displayed(). Page
 * signals are passed on as changed(), so a view has one signal to follow and reads sections() anew
 * after it. The driver is loaded in the background, and a counter drops answers that come too
 * late. Saving and switching set a flag, wait for the page, and check that this object still
 * exists before they touch it again.
 */
#include "modules/ravevidi/orders/order_details_state.h"

#include "core/console.h"
#include "core/json/json_fields.h"
#include "modules/ravevidi/orders/order_rules.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Ids compared by their text; an absent one matches only an absent one.
std::optional<QString> idOf(const QJsonValue &value)
{
    // Missing and null both become nullopt, which _findSplitFamily reads as "has no parent".
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    // A value that gives no text becomes an empty string, not nullopt, so it still counts as
    // present.
    return Json::asText(value).value_or(QString());
}

// Compares the text exactly, case included, and an absent status is no match. The tests on
// statusLower() in sections() are the ones that ignore case.
bool isAcceptedPair(const std::optional<QString> &status)
{
    return status == u"rovento_accepted"_s || status == u"driver_accepted"_s;
}

} // namespace

OrderDetailsState::OrderDetailsState(OrdersPageState *page, OrderRef opened, QObject *parent)
    : QObject(parent), m_page(page), m_opened(std::move(opened))
{
    bool failed = false;
    // With no usable list the sheet goes on with an empty one, which turns off both the items
    // section and the pickup section in sections().
    m_items = m_opened->items(&failed).value_or(QList<OrderItemRecord>());
    if (failed)
        consoleLine(u"⚠️ Error parsing order items: the cart of order "_s + m_opened->idText() + u" is no list of items"_s);
    m_orderDate = m_opened->orderDate();
    m_sellerInfoCompleted = m_opened->sellerInfoCompleted();
    // Turns missing and null into no value; formatOrderDate then gives its default empty text and
    // the date field starts blank.
    const auto stored = [this](QStringView key) {
        const QJsonValue value = m_opened->value(key);
        return value.isUndefined() || value.isNull() ? std::nullopt : std::optional(m_opened->textOf(key));
    };
    form.bestBefore = OrderRules::formatOrderDate(stored(u"best_before_date"));
    form.productionDate = OrderRules::formatOrderDate(stored(u"production_date"));
    form.batchNumber = m_opened->textOf(u"batch_number");
    form.notes = m_opened->textOf(u"seller_notes");
    // Family first, index second, acceptance last: displayed() indexes the family, and
    // reloadAcceptance() calls displayed(). Without a page the list holds just the opened order,
    // so the family is that order alone.
    m_family = _findSplitFamily(m_opened, page ? page->_orders : OrderList{m_opened});
    m_index = _findCurrentSplitIndex(m_opened, m_family);
    if (page) {
        connect(page, &OrdersPageState::changed, this, &OrderDetailsState::changed);
        connect(page, &OrdersPageState::liveLocationChanged, this, &OrderDetailsState::changed);
        // The key is built when the signal arrives, not when connecting, so after selectPart() the
        // sheet follows the transfer of the part now shown and ignores those of other orders.
        connect(&page->_moneyActions, &SingleFlight::changed, this, [this](const QString &key) {
            if (key == OrdersPageState::waitingChargesKey(displayed()->idText()))
                emit changed();
        });
    }
    reloadAcceptance();
}

// Example: order 7 without a parent gathers the orders whose parent is 7. Opening part 9, whose
// parent is 7, finds 7 first and then gathers the same parts, so both ways lead to the same
// family.
OrderList OrderDetailsState::_findSplitFamily(const OrderRef &order, const OrderList &orders)
{
    const std::optional<QString> id = idOf(order->value(u"id"));
    const std::optional<QString> parent = idOf(order->value(u"parent_order_id"));
    OrderList family;
    if (!parent) {
        family << order;
        for (const OrderRef &other : orders) {
            if (other != order && idOf(other->value(u"parent_order_id")) == id)
                family << other;
        }
    } else {
        const auto head = std::find_if(orders.begin(), orders.end(),
                                       [&](const OrderRef &o) { return idOf(o->value(u"id")) == parent; });
        // Without the parent in the list the opened order stands alone, even if sibling parts are
        // there.
        if (head == orders.end())
            return {order};
        family << *head;
        // The opened part comes in here through its own parent id; adding it separately would list
        // it twice.
        for (const OrderRef &other : orders) {
            if (idOf(other->value(u"parent_order_id")) == parent)
                family << other;
        }
    }
    const auto part = [](const OrderRef &o) { return Json::asNumber(o->value(u"split_order_part")).value_or(0.0); };
    // The sort must be stable: a parent without a number counts 0 and was added first, so it stays
    // ahead of other zeros. Parent, 2, 1 becomes parent, 1, 2.
    std::stable_sort(family.begin(), family.end(), [&](const OrderRef &a, const OrderRef &b) { return part(a) < part(b); });
    return family;
}

// Searches by id because sorting may have moved the opened order. The fallback 0 is a valid index,
// as the family has at least one entry.
int OrderDetailsState::_findCurrentSplitIndex(const OrderRef &order, const OrderList &family)
{
    const std::optional<QString> id = idOf(order->value(u"id"));
    for (int i = 0; i < family.size(); ++i) {
        if (idOf(family[i]->value(u"id")) == id)
            return i;
    }
    return 0;
}

void OrderDetailsState::selectPart(int index)
{
    if (index < 0 || index >= m_family.size() || index == m_index)
        return;
    m_index = index;
    // Runs before the signal, so listeners see "loading" or "not accepted" for the new part and
    // not the previous part's driver.
    reloadAcceptance();
    emit changed();
}

// Mixes two sources: status and shipping come from the shown part, while items and the completed
// flag were taken from the opened order. Nothing is cached, so a changed record counts at the next
// call.
OrderDetailsState::Sections OrderDetailsState::sections() const
{
    const MerchantOrderRecord &shown = *displayed();
    const std::optional<QString> status = shown.status();
    const QString &lower = shown.statusLower();
    const auto oneOf = [&lower](std::initializer_list<QLatin1StringView> values) {
        return std::any_of(values.begin(), values.end(), [&lower](QLatin1StringView v) { return lower == v; });
    };
    Sections s;
    // A self-shipped part gets the form or the waiting card, not both; once completed or delivered
    // with its data in, it gets neither.
    if (shown.isSelfShipped()) {
        s.selfShippingForm = !m_sellerInfoCompleted;
        s.selfShippedWaiting = m_sellerInfoCompleted && !oneOf({"completed"_L1, "delivered"_L1});
    }
    s.driverAcceptance = isAcceptedPair(status);
    // One form per sheet: a self-shipped part already shows it.
    s.acceptedSellerForm = lower == "accepted"_L1 && !m_opened->isSelfShipped() && !s.selfShippingForm;
    s.progressAndPickupCode = status == u"ready_for_pickup"_s && !m_opened->isSelfShipped();
    // Stays on after pickup, when the driver section above has already gone: "picked_up" is
    // accepted here but not by isAcceptedPair().
    s.liveLocationButton = shown.isPlatformDelivered()
                        && (isAcceptedPair(status) || status == u"picked_up"_s);
    s.orderItems = !m_items.isEmpty();
    s.pickupInformation = std::any_of(m_items.begin(), m_items.end(),
                                      [](const OrderItemRecord &item) { return !item.pickupAddress().isEmpty(); });
    // An order without the flag counts as self-shipped here as everywhere else in the sheet.
    s.shippingMethod = shown.roventoIsOne() && !shown.hasDriver()
                    && !oneOf({"rovento_accepted"_L1, "driver_accepted"_L1, "picked_up"_L1, "delivered"_L1,
                               "completed"_L1, "paid"_L1, "bought"_L1, "succeeded"_L1, "cancelled"_L1});
    // The section can show with its switch disabled: hasDriver() may be false while
    // driverKeysAbsent() is false too.
    s.shippingSwitchEnabled = s.shippingMethod && shown.driverKeysAbsent();
    s.waitingCharges = shown.waitingChargesTotal() > 0;
    return s;
}

OrderRef OrderDetailsState::sellerFormOrder() const
{
    return sections().selfShippingForm ? displayed() : m_opened;
}

void OrderDetailsState::reloadAcceptance()
{
    const OrderRef shown = displayed();
    // Counted up before the status test, so even a part without a driver makes a pending answer
    // stale. Example: part A loads as 1, the merchant selects B and the count is 2; A's answer
    // carries 1 and is dropped.
    const int generation = ++m_acceptanceGeneration;
    m_acceptanceRecord.reset();
    if (!isAcceptedPair(shown->status())) {
        m_acceptance = Acceptance::notAccepted;
        return;
    }
    m_acceptance = Acceptance::loading;
    // The answer may come after the sheet is gone, hence the guarded pointer. This method emits
    // nothing itself until then; selectPart() signals the loading state.
    QPointer<OrderDetailsState> self(this);
    const QString id = shown->idText();
    OrdersPageState::_loadDriverAcceptanceInfo(id).then([self, generation, id](std::optional<OrderDriverRecord> record) {
        if (!self || generation != self->m_acceptanceGeneration)
            return;
        // "unknown" means the status names an accepting driver but no record came back, unlike
        // notAccepted, where nothing was asked.
        self->m_acceptance = record ? Acceptance::loaded : Acceptance::unknown;
        self->m_acceptanceRecord = std::move(record);
        if (self->m_acceptanceRecord && self->m_page)
            self->m_page->_startLiveLocationTracking(id, self);
        emit self->changed();
    });
}

const DriverLocationRecord *OrderDetailsState::liveLocation() const
{
    return m_page ? m_page->liveLocationFor(displayed()->idText()) : nullptr;
}

QCoro::Task<void> OrderDetailsState::saveSellerInfo()
{
    // Refuses a second save while one runs. The page pointer turns null when the page is
    // destroyed.
    if (m_saving || !m_page)
        co_return;
    QPointer<OrderDetailsState> self(this);
    m_saving = true;
    emit changed();
    const bool saved = co_await m_page->_saveSellerInfo(sellerFormOrder(), form);
    // The sheet may have been closed during the wait; no member may be touched before this test.
    if (!self)
        co_return;
    m_saving = false;
    emit changed();
    // Comes last, after the flag is cleared: closing may destroy this object, and nothing here
    // uses it afterwards.
    if (saved)
        emit closeRequested();
}

QCoro::Task<void> OrderDetailsState::switchToSelfShipping()
{
    if (m_switching || !m_page)
        co_return;
    QPointer<OrderDetailsState> self(this);
    // Held across the wait, because the merchant may select another part meanwhile and displayed()
    // would then name the wrong order.
    const OrderRef shown = displayed();
    m_switching = true;
    emit changed();
    const bool switched = co_await m_page->_toggleRoventoShipping(shown->idText(), false);
    if (!self)
        co_return;
    m_switching = false;
    // The record changes only after the page reports success, and before changed(), so the
    // sections are worked out from the new value.
    if (switched)
        shown->setField(u"rovento"_s, 0);
    emit changed();
}

// Asks the page's guard instead of keeping a flag here, so a sheet opened during a running
// transfer shows it too.
bool OrderDetailsState::isPayingWaitingCharges() const
{
    return m_page && m_page->_moneyActions.isInFlight(OrdersPageState::waitingChargesKey(displayed()->idText()));
}

QCoro::Task<void> OrderDetailsState::payWaitingCharges()
{
    if (!m_page)
        co_return;
    // The page's guard refuses a second transfer for the order and tells this sheet when the
    // first starts and ends.
    const OrderRef shown = displayed();
    // Nothing after the wait touches this object, so no check for its survival is needed.
    co_await m_page->_transferWaitingCharges(shown, shown->waitingChargesTotal());
}
