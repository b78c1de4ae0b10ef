/*
 * Brings up a seeded development server for a test and sends it requests as a client would.
 * start() loads the seed, binds the routes to it and points ApiConfig at the server's origin; the
 * request helpers all end in sendRequest(), which blocks until the response is there. Tokens and
 * mailed codes come from the same seed the routes work on, so start() must have succeeded before
 * any of these are used.
 */
#include "support/dev_server_fixture.h"

#include "config/api_config.h"
#include "dev_routes.h"
#include "dev_session.h"
#include "shared/services/app_settings.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

DevServerFixture::DevServerFixture() = default;
DevServerFixture::~DevServerFixture() = default;

bool DevServerFixture::start(const Options &options)
{
    // A repeated start() first drops the earlier server, seed and folder.
    stop();
    m_error.clear();
    if (options.fakePlatform) {
        m_fakes = FakePlatform::install();
        m_fakes.clock->scale = options.clockScale;
        AppSettings::instance().resetForTesting();
    }
    if (options.outbox)
        m_folder = std::make_unique<QTemporaryDir>();
    m_seed = DevSeed::load(QStringLiteral(":/devserver/seed"), &m_error);
    if (!m_seed)
        return false;
    // A key for this run only: no file is written.
    m_seed->tokenKey = DevSession::loadOrCreateKey({});
    if (m_folder)
        m_seed->outboxFile = m_folder->filePath(QStringLiteral("outbox.txt"));
    m_server = std::make_unique<FakeServer>();
    if (!m_server->isListening()) {
        // Read before stop() destroys the server; stop() leaves m_error as it is, so the caller
        // can still read it.
        m_error = m_server->errorString();
        stop();
        return false;
    }
    installDevRoutes(*m_server, *m_seed);
    // Done before the base URL is set, so the reset cannot undo it.
    if (options.resetApiConfig)
        ApiConfig::resetForTesting();
    ApiConfig::setBaseUrlForTesting(m_server->origin());
    return true;
}

void DevServerFixture::stop()
{
    // The server first: its routes hold references into the seed.
    m_server.reset();
    m_seed.reset();
    m_folder.reset();
}

QString DevServerFixture::tokenOf(const QString &user)
{
    // The user must be an account of the seed: the lookup's result is dereferenced directly.
    return DevSession::issueToken(*m_seed, *m_seed->findAccount(user));
}

QString DevServerFixture::signIn(const QString &user)
{
    const QString token = tokenOf(user);
    // start() installs m_fakes only with options.fakePlatform.
    m_fakes.secureStore->secrets.insert(QStringLiteral("auth_token"), token);
    return token;
}

HttpResponse DevServerFixture::send(QByteArray method, const QString &path, const QString &token, const QJsonObject &body)
{
    // An empty object counts as no body; post() sends even an empty one.
    return sendJson(std::move(method), path, token, body.isEmpty() ? QJsonValue(QJsonValue::Undefined) : QJsonValue(body));
}

HttpResponse DevServerFixture::sendJson(QByteArray method, const QString &path, const QString &token, const QJsonValue &body)
{
    HttpRequest request;
    request.method = std::move(method);
    request.bearerToken = token;
    if (!body.isUndefined() && !body.isNull())
        request.json = body;
    return sendRequest(std::move(request), path);
}

HttpResponse DevServerFixture::sendBytes(QByteArray method, const QString &path, const QString &token, const QByteArray &body)
{
    HttpRequest request;
    request.method = std::move(method);
    request.bearerToken = token;
    // The bytes go out unparsed, so a test can send malformed JSON under a JSON content type.
    if (!body.isEmpty()) {
        request.headers = {{"Content-Type", "application/json"}};
        request.body = body;
    }
    return sendRequest(std::move(request), path);
}

HttpResponse DevServerFixture::post(const QString &path, const QJsonObject &body, const QString &token)
{
    HttpRequest request;
    request.method = "POST";
    request.bearerToken = token;
    request.json = body;
    return sendRequest(std::move(request), path);
}

HttpResponse DevServerFixture::get(const QString &pathAndQuery, const QString &token, const HttpHeaders &headers)
{
    HttpRequest request;
    request.bearerToken = token;
    request.headers = headers;
    return sendRequest(std::move(request), pathAndQuery);
}

HttpResponse DevServerFixture::sendRequest(HttpRequest request, const QString &path)
{
    // Joined as plain text, so the path brings its own leading slash and any query.
    request.url = QUrl(m_server->origin() + path);
    // Waits in a nested event loop, so other events are still handled meanwhile.
    return QCoro::waitFor(Http::send(std::move(request)));
}

QJsonObject DevServerFixture::json(const HttpResponse &response) const
{
    return response.jsonObject().value_or(QJsonObject{});
}

QString DevServerFixture::mailedCode() const
{
    QFile outbox(m_seed->outboxFile);
    if (!outbox.open(QIODevice::ReadOnly))
        return {};
    QString code;
    static const QRegularExpression pattern(QStringLiteral("Your code: (\\d{8})"));
    // The last match wins: after codes 11111111 and 22222222 the result is 22222222, and with no
    // match it is empty.
    for (const QRegularExpressionMatch &match : pattern.globalMatch(QString::fromUtf8(outbox.readAll())))
        code = match.captured(1);
    return code;
}
