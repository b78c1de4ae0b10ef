/*
 * Turns what was typed into the add sheet into a card or bank request and saves it through the
 * backend, reporting by banners on the page. `check` yields either a request or the text of the
 * first failed check, and `save` takes such a request through the Stripe call, the verification
 * update and the two reloads, in that order. The steps are coroutines on a page that may be
 * deleted while they wait, so each keeps a `QPointer` and tests it after every `co_await` before
 * touching the page again. A failed Stripe call ends the save, whereas a failed verification
 * update is only logged.
 */
#include "modules/ravevidi/payments/payment_method_save.h"

#include "config/api_config.h"
#include "core/console.h"
#include "core/json/json_fields.h"
#include "deploy_settings.h"
#include "modules/ravevidi/account/ravevidi_account_page_state.h"
#include "shared/services/app_localizations.h"
#include "shared/services/backend_api.h"

#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace PaymentMethodSave {

namespace {

// Takes its argument by value and edits that copy, so the entry itself stays as typed. Spaces
// inside go too: "1234 5678" becomes "12345678".
QString withoutSpaces(QString text)
{
    return text.remove(u' ');
}

QString textKey(QStringView key, const QString &english)
{
    return localizedText(key, english);
}

// A month or year part: ASCII digits only (an explicit sign or blank is no number here).
std::optional<int> integerOf(const QString &text)
{
    // Six digits at most keep the value within `int`, so `toInt` can't overflow. The limit also
    // covers the "20" put before a year, which leaves four digits for the typed part.
    if (text.isEmpty() || text.size() > 6)
        return std::nullopt;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    return text.toInt();
}

// Expects entries that `check` has already trimmed. The variant holds the request on success and a
// banner text otherwise, and the first failing test decides which text.
std::variant<PaymentRequest, QString> checkCard(const QString &number, const QString &expiry, const QString &cvc,
                                                const QString &holder)
{
    if (number.isEmpty())
        return u"Card number is required"_s;
    if (expiry.isEmpty())
        return u"Expiry date is required"_s;
    if (cvc.isEmpty())
        return u"CVC is required"_s;
    if (holder.isEmpty())
        return u"Cardholder name is required"_s;
    // "08/27" gives two parts, while "0827" gives one and "08/27/" gives three, so both of those
    // get the format banner.
    const QStringList parts = expiry.split(u'/');
    if (parts.size() != 2)
        return u"Invalid expiry date format. Use MM/YY"_s;
    const std::optional<int> month = integerOf(parts[0]);
    // The typed part is tested alone before "20" goes in front of it. Without that, "08/" would
    // pass as the year 20, since an empty part would leave just the prefix. With "08/27" the month
    // is 8 and the year 2027.
    const std::optional<int> year = integerOf(parts[1]).has_value() ? integerOf(u"20"_s + parts[1]) : std::nullopt;
    if (!month || !year || *month < 1 || *month > 12)
        return u"Invalid expiry date"_s;
    // Month and year go out as JSON numbers, but the card number and CVC stay strings so that
    // leading zeros survive, as in a CVC of "012".
    return PaymentRequest{QJsonObject{{u"type"_s, u"card"_s},
                                      {u"card_number"_s, number},
                                      {u"exp_month"_s, *month},
                                      {u"exp_year"_s, *year},
                                      {u"cvc"_s, cvc},
                                      {u"cardholder_name"_s, holder}}};
}

// Builds the routing-number form when `usa` is set and the IBAN form otherwise. The fields of the
// form not chosen are ignored, even when filled in.
std::variant<PaymentRequest, QString> checkBank(const PaymentEntries &entries, bool usa)
{
    const QString holder = entries.accountHolder.trimmed();
    if (holder.isEmpty())
        return textKey(u"accountHolderRequired", u"Account holder name is required"_s);
    if (usa) {
        static const QRegularExpression nonDigits(u"[^0-9]"_s);
        // Drops separators before the length test, so "123-456-789" counts as nine digits. An
        // entry without any digit ends up empty and gets the "required" banner, not the one about
        // nine digits.
        const QString routing = entries.routingNumber.trimmed().remove(nonDigits);
        const QString account = entries.accountNumber.trimmed();
        if (routing.isEmpty())
            return textKey(u"routingNumberRequired", u"Routing number is required"_s);
        if (account.isEmpty())
            return textKey(u"accountNumberRequired", u"Account number is required"_s);
        if (routing.size() != 9)
            return textKey(u"routingNumber9Digits", u"Routing number must be 9 digits"_s);
        return PaymentRequest{QJsonObject{{u"payment_system"_s, u"USA"_s},
                                          {u"account_holder_name"_s, holder},
                                          {u"routing_number"_s, routing},
                                          {u"account_number"_s, account}}};
    }
    // IBANs are often written in groups of four; the spaces must go before the length is measured
    // below.
    const QString iban = withoutSpaces(entries.iban.trimmed());
    const QString bic = entries.bic.trimmed();
    const QString bank = entries.bankName.trimmed();
    if (iban.isEmpty())
        return textKey(u"ibanRequired", u"IBAN is required"_s);
    if (bic.isEmpty())
        return textKey(u"bicRequired", u"BIC/SWIFT code is required"_s);
    if (bank.isEmpty())
        return textKey(u"bankNameRequired", u"Bank name is required"_s);
    // The standard allows at most 34 characters, and the shortest national format has 15. Only the
    // length is tested here, after the tests for missing fields, so an empty IBAN gets its own
    // banner.
    if (iban.size() < 15 || iban.size() > 34)
        return textKey(u"invalidIbanFormat", u"Invalid IBAN format"_s);
    return PaymentRequest{QJsonObject{{u"payment_system"_s, u"SEPA"_s},
                                      {u"account_holder_name"_s, holder},
                                      {u"iban"_s, iban.toUpper()},
                                      {u"bic"_s, bic.toUpper()},
                                      {u"bank_name"_s, bank}}};
}

// A missing profile, a missing key and a blank value all come back as an empty string, so callers
// need just one `isEmpty` test before moving to their next fallback.
QString profileText(const RavevidiAccountPageState &page, QLatin1StringView key)
{
    const QJsonObject *profile = page.userMap();
    return profile ? Json::asText(profile->value(key)).value_or(QString()).trimmed() : QString();
}

// Card and account numbers go out only over a connection nobody else can read.
bool mayCarryPaymentData()
{
    // Only the scheme and authority are handed to the check; any path in the base URL is left out
    // of the comparison.
    const QUrl base(ApiConfig::baseUrl());
    return ApiConfig::isAllowedBackendOrigin(base.scheme() + u"://"_s + base.authority());
}

} // namespace

// One card input is enough to choose the card route, even if the bank fields are filled in too.
// With only a CVC typed, the result is "Card number is required" and the bank entries aren't
// looked at.
std::variant<PaymentRequest, QString> check(const PaymentEntries &entries, bool usa)
{
    const QString number = withoutSpaces(entries.cardNumber.trimmed());
    const QString expiry = entries.expiry.trimmed();
    const QString cvc = entries.cvc.trimmed();
    const QString holder = entries.cardholderName.trimmed();
    // The sheet opens with a name already in this field, so only a different, non-blank name
    // counts as typed. Both sides are trimmed: with "Ann Lee" pre-filled, " Ann Lee " is still
    // untouched, and clearing the field doesn't choose the card route either.
    const bool holderTyped = !holder.isEmpty() && holder != entries.cardholderPrefill.trimmed();
    if (!number.isEmpty() || !expiry.isEmpty() || !cvc.isEmpty() || holderTyped)
        return checkCard(number, expiry, cvc, holder);
    return checkBank(entries, usa);
}

// Lays the request out in a fixed key order: the two common keys first, then those of its kind.
Json::Ordered paymentDataOf(const PaymentRequest &request)
{
    const QJsonObject &fields = request.fields;
    // A card request has neither of these keys, and `QJsonObject::value` returns Undefined for a
    // missing key. The `isString` test turns that into an explicit null, so both keys are in the
    // object for every kind of request.
    Json::Ordered data{{u"account_holder_name"_s, fields.value("account_holder_name"_L1).isString()
                                                      ? fields.value("account_holder_name"_L1)
                                                      : QJsonValue(QJsonValue::Null)},
                       {u"payment_system"_s, fields.value("payment_system"_L1).isString() ? fields.value("payment_system"_L1)
                                                                                          : QJsonValue(QJsonValue::Null)}};
    // The key lists must match what `checkCard` and `checkBank` put into the request; a key added
    // there is not sent until it is listed here as well.
    QList<QLatin1StringView> keys;
    if (request.isCard())
        keys = {"type"_L1, "card_number"_L1, "exp_month"_L1, "exp_year"_L1, "cvc"_L1, "cardholder_name"_L1};
    else if (fields.value("payment_system"_L1) == "USA"_L1)
        keys = {"routing_number"_L1, "account_number"_L1};
    else
        keys = {"iban"_L1, "bic"_L1, "bank_name"_L1};
    for (QLatin1StringView key : keys)
        data.insert(QString(key), fields.value(key));
    return data;
}

// Reports each failure in the result's `error`, except when the page has gone: then the result is
// empty, and the caller must test the page before reading it.
QCoro::Task<StripeResult> createStripeCustomerAndPaymentMethod(RavevidiAccountPageState &page, PaymentRequest request,
                                                               QString email, QString businessName)
{
    QPointer<RavevidiAccountPageState> self(&page);
    consoleLine(u"🔗 Creating the payment method with Stripe"_s);
    const std::optional<QString> token = co_await page._getStoredToken();
    if (!self)
        co_return {};
    if (!token) {
        consoleLine(u"❌ No stored token"_s);
        co_return StripeResult{false, {}, {}, localizedText(u"authenticationRequired", u"Authentication required"_s)};
    }
    // Tested before the payment data is put into a body, so a refusal sends nothing.
    if (!mayCarryPaymentData()) {
        consoleLine(u"❌ Refused: the backend is not reached over HTTPS"_s);
        co_return StripeResult{false, {}, {}, u"Payment details are sent over a secure connection only"_s};
    }
    // The name that stands in for missing contact data: the username, else the user id, else the
    // localized app name. It is never empty unless that last text is, and both fallbacks below
    // build on it.
    QString identity = profileText(page, "username"_L1);
    if (identity.isEmpty())
        identity = profileText(page, "userId"_L1);
    if (identity.isEmpty())
        identity = localizedText(u"ravevidi", u"Ravevidi"_s);
    // The caller's address wins, then the profile's. Failing both, one is made up from the
    // identity: "mia" becomes "mia@" followed by the configured domain.
    email = email.trimmed();
    if (email.isEmpty())
        email = profileText(page, "email"_L1);
    if (email.isEmpty())
        email = identity + u'@' + QString::fromUtf8(deploy::generatedEmailDomain);
    businessName = businessName.trimmed();
    if (businessName.isEmpty())
        businessName = profileText(page, "ravevidiName"_L1);
    if (businessName.isEmpty())
        businessName = identity;

    const Json::Ordered data = paymentDataOf(request);
    // `data` now holds all that is sent, so the request is emptied before the coroutine suspends
    // for the network.
    request = {};
    // Each value goes out under a camelCase and a snake_case key; a change to one has to be made
    // to its twin.
    const Json::Ordered body{{u"customerEmail"_s, email},  {u"ravevidiName"_s, businessName}, {u"paymentData"_s, data},
                             {u"customer_email"_s, email}, {u"ravevidi_name"_s, businessName}, {u"payment_data"_s, data}};
    const QByteArray method = "POST";
    const QString path = u"/api/stripe/create-customer-payment-method"_s;
    const HttpResponse reply = co_await BackendApi::send(method, path, token, body);
    if (!self)
        co_return {};
    // A non-empty `errorText` is handled as a network failure before status or body are looked at.
    if (!reply.errorText.isEmpty()) {
        consoleLine(u"❌ Stripe request failed: "_s + reply.errorText);
        co_return StripeResult{false, {}, {},
                               localizedText(u"networkError", u"Network error. Please check your connection and try again."_s)
                                   + u": "_s + reply.errorText};
    }
    consoleLine(u"📡 Stripe answer: "_s + QString::number(reply.status));
    const std::optional<QJsonObject> answer = reply.jsonObject();
    const QJsonObject fields = answer.value_or(QJsonObject());
    // Needs both status 200 and a JSON boolean `true`; the string "true" or the number 1 counts as
    // a refusal and falls through to the error texts.
    if (reply.status == 200 && fields.value("success"_L1) == QJsonValue(true)) {
        consoleLine(u"✅ Payment method created"_s);
        co_return StripeResult{true, Json::asText(fields.value("customer_id"_L1)).value_or(QString()),
                               Json::asText(fields.value("payment_method_id"_L1)).value_or(QString()), {}};
    }
    // `toString` gives an empty string when the field is missing or no string, which leads on to
    // the next fallback. `message` is consulted only for a status other than 200.
    QString error = fields.value("error"_L1).toString();
    if (reply.status == 200) {
        if (error.isEmpty())
            error = localizedText(u"unknownStripeError", u"Unknown Stripe error"_s);
    } else {
        if (error.isEmpty())
            error = fields.value("message"_L1).toString();
        // The raw body of a failed answer never reaches a banner.
        if (error.isEmpty())
            error = localizedText(u"stripeApiRequestFailed", u"Stripe API request failed"_s);
    }
    consoleLine(u"❌ Stripe refused the payment method: "_s + QString::number(reply.status));
    co_return StripeResult{false, {}, {}, error};
}

// Has no result to return: success shows a banner with the new score, and anything else ends
// quietly, so `save` goes on either way.
QCoro::Task<void> updateVerificationStatus(RavevidiAccountPageState &page, QString verificationType,
                                           QJsonObject verificationData)
{
    QPointer<RavevidiAccountPageState> self(&page);
    const std::optional<QString> token = co_await page._getStoredToken();
    if (!self || !token)
        co_return;
    consoleLine(u"🔗 Updating the verification: "_s + verificationType);
    const Json::Ordered body{{u"verificationType"_s, verificationType}, {u"verificationData"_s, verificationData}};
    const QByteArray method = "POST";
    const QString path = u"/api/ravevidi-groups/update-verification"_s;
    const HttpResponse reply = co_await BackendApi::send(method, path, token, body);
    if (!self)
        co_return;
    const std::optional<QJsonObject> answer = reply.jsonObject();
    if (reply.status == 200 && answer && answer->value("success"_L1) == QJsonValue(true)) {
        const QString score = Json::asText(answer->value("verificationScore"_L1)).value_or(QString());
        consoleLine(u"✅ Verification updated"_s);
        emit page.notice(NotificationType::success, u"Verification updated! New score: "_s + score + u'%');
        co_return;
    }
    consoleLine(u"📋 Verification not updated: "_s
                + (reply.errorText.isEmpty() ? QString::number(reply.status) : reply.errorText));
}

QCoro::Task<void> save(RavevidiAccountPageState &page, PaymentRequest request)
{
    // One save at a time; the next may start once this one has ended, however it ended.
    SingleFlight::Ticket ticket = page._moneyActions.begin(RavevidiAccountPageState::paymentMethodSaveKey);
    // A second save started while one is running ends here without a banner or a request.
    if (!ticket)
        co_return;
    QPointer<RavevidiAccountPageState> self(&page);
    // Read now because `request` is moved into the call below and can't be asked afterwards.
    const bool card = request.isCard();
    emit page.notice(NotificationType::info,
                     localizedText(u"connectingStripe", u"Connecting to Stripe and saving payment details..."_s));
    const QString email = profileText(page, "email"_L1);
    const QString business = profileText(page, "ravevidiName"_L1);
    const StripeResult result = co_await createStripeCustomerAndPaymentMethod(page, std::move(request), email, business);
    if (!self)
        co_return;
    if (!result.success) {
        const QString failed = localizedText(u"stripeIntegrationFailed", u"Stripe integration failed"_s);
        // For a card the banner stays general; for a bank account the reason from the Stripe step
        // is added after a colon.
        emit page.notice(NotificationType::error, card ? failed : failed + u": "_s + result.error);
        co_return;
    }
    const QString verificationType = card ? u"card"_s : u"bank_account"_s;
    const QJsonObject verificationData{{u"stripeCustomerId"_s, result.customerId}};
    co_await updateVerificationStatus(page, verificationType, verificationData);
    if (!self)
        co_return;
    // The profile is reloaded only after the verification update has ended, so the reload can pick
    // up what that changed. The payment-setup status follows once the profile is in.
    co_await page._loadUserData();
    if (!self)
        co_return;
    co_await page._refreshPaymentSetupStatus();
    if (!self)
        co_return;
    emit page.notice(NotificationType::success,
                     localizedText(u"paymentSettingsSaved", u"Payment settings saved to Stripe successfully!"_s));
}

} // namespace PaymentMethodSave
