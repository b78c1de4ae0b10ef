// The sheet that adds a bank account (US or SEPA) or a card, the question before a deletion,
// and the ways into the add sheet. Account and card numbers are masked once the field is
// left and the CVC always; the inputs go with the sheet, and the save keeps only its request.
#include "core/json/json_fields.h"
#include "modules/ravevidi/account/account_rows.h"
#include "modules/ravevidi/account/ravevidi_account_page_state.h"
#include "modules/ravevidi/account/ravevidi_verification.h"
#include "modules/ravevidi/orders/order_sections.h"
#include "modules/ravevidi/pages/ravevidi_account_page.h"
#include "modules/ravevidi/payments/add_payment_method_rules.h"
#include "modules/ravevidi/payments/payment_method_save.h"
#include "modules/ravevidi/payments/payment_method_views.h"
#include "modules/ravevidi/payments/payment_settings_sheet.h"
#include "modules/ravevidi/payments/saved_payment_methods.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/navigation/navigation_visibility.h"
#include "shared/services/app_localizations.h"
#include "shared/services/bank_suggestions.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/payment_input_formatters.h"
#include "shared/widgets/single_flight_sheets.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_slider.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

using AccentColors::orange;

// field() turns these into line edit echo modes: whenLeft becomes PasswordEchoOnEdit, which shows
// the characters during editing, and always becomes Password.
enum class Masking { none, whenLeft, always };

// The constructor creates the inputs of both bank forms and of the card at once, and showForm()
// merely hides the boxes of the form not chosen, so text typed in one form survives a switch to
// the other. savePressed() reads the inputs, has them checked, closes the sheet and hands the
// request to the page's state.
class AddPaymentMethodSheet final : public QWidget {
public:
    // With hasBankMethod set there is no ACH/SEPA selector, so the form stays the one the profile
    // led to.
    AddPaymentMethodSheet(RavevidiAccountPage &page, bool hasBankMethod) : m_page(&page)
    {
        setObjectName(u"addPaymentMethodSheet"_s);
        const QJsonObject *profile = page.state()->userMap();
        // Gives an empty string for a missing profile as well as for a value without a text form,
        // so the fields can be prefilled without further checks.
        const auto stored = [profile](QLatin1StringView key) {
            return profile ? Json::asText(profile->value(key)).value_or(QString()) : QString();
        };
        // Set before the slider is built, because it picks the slider's starting index, and before
        // showForm(), which reads it.
        m_usa = AddPaymentMethod::opensUsForm(profile);
        // Prefills both the account holder and the cardholder, and is kept as a member because
        // savePressed() passes it to the check beside the typed names.
        m_holderPrefill = stored("account_holder_name"_L1);

        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(24, 8, 24, 16);
        outer->setSpacing(12);
        outer->addWidget(AccountRows::sheetTitle(VelkaroIcons::creditCard, localizedText(u"paymentSettings", u"Payment Settings"_s)));
        outer->addWidget(OrderSections::text(localizedText(u"addBankAccountForPayouts", u"Add a bank account for payouts"_s), 14,
                                             400, std::nullopt, 0.6));
        // The details go to the backend over HTTPS, which registers them with Stripe.
        outer->addWidget(OrderSections::text(u"🔒 Sent over HTTPS to Stripe"_s, 12, 600, std::nullopt, 0.7));

        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(16);
        if (!hasBankMethod) {
            column->addWidget(boxTitle(localizedText(u"bankingSystem", u"Banking System"_s), u"Required for payouts"_s));
            // Index 0 is ACH and index 1 is SEPA. The callback turns the index back into m_usa and
            // swaps the visible boxes.
            auto *system = new VelkaroSlider({u"ACH"_s, u"SEPA"_s}, m_usa ? 0 : 1, [this](int index) {
                m_usa = index == 0;
                showForm();
            });
            system->setObjectName(u"bankingSystemSelector"_s);
            column->addWidget(system);
        }
        column->addWidget(boxTitle(localizedText(u"bankAccountDetails", u"Bank Account Details"_s)));
        m_holder = field(column, localizedText(u"accountHolderName", u"Account Holder Name"_s),
                         localizedText(u"fullNameOnAccount", u"Full name on the account"_s), m_holderPrefill, {}, u"accountHolder"_s);
        // The formatter reports the digits it has, and a number without a known bank gives an
        // empty name, which must not be offered as a suggestion. The bank name box is hidden in
        // the US form but still receives the offer.
        m_routing = field(column, localizedText(u"routingNumber", u"Routing Number"_s), u"9-digit routing number"_s,
                          stored("routing_number"_L1),
                          {std::make_shared<RoutingNumberInputFormatter>(this, [this](const QString &digits) {
                              const QString bank = BankSuggestions::detectBankFromRoutingNumber(digits, BankSuggestions::RoutingTable::merchant);
                              if (!bank.isEmpty())
                                  offerBankName(bank);
                          })},
                          u"routingNumber"_s, VelkaroTextField::KeyboardType::Number);
        m_account = field(column, localizedText(u"accountNumber", u"Account Number"_s),
                          localizedText(u"accountNumber", u"Account Number"_s), stored("account_number"_L1), {},
                          u"accountNumber"_s, VelkaroTextField::KeyboardType::Number, Masking::whenLeft);
        // One IBAN can yield two suggestions, a bank name and a BIC, and each goes through its own
        // offer method with its own remembered text.
        m_iban = field(column, u"IBAN"_s, u"DE89 3704 0044 0532 0130 00"_s, stored("iban"_L1),
                       {std::make_shared<IbanInputFormatter>(this, [this](const QString &bank) { offerBankName(bank); },
                                                             [this](const QString &bic) { offerBic(bic); })},
                       u"iban"_s, VelkaroTextField::KeyboardType::Text, Masking::whenLeft);
        m_bic = field(column, u"BIC/SWIFT Code"_s, u"COBADEFFXXX (8-11 characters)"_s, stored("bic"_L1),
                      {std::make_shared<BicInputFormatter>()}, u"bic"_s);
        m_bankName = field(column, localizedText(u"bankName", u"Bank Name"_s), localizedText(u"nameOfYourBank", u"Name of your bank"_s),
                           stored("bank_name"_L1), {}, u"bankName"_s);
        // The remembered suggestions start as what the two fields hold after the prefill, so until
        // something changes the current text and the remembered one are equal when autoFill()
        // compares them with an offer.
        m_lastBankName = m_bankName->text();
        m_lastBic = m_bic->text();

        column->addWidget(boxTitle(u"Card Details"_s));
        // The card number, expiry and CVC start empty; nothing from the profile is put into them.
        m_cardNumber = field(column, u"Card Number"_s, u"1234 5678 9012 3456"_s, {}, {std::make_shared<CardNumberInputFormatter>()},
                             u"cardNumber"_s, VelkaroTextField::KeyboardType::Number, Masking::whenLeft);
        auto *pair = new QHBoxLayout;
        pair->setSpacing(12);
        auto *left = new QVBoxLayout;
        auto *right = new QVBoxLayout;
        m_expiry = field(left, u"Expiry Date"_s, u"MM/YY"_s, {}, {std::make_shared<CardExpiryInputFormatter>()}, u"expiry"_s,
                         VelkaroTextField::KeyboardType::Number);
        m_cvc = field(right, u"CVC"_s, u"123"_s, {}, {std::make_shared<CardCvcInputFormatter>()}, u"cvc"_s,
                      VelkaroTextField::KeyboardType::Number, Masking::always);
        // Equal stretch factors share the row evenly between expiry and CVC.
        pair->addLayout(left, 1);
        pair->addLayout(right, 1);
        column->addLayout(pair);
        m_cardholder = field(column, u"Cardholder Name"_s, u"Name on card"_s, m_holderPrefill, {}, u"cardholderName"_s);
        if (RavevidiVerification::hasConnectedPaymentSetup(profile)) {
            auto *connected = OrderSections::noteRow(VelkaroIcons::checkCircle, QColor(0x22, 0xC5, 0x5E),
                                                     localizedText(u"connectedToStripe", u"Connected to Stripe"_s), QString());
            connected->setObjectName(u"connectedToStripe"_s);
            column->addWidget(connected);
        }
        VelkaroText *note = OrderSections::text(
            u"Your details go to Penvira over an encrypted connection (HTTPS) and are registered with Stripe."_s, 12, 400,
            std::nullopt, 0.6);
        note->setWordWrap(true);
        column->addWidget(note);
        // Takes up the spare height, so the boxes stay together at the top when the shorter form
        // is showing.
        column->addStretch();

        auto *scroll = new QScrollArea;
        // The body already has its layout here, which QScrollArea needs for the content to show,
        // and the scroll area becomes its owner.
        scroll->setWidget(body);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The stretch gives the scroll area the remaining height, and the save button below stays
        // in view because it lies outside the scrolled body.
        outer->addWidget(scroll, 1);
        auto *save = new VelkaroButton(localizedText(u"savePaymentSettings", u"Save Payment Settings"_s), [this] { savePressed(); });
        save->setObjectName(u"savePaymentSettings"_s);
        save->setButtonWidth(VelkaroButton::fullWidth);
        save->setButtonHeight(52);
        outer->addWidget(save);
        // Comes last because it reaches through the input pointers to their boxes, so the five
        // bank inputs it touches must exist.
        showForm();
    }

private:
    static QWidget *boxTitle(const QString &title, const QString &badge = {})
    {
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 8, 0, 0);
        layout->addWidget(OrderSections::text(title, 16, 700));
        layout->addStretch();
        if (!badge.isEmpty())
            layout->addWidget(OrderSections::text(badge, 12, 600, orange));
        return row;
    }

    // `_buildPaymentField`: the label above a one-line field.
    VelkaroTextField *field(QVBoxLayout *column, const QString &label, const QString &hint, const QString &text,
                            TextInputFormatters formatters, const QString &name,
                            VelkaroTextField::KeyboardType keyboard = VelkaroTextField::KeyboardType::Text,
                            Masking masking = Masking::none)
    {
        // Label and input share one box so that they can be hidden together. Adding the input to
        // the box's layout makes the box its parent, and showForm() relies on that parent.
        auto *box = new QWidget;
        // The box and the input get separate names: "iban" names the input and "ibanField" its
        // box.
        box->setObjectName(name + u"Field"_s);
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        layout->addWidget(OrderSections::text(label, 13, 600));
        VelkaroTextField::Options options;
        options.text = text;
        options.hint = hint;
        options.keyboardType = keyboard;
        options.inputFormatters = std::move(formatters);
        auto *input = new VelkaroTextField(options);
        input->setObjectName(name);
        // The echo mode changes what is drawn, not the line edit's text, so the save still reads
        // the whole number.
        if (QLineEdit *line = input->lineEdit()) {
            if (masking == Masking::always)
                line->setEchoMode(QLineEdit::Password);
            else if (masking == Masking::whenLeft)
                line->setEchoMode(QLineEdit::PasswordEchoOnEdit);
        }
        layout->addWidget(input);
        column->addWidget(box);
        return input;
    }

    // Changes visibility and nothing else: the hidden inputs keep their text, and savePressed()
    // passes that text on too, together with m_usa. The holder's name belongs to both forms and
    // stays visible.
    void showForm()
    {
        const auto box = [](VelkaroTextField *input) { return input->parentWidget(); };
        box(m_routing)->setVisible(m_usa);
        box(m_account)->setVisible(m_usa);
        box(m_iban)->setVisible(!m_usa);
        box(m_bic)->setVisible(!m_usa);
        box(m_bankName)->setVisible(!m_usa);
    }

    // autoFill() gets the current text, the last suggestion and the new one, and returns a text
    // when the field should change. Without one, both the field and the remembered suggestion stay
    // as they are.
    void offerBankName(const QString &bank)
    {
        if (const std::optional<QString> text = BankSuggestions::autoFill(m_bankName->text(), m_lastBankName, bank)) {
            m_bankName->setText(*text);
            m_lastBankName = *text;
        }
    }
    void offerBic(const QString &bic)
    {
        if (const std::optional<QString> text = BankSuggestions::autoFill(m_bic->text(), m_lastBic, bic)) {
            m_bic->setText(*text);
            // Read back from the field instead of copied from the suggestion: the BIC field has a
            // formatter, and the remembered text has to equal what the field really holds for the
            // next comparison.
            m_lastBic = m_bic->text();
        }
    }

    // A failed check leaves the sheet open with its inputs for another try. A passed one closes
    // the sheet first and then starts the save, which needs the page's state but not the sheet.
    void savePressed()
    {
        // A press while the sheet leaves, or while another sheet's save runs, saves nothing.
        if (m_saved || !m_page || m_page->state()->_moneyActions.isInFlight(RavevidiAccountPageState::paymentMethodSaveKey))
            return;
        // Placed after the guard, so a press that is ignored gives no haptic answer.
        Platform::haptics().lightImpact();
        // The values are matched by position, so their order must follow the members of
        // PaymentEntries; two swapped texts would still compile.
        PaymentEntries entries{m_holder->text(), m_routing->text(), m_account->text(), m_iban->text(), m_bic->text(),
                               m_bankName->text(), m_cardNumber->text(), m_expiry->text(), m_cvc->text(),
                               m_cardholder->text(), m_holderPrefill};
        auto checked = PaymentMethodSave::check(entries, m_usa);
        // Drops this method's copy of the plain account and card numbers as soon as the check has
        // read them.
        entries = {};
        // The result holds either an error text or a request. On an error m_saved is still false,
        // so the button works again.
        if (const QString *error = std::get_if<QString>(&checked)) {
            TopNotification::error(this, *error);
            return;
        }
        // A local copy, because closing may destroy the sheet and m_page with it, while the page
        // is still needed afterwards.
        QPointer<RavevidiAccountPage> page = m_page;
        // The error case has returned above, so the result must hold the request here; it is moved
        // out to avoid a second copy of the details.
        PaymentRequest request = std::get<PaymentRequest>(std::move(checked));
        // Set before the close, so a second press during the closing animation stops at the guard.
        // It is not set back, as the sheet is on its way out.
        m_saved = true;
        // The inputs go with the sheet; the save goes on without it.
        VelkaroBottomSheet::close(this);
        // Checked once more because the page may be gone by the time the close returns.
        if (page)
            PaymentMethodSave::save(*page->state(), std::move(request));
    }

    // Becomes null when the page is destroyed, so the sheet can outlive the page without a
    // dangling pointer.
    QPointer<RavevidiAccountPage> m_page;
    bool m_saved = false;
    bool m_usa = true;
    QString m_holderPrefill;
    // The texts last filled in by a suggestion, or the prefill until then. offerBankName() and
    // offerBic() compare against them.
    QString m_lastBankName;
    QString m_lastBic;
    // The inputs belong to their boxes in the widget tree, so these pointers are valid as long as
    // the sheet and are not deleted here.
    VelkaroTextField *m_holder;
    VelkaroTextField *m_routing;
    VelkaroTextField *m_account;
    VelkaroTextField *m_iban;
    VelkaroTextField *m_bic;
    VelkaroTextField *m_bankName;
    VelkaroTextField *m_cardNumber;
    VelkaroTextField *m_expiry;
    VelkaroTextField *m_cvc;
    VelkaroTextField *m_cardholder;
};

} // namespace

namespace PaymentMethodViews {

// Shows a question with a cancel and a confirm button. The returned future gets false or true from
// the button pressed; a caller should compare with true, so that an answer without a value counts
// as a no.
RouteFuture ask(RavevidiAccountPage &page, VelkaroIcon icon, QColor iconColour, const QString &title,
                const QStringList &lines, const QString &confirm, QColor confirmColour)
{
    QVBoxLayout *column = nullptr;
    QWidget *content = AccountRows::sheetColumn(u"paymentQuestion"_s, &column);
    column->addWidget(OrderSections::iconBox(icon, iconColour, 56, 30, 18, true), 0, Qt::AlignHCenter);
    VelkaroText *heading = OrderSections::text(title, 20, 800);
    heading->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading);
    for (const QString &line : lines) {
        VelkaroText *text = OrderSections::text(line, 14, 400, std::nullopt, 0.7);
        text->setAlignment(Qt::AlignHCenter);
        text->setWordWrap(true);
        column->addWidget(text);
    }
    // Both buttons share this one flag, held by their callbacks, so it outlives the function and
    // covers the pair and not just a single button.
    auto answered = std::make_shared<bool>(false);
    const auto answer = [content, answered](bool yes) {
        return [content, answered, yes] {
            // exchange() sets the flag and returns its earlier value. Confirm followed quickly by
            // cancel gives false, which closes with true, and then true, which returns, so the
            // first press decides.
            if (std::exchange(*answered, true))
                return;
            VelkaroBottomSheet::close(content, yes);
        };
    };
    auto *buttons = new QHBoxLayout;
    auto *cancel = new VelkaroButton(localizedText(u"cancel", u"Cancel"_s), answer(false));
    cancel->setObjectName(u"questionCancel"_s);
    cancel->setSecondary(true);
    cancel->setButtonWidth(VelkaroButton::fullWidth);
    auto *yes = new VelkaroButton(confirm, answer(true));
    yes->setObjectName(u"questionConfirm"_s);
    yes->setBackgroundColor(confirmColour);
    yes->setForegroundColor(Qt::white);
    yes->setButtonWidth(VelkaroButton::fullWidth);
    buttons->addWidget(cancel, 1);
    buttons->addWidget(yes, 1);
    column->addLayout(buttons);
    column->addSpacing(16);
    SheetOptions options;
    options.useRootNavigator = true;
    return VelkaroBottomSheet::show(&page, content, options);
}

void showAddPaymentMethodModal(RavevidiAccountPage &page, bool hasBankMethod)
{
    // One add sheet at a time: a second opening brings the open one forward.
    SingleFlight &money = page.state()->_moneyActions;
    if (SingleFlightSheets::focusOpen(money, RavevidiAccountPageState::paymentMethodSaveKey))
        return;
    // Hidden only after the early return above, so an opening that just brings the sheet forward
    // leaves no extra hide() without its show().
    NavigationVisibility::hide();
    SheetOptions options;
    // Nine tenths of the window's height, so a window 1000 high allows a sheet of 900; 800 is the
    // fallback without a window.
    options.maxHeight = page.window() ? page.window()->height() * 0.9 : 800;
    RouteFuture closed = SingleFlightSheets::show(money, RavevidiAccountPageState::paymentMethodSaveKey, &page,
                                                  new AddPaymentMethodSheet(page, hasBankMethod), options);
    // The continuation is tied to the application object and not to the page, so the navigation
    // comes back even when the page is destroyed before the sheet closes.
    closed.then(QCoreApplication::instance(), [](const QVariant &) { NavigationVisibility::show(); });
}

// Loads the saved methods first, because whether a bank method is among them decides if the sheet
// offers the ACH/SEPA selector.
QCoro::Task<void> checkAndShowAddPaymentMethod(RavevidiAccountPage &page)
{
    // The page is a plain reference and may be destroyed while the load is awaited, so it is used
    // again only after this pointer has been tested.
    QPointer<RavevidiAccountPage> self(&page);
    const QList<PaymentMethodRecord> methods = co_await SavedPaymentMethods::load(*page.state());
    if (!self)
        co_return;
    showAddPaymentMethodModal(*self, SavedPaymentMethods::hasBankMethod(methods));
}

// The method is taken by value, so the coroutine keeps its own copy across the waits for the
// answer and the removal.
QCoro::Task<void> deletePaymentMethod(RavevidiAccountPage &page, PaymentMethodRecord method)
{
    QPointer<RavevidiAccountPage> self(&page);
    const SavedPaymentMethods::DeleteTexts texts = SavedPaymentMethods::deleteTexts(method);
    NavigationVisibility::hide();
    const QColor red(0xFF, 0x3B, 0x30);
    const RouteFuture question = ask(page, VelkaroIcons::deleteIcon, red, texts.title, QStringList{texts.body}, texts.confirm, red);
    const QVariant confirmed = co_await question;
    // Runs before the page is tested, so the navigation returns whether or not the page outlived
    // the question.
    NavigationVisibility::show();
    if (!self)
        co_return;
    // Cancel gives false, and a result without a value does not equal true either, so nothing is
    // deleted without the confirm button.
    if (confirmed == QVariant(true)) {
        const SavedPaymentMethods::DeleteOutcome outcome = co_await SavedPaymentMethods::remove(*page.state(), method);
        if (!self)
            co_return;
        if (outcome.ok)
            TopNotification::success(self, outcome.message);
        else
            TopNotification::error(self, outcome.message);
    }
    // Reached after a cancel, a success and a failure alike, as long as the page still exists: the
    // payment settings open again in each case.
    co_await PaymentSettings::open(*self);
}

} // namespace PaymentMethodViews
