// The merchant's products page with ten times the development seed's products (40, shaped as
// the development server presents them: figures over the variants, inline pictures on some):
//   rows     from sending the request to the rows drawn (target 300 ms; first and median of 5);
//   scroll   every frame a scroll step, the events it posts and a synchronous repaint of the
//            list's viewport (so an unchanged picture still costs its drawing), wheel notches
//            and page jumps, and the first frame after a selection starts (target 8 ms, worst).
//
//     QT_QPA_PLATFORM=offscreen build/r/bench/bench_products
//
// Each figure is printed beside its target (bench_support.h); a miss makes the exit status
// non-zero.
#include "bench_support.h"
#include "config/api_config.h"
#include "modules/ravevidi/pages/products_page.h"
#include "shared/widgets/velkaro_card_list.h"
#include "shared/widgets/velkaro_style.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScrollBar>

#include <cstdio>

namespace {

using Bench::msSince;
using Bench::useMemoryStores;
using Bench::waitFor;

// An 8×8 PNG: the seed's pictures are inline too.
const char *inlinePicture = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAgAAAAICAIAAABLbSncAAAAEUlEQVR4nGM4Mc0GK2IYWhIAMCBmgRvGorcAAAAASUVORK5CYII=";
const char *seedNames[] = {"Wildflower honey", "Seasonal vegetable box", "Christmas stollen", "Static jam"};

QByteArray productsAnswer(int count)
{
    QJsonArray products;
    for (int i = 0; i < count; ++i) {
        const bool published = i % 4 != 2;
        QJsonObject product{
            {"id", 104 + i},
            {"title", QStringLiteral("%1 %2").arg(QLatin1String(seedNames[i % 4])).arg(i / 4 + 1)},
            {"minPrice", 2.5 + (i % 7) * 1.1},
            {"unit", i % 3 == 0 ? "kg" : "pc"},
            {"totalStock", i % 5 == 0 ? 0 : 24 + i},
            {"alwaysAvailable", i % 6 == 0 ? 1 : 0},
            {"status", published ? "active" : "draft"},
            {"isActive", published ? 1 : 0},
            {"publish_status", published ? "publish" : "draft"},
            {"variants", QJsonArray{QJsonObject{{"title", seedNames[i % 4]}, {"price", 2.5 + (i % 7) * 1.1},
                                                {"stock", 24}, {"unit", "pc"}}}},
        };
        if (i % 2 == 0)
            product.insert("imageUrl", QLatin1String(inlinePicture));
        products.append(product);
    }
    return QJsonDocument(QJsonObject{{"success", true}, {"products", products}}).toJson(QJsonDocument::Compact);
}

} // namespace

int main(int argc, char **argv)
{
    Bench::quietConsole();
    QApplication application(argc, argv);
    Bench::installStyle();
    useMemoryStores();
    constexpr int count = 40;
    Bench::Answerer backend({{"GET /api/ravevidi/products", productsAnswer(count)},
                             {"GET /api/users/profile", QByteArray(R"({"success":true,"user":{"username":"bench"}})")}});
    ApiConfig::setBaseUrlForTesting(backend.origin());
    Bench::Series rows;
    for (int round = 0; round < 5; ++round) {
        QWidget window;
        window.resize(1400, 900);
        window.show();
        QCoreApplication::processEvents();
        const auto start = Bench::Clock::now();
        auto *page = new ProductsPage(&window);
        page->setGeometry(0, 0, 1400, 900);
        page->show();
        waitFor([&] { return !page->state()->_isLoading; });
        QCoreApplication::processEvents();
        window.repaint();
        rows.add(msSince(start));
        if (page->state()->_products.size() != count) {
            std::printf("products: %lld loaded\n", qlonglong(page->state()->_products.size()));
            return 1;
        }
    }
    Bench::check("40 products: request sent to rows drawn, first page", rows.values().first(), 300, "ms");
    Bench::checkMedian("40 products: request sent to rows drawn", rows, 300);

    QWidget window;
    window.resize(1400, 900);
    auto *page = new ProductsPage(&window);
    page->setGeometry(0, 0, 1400, 900);
    window.show();
    waitFor([&] { return !page->state()->_isLoading && !page->rows().isEmpty(); });
    QScrollBar *bar = page->scrollArea()->verticalScrollBar();
    window.repaint();
    Bench::FrameRecorder frames;
    for (int pass = 0; pass < 4; ++pass) {
        for (int value = 0; value <= bar->maximum(); value += 24)
            frames.frame(&window, [&] { bar->setValue(value); });
        for (int value = bar->maximum(); value >= 0; value -= 24)
            frames.frame(&window, [&] { bar->setValue(value); });
    }
    for (int jump = 0; jump < 20; ++jump) {
        frames.change();
        frames.frame(&window, [&] {
            bar->triggerAction(jump % 2 ? QAbstractSlider::SliderPageStepSub : QAbstractSlider::SliderPageStepAdd);
        });
    }
    // The first frame after a selection starts (every row shows its circle) and ends.
    const ProductRef first = page->state()->_products.first();
    frames.change();
    frames.frame(&window, [&] { page->state()->_toggleProductSelection(*first); });
    frames.change();
    frames.frame(&window, [&] { page->state()->clearSelection(); });
    Bench::checkFrames("products scroll frames", frames, 8);
    return Bench::exitCode();
}
