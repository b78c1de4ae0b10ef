/*
 * Turns typed digits or a fixed amount into one top-up request and brings the page's balance up to
 * date from the answer. Edits pass through the formatter, which writes the amount straight into
 * the state; payNow() later parses that text, joins it with the chosen method and posts both. The
 * view follows through changed() and reads the public fields. The coroutines can outlive the state
 * or the page, so both are held by guarded pointers and checked again after waiting.
 */
#include "modules/ravevidi/payments/wallet_top_up_state.h"

#include "core/json/json_fields.h"
#include "modules/ravevidi/account/ravevidi_account_page_state.h"
#include "modules/ravevidi/payments/saved_payment_methods.h"
#include "modules/ravevidi/payments/wallet.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/services/backend_api.h"
#include "utils/number_formatters.h"

using namespace Qt::Literals::StringLiterals;

// Wraps the cents formatter with the special case of a fixed amount. The field may keep the
// formatter longer than the state lives, hence the guarded pointer; without a state, edits pass
// through unchanged.
class TopUpAmountFormatter final : public TextInputFormatter {
public:
    explicit TopUpAmountFormatter(WalletTopUpState &state) : m_state(&state), m_cents(AppSettings::instance()) {}

    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue, const TextEditingValue &newValue) override
    {
        if (!m_state)
            return newValue;
        TextEditingValue before = oldValue;
        TextEditingValue after = newValue;
        // The first edit after a fixed amount starts a new amount from what was typed.
        if (!m_state->m_presetText.isEmpty() && oldValue.text == m_state->m_presetText && newValue.text != oldValue.text) {
            QString typed;
            if (newValue.text.size() > oldValue.text.size()) {
                // Finds what was inserted from the growth in length and the caret behind it. With
                // "50" in the field, typing 7 at the end gives "507" and caret 3, so start is 3 -
                // 1 = 2 and typed is "7". The clamp keeps odd caret positions inside the text.
                const qsizetype start = std::clamp<qsizetype>(newValue.caret - (newValue.text.size() - oldValue.text.size()),
                                                              0, newValue.text.size());
                typed = newValue.text.mid(start, newValue.text.size() - oldValue.text.size());
            }
            // The old value is emptied too, so that the cents formatter sees a first keystroke and
            // not a replacement. If the edit was a deletion, typed is empty and the field starts
            // over blank.
            before = {};
            after = {typed, typed.size()};
        }
        // Lets the whole number written by choosePreset() stand; formatted as cents, "50" would
        // shrink to half a dollar.
        if (newValue.text == m_state->m_presetText)
            return newValue;
        TextEditingValue shown = m_cents.formatEditUpdate(before, after);
        // From here on the amount is a typed one, so the next digit extends it instead of starting
        // again.
        m_state->m_presetText.clear();
        m_state->amountText = shown.text;
        return shown;
    }

private:
    QPointer<WalletTopUpState> m_state;
    GermanNumberFormatter m_cents;
};

WalletTopUpState::WalletTopUpState(RavevidiAccountPageState &page, QObject *parent) : QObject(parent), m_page(&page)
{
    loadMethods();
}

QString WalletTopUpState::presetLabel(int amount)
{
    return u"$"_s + formatNumberUS(0, amount);
}

QString WalletTopUpState::usd(double amount)
{
    return u"$"_s + formatNumberUS(2, amount);
}

QCoro::Task<void> WalletTopUpState::loadMethods()
{
    QPointer<WalletTopUpState> self(this);
    if (!m_page)
        co_return;
    const QList<PaymentMethodRecord> methods = co_await SavedPaymentMethods::load(*m_page);
    if (!self)
        co_return;
    savedMethods = methods;
    methodsLoaded = true;
    emit changed();
}

std::shared_ptr<TextInputFormatter> WalletTopUpState::amountFormatter()
{
    return std::make_shared<TopUpAmountFormatter>(*this);
}

void WalletTopUpState::choosePreset(int amount)
{
    // Both fields get the identical string, because the formatter detects an untouched preset by
    // comparing text.
    m_presetText = formatNumberUS(0, amount);
    amountText = m_presetText;
    emit changed();
}

void WalletTopUpState::setAmountText(const QString &text)
{
    if (text == amountText)
        return;
    amountText = text;
    emit changed();
}

std::optional<QString> WalletTopUpState::effectiveMethodId() const
{
    // A tapped tile wins; until then the first saved method stands in. The sheet's highlight and
    // payNow() both ask here, so they cannot disagree.
    if (selectedMethodId)
        return selectedMethodId;
    if (!savedMethods.isEmpty())
        return savedMethods.first().id;
    return std::nullopt;
}

void WalletTopUpState::selectMethod(const QString &id)
{
    selectedMethodId = id;
    emit changed();
}

std::optional<double> WalletTopUpState::amount() const
{
    QString text = amountText;
    text.remove(u' ');
    const double value = GermanNumberFormatter::parseGermanNumber(text);
    // Written as a negation so that NaN is turned down along with zero and negative values.
    if (!(value > 0))
        return std::nullopt;
    return value;
}

QCoro::Task<std::optional<WalletTopUpState::Result>> WalletTopUpState::payNow()
{
    if (isLoading || !m_page)
        co_return std::nullopt;
    // Read before the ticket and before any waiting: an invalid amount never occupies the page's
    // guard, and later typing does not alter the sum already being paid.
    const std::optional<double> value = amount();
    if (!value)
        co_return Result{false, localizedText(u"walletEnterValidAmount", u"Please enter a valid amount"_s)};
    // The page's guard: a second sheet's "Pay" while this one runs sends nothing.
    SingleFlight::Ticket ticket = m_page->_moneyActions.begin(RavevidiAccountPageState::walletTopUpKey);
    if (!ticket)
        co_return std::nullopt;
    QPointer<WalletTopUpState> self(this);
    QPointer<RavevidiAccountPageState> page = m_page;
    isLoading = true;
    emit changed();
    const std::optional<QString> token = co_await page->_getStoredToken();
    // Nothing has been sent yet, so closing the sheet during the token lookup cancels the top-up.
    if (!self || !page)
        co_return std::nullopt;
    // The amount goes out in dollars, not cents: 12.50 in the field is sent as 12.5.
    Json::Ordered body{{u"amount"_s, *value}};
    // The method sent is the one the sheet shows as selected.
    const std::optional<QString> method = effectiveMethodId();
    if (method && !method->isEmpty())
        body.insert(u"payment_method_id"_s, *method);
    const QByteArray post = "POST";
    const QString path = u"/api/wallet/topup-checkout"_s;
    const HttpResponse reply = co_await BackendApi::send(post, path, token, body);
    // Once the request is out, a closed sheet no longer matters, since the wallet may have been
    // credited and the page still needs the new balance.
    if (!page)
        co_return std::nullopt;
    const std::optional<QJsonObject> answer = reply.jsonObject();
    std::optional<Result> result;
    if (!answer) {
        result = Result{false, localizedText(u"error", u"Error"_s) + u": "_s
                                   + (reply.errorText.isEmpty() ? u"the answer is not JSON"_s : reply.errorText)};
    } else if (reply.status == 200 && answer->value("success"_L1) == QJsonValue(true)) {
        // An answer without a balance keeps the one known so far, and one without an amount is
        // taken to have credited what was asked for.
        const double balance = Json::number(*answer, {u"balance"}).value_or(page->_walletBalance);
        const double credited = Json::number(*answer, {u"amount"}).value_or(*value);
        page->_walletBalance = balance;
        // The new balance is announced before the reload, so it shows without waiting for a second
        // answer. After that wait just the local numbers are used, as the page may be gone by
        // then.
        emit page->changed();
        co_await Wallet::load(*page);
        result = Result{true, u"+"_s + usd(credited) + u" aufgeladen · Neuer Saldo: "_s + usd(balance)};
    } else if (reply.status == 402 && answer->value("error"_L1) == "no_payment_method"_L1) {
        result = Result{false, u"Please add a card first (Payment Settings → Cards → Add Card)"_s};
    } else {
        // Takes the most specific text there is: the server's message, then its error code, then a
        // general sentence.
        QString message = answer->value("message"_L1).toString();
        if (message.isEmpty())
            message = answer->value("error"_L1).toString();
        if (message.isEmpty())
            message = localizedText(u"walletCreatePaymentError", u"Failed to create payment"_s);
        result = Result{false, message};
    }
    // The result is returned even without a sheet, so that pay() can still show success on the
    // page.
    if (self) {
        isLoading = false;
        emit changed();
    }
    co_return result;
}
