#include "shared/services/password_verifier.h"

#include "shared/services/backend_api.h"

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

PasswordVerifier *verifierForTesting = nullptr;

} // namespace

PasswordVerifier &PasswordVerifier::instance()
{
    static BackendPasswordVerifier backend;
    return verifierForTesting ? *verifierForTesting : backend;
}

void PasswordVerifier::setForTesting(PasswordVerifier *verifier)
{
    verifierForTesting = verifier;
}

QCoro::Task<bool> BackendPasswordVerifier::verify(QString account, QString password)
{
    if (account.trimmed().isEmpty() || password.isEmpty())
        co_return false;
    Json::Ordered body{{u"email"_s, account}, {u"password"_s, password}, {u"isRoventoMode"_s, true}};
    password.fill(u'\0');
    // No token goes with it: the check must stand on the password alone.
    HttpResponse response = co_await BackendApi::send(QByteArrayLiteral("POST"), u"/api/auth/login"_s, std::nullopt, std::move(body), 15s);
    // The answer may carry a fresh session token: it is never read, only the status is.
    response.body.fill('\0');
    co_return response.errorText.isEmpty() && (response.status == 200 || response.status == 202);
}
