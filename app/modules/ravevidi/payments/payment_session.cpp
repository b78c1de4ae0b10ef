/*
 * Sends backend requests under one token and handles its expiry in a single place. The get,
 * request and firstSuccess calls all end in send, which adds the token, refreshes it at most once
 * per flow and otherwise ends the session. The page can vanish during any wait, so callers test
 * isOver after each answer before touching it.
 */
#include "modules/ravevidi/payments/payment_session.h"

#include "config/api_config.h"
#include "core/console.h"
#include "modules/ravevidi/account/ravevidi_account_page_state.h"


using namespace Qt::Literals::StringLiterals;

namespace {

bool refusesToken(const HttpResponse &response)
{
    // A connection error is ruled out first, so a failed connection never triggers a token
    // refresh.
    return response.errorText.isEmpty() && response.status == 401;
}

} // namespace

QString answerText(const HttpResponse &response)
{
    return response.errorText.isEmpty() ? QString::number(response.status) : response.errorText;
}

std::optional<QJsonObject> successBody(const HttpResponse &response)
{
    if (!response.errorText.isEmpty() || response.status != 200)
        return std::nullopt;
    std::optional<QJsonObject> body = response.jsonObject();
    // Only the JSON boolean passes: a missing key, the text "true" or the number 1 all count as
    // failure.
    if (!body || body->value("success"_L1) != QJsonValue(true))
        return std::nullopt;
    return body;
}

SessionFlow::SessionFlow(RavevidiAccountPageState &page, std::optional<QString> token)
    : m_page(&page), m_token(std::move(token))
{
}

QCoro::Task<HttpResponse> SessionFlow::send(HttpRequest request)
{
    if (isOver())
        co_return HttpResponse{};
    request.bearerToken = m_token.value_or(QString());
    HttpResponse response = co_await Http::send(request);
    if (!m_page || !refusesToken(response))
        co_return response;
    // The mark belongs to the flow, not to the request: once one request has refreshed, a 401 on a
    // later one goes straight to ending the session.
    if (!m_refreshed) {
        m_refreshed = true;
        consoleLine(u"🔄 Token expired, refreshing..."_s);
        const std::optional<QString> fresh = co_await m_page->_refreshToken();
        if (!m_page)
            co_return response;
        // Without a fresh token the old one stays, and the request is still repeated once with it.
        if (fresh)
            m_token = fresh;
        request.bearerToken = m_token.value_or(QString());
        response = co_await Http::send(request);
        if (!m_page || !refusesToken(response))
            co_return response;
    }
    // Refused again with the token the refresh gave: the session is over.
    m_sessionEnded = true;
    co_await m_page->endSession();
    co_return response;
}

QCoro::Task<HttpResponse> SessionFlow::request(QByteArray method, QString pathAndQuery, QByteArray body)
{
    HttpRequest request;
    request.method = std::move(method);
    request.url = QUrl(ApiConfig::baseUrl() + pathAndQuery);
    request.headers = {{"Content-Type", "application/json"}};
    request.body = std::move(body);
    co_return co_await send(std::move(request));
}

QCoro::Task<std::optional<QJsonObject>> SessionFlow::firstSuccess(QStringList paths, QString tag)
{
    for (const QString &path : std::as_const(paths)) {
        const HttpResponse response = co_await get(path);
        if (isOver())
            co_return std::nullopt;
        consoleLine(tag + u" "_s + path + u": "_s + answerText(response));
        if (!response.errorText.isEmpty())
            co_return std::nullopt;   // the backend cannot be reached: the other paths neither
        // An answer without success, such as a 404, moves on to the next path.
        if (std::optional<QJsonObject> body = successBody(response))
            co_return body;
    }
    co_return std::nullopt;
}
