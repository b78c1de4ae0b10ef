// Start-up time and peak memory of the application against a bare Qt window.
//
//     bench_startup [rounds]      (run under a display: bench/run_startup.sh runs it in Xvfb)
//
// Each round starts this program in its `--app` role and `bench_bare_window` as separate
// processes, and times each from the process start until it reports that its first screen is
// drawn; the process reads its own peak resident memory (VmHWM) at that moment. The backend is
// whatever answers at the development address (the development server when it runs there).
// Targets: the application's median no more than 1.5 times the bare window's, and under 50 MiB.
#include "main.h"
#include "peak_memory.h"
#include "shared/navigation/navigator.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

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
            QTimer::singleShot(0, [] {
                std::printf("READY %ld %.1f\n", peakResidentKiB(), processCpuMs());
                std::fflush(stdout);
                QApplication::quit();
            });
        }
        return false;
    }

private:
    QWidget *m_window;
    bool m_reported = false;
};

int runApp(int argc, char **argv)
{
    QApplication application(argc, argv);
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

Sample measure(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    Sample sample;
    while (process.waitForReadyRead(60000)) {
        while (process.canReadLine()) {
            const QByteArray line = process.readLine().trimmed();
            if (line.startsWith("READY ")) {
                sample.ms = double(clock.nsecsElapsed()) / 1e6;
                const QList<QByteArray> fields = line.mid(6).split(' ');
                sample.kib = fields.value(0).toLong();
                sample.cpuMs = fields.value(1).toDouble();
            }
        }
        if (sample.ms >= 0)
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

int runBenchmark(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 10;
    const QString self = QCoreApplication::applicationFilePath();
    const QString bare = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench_bare_window"));

    // One unmeasured start of each warms the file cache, as a second start by a user would be.
    measure(bare, {});
    measure(self, {QStringLiteral("--app")});

    std::vector<double> appMs, bareMs, appKib, bareKib, appCpu, bareCpu;
    for (int round = 0; round < rounds; ++round) {
        const Sample b = measure(bare, {});
        const Sample a = measure(self, {QStringLiteral("--app")});
        if (a.ms < 0 || b.ms < 0) {
            std::fprintf(stderr, "round %d: a process did not report its first frame\n", round + 1);
            return 2;
        }
        bareMs.push_back(b.ms);
        appMs.push_back(a.ms);
        bareKib.push_back(double(b.kib));
        appKib.push_back(double(a.kib));
        bareCpu.push_back(b.cpuMs);
        appCpu.push_back(a.cpuMs);
    }

    const double appTime = median(appMs), bareTime = median(bareMs);
    const double appPeak = *std::max_element(appKib.begin(), appKib.end()) / 1024.0;
    const double barePeak = *std::max_element(bareKib.begin(), bareKib.end()) / 1024.0;
    std::printf("rounds: %d\n", rounds);
    std::printf("%-24s %10s %10s %10s %14s\n", "", "median ms", "min ms", "max ms", "peak RSS MiB");
    std::printf("%-24s %10.1f %10.1f %10.1f %14.1f\n", "bare Qt window", bareTime,
                *std::min_element(bareMs.begin(), bareMs.end()), *std::max_element(bareMs.begin(), bareMs.end()), barePeak);
    std::printf("%-24s %10.1f %10.1f %10.1f %14.1f\n", "application first screen", appTime,
                *std::min_element(appMs.begin(), appMs.end()), *std::max_element(appMs.begin(), appMs.end()), appPeak);
    std::printf("CPU to the first frame (median, all threads): bare %.1f ms, application %.1f ms (%.2fx)\n",
                median(bareCpu), median(appCpu), median(appCpu) / median(bareCpu));
    const bool timeOk = appTime <= 1.5 * bareTime;
    const bool memoryOk = appPeak < 50.0;
    std::printf("time:   %.2fx the bare window (target <= 1.5x)  %s\n", appTime / bareTime, timeOk ? "PASS" : "FAIL");
    std::printf("memory: %.1f MiB peak (target < 50 MiB)       %s\n", appPeak, memoryOk ? "PASS" : "FAIL");
    return timeOk && memoryOk ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--app")
        return runApp(argc, argv);
    return runBenchmark(argc, argv);
}
