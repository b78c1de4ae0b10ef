// The requests of one load or action of the merchant's money sheets, made under one session.
//
//     SessionFlow flow(page, co_await page._getStoredToken());
//     const HttpResponse reply = co_await flow.get(u"/api/ravevidi/earnings"_s);
//     if (flow.isOver())
//         co_return;                       // the page went, or the session was ended
//
// The first 401 of a flow asks for a new token once (`_refreshToken`) and sends the same
// request again with it; a second 401 in the same flow ends the session
// (`RavevidiAccountPageState::endSession`: sign-out and the session-expired sheet) and the flow
// stops. Every answer but a 401 goes back to the caller as it came.
#pragma once

#include "core/net/http_client.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

class RavevidiAccountPageState;

class SessionFlow {
public:
    SessionFlow(RavevidiAccountPageState &page, std::optional<QString> token);

    // The token the next request carries (the refreshed one after a refresh).
    const std::optional<QString> &token() const { return m_token; }
    // The page's state is gone, or the session was ended: nothing more is sent or shown.
    bool isOver() const { return !m_page || m_sessionEnded; }
    bool sessionEnded() const { return m_sessionEnded; }

    // `request` with the flow's token. Asked while the flow is over, it sends nothing and
    // answers status 0.
    QCoro::Task<HttpResponse> send(HttpRequest request);
    // `method` base URL + `pathAndQuery` with `Content-Type` "application/json" and `body`
    // (JSON text) when there is one.
    QCoro::Task<HttpResponse> request(QByteArray method, QString pathAndQuery, QByteArray body = {});
    QCoro::Task<HttpResponse> get(QString pathAndQuery) { return request("GET", std::move(pathAndQuery)); }

    // The first of `paths` that answers 200 with `success` true, tried in order; nothing when
    // none does, the connection fails or the flow ends. `tag` starts the console line printed
    // for each answer (the path and its status).
    QCoro::Task<std::optional<QJsonObject>> firstSuccess(QStringList paths, QString tag);

private:
    QPointer<RavevidiAccountPageState> m_page;
    std::optional<QString> m_token;
    bool m_refreshed = false;
    bool m_sessionEnded = false;
};

// The status or the connection's error, for console lines.
QString answerText(const HttpResponse &response);
// The body when the answer is 200 with `success` the boolean true.
std::optional<QJsonObject> successBody(const HttpResponse &response);
