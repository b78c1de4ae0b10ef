// Frame cost of the banner's and the sheets' animations: each animation is stepped through its
// whole run at 60 frames a second, and every frame is timed from the animation step to the
// end of the window's repaint (layout, painting and the back buffer flush). Prints the median
// and the worst frame while it moves, and the last frame (where the window beneath goes live
// again), best of several rounds; the target is every frame under 8 ms.
//     QT_QPA_PLATFORM=offscreen build/release/bench/bench_sheets [rounds]
#include "platform/platform.h"
#include "platform/settings_preference_store.h"
#include "shared/navigation/navigator.h"
#include "shared/widgets/desktop_sheet_content.h"
#include "shared/widgets/penvira_desktop_layout.h"
#include "shared/widgets/sheet_window_buttons.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"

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

using SteadyClock = std::chrono::steady_clock;

struct FrameTimes {
    double medianMs = 0;
    double worstMs = 0;   // of the frames while it moves
    double lastMs = 0;    // the frame that shows it arrived
    int frames = 0;
};

// Steps the running animations of `owner` together from their start to their end in 16 ms
// frames; each frame: the step, then the repaint it causes.
FrameTimes stepThrough(QObject *owner)
{
    std::vector<QVariantAnimation *> animations;
    int duration = 0;
    for (auto *animation : owner->findChildren<QVariantAnimation *>(Qt::FindDirectChildrenOnly)) {
        if (animation->state() == QAbstractAnimation::Running) {
            animation->pause();
            animations.push_back(animation);
            duration = std::max(duration, animation->duration());
        }
    }
    std::vector<double> frames;
    for (int t = 0; t <= duration + 15; t += 16) {
        const auto start = SteadyClock::now();
        for (auto *animation : animations) {
            if (animation->state() == QAbstractAnimation::Paused)
                animation->setCurrentTime(std::min(t, animation->duration()));
        }
        const auto stepped = SteadyClock::now();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        if (qEnvironmentVariableIsSet("BENCH_SPLIT"))
            std::printf("[step %.2f paint %.2f] ", std::chrono::duration<double, std::milli>(stepped - start).count(),
                        std::chrono::duration<double, std::milli>(SteadyClock::now() - stepped).count());
        frames.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count());
    }
    if (qEnvironmentVariableIsSet("BENCH_SPLIT"))
        std::printf("\n");
    for (auto *animation : owner->findChildren<QVariantAnimation *>(Qt::FindDirectChildrenOnly)) {
        if (animation->state() == QAbstractAnimation::Paused)
            animation->setCurrentTime(animation->duration());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (qEnvironmentVariableIsSet("BENCH_FRAMES")) {
        for (double f : frames)
            std::printf("%.2f ", f);
        std::printf("\n");
    }
    const double last = frames.back();
    frames.pop_back();
    std::sort(frames.begin(), frames.end());
    return {frames[frames.size() / 2], frames.back(), last, int(frames.size()) + 1};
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

void report(const char *name, const FrameTimes &best)
{
    std::printf("%-28s %3d frames  median %6.3f ms  worst %6.3f ms  last %6.3f ms  %s\n", name, best.frames,
                best.medianMs, best.worstMs, best.lastMs,
                std::max(best.worstMs, best.lastMs) < 8.0 ? "ok (< 8 ms)" : "OVER 8 ms");
}

FrameTimes bestOf(int rounds, const std::function<FrameTimes()> &round)
{
    FrameTimes best{1e9, 1e9, 1e9, 0};
    for (int r = 0; r < rounds; ++r) {
        const FrameTimes t = round();
        if (std::max(t.worstMs, t.lastMs) < std::max(best.worstMs, best.lastMs))
            best = t;
    }
    return best;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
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
    const auto run = [&](const char *name, const std::function<FrameTimes()> &round) {
        if (only.isEmpty() || QByteArray(name).contains(only))
            report(name, bestOf(rounds, round));
    };

    const QString message = QStringLiteral("Your product was saved. It is visible to buyers once the review has finished.");
    const auto banner = [&](bool leaving) {
        TopNotification::show(page, message, NotificationType::success, std::chrono::hours(1));
        auto *widget = qobject_cast<TopNotificationWidget *>(TopNotification::currentBanner());
        const FrameTimes in = stepThrough(widget);
        TopNotification::hide();   // as its timer does
        const FrameTimes out = stepThrough(widget);   // the banner goes at its end
        settle();
        return leaving ? out : in;
    };
    run("banner slides in (600 ms)", [&] { return banner(false); });
    run("banner slides out (400 ms)", [&] { return banner(true); });

    const auto closeSheet = [&] {
        const auto start = SteadyClock::now();
        navigator->pop();
        if (qEnvironmentVariableIsSet("BENCH_FRAMES"))
            std::printf("pop %.2f ms\n", std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count());
        stepThrough(navigator);
        settle();
    };
    run("sheet opens (300 ms)", [&] {
        auto future = VelkaroBottomSheet::show(page, sheetContent());
        const FrameTimes t = stepThrough(navigator);
        closeSheet();
        return t;
    });
    run("sheet closes (200 ms)", [&] {
        auto future = VelkaroBottomSheet::show(page, sheetContent());
        stepThrough(navigator);
        navigator->pop();
        const FrameTimes t = stepThrough(navigator);
        settle();
        return t;
    });
    run("sheet maximizes (350 ms)", [&] {
        auto future = VelkaroBottomSheet::show(page, sheetContent());
        stepThrough(navigator);
        auto *panel = window.findChild<DesktopSheetContent *>(QStringLiteral("sheetPanel"));
        click(panel->maximizeButton());
        const FrameTimes t = stepThrough(panel);
        click(panel->maximizeButton());
        stepThrough(panel);
        closeSheet();
        return t;
    });
    return 0;
}
