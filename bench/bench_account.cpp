// The merchant's account page:
//   - reading one profile answer into the page's map (budget 50 µs, median);
//   - the page from its creation until the sections of a loaded profile are drawn (budget
//     100 ms; the profile comes over a local connection);
//   - a saved change of the business name, drawn in the summary and the information (budget
//     8 ms, 95th percentile);
//   - a large sheet opening and closing, which takes the profile summary out and back
//     (budget 8 ms, 95th percentile);
//   - the page scrolled a step per frame (budget 8 ms, 95th percentile);
//   - the personal editor opened over the page and drawn once (budget 50 ms, median).
//
//     QT_QPA_PLATFORM=offscreen build/release/bench/bench_account [record|page]
//
// The profile comes from the answerer of bench_support.h on 127.0.0.1; every other request of
// the page (followers, group, earnings) is answered 404. Preferences and secrets stay in memory.
#include "bench_support.h"
#include "config/api_config.h"
#include "modules/ravevidi/account/personal_editor_sheet.h"
#include "modules/ravevidi/pages/ravevidi_account_page.h"
#include "modules/ravevidi/records/ravevidi_account_data_record.h"
#include "shared/navigation/navigator.h"
#include "shared/widgets/velkaro_bottom_sheet.h"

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

// A merchant as the backend sends one: camel-case and snake-case keys side by side.
QJsonObject profile()
{
    return {{"username", "demo-merchant"},
            {"userId", "demo-merchant"},
            {"firstName", "Mara"},
            {"last_name", "Demo"},
            {"name", "Mara Demo"},
            {"email", "merchant@demo.test"},
            {"phone", "+49 30 5550100"},
            {"date_of_birth", "1990-05-17T00:00:00.000Z"},
            {"time_zone", "Europe/Berlin"},
            {"profilePic", ""},
            {"ravevidi_company", "Demo Bakery"},
            {"ravevidi_email", "orders@demo-bakery.test"},
            {"ravevidi_phone", "+49 30 5550101"},
            {"ravevidi_address", "Hauptstraße 5, 10115 Berlin, Germany"},
            {"ravevidi_description", "Sourdough, rye and seasonal cakes from a small oven in Mitte."},
            {"website", "https://demo-bakery.test"},
            {"ravevidiSize", "11-50 employees"},
            {"country", "Germany"},
            {"tax_vat_number", "DE123456789"},
            {"ravevidi_info_completed", true},
            {"ravevidi_info_completed_at", "2026-03-02T10:00:00.000Z"},
            {"stripe_account_id", "acct_demo"},
            {"stripe_customer_id", "cus_demo"},
            {"taxFormStatus", "submitted"},
            {"taxFormType", "W-8BEN-E"},
            {"paymentSystem", "SEPA"},
            {"accountHolderName", "Demo Bakery GmbH"},
            {"iban", "DE89370400440532013000"},
            {"swift", "COBADEFFXXX"},
            {"bankName", "Demo Bank"},
            {"has2faEnabled", 0},
            {"biometricEnabled", 0},
            {"twofa", "withheld"},
            {"notifications_login", 1},
            {"notifications_newsletter", 0},
            {"supportsVisibilityPrefs", true},
            {"supportsNewsletterPrefs", true},
            {"remembered_language", "de"},
            {"showPhone", 1},
            {"showRavevidiSize", 1},
            {"showRavevidiCompany", 1},
            {"showRavevidiEmail", 0},
            {"showRavevidiCountry", 1},
            {"paymentMethodsOrder", QJsonArray{"sepa", "card"}},
            {"payout_schedule", "weekly"},
            {"followers_count", 128},
            {"following_count", 12},
            {"is_active", true},
            {"is_ravevidi", true},
            {"created_at", "2025-11-20T08:30:00.000Z"},
            {"last_login", "2026-12-14T18:02:11.000Z"},
            {"remember_expires", QJsonValue::Null}};
}

QByteArray profileAnswer()
{
    return QJsonDocument(QJsonObject{{"success", true}, {"user", profile()}}).toJson(QJsonDocument::Compact);
}

int record()
{
    const QByteArray answer = profileAnswer();
    QList<double> times;
    qsizetype keys = 0;
    for (int round = 0; round < 10000; ++round) {
        const auto start = Clock::now();
        const QJsonObject user = QJsonDocument::fromJson(answer).object().value("user"_L1).toObject();
        const RavevidiAccountDataRecord built = RavevidiAccountDataRecord::fromProfile(user);
        times << msSince(start) * 1000.0;
        keys = built.json().size();
    }
    const double median = percentile(times, 0.5);
    std::printf("profile answer of %lld bytes to the page's map (%lld keys): median %.1f µs, 99th %.1f µs (budget 50 µs)\n",
                qlonglong(answer.size()), qlonglong(keys), median, percentile(times, 0.99));
    return median < 50 ? 0 : 1;
}

// Counts the paint events of the widgets it watches.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget *root)
    {
        for (QWidget *child : root->findChildren<QWidget *>())
            child->installEventFilter(this);
    }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

struct Frames {
    QList<double> times;
    double paintsPerFrame = 0;
};

// Each frame: `step(i)`, then what the event loop does next: the layouts and the redraw it
// asked for, painted into the window.
Frames frames(QWidget &page, int count, const std::function<void(int)> &step)
{
    PaintCounter counter(&page);
    Frames measured;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        step(i);
        QCoreApplication::sendPostedEvents();
        measured.times << msSince(start);
    }
    measured.paintsPerFrame = double(counter.paints) / std::max(1, count);
    return measured;
}

bool report(const char *what, const Frames &frames, double budgetMs)
{
    const QList<double> &times = frames.times;
    const double p95 = percentile(times, 0.95);
    std::printf("%s, %lld frames (%.0f widgets painted a frame): median %.2f ms, 95th %.2f ms, worst %.2f ms "
                "(budget %.0f ms)\n",
                what, qlonglong(times.size()), frames.paintsPerFrame, percentile(times, 0.5), p95,
                percentile(times, 1.0), budgetMs);
    return p95 < budgetMs;
}

int page()
{
    Bench::useMemoryStores();
    Bench::Answerer backend({{"GET /api/users/profile", profileAnswer()}});
    ApiConfig::setBaseUrlForTesting(backend.origin());
    QWidget window;
    window.resize(1400, 900);
    window.show();
    QCoreApplication::processEvents();

    // The page as the first route of the window's navigator, so its sheets have one to open on.
    auto *navigator = new Navigator(&window);
    navigator->setGeometry(0, 0, 1400, 900);
    navigator->show();
    const auto created = Clock::now();
    auto *page = new RavevidiAccountPage;
    navigator->push(std::make_unique<PageRoute>(page, RouteSettings{QStringLiteral("/account"), {}}));
    Bench::waitFor([&] { return page->section(AccountSection::ravevidiInfo) != nullptr; });
    QCoreApplication::sendPostedEvents();
    const double firstMs = msSince(created);
    const bool loaded = page->section(AccountSection::ravevidiInfo) != nullptr;
    std::printf("page created until its loaded sections are drawn: %.1f ms (budget 100 ms)\n", firstMs);
    Bench::waitFor([&] { return page->entranceValue() == 1.0; });
    Bench::waitFor([&] { return !page->state()->isProfileLoadRunning(); });

    RavevidiAccountPageState *state = page->state();
    // A saved change arriving: the business name changes in the summary and the information.
    bool fast = report("a saved change of the business name drawn", frames(*page, 200, [&](int i) {
                           const ProfileFields change{{u"ravevidiName"_s, QStringLiteral("Demo Bakery %1").arg(i)}};
                           state->_userData = state->_userData->merged(change);
                           emit state->changed();
                       }), 8);
    fast &= report("a large sheet opens and closes (summary out and back)", frames(*page, 200, [&](int i) {
                       state->setSheetOpen(RavevidiAccountPageState::Sheet::paymentSettings, i % 2 == 0);
                   }), 8);
    state->setSheetOpen(RavevidiAccountPageState::Sheet::paymentSettings, false);

    QScrollBar *bar = page->findChild<QScrollArea *>()->verticalScrollBar();
    const int steps = std::max(1, bar->maximum() / 24);
    fast &= report("page scrolled a step per frame", frames(*page, steps + 1, [&](int i) { bar->setValue(i * 24); }), 8);
    bar->setValue(0);

    QList<double> opening;
    for (int round = 0; round < 15; ++round) {
        const auto start = Clock::now();
        page->showPersonalEditor();
        QCoreApplication::sendPostedEvents();
        opening << msSince(start);
        auto *editor = window.findChild<PersonalEditorSheet *>();
        if (!editor)
            return 1;
        VelkaroBottomSheet::close(editor);
        Bench::waitFor([&] { return !state->_isPersonalEditOpen && !window.findChild<PersonalEditorSheet *>(); });
    }
    const double openMedian = percentile(opening, 0.5);
    std::printf("personal editor opened and drawn, %lld rounds: median %.1f ms, worst %.1f ms (budget 50 ms)\n",
                qlonglong(opening.size()), openMedian, percentile(opening, 1.0));
    return loaded && firstMs < 100 && fast && openMedian < 50 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    Bench::quietConsole();
    QApplication application(argc, argv);
    if (mode == QLatin1String("record"))
        return record();
    if (mode == QLatin1String("page"))
        return page();
    return record() + page();
}
