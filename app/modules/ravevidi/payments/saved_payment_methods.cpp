/*
 * Gathers the merchant's saved payment methods, words their labels and deletes one of them. `load`
 * asks the backend along one path or two and turns to `legacyMethods` when no method comes back,
 * so callers handle one kind of record whatever its source. `remove` sends the deletion, has the
 * page reload the profile and runs `legacyMethods` again to see whether a profile record is really
 * gone. The page may be destroyed while either coroutine waits, so both test a `QPointer` after
 * each wait before they touch `page`.
 */
#include "modules/ravevidi/payments/saved_payment_methods.h"

#include "core/console.h"
#include "core/json/json_fields.h"
#include "modules/ravevidi/account/ravevidi_account_page_state.h"
#include "shared/services/app_localizations.h"
#include "shared/services/backend_api.h"

#include <QPointer>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace SavedPaymentMethods {

namespace {

QString profileText(const QJsonObject *profile, QLatin1StringView key)
{
    return profile ? Json::asText(profile->value(key)).value_or(QString()) : QString();
}

// A blank name counts as missing, but a name that passes is returned untrimmed: "  " as holder
// moves on to `ravevidiName`, and a null profile ends at the localized default.
QString holderOf(const QJsonObject *profile)
{
    const QString holder = profileText(profile, "account_holder_name"_L1);
    if (!holder.trimmed().isEmpty())
        return holder;
    const QString business = profileText(profile, "ravevidiName"_L1);
    if (!business.trimmed().isEmpty())
        return business;
    return localizedText(u"ravevidiAccount", u"Ravevidi Account"_s);
}

QString orDefault(const QString &value, const QString &fallback)
{
    return value.trimmed().isEmpty() ? fallback : value;
}

// A failed exchange: nothing complete arrived, or what arrived is no JSON object.
bool failed(const HttpResponse &reply, QString *why)
{
    if (!reply.errorText.isEmpty()) {
        *why = reply.errorText;
        return true;
    }
    // Only a 200 has to carry a JSON object. A 404 with an HTML body is no failure here, so `load`
    // goes on to its next path; and once this function has returned false, the body of a 200 can
    // be dereferenced.
    if (reply.status == 200 && !reply.jsonObject()) {
        *why = u"the answer is not JSON"_s;
        return true;
    }
    return false;
}

} // namespace

QString lastFourOf(const QString &number)
{
    // Strictly more than four: "12345" gives "2345", while "1234" gives nothing, because its last
    // four characters would be the entire number.
    return number.size() > 4 ? number.right(4) : QString();
}

QList<PaymentMethodRecord> legacyMethods(const QJsonObject *profile)
{
    PaymentMethodRecord method;
    method.accountHolderName = holderOf(profile);
    if (profileText(profile, "payment_system"_L1) == "USA"_L1) {
        const QString routing = profileText(profile, "routing_number"_L1);
        const QString account = profileText(profile, "account_number"_L1);
        // A "USA" profile that lacks either number ends here; a stored `iban` is not tried in its
        // place.
        if (routing.trimmed().isEmpty() || account.trimmed().isEmpty())
            return {};
        method.id = u"legacy_ach"_s;
        method.type = u"us_bank_account"_s;
        method.kind = PaymentMethodRecord::Kind::usBankAccount;
        method.bankName = orDefault(profileText(profile, "bank_name"_L1),
                                    localizedText(u"usBankAccount", u"US Bank Account"_s));
        method.routingNumber = routing;
        method.accountNumber = account;
        method.last4 = lastFourOf(account);
        return {method};
    }
    const QString iban = profileText(profile, "iban"_L1);
    if (iban.trimmed().isEmpty())
        return {};
    method.id = u"legacy_sepa"_s;
    method.type = u"sepa_debit"_s;
    method.kind = PaymentMethodRecord::Kind::sepaDebit;
    method.bankName = orDefault(profileText(profile, "bank_name"_L1), localizedText(u"sepaAccount", u"SEPA Account"_s));
    method.iban = iban;
    method.bic = profileText(profile, "bic"_L1);
    method.last4 = lastFourOf(iban);
    return {method};
}

QCoro::Task<QList<PaymentMethodRecord>> load(RavevidiAccountPageState &page)
{
    QPointer<RavevidiAccountPageState> self(&page);
    const std::optional<QString> token = co_await page._getStoredToken();
    if (!self)
        co_return {};
    // Used only up to the next wait. The fallback at the end asks `userMap()` again, since the
    // profile may have been replaced while the requests ran.
    const QJsonObject *profile = page.userMap();
    const QString username = profileText(profile, "username"_L1).trimmed();
    if (token) {
        QStringList paths{u"/api/ravevidi/payment-methods"_s};
        // The name is percent-encoded: "a&b" travels as "a%26b", where a bare "&" would begin
        // another query parameter.
        if (!username.isEmpty())
            paths.append(u"/api/ravevidi/payment-methods?username="_s
                         + QString::fromLatin1(QUrl::toPercentEncoding(username)));
        for (const QString &path : paths) {
            const HttpResponse reply = co_await BackendApi::get(path, token);
            if (!self)
                co_return {};
            QString why;
            // A failed exchange tells nothing about what the backend holds, so the profile's
            // record is not offered in its place.
            if (failed(reply, &why)) {
                consoleLine(u"Error loading payment methods: "_s + why);
                co_return {};
            }
            // Another status and, below, an empty list both lead to the next path, and after the
            // last one to the profile.
            if (reply.status != 200)
                continue;
            QList<PaymentMethodRecord> methods = PaymentMethodRecord::savedListOf(*reply.jsonObject());
            if (!methods.isEmpty())
                co_return methods;
        }
    }
    co_return legacyMethods(page.userMap());
}

QString bankBadge(const PaymentMethodRecord &method)
{
    return method.isSepa() ? u"SEPA"_s : u"ACH"_s;
}

QString maskedBankNumber(const PaymentMethodRecord &method)
{
    const QString dots = u"•••• "_s;
    if (!method.last4.isEmpty())
        return dots + method.last4;
    // Spaces go first, so that they don't take up any of the four places: "AB12 3456 7" ends in
    // "4567", not in "56 7".
    const QString number = method.isSepa() ? QString(method.iban).remove(u' ') : method.accountNumber;
    if (number.size() > 4)
        return dots + number.right(4);
    // Four characters or fewer: a short IBAN is shown as it is, a short account number only as
    // "****".
    return dots + (method.isSepa() ? number : u"****"_s);
}

QString bankDisplayName(const PaymentMethodRecord &method)
{
    const QString name = method.bankName.trimmed();
    if (!name.isEmpty())
        return name.toUpper();
    return method.isSepa() ? u"SEPA BANK"_s : u"US BANK"_s;
}

QList<PaymentMethodRecord> bankAccounts(const QList<PaymentMethodRecord> &methods)
{
    QList<PaymentMethodRecord> found;
    for (const PaymentMethodRecord &method : methods)
        if (method.isBankAccount())
            found.append(method);
    return found;
}

QList<PaymentMethodRecord> cards(const QList<PaymentMethodRecord> &methods)
{
    QList<PaymentMethodRecord> found;
    for (const PaymentMethodRecord &method : methods)
        if (method.isCard())
            found.append(method);
    return found;
}

bool hasBankMethod(const QList<PaymentMethodRecord> &methods)
{
    return std::any_of(methods.begin(), methods.end(),
                       [](const PaymentMethodRecord &method) { return method.countsAsBankMethod(); });
}

DeleteTexts deleteTexts(const PaymentMethodRecord &method)
{
    const QString body = localizedText(u"deleteBankAccountConfirmAlt", u"This action cannot be undone."_s);
    if (method.isCard())
        return {u"Delete Card"_s, body, u"Delete Card"_s};
    return {localizedText(u"deleteBankAccount", u"Delete Bank Account"_s), body,
            localizedText(u"deleteAccount", u"Delete Account"_s)};
}

// Takes the record by value, because it is still read after the waits, when the caller's list may
// have changed. A default outcome (`ok` false, no message) means that the page went away
// meanwhile.
QCoro::Task<DeleteOutcome> remove(RavevidiAccountPageState &page, PaymentMethodRecord method)
{
    QPointer<RavevidiAccountPageState> self(&page);
    const QString path = u"/api/stripe/bank-account/"_s + Http::segment(method.id);
    const QByteArray deleteMethod = "DELETE";
    const std::optional<QString> token = co_await page._getStoredToken();
    if (!self)
        co_return {};
    const HttpResponse reply = co_await BackendApi::send(deleteMethod, path, token);
    if (!self)
        co_return {};
    QString failure;
    if (!reply.errorText.isEmpty())
        failure = reply.errorText;
    else if (reply.status != 200 && reply.status != 204)
        failure = u"Failed to delete from Stripe: "_s + QString::number(reply.status);
    if (failure.isEmpty()) {
        co_await page._loadUserData();
        if (!self)
            co_return {};
        // An older profile record lives in the profile: it is gone only when the profile says so.
        if (method.isLegacy()) {
            // `legacyMethods` gives at most one record, so `first()` is enough. The ids are
            // compared because another record may have taken its place: after "legacy_ach" is
            // deleted, an IBAN that now yields "legacy_sepa" still counts as a successful
            // deletion.
            const QList<PaymentMethodRecord> left = legacyMethods(page.userMap());
            if (!left.isEmpty() && left.first().id == method.id)
                failure = u"The bank details are still stored in your profile"_s;
        }
    }
    if (!failure.isEmpty()) {
        consoleLine(u"❌ Error deleting payment method: "_s + failure);
        co_return DeleteOutcome{false, localizedText(u"errorDeletingBankAccount", u"Error deleting bank account"_s)
                                           + u": "_s + failure};
    }
    const QString done = method.isCard()
                             ? u"Card deleted successfully!"_s
                             : localizedText(u"bankAccountDeletedSuccessfully", u"Bank account deleted successfully!"_s);
    co_return DeleteOutcome{true, done};
}

} // namespace SavedPaymentMethods
