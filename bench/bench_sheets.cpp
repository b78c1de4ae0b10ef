// Frame cost of the banner's and the sheets' animations: each animation is stepped through its
// whole run at 60 frames a second, and every frame is timed from the animation step to the
// end of the window's synchronous repaint (layout, painting into the back buffer). Prints the
// median, 95th and worst frame over every round, the first frame of each run (the one right
// after the change) apart, and the last frame (where the window beneath goes live again); the
// target is every frame under 8 ms, and the program exits non-zero when one is over.
//     QT_QPA_PLATFORM=offscreen build/r/bench/bench_sheets [rounds]
#include "bench_support.h"
#include "platform/platform.h"
#include "platform/settings_preference_store.h"
#include "shared/navigation/navigator.h"
#include "shared/widgets/desktop_sheet_content.h"
#include "shared/widgets/penvira_desktop_layout.h"
#include "shared/widgets/sheet_window_buttons.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_style.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QMouseEvent>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using SteadyClock = Bench::Clock;

struct FrameTimes {
    Bench::FrameRecorder moving;   // every frame of the run, its first one marked
    Bench::Series last;            // the frame that shows it arrived
};

// Steps the running animations of `owner` through their run (Bench::stepAnimations); the last
// frame, which shows the run arrived, is reported apart from the moving ones.
void stepThrough(QObject *owner, QWidget *window, FrameTimes *times = nullptr)
{
    QList<Bench::TimedFrame> frames = Bench::stepAnimations(owner, window);
    if (qEnvironmentVariableIsSet("BENCH_FRAMES")) {
        for (const Bench::TimedFrame &frame : std::as_const(frames))
            std::printf("%.2f ", frame.ms);
        std::printf("\n");
    }
    if (!times || frames.isEmpty())
        return;
    times->last.add(frames.takeLast().ms);
    times->moving.change();
    for (const Bench::TimedFrame &frame : std::as_const(frames))
        times->moving.add(frame.ms, frame.cost);
}

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void click(QWidget *widget)
{
    const QPointF centre = QRectF(widget->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, centre, widget->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, widget->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

// A busy page under the banners and sheets: a grid of labels, fields and buttons.
QWidget *busyPage()
{
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    auto *grid = new QGridLayout(page);
    for (int row = 0; row < 24; ++row) {
        grid->addWidget(new QLabel(QStringLiteral("Order #%1 — 3 items, shipped to Berlin").arg(10000 + row)), row, 0);
        grid->addWidget(new QLineEdit(QStringLiteral("Note %1").arg(row)), row, 1);
        grid->addWidget(new QPushButton(QStringLiteral("Details")), row, 2);
    }
    return page;
}

QWidget *sheetContent()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->addWidget(new QLabel(QStringLiteral("Choose the delivery")));
    for (int i = 0; i < 8; ++i)
        column->addWidget(new QLineEdit(QStringLiteral("Field %1").arg(i)));
    column->addWidget(new QPushButton(QStringLiteral("Save")));
    return content;
}

void report(const char *name, const FrameTimes &times)
{
    Bench::checkFrames(name, times.moving, 8);
    Bench::checkWorst(qPrintable(QStringLiteral("%1, last frame").arg(QString::fromUtf8(name))), times.last, 8);
}

FrameTimes allOf(int rounds, const std::function<void(FrameTimes &)> &round)
{
    FrameTimes times;
    for (int r = 0; r < rounds; ++r)
        round(times);
    return times;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    Bench::installStyle();
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // The maximize button writes its preference: into a file of our own, not the user's.
    const QTemporaryDir preferences;
    Platform::setPreferences(std::make_unique<SettingsPreferenceStore>(preferences.filePath(QStringLiteral("bench.ini"))));

    QWidget window;
    window.resize(1400, 900);
    auto *navigator = new Navigator(&window);
    navigator->setGeometry(window.rect());
    QWidget *page = busyPage();
    navigator->push(std::make_unique<Route>(page, RouteSettings{QStringLiteral("/"), {}}));
    window.show();
    settle();

    // BENCH_ONLY=<part of a name> runs only the animations whose name holds it.
    const QByteArray only = qgetenv("BENCH_ONLY");
    const auto run = [&](const char *name, const std::function<void(FrameTimes &)> &round) {
        if (only.isEmpty() || QByteArray(name).contains(only))
            report(name, allOf(rounds, round));
    };

    const QString message = QStringLiteral("Your product was saved. It is visible to buyers once the review has finished.");
    const auto banner = [&](bool leaving, FrameTimes &times) {
        TopNotification::show(page, message, NotificationType::success, std::chrono::hours(1));
        auto *widget = qobject_cast<TopNotificationWidget *>(TopNotification::currentBanner());
        stepThrough(widget, &window, leaving ? nullptr : &times);
        TopNotification::hide();   // as its timer does
        stepThrough(widget, &window, leaving ? &times : nullptr);   // the banner goes at its end
        settle();
    };
    run("banner slides in (600 ms)", [&](FrameTimes &times) { banner(false, times); });
    run("banner slides out (400 ms)", [&](FrameTimes &times) { banner(true, times); });

    const auto closeSheet = [&] {
        const auto start = SteadyClock::now();
        navigator->pop();
        if (qEnvironmentVariableIsSet("BENCH_FRAMES"))
            std::printf("pop %.2f ms\n", std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count());
        stepThrough(navigator, &window);
        settle();
    };
    run("sheet opens (300 ms)", [&](FrameTimes &times) {
        auto future = VelkaroBottomSheet::show(page, sheetContent());
        stepThrough(navigator, &window, &times);
        closeSheet();
    });
    run("sheet closes (200 ms)", [&](FrameTimes &times) {
        auto future = VelkaroBottomSheet::show(page, sheetContent());
        stepThrough(navigator, &window);
        navigator->pop();
        stepThrough(navigator, &window, &times);
        settle();
    });
    run("sheet maximizes (350 ms)", [&](FrameTimes &times) {
        auto future = VelkaroBottomSheet::show(page, sheetContent());
        stepThrough(navigator, &window);
        auto *panel = window.findChild<DesktopSheetContent *>(QStringLiteral("sheetPanel"));
        click(panel->maximizeButton());
        stepThrough(panel, &window, &times);
        click(panel->maximizeButton());
        stepThrough(panel, &window);
        closeSheet();
    });
    return Bench::exitCode();
}
