// The kit gallery with every control in both themes: the time to build it, to show its first
// frame and to paint both columns whole, the peak memory, and the frame cost of the kit's
// animations in it (each stepped through its run at 60 frames a second, every frame timed from
// the step to the end of the window's repaint; the target is every frame under 8 ms) and of a
// live change of the text size. Best of several rounds.
//     QT_QPA_PLATFORM=offscreen build/release/bench/bench_kit_gallery [rounds]
#include "peak_memory.h"

#include "shared/appearance/appearance_controller.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/gallery/kit_gallery.h"
#include "shared/widgets/velkaro_bar_chart.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_slider.h"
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

using SteadyClock = std::chrono::steady_clock;

double msSince(SteadyClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

struct Frames {
    double median = 0;
    double worst = 0;
    int count = 0;
};

// Steps every running animation under `root` together through its run in 16 ms frames.
Frames stepThrough(QWidget *root)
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
    std::vector<double> frames;
    for (int t = 0; t <= duration + 15; t += 16) {
        const auto start = SteadyClock::now();
        for (auto *animation : running)
            animation->setCurrentTime(std::min(t, animation->duration()));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        frames.push_back(msSince(start));
    }
    for (auto *animation : running)
        animation->stop();
    if (frames.empty())
        return {};
    std::sort(frames.begin(), frames.end());
    return {frames[frames.size() / 2], frames.back(), int(frames.size())};
}

void send(QWidget *widget, QEvent::Type type, QPointF at)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

template <typename T>
T best(std::vector<T> rounds, std::function<double(const T &)> key)
{
    return *std::min_element(rounds.begin(), rounds.end(), [&](const T &a, const T &b) { return key(a) < key(b); });
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    AppearanceController::instance().apply();

    std::vector<double> build, firstFrame, fullPaint;
    for (int round = 0; round < rounds; ++round) {
        auto start = SteadyClock::now();
        auto *gallery = new KitGallery;
        build.push_back(msSince(start));
        gallery->resize(1160, 900);
        start = SteadyClock::now();
        gallery->show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        firstFrame.push_back(msSince(start));
        start = SteadyClock::now();
        for (bool light : {true, false})
            gallery->pane(light)->grab();
        fullPaint.push_back(msSince(start));
        delete gallery;
        settle();
    }
    std::printf("kit gallery (%lld sections, both themes)\n", static_cast<long long>(KitGallery::sections().size()));
    std::printf("  build            %7.2f ms\n", *std::min_element(build.begin(), build.end()));
    std::printf("  first frame      %7.2f ms\n", *std::min_element(firstFrame.begin(), firstFrame.end()));
    std::printf("  paint both whole %7.2f ms\n", *std::min_element(fullPaint.begin(), fullPaint.end()));

    KitGallery gallery;
    gallery.resize(1160, 900);
    gallery.show();
    settle();
    auto *scroll = gallery.findChild<QScrollArea *>();
    QWidget *light = gallery.pane(true);

    auto report = [&](const char *name, const std::function<void()> &start) {
        std::vector<Frames> all;
        for (int round = 0; round < rounds; ++round) {
            start();
            all.push_back(stepThrough(&gallery));
            settle();
        }
        const Frames f = best<Frames>(all, [](const Frames &x) { return x.worst; });
        std::printf("  %-22s median %6.3f ms, worst %6.3f ms (%d frames)\n", name, f.median, f.worst, f.count);
    };
    std::printf("animation frames\n");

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
    std::vector<double> rescale;
    for (int round = 0; round < rounds; ++round) {
        AppSettings::instance().roventoTextSize = round % 2 ? QStringLiteral("Medium") : QStringLiteral("Extra Large");
        const auto start = SteadyClock::now();
        AppearanceController::instance().apply();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        rescale.push_back(msSince(start));
    }
    std::printf("  text size change       %7.2f ms (re-layout and repaint of the window)\n",
                *std::min_element(rescale.begin(), rescale.end()));
    std::printf("peak memory          %7ld KiB\n", peakResidentKiB());
    return 0;
}
