// The tax form of a United States applicant, before anyone is signed in: a session opens a
// form of the server's own (in place of the hosted one) and hands out its address and the
// account id; the form page, once sent, records the form as done (driver_registration_store.h);
// the completion check answers whether it was. Only US applicants get a session. The form's
// address carries an unguessable token, so knowing an account id is not enough to complete
// someone else's form; the token travels in the query, which the console never prints.
#include "dev_routes.h"
#include "dev_seed.h"
#include "driver_registration_store.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

using namespace Qt::Literals::StringLiterals;

namespace {

bool taxApplicantIsUS(const QString &country)
{
    return country == "United States"_L1 || country == "USA"_L1;
}

bool taxEmailLooksValid(const QString &email)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(uR"([\w.-]+@([\w-]+\.)+[\w-]{2,})"_s));
    return pattern.match(email).hasMatch();
}

// The origin the applicant reached this server at, when that is this machine; anything else a
// Host header claims is not echoed into an address.
QString taxFormOrigin(const FakeRequest &request)
{
    const QString host = QString::fromLatin1(request.header("Host"));
    const QUrl asUrl(u"http://"_s + host);
    if (asUrl.isValid() && asUrl.port() > 0 && asUrl.userInfo().isEmpty() && asUrl.path().isEmpty()) {
        const QHostAddress address(asUrl.host());
        if (asUrl.host() == "localhost"_L1 || (!address.isNull() && address.isLoopback()))
            return u"http://"_s + asUrl.host(QUrl::FullyEncoded) + u':' + QString::number(asUrl.port());
    }
    return {};
}

QString htmlEscaped(const QString &text)
{
    return text.toHtmlEscaped();
}

FakeResponse createTaxSession(const FakeRequest &request, DevSeed &seed)
{
    const QJsonObject body = request.jsonObject();
    const QString email = body.value("email"_L1).toString().trimmed();
    const QString country = body.value("country"_L1).toString();
    if (!taxEmailLooksValid(email))
        return Dev::failure(400, u"A valid email is required"_s);
    if (!taxApplicantIsUS(country))
        return Dev::failure(400, u"The tax form is only for United States residents"_s);
    const QString origin = taxFormOrigin(request);
    if (origin.isEmpty())
        return Dev::failure(400, u"Unknown host"_s);
    const DriverRegistrationStore::TaxSession session = DriverRegistrationStore::openTaxSession(seed, email);
    QUrl url(origin + u"/dev/stripe/tax-form/"_s + session.accountId);
    QUrlQuery query;
    query.addQueryItem(u"token"_s, session.formToken);
    url.setQuery(query);
    return Dev::success({{u"data"_s, QJsonObject{{u"url"_s, url.toString(QUrl::FullyEncoded)},
                                                  {u"accountId"_s, session.accountId}}}});
}

FakeResponse verifyTaxCompletion(const FakeRequest &request, DevSeed &seed)
{
    const QString accountId = request.query.queryItemValue(u"accountId"_s, QUrl::FullyDecoded);
    if (accountId.isEmpty())
        return Dev::failure(400, u"accountId is required"_s);
    if (!DriverRegistrationStore::taxSessionOf(seed, accountId))
        return Dev::failure(404, u"Tax session not found"_s);
    return Dev::success({{u"data"_s, QJsonObject{{u"isCompleted"_s, DriverRegistrationStore::isTaxFormCompleted(seed, accountId)},
                                                  {u"accountId"_s, accountId}}}});
}

FakeResponse taxFormHtml(int status, const QString &title, const QString &inner)
{
    const QString page = u"<!doctype html><html><head><meta charset=\"utf-8\"><title>"_s + htmlEscaped(title)
        + u"</title></head><body style=\"font-family:sans-serif;max-width:520px;margin:40px auto\"><h1>"_s
        + htmlEscaped(title) + u"</h1>"_s + inner + u"</body></html>"_s;
    FakeResponse response = FakeResponse::raw(status, page.toUtf8(), "text/html; charset=utf-8");
    // The page is the server's own: nothing else may frame it or run in it.
    response.headers.append(qMakePair(QByteArray("Content-Security-Policy"),
                                      QByteArray("default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'")));
    return response;
}

FakeResponse showTaxForm(const FakeRequest &request, DevSeed &seed)
{
    const QString accountId = request.params.value(u"accountId"_s);
    const QString token = request.query.queryItemValue(u"token"_s, QUrl::FullyDecoded);
    const std::optional<QJsonObject> entry = DriverRegistrationStore::taxSessionOf(seed, accountId);
    if (!entry || token.isEmpty() || entry->value("formToken"_L1).toString() != token)
        return taxFormHtml(404, u"Tax form not found"_s, u"<p>This tax form link is not valid.</p>"_s);
    if (entry->value("completed"_L1).toBool())
        return taxFormHtml(200, u"Tax form received"_s, u"<p>Return to the application and tap Verify.</p>"_s);
    QUrl action(u"/dev/stripe/tax-form/"_s + accountId);
    QUrlQuery query;
    query.addQueryItem(u"token"_s, token);
    action.setQuery(query);
    return taxFormHtml(200, u"W-9 tax form (development)"_s,
                       u"<p>This development form stands in for the hosted tax form. Sending it marks the form as complete.</p>"
                       "<form method=\"post\" action=\""_s
                           + htmlEscaped(action.toString(QUrl::FullyEncoded))
                           + u"\"><p><label>Name <input name=\"name\" required></label></p>"
                             "<p><button type=\"submit\">Submit tax form</button></p></form>"_s);
}

FakeResponse submitTaxForm(const FakeRequest &request, DevSeed &seed)
{
    const QString accountId = request.params.value(u"accountId"_s);
    const QString token = request.query.queryItemValue(u"token"_s, QUrl::FullyDecoded);
    if (!DriverRegistrationStore::completeTaxForm(seed, accountId, token))
        return taxFormHtml(404, u"Tax form not found"_s, u"<p>This tax form link is not valid.</p>"_s);
    return taxFormHtml(200, u"Tax form received"_s, u"<p>Return to the application and tap Verify.</p>"_s);
}

const DevRouteGroup driverTax(u"driver_tax"_s, [] {
    return QList<DevRoute>{
        {"POST", u"/api/stripe/create-tax-session"_s, createTaxSession},
        {"GET", u"/api/stripe/verify-tax-completion"_s, verifyTaxCompletion},
        {"GET", u"/dev/stripe/tax-form/:accountId"_s, showTaxForm},
        {"POST", u"/dev/stripe/tax-form/:accountId"_s, submitTaxForm},
    };
});

} // namespace
