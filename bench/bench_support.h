// What the page benchmarks share: timing helpers, a frame recorder and the targets they are
// judged by, a small HTTP answerer on 127.0.0.1 that gives fixed JSON answers, and preference
// and secret stores that stay in memory.
//
// How a benchmark reports (so no figure flatters):
//   - every round counts: a Series keeps all of its values and reports median, 95th percentile
//     and worst over them; no round is picked and none is dropped;
//   - a frame is what the screen gets: the change (a tap, a scroll step, an animation step, an
//     answer landing), the events it posts (QCoreApplication::processEvents: layout requests,
//     deferred updates, and the update request with which Qt repaints the window's changed
//     region into its backing store and flushes it), and then an update request delivered at
//     once should one still wait. Waits between frames handle no events where an animation's
//     timer would otherwise paint outside the frame;
//   - no frame may paint less than it changed: after every frame the screen is compared with
//     the whole window repainted at once, and a frame that left any pixel stale is a miss
//     (checkScreen; PENVIRA_BENCH_STALE_DIR keeps the first one's pictures). A window that is
//     not on the screen has every frame painted whole into an image instead;
//   - the first frame after a change (the answer that lands, the layer that switches, the sheet
//     that opens) is the one that costs most: FrameRecorder::change() marks it, it is counted with
//     the others and also reported apart;
//   - Bench::check() prints each figure beside its target and records a miss; main() returns
//     Bench::exitCode(), non-zero when any target was missed.
#pragma once

#include "config/api_config.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/velkaro_style.h"
#include "shared/widgets/velkaro_theme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QVariant>
#include <QVariantAnimation>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>

#include <sys/resource.h>
#include <time.h>

namespace Bench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(std::min<qsizetype>(values.size() - 1, qsizetype(p * double(values.size()))));
}

// Values of every round, reported together.
class Series {
public:
    void add(double value) { m_values << value; }
    void add(const Series &other) { m_values << other.m_values; }
    qsizetype count() const { return m_values.size(); }
    bool isEmpty() const { return m_values.isEmpty(); }
    double median() const { return percentile(m_values, 0.5); }
    double p95() const { return percentile(m_values, 0.95); }
    double worst() const { return m_values.isEmpty() ? 0 : *std::max_element(m_values.cbegin(), m_values.cend()); }
    const QList<double> &values() const { return m_values; }

private:
    QList<double> m_values;
};

// Times `work` once per round, every round kept.
inline Series timeRounds(int rounds, const std::function<void()> &work)
{
    Series series;
    for (int round = 0; round < rounds; ++round) {
        const auto start = Clock::now();
        work();
        series.add(msSince(start));
    }
    return series;
}

// What the UI thread spent on a frame besides its wall time: CPU time, the pages the system
// had to hand it (first writes into fresh memory), and the times it waited or was put aside.
// A worst frame whose CPU time is far below its wall time waited (the display server, another
// process on its core); one with many faults wrote into memory it had never touched.
struct FrameCost {
    double cpuMs = 0;
    long faults = 0;
    long waits = 0;
    long preemptions = 0;
};

inline FrameCost threadCostNow()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    // The thread's own clock: getrusage's user and system times are apportioned from ticks,
    // too coarse for a single frame.
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    return {double(cpu.tv_sec) * 1000.0 + double(cpu.tv_nsec) / 1e6, usage.ru_minflt + usage.ru_majflt, usage.ru_nvcsw,
            usage.ru_nivcsw};
}

inline FrameCost costSince(const FrameCost &start)
{
    const FrameCost now = threadCostNow();
    return {now.cpuMs - start.cpuMs, now.faults - start.faults, now.waits - start.waits, now.preemptions - start.preemptions};
}

// The cost of the last frame timeFrame measured.
inline FrameCost &lastFrameCost()
{
    static FrameCost cost;
    return cost;
}

// Whether every frame left the screen as a fresh paint of the window would draw it; a frame
// that painted less than it changed would time work the user never sees done.
struct StaleFrames {
    int checked = 0;
    int stale = 0;
    QRect firstDifference;
};

inline StaleFrames &staleFrames()
{
    static StaleFrames frames;
    return frames;
}

// The box around every pixel where the two images differ (empty when they are the same).
inline QRect differenceBox(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return QRect(QPoint(), a.size().expandedTo(b.size()));
    QRect box;
    for (int y = 0; y < a.height(); ++y) {
        const auto *rowA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *rowB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (rowA[x] != rowB[x])
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// Compares what the window's own repaints left on the screen with the whole window repainted
// at once the same way (outside the frame's time); the screen then shows that repaint.
inline void checkScreen(QWidget *window)
{
    QScreen *screen = window->screen();
    if (screen == nullptr || !window->isVisible())
        return;
    const auto onScreen = [screen, window] {
        return screen->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QImage shown = onScreen();
    window->repaint();
    const QImage fresh = onScreen();
    StaleFrames &frames = staleFrames();
    ++frames.checked;
    const QRect box = differenceBox(shown, fresh);
    if (!box.isEmpty() && frames.stale++ == 0) {
        frames.firstDifference = box;
        // PENVIRA_BENCH_STALE_DIR=<folder> keeps both pictures of the first stale frame.
        const QString folder = qEnvironmentVariable("PENVIRA_BENCH_STALE_DIR");
        if (!folder.isEmpty()) {
            shown.save(folder + QStringLiteral("/shown.png"));
            fresh.save(folder + QStringLiteral("/fresh.png"));
        }
    }
}

// One frame of `window` as the screen gets it: the change, then the events it posts (layout
// requests, and the update request with which Qt paints the window's changed region into its
// backing store and flushes it), and then an update request delivered at once, should the
// change have left one for later. Every frame is then checked against a fresh paint of the
// whole window (checkScreen), so a frame that paints less than it should is reported as a miss.
// A window that is not on the screen (never shown, or not exposed) paints nothing of its own:
// its frames are the change, its events and the whole window painted into an image.
inline double timeFrame(QWidget *window, const std::function<void()> &change)
{
    QWidget *topLevel = window->window();
    const bool onScreen = topLevel->isVisible() && topLevel->windowHandle() != nullptr
                          && topLevel->windowHandle()->isExposed();
    static QImage image;
    if (!onScreen) {
        const QSize size = window->size() * window->devicePixelRatioF();
        if (image.size() != size) {
            image = QImage(size, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(window->devicePixelRatioF());
            // Written once now: the system hands out a new image's memory page by page on its
            // first write, which would otherwise be counted in the first frame's paint.
            image.fill(Qt::transparent);
        }
    }
    const FrameCost costAtStart = threadCostNow();
    const auto start = Clock::now();
    if (change)
        change();
    QCoreApplication::processEvents();
    if (onScreen) {
        QEvent request(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(topLevel, &request);
    } else {
        window->render(&image);
    }
    const double ms = msSince(start);
    lastFrameCost() = costSince(costAtStart);
    if (onScreen)
        checkScreen(topLevel);
    return ms;
}

// Frames of one kind (scrolling, an animation, ...) over all rounds; the first frame after
// each change is kept apart as well.
class FrameRecorder {
public:
    // The next frame is the first after a change.
    void change() { m_nextIsFirst = true; }
    void add(double ms, const FrameCost &cost = {})
    {
        if (m_frames.isEmpty() || ms > m_frames.worst())
            m_worstCost = cost;
        m_frames.add(ms);
        if (m_nextIsFirst)
            m_first.add(ms);
        m_nextIsFirst = false;
    }
    double frame(QWidget *window, const std::function<void()> &change = {})
    {
        const double ms = timeFrame(window, change);
        add(ms, lastFrameCost());
        return ms;
    }
    void add(const FrameRecorder &other)
    {
        if (!other.m_frames.isEmpty() && (m_frames.isEmpty() || other.m_frames.worst() > m_frames.worst()))
            m_worstCost = other.m_worstCost;
        m_frames.add(other.m_frames);
        m_first.add(other.m_first);
    }
    const Series &frames() const { return m_frames; }
    const Series &firstFrames() const { return m_first; }
    // What the worst frame spent (from timeFrame; empty for frames added by their time alone).
    const FrameCost &worstCost() const { return m_worstCost; }

private:
    FrameCost m_worstCost;
    Series m_frames;
    Series m_first;
    bool m_nextIsFirst = false;
};

inline int &missedTargets()
{
    static int missed = 0;
    return missed;
}

inline int &judgedTargets()
{
    static int judged = 0;
    return judged;
}

// Prints the figure beside its target (the figure must be under it) and records a miss.
inline bool check(const char *name, double value, double target, const char *unit)
{
    const bool met = value < target;
    ++judgedTargets();
    if (!met)
        ++missedTargets();
    std::printf("  %-60s %9.2f %-3s target < %g %s  %s\n", name, value, unit, target, unit, met ? "ok" : "MISSED");
    std::fflush(stdout);
    return met;
}

// Prints median, 95th percentile and worst of the series and judges its worst.
inline bool checkWorst(const char *name, const Series &series, double target, const char *unit = "ms")
{
    std::printf("%s: %lld rounds, median %.2f %s, 95th %.2f %s, worst %.2f %s\n", name, qlonglong(series.count()),
                series.median(), unit, series.p95(), unit, series.worst(), unit);
    return check(qPrintable(QStringLiteral("%1, worst").arg(QString::fromUtf8(name))), series.worst(), target, unit);
}

// The same for a median target (a cost whose single rounds the shared machine disturbs).
inline bool checkMedian(const char *name, const Series &series, double target, const char *unit = "ms")
{
    std::printf("%s: %lld rounds, median %.2f %s, 95th %.2f %s, worst %.2f %s\n", name, qlonglong(series.count()),
                series.median(), unit, series.p95(), unit, series.worst(), unit);
    return check(qPrintable(QStringLiteral("%1, median").arg(QString::fromUtf8(name))), series.median(), target, unit);
}

// Frames: every frame, the first ones among them, judged by the worst (each frame under target).
inline bool checkFrames(const char *name, const FrameRecorder &recorder, double targetMs = 8)
{
    const Series &all = recorder.frames();
    const Series &first = recorder.firstFrames();
    std::printf("%s: %lld frames, median %.2f ms, 95th %.2f ms, worst %.2f ms", name, qlonglong(all.count()), all.median(),
                all.p95(), all.worst());
    if (!first.isEmpty())
        std::printf("; first after a change (%lld): median %.2f ms, worst %.2f ms", qlonglong(first.count()), first.median(),
                    first.worst());
    std::printf("\n");
    const FrameCost &cost = recorder.worstCost();
    std::printf("  (worst frame: %.2f ms CPU, %ld pages faulted in, %ld waits, %ld preemptions)\n", cost.cpuMs, cost.faults,
                cost.waits, cost.preemptions);
    return check(qPrintable(QStringLiteral("%1, worst frame").arg(QString::fromUtf8(name))), all.worst(), targetMs, "ms");
}

// What main() returns: 0 when every target was met.
inline int exitCode()
{
    const StaleFrames &frames = staleFrames();
    if (frames.checked > 0) {
        std::printf("frames checked against a fresh paint of the window: %d, left stale: %d", frames.checked, frames.stale);
        if (frames.stale > 0) {
            const QRect &box = frames.firstDifference;
            std::printf(" (first at %d,%d %dx%d) MISSED", box.x(), box.y(), box.width(), box.height());
            ++missedTargets();
        }
        ++judgedTargets();
        std::printf("\n");
    }
    std::printf("%d of %d targets missed\n", missedTargets(), judgedTargets());
    std::fflush(stdout);
    return missedTargets() == 0 ? 0 : 1;
}

// One frame of an animation's run: its time and what it spent.
struct TimedFrame {
    double ms = 0;
    FrameCost cost;
};

// Steps the running animations that are direct children of `owner` together from their start
// to their end in 16 ms frames (60 a second), each frame timed by timeFrame: the step, the
// events it posts and the window's repaint. The animations end where they would have.
inline QList<TimedFrame> stepAnimations(QObject *owner, QWidget *window)
{
    QList<QVariantAnimation *> animations;
    int duration = 0;
    for (auto *animation : owner->findChildren<QVariantAnimation *>(Qt::FindDirectChildrenOnly)) {
        if (animation->state() == QAbstractAnimation::Running) {
            animation->pause();
            animations.append(animation);
            duration = std::max(duration, animation->duration());
        }
    }
    QList<TimedFrame> frames;
    for (int t = 0; t <= duration + 15; t += 16) {
        const double ms = timeFrame(window, [&animations, t] {
            for (auto *animation : animations) {
                if (animation->state() == QAbstractAnimation::Paused)
                    animation->setCurrentTime(std::min(t, animation->duration()));
            }
        });
        frames.append({ms, lastFrameCost()});
    }
    for (auto *animation : owner->findChildren<QVariantAnimation *>(Qt::FindDirectChildrenOnly)) {
        if (animation->state() == QAbstractAnimation::Paused)
            animation->setCurrentTime(animation->duration());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return frames;
}

// Runs the event loop until `done` or `limitMs` have passed.
inline void waitFor(const std::function<bool()> &done, int limitMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // What the application's event loop deletes on its turn (a popped page, a closed
        // sheet): processEvents outside a running loop leaves it, and the window would grow.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Lets the event loop run for `ms` with nothing to wait for: the idle turns a program has while
// an answer is on its way.
inline void idleFor(int ms)
{
    waitFor([] { return false; }, ms);
}

// Answers each request whose method and target (as in "GET /api/users/profile") it knows with
// that JSON, any other with 404, and closes the connection. It stands in for a backend in another
// process, so it serves on a thread of its own: building and writing a long answer (8.7 MB for
// 10,000 orders) never lands in a frame of the program measured, which only reads the bytes.
class Answerer final {
public:
    explicit Answerer(QHash<QByteArray, QByteArray> answers)
    {
        QHash<QByteArray, QByteArray> replies;
        for (auto it = answers.cbegin(); it != answers.cend(); ++it)
            replies.insert(it.key(), reply("HTTP/1.1 200 OK\r\n", it.value()));
        m_server = new Server(std::move(replies), reply("HTTP/1.1 404 Not Found\r\n", "{\"success\":false}"));
        m_server->moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            m_server, [this] { m_port = m_server->listen(QHostAddress::LocalHost) ? m_server->serverPort() : 0; },
            Qt::BlockingQueuedConnection);
    }
    ~Answerer()
    {
        QMetaObject::invokeMethod(m_server, [server = m_server] { delete server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    Answerer(const Answerer &) = delete;
    Answerer &operator=(const Answerer &) = delete;

    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

private:
    static QByteArray reply(const QByteArray &statusLine, const QByteArray &body)
    {
        return statusLine + QByteArray("Content-Type: application/json\r\nConnection: close\r\nContent-Length: ")
            + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

    class Server final : public QTcpServer {
    public:
        Server(QHash<QByteArray, QByteArray> replies, QByteArray unknown)
            : m_replies(std::move(replies)), m_unknown(std::move(unknown))
        {
            connect(this, &QTcpServer::newConnection, this, [this] {
                while (QTcpSocket *socket = nextPendingConnection()) {
                    connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                }
            });
        }

    private:
        void answer(QTcpSocket *socket)
        {
            m_buffers[socket] += socket->readAll();
            const QByteArray &request = m_buffers[socket];
            if (!request.contains("\r\n\r\n"))
                return;
            const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
            socket->write(m_replies.value(words.value(0) + ' ' + words.value(1), m_unknown));
            socket->disconnectFromHost();
            m_buffers.remove(socket);
        }

        QHash<QByteArray, QByteArray> m_replies;
        QByteArray m_unknown;
        QHash<QTcpSocket *, QByteArray> m_buffers;
    };

    QThread m_thread;
    Server *m_server = nullptr;
    quint16 m_port = 0;
};

class MemoryPreferences final : public PreferenceStore {
public:
    std::optional<QString> string(const QString &key) const override { return get<QString>(key); }
    std::optional<bool> boolean(const QString &key) const override { return get<bool>(key); }
    std::optional<qint64> integer(const QString &key) const override { return get<qint64>(key); }
    std::optional<double> real(const QString &key) const override { return get<double>(key); }
    std::optional<QStringList> stringList(const QString &key) const override { return get<QStringList>(key); }
    bool contains(const QString &key) const override { return m_values.contains(key); }
    QStringList keys() const override { return m_values.keys(); }
    void setString(const QString &key, const QString &value) override { m_values.insert(key, value); }
    void setBoolean(const QString &key, bool value) override { m_values.insert(key, value); }
    void setInteger(const QString &key, qint64 value) override { m_values.insert(key, value); }
    void setReal(const QString &key, double value) override { m_values.insert(key, value); }
    void setStringList(const QString &key, const QStringList &value) override { m_values.insert(key, value); }
    void remove(const QString &key) override { m_values.remove(key); }
    void clear() override { m_values.clear(); }

private:
    template<typename T>
    std::optional<T> get(const QString &key) const
    {
        const auto it = m_values.find(key);
        return it == m_values.end() ? std::nullopt : std::optional(it->value<T>());
    }
    QHash<QString, QVariant> m_values;
};

class MemorySecrets final : public SecureStore {
public:
    QCoro::Task<SecretResult> read(QString key) override { co_return SecretResult{true, m_values.value(key), {}}; }
    QCoro::Task<SecretResult> write(QString key, QString value) override
    {
        m_values.insert(key, value);
        co_return SecretResult{true, {}, {}};
    }
    QCoro::Task<SecretResult> remove(QString key) override
    {
        m_values.remove(key);
        co_return SecretResult{true, {}, {}};
    }
    QCoro::Task<SecretResult> clear() override
    {
        m_values.clear();
        co_return SecretResult{true, {}, {}};
    }

private:
    QHash<QString, QString> m_values;
};

// The kit's style, and the font faces the application opens once its first screen is drawn:
// every screen measured here comes after that one.
inline void installStyle()
{
    VelkaroStyle::install();
    VelkaroTheme::prepareFaces();
}

// Only warnings and errors reach the terminal: the application's console lines are not what
// is measured.
inline void quietConsole()
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type != QtInfoMsg && type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
}

// One measured part of a benchmark program, run by its name.
struct Part {
    const char *name;
    int (*run)();
};

// A benchmark program's main: without an argument it runs itself once per part, each in a
// process of its own (so a part's timings and peak memory are its alone), and answers how many
// parts failed, a crash counting as a failure; with a part's name it runs that part (the last
// part for a name it does not know).
inline int runParts(int &argc, char **argv, std::initializer_list<Part> parts)
{
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    quietConsole();
    if (mode.isEmpty()) {
        QCoreApplication parent(argc, argv);
        int failed = 0;
        for (const Part &part : parts) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QString::fromLocal8Bit(argv[0]), {QString::fromLatin1(part.name)});
            child.waitForFinished(-1);
            failed += child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0;
        }
        return failed;
    }
    QApplication application(argc, argv);
    installStyle();
    for (const Part &part : parts) {
        if (mode == QLatin1String(part.name))
            return part.run();
    }
    return std::prev(parts.end())->run();
}

// Preferences and secrets in memory, the light look.
inline void useMemoryStores()
{
    Platform::setPreferences(std::make_unique<MemoryPreferences>());
    Platform::setSecureStore(std::make_unique<MemorySecrets>());
    AppSettings::instance().selectedTheme = QStringLiteral("Light");
}

// Makes `origin`, a server on this machine, the development backend the program talks to. Its
// maps then ask that server for their tiles as well (a screen sets its map's standard tiles
// itself), so no frame waits on a name look-up or a fetch from the outside tile service.
inline void useLocalBackend(const QString &origin)
{
    ApiConfig::setDevelopmentBuildForTesting(true);
    ApiConfig::setCandidatesForTesting({}, {origin});
    ApiConfig::setBaseUrlForTesting(origin);
}

} // namespace Bench
