/*
 * Builds the sheet where a driver enters a US or SEPA bank account, and carries the entry through
 * a password check to the page's payout account. A StripePaymentModalState holds the form: each
 * editable field writes into it, and its signals come back to redraw the form, fill in detected
 * values, show notices or close the sheet. The connect button opens a second sheet for the
 * password. Once that is confirmed, the coroutine waits briefly, closes the password sheet and
 * asks the state to save. The fields and the connect button must exist before the state first
 * reports a change.
 */
#include "modules/rovento/pages/driver_bank_account_sheet.h"

#include "modules/ravevidi/account/account_rows.h"
#include "modules/ravevidi/orders/order_sections.h"
#include "modules/rovento/account/account_page_state.h"
#include "modules/rovento/earnings/driver_earnings.h"
#include "modules/rovento/pages/driver_earnings_icons.h"
#include "modules/rovento/pages/rovento_account_page.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/payment_input_formatters.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_divider.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_section_header.h"
#include "shared/widgets/velkaro_slider.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Passes no colour of its own, so the labels of this sheet differ only in size, weight and
// opacity.
VelkaroText *bankLabel(const QString &content, qreal size, int weight, qreal opacity = 1)
{
    return OrderSections::text(content, size, weight, std::nullopt, opacity);
}

// A row of the payout schedule card: an icon over two lines.
QWidget *bankInfoRow(VelkaroIcon icon, const QColor &colour, const QString &title, const QString &line)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    auto *glyph = new VelkaroIconView(icon, 22);
    glyph->setColor(colour);
    // Aligned to the top so the icon stays beside the title when the second line wraps over
    // several lines.
    layout->addWidget(glyph, 0, Qt::AlignTop);
    auto *words = new QVBoxLayout;
    words->addWidget(bankLabel(title, 14, 600));
    VelkaroText *second = bankLabel(line, 12, 400, 0.6);
    second->setWordWrap(true);
    words->addWidget(second);
    // The stretch gives the words all the width the icon leaves, which is what the second line
    // wraps to.
    layout->addLayout(words, 1);
    return row;
}

// The account identity the password is checked for: the one the driver signed in with.
QString bankPasswordAccount(const RoventoAccountPageState *state)
{
    // Without a page state or loaded user data the identity is an empty string, and the sheet can
    // still be built.
    if (!state || !state->_userData)
        return {};
    // The email is listed ahead of the username; when neither gives a text the result is again
    // empty.
    return state->_userData->firstText({u"email", u"username"}).value_or(QString());
}

// Runs from the press of the confirm button to the start of the save. The parameters are guarded
// pointers taken by value, so the coroutine keeps its own copies across the wait and can tell when
// a sheet or field has been destroyed meanwhile.
QCoro::Task<void> bankConfirmPressed(QPointer<QWidget> sheet, QPointer<StripePaymentModalState> state,
                                     QPointer<VelkaroTextField> password, QPointer<QWidget> content)
{
    if (!state || !password)
        co_return;
    // The text is taken before the wait, because the field may no longer exist when the check
    // returns.
    QString typed = password->text();
    const bool confirmed = co_await state->confirmPassword(typed);
    typed.fill(u'\0');
    // A failed check leaves the password sheet open with its text in place, so the driver can
    // correct it and press again.
    if (!confirmed)
        co_return;
    // Checked a second time because the password sheet can have gone while the check ran.
    if (password)
        password->setText(QString());
    // The pause lets the password sheet leave before the bank sheet changes.
    QTimer::singleShot(Platform::clock().scaled(500ms), state, [state, sheet, content] {
        // The state is also the timer's context object, so its destruction cancels the call. This
        // test covers the bank sheet too: if it has gone during the pause, nothing is saved.
        if (!sheet || !state)
            return;
        // The password sheet stays up through the pause and is closed here, ahead of the save. If
        // it has already gone, the save still follows.
        if (content)
            VelkaroBottomSheet::close(content);
        state->_savePaymentInfo();
    });
}

} // namespace

// Builds both forms from the state's stored values and ends with showForm(). The signals are
// connected before the widgets are made, and showForm() and syncFilled() use the field pointers
// without testing them, so nothing in this constructor may make the state emit `changed` or
// `fieldsFilled` before the last widget is assigned.
DriverBankAccountSheet::DriverBankAccountSheet(RoventoAccountPage &page, QWidget *parent)
    : AppView(parent), m_page(&page)
{
    setObjectName(u"driverBankAccountSheet"_s);
    RoventoAccountPageState *pageState = page.state();
    std::optional<QJsonObject> stored;
    // Only a JSON object counts as a stored account. A missing or differently typed `paymentInfo`
    // leaves `stored` empty, and the state is created without one.
    if (pageState && pageState->_userData && pageState->_userData->value(u"paymentInfo").isObject())
        stored = pageState->_userData->map(u"paymentInfo");
    // Guarded, because the callback below is kept by the bank state and could otherwise reach a
    // page state that has been destroyed; in that case the account is dropped.
    QPointer<RoventoAccountPageState> target(pageState);
    m_state = new StripePaymentModalState(stored, bankPasswordAccount(pageState),
                                          [target](const QJsonObject &account) {
                                              if (target)
                                                  target->part<DriverPayoutAccount>().saveFromSheet(account);
                                          },
                                          this);
    connect(m_state, &StripePaymentModalState::notice, this, [this](NotificationType type, const QString &message) {
        TopNotification::show(this, message, type);
    });
    // Two levels of redraw: `changed` refreshes the whole form, while `fieldsFilled` only copies
    // the bank name and BIC back into their fields.
    connect(m_state, &StripePaymentModalState::changed, this, &DriverBankAccountSheet::showForm);
    connect(m_state, &StripePaymentModalState::fieldsFilled, this, &DriverBankAccountSheet::syncFilled);
    // The sheet closes on the state's `saved` signal, not on the button press, so it stays open
    // while a save is running.
    connect(m_state, &StripePaymentModalState::saved, this, [this] { VelkaroBottomSheet::close(this); });

    // The starting texts of the fields are read from this form; later edits travel the other way,
    // through the callbacks.
    const EarningsRules::BankForm &form = m_state->form();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 8, 24, 16);
    outer->setSpacing(12);
    auto *header = new QHBoxLayout;
    auto *badge = new VelkaroIconView(VelkaroIcons::creditCard, 26);
    header->addWidget(badge);
    auto *titles = new QVBoxLayout;
    titles->addWidget(bankLabel(localizedText(u"bankAccountSetup", u"Bank Account Setup"_s), 18, 700));
    titles->addWidget(bankLabel(localizedText(u"automaticPayouts", u"Automatic Payouts"_s), 12, 400, 0.6));
    header->addLayout(titles, 1);
    auto *pill = new VelkaroCard(OrderSections::text(u"🔒 Stripe"_s, 11, 700, QColor(Qt::white)));
    pill->setColor(AccentColors::systemGreen);
    header->addWidget(pill);
    outer->addLayout(header);

    // Index 0 is the US form and index 1 the SEPA form, both for the starting position and in the
    // callback.
    auto *system = new VelkaroSlider({u"🇺🇸  USA"_s, u"🇪🇺  SEPA"_s}, form.us ? 0 : 1,
                                     [this](int index) { m_state->setUsAccount(index == 0); });
    system->setObjectName(u"bankSystemSlider"_s);
    outer->addWidget(system);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new VelkaroSectionHeader(localizedText(u"accountHolderName", u"Account Holder Name"_s)));
    // The holder's name sits outside the two forms, so it stays visible whichever system is
    // chosen. field() returns the input, and its parent is the box with the label, which is what
    // goes into the column.
    m_holder = field(localizedText(u"accountHolderName", u"Account Holder Name"_s),
                     localizedText(u"fullNameOnAccount", u"Full name on the account"_s), form.holder, u"bankHolder"_s,
                     [this](const QString &text) { m_state->setHolder(text); });
    column->addWidget(m_holder->parentWidget());

    // Both forms are built at once and showForm() switches their visibility, so the fields of the
    // hidden form keep their text when the driver changes system and back.
    m_usForm = new QWidget;
    auto *us = new QVBoxLayout(m_usForm);
    us->setContentsMargins(0, 0, 0, 0);
    us->setSpacing(12);
    // This starting text is given to the US field only for a US account, but the closing
    // showForm() then puts the state's one bank name into both bank name fields.
    m_bankName = field(localizedText(u"bankName", u"Bank Name"_s), u"Chase, Wells Fargo…"_s, form.us ? form.bankName : QString(),
                       u"bankName"_s, [this](const QString &text) { m_state->setBankName(text); });
    us->addWidget(m_bankName->parentWidget());
    auto *typeBox = new QWidget;
    auto *typeColumn = new QVBoxLayout(typeBox);
    typeColumn->setContentsMargins(0, 0, 0, 0);
    typeColumn->addWidget(bankLabel(localizedText(u"accountType", u"Account Type"_s), 13, 600));
    auto *typeRow = new QWidget;
    auto *typeLine = new QHBoxLayout(typeRow);
    // Created empty; showForm() sets the text from the state, here and after a choice in the
    // selector.
    m_accountType = bankLabel(QString(), 15, 500);
    m_accountType->setObjectName(u"bankAccountTypeValue"_s);
    typeLine->addWidget(m_accountType, 1);
    typeLine->addWidget(new VelkaroIconView(VelkaroIcon{0xe5cf}, 20));
    auto *typeTap = new VelkaroTap(new VelkaroCard(typeRow));
    typeTap->setObjectName(u"bankAccountTypeRow"_s);
    typeTap->setOnTap([this] { _showAccountTypeSelector(); });
    typeColumn->addWidget(typeTap);
    us->addWidget(typeBox);
    // A numeric field whose formatter reports the digits to the state rather than to another
    // field. A bank name that the state fills in as a result reaches the screen through
    // syncFilled().
    m_routing = field(localizedText(u"routingNumber", u"Routing Number"_s), u"9-digit routing number"_s, form.routingNumber,
                      u"bankRouting"_s, [this](const QString &text) { m_state->setRoutingNumber(text); }, true, false,
                      {std::make_shared<RoutingNumberInputFormatter>(
                          this, [this](const QString &digits) { m_state->routingNumberCompleted(digits); })});
    us->addWidget(m_routing->parentWidget());
    m_account = field(localizedText(u"accountNumber", u"Account Number"_s),
                      localizedText(u"yourAccountNumber", u"Your account number"_s), form.accountNumber, u"bankAccountNumber"_s,
                      [this](const QString &text) { m_state->setAccountNumber(text); }, true);
    // The number is readable only while it is being edited and is masked otherwise. The line edit
    // is tested first because the field hands it out as a pointer.
    if (QLineEdit *line = m_account->lineEdit())
        line->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    us->addWidget(m_account->parentWidget());
    column->addWidget(m_usForm);

    m_sepaForm = new QWidget;
    auto *sepa = new QVBoxLayout(m_sepaForm);
    sepa->setContentsMargins(0, 0, 0, 0);
    sepa->setSpacing(12);
    // Read-only and without a callback: the driver cannot type here, and the text changes only
    // through syncFilled(), for example after the IBAN's bank has been detected.
    m_sepaBankName = field(localizedText(u"bankName", u"Bank Name"_s),
                           localizedText(u"eGDeutscheBankSparkasse", u"E G Deutsche Bank Sparkasse"_s),
                           form.us ? QString() : form.bankName, u"bankSepaName"_s, {}, false, true);
    sepa->addWidget(m_sepaBankName->parentWidget());
    // Not numeric, since an IBAN begins with a two-letter country code. The formatter has two
    // callbacks, one for the bank and one for the BIC, and both go to the state.
    m_iban = field(localizedText(u"iban", u"IBAN"_s), u"DE89 3704 0044 0532 0130 00"_s, form.iban, u"bankIban"_s,
                   [this](const QString &text) { m_state->setIban(text); }, false, false,
                   {std::make_shared<IbanInputFormatter>(
                       this, [this](const QString &bank) { m_state->ibanBankDetected(bank); },
                       [this](const QString &bic) { m_state->ibanBicDetected(bic); })});
    if (QLineEdit *line = m_iban->lineEdit())
        line->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    sepa->addWidget(m_iban->parentWidget());
    // Unlike the SEPA bank name this field stays editable, so the BIC can be typed by hand or
    // replaced by a detected one.
    m_bic = field(localizedText(u"bicSwiftCode", u"BIC/SWIFT Code"_s), u"COBADEFFXXX"_s, form.bic, u"bankBic"_s,
                  [this](const QString &text) { m_state->setBic(text); });
    sepa->addWidget(m_bic->parentWidget());
    column->addWidget(m_sepaForm);

    column->addWidget(new VelkaroSectionHeader(localizedText(u"payoutSchedule", u"Payout Schedule"_s)));
    auto *info = new QWidget;
    auto *infoRows = new QVBoxLayout(info);
    infoRows->addWidget(bankInfoRow(DriverEarningsIcons::shield, AccentColors::systemGreen,
                                    localizedText(u"bankLevelSecurity", u"Bank-Level Security"_s),
                                    localizedText(u"poweredByStripe", u"Powered by Stripe • Your data is encrypted and secure"_s)));
    infoRows->addWidget(new VelkaroDivider);
    infoRows->addWidget(bankInfoRow(VelkaroIcons::calendarToday, AccentColors::systemBlue,
                                    localizedText(u"payoutSchedule", u"Payout Schedule"_s),
                                    localizedText(u"monthlyPayoutsAtEndOfMonth", u"Monthly payouts at the end of each month"_s)));
    infoRows->addWidget(new VelkaroDivider);
    infoRows->addWidget(bankInfoRow(DriverEarningsIcons::arrowForward, AccentColors::systemOrange,
                                    localizedText(u"Instant Earnings", u"Instant Earnings"_s),
                                    localizedText(u"earningsExplanation",
                                                  u"When you deliver products, earnings are accumulated and automatically transferred to your bank account at the end of each month"_s)));
    column->addWidget(new VelkaroCard(info));
    // Takes up the spare height, so the rows stay together at the top when the sheet is taller
    // than its content.
    column->addStretch();

    auto *scroll = new QScrollArea;
    scroll->setWidget(body);
    // The body follows the width of the viewport. Horizontal scrolling is switched off below, so
    // without this a body wider than the sheet would be cut off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Only the body scrolls; the header, the system slider and the connect button are outside it
    // and remain in view.
    outer->addWidget(scroll, 1);
    // The label is empty until showForm() sets it, and showForm() also replaces this handler on
    // each call.
    m_connect = new VelkaroButton(QString(), [this] { _showPasswordConfirmation(); });
    m_connect->setObjectName(u"connectBankAccount"_s);
    m_connect->setButtonWidth(VelkaroButton::fullWidth);
    m_connect->setButtonHeight(48);
    outer->addWidget(m_connect);
    // Has to come last: it touches both forms, the type label, the bank name and BIC fields and
    // the connect button.
    showForm();
}

void DriverBankAccountSheet::open(RoventoAccountPage &page)
{
    SheetOptions options;
    // Lets the sheet grow as tall as the window the page is in.
    options.maxHeight = page.window() ? page.window()->height() : 800;
    VelkaroBottomSheet::show(&page, new DriverBankAccountSheet(page), options);
}

// Makes a label over an input in a box of their own and returns the input. The box has no parent
// yet, so the caller must add `parentWidget()` of the result to a layout; adding the input itself
// would tear it out of its box and lose the label.
VelkaroTextField *DriverBankAccountSheet::field(const QString &label, const QString &hint, const QString &text,
                                                const QString &name, std::function<void(const QString &)> onChanged,
                                                bool numeric, bool readOnly, TextInputFormatters formatters)
{
    // `_buildGroupedField`
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(bankLabel(label, 13, 600));
    VelkaroTextField::Options options;
    options.text = text;
    options.hint = hint;
    options.readOnly = readOnly;
    options.keyboardType = numeric ? VelkaroTextField::KeyboardType::Number : VelkaroTextField::KeyboardType::Text;
    options.inputFormatters = std::move(formatters);
    options.onChanged = std::move(onChanged);
    auto *input = new VelkaroTextField(options, box);
    input->setObjectName(name);
    layout->addWidget(input);
    return input;
}

// Brings the widgets in line with the state and keeps nothing of its own, so it can run after any
// change and in any number.
void DriverBankAccountSheet::showForm()
{
    const bool us = m_state->_isUSAccount();
    m_usForm->setVisible(us);
    m_sepaForm->setVisible(!us);
    // One bank name for both forms, as the driver or a detection left it.
    syncFilled();
    // Only "checking" is compared; every other value, an empty one included, is shown as savings.
    m_accountType->setText(m_state->form().accountType == "checking"_L1
                               ? localizedText(u"checkingAccount", u"Checking Account"_s)
                               : localizedText(u"savingsAccount", u"Savings Account"_s));
    const bool saving = m_state->_isSaving();
    m_connect->setLabel(saving ? localizedText(u"connectingLabel", u"Connecting..."_s)
                               : localizedText(u"connectBankAccount", u"Connect Bank Account"_s));
    // While a save is running the button gets an empty handler, so a second press cannot open
    // another password sheet. The next call after the save puts the handler back.
    m_connect->setOnPressed(saving ? std::function<void()>() : std::function<void()>([this] { _showPasswordConfirmation(); }));
}

// Writes back only the values a detection can supply. The holder, routing number, account number
// and IBAN are never overwritten from here, so what the driver typed in them stays as it was.
void DriverBankAccountSheet::syncFilled()
{
    // Both bank name fields show the one name; the BIC its own.
    const EarningsRules::BankForm &form = m_state->form();
    // Equal text is left alone. Setting it again while the driver is typing in that field would
    // move the cursor to the end of the line.
    for (VelkaroTextField *input : {m_bankName, m_sepaBankName})
        if (input->text() != form.bankName)
            input->setText(form.bankName);
    if (m_bic->text() != form.bic)
        m_bic->setText(form.bic);
}

// Offers the two account types and writes the choice to the state; the row on the bank sheet then
// follows through showForm(), not from here.
void DriverBankAccountSheet::_showAccountTypeSelector()
{
    QVBoxLayout *column = nullptr;
    QWidget *content = AccountRows::titledSheetColumn(u"bankAccountTypeSheet"_s, VelkaroIcons::creditCard,
                                                      localizedText(u"accountType", u"Account Type"_s), &column);
    // The option buttons hold the state through a guarded pointer, because they sit in another
    // sheet and may be pressed after the state has gone.
    QPointer<StripePaymentModalState> state = m_state;
    // Captures by reference, which is fine because it is only called within this method. The
    // button's own handler outlives the method and therefore captures by value.
    const auto option = [&](const QString &value, const QString &label) {
        // `_buildAccountTypeOption`
        const bool chosen = m_state->form().accountType == value;
        // The current type is marked twice, by the tick and by being the only button not styled as
        // secondary.
        auto *button = new VelkaroButton(chosen ? u"✓ "_s + label : label, [content, state, value] {
            if (state)
                state->setAccountType(value);
            VelkaroBottomSheet::close(content);
        });
        button->setObjectName(u"accountTypeOption_"_s + value);
        button->setSecondary(!chosen);
        button->setButtonWidth(VelkaroButton::fullWidth);
        button->setButtonHeight(48);
        column->addWidget(button);
    };
    option(u"checking"_s, localizedText(u"checkingAccount", u"Checking Account"_s));
    option(u"savings"_s, localizedText(u"savingsAccount", u"Savings Account"_s));
    auto *cancel = new VelkaroButton(localizedText(u"cancel", u"Cancel"_s), [content] { VelkaroBottomSheet::close(content); });
    cancel->setSecondary(true);
    cancel->setButtonWidth(VelkaroButton::fullWidth);
    column->addWidget(cancel);
    column->addSpacing(16);
    VelkaroBottomSheet::show(this, content);
}

// Opens the password sheet over the bank sheet and wires its confirm button to
// bankConfirmPressed(). Nothing is saved from this method itself.
void DriverBankAccountSheet::_showPasswordConfirmation()
{
    QVBoxLayout *column = nullptr;
    QWidget *content = AccountRows::titledSheetColumn(u"bankPasswordSheet"_s, VelkaroIcons::lock,
                                                      localizedText(u"confirmPassword", u"Confirm Password"_s), &column);
    VelkaroText *line = bankLabel(localizedText(u"pleaseEnterPasswordToConnectBank",
                                                u"Please enter your password to connect your bank account"_s),
                                  14, 400, 0.7);
    line->setAlignment(Qt::AlignHCenter);
    line->setWordWrap(true);
    column->addWidget(line);
    VelkaroTextField::Options options;
    options.hint = localizedText(u"enterPassword", u"Enter your password"_s);
    options.prefixIcon = VelkaroIcons::lock;
    options.isPassword = true;
    options.obscureText = true;
    auto *password = new VelkaroTextField(options);
    password->setObjectName(u"bankPassword"_s);
    column->addWidget(password);
    // Created without a handler, which is set further down once guarded pointers to both sheets,
    // the state and the field are at hand.
    auto *confirm = new VelkaroButton(localizedText(u"confirmPassword", u"Confirm Password"_s));
    confirm->setObjectName(u"bankConfirmPassword"_s);
    confirm->setButtonWidth(VelkaroButton::fullWidth);
    confirm->setButtonHeight(48);
    auto *cancel = new VelkaroButton(localizedText(u"cancel", u"Cancel"_s), [content] { VelkaroBottomSheet::close(content); });
    cancel->setObjectName(u"bankCancelPassword"_s);
    cancel->setSecondary(true);
    cancel->setButtonWidth(VelkaroButton::fullWidth);
    cancel->setButtonHeight(48);
    QPointer<QWidget> sheet(this);
    QPointer<StripePaymentModalState> state = m_state;
    QPointer<VelkaroTextField> typed(password);
    QPointer<QWidget> passwordSheet(content);
    // The task is started and not awaited. The captured pointers are copied into the coroutine's
    // parameters, so it can carry on after this handler returns, even if the button is destroyed.
    confirm->setOnPressed([sheet, state, typed, passwordSheet] { bankConfirmPressed(sheet, state, typed, passwordSheet); });
    // While the check runs neither button takes a press.
    connect(m_state, &StripePaymentModalState::changed, confirm, [confirm, cancel, state] {
        // The confirm button is the connection's context, so the connection ends with the password
        // sheet, and reopening the sheet does not leave handlers behind that refer to old buttons.
        const bool busy = state && state->isConfirmingPassword();
        confirm->setLoading(busy);
        cancel->setEnabled(!busy);
    });
    column->addWidget(confirm);
    column->addWidget(cancel);
    column->addSpacing(16);
    SheetOptions sheetOptions;
    // With dismissal switched off, the sheet is left by Cancel or by a confirmed password, and
    // Cancel is disabled while the check runs.
    sheetOptions.isDismissible = false;
    VelkaroBottomSheet::show(this, content, sheetOptions);
}
