/*
 * Builds the content of the order-details sheet and keeps it in step with OrderDetailsState. Each
 * changed signal runs refresh, which updates number, badge and part selector in place and compares
 * a key of the visible structure with the last one. When that key differs, rebuildBody makes the
 * whole column of sections anew and swaps it in.
 */
#include "modules/ravevidi/orders/order_details_sheet.h"

#include "core/console.h"
#include "modules/ravevidi/orders/contact_section.h"
#include "modules/ravevidi/orders/driver_sections.h"
#include "modules/ravevidi/orders/order_details_state.h"
#include "modules/ravevidi/orders/order_rules.h"
#include "modules/ravevidi/orders/order_sections.h"
#include "modules/ravevidi/orders/seller_info_form.h"
#include "modules/ravevidi/orders/shipping_sections.h"
#include "modules/ravevidi/orders/waiting_charges_card.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/drag_handle.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_slider.h"
#include "shared/widgets/velkaro_theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace OrderSections;

// The status in its colour, with its icon, in white.
class StatusBadgeView final : public QWidget {
public:
    void setBadge(OrderRules::StatusBadge badge)
    {
        m_badge = std::move(badge);
        setAccessibleName(m_badge.text);
        updateGeometry();
        update();
    }
    const OrderRules::StatusBadge &badge() const { return m_badge; }
    QSize sizeHint() const override
    {
        // 48 is the 34 before the text and the 10 after it, plus 4 spare: a text 70 wide gives
        // 118, of which paintEvent leaves it 74.
        return {QFontMetrics(VelkaroTheme::font(13, 600)).horizontalAdvance(m_badge.text) + 48, 32};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_badge.colour);
        VelkaroPaint::drawRoundedRect(p, QRectF(rect()), 12, 12);
        paintIcon(p, QRectF(10, 7, 18, 18), m_badge.icon, 16, Qt::white);
        p.setPen(Qt::white);
        const QFont font = VelkaroTheme::font(13, 600);
        p.setFont(font);
        p.drawText(rect().adjusted(34, 0, -10, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(font).elidedText(m_badge.text, Qt::ElideRight, width() - 44));
    }

private:
    OrderRules::StatusBadge m_badge;
};

OrderDetailsSheet::OrderDetailsSheet(OrderDetailsState *state, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    setObjectName(u"orderDetailsSheet"_s);
    // The state becomes the sheet's child, so m_state stays valid as long as the sheet does.
    state->setParent(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 20, 0);
    column->setSpacing(8);
    column->addWidget(new DragHandle(this));
    column->addWidget(text(localizedText(u"orderLabel", u"Order"_s), 13, 500, std::nullopt, 0.5));
    m_number = text(QString(), 28, 800, std::nullopt, 1, -0.8);
    m_number->setObjectName(u"orderNumber"_s);
    column->addWidget(m_number);
    // Holds the part selector, and stays empty for a family of fewer than two.
    m_partsBox = new QWidget;
    auto *parts = new QVBoxLayout(m_partsBox);
    parts->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_partsBox);
    m_badge = new StatusBadgeView;
    m_badge->setObjectName(u"statusBadge"_s);
    column->addWidget(m_badge, 0, Qt::AlignLeft);
    // The sheet's frame scrolls the whole content when it is taller than the panel.
    m_bodySlot = new QVBoxLayout;
    m_bodySlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_bodySlot);

    const QList<OrderRef> &family = state->family();
    if (family.size() >= 2) {
        QStringList labels;
        for (const OrderRef &member : family)
            labels << member->displayNumber();
        // The callback belongs to the slider, not to the state, so it checks that the state is
        // still there. Its index counts in the family's order, the same order the labels were
        // added in.
        QPointer<OrderDetailsState> guard(state);
        m_parts = new VelkaroSlider(labels, state->currentIndex(), [guard](int index) {
            Platform::haptics().lightImpact();
            if (guard)
                guard->selectPart(index);
        }, std::nullopt, 52, 16);
        m_parts->setObjectName(u"partSelector"_s);
        parts->addWidget(m_parts);
    }
    connect(state, &OrderDetailsState::changed, this, &OrderDetailsSheet::refresh);
    connect(state, &OrderDetailsState::closeRequested, this, [this] { VelkaroBottomSheet::close(this); });
    // Fills number and badge and builds the first body, before any changed signal.
    refresh();
}

// Writes down what decides which widgets the body has: part, acceptance and 15 flags, for example
// 1|2|101000000000000 for part index 1 with acceptance 2 and the first and third flags set. A
// section or state that the body should follow while the sheet is open must be in here, or refresh
// keeps the old column.
QString OrderDetailsSheet::structureKey() const
{
    const OrderDetailsState::Sections s = m_state->sections();
    const MerchantOrderRecord &shown = *m_state->displayed();
    const QList<bool> flags{s.selfShippingForm, s.selfShippedWaiting, s.driverAcceptance, s.acceptedSellerForm,
                            s.progressAndPickupCode, s.liveLocationButton, s.pickupInformation, s.orderItems,
                            s.shippingMethod, s.shippingSwitchEnabled, s.waitingCharges,
                            shown.waitingChargesPaid(), m_state->isSavingSellerInfo(),
                            m_state->isSwitchingShipping(), m_state->isPayingWaitingCharges()};
    QString key = QString::number(m_state->currentIndex()) + u'|' + QString::number(int(m_state->acceptance())) + u'|';
    for (bool flag : flags)
        key += flag ? u'1' : u'0';
    return key;
}

void OrderDetailsSheet::refresh()
{
    const MerchantOrderRecord &shown = *m_state->displayed();
    m_number->setText(u'#' + shown.displayNumber());
    // An order without a status gets the badge of a pending one.
    m_badge->setBadge(OrderRules::statusBadge(shown.status().value_or(u"pending"_s)));
    if (m_parts)
        m_parts->setSelectedIndex(m_state->currentIndex());
    const QString key = structureKey();
    // An unchanged key keeps the present widgets, with their focus and whatever was typed, through
    // changes that do not concern the layout.
    if (key == m_key)
        return;
    // Stored first, so a changed signal raised during the rebuild with the same key does not start
    // another one.
    m_key = key;
    rebuildBody();
}

// Adds the sections in the order they appear on screen. Contact, customer, delivery and total are
// unconditional; the others follow their flag. Some sections read opened() and others displayed(),
// so keep the record each one gets when moving lines.
void OrderDetailsSheet::rebuildBody()
{
    const MerchantOrderRecord &shown = *m_state->displayed();
    consoleLine(u"🔍 ORDER #"_s + shown.idText() + u" - DRIVER FIELDS: driver "_s
                + (shown.hasDriver() ? u"assigned"_s : u"none"_s) + u", status "_s + shown.statusLower());
    const OrderDetailsState::Sections s = m_state->sections();
    auto *body = new QWidget;
    body->setObjectName(u"detailsBody"_s);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 8, 0, 32);
    column->setSpacing(20);
    OrdersPageState *page = m_state->page();
    if (s.selfShippingForm)
        column->addWidget(buildSellerInfoSection(m_state, shown));
    if (s.selfShippedWaiting)
        column->addWidget(_buildSelfShippedWaitingCard());
    if (s.driverAcceptance)
        column->addWidget(new DriverAcceptanceSection(m_state));
    if (s.acceptedSellerForm)
        column->addWidget(buildSellerInfoSection(m_state, *m_state->opened()));
    if (s.progressAndPickupCode) {
        // Here a missing status stays empty instead of becoming pending as in the badge.
        column->addWidget(buildOrderProgressBar(shown.status().value_or(QString())));
        column->addWidget(buildSecurityCodeSection(*m_state->opened()));
    }
    column->addWidget(_buildContactSection(page, *m_state->opened(), m_state->acceptanceRecord()));
    column->addWidget(buildCustomerSection(shown));
    column->addWidget(buildDeliverySection(shown, m_state->orderDate()));
    if (s.liveLocationButton)
        column->addWidget(buildLiveLocationButton(this, shown.idText()));
    if (s.pickupInformation)
        column->addWidget(buildPickupSection(m_state->items(), *m_state->opened()));
    if (s.orderItems)
        column->addWidget(buildItemsSection(m_state->items()));
    if (s.shippingMethod)
        column->addWidget(buildShippingMethodCard(m_state));
    column->addWidget(buildTotalCard(shown));
    if (s.waitingCharges)
        column->addWidget(buildWaitingChargesCard(m_state));
    // The old column may hold the control that caused this: it goes after its event.
    if (m_body) {
        m_bodySlot->removeWidget(m_body);
        // deleteLater takes effect only back in the event loop; until then the old column is still
        // a child of the sheet and would show along with the new one.
        m_body->hide();
        m_body->deleteLater();
    }
    m_bodySlot->addWidget(body);
    m_body = body;
}

// The state is made without a parent and the sheet's constructor adopts it. In a window 800 high
// the sheet can grow to 760.
void _showOrderDetails(const QWidget *context, OrdersPageState *page, const OrderRef &order)
{
    auto *sheet = new OrderDetailsSheet(new OrderDetailsState(page, order));
    SheetOptions options;
    options.maxHeight = context->window()->height() * 0.95;
    VelkaroBottomSheet::show(context, sheet, options);
}
