// The kit gallery with every control in both themes: the time to build it, to show its first
// frame and to paint both columns whole, the peak memory, and the frame cost of the kit's
// animations in it (each stepped through its run at 60 frames a second, every frame timed from
// the step to the end of the window's repaint; the target is every frame under 8 ms) and of a
// live change of the text size. Every round counts (median, 95th and worst); exits non-zero
// when a target is missed.
//     QT_QPA_PLATFORM=offscreen build/r/bench/bench_kit_gallery [rounds]
#include "bench_support.h"
#include "peak_memory.h"

#include "shared/appearance/appearance_controller.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/gallery/kit_gallery.h"
#include "shared/widgets/velkaro_bar_chart.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_slider.h"
#include "shared/widgets/velkaro_style.h"
#include "shared/widgets/velkaro_swipe_action.h"
#include "shared/widgets/velkaro_tap.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVariantAnimation>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Bench::msSince;
using SteadyClock = Bench::Clock;

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Steps every running animation under `root` together through its run in 16 ms frames, each
// frame the step and the window's repaint; the first frame is the one right after the change.
void stepThrough(QWidget *root, Bench::FrameRecorder &recorder)
{
    std::vector<QVariantAnimation *> running;
    int duration = 0;
    for (auto *animation : root->findChildren<QVariantAnimation *>()) {
        // Endless spinners keep turning; they are not what is measured here.
        if (animation->state() == QAbstractAnimation::Running && animation->loopCount() == 1) {
            animation->pause();
            running.push_back(animation);
            duration = std::max(duration, animation->duration());
        }
    }
    recorder.change();
    for (int t = 0; t <= duration + 15; t += 16) {
        recorder.frame(root->window(), [&running, t] {
            for (auto *animation : running)
                animation->setCurrentTime(std::min(t, animation->duration()));
        });
    }
    for (auto *animation : running)
        animation->stop();
}

void send(QWidget *widget, QEvent::Type type, QPointF at)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    Bench::installStyle();
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    AppearanceController::instance().apply();

    Bench::Series build, firstFrame, fullPaint;
    for (int round = 0; round < rounds; ++round) {
        auto start = SteadyClock::now();
        auto *gallery = new KitGallery;
        build.add(msSince(start));
        gallery->resize(1160, 900);
        start = SteadyClock::now();
        gallery->show();
        QCoreApplication::processEvents();
        gallery->repaint();
        firstFrame.add(msSince(start));
        start = SteadyClock::now();
        for (bool light : {true, false})
            gallery->pane(light)->grab();
        fullPaint.add(msSince(start));
        delete gallery;
        settle();
    }
    std::printf("kit gallery (%lld sections, both themes)\n", static_cast<long long>(KitGallery::sections().size()));
    std::printf("build: median %.2f ms, worst %.2f ms\n", build.median(), build.worst());
    Bench::checkWorst("first frame (shown, laid out, painted)", firstFrame, 100);
    std::printf("paint both whole: median %.2f ms, worst %.2f ms\n", fullPaint.median(), fullPaint.worst());

    KitGallery gallery;
    gallery.resize(1160, 900);
    gallery.show();
    settle();
    auto *scroll = gallery.findChild<QScrollArea *>();
    QWidget *light = gallery.pane(true);

    auto report = [&](const char *name, const std::function<void()> &start) {
        Bench::FrameRecorder recorder;
        for (int round = 0; round < rounds; ++round) {
            start();
            stepThrough(&gallery, recorder);
            settle();
        }
        Bench::checkFrames(name, recorder, 8);
    };

    auto *button = light->findChild<VelkaroButton *>();
    scroll->ensureWidgetVisible(button);
    settle();
    report("button press", [&] {
        send(button, QEvent::MouseButtonPress, QRectF(button->rect()).center());
        QCoreApplication::processEvents();   // the queued press step
        send(button, QEvent::MouseButtonRelease, QRectF(button->rect()).center());
    });

    auto *slider = light->findChild<VelkaroSlider *>();
    scroll->ensureWidgetVisible(slider);
    settle();
    int index = 0;
    report("segmented pill slide", [&] { slider->setSelectedIndex(index = 1 - index); });

    auto *chart = light->findChild<VelkaroBarChart *>();
    scroll->ensureWidgetVisible(chart);
    settle();
    int shift = 0;
    report("bar chart change", [&] {
        QList<qreal> values;
        for (int i = 0; i < 64; ++i)
            values << 100 + ((i * 37 + shift) % 50) * 10;
        shift += 7;
        chart->setValues(values);
    });

    auto *swipe = light->findChild<VelkaroSwipeAction *>();
    scroll->ensureWidgetVisible(swipe);
    settle();
    report("swipe row return", [&] {
        VelkaroTap *row = swipe->row();
        const QPointF from = QRectF(row->rect()).center();
        send(row, QEvent::MouseButtonPress, from);
        for (int dx = 10; dx <= 60; dx += 10)
            send(row, QEvent::MouseMove, from - QPointF(dx, 0));
        send(row, QEvent::MouseButtonRelease, from - QPointF(60, 0));
    });

    // A change of text size lays out and paints the whole visible gallery again.
    Bench::FrameRecorder rescale;
    for (int round = 0; round < rounds; ++round) {
        AppSettings::instance().roventoTextSize = round % 2 ? QStringLiteral("Medium") : QStringLiteral("Extra Large");
        rescale.change();
        rescale.frame(&gallery, [] { AppearanceController::instance().apply(); });
    }
    // The whole visible gallery laid out and painted again: a first frame, not an animation's.
    Bench::checkFrames("text size change (re-layout and repaint of the window)", rescale, 100);
    std::printf("peak memory: %ld KiB\n", peakResidentKiB());
    return Bench::exitCode();
}
