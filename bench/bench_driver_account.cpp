// The driver's account page with all its sections and a driver with 500 reviews:
//   - the first paint of the page once its data is there (target 8 ms, worst of the rounds);
//   - the page scrolled a step per frame to its end and back (target: every frame under 8 ms);
//   - the first paint of the reviews sheet with the 500 reviews (target 8 ms, worst of the
//     rounds: a sheet of its own each round), and every frame of its slide that follows
//     (every frame under 8 ms);
//   - the reviews list scrolled a step per frame to its end and back (every frame under 8 ms).
// Exits non-zero when a target is missed.
//
//     QT_QPA_PLATFORM=offscreen build/r/bench/bench_driver_account [rounds]
//
// The profile, the earnings and the reviews come from the answerer of bench_support.h on
// 127.0.0.1; every other request is answered 404. Preferences and secrets stay in memory.
#include "bench_support.h"
#include "config/api_config.h"
#include "modules/rovento/account/account_page_state.h"
#include "modules/rovento/pages/driver_review_views.h"
#include "modules/rovento/pages/rovento_account_page.h"
#include "shared/navigation/navigator.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_style.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollArea>
#include <QScrollBar>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

using Bench::msSince;

constexpr int reviewCount = 500;

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray profileAnswer()
{
    return compact({{"success", true},
                    {"user", QJsonObject{{"id", 7}, {"username", "demo-driver"}, {"email", "driver@demo.test"},
                                         {"first_name", "Dario"}, {"last_name", "Demo"}, {"phone", "+4915112345678"},
                                         {"street", "Torstraße"}, {"street_number", "118"}, {"city", "Berlin"},
                                         {"zip_code", "10119"}, {"country", "Germany"}, {"profile_image", ""}}}});
}

QByteArray earningsAnswer()
{
    return compact({{"success", true},
                    {"summary", QJsonObject{{"total_deliveries", 351}, {"total_distance_km", 21491.5}}},
                    {"balance", QJsonObject{{"available", 412.8}, {"total_earned", 28764.35}}}});
}

QByteArray reviewsAnswer()
{
    const QStringList comments{u""_s, u"Arrived early and carried the crates inside."_s,
                               u"Friendly and careful with the frozen goods. The call ahead came a little late, but "
                               u"everything arrived cold and in one piece."_s};
    QJsonArray reviews;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < reviewCount; ++i) {
        reviews.append(QJsonObject{{"id", i + 1},
                                   {"rating", 1 + (i * 7) % 9 * 0.5},
                                   {"comment", comments.at(i % comments.size())},
                                   {"customer_name", QStringLiteral("Customer %1").arg(i + 1)},
                                   {"created_at", now.addDays(-i / 3).toString(Qt::ISODateWithMs)}});
    }
    return compact({{"success", true}, {"data", reviews}, {"averageRating", "4.4"}});
}

// Steps of 40 down to the end and back up, a frame a step.
void scrolled(QWidget &window, QScrollBar *bar, Bench::FrameRecorder &recorder)
{
    const int steps = std::max(1, bar->maximum() / 40);
    for (int i = 0; i < steps * 2; ++i)
        recorder.frame(&window, [bar, steps, i] { bar->setValue(i < steps ? (i + 1) * 40 : bar->maximum() - (i - steps + 1) * 40); });
}

// Lets the entrances and the sheet animations play out on the real clock.
void playOut(int ms)
{
    Bench::waitFor([] { return false; }, ms);
    QCoreApplication::sendPostedEvents();
}

RoventoAccountPageState *loadedState()
{
    auto *state = new RoventoAccountPageState;
    Bench::waitFor([&] { return state->view() == RoventoAccountPageState::View::shown && !state->_isLoadingReviews
                                && RoventoAccountPageState::loadsInFlight() == 0; });
    return state;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    Bench::installStyle();
    Bench::quietConsole();
    Bench::useMemoryStores();
    Platform::preferences().setString(u"username"_s, u"demo-driver"_s);
    Platform::preferences().setString(u"user_id"_s, u"7"_s);
    Platform::preferences().setString(u"userId"_s, u"7"_s);

    Bench::Answerer backend({{"GET /api/rovento/profile/demo-driver", profileAnswer()},
                             {"GET /api/rovento/driver/7/earnings", earningsAnswer()},
                             {"GET /api/reviews/driver/7", reviewsAnswer()}});
    ApiConfig::setBaseUrlForTesting(backend.origin());

    QWidget window;
    window.resize(1400, 900);
    window.show();
    auto *navigator = new Navigator(&window);
    navigator->setGeometry(0, 0, 1400, 900);
    navigator->show();
    QCoreApplication::processEvents();
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

    {
        // Once before measuring, as in the application, where the window has drawn its pages
        // (fonts, styles and icons are loaded) before the account page is shown.
        auto *warm = new RoventoAccountPage(loadedState());
        navigator->push(std::make_unique<PageRoute>(warm, RouteSettings{u"/warm"_s, {}}));
        window.repaint();
        DriverReviewViews::_showReviewsModal(*warm);
        QCoreApplication::sendPostedEvents();
        window.repaint();
        playOut(600);
        if (auto *sheet = window.findChild<QWidget *>(u"driverReviewsSheet"_s))
            VelkaroBottomSheet::close(sheet);
        playOut(600);
        navigator->pop();
        playOut(600);
    }

    // The data first, then the page on it: its first frame builds and paints every section.
    // Every round a page of its own on freshly loaded data; the last one stays.
    Bench::Series pageFirst;
    RoventoAccountPage *page = nullptr;
    for (int round = 0; round < rounds; ++round) {
        RoventoAccountPageState *state = loadedState();
        if (state->_reviews.size() != reviewCount) {
            std::printf("the page did not load its reviews (%lld)\n", qlonglong(state->_reviews.size()));
            return 1;
        }
        if (page) {
            navigator->pop();
            playOut(400);
        }
        pageFirst.add(Bench::timeFrame(&window, [&] {
            page = new RoventoAccountPage(state);
            navigator->push(std::make_unique<PageRoute>(page, RouteSettings{u"/account"_s, {}}));
        }));
        playOut(1200);    // the entrance plays out
    }
    Bench::checkWorst("the page's first paint with all its sections", pageFirst, 8);

    Bench::FrameRecorder pageScroll;
    scrolled(window, page->findChild<QScrollArea *>()->verticalScrollBar(), pageScroll);
    Bench::checkFrames("the page scrolled a step a frame", pageScroll);

    {
        const auto built = Bench::Clock::now();
        std::unique_ptr<QWidget> content(DriverReviewViews::reviewsSheetContent(page->state()->_reviews, false, {}));
        std::printf("  (the sheet's content built: %.2f ms)\n", msSince(built));
    }
    Bench::Series sheetFirst;
    Bench::FrameRecorder sheetEntrance;
    Bench::FrameRecorder listScroll;
    for (int round = 0; round < rounds; ++round) {
        sheetFirst.add(Bench::timeFrame(&window, [&] { DriverReviewViews::_showReviewsModal(*page); }));
        // Its slide, a frame at a time: the first of them is the first to show the sheet.
        sheetEntrance.change();
        for (const Bench::TimedFrame &frame : Bench::stepAnimations(navigator, &window))
            sheetEntrance.add(frame.ms, frame.cost);
        playOut(600);    // the sheet's own entrance
        auto *list = window.findChild<QScrollArea *>(u"driverReviewsList"_s);
        if (!list) {
            std::printf("the reviews sheet has no list\n");
            return 1;
        }
        if (round == 0)
            scrolled(window, list->verticalScrollBar(), listScroll);
        if (auto *sheet = window.findChild<QWidget *>(u"driverReviewsSheet"_s))
            VelkaroBottomSheet::close(sheet);
        playOut(600);
    }
    Bench::checkWorst("the reviews sheet's first paint with 500 reviews", sheetFirst, 8);
    Bench::checkFrames("the reviews sheet sliding in", sheetEntrance);
    Bench::checkFrames("the reviews list scrolled a step a frame", listScroll);
    return Bench::exitCode();
}
