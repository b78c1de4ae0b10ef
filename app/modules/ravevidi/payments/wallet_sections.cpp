// The payment settings sheet's wallet, shipping payments and "Pay Driver With" sections, and
// the loads the sheet waits for before it opens (wallet, pending shipping, defaults).
#include "modules/ravevidi/account/ravevidi_account_page_state.h"
#include "modules/ravevidi/orders/order_sections.h"
#include "modules/ravevidi/pages/ravevidi_account_page.h"
#include "modules/ravevidi/payments/payment_method_views.h"
#include "modules/ravevidi/payments/payment_settings_sheet.h"
#include "modules/ravevidi/payments/payment_settings_state.h"
#include "modules/ravevidi/payments/payment_sheet_widgets.h"
#include "modules/ravevidi/payments/shipping_payments.h"
#include "modules/ravevidi/payments/wallet.h"
#include "platform/pdf_files.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_divider.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"

#include <QGraphicsOpacityEffect>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

using AccentColors::emerald;
using AccentColors::orange;
using AccentColors::red400;

void clearLayout(QLayout *layout)
{
    // `takeAt` passes the item to the caller but leaves its widget alive under the parent, so the
    // widget needs its own delete or old rows would stay on screen. The callers here fill these
    // layouts with widgets only, one per row.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item->layout();
        delete item;
    }
}

// A section's frame: its name, the heading, and the column below it that the section fills.
QVBoxLayout *headedColumn(QWidget *section, const QString &name, QWidget *heading)
{
    section->setObjectName(name);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(heading);
    // The rows get a layout of their own so that a refresh can empty it with `clearLayout` and
    // leave the heading above untouched.
    auto *rows = new QVBoxLayout;
    column->addLayout(rows);
    return rows;
}

// `_downloadWalletTransactionDocument`: the PDF of a movement, saved privately and opened.
QCoro::Task<void> downloadDocument(QPointer<RavevidiAccountPage> page, std::optional<QString> id)
{
    if (!page)
        co_return;
    // The loading sheet appears only when there is an id to fetch. Without one, `fetchDocument`
    // returns its error before sending anything, and a sheet would merely flash.
    std::optional<FlowLoadingSheet> loading;
    if (id && !id->isEmpty())
        loading.emplace(page, localizedText(u"downloadingInvoice", u"Downloading invoice..."_s), 80);
    const Wallet::Document document = co_await Wallet::fetchDocument(*page->state(), id);
    // The sheet is closed before the page test and before any banner, so each way out below leaves
    // no loading sheet behind.
    if (loading)
        loading->close();
    // The page may have been closed during the download; from here on it is needed as the place
    // for banners.
    if (!page)
        co_return;
    if (!document.ok) {
        TopNotification::error(page, document.error);
        co_return;
    }
    // The PDF has to exist as a file before it can be opened, so a failed write ends the flow with
    // its own banner.
    const std::optional<QString> path = PdfFiles::saveToTemporary(document.pdf, document.fileName);
    if (!path) {
        TopNotification::error(page, u"Error downloading document: the file could not be written"_s);
        co_return;
    }
    PdfFiles::open(*path);
}

QWidget *documentButton(RavevidiAccountPage *page, const std::optional<QString> &id, bool invoice, const QString &name)
{
    // `invoice` changes only the icon and the tooltip. The request is the same for both kinds, and
    // the backend decides which document comes back.
    auto *button = new VelkaroTap(OrderSections::iconBox(invoice ? VelkaroIcons::receiptLong : VelkaroIcons::archive,
                                                         orange, 34, 18, 10, true));
    button->setObjectName(name);
    button->setToolTip(invoice ? u"Download Invoice"_s : u"Download Confirmation"_s);
    // Callers pass a null page when the sheet is already gone, and the page can also die later.
    // Both cases end at the first test in `downloadDocument`.
    QPointer<RavevidiAccountPage> guard(page);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. The guard and the id are passed by value, so the coroutine has its own copies if a
    // refresh deletes this button meanwhile.
    button->setOnTap([guard, id] { downloadDocument(guard, id); });
    return button;
}

// `_buildWalletTxRow`.
// A row of the wallet's lists laid out in `content`: the icon box, then `title` over `detail`
// (either may be null) taking the width between; the caller adds what goes on the right.
struct RowIcon {
    // Callers fill this by position, so the field order matters: {icon, colour, 36, 20, 10, true}
    // is a 36 pixel box with a size 20 glyph, corner radius 10 and a tinted background.
    VelkaroIcon glyph;
    QColor colour;
    int box, size, radius;
    bool tinted;
};
QHBoxLayout *iconTextRow(QWidget *content, const RowIcon &icon, VelkaroText *title, VelkaroText *detail)
{
    // The layout installs itself on `content`, which must not have one yet. The returned row is
    // that same layout, so whatever the caller adds lands to the right of the texts.
    auto *row = new QHBoxLayout(content);
    row->addWidget(OrderSections::iconBox(icon.glyph, icon.colour, icon.box, icon.size, icon.radius, icon.tinted));
    auto *texts = new QVBoxLayout;
    for (VelkaroText *text : {title, detail}) {
        // A null text is skipped, not replaced by an empty label, so a row without detail takes up
        // one line only.
        if (text)
            texts->addWidget(text);
    }
    // The stretch of 1 gives spare width to the texts and pushes the caller's additions to the
    // right edge.
    row->addLayout(texts, 1);
    return row;
}

// Builds one movement of the wallet card. Colour and sign follow the amount while the icon follows
// `type`, so a refund with a positive amount is green with the return arrow, and one with a
// negative amount is red with the same arrow.
QWidget *transactionRow(RavevidiAccountPage *page, const WalletTransactionRecord &record)
{
    auto *row = new QWidget;
    row->setObjectName(u"walletTransaction"_s);
    const QColor colour = record.isIncoming() ? emerald : red400;
    const VelkaroIcon icon = record.type == "topup"_L1     ? VelkaroIcon{0xf182}    // arrow down in a circle
                             : record.type == "payment"_L1 ? VelkaroIcon{0xf17c}    // arrow up in a circle
                             : record.type == "refund"_L1  ? VelkaroIcon{0xe166}    // a return arrow
                                                           : VelkaroIcon{0xe061};   // a dot
    // The title falls back to the type in capitals when there is no description; one line keeps a
    // long description from stretching the row.
    VelkaroText *title = OrderSections::text(record.title(), 14, 600);
    title->setMaxLines(1);
    const QString date = Wallet::shortDate(record.createdAt);
    // `shortDate` is empty for a date that does not parse, and the row then shows the title alone.
    QHBoxLayout *layout = iconTextRow(row, {icon, colour, 36, 20, 10, true}, title,
                                      date.isEmpty() ? nullptr : OrderSections::text(date, 12, 400, std::nullopt, 0.55));
    layout->setContentsMargins(0, 6, 0, 6);
    // Money out is shown without a minus: 25 gives a plus sign and the formatted 25, while -25
    // gives the formatted 25 in red. An amount of 0 falls in the second group.
    const QString amount = record.isIncoming() ? u"+"_s + PaymentSheetWidgets::formatCurrency(record.amount)
                                               : PaymentSheetWidgets::formatCurrency(std::abs(record.amount));
    VelkaroText *amountText = OrderSections::text(amount, 14, 700, colour);
    amountText->setObjectName(u"walletTransactionAmount"_s);
    layout->addWidget(amountText);
    // Without an id there is nothing to request, so the row ends at the amount.
    if (record.id)
        layout->addWidget(documentButton(page, record.id, record.type == "topup"_L1, u"walletDocument"_s));
    return row;
}

// The wallet card: balance, top-up button and the latest movements. The frame is built once in the
// constructor; `refresh` then rewrites the balance text and rebuilds the rows from the page state,
// without sending any request.
class WalletSection final : public PaymentSheetSectionView {
public:
    explicit WalletSection(PaymentSettingsSheet &sheet) : PaymentSheetSectionView(sheet)
    {
        setObjectName(u"walletSection"_s);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        column->addWidget(OrderSections::text(localizedText(u"walletZarellTitle", u"Penvira Wallet"_s), 28, 800, std::nullopt, 1, -0.8));
        VelkaroText *subtitle = OrderSections::text(
            localizedText(u"walletZarellSubtitle", u"Top up and pay shipping fees directly from your wallet"_s), 14, 400,
            std::nullopt, 0.6);
        subtitle->setWordWrap(true);
        column->addWidget(subtitle);
        auto *card = new QWidget;
        auto *cardColumn = new QVBoxLayout(card);
        auto *top = new QHBoxLayout;
        top->addWidget(OrderSections::iconBox(VelkaroIcons::creditCard, emerald, 40, 20, 12));
        auto *balance = new QVBoxLayout;
        balance->addWidget(OrderSections::text(localizedText(u"walletBalanceLabel", u"Balance"_s), 12, 500, std::nullopt, 0.6));
        m_balance = OrderSections::text(QString(), 24, 800);
        m_balance->setObjectName(u"walletBalance"_s);
        balance->addWidget(m_balance);
        top->addLayout(balance, 1);
        // The sheet and its page are looked up when the button is tapped, not when it is built,
        // since either may be gone by then.
        auto *topUp = new VelkaroButton(localizedText(u"walletTopUpAction", u"Top Up"_s), [this] {
            if (PaymentSettingsSheet *owner = this->sheet(); owner && owner->page())
                PaymentMethodViews::showWalletTopUpSheet(*owner->page());
        });
        topUp->setObjectName(u"walletTopUp"_s);
        topUp->setBackgroundColor(emerald);
        topUp->setForegroundColor(Qt::white);
        top->addWidget(topUp);
        cardColumn->addLayout(top);
        m_rows = new QVBoxLayout;
        cardColumn->addLayout(m_rows);
        column->addWidget(new VelkaroCard(card));
        // Comes last because `refresh` writes to `m_balance` and `m_rows`. The class is final, so
        // the virtual call inside the constructor reaches this class's own version.
        refresh();
    }

private:
    void refresh() override
    {
        RavevidiAccountPageState *page = pageState();
        if (!page)
            return;
        m_balance->setText(PaymentSheetWidgets::formatCurrency(page->_walletBalance));
        clearLayout(m_rows);
        // The card lists at most 4 movements, taken from the front of the list in the order the
        // backend sent them; nothing is sorted here.
        const QList<WalletTransactionRecord> recent = Wallet::recent(*page, 4);
        if (recent.isEmpty()) {
            VelkaroText *none = OrderSections::text(localizedText(u"walletNoTransactionsYet", u"No transactions yet"_s), 13,
                                                    400, std::nullopt, 0.5);
            none->setAlignment(Qt::AlignHCenter);
            m_rows->addWidget(none);
            // Returns before the divider and the "Recent" label, which would otherwise head an
            // empty list.
            return;
        }
        m_rows->addWidget(new VelkaroDivider);
        m_rows->addWidget(OrderSections::text(localizedText(u"walletRecentLabel", u"Recent"_s), 12, 600, std::nullopt, 0.6));
        // `sheet()` may be null, and the row is then built with a null page: it still shows its
        // data, but its document button does nothing.
        for (const WalletTransactionRecord &record : recent)
            m_rows->addWidget(transactionRow(sheet() ? sheet()->page() : nullptr, record));
    }

    VelkaroText *m_balance;
    QVBoxLayout *m_rows;
};

// Lists the shipping costs that wait for the merchant's approval. A tap on a button runs `pay`,
// which asks first and then hands the payment to `ShippingPaymentsPart`; the list is rebuilt when
// that part reports a change.
class PendingShippingSection final : public PaymentSheetSectionView {
public:
    explicit PendingShippingSection(PaymentSettingsSheet &sheet) : PaymentSheetSectionView(sheet)
    {
        m_items = headedColumn(this, u"pendingShippingSection"_s, PaymentSheetWidgets::sectionHeading(
            VelkaroIcons::error, localizedText(u"walletShippingDueTitle", u"Shipping Payments Due"_s),
            localizedText(u"walletShippingDueSubtitle",
                          u"Based on incoterms, you are responsible for these shipping costs. Authorize each payment from your wallet."_s),
            orange));
        // The part has its own `changed` signal, so a payment starting or ending can redraw the
        // buttons. With `this` as the context, Qt drops the connection when the section is
        // destroyed.
        if (RavevidiAccountPageState *page = pageState())
            connect(&page->part<ShippingPaymentsPart>(), &ShippingPaymentsPart::changed, this, [this] { refresh(); });
        refresh();
    }

private:
    void refresh() override
    {
        RavevidiAccountPageState *page = pageState();
        if (!page)
            return;
        // Everything is rebuilt on each call, so no pointer to a row or button may be kept across
        // a refresh.
        clearLayout(m_items);
        ShippingPaymentsPart &part = page->part<ShippingPaymentsPart>();
        for (const PendingShippingPaymentRecord &payment : ShippingPayments::pending(*page)) {
            auto *content = new QWidget;
            VelkaroText *title = OrderSections::text(payment.productName, 15, 700);
            title->setMaxLines(1);
            // With the date the line reads like "DAP  Order #17 · 05.03.2024"; the date part is
            // left out when it does not parse.
            QString line = payment.incoterm + u"  Order #"_s + payment.orderId;
            const QString date = Wallet::shortDate(payment.date);
            if (!date.isEmpty())
                line += u" · "_s + date;
            QHBoxLayout *row = iconTextRow(content, {VelkaroIcons::inventory, orange, 40, 20, 12, true}, title,
                                           OrderSections::text(line, 12, 500, orange));
            auto *right = new QVBoxLayout;
            right->addWidget(OrderSections::text(PaymentSheetWidgets::formatCurrency(payment.shippingCost), 15, 800), 0, Qt::AlignRight);
            // The record is captured by value, because the loop's reference ends with this pass
            // while the button can be tapped much later.
            auto *authorize = new VelkaroButton(localizedText(u"walletAuthorizeAction", u"Authorize"_s),
                                                [this, payment] { pay(payment); });
            // The order id in the object name tells the buttons of several pending payments apart.
            authorize->setObjectName(u"authorize_"_s + payment.orderId);
            authorize->setBackgroundColor(orange);
            authorize->setForegroundColor(Qt::white);
            authorize->setButtonHeight(36);
            authorize->setLoading(part.isPaying(payment.orderId));   // no second payment while one runs
            right->addWidget(authorize);
            row->addLayout(right);
            m_items->addWidget(OrderSections::tintedCard(content, orange, 0.08));
        }
    }

    // `_payShippingFromWallet`.
    QCoro::Task<void> pay(PendingShippingPaymentRecord payment)
    {
        // `this` is used only up to the first wait. The section can be destroyed while the
        // question is open, so the code after it relies on the guarded page and on the coroutine's
        // own copy of `payment`.
        PaymentSettingsSheet *owner = sheet();
        if (!owner || !owner->page())
            co_return;
        QPointer<RavevidiAccountPage> page = owner->page();
        // This plain pointer serves only to read the balance for the question; after the wait the
        // state is fetched again through the page.
        RavevidiAccountPageState *state = page->state();
        const QString cost = PaymentSheetWidgets::formatCurrency(payment.shippingCost);
        // Cost and balance are formatted before the question opens, so the text shows the balance
        // of that moment and does not follow later changes.
        const QStringList lines{
            localizedText(u"walletOrderPrefix", u"Order"_s) + u" #"_s + payment.orderId,
            localizedText(u"walletAuthorizeShippingBody", u"This will deduct from your Penvira Wallet:"_s) + u' ' + cost + u'.',
            localizedText(u"walletCurrentBalancePrefix", u"Current balance"_s) + u": "_s
                + PaymentSheetWidgets::formatCurrency(state->_walletBalance)};
        const QString title = localizedText(u"walletAuthorizeShippingTitle", u"Authorize Shipping Payment"_s);
        const QString confirm = localizedText(u"walletAuthorizeAction", u"Authorize"_s);
        const RouteFuture question = PaymentMethodViews::ask(*page, VelkaroIcons::inventory, orange, title, lines, confirm, orange);
        const QVariant confirmed = co_await question;
        // Only an explicit true continues. A question closed in another way yields some other
        // value, and nothing is paid.
        if (!page || confirmed != QVariant(true))
            co_return;
        ShippingPaymentsPart &part = page->state()->part<ShippingPaymentsPart>();
        // The order id and cost are those the merchant has just confirmed, even if the pending
        // list was reloaded while the question was open.
        const ShippingPayments::PayOutcome outcome = co_await part.pay(payment.orderId, payment.shippingCost);
        if (!page)
            co_return;
        switch (outcome.kind) {
        case ShippingPayments::PayOutcome::Kind::paid:
            TopNotification::success(page, outcome.message);
            break;
        // A short balance is the one failure the merchant can mend at once, so the top-up sheet
        // opens along with the banner. The payment is not retried afterwards; it has to be
        // authorized again.
        case ShippingPayments::PayOutcome::Kind::insufficientBalance:
            TopNotification::error(page, outcome.message);
            PaymentMethodViews::showWalletTopUpSheet(*page);
            break;
        case ShippingPayments::PayOutcome::Kind::refused:
        case ShippingPayments::PayOutcome::Kind::failed:
            TopNotification::error(page, outcome.message);
            break;
        // A second attempt for an order whose payment still runs ends without a banner.
        case ShippingPayments::PayOutcome::Kind::alreadyRunning:
            break;
        }
    }

    QVBoxLayout *m_items;
};

// Lets the merchant choose between the saved bank account and the wallet as the default for
// shipping. The choice lives in the page state: a tap only starts `save`, and the marks are
// redrawn from the state when the shipping part reports a change.
class PayDriverWithSection final : public PaymentSheetSectionView {
public:
    explicit PayDriverWithSection(PaymentSettingsSheet &sheet) : PaymentSheetSectionView(sheet)
    {
        m_options = headedColumn(this, u"payDriverWithSection"_s, PaymentSheetWidgets::sectionHeading(
            VelkaroIcons::localShipping, localizedText(u"payDriverWith", u"Pay Driver With"_s),
            localizedText(u"chooseDriverPaymentMethod", u"Choose how the driver is paid for shipping"_s)));
        // Needed for the "Saving…" text and the selection mark, which are computed only while the
        // options are being rebuilt.
        if (RavevidiAccountPageState *page = pageState())
            connect(&page->part<ShippingPaymentsPart>(), &ShippingPaymentsPart::changed, this, [this] { refresh(); });
        refresh();
    }

private:
    void refresh() override
    {
        RavevidiAccountPageState *page = pageState();
        if (!page)
            return;
        clearLayout(m_options);
        QList<PaymentMethodRecord> saved;
        for (const QJsonObject &entry : page->_savedPaymentMethods)
            saved.append(PaymentMethodRecord::fromJson(entry));
        // Both options depend on a saved payment method, the wallet too, because the bank account
        // steps in when the wallet balance is too low. With none saved, both are dimmed and the
        // hint below is added.
        const bool enabled = !saved.isEmpty();
        m_options->addWidget(option(u"card"_s, VelkaroIcons::creditCard, localizedText(u"savedBankAccount", u"Saved Bank Account"_s),
                                    ShippingPayments::savedMethodSubtitle(saved), enabled, *page));
        m_options->addWidget(option(u"wallet"_s, VelkaroIcons::payments, u"Zarell Wallet"_s,
                                    ShippingPayments::walletSubtitle(*page), enabled, *page));
        if (!enabled)
            m_options->addWidget(OrderSections::noteRow(
                VelkaroIcons::info, orange, QString(),
                localizedText(u"addBankAccountForWalletHint",
                              u"Please add a bank account first. It will be used as fallback if your wallet balance is insufficient."_s)));
    }

    // `_buildDriverPaymentOption`.
    QWidget *option(const QString &value, VelkaroIcon icon, const QString &title, const QString &subtitle, bool enabled,
                    RavevidiAccountPageState &page)
    {
        ShippingPaymentsPart &part = page.part<ShippingPaymentsPart>();
        // The stored default is compared with the option's own key, "card" or "wallet"; any other
        // stored value leaves both options unselected.
        const bool selected = page._defaultPaymentShipping == value;
        // Selected and saving are separate states: the option being saved shows "Saving…" in place
        // of its subtitle, whichever option the page state currently marks as default.
        const bool saving = part.savingDefault() == value;
        auto *content = new QWidget;
        // The selected option gets the emerald icon in an untinted box, the other a grey icon in a
        // tinted one.
        QHBoxLayout *row = iconTextRow(content, {icon, selected ? emerald : QColor(0x88, 0x88, 0x88), 40, 20, 12, !selected},
                                       OrderSections::text(title, 15, 700),
                                       OrderSections::text(saving ? u"Saving…"_s : subtitle, 12, 400, std::nullopt, 0.6));
        row->addWidget(OrderSections::iconBox(selected ? VelkaroIcons::checkCircle : VelkaroIcon{0xe836}, emerald, 26, 22, 13, true));
        auto *tap = new VelkaroTap(OrderSections::tintedCard(content, selected ? std::optional<QColor>(emerald) : std::nullopt,
                                                             selected ? 0.16 : 0.05));
        tap->setObjectName(u"payDriverWith_"_s + value);
        // A dynamic property makes the selection readable from outside, without judging by
        // colours.
        tap->setProperty("selected", selected);
        tap->setEnabled(enabled);
        if (!enabled) {
            // Disabling alone blocks the tap but need not change the look, so the option is faded
            // as well. The widget takes ownership of the effect, and it goes with the next
            // rebuild.
            auto *dim = new QGraphicsOpacityEffect(tap);
            dim->setOpacity(0.45);
            tap->setGraphicsEffect(dim);
        }
        // Two guards because the two lifetimes differ: the page state is needed to save, the
        // section only to show an error.
        QPointer<RavevidiAccountPageState> guard(&page);
        QPointer<PayDriverWithSection> self(this);
        // The state is tested here because `save` dereferences it at once. The section is not
        // tested, since a choice can still be stored without it.
        tap->setOnTap([guard, self, value] {
            if (guard)
                save(guard, self, value);
        });
        return tap;
    }

    // Static, so that it cannot touch the section through `this` after the wait. Its parameters
    // are copies held by the coroutine, which outlive the tap handler if a rebuild deletes the
    // option during the save.
    static QCoro::Task<void> save(QPointer<RavevidiAccountPageState> page, QPointer<PayDriverWithSection> self, QString value)
    {
        // The result is an error text, or none on success. Success needs no banner, as the redrawn
        // mark shows it; a failure after the section has closed goes unreported.
        const std::optional<QString> failure = co_await page->part<ShippingPaymentsPart>().saveDefault(value);
        if (failure && self)
            TopNotification::error(self, *failure);
    }

    QVBoxLayout *m_options;
};

// Lists the wallet movements that paid for an order's shipping, each with its document. Unlike the
// wallet card it takes every match in the stored list, not just the first few.
class ShippingInvoicesSection final : public PaymentSheetSectionView {
public:
    explicit ShippingInvoicesSection(PaymentSettingsSheet &sheet) : PaymentSheetSectionView(sheet)
    {
        m_rows = headedColumn(this, u"shippingInvoicesSection"_s, PaymentSheetWidgets::sectionHeading(
            VelkaroIcons::receiptLong, localizedText(u"walletShippingInvoicesTitle", u"Payment Invoices"_s),
            localizedText(u"walletShippingInvoicesSubtitle", u"Download shipping payment invoices for completed orders"_s)));
        // `m_rows` is already set by `headedColumn`, which `refresh` depends on.
        refresh();
    }

private:
    void refresh() override
    {
        RavevidiAccountPageState *page = pageState();
        if (!page)
            return;
        clearLayout(m_rows);
        const QList<WalletTransactionRecord> invoices = Wallet::shippingInvoices(*page);
        if (invoices.isEmpty()) {
            VelkaroText *none = OrderSections::text(
                localizedText(u"walletNoShippingPaymentsYet", u"No shipping payments yet"_s), 13, 400, std::nullopt, 0.5);
            none->setAlignment(Qt::AlignHCenter);
            m_rows->addWidget(OrderSections::tintedCard(none));
            // The note stands in for the list, so the section keeps its heading and never appears
            // blank.
            return;
        }
        for (const WalletTransactionRecord &record : invoices) {
            auto *content = new QWidget;
            content->setObjectName(u"shippingInvoice"_s);
            QString line = record.description;
            if (!record.createdAt.isEmpty()) {
                const QString date = Wallet::shortDate(record.createdAt);
                // "Shipping" with 2024-03-05T10:00:00Z gives "Shipping · 05.03.2024". Without a
                // description the separator is dropped, and a date that does not parse is shown as
                // received instead of being hidden.
                line += (line.isEmpty() ? QString() : u" · "_s) + (date.isEmpty() ? record.createdAt : date);
            }
            VelkaroText *detail = OrderSections::text(line, 12, 400, std::nullopt, 0.6);
            detail->setMaxLines(1);
            QHBoxLayout *row = iconTextRow(
                content, {VelkaroIcons::inventory, orange, 36, 18, 10, true},
                OrderSections::text(localizedText(u"walletOrderPrefix", u"Order"_s) + u" #"_s + record.referenceId, 14, 700), detail);
            auto *right = new QVBoxLayout;
            // A payment is stored as a negative amount, so the sign is removed: an invoice states
            // what was paid.
            right->addWidget(OrderSections::text(PaymentSheetWidgets::formatCurrency(std::abs(record.amount)), 14, 700, orange));
            // The button is there even for a record without an id; a tap then brings up the
            // "Transaction ID not found" banner. The false selects the confirmation icon and
            // tooltip.
            right->addWidget(documentButton(sheet() ? sheet()->page() : nullptr, record.id, false, u"invoiceDownload"_s));
            row->addLayout(right);
            m_rows->addWidget(OrderSections::tintedCard(content));
        }
    }

    QVBoxLayout *m_rows;
};

// Gives the section classes one common function signature, so that each can be registered below as
// a plain function that creates it for a given sheet.
template<typename Section>
QWidget *build(PaymentSettingsSheet &sheet)
{
    return new Section(sheet);
}

// These constants do their work in their constructors, during static initialisation: they tie each
// section key to its factory, so the sheet can build the sections without knowing the classes,
// which stay private to this namespace.
const PaymentSheetSectionRegistration wallet(PaymentSheetSection::wallet, build<WalletSection>);
const PaymentSheetSectionRegistration pendingShipping(PaymentSheetSection::pendingShipping, build<PendingShippingSection>);
const PaymentSheetSectionRegistration payDriverWith(PaymentSheetSection::payDriverWith, build<PayDriverWithSection>);
const PaymentSheetSectionRegistration shippingInvoices(PaymentSheetSection::shippingInvoices, build<ShippingInvoicesSection>);

// The loaders take the page state and write their results there, where the sections' `refresh`
// reads them. A failed wallet load changes nothing in that state, so the card then shows the
// values it already held.
const PaymentSheetLoaderRegistration walletLoad(10, u"wallet"_s, Wallet::load);
const PaymentSheetLoaderRegistration pendingLoad(20, u"pendingShipping"_s, ShippingPayments::loadPending);
const PaymentSheetLoaderRegistration defaultsLoad(30, u"paymentDefaults"_s, ShippingPayments::loadDefaults);

} // namespace
