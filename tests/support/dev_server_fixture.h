// The development server as the suites under tests/devserver/ meet it: the seed of the
// resources with a fresh token key, every route of the server on a FakeServer at a free port,
// and the API pointed at it.
//
//     DevServerFixture dev;
//     void init()
//     {
//         QVERIFY2(dev.start(), qPrintable(dev.errorString()));
//         dev.signIn(u"demo-merchant"_s);
//     }
//     void cleanup() { dev.stop(); }
//     ... dev.send("GET", u"/api/ravevidi/orders"_s, dev.tokenOf(u"demo-static"_s)).status ...
//     ... dev.seed().collection(u"products"_s) ... dev.server().requests() ...
//
// start() installs fresh fakes of the machine first (unless told not to), so every test begins
// signed out, with AppSettings as after a fresh install. The requests below wait for their
// answer, running the event loop. Link DevServerCore beside this library: it holds the routes.
#pragma once

#include "core/net/http_client.h"
#include "dev_seed.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <memory>
#include <optional>

class QTemporaryDir;

class DevServerFixture {
public:
    struct Options {
        // FakePlatform::install(), the fake clock at `clockScale`, AppSettings reset. Off: the
        // machine as it is, for suites that only speak HTTP (signIn() then has nowhere to go).
        bool fakePlatform = true;
        double clockScale = 1.0;
        // ApiConfig back to its start (probe, candidates, development flag) before it is
        // pointed at the server.
        bool resetApiConfig = false;
        // Mailed codes go to a file in a temporary folder of the test, read by mailedCode().
        bool outbox = false;
    };

    DevServerFixture();
    ~DevServerFixture();
    DevServerFixture(const DevServerFixture &) = delete;
    DevServerFixture &operator=(const DevServerFixture &) = delete;

    // Stops what a previous start left; false when the seed cannot be read or the server
    // cannot listen (errorString() says why), and then nothing serves.
    bool start(const Options &options);
    // Not a default argument: the compilers refuse `Options{}` before this class is complete.
    bool start() { return start(Options{}); }
    // Closes the server and drops the seed, with every change the test made to it.
    void stop();
    QString errorString() const { return m_error; }

    DevSeed &seed() { return *m_seed; }
    const DevSeed &seed() const { return *m_seed; }
    FakeServer &server() { return *m_server; }
    QString origin() const { return m_server->origin(); }
    // The fakes start() installed; all null without Options::fakePlatform.
    const FakePlatform &fakes() const { return m_fakes; }

    // A fresh session token of the seeded account `user` (user name or e-mail address).
    QString tokenOf(const QString &user);
    // Signs `user` in as the application finds it at start: a token under "auth_token" in the
    // secure store. Returns that token. What else a suite's sign-in sets stays in the suite.
    QString signIn(const QString &user);

    // `path` (with any query) on the server, with the bearer token when `token` is not empty.
    // The body forms have names of their own, not overloads: a string literal or a braced list
    // would fit more than one of them.
    //
    // The body goes as JSON when `body` is not empty.
    HttpResponse send(QByteArray method, const QString &path, const QString &token, const QJsonObject &body = {});
    // The body goes as JSON unless it is undefined or null: an empty object or array still goes.
    HttpResponse sendJson(QByteArray method, const QString &path, const QString &token, const QJsonValue &body);
    // The bytes go as they are, labelled application/json, when there are any: JSON as the test
    // wrote it, malformed or not an object included.
    HttpResponse sendBytes(QByteArray method, const QString &path, const QString &token, const QByteArray &body);
    // POST with `body` as JSON, an empty object included.
    HttpResponse post(const QString &path, const QJsonObject &body, const QString &token = {});
    HttpResponse get(const QString &pathAndQuery, const QString &token = {}, const HttpHeaders &headers = {});

    // The answer's body as a JSON object; empty when it is none.
    QJsonObject json(const HttpResponse &response) const;

    // The code of the last mail in the outbox (Options::outbox); empty when none was sent.
    QString mailedCode() const;

private:
    HttpResponse sendRequest(HttpRequest request, const QString &path);

    FakePlatform m_fakes;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::optional<DevSeed> m_seed;
    std::unique_ptr<FakeServer> m_server;
    QString m_error;
};
