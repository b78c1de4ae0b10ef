// What the development server's route targets share: a request from nobody or from one of the
// seed's first three accounts, to one of the routes, both as the input chooses. The input is
// read in the same order by every target (caller, then route), so their corpora keep meaning.
#pragma once

#include "fuzz_support.h"

#include "dev_routes.h"
#include "dev_seed.h"
#include "dev_session.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <initializer_list>

struct DevRouteRequest {
    int who = 0;                 // 0: no token; 1 to 3: the seed's accounts in their order
    const DevRoute *route = nullptr;
    FakeRequest request;         // method, path and the caller's token set
};

inline DevRouteRequest devRouteRequest(FuzzInput &input, DevSeed &seed, const QList<DevRoute> &routes)
{
    DevRouteRequest made;
    made.who = input.byte() % 4;
    if (made.who > 0) {
        const QJsonObject account = seed.accounts().at(made.who - 1).toObject();
        made.request.headers.append({"Authorization", "Bearer " + DevSession::issueToken(seed, account).toLatin1()});
    }
    made.route = &routes.at(input.byte() % routes.size());
    made.request.method = made.route->method;
    made.request.path = made.route->pattern;
    return made;
}

// As above, then one text from the input under every one of `params` (a route names its id
// differently from its neighbour, and the target sends the same text to whichever it hit).
inline DevRouteRequest devRouteRequest(FuzzInput &input, DevSeed &seed, const QList<DevRoute> &routes,
                                       std::initializer_list<QString> params)
{
    DevRouteRequest made = devRouteRequest(input, seed, routes);
    const QString param = input.text();
    for (const QString &name : params)
        made.request.params.insert(name, param);
    return made;
}

// The server's routes under these patterns (one entry per method), in the server's order.
inline QList<DevRoute> devRoutesMatching(const QStringList &patterns)
{
    QList<DevRoute> found;
    for (const DevRoute &route : devRoutes()) {
        if (patterns.contains(route.pattern))
            found.append(route);
    }
    return found;
}

// What every JSON route answers: one of `statuses`, a JSON object, and 401 to a caller without a token.
inline void checkDevRouteAnswer(const FakeResponse &answer, std::initializer_list<int> statuses, int who)
{
    FUZZ_CHECK(QList<int>(statuses).contains(answer.status));
    FUZZ_CHECK(QJsonDocument::fromJson(answer.body).isObject());
    if (who == 0)
        FUZZ_CHECK(answer.status == 401);
}

// What one driver is answered names nothing of the other, and the merchant is answered neither.
inline void checkServedToCallerOnly(const FakeResponse &answer, int who)
{
    if (who == 1)
        FUZZ_CHECK(!answer.body.contains("beta"));
    if (who == 2)
        FUZZ_CHECK(!answer.body.contains("alpha"));
    if (who == 3)
        FUZZ_CHECK(!answer.body.contains("alpha") && !answer.body.contains("beta"));
}
