// The payment settings sheet's "Bank Account" and "Cards": each asks for the saved methods
// anew on every redraw of the sheet and shows the answer of its latest request. A face is
// deleted by its "Delete" swipe action (or its context menu); a tap on the bank face, or on a
// tile for adding, gives the sheet up for the add sheet.
#include "modules/ravevidi/orders/order_sections.h"
#include "modules/ravevidi/payments/bank_face.h"
#include "modules/ravevidi/pages/ravevidi_account_page.h"
#include "modules/ravevidi/payments/payment_method_views.h"
#include "modules/ravevidi/payments/payment_settings_sheet.h"
#include "modules/ravevidi/payments/payment_settings_state.h"
#include "modules/ravevidi/payments/payment_sheet_widgets.h"
#include "modules/ravevidi/payments/saved_payment_methods.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/credit_card_widget.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_list_tile.h"
#include "shared/widgets/velkaro_swipe_action.h"
#include "shared/widgets/velkaro_tap.h"

#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

using AccentColors::orange;

// One class serves both sections, with `m_cards` choosing the heading, the rows and the tile for
// an empty list. The heading is built once; the rows in `m_list` are thrown away and rebuilt by
// `show` whenever a request starts or its answer arrives.
class MethodListSection : public PaymentSheetSectionView {
public:
    MethodListSection(PaymentSettingsSheet &sheet, bool cards) : PaymentSheetSectionView(sheet), m_cards(cards)
    {
        setObjectName(cards ? u"cardsSection"_s : u"bankAccountSection"_s);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        if (cards) {
            // The pill stays in the heading however many cards are saved, whereas the tile for
            // adding appears only in an empty list. The bank heading has no such control, since
            // one account is the limit.
            auto *pill = new VelkaroTap(OrderSections::text(u"+ Add Card"_s, 13, 700));
            pill->setObjectName(u"addCardPill"_s);
            pill->setOnTap([this] { addCard(); });
            column->addWidget(PaymentSheetWidgets::sectionHeading(VelkaroIcons::creditCard, u"Cards"_s,
                                                                  u"For shipping payments · Unlimited cards allowed"_s,
                                                                  std::nullopt, pill));
        } else {
            column->addWidget(PaymentSheetWidgets::sectionHeading(VelkaroIcons::accountBalance,
                                                                  localizedText(u"bankAccount", u"Bank Account"_s),
                                                                  u"Mandatory for payouts · Only one bank account allowed"_s));
        }
        m_list = new QVBoxLayout;
        m_list->setSpacing(12);
        column->addLayout(m_list);
        // With `this` as context, Qt drops the connection when the section is deleted, so the
        // lambda can't run on a dead object.
        connect(sheet.state(), &PaymentSettingsState::rebuilt, this, [this] { reload(); });
        // The first load; later ones come from the signal above.
        reload();
    }

private:
    // Nothing to do here: the list is renewed through the `rebuilt` signal instead.
    void refresh() override {}

    // Callers drop the returned task. A QCoro task starts at once and runs on without its handle,
    // so the load still completes.
    QCoro::Task<void> reload()
    {
        QPointer<MethodListSection> self(this);
        RavevidiAccountPageState *page = pageState();
        if (!page)
            co_return;
        // Numbers this load so that a late answer can be told from the current one. If two redraws
        // follow each other, they get 1 and 2; when answer 1 arrives, `m_request` is already 2 and
        // the answer is dropped.
        const int request = ++m_request;
        show(std::nullopt);
        const QList<PaymentMethodRecord> methods = co_await SavedPaymentMethods::load(*page);
        // `self` has to be tested first, because `m_request` belongs to the section, which may
        // have been deleted during the load.
        if (self && request == m_request)
            show(methods);
    }

    // A layout item doesn't own its widget, so both are deleted. `takeAt(0)` returns null once the
    // layout is empty, which ends the loop.
    void clear()
    {
        while (QLayoutItem *item = m_list->takeAt(0)) {
            delete item->widget();
            delete item;
        }
    }

    // No value means the answer is still awaited and shows the spinner; an empty list means
    // nothing is saved and shows the tile for adding.
    void show(const std::optional<QList<PaymentMethodRecord>> &methods)
    {
        clear();
        if (!methods) {
            auto *spinner = new PenviraLoadingIndicator(20);
            m_list->addWidget(OrderSections::tintedCard(spinner));
            return;
        }
        if (m_cards) {
            const QList<PaymentMethodRecord> cards = SavedPaymentMethods::cards(*methods);
            // The empty function passed for `onTap` gives a card no tap action, unlike the bank
            // face below.
            for (const PaymentMethodRecord &card : cards)
                m_list->addWidget(deletable(new CreditCardWidget(card.brand, card.last4, QString(), QString(), false,
                                                                 card.accountHolderName.trimmed()),
                                            card, {}, u"card_"_s + card.id));
            if (cards.isEmpty())
                m_list->addWidget(addTile(VelkaroIcons::creditCard, u"Add a Card"_s,
                                          u"Use debit or credit cards for shipping payments"_s, [this] { addCard(); },
                                          u"addCardTile"_s));
            return;
        }
        const QList<PaymentMethodRecord> banks = SavedPaymentMethods::bankAccounts(*methods);
        if (banks.isEmpty()) {
            m_list->addWidget(addTile(VelkaroIcons::add, localizedText(u"addBankAccount", u"Add Bank Account"_s),
                                      localizedText(u"connectBankForPayouts", u"Connect your bank to receive payouts"_s),
                                      [this] { addBank(); }, u"addBankTile"_s));
            return;
        }
        // Just the first account is shown, even if the answer holds several.
        const PaymentMethodRecord &bank = banks.first();
        auto *face = new BankFace(SavedPaymentMethods::bankBadge(bank), SavedPaymentMethods::maskedBankNumber(bank),
                                  SavedPaymentMethods::bankDisplayName(bank));
        m_list->addWidget(deletable(face, bank, [this] { addBank(); }, u"bank_"_s + bank.id));
    }

    // Wraps a face in a row with the delete action; `name` becomes the object name, made unique by
    // the method's id.
    QWidget *deletable(QWidget *face, const PaymentMethodRecord &method, std::function<void()> onTap, const QString &name)
    {
        // The method is captured by value because the list it came from is gone once `show`
        // returns. The inner lambda copies it again, as closing the sheet may destroy this row
        // together with the outer lambda.
        VelkaroSwipeSpec remove(VelkaroIcons::deleteIcon, localizedText(u"delete", u"Delete"_s), [this, method] {
            giveWay([method](RavevidiAccountPage &page) { PaymentMethodViews::deletePaymentMethod(page, method); });
        });
        remove.backgroundColor = QColor(0xFF, 0x3B, 0x30);
        remove.foregroundColor = Qt::white;
        auto *row = new VelkaroSwipeAction(face, std::nullopt, remove, std::move(onTap));
        row->setObjectName(name);
        return row;
    }

    QWidget *addTile(VelkaroIcon icon, const QString &title, const QString &line, std::function<void()> onTap, const QString &name)
    {
        auto *content = new QWidget;
        auto *layout = new QHBoxLayout(content);
        layout->setSpacing(12);
        layout->addWidget(OrderSections::iconBox(icon, orange, 40, 20, 12, true));
        auto *texts = new QVBoxLayout;
        texts->addWidget(OrderSections::text(title, 15, 700));
        texts->addWidget(OrderSections::text(line, 13, 400, std::nullopt, 0.6));
        // The stretch of 1 gives the texts the spare width and keeps the chevron at the right
        // edge.
        layout->addLayout(texts, 1);
        layout->addWidget(OrderSections::iconBox(VelkaroIcons::chevronRight, orange, 24, 18, 8, true));
        auto *tap = new VelkaroTap(OrderSections::tintedCard(content));
        tap->setObjectName(name);
        tap->setOnTap(std::move(onTap));
        return tap;
    }

    // Both give the sheet up for the add sheet.
    void addCard()
    {
        giveWay([](RavevidiAccountPage &page) { PaymentMethodViews::showAddPaymentMethodModal(page, false); });
    }
    void addBank()
    {
        giveWay([](RavevidiAccountPage &page) { PaymentMethodViews::checkAndShowAddPaymentMethod(page); });
    }
    // Closes the payment settings sheet and goes on with `next` on its page.
    void giveWay(const std::function<void(RavevidiAccountPage &)> &next)
    {
        PaymentSettingsSheet *owner = sheet();
        // Without a sheet or its page there is nowhere to go on, so the sheet isn't closed and
        // `next` doesn't run.
        if (!owner || !owner->page())
            return;
        // The page is taken from the sheet before closing, since neither the sheet nor this
        // section may be used after `close()`. The pointer turns null if closing also takes the
        // page away, and `next` is then skipped.
        QPointer<RavevidiAccountPage> page = owner->page();
        owner->close();
        if (page)
            next(*page);
    }

    bool m_cards;
    // Holds only the replaceable rows; the heading sits in the outer column, so `clear` leaves it
    // alone.
    QVBoxLayout *m_list;
    int m_request = 0;
};

QWidget *buildBankAccount(PaymentSettingsSheet &sheet)
{
    return new MethodListSection(sheet, false);
}
QWidget *buildCards(PaymentSettingsSheet &sheet)
{
    return new MethodListSection(sheet, true);
}

// These are built during static initialisation and tie each section to its builder, so this code
// needs no call from elsewhere to register.
const PaymentSheetSectionRegistration bankAccount(PaymentSheetSection::bankAccount, buildBankAccount);
const PaymentSheetSectionRegistration cards(PaymentSheetSection::cards, buildCards);

} // namespace
