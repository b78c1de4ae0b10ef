/*
 * Builds the contact cards of an order and the sheet in which a message to one of those contacts
 * is typed. A tap on a card copies the recipient's details into a new MessageSheet, which sends
 * through the orders page state and closes itself once the send reports success. Cards and sheet
 * hold the page in guarded pointers, so one that outlives the page finds null instead of a
 * dangling address, and the reply to a send guards the sheet in the same way.
 */
#include "modules/ravevidi/orders/contact_section.h"

#include "modules/ravevidi/orders/order_icons.h"
#include "modules/ravevidi/orders/order_sections.h"
#include "modules/ravevidi/orders/orders_page_state.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/drag_handle.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_divider.h"
#include "shared/widgets/velkaro_list_tile.h"
#include "shared/widgets/velkaro_section_header.h"
#include "shared/widgets/velkaro_text_field.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace OrderSections;

namespace {

using AccentColors::green;

QWidget *_buildContactCard(const QString &email, VelkaroIcon icon, const QString &name, std::function<void()> onTap,
                           const QString &phone, const QString &role)
{
    // The first non-empty text of phone, email and role becomes the subtitle, so a contact with
    // neither phone nor email still shows the role.
    const QString subtitle = !phone.isEmpty() ? phone : (!email.isEmpty() ? email : role);
    VelkaroListTile *tile = VelkaroListTile::navigation(icon, name, std::move(onTap), subtitle);
    return tile;
}

} // namespace

QWidget *_buildContactSection(OrdersPageState *page, const MerchantOrderRecord &order,
                              const std::optional<OrderDriverRecord> &driverInfo)
{
    // Made before the tap lambdas so that they capture this pointer, which turns null when the
    // page is destroyed; the raw argument would not.
    QPointer<OrdersPageState> guard(page);
    // A QJsonValue can hold a number or a string, so the id travels to the sheet and on to
    // _sendMessage without being turned into text here.
    const QJsonValue orderId = order.idOr(localizedText(u"naValue", u"N/A"_s));
    const QString customer = order.customerLabel(localizedText(u"customer", u"Customer"_s));
    const OrderAddress contact = order.contactDetails();

    auto *section = new QWidget;
    section->setObjectName(u"contactSection"_s);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *head = new VelkaroSectionHeader(localizedText(u"contact", u"Contact"_s));
    head->setIcon(VelkaroIcons::chatBubble);
    head->setTitleStyle([](const QWidget *c) { return VelkaroTheme::titleSmall(c); });
    column->addWidget(head);

    auto *body = new QWidget;
    auto *rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const QString customerRole = localizedText(u"customer", u"Customer"_s);
    // The lambda takes copies of the order's texts because the order reference may be gone by the
    // time of a tap. The section is captured raw: it is an ancestor of the card, so it lives as
    // long as the card can be tapped.
    QWidget *customerCard = _buildContactCard(contact.email, VelkaroIcons::person, customer,
        [section, guard, customer, customerRole, orderId, contact] {
            // The height is read at the tap, so the limit follows the window's size at that
            // moment: a window 800 high allows 600.
            VelkaroBottomSheet::show(section, new MessageSheet(guard, customer, customerRole, orderId, contact.email,
                                                               contact.phone),
                                     {.maxHeight = section->window()->height() * 0.75});
        }, contact.phone, customerRole);
    customerCard->setObjectName(u"customerContact"_s);
    rows->addWidget(customerCard);
    if (driverInfo && !driverInfo->driverName.isEmpty()) {
        // Copied out of the optional for the same reason: the tap comes after this function has
        // returned. A record without a driver name gets neither divider nor card.
        const OrderDriverRecord driver = *driverInfo;
        const QString driverRole = localizedText(u"driverLabel", u"Driver"_s);
        rows->addWidget(new VelkaroDivider);
        // The role given to the card differs from driverRole: it shows just when phone and email
        // are both empty, while driverRole goes to the sheet's title line and to _sendMessage.
        QWidget *driverCard = _buildContactCard(driver.driverEmail, OrderIcons::directionsCar, driver.driverName,
            [section, guard, driver, driverRole, orderId] {
                VelkaroBottomSheet::show(section, new MessageSheet(guard, driver.driverName, driverRole, orderId,
                                                                   driver.driverEmail, driver.driverPhone),
                                         {.maxHeight = section->window()->height() * 0.75});
            }, driver.driverPhone, localizedText(u"roventoDriver", u"Rovento Driver"_s));
        driverCard->setObjectName(u"driverContact"_s);
        rows->addWidget(driverCard);
    }
    VelkaroCard *card = tintedCard(body);
    card->setPadding(QMarginsF(4, 4, 4, 4));
    column->addWidget(card);
    return section;
}

// Email and phone serve to build their rows here, each left out when empty, and are not kept.
// Name, role and order id are stored because send() needs them later.
MessageSheet::MessageSheet(OrdersPageState *page, QString recipientName, QString roleLabel, QJsonValue orderId,
                           QString email, QString phone, QWidget *parent)
    : QWidget(parent), m_page(page), m_name(std::move(recipientName)), m_role(std::move(roleLabel)),
      m_orderId(std::move(orderId))
{
    setObjectName(u"messageSheet"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(12);
    column->addWidget(new DragHandle(this));
    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    VelkaroButton *back = VelkaroButton::icon(VelkaroIcons::arrowBack, [this] {
        Platform::haptics().lightImpact();
        VelkaroBottomSheet::close(this);
    }, nullptr, false, 44);
    head->addWidget(back);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(text(localizedText(u"message", u"Message"_s), 20, 700));
    titles->addWidget(text(m_name + u" • "_s + m_role, 13, 400, std::nullopt, 0.5));
    head->addLayout(titles, 1);
    column->addLayout(head);
    if (!email.isEmpty())
        column->addWidget(buildInfoDisplayRow(localizedText(u"email", u"Email"_s), email, VelkaroIcons::email));
    if (!phone.isEmpty())
        column->addWidget(buildInfoDisplayRow(localizedText(u"phone", u"Phone"_s), phone, OrderIcons::phone));
    column->addWidget(text(localizedText(u"yourMessage", u"Your Message"_s), 15, 700));
    VelkaroTextField::Options options;
    options.hint = localizedText(u"typeYourMessageHere", u"Type Your Message Here"_s);
    options.maxLines = 8;
    options.minLines = 4;
    m_field = new VelkaroTextField(options);
    m_field->setObjectName(u"messageField"_s);
    column->addWidget(m_field);
    column->addStretch();
    m_send = new VelkaroButton(localizedText(u"sendMessage", u"Send Message"_s), [this] { send(); });
    m_send->setObjectName(u"sendMessage"_s);
    m_send->setIcon(OrderIcons::send);
    m_send->setBackgroundColor(green);
    m_send->setForegroundColor(QColor(Qt::white));
    m_send->setButtonWidth(VelkaroButton::fullWidth);
    column->addWidget(m_send);
}

void MessageSheet::send()
{
    // Trimmed before the test, so a text of spaces and line breaks counts as blank, and the
    // message goes out without outer whitespace.
    const QString typed = m_field->text().trimmed();
    if (typed.isEmpty()) {
        Platform::haptics().lightImpact();
        TopNotification::warning(this, localizedText(u"pleaseEnterAMessage", u"Please Enter A Message"_s));
        return;
    }
    // Nothing is sent once the page is gone or while an earlier send is still running. The loading
    // flag set below is what keeps a second tap from sending the same text twice.
    if (!m_page || m_send->isLoading())
        return;
    Platform::haptics().mediumImpact();
    m_send->setLoading(true);
    // The back button can close the sheet while the send is running. The continuation therefore
    // holds a guarded pointer and checks it before touching the button.
    QPointer<MessageSheet> self(this);
    m_page->_sendMessage(m_name, m_role, m_orderId, typed).then([self](bool sent) {
        if (!self)
            return;
        // A failed send keeps the sheet and what was typed, to try again.
        self->m_send->setLoading(false);
        if (sent)
            VelkaroBottomSheet::close(self);
    });
}
