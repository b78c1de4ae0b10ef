// Frame cost of the banner's and the sheets' animations: each animation is stepped through its
// whole run at 60 frames a second, and every frame is timed from the animation step to the
// end of the window's repaint (layout, painting and the back buffer flush). Prints the median
// and the worst frame while it moves, and the last frame (where the window beneath goes live
// again), best of several rounds; the target is every frame under 8 ms.
//     QT_QPA_PLATFORM=offscreen build/release/bench/bench_sheets [rounds]
#include "platform/platform.h"
#include "platform/preference_store.h"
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

// Preferences in memory: the benchmark must not touch the user's own.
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
    template <typename T>
    std::optional<T> get(const QString &key) const
    {
        const auto it = m_values.constFind(key);
        return it == m_values.cend() ? std::nullopt : std::optional<T>(it->value<T>());
    }
    QHash<QString, QVariant> m_values;
};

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
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        frames.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count());
    }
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
    Platform::setPreferences(std::make_unique<MemoryPreferences>());

    QWidget window;
    window.resize(1400, 900);
    auto *navigator = new Navigator(&window);
    navigator->setGeometry(window.rect());
    QWidget *page = busyPage();
    navigator->push(std::make_unique<Route>(page, RouteSettings{QStringLiteral("/"), {}}));
    window.show();
    settle();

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
    report("banner slides in (600 ms)", bestOf(rounds, [&] { return banner(false); }));
    report("banner slides out (400 ms)", bestOf(rounds, [&] { return banner(true); }));

    const auto closeSheet = [&] {
        const auto start = SteadyClock::now();
        navigator->pop();
        if (qEnvironmentVariableIsSet("BENCH_FRAMES"))
            std::printf("pop %.2f ms\n", std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count());
        stepThrough(navigator);
        settle();
    };
    report("sheet opens (300 ms)", bestOf(rounds, [&] {
        auto future = VelkaroBottomSheet::show(page, sheetContent());
        const FrameTimes t = stepThrough(navigator);
        closeSheet();
        return t;
    }));
    report("sheet closes (200 ms)", bestOf(rounds, [&] {
        auto future = VelkaroBottomSheet::show(page, sheetContent());
        stepThrough(navigator);
        navigator->pop();
        const FrameTimes t = stepThrough(navigator);
        settle();
        return t;
    }));
    report("sheet maximizes (350 ms)", bestOf(rounds, [&] {
        auto future = VelkaroBottomSheet::show(page, sheetContent());
        stepThrough(navigator);
        auto *panel = window.findChild<DesktopSheetContent *>(QStringLiteral("sheetPanel"));
        click(panel->maximizeButton());
        const FrameTimes t = stepThrough(panel);
        click(panel->maximizeButton());
        stepThrough(panel);
        closeSheet();
        return t;
    }));
    return 0;
}
