// What one second of an open stop sheet costs: a column of the sheet's cards (status, waiting
// time, vehicle section) over a waiting timer that runs, each tick being the state's count
// growing by one and the waiting card's own tick, which reads the state and paints the card.
// A tick is timed from the count's change to the end of the card's synchronous paint (the
// card alone: nothing else of the sheet is laid out or painted on a tick, which the run
// checks by counting the sheet's layout requests and the neighbours' paints). Every tick counts,
// the first one too; median, 95th percentile and worst are printed. Target: every tick under
// 1 ms (the worst is judged); exits non-zero on a miss.
//     QT_QPA_PLATFORM=offscreen build/r/bench/bench_stop_sheet [ticks]
#include "bench_support.h"
#include "modules/rovento/navigation/navigation_modal_state.h"
#include "modules/rovento/pages/stop_sheet_cards.h"
#include "shared/services/app_localizations.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

namespace {

// Counts the layout requests and paints that reach the widgets it watches.
class StopSheetWatcher final : public QObject {
public:
    int layouts = 0;
    int neighbourPaints = 0;
    QWidget *card = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            ++layouts;
        if (event->type() == QEvent::Paint && watched != card)
            ++neighbourPaints;
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Bench::quietConsole();
    Bench::useMemoryStores();
    AppLocalizationsDelegate::load(QLocale(QLocale::English, QLocale::UnitedStates));
    const int ticks = argc > 1 ? std::max(10, QString::fromLocal8Bit(argv[1]).toInt()) : 1200;

    NavigationModalState state(std::make_shared<DriverOrderRecord>(QJsonObject{{"id", 7104}}), nullptr, nullptr);
    state._waitingFreeMinutes = 15;
    state._waitingRatePerHour = 25.0;
    state._scanPhase = QStringLiteral("waiting");

    QWidget sheet;
    sheet.resize(420, 760);
    auto *column = new QVBoxLayout(&sheet);
    column->addWidget(StopSheetCards::scanPhaseStatusCard(state, true, false, &sheet));
    auto *card = static_cast<StopTimerCard *>(StopSheetCards::waitingTimeCard(state, true, &sheet));
    column->addWidget(card);
    QJsonArray sections;
    sections.append(QJsonObject{{"name", "Front"}, {"percentage", 30}});
    sections.append(QJsonObject{{"name", "Middle"}, {"percentage", 40}});
    sections.append(QJsonObject{{"name", "Rear"}, {"percentage", 30}});
    const QJsonObject order{{"section_index", 1}, {"vehicle_sections", sections}};
    column->addWidget(StopSheetCards::vehicleSectionCard(order, true, StopSheetCards::pickupSectionLook(), &sheet));
    column->addStretch(1);
    sheet.show();
    Bench::waitFor([&] { return card->isVisible(); });
    QCoreApplication::processEvents();

    StopSheetWatcher watcher;
    watcher.card = card;
    sheet.installEventFilter(&watcher);
    for (QWidget *child : sheet.findChildren<QWidget *>())
        child->installEventFilter(&watcher);

    // What the first show left pending (polish, the labels' first layout) is not a tick's.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    watcher.layouts = 0;
    watcher.neighbourPaints = 0;

    QImage frame(card->size() * card->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(card->devicePixelRatioF());
    // Across the free time's end: the warning line, the expiry and the charges all change.
    state._waitingElapsedSeconds = 900 - ticks / 2;
    Bench::Series perTick;
    const int paintsBefore = card->paintCount();
    for (int i = 0; i < ticks; ++i) {
        const auto start = Bench::Clock::now();
        ++state._waitingElapsedSeconds;
        state._calculateWaitingCharges();
        card->refresh();
        card->render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
        perTick.add(Bench::msSince(start));
        QCoreApplication::processEvents();
    }
    const int painted = card->paintCount() - paintsBefore;

    std::printf("stop sheet: %d ticks, the waiting card painted %d times, %d layout requests, %d other paints\n", ticks,
                painted, watcher.layouts, watcher.neighbourPaints);
    Bench::checkWorst("waiting tick (count, card face, card paint)", perTick, 1.0);
    Bench::check("sheet layout requests on ticks", watcher.layouts, 1, "");
    Bench::check("paints outside the card on ticks", watcher.neighbourPaints, 1, "");
    return Bench::exitCode();
}
