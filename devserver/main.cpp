// penvira-devserver: a stand-in backend on 127.0.0.1 for running the application locally.
// It answers the endpoints registered under routes/ from the seed files under seed/, prints one
// line with its address once it listens, and stops on SIGINT or SIGTERM.
#include "core/net/http_client.h"
#include "dev_mail.h"
#include "dev_routes.h"
#include "dev_seed.h"
#include "dev_session.h"
#include "verification_fixtures.h"
#include "support/fake_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCoroTask>
#include <QSet>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Index 0 is the end the handler writes, index 1 the end the event loop reads. They sit at file
// scope because a signal handler is given nothing but the signal number.
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here: the event loop picks the byte up.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}

// Turns a signal into a normal event: the handler writes a byte, the notifier sees the other end
// become readable, and quit() then runs inside the event loop, where Qt calls are allowed. The
// sockets and notifier come before sigaction so that the handler never writes to descriptor -1.
// False when the sockets or either handler could not be set up.
bool quitOnSignals(QCoreApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return false;
    auto *notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        // The byte has to be taken out, or the notifier would keep firing for the same signal.
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(signalPipe[1], &byte, 1);
        app.quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // System calls that a signal interrupts are resumed where the platform can do so, instead of
    // failing with EINTR.
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0;
}

void printLine(const QString &line, FILE *stream = stdout)
{
    std::fprintf(stream, "%s\n", line.toLocal8Bit().constData());
    // Into a pipe or file stdout is block-buffered, so without the flush a script waiting for the
    // address line would not see it while the server runs.
    std::fflush(stream);
}

// Asks the running server for its health the way the application does, then checks the seed.
QCoro::Task<int> selfCheck(const FakeServer &server, DevSeed &seed)
{
    // Both parameters are references used across suspensions, so the caller must keep server and
    // seed alive until the task ends; main does so by waiting for it.
    HttpRequest request;
    request.url = QUrl(server.origin() + QStringLiteral("/api/health"));
    request.headers = {{"Content-Type", "application/json"}};
    request.timeout = std::chrono::seconds(5);
    // Client and server share this process: co_await leaves the event loop running while the
    // answer is pending, where a blocking wait would hold it up.
    const HttpResponse response = co_await Http::send(std::move(request));
    if (response.status != 200) {
        printLine(QStringLiteral("self-check: GET /api/health gave %1 %2").arg(response.status).arg(response.errorText), stderr);
        co_return 1;
    }
    // The map's tiles: a generated image for any tile of the grid.
    const HttpResponse tile = co_await Http::get(QUrl(server.origin() + QStringLiteral("/tiles/a/dark_all/3/5/2@2x.png")));
    if (tile.status != 200 || !tile.body.startsWith("\x89PNG")) {
        printLine(QStringLiteral("self-check: GET /tiles/... gave %1 without a PNG image").arg(tile.status), stderr);
        co_return 1;
    }
    // Each side of the application needs an account of its own: the login refuses a driver on the
    // seller side and everyone else on the driver side.
    if (seed.countOf(QStringLiteral("Ravevidi")) == 0 || seed.countOf(QStringLiteral("Driver")) == 0) {
        printLine(QStringLiteral("self-check: the seed needs a merchant and a driver account"), stderr);
        co_return 1;
    }
    for (const QJsonValue &account : seed.accounts()) {
        // A missing key or a value of the wrong type turns into an empty object or string along
        // this chain, so an account without any "password" object is caught here too.
        if (account.toObject().value(QStringLiteral("password")).toObject().value(QStringLiteral("hash")).toString().isEmpty()) {
            printLine(QStringLiteral("self-check: an account of the seed has no password hash"), stderr);
            co_return 1;
        }
    }
    QSet<QString> seen;
    for (const DevRoute &route : devRoutes()) {
        // The method is part of the key, so GET and POST may share a path. Patterns are compared
        // as text: two that differ in spelling but match the same path are not reported.
        const QString key = QString::fromLatin1(route.method) + QLatin1Char(' ') + route.pattern;
        if (seen.contains(key)) {
            printLine(QStringLiteral("self-check: the route ") + key + QStringLiteral(" is registered twice"), stderr);
            co_return 1;
        }
        seen.insert(key);
    }
    // Simply the first account, whatever its type; the token checks below do not depend on it.
    const QJsonObject merchant = seed.accounts().first().toObject();
    const QString token = DevSession::issueToken(seed, merchant);
    // An empty optional differs from any account, so a refused token fails the first half. The
    // second half lengthens the signature by one character, which must make the token invalid.
    if (DevSession::accountForToken(seed, token) != merchant || DevSession::accountForToken(seed, token + u'x')) {
        printLine(QStringLiteral("self-check: session tokens do not verify"), stderr);
        co_return 1;
    }
    // Also removes the session this check opened. The token's signature and expiry still hold
    // afterwards, so only the ended session can be the reason for refusing it below.
    DevSession::endSession(seed, DevSession::sessionForToken(seed, token).value_or(QString()));
    if (DevSession::accountForToken(seed, token)) {
        printLine(QStringLiteral("self-check: an ended session's token still verifies"), stderr);
        co_return 1;
    }
    printLine(QStringLiteral("self-check passed"));
    co_return 0;
}

} // namespace

// Exit status: 2 when the port, the seed or the fixture drawing fails, 1 when listening or the
// self-check fails, otherwise that of the event loop.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("penvira-devserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Development backend for Penvira Ravevidi on 127.0.0.1"));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any free port)."),
                                        QStringLiteral("port"), QStringLiteral("3006"));
    const QCommandLineOption seedOption(QStringLiteral("seed"),
                                        QStringLiteral("Seed data: a folder of JSON files, or one file."),
                                        QStringLiteral("path"), QStringLiteral(":/devserver/seed"));
    // GenericDataLocation does not include the application's name, hence the folder of its own.
    const QString defaultKeyFile = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                                   + QStringLiteral("/penvira-devserver/token.key");
    const QCommandLineOption keyOption(QStringLiteral("token-key"),
                                       QStringLiteral("File keeping the key that signs session tokens (empty: a new key each run)."),
                                       QStringLiteral("file"), defaultKeyFile);
    const QCommandLineOption outboxOption(QStringLiteral("outbox"),
                                          QStringLiteral("File receiving the e-mails with codes (empty: none)."),
                                          QStringLiteral("file"), DevMail::defaultOutbox());
    const QCommandLineOption checkOption(QStringLiteral("self-check"),
                                         QStringLiteral("Start, check the health endpoint and the seed, and exit."));
    const QCommandLineOption fixturesOption(QStringLiteral("draw-verification-fixtures"),
                                            QStringLiteral("Draw the sign-up's document and selfie pictures into a folder, and exit."),
                                            QStringLiteral("folder"));
    parser.addOptions({portOption, seedOption, keyOption, outboxOption, checkOption, fixturesOption});
    // Ends the process itself on --help or an unknown option.
    parser.process(app);
    // Handled before port and seed are looked at, so drawing works without a usable seed.
    if (parser.isSet(fixturesOption)) {
        QString drawError;
        if (!VerificationFixtures::draw(parser.value(fixturesOption), &drawError)) {
            printLine(QStringLiteral("penvira-devserver: ") + drawError, stderr);
            return 2;
        }
        return 0;
    }

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    // toUInt gives 0 for text such as "abc", and 0 is a valid choice here, so only the flag tells
    // them apart. Without the upper limit the cast to quint16 would wrap: 70000 would become 4464.
    if (!portOk || port > 65535) {
        printLine(QStringLiteral("penvira-devserver: invalid port ") + parser.value(portOption), stderr);
        return 2;
    }
    QString error;
    std::optional<DevSeed> seed = DevSeed::load(parser.value(seedOption), &error);
    if (!seed) {
        printLine(QStringLiteral("penvira-devserver: cannot read the seed: ") + error, stderr);
        return 2;
    }
    // Key and sessions must be in place before the first request, since a kept token needs both to
    // be accepted. With an empty key file the sessions file is empty as well, so a key for one run
    // comes without kept sessions.
    seed->tokenKey = DevSession::loadOrCreateKey(parser.value(keyOption));
    DevSession::loadSessions(*seed, DevSession::sessionsFileFor(parser.value(keyOption)));
    seed->outboxFile = parser.value(outboxOption);

    // Declared after the seed and so destroyed before it: the route handlers work on that seed.
    FakeServer server;
    installDevRoutes(server, *seed);
    // Request lines only: bodies and queries can carry passwords and codes.
    QObject::connect(&server, &FakeServer::requestReceived, &server, [&server] {
        const FakeRequest &request = server.requests().last();
        // Map tiles come by the dozen with every move of a map: not worth a line each.
        if (!request.path.startsWith(QLatin1String("/tiles/")))
            printLine(QStringLiteral("→ ") + QString::fromLatin1(request.method) + QLatin1Char(' ')
                      + Dev::printablePath(request.path));
        // Comes last because `request` refers into this list. Emptying it each time keeps a long
        // run from piling up requests.
        server.clearRequests();
    });
    QObject::connect(&server, &FakeServer::requestRefused, &server, [](int status, const QString &reason) {
        printLine(QStringLiteral("✗ %1 %2").arg(status).arg(reason));
    });
    if (!server.listen(quint16(port))) {
        printLine(QStringLiteral("penvira-devserver: cannot listen on 127.0.0.1:%1: %2").arg(port).arg(server.errorString()),
                  stderr);
        return 1;
    }

    // Needs the listening server but neither signal handling nor the address line. waitFor runs an
    // event loop until the coroutine ends, and its result becomes the exit status.
    if (parser.isSet(checkOption))
        return QCoro::waitFor(selfCheck(server, *seed));

    if (!quitOnSignals(app))
        printLine(QStringLiteral("penvira-devserver: cannot watch SIGINT/SIGTERM; stop it with kill -9"), stderr);
    // Printed once the port is open and the handlers are set, so whoever waits for this line can
    // connect or send SIGTERM straight away.
    printLine(QStringLiteral("penvira-devserver listening on ") + server.origin());
    const int status = app.exec();
    printLine(QStringLiteral("penvira-devserver stopped"));
    return status;
}
