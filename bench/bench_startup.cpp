// Start-up time and peak memory of the application against a bare Qt window.
//
//     bench_startup [rounds]              (run under a display: bench/run_startup.sh runs it in Xvfb)
//     bench_startup [rounds] --signed-in
//
//     bench_startup [rounds] --host <program> --probe <bench_first_frame_probe library>
//
// Each round starts this program in its `--app` role and `bench_bare_window` as separate
// processes, and times each from the process start until it reports that its first screen is
// on screen: painted, and taken and drawn by the display server (each process asks the server a
// question after its frame, and the answer comes once the server has handled the frame); the
// process reads its own peak resident memory (VmHWM) at that moment. With `--host`
// the program the user starts is timed in the same rounds too, interleaved with the others: the
// probe library, preloaded into it, reports its first frame. The backend is whatever answers at
// the development address (PENVIRA_LOCAL_BACKEND_URLS, as bench/run_startup.sh sets it for the
// development server it starts on a free port). Targets, for the library's role and the
// program alike: no more than 1.5 times the bare window (median of the interleaved pairs, and
// the worst pair printed beside it), and under 50 MiB. Exits non-zero on a miss.
//
// With `--signed-in` the merchant `demo-merchant` first signs in once (`--store-session`: the
// session is kept as the sign-in screen keeps it), and each round then times a start of the
// `--signed-in-app` role until the merchant shell's dashboard is on screen with the development
// server's answers: the automatic login and the dashboard's three loads included, against a
// bare window started in the same round. Target: under one second.
#include "bench_support.h"

#include "auth/session_hand_over.h"
#include "config/api_config.h"
#include "core/net/http_client.h"
#include "main.h"
#include "modules/ravevidi/home/ravevidi_home_state.h"
#include "modules/ravevidi/pages/ravevidi_home_page.h"
#include "display_server.h"
#include "peak_memory.h"
#include "shared/navigation/navigator.h"
#include "shared/widgets/velkaro_style.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

void reportReady()
{
    QTimer::singleShot(0, [] {
        waitForDisplayServer();
        std::printf("READY %ld %.1f\n", peakResidentKiB(), processCpuMs());
        std::fflush(stdout);
        QApplication::quit();
    });
}

// Reports once the first screen's page has been painted (the loading view does not count).
class FirstScreenProbe final : public QObject {
public:
    explicit FirstScreenProbe(QWidget *window) : m_window(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::ChildAdded) {
            if (auto *app = qobject_cast<MyApp *>(static_cast<QChildEvent *>(event)->child())) {
                connect(app, &MyApp::firstScreenShown, this, [this, app] {
                    app->navigator()->currentPage()->installEventFilter(this);
                });
            }
        } else if (event->type() == QEvent::Paint && watched != m_window && !m_reported) {
            m_reported = true;
            reportReady();
        }
        return false;
    }

private:
    QWidget *m_window;
    bool m_reported = false;
};

// Reports once the merchant dashboard has been painted with its loads answered (a dashboard
// whose loads failed reports FAILED instead).
class SignedInShellProbe final : public QObject {
public:
    SignedInShellProbe() { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_reported || event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        for (QObject *at = watched; at != nullptr; at = at->parent()) {
            auto *home = qobject_cast<RavevidiHomePage *>(at);
            if (home == nullptr)
                continue;
            const RavevidiHomePageState *state = home->state();
            if (state->_isFirstLoad || state->_isLoading)
                return false;
            m_reported = true;
            if (state->_topProducts.isEmpty()) {
                std::printf("FAILED the dashboard shows no answer of the development server\n");
                std::fflush(stdout);
                QTimer::singleShot(0, [] { QApplication::exit(3); });
                return false;
            }
            reportReady();
            return false;
        }
        return false;
    }

private:
    bool m_reported = false;
};

int runSignedInApp(int argc, char **argv)
{
    QApplication application(argc, argv);
    VelkaroStyle::install();
    QWidget window;
    SignedInShellProbe probe;
    auto startup = runApplication(&window);
    return QApplication::exec();
}

// Signs the demo merchant in at the development server and keeps the session as a sign-in
// screen does, for the signed-in rounds.
int storeSession(int argc, char **argv)
{
    QApplication application(argc, argv);
    VelkaroStyle::install();
    int status = 1;
    auto signIn = [&status]() -> QCoro::Task<void> {
        co_await ApiConfig::initializeNetworking();
        HttpRequest request;
        request.method = "POST";
        request.url = QUrl(ApiConfig::baseUrl() + QStringLiteral("/api/auth/login"));
        request.json = QJsonObject{{QStringLiteral("email"), QStringLiteral("demo-merchant")},
                                   {QStringLiteral("password"), QStringLiteral("Demo-Merchant-2024!")},
                                   {QStringLiteral("isRoventoMode"), false}};
        request.timeout = std::chrono::seconds(10);
        const HttpResponse response = co_await Http::send(std::move(request));
        const QJsonObject body = response.jsonObject().value_or(QJsonObject());
        const QJsonObject user = body.value(QStringLiteral("user")).toObject();
        const QString token = body.value(QStringLiteral("token")).toString();
        if (response.status != 200 || token.isEmpty()) {
            std::fprintf(stderr, "the development server did not sign the demo merchant in (%s)\n",
                         qPrintable(response.statusText()));
        } else {
            const QJsonValue id = user.value(QStringLiteral("id"));
            const SessionResult stored = co_await startSession(
                SessionUser{id.isDouble() ? QString::number(id.toInteger()) : id.toString(),
                            user.value(QStringLiteral("name")).toString(),
                            user.value(QStringLiteral("email")).toString()},
                token, QStringLiteral("Ravevidi"), QStringLiteral("password"));
            if (stored.ok)
                status = 0;
            else
                std::fprintf(stderr, "the session could not be kept: %s\n", qPrintable(stored.error));
        }
        QApplication::quit();
    };
    auto task = signIn();
    QApplication::exec();
    return status;
}

int runApp(int argc, char **argv)
{
    QApplication application(argc, argv);
    VelkaroStyle::install();
    QWidget window;
    FirstScreenProbe probe(&window);
    auto startup = runApplication(&window);
    return QApplication::exec();
}

struct Sample {
    double ms = -1;
    long kib = -1;
    double cpuMs = -1;
};

Sample measure(const QString &program, const QStringList &arguments, const QString &preload = {})
{
    // Each start begins on a settled session: the last one's exit still has the keyring
    // daemon, the bus and the X server busy for a while, and the start that followed it at
    // once paid for that (whichever of the application's two roles ran second in a round was
    // 0.2-0.3 times the bare window slower, either way round).
    QThread::msleep(300);
    QProcess process;
    if (!preload.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LD_PRELOAD"), preload);
        process.setProcessEnvironment(environment);
    }
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    Sample sample;
    bool failed = false;
    while (process.waitForReadyRead(60000)) {
        while (process.canReadLine()) {
            const QByteArray line = process.readLine().trimmed();
            if (line.startsWith("READY ")) {
                sample.ms = double(clock.nsecsElapsed()) / 1e6;
                const QList<QByteArray> fields = line.mid(6).split(' ');
                sample.kib = fields.value(0).toLong();
                sample.cpuMs = fields.value(1).toDouble();
            } else if (line.startsWith("FAILED ")) {
                std::fprintf(stderr, "%s\n", line.constData());
                failed = true;
            }
        }
        if (sample.ms >= 0 || failed)
            break;
    }
    if (!process.waitForFinished(10000))
        process.kill();
    return sample;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

struct Series {
    std::vector<double> ms, kib, cpuMs;
    void add(const Sample &sample)
    {
        ms.push_back(sample.ms);
        kib.push_back(double(sample.kib));
        cpuMs.push_back(sample.cpuMs);
    }
    double peakMiB() const { return *std::max_element(kib.begin(), kib.end()) / 1024.0; }
};

void printRow(const char *name, const Series &series)
{
    std::printf("%-28s %10.1f %10.1f %10.1f %14.1f\n", name, median(series.ms),
                *std::min_element(series.ms.begin(), series.ms.end()),
                *std::max_element(series.ms.begin(), series.ms.end()), series.peakMiB());
}

QString optionValue(const QString &name)
{
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 ? arguments.value(at + 1) : QString();
}

// The first screen's figures of one program against the bare window of the same rounds.
void judgeFirstScreen(const char *name, const Series &program, const Series &bare, const std::vector<double> &ratios)
{
    Bench::Series pairs;
    for (double ratio : ratios)
        pairs.add(ratio);
    std::printf("%s: %.2fx the bare window, median of the interleaved pairs (worst pair %.2fx; medians: %.2fx); "
                "CPU to the first frame %.1f ms (bare %.1f ms)\n",
                name, pairs.median(), pairs.worst(), median(program.ms) / median(bare.ms), median(program.cpuMs),
                median(bare.cpuMs));
    Bench::check(qPrintable(QStringLiteral("%1: time against the bare window").arg(QString::fromUtf8(name))), pairs.median(),
                 1.5, "x");
    Bench::check(qPrintable(QStringLiteral("%1: peak memory").arg(QString::fromUtf8(name))), program.peakMiB(), 50, "MiB");
}

int runBenchmark(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 10;
    const bool signedIn = QCoreApplication::arguments().contains(QStringLiteral("--signed-in"));
    const QString self = QCoreApplication::applicationFilePath();
    const QString bare = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench_bare_window"));
    const QString role = signedIn ? QStringLiteral("--signed-in-app") : QStringLiteral("--app");
    const QString host = signedIn ? QString() : optionValue(QStringLiteral("--host"));
    const QString probe = optionValue(QStringLiteral("--probe"));
    if (!host.isEmpty() && probe.isEmpty()) {
        std::fprintf(stderr, "--host needs --probe <bench_first_frame_probe library>\n");
        return 2;
    }

    if (signedIn && QProcess::execute(self, {QStringLiteral("--store-session")}) != 0) {
        std::fprintf(stderr, "no stored session: is penvira-devserver running?\n");
        return 2;
    }
    // One unmeasured start of each warms the file cache, as a second start by a user would be.
    measure(bare, {});
    measure(self, {role});
    if (!host.isEmpty())
        measure(host, {}, probe);

    Series bareSeries, appSeries, hostSeries;
    std::vector<double> ratios, hostRatios;
    for (int round = 0; round < rounds; ++round) {
        const Sample b = measure(bare, {});
        const Sample a = measure(self, {role});
        const Sample h = host.isEmpty() ? Sample{0, 0, 0} : measure(host, {}, probe);
        if (a.ms < 0 || b.ms < 0 || h.ms < 0) {
            std::fprintf(stderr, "round %d: a process did not report its first frame\n", round + 1);
            return 2;
        }
        bareSeries.add(b);
        appSeries.add(a);
        ratios.push_back(a.ms / b.ms);
        if (!host.isEmpty()) {
            hostSeries.add(h);
            hostRatios.push_back(h.ms / b.ms);
        }
    }

    std::printf("rounds: %d\n", rounds);
    std::printf("%-24s %10s %10s %10s %14s\n", "", "median ms", "min ms", "max ms", "peak RSS MiB");
    printRow("bare Qt window", bareSeries);
    if (signedIn) {
        printRow("signed-in merchant shell", appSeries);
        Bench::Series shell;
        for (double ms : appSeries.ms)
            shell.add(ms);
        std::printf("CPU to the drawn dashboard (median, all threads): %.1f ms\n", median(appSeries.cpuMs));
        Bench::checkMedian("signed-in shell from the process start", shell, 1000);
        return Bench::exitCode();
    }
    printRow("application first screen", appSeries);
    if (!host.isEmpty())
        printRow("program first screen", hostSeries);
    judgeFirstScreen("library's application role", appSeries, bareSeries, ratios);
    if (!host.isEmpty())
        judgeFirstScreen("the program the user starts", hostSeries, bareSeries, hostRatios);
    return Bench::exitCode();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--app")
        return runApp(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--signed-in-app")
        return runSignedInApp(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--store-session")
        return storeSession(argc, argv);
    return runBenchmark(argc, argv);
}
