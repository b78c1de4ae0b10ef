// What the development server's route targets share: a request from nobody or from one of the
// seed's first three accounts, to one of the routes, both as the input chooses. The input is
// read in the same order by every target (caller, then route), so their corpora keep meaning.
#pragma once

#include "fuzz_support.h"

#include "dev_routes.h"
#include "dev_seed.h"
#include "dev_session.h"

#include <QJsonObject>
#include <QList>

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
