// The merchant's account page, every figure over all its rounds and judged by its target
// (exits non-zero on a miss):
//   - reading one profile answer into the page's map (target 50 µs, median);
//   - the page from its creation until the sections of a loaded profile are drawn (target
//     100 ms, worst of 7 pages; the profile comes over a local connection);
//   - a saved change of the business name, drawn in the summary and the information, a large
//     sheet opening and closing (the profile summary out and back), the page scrolled a step
//     per frame (every frame under 8 ms);
//   - the personal editor opened over the page and drawn once (target 50 ms, worst).
//
//     QT_QPA_PLATFORM=offscreen build/r/bench/bench_account [record|page]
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
    std::printf("profile answer of %lld bytes to the page's map (%lld keys): median %.1f µs, 99th %.1f µs\n",
                qlonglong(answer.size()), qlonglong(keys), percentile(times, 0.5), percentile(times, 0.99));
    Bench::check("profile answer to the page's map, median", percentile(times, 0.5), 50, "µs");
    return Bench::exitCode();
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

// Each frame: `step(i)`, the layouts and redraws it asked for, and the window repainted.
Bench::FrameRecorder frames(QWidget &window, QWidget &page, int count, const std::function<void(int)> &step,
                            double *paintsPerFrame)
{
    PaintCounter counter(&page);
    Bench::FrameRecorder recorder;
    for (int i = 0; i < count; ++i)
        recorder.frame(&window, [&step, i] { step(i); });
    *paintsPerFrame = double(counter.paints) / std::max(1, count);
    return recorder;
}

void report(const char *what, const Bench::FrameRecorder &recorder, double paintsPerFrame)
{
    std::printf("  (%.0f widgets painted a frame)\n", paintsPerFrame);
    Bench::checkFrames(what, recorder, 8);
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
    // Every round a page of its own from its creation until its loaded sections are drawn; the
    // last one stays.
    auto *navigator = new Navigator(&window);
    navigator->setGeometry(0, 0, 1400, 900);
    navigator->show();
    Bench::Series untilDrawn;
    RavevidiAccountPage *page = nullptr;
    for (int round = 0; round < 7; ++round) {
        if (page) {
            navigator->pop();
            Bench::waitFor([] { return false; }, 400);
        }
        const auto created = Clock::now();
        page = new RavevidiAccountPage;
        navigator->push(std::make_unique<PageRoute>(page, RouteSettings{QStringLiteral("/account"), {}}));
        Bench::waitFor([&] { return page->section(AccountSection::ravevidiInfo) != nullptr; });
        QCoreApplication::processEvents();
        window.repaint();
        untilDrawn.add(msSince(created));
        if (page->section(AccountSection::ravevidiInfo) == nullptr) {
            std::printf("the page did not draw its loaded sections\n");
            return 1;
        }
        Bench::waitFor([&] { return page->entranceValue() == 1.0; });
        Bench::waitFor([&] { return !page->state()->isProfileLoadRunning(); });
    }
    Bench::checkWorst("page created until its loaded sections are drawn", untilDrawn, 100);

    RavevidiAccountPageState *state = page->state();
    // A saved change arriving: the business name changes in the summary and the information.
    double paints = 0;
    Bench::FrameRecorder renamed = frames(window, *page, 200, [&](int i) {
        const ProfileFields change{{u"ravevidiName"_s, QStringLiteral("Demo Bakery %1").arg(i)}};
        state->_userData = state->_userData->merged(change);
        emit state->changed();
    }, &paints);
    report("a saved change of the business name drawn", renamed, paints);
    Bench::FrameRecorder sheet = frames(window, *page, 200, [&](int i) {
        state->setSheetOpen(RavevidiAccountPageState::Sheet::paymentSettings, i % 2 == 0);
    }, &paints);
    report("a large sheet opens and closes (summary out and back)", sheet, paints);
    state->setSheetOpen(RavevidiAccountPageState::Sheet::paymentSettings, false);

    QScrollBar *bar = page->findChild<QScrollArea *>()->verticalScrollBar();
    const int steps = std::max(1, bar->maximum() / 24);
    Bench::FrameRecorder scrolled = frames(window, *page, steps + 1, [&](int i) { bar->setValue(i * 24); }, &paints);
    report("page scrolled a step per frame", scrolled, paints);
    bar->setValue(0);

    Bench::Series opening;
    // What the slowest opening spent besides its wall time, and which round it was: a first
    // opening that loads what later ones find ready, or one that waited.
    Bench::FrameCost slowestCost;
    int slowestRound = -1;
    for (int round = 0; round < 15; ++round) {
        const Bench::FrameCost before = Bench::threadCostNow();
        const auto start = Clock::now();
        page->showPersonalEditor();
        QCoreApplication::processEvents();
        window.repaint();
        const double ms = msSince(start);
        const Bench::FrameCost cost = Bench::costSince(before);
        if (opening.isEmpty() || ms > opening.worst()) {
            slowestCost = cost;
            slowestRound = round;
        }
        opening.add(ms);
        auto *editor = window.findChild<PersonalEditorSheet *>();
        if (!editor)
            return 1;
        VelkaroBottomSheet::close(editor);
        Bench::waitFor([&] { return !state->_isPersonalEditOpen && !window.findChild<PersonalEditorSheet *>(); });
    }
    Bench::checkWorst("personal editor opened and drawn", opening, 50);
    std::printf("  (worst round %d of 15, first %.2f ms: %.2f ms CPU, %ld pages faulted in, %ld waits, %ld preemptions)\n",
                slowestRound + 1, opening.values().value(0), slowestCost.cpuMs, slowestCost.faults, slowestCost.waits,
                slowestCost.preemptions);
    return Bench::exitCode();
}

} // namespace

int main(int argc, char **argv)
{
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    Bench::quietConsole();
    QApplication application(argc, argv);
    Bench::installStyle();
    if (mode == QLatin1String("record"))
        return record();
    if (mode == QLatin1String("page"))
        return page();
    record();
    return page();
}
