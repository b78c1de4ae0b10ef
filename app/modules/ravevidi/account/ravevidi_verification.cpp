/*
 * Judges from a JSON user map whether a business has a complete profile and a payment setup, and
 * asks the backend for saved payment methods when the map shows none. Small field tests feed the
 * two requirement checks, statusOf() joins those into one Status, and the score and the verdict
 * are both read from it. check() is the asynchronous path: it decides from the map alone where it
 * can, and otherwise sends up to two requests, one after the other. Nothing is kept between calls.
 */
#include "modules/ravevidi/account/ravevidi_verification.h"

#include "core/console.h"
#include "core/json/json_fields.h"
#include "modules/ravevidi/records/payment_method_record.h"
#include "shared/services/backend_api.h"

#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace RavevidiVerification {

bool isFilled(const QJsonObject &map, QStringView key)
{
    const std::optional<QString> text = Json::asText(map.value(key));
    return text && !text->trimmed().isEmpty();
}

bool isFilledEither(const QJsonObject &map, QStringView first, QStringView second)
{
    // A blank `first` still counts as given: with "ravevidiName" set to "" and "companyName" to
    // "Acme" the result is false, because the second key is not consulted.
    const QJsonValue value = map.value(first);
    return value.isUndefined() || value.isNull() ? isFilled(map, second) : isFilled(map, first);
}

bool hasCompleteRavevidiProfile(const QJsonObject *userData)
{
    if (userData == nullptr)
        return false;
    const QJsonObject &map = *userData;
    return isFilledEither(map, u"ravevidiName", u"companyName") && isFilledEither(map, u"ravevidiEmail", u"email")
        && isFilledEither(map, u"ravevidiPhone", u"phone") && isFilled(map, u"ravevidiAddress");
}

bool hasConnectedPaymentSetup(const QJsonObject *userData)
{
    if (userData == nullptr)
        return false;
    const QJsonObject &map = *userData;
    return isFilledEither(map, u"stripeCustomerId", u"stripe_customer_id")
        || isFilledEither(map, u"stripeAccountId", u"stripe_account_id") || isFilled(map, u"iban")
        || isFilled(map, u"account_number");
}

Status statusOf(const QJsonObject *userData, bool hasSavedPaymentMethod)
{
    if (userData == nullptr)
        return {};
    return {hasCompleteRavevidiProfile(userData), hasSavedPaymentMethod || hasConnectedPaymentSetup(userData)};
}

int calculateVerificationScore(const QJsonObject *userData, bool hasSavedPaymentMethod)
{
    return statusOf(userData, hasSavedPaymentMethod).score();
}

bool isFullyVerified(const QJsonObject *userData, bool hasSavedPaymentMethod)
{
    return statusOf(userData, hasSavedPaymentMethod).fullyVerified();
}

namespace {

QCoro::Task<std::optional<qsizetype>> countSavedMethods(QString pathAndQuery, std::optional<QString> token)
{
    const HttpResponse response = co_await BackendApi::get(pathAndQuery, token);
    // Failures and unreadable replies end as nullopt, while an empty list ends as 0.
    if (response.status != 200) {
        consoleLine(u"💳 Saved payment methods unavailable: "_s
                    + (response.errorText.isEmpty() ? QString::number(response.status) : response.errorText));
        co_return std::nullopt;
    }
    const std::optional<QJsonObject> body = response.jsonObject();
    const auto methods = body ? PaymentMethodRecord::listFromReply(*body) : std::nullopt;
    if (!methods)
        co_return std::nullopt;
    co_return methods->size();
}

} // namespace

QCoro::Task<bool> hasSavedPaymentMethods(std::optional<QString> token, std::optional<QString> username)
{
    if (!token || token->isEmpty())
        co_return false;
    const std::optional<qsizetype> own = co_await countSavedMethods(u"/api/ravevidi/payment-methods"_s, token);
    // A failed request counts as 0 here, so it leads on to the query by username just as an empty
    // list does.
    if (own.value_or(0) > 0)
        co_return true;
    if (!username || username->isEmpty())
        co_return false;
    // Encoding keeps a name such as "a&b" inside its parameter, as "a%26b". The encoded bytes are
    // plain ASCII, so fromLatin1 loses nothing.
    const QString byName = u"/api/ravevidi/payment-methods?username="_s
        + QString::fromLatin1(QUrl::toPercentEncoding(*username));
    const std::optional<qsizetype> named = co_await countSavedMethods(byName, token);
    co_return named.value_or(0) > 0;
}

QCoro::Task<Status> check(QJsonObject userData, std::optional<QString> token)
{
    // Saves the requests when the map already settles the payment half. The map is taken by value,
    // so its address stays valid across the co_await below.
    if (hasConnectedPaymentSetup(&userData))
        co_return statusOf(&userData);
    const bool saved = co_await hasSavedPaymentMethods(token, Json::asText(userData.value("username"_L1)));
    co_return statusOf(&userData, saved);
}

} // namespace RavevidiVerification
