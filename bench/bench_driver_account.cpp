// The driver's account page with all its sections and a driver with 500 reviews:
//   - the first paint of the page once its data is there (budget 8 ms);
//   - the page scrolled a step per frame to its end and back (budget 8 ms, 95th percentile);
//   - the first paint of the reviews sheet with the 500 reviews (budget 8 ms);
//   - the reviews list scrolled a step per frame to its end and back (budget 8 ms, 95th
//     percentile).
//
//     QT_QPA_PLATFORM=offscreen build/release/bench/bench_driver_account
//
// The profile, the earnings and the reviews come from the answerer of bench_support.h on
// 127.0.0.1; every other request is answered 404. Preferences and secrets stay in memory.
#include "bench_support.h"
#include "config/api_config.h"
#include "modules/rovento/account/account_page_state.h"
#include "modules/rovento/pages/driver_review_views.h"
#include "modules/rovento/pages/rovento_account_page.h"
#include "shared/navigation/navigator.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollArea>
#include <QScrollBar>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

using Bench::Clock;
using Bench::msSince;
using Bench::percentile;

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

QList<double> frames(int count, const std::function<void(int)> &step)
{
    QList<double> times;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        step(i);
        QCoreApplication::sendPostedEvents();
        times << msSince(start);
    }
    return times;
}

bool reportFrames(const char *what, const QList<double> &times, double budgetMs)
{
    const double p95 = percentile(times, 0.95);
    std::printf("%s, %lld frames: median %.2f ms, 95th %.2f ms, worst %.2f ms (budget %.0f ms)\n", what,
                qlonglong(times.size()), percentile(times, 0.5), p95, percentile(times, 1.0), budgetMs);
    return p95 < budgetMs;
}

bool reportOnce(const char *what, double ms, double budgetMs)
{
    std::printf("%s: %.2f ms (budget %.0f ms)\n", what, ms, budgetMs);
    return ms < budgetMs;
}

// Steps of 40 down to the end and back up.
QList<double> scrolled(QScrollBar *bar)
{
    const int steps = std::max(1, bar->maximum() / 40);
    return frames(steps * 2, [bar, steps](int i) {
        bar->setValue(i < steps ? (i + 1) * 40 : bar->maximum() - (i - steps + 1) * 40);
    });
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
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

    // The data first, then the page on it: its first frame builds and paints every section.
    auto *state = new RoventoAccountPageState;
    Bench::waitFor([&] { return state->view() == RoventoAccountPageState::View::shown && !state->_isLoadingReviews
                                && RoventoAccountPageState::loadsInFlight() == 0; });
    if (state->_reviews.size() != reviewCount) {
        std::printf("the page did not load its reviews (%lld)\n", qlonglong(state->_reviews.size()));
        return 1;
    }
    const auto firstPaint = Clock::now();
    auto *page = new RoventoAccountPage(state);
    navigator->push(std::make_unique<PageRoute>(page, RouteSettings{u"/account"_s, {}}));
    QCoreApplication::sendPostedEvents();
    window.repaint();
    bool fast = reportOnce("the page's first paint with all its sections", msSince(firstPaint), 8);
    Bench::waitFor([] { return false; }, 1200);    // the entrance plays out
    QCoreApplication::sendPostedEvents();

    auto *scroll = page->findChild<QScrollArea *>();
    fast &= reportFrames("the page scrolled a step a frame", scrolled(scroll->verticalScrollBar()), 8);

    const auto sheetPaint = Clock::now();
    DriverReviewViews::showReviewsSheet(*page);
    QCoreApplication::sendPostedEvents();
    window.repaint();
    fast &= reportOnce("the reviews sheet's first paint with 500 reviews", msSince(sheetPaint), 8);
    Bench::waitFor([] { return false; }, 600);    // the sheet's own entrance
    QCoreApplication::sendPostedEvents();
    auto *list = window.findChild<QScrollArea *>(u"driverReviewsList"_s);
    if (!list) {
        std::printf("the reviews sheet has no list\n");
        return 1;
    }
    fast &= reportFrames("the reviews list scrolled a step a frame", scrolled(list->verticalScrollBar()), 8);
    return fast ? 0 : 1;
}
