// The development server's endpoints: one table, each entry answering from the seed.
// Add an endpoint by adding a row to devRoutes() in dev_routes.cpp.
#pragma once

#include "support/fake_server.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

class DevSeed;

struct DevRoute {
    QByteArray method;
    QString pattern;   // as FakeServer::on: literal segments, ":name", a final "*"
    std::function<FakeResponse(const FakeRequest &, DevSeed &)> handler;
};

QList<DevRoute> devRoutes();

// Serves every route of the table on `server`; `seed` must outlive the server's use.
void installDevRoutes(FakeServer &server, DevSeed &seed);
