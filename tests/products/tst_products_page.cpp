// The products page against the fake backend: the two loads and what they send, the rows and
// the summary, failures that leave the empty state, the spinner of the first load only,
// selection by long press, the sequential bulk deletion with its banners, every refusal of a
// deletion, the token chain of deletions, and the verification gate in its three outcomes.
#include "config/api_config.h"
#include "modules/ravevidi/pages/products_page.h"
#include "modules/ravevidi/products/product_editor.h"
#include "modules/ravevidi/products/product_row.h"
#include "shared/navigation/navigation_visibility.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/desktop_sheet_navigator.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card_list.h"
#include "shared/widgets/velkaro_text.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/navigation_helpers.h"
#include "support/request_headers.h"
#include "support/test_images.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using Controller = PenviraDesktopSheetStackController;

namespace {

// Text that cannot be parsed gives an empty object, which as a product would be a row without a
// name or an id.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// A profile with both halves the gate asks for: contact data with an address, and a payment
// customer id. Tests copy it and remove a field to lose one half. It is built before main runs,
// which is fine for plain JSON.
const QJsonObject verifiedUser = parse(R"({"username": "demo-merchant", "email": "m@demo.test", "phone": "+49 30 1",
    "ravevidiName": "Demo Bakery", "address": "Mill 2, Berlin", "stripe_customer_id": "cus_1"})");

QJsonObject profileReply(const QJsonObject &user)
{
    return {{"success", true}, {"user", user}};
}

QJsonObject productsReply(const QJsonArray &products)
{
    return {{"success", true}, {"products", products}};
}

// Reads the banner on screen at this moment, or an empty text if there is none. Banners that
// follow one another replace what can be read here, so tests about a series record the notice
// signal instead.
QString bannerText()
{
    auto *banner = qobject_cast<TopNotificationWidget *>(TopNotification::currentBanner());
    return banner ? banner->message() : QString();
}

// A notice carries its type as argument 0 and its message as argument 1.
QStringList messagesOf(const QSignalSpy &spy)
{
    QStringList messages;
    for (const QList<QVariant> &call : spy)
        messages << call.at(1).toString();
    return messages;
}

// QVERIFY returns from this helper and not from the test that called it: a missing widget is
// recorded as a failure and not clicked, and the calling test continues.
void click(QWidget *widget)
{
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

} // namespace

// Each test starts its own fake server and opens one page in a real window. The usual order is to
// adjust the settings, secrets and server replies, call openPage, and then act on widgets or on
// the page's state. Server answers arrive through the event loop, so results are awaited with
// waitUntil and not checked straight after the action.
class TestProductsPage : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    // Has to outlive the window, whose page may still have requests under way; cleanup destroys
    // the two in that order.
    std::unique_ptr<FakeServer> backend;
    std::unique_ptr<QWidget> window;
    // This and the page are owned through the window. The pointers are valid from openPage until
    // cleanup and must not be used outside that span.
    Navigator *navigator = nullptr;
    ProductsPage *page = nullptr;

    // The page on the left of a shell, the side panel for its sheets on the right.
    void openPage(const QJsonArray &products, bool waitForLoads = true)
    {
        // Registered before the page is made, so the first load finds its answer.
        backend->on("GET", "/api/ravevidi/products").reply(200, productsReply(products));
        // The helper object is local to this function. Its window is moved into the member so that
        // it stays open after the return.
        NavigatorWindow shown(QSize(1400, 900));
        window = std::move(shown.window);
        navigator = shown.navigator;
        auto *shell = new QWidget;
        auto *row = new QHBoxLayout(shell);
        row->setContentsMargins(0, 0, 0, 0);
        page = new ProductsPage;
        // The stretch gives the page the width that the panel beside it leaves free.
        row->addWidget(page, 1);
        row->addWidget(VelkaroBottomSheet::buildDesktopPanelHost(false, 560));
        navigator->push(std::make_unique<Route>(shell, RouteSettings{u"/main"_s, {}}));
        settle(*navigator);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Tests that look at a load in progress, or whose profile request gets no answer, pass
        // false and do their own waiting.
        if (waitForLoads)
            QVERIFY(waitUntil([&] { return !page->state()->_isLoading && !page->state()->_isUserDataLoading; }));
    }

    // Waits until a widget of this name and type exists in the window and is visible. After a
    // timeout the failure is recorded, and the result is whatever the last look found: null, or a
    // widget still hidden.
    template<typename T = QWidget>
    T *shownSheet(const QString &name)
    {
        T *found = nullptr;
        // QVERIFY contains a bare return, which does not compile in a function that returns a
        // pointer; the lambda gives it a void function to leave.
        [&] {
            QVERIFY(waitUntil([&] { return (found = window->findChild<T *>(name)) != nullptr && found->isVisible(); }));
        }();
        return found;
    }

    // Looks through the rows the page has made, which for a long list are those near the view, so
    // a product scrolled far away gives null. With equal titles the first row wins.
    ProductRow *rowTitled(const QString &title) const
    {
        for (ProductRow *row : page->rows()) {
            if (row->titleText() == title)
                return row;
        }
        return nullptr;
    }

    // Walks the products and not the rows, so those out of view are included. The check before the
    // toggle matters when two products share a key: toggling the second would undo the selection
    // made by the first.
    void selectAll()
    {
        for (const ProductRef &product : page->state()->_products) {
            if (!page->state()->_isProductSelected(*product))
                page->state()->_toggleProductSelection(*product);
        }
    }

private slots:
    // Runs before each test row and sets up its replies as a verified merchant with a token. Tests
    // that need something else replace the reply or the secret, mostly before they open the page.
    void init()
    {
        fakes = FakePlatform::install();
        fakes.clock->scale = 0.05;
        AppSettings::instance().resetForTesting();
        AppSettings::instance().selectedTheme = u"Light"_s;
        AppSettings::instance().roventoCurrency = u"USD"_s;
        AppSettings::instance().roventoNumberFormat = u"1,234.56"_s;
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        // Must be set before a page is opened, since the page starts loading on its own.
        ApiConfig::setBaseUrlForTesting(backend->origin());
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-123"_s);
        backend->on("GET", "/api/users/profile").reply(200, profileReply(verifiedUser));
        // No saved payment methods, so payment counts through the profile's own fields unless a
        // test supplies a method.
        backend->on("GET", "/api/ravevidi/payment-methods").reply(200, QJsonObject{{"success", true}, {"methods", QJsonArray{}}});
        // The visibility is shared by the whole process; a test that ended with a sheet open would
        // leave it hidden for the next.
        NavigationVisibility::show();
    }
    void cleanup()
    {
        // The page goes first, while the server is still there. Objects waiting for deleteLater
        // are then destroyed explicitly, before the server itself is dropped.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        backend.reset();
        // A short turn of the event loop lets what is still queued finish inside this test and not
        // in the next one.
        QTest::qWait(20);
    }

    // Three products cover the ways a row is filled: text numbers with a known unit, an unknown
    // unit with no stock, and a record without a title whose isActive is true and not 1.
    void loadsSendTheTokenAndShowRows()
    {
        const QJsonArray products{
            parse(R"({"id": 1, "title": "Rye loaf", "totalStock": "7", "minPrice": "12.5", "unit": "Kilogram", "status": "published"})"),
            parse(R"({"id": 2, "title": "Honey", "totalStock": 0, "minPrice": 4, "unit": "crate", "status": "draft"})"),
            parse(R"({"id": 3, "alwaysAvailable": 1, "totalStock": 0, "isActive": true})"),
        };
        openPage(products);
        const FakeRequest load = backend->requests(QByteArrayView("GET"), u"/api/ravevidi/products"_s).first();
        QCOMPARE(load.header("Authorization"), QByteArray("Bearer tok-123"));
        QCOMPARE(load.header("Content-Type"), QByteArray("application/json"));
        // Compares the complete list of names, so an additional application header would fail here
        // too.
        QCOMPARE(applicationHeaderNames(load), (QList<QByteArray>{"content-type", "authorization"}));
        QCOMPARE(backend->requests(QByteArrayView("GET"), u"/api/users/profile"_s).first().header("Authorization"),
                 QByteArray("Bearer tok-123"));

        QCOMPARE(page->rows().size(), 3);
        ProductRow *rye = rowTitled(u"Rye loaf"_s);
        QCOMPARE(rye->stockText(), u"Stock: 7"_s);
        // The text "12.5" is shown with two decimals, and the dollar sign comes from the currency
        // chosen in init.
        QCOMPARE(rye->priceText(), u"$12.50"_s);
        QCOMPARE(rye->unitText(), u"per kg"_s);
        QCOMPARE(rye->statusColor(), QColor(0xFF34C759u));
        ProductRow *honey = rowTitled(u"Honey"_s);
        QCOMPARE(honey->stockText(), u"Out of stock"_s);
        QCOMPARE(honey->unitText(), u"per crate"_s);
        QCOMPARE(honey->statusColor(), QColor(0xFFFF9500u));
        ProductRow *unnamed = rowTitled(u"Unnamed Product"_s);
        // Being always available takes precedence over the stock of 0, which would otherwise read
        // as out of stock.
        QCOMPARE(unnamed->stockText(), u"Always available"_s);
        QCOMPARE(unnamed->unitText(), u"per pc"_s);
        // A boolean true does not count as active, so the dot has the same orange as the draft's.
        QCOMPARE(unnamed->statusColor(), QColor(0xFFFF9500u));
        QCOMPARE(unnamed->trailingKind(), u"chevron"_s);

        // Three in total but one active and one draft: the unnamed product belongs to neither
        // count.
        QCOMPARE(page->findChild<VelkaroText *>(u"totalProducts"_s)->text(), u"3"_s);
        QCOMPARE(page->findChild<VelkaroText *>(u"activeCount"_s)->text(), u"1 Active"_s);
        QCOMPARE(page->findChild<VelkaroText *>(u"draftCount"_s)->text(), u"1 Draft"_s);
        QVERIFY(!page->findChild<QWidget *>(u"selectionBar"_s)->isVisible());
        QVERIFY(!page->findChild<QWidget *>(u"productsEmpty"_s)->isVisible());
    }

    // A picture is drawn if the field itself holds its data, with or without the data URI prefix.
    // An address, a file path or broken base64 leaves the row without a picture.
    void picturesComeOnlyFromInlineData()
    {
        const QString png = QString::fromLatin1(pngBytes(8).toBase64());
        const QJsonArray products{
            QJsonObject{{"id", 1}, {"title", "Data URI"}, {"imageUrl", u"data:image/png;base64,"_s + png}},
            QJsonObject{{"id", 2}, {"title", "Bare"}, {"imageUrl", png}},
            QJsonObject{{"id", 3}, {"title", "Web"}, {"imageUrl", backend->origin() + u"/a.png"_s}},
            QJsonObject{{"id", 4}, {"title", "Path"}, {"imageUrl", "/etc/passwd"}},
            QJsonObject{{"id", 5}, {"title", "Broken"}, {"imageUrl", "data:image/png;base64,@@@"}},
        };
        // The server would deliver this picture if asked, so the empty request list at the end
        // shows that the page did not try.
        backend->on("GET", "/a.png").replyRaw(200, pngBytes(8), "image/png");
        openPage(products);
        QVERIFY(rowTitled(u"Data URI"_s)->showsPicture());
        QVERIFY(rowTitled(u"Bare"_s)->showsPicture());
        QVERIFY(!rowTitled(u"Web"_s)->showsPicture());
        QVERIFY(!rowTitled(u"Path"_s)->showsPicture());
        QVERIFY(!rowTitled(u"Broken"_s)->showsPicture());
        QVERIFY(backend->requests(QByteArrayView("GET"), u"/a.png"_s).isEmpty());
    }

    void failedLoadsShowTheEmptyState_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The body holds a product, but the status decides first and the product is not shown.
        QTest::newRow("server error") << 500 << QByteArray(R"({"products": [{"id": 1}]})");
        QTest::newRow("not JSON") << 200 << QByteArray("<html>");
        QTest::newRow("products not a list") << 200 << QByteArray(R"({"products": {"id": 1}})");
        // One bad entry makes the whole list unusable, so the valid product 1 does not appear
        // either.
        QTest::newRow("an entry not an object") << 200 << QByteArray(R"({"products": [{"id": 1}, 2]})");
        // This reply is a valid empty list and not a failure; the page looks the same because
        // there were no rows before.
        QTest::newRow("no products key") << 200 << QByteArray(R"({"success": true})");
    }
    void failedLoadsShowTheEmptyState()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // The page opens on an empty list, and the reply under test is registered for a second
        // load. With no earlier rows to keep, a failed load ends in the empty state.
        openPage({}, false);
        backend->on("GET", "/api/ravevidi/products").replyRaw(status, body);
        page->state()->_loadProducts();
        // Waiting for the second request first keeps the next wait from being satisfied by the end
        // of the first load.
        QVERIFY(waitUntil([&] { return backend->requests(QByteArrayView("GET"), u"/api/ravevidi/products"_s).size() == 2; }));
        QVERIFY(waitUntil([&] { return !page->state()->_isLoading; }));
        QTest::qWait(20);
        QVERIFY(page->rows().isEmpty());
        QVERIFY(page->findChild<QWidget *>(u"productsEmpty"_s)->isVisible());
        QCOMPARE(page->findChild<VelkaroText *>(u"totalProducts"_s)->text(), u"0"_s);
        QCOMPARE(page->findChild<VelkaroText *>(u"activeCount"_s)->text(), u"0 Active"_s);
        QVERIFY(!page->findChild<QWidget *>(u"selectionBar"_s)->isVisible());
    }

    // A reload that fails must not throw away what the user already sees. The rows and the total
    // stay, a message gives the reason, and Retry runs the same load again.
    void aFailedReloadKeepsTheRowsAndOffersRetry_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("reason");   // empty: the server is down, the reason is the system's
        QTest::newRow("server error") << 500 << QByteArray(R"({"products": []})") << u"Server error: 500"_s;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << u"the reply holds no list of products"_s;
        // Status 0 is the mark for this case: instead of a reply, the test sends the page to a
        // port where nobody listens.
        QTest::newRow("server down") << 0 << QByteArray() << QString();
    }
    void aFailedReloadKeepsTheRowsAndOffersRetry()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, reason);
        openPage({parse(R"({"id": 1, "title": "A"})"), parse(R"({"id": 2, "title": "B"})")});
        QCOMPARE(page->rows().size(), 2);
        auto *error = page->findChild<VelkaroText *>(u"productsLoadError"_s);
        QVERIFY(!error->isVisible());
        // The base address is changed after the first load succeeded, so only the reload meets the
        // closed port.
        if (status == 0)
            ApiConfig::setBaseUrlForTesting(u"http://127.0.0.1:"_s + QString::number(FakeServer::closedPort()));
        else
            backend->on("GET", "/api/ravevidi/products").replyRaw(status, body);
        page->state()->_loadProducts();
        QVERIFY(waitUntil([&] { return !page->state()->_loadError.isEmpty(); }));
        // What was shown stays, and the page says that loading failed.
        QCOMPARE(page->rows().size(), 2);
        QCOMPARE(page->findChild<VelkaroText *>(u"totalProducts"_s)->text(), u"2"_s);
        QVERIFY(!page->findChild<QWidget *>(u"productsEmpty"_s)->isVisible());
        QVERIFY(error->isVisible());
        QVERIFY(error->text().startsWith(u"Failed to load: "_s));
        // The system's wording for a refused connection differs between platforms, so that row
        // checks just the beginning of the text.
        if (!reason.isEmpty())
            QCOMPARE(error->text(), u"Failed to load: "_s + reason);

        // Restored before Retry so that the click reaches the server again; for the other rows
        // this changes nothing.
        ApiConfig::setBaseUrlForTesting(backend->origin());
        backend->on("GET", "/api/ravevidi/products").reply(200, productsReply({parse(R"({"id": 1, "title": "A"})"),
                                                                               parse(R"({"id": 2, "title": "B"})"),
                                                                               parse(R"({"id": 3, "title": "C"})")}));
        click(page->findChild<VelkaroButton *>(u"productsRetry"_s));
        // The message disappears when the new list is taken in, and the third product shows that
        // the rows come from the new reply.
        QVERIFY(waitUntil([&] { return page->state()->_loadError.isEmpty(); }));
        QCOMPARE(page->rows().size(), 3);
        QVERIFY(!error->isVisible());
    }

    // The total comes from the data and the rows from the view: 2000 products are counted while
    // fewer than 40 row widgets exist.
    void aLongListMakesRowsOnlyForWhatIsInView()
    {
        QJsonArray products;
        for (int i = 0; i < 2000; ++i)
            products.append(QJsonObject{{"id", i + 1}, {"title", u"Product %1"_s.arg(i + 1)}});
        openPage(products);
        QCOMPARE(page->findChild<VelkaroText *>(u"totalProducts"_s)->text(), u"2000"_s);
        QVERIFY2(page->rows().size() < 40, qPrintable(QString::number(page->rows().size())));
        // Counts the widgets below the page as well, so rows that are kept but no longer listed
        // would be noticed.
        QVERIFY(page->findChildren<ProductRow *>().size() < 40);
        // Rows count from zero, so 1999 is "Product 2000".
        page->scrollArea()->scrollToRow(1999);
        QVERIFY(rowTitled(u"Product 2000"_s));
        // A row made for a product scrolled in opens that product.
        ProductRow *last = rowTitled(u"Product 1999"_s);
        QVERIFY(last);
        // The button is held until selecting starts, which is how the page tells a long press from
        // a tap; the release follows afterwards.
        QTest::mousePress(last, Qt::LeftButton, {}, last->rect().center());
        QVERIFY(waitUntil([&] { return page->state()->isSelectionMode(); }));
        QTest::mouseRelease(last, Qt::LeftButton, {}, last->rect().center());
        QVERIFY(page->state()->_isProductSelected(*last->product()));
        QCOMPARE(last->product()->title(), std::optional<QString>(u"Product 1999"_s));
    }

    // A scroll step moves what the list already shows and paints only the strip it uncovers: the
    // rows in view before and after the step are not painted again, and the screen is what a
    // fresh paint of the window shows.
    void aScrollStepPaintsOnlyWhatItUncovers_data()
    {
        QTest::addColumn<int>("step");
        QTest::newRow("down") << 24;
        QTest::newRow("up") << -24;
    }
    void aScrollStepPaintsOnlyWhatItUncovers()
    {
        QFETCH(int, step);
        QJsonArray products;
        for (int i = 0; i < 200; ++i)
            products.append(QJsonObject{{"id", i + 1}, {"title", u"Product %1"_s.arg(i + 1)}});
        openPage(products);
        VelkaroCardList *list = page->scrollArea();
        QWidget *viewport = list->viewport();
        // The rows' entrance has played out (an entering row is drawn through its effect).
        QVERIFY(waitUntil([&] {
            // An effect makes a row draw through a separate picture, which would disturb the count
            // of paint events, so the test waits until no widget has one.
            const QList<QWidget *> cards = viewport->findChildren<QWidget *>();
            return std::none_of(cards.cbegin(), cards.cend(), [](QWidget *card) { return card->graphicsEffect(); });
        }));
        QScrollBar *bar = list->verticalScrollBar();
        // From the middle of the range a step of 24 in either direction is carried out in full and
        // not cut off at an end.
        bar->setValue(bar->maximum() / 2);
        // Brings the window up to date at once: pending events are handled, then the update
        // request is delivered directly, so the painting is finished when this returns.
        const auto frame = [this] {
            QCoreApplication::processEvents();
            QEvent request(QEvent::UpdateRequest);
            QCoreApplication::sendEvent(window.get(), &request);
        };
        frame();

        // Records which rows receive a paint event and returns false, so the event still reaches
        // the row and painting goes on as usual.
        struct PaintCounter : QObject {
            QList<QWidget *> painted;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                if (event->type() == QEvent::Paint)
                    painted << static_cast<QWidget *>(watched);
                return false;
            }
        } counter;
        // Attached after the first complete frame, so the painting done before the step is not
        // counted. Rows first made by the step are not watched.
        for (ProductRow *row : page->rows())
            row->installEventFilter(&counter);
        bar->setValue(bar->value() + step);
        frame();

        const QRect view = viewport->rect();
        // QRect's bottom is the last row of pixels inside, one less than the height here. In a
        // view 600 high a step of 24 uncovers 599 + 1 - 24 = 576 and below; scrolling up uncovers
        // the top 24.
        const QRect uncovered = step > 0 ? QRect(0, view.bottom() + 1 - step, view.width(), step)
                                         : QRect(0, 0, view.width(), -step);
        // A row that reaches into the uncovered strip may be painted again; one that lies wholly
        // outside it may not.
        for (QWidget *row : std::as_const(counter.painted)) {
            const QRect box(row->mapTo(viewport, QPoint()), row->size());
            QVERIFY2(box.intersects(uncovered), qPrintable(u"a row at %1 painted again"_s.arg(box.y())));
        }
        // Some rows must have gone without any painting, or the step would have redrawn the whole
        // view.
        QVERIFY(page->rows().size() > counter.painted.size());
        // Reads the pixels from the screen. Grabbing the widget would paint it afresh and hide a
        // wrongly moved picture.
        const auto onScreen = [this] { return window->screen()->grabWindow(window->winId()).toImage(); };
        const QImage shown = onScreen();
        // Repainting everything gives the reference; if moving the old pixels had left an error,
        // the two pictures would differ.
        window->repaint();
        QCOMPARE(shown, onScreen());
    }

    // Cells scrolled out are given other products: each row then shows what a row made for its
    // product shows, pixel for pixel (pictures of their own, another or none, drafts, stock),
    // and taps reach its product.
    void aRowGivenAnotherProductShowsItAsAFreshRow_data()
    {
        QTest::addColumn<bool>("selecting");
        QTest::newRow("browsing") << false;
        QTest::newRow("selecting") << true;
    }
    // Scrolls the same cells to the end, the middle and the start of the list and compares each
    // row with one newly built for the same product. Anything a cell kept from its previous
    // product shows up as a difference in pixels.
    void aRowGivenAnotherProductShowsItAsAFreshRow()
    {
        QFETCH(bool, selecting);
        // The two pictures differ in size and colour, so a picture left over from another product
        // cannot pass for the right one.
        const QString red = QString::fromLatin1(pngBytes(8).toBase64());
        const QString blue = QString::fromLatin1(pngBytes(12, Qt::blue).toBase64());
        QJsonArray products;
        for (int i = 0; i < 60; ++i) {
            // The fields change with different periods, so neighbouring products differ in several
            // at once. Product index 0 is sold by kg, has no stock and is always available; index
            // 1 is sold by the piece with a stock of 4.
            QJsonObject product{{"id", i + 1}, {"title", u"Product %1"_s.arg(i + 1)}, {"minPrice", 1.5 + i % 7},
                                {"unit", i % 3 ? "pc" : "kg"}, {"totalStock", i % 5 ? 3 + i : 0},
                                {"alwaysAvailable", i % 11 == 0 ? 1 : 0}, {"isActive", i % 4 == 2 ? 0 : 1}};
            if (i % 3 == 0)
                product.insert("imageUrl", u"data:image/png;base64,"_s + red);
            else if (i % 3 == 1 && i % 2 == 0)
                product.insert("imageUrl", blue);
            products.append(product);
        }
        openPage(products);
        if (selecting)
            page->state()->_toggleProductSelection(*page->state()->_products.at(59));
        for (const int row : {59, 27, 0}) {
            page->scrollArea()->scrollToRow(row);
            QCoreApplication::processEvents();
            QVERIFY(rowTitled(u"Product %1"_s.arg(row + 1)));
            for (ProductRow *shown : page->rows()) {
                // Has the same parent and geometry as the row on screen so that both pictures are
                // drawn under equal conditions. It gets no callbacks, and as a local object it
                // leaves the parent again at the end of each turn.
                ProductRow fresh(shown->product(), {}, {}, shown->parentWidget());
                fresh.setSelection(page->state()->isSelectionMode(), page->state()->_isProductSelected(*shown->product()));
                fresh.setGeometry(shown->geometry());
                fresh.show();
                const QString title = shown->titleText();
                QCOMPARE(shown->showsPicture(), fresh.showsPicture());
                QCOMPARE(shown->statusColor(), fresh.statusColor());
                QVERIFY2(shown->grab().toImage() == fresh.grab().toImage(), qPrintable(title));
            }
        }
        // One row per pooled cell: a row given another product leaves nothing of it behind.
        QCOMPARE(int(page->findChildren<ProductRow *>().size()), page->scrollArea()->pooledCards());
        // A tap on a rebound row opens or selects its own product.
        ProductRow *third = rowTitled(u"Product 3"_s);
        QVERIFY(third);
        QTest::mousePress(third, Qt::LeftButton, {}, third->rect().center());
        // Waits for this very product to be selected, so a press that still reached the cell's
        // former product would time out.
        QVERIFY(waitUntil([&] { return page->state()->_isProductSelected(*third->product()); }));
        QTest::mouseRelease(third, Qt::LeftButton, {}, third->rect().center());
        QCOMPARE(third->product()->title(), std::optional<QString>(u"Product 3"_s));
    }

    // The cells between the first and the last fill their band of the card opaque: the same
    // colour the first cell's straight edge blends, and not the list's bare colour.
    void theCardIsOneColourDownItsCells()
    {
        QJsonArray products;
        for (int i = 0; i < 6; ++i)
            products.append(QJsonObject{{"id", i + 1}, {"title", u"Product %1"_s.arg(i + 1)}, {"minPrice", 2}});
        openPage(products);
        // Cells 0 and 2 of six: one at the top edge of the card, one with neighbours on both
        // sides.
        QWidget *first = page->scrollArea()->cardAt(0);
        QWidget *middle = page->scrollArea()->cardAt(2);
        QVERIFY(first && middle);
        const QImage shown = page->scrollArea()->viewport()->grab().toImage();
        const auto edgeOf = [&](const QWidget *cell) {
            // One pixel in from the left at half height, away from the rounded corner of the first
            // cell.
            const QPoint at = cell->mapTo(page->scrollArea()->viewport(), QPoint(1, cell->height() / 2));
            return shown.pixelColor(at);
        };
        QCOMPARE(edgeOf(middle), edgeOf(first));
        // Two pixels left of the cell lies the list's own background. It has to differ, otherwise
        // equal edge colours would prove nothing.
        const QPoint outside = first->mapTo(page->scrollArea()->viewport(), QPoint(-2, first->height() / 2));
        QVERIFY(shown.pixelColor(outside) != edgeOf(first));
    }

    // The replies come 150 ms late, which leaves time to look at the page while a load is running.
    // The spinner belongs to the first load; during a later one the old rows stay in place.
    void onlyTheFirstLoadShowsTheSpinner()
    {
        backend->on("GET", "/api/ravevidi/products").delay(150ms).reply(200, productsReply({parse(R"({"id": 1})")}));
        openPage({}, false);
        backend->on("GET", "/api/ravevidi/products").delay(150ms).reply(200, productsReply({parse(R"({"id": 1})")}));
        QVERIFY(page->showsSpinner());
        QVERIFY(waitUntil([&] { return !page->showsSpinner(); }));
        QCOMPARE(page->rows().size(), 1);
        backend->on("GET", "/api/ravevidi/products").delay(150ms).reply(200, productsReply({parse(R"({"id": 1})"), parse(R"({"id": 2})")}));
        page->state()->_loadProducts();
        QVERIFY(!page->showsSpinner());
        // Still the single row of the first reply, as the second has not arrived.
        QCOMPARE(page->rows().size(), 1);
        QVERIFY(waitUntil([&] { return page->rows().size() == 2; }));
        QVERIFY(!page->showsSpinner());
    }

    // The last two products have neither an id nor a product_id, so their key comes from the title
    // they share.
    void aLongPressStartsSelecting()
    {
        openPage({parse(R"({"id": 1, "title": "A"})"), parse(R"({"id": 2, "title": "B"})"),
                  parse(R"({"title": "Twin"})"), parse(R"({"title": "Twin"})")});
        ProductRow *a = rowTitled(u"A"_s);
        // Held down until the page enters selection, then released. The release must not count as
        // a tap, or it would take the product out of the selection again.
        QTest::mousePress(a, Qt::LeftButton, {}, a->rect().center());
        QVERIFY(waitUntil([&] { return page->state()->isSelectionMode(); }));
        QTest::mouseRelease(a, Qt::LeftButton, {}, a->rect().center());
        // Starting a selection gives a stronger haptic than changing one, which reports
        // "selection" below.
        QCOMPARE(fakes.haptics->events.last(), u"medium"_s);
        QVERIFY(page->findChild<QWidget *>(u"selectionBar"_s)->isVisible());
        QCOMPARE(page->findChild<VelkaroText *>(u"selectedCount"_s)->text(), u"1 Selected"_s);
        QCOMPARE(a->trailingKind(), u"selected"_s);
        QCOMPARE(rowTitled(u"B"_s)->trailingKind(), u"unselected"_s);

        // While selecting, a tap toggles instead of opening the editor.
        click(page->rows().at(1));
        QCOMPARE(page->state()->_selectedKeys.size(), 2);
        QCOMPARE(fakes.haptics->events.last(), u"selection"_s);
        // No sheet was opened, so the tap did not also act as opening the product.
        QCOMPARE(Controller::instance().count(), 0);
        // Two products sharing a title share their key: selecting one selects both.
        click(page->rows().at(2));
        QCOMPARE(page->rows().at(3)->trailingKind(), u"selected"_s);

        // Cancelling clears the selection as well as the bar: the rows go back to the chevron they
        // show while browsing.
        click(page->findChild<VelkaroButton *>(u"cancelSelection"_s));
        QVERIFY(!page->state()->isSelectionMode());
        QCOMPARE(page->rows().at(0)->trailingKind(), u"chevron"_s);
        QVERIFY(!page->findChild<QWidget *>(u"selectionBar"_s)->isVisible());
    }

    // The products are deleted one after another, and one refusal does not stop the rest. Of the
    // five selected only three have an id that is a whole number; the text id and the record with
    // just a product_id are passed over without a request or a banner.
    void bulkDeletionRunsInTurnWithItsBanners()
    {
        const QJsonArray products{parse(R"({"id": 1, "title": "First"})"), parse(R"({"id": "abc", "title": "Text id"})"),
                                  parse(R"({"id": "2", "title": "Second"})"), parse(R"({"product_id": 9, "title": "No id"})"),
                                  parse(R"({"id": 3, "title": "Third"})")};
        openPage(products);
        QList<QString> order;
        // The handler notes each id as it arrives and refuses the second, so both the order and
        // the continuation after a failure can be checked.
        backend->on("DELETE", "/api/ravevidi/products/:id").handle([&order](const FakeRequest &request) {
            order << request.params.value(u"id"_s);
            if (request.params.value(u"id"_s) == "2"_L1)
                return FakeResponse::json(403, parse(R"({"success": false, "message": "Product has open orders"})"));
            return FakeResponse::json(200, QJsonObject{{"success", true}});
        });
        selectAll();
        // The spy is attached before the deletion starts, because banners replace one another on
        // screen and just the last could be read there.
        QSignalSpy notices(page->state(), &ProductsPageState::notice);
        click(page->findChild<VelkaroButton *>(u"deleteSelection"_s));
        QWidget *sheet = shownSheet(u"bulkDeleteSheet"_s);
        // The sheet counts what is selected, including the two products that will not be sent.
        QCOMPARE(sheet->findChild<VelkaroText *>(u"bulkDeleteCount"_s)->text(), u"5 Selected"_s);
        QVERIFY(!NavigationVisibility::isVisible());
        click(sheet->findChild<VelkaroButton *>(u"bulkDeleteConfirm"_s));
        // One notice for each of the three requests plus the closing summary.
        QVERIFY(waitUntil([&] { return notices.size() == 4; }));
        QCOMPARE(order, (QList<QString>{u"1"_s, u"2"_s, u"3"_s}));
        const FakeRequest first = backend->requests(QByteArrayView("DELETE"), u"/api/ravevidi/products/1"_s).first();
        QCOMPARE(first.header("Authorization"), QByteArray("Bearer tok-123"));
        QCOMPARE(first.header("Content-Type"), QByteArray("application/json"));
        // The refusal shows the server's own message. The summary counts the two that succeeded,
        // not the five selected or the three tried.
        QCOMPARE(messagesOf(notices), (QStringList{u"Product Deleted Successfully"_s,
                                                   u"Error Deleting Product: Exception: Product has open orders"_s,
                                                   u"Product Deleted Successfully"_s, u"Deleted: 2 Products"_s}));
        QVERIFY(waitUntil([] { return bannerText() == u"Deleted: 2 Products"_s; }));
        QVERIFY(NavigationVisibility::isVisible());
        QVERIFY(!page->state()->isSelectionMode());
        QStringList left;
        for (ProductRow *row : page->rows())
            left << row->titleText();
        // Deleted products leave the list in place; the refused one and the two without a usable
        // id remain in their order.
        QCOMPARE(left, (QStringList{u"Text id"_s, u"Second"_s, u"No id"_s}));
        QVERIFY(!page->showsSpinner());
        // The list is not loaded again.
        QCOMPARE(backend->requests(QByteArrayView("GET"), u"/api/ravevidi/products"_s).size(), 1);
    }

    void cancellingTheConfirmationDeletesNothing()
    {
        openPage({parse(R"({"id": 1, "title": "First"})")});
        // The server would accept the deletion, so the missing request is due to the cancel button
        // alone.
        backend->on("DELETE", "/api/ravevidi/products/:id").reply(200, QJsonObject{{"success", true}});
        selectAll();
        click(page->findChild<VelkaroButton *>(u"deleteSelection"_s));
        QWidget *sheet = shownSheet(u"bulkDeleteSheet"_s);
        click(sheet->findChild<VelkaroButton *>(u"bulkDeleteCancel"_s));
        QVERIFY(waitUntil([] { return Controller::instance().count() == 0; }));
        // Gives a request started by mistake time to arrive before the test looks for it.
        QTest::qWait(20);
        QVERIFY(backend->requests(QByteArrayView("DELETE"), u"/api/ravevidi/products/1"_s).isEmpty());
        // The selection survives, so the user can change it and try again.
        QVERIFY(page->state()->isSelectionMode());
    }

    // For a 403 the reply's own "error" text is shown, for a 200 without success its message.
    // Otherwise a fixed text stands in: a body that is missing, is not JSON or has a null message
    // counts as having none.
    void refusedDeletions_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("banner");
        QTest::newRow("403 with error") << 403 << QByteArray(R"({"error": "Not yours"})")
                                        << "Error Deleting Product: Exception: Not yours";
        QTest::newRow("403 bare") << 403 << QByteArray()
                                  << "Error Deleting Product: Exception: No permission to delete this product";
        QTest::newRow("401 with a null message") << 401 << QByteArray(R"({"message": null})")
                                                 << "Error Deleting Product: Exception: Session expired. Please login again.";
        // For a server error the status is reported and the message "boom" is not shown.
        QTest::newRow("500") << 500 << QByteArray(R"({"message": "boom"})")
                             << "Error Deleting Product: Exception: Server error: 500";
        // Status 200 alone is not enough: without success set to true the product counts as not
        // deleted.
        QTest::newRow("200 without success") << 200 << QByteArray(R"({"success": false})")
                                             << "Error Deleting Product: Exception: Failed to delete product";
        QTest::newRow("200 refused with a message") << 200 << QByteArray(R"({"success": false, "message": "Locked"})")
                                                    << "Error Deleting Product: Exception: Locked";
        QTest::newRow("200 not JSON") << 200 << QByteArray("ok")
                                      << "Error Deleting Product: Exception: Failed to delete product";
    }
    void refusedDeletions()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        openPage({parse(R"({"id": 4, "title": "Kept"})")});
        backend->on("DELETE", "/api/ravevidi/products/:id").replyRaw(status, body);
        QSignalSpy notices(page->state(), &ProductsPageState::notice);
        selectAll();
        // Starts the deletion directly, without the confirmation sheet.
        page->state()->deleteSelection();
        // Exactly one notice: when nothing was deleted no summary follows the error. Selecting
        // ends even though the product is still there.
        QVERIFY(waitUntil([&] { return notices.size() == 1 && !page->state()->isSelectionMode(); }));
        QTEST(messagesOf(notices).first(), "banner");
        QCOMPARE(notices.first().at(0).value<NotificationType>(), NotificationType::error);
        QCOMPARE(page->rows().size(), 1);
        QVERIFY(!page->showsSpinner());
    }

    // The token is looked up in steps: auth_token, then the older token entry, then the one in the
    // settings. A blank entry is passed over like a missing one, and the result is trimmed.
    void deletionTokensFollowTheirChain()
    {
        openPage({parse(R"({"id": 4, "title": "Kept"})")});
        backend->on("DELETE", "/api/ravevidi/products/:id").reply(200, QJsonObject{{"success", true}});
        // Three spaces stand for an entry that exists but is of no use, so the next key has to
        // supply the token.
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"   "_s);
        fakes.secureStore->secrets.insert(u"token"_s, u" tok-old "_s);
        // waitFor runs an event loop until the coroutine has finished, so the result can be
        // checked in the same statement.
        QCOMPARE(*QCoro::waitFor(ProductsPageState::_resolveAuthToken()), u"tok-old"_s);
        fakes.secureStore->secrets.clear();
        AppSettings::instance().authToken = u"session-tok"_s;
        QCOMPARE(*QCoro::waitFor(ProductsPageState::_resolveAuthToken()), u"session-tok"_s);

        AppSettings::instance().authToken.reset();
        QSignalSpy notices(page->state(), &ProductsPageState::notice);
        // With no token left the deletion fails before anything is sent; the notice gives the
        // reason and the server sees no request.
        QVERIFY(!QCoro::waitFor(page->state()->_deleteProduct(4)));
        QCOMPARE(messagesOf(notices), (QStringList{u"Error Deleting Product: Exception: Authentication required"_s}));
        QVERIFY(backend->requests(QByteArrayView("DELETE"), u"/api/ravevidi/products/4"_s).isEmpty());
    }

    void theGateWaitsForTheProfile()
    {
        // The profile request stays open for good, so the page cannot know yet whether the
        // merchant is verified.
        backend->on("GET", "/api/users/profile").noAnswer();
        openPage({}, false);
        // Waits for the products alone; waiting for both loads would run into the timeout.
        QVERIFY(waitUntil([&] { return !page->state()->_isLoading; }));
        click(page->findChild<VelkaroButton *>(u"addProductButton"_s));
        // While the profile is unknown the button neither opens the editor nor claims that
        // something is missing.
        QCOMPARE(bannerText(), u"Loading verification status..."_s);
        QCOMPARE(Controller::instance().count(), 0);
    }

    void aVerifiedMerchantGetsTheEditor()
    {
        openPage({});
        // The empty list has an add button of its own, which passes through the same gate as the
        // one in the header.
        click(page->findChild<VelkaroButton *>(u"emptyAddProduct"_s));
        auto *editor = shownSheet<MultiStepProductModal>(u"MultiStepProductModal"_s);
        QVERIFY(!NavigationVisibility::isVisible());
        QCOMPARE(editor->state()->variantCount(), 1);
        // No product id means that a save creates a product instead of changing one.
        QVERIFY(!editor->state()->productId);
        Controller::instance().closeEntry(Controller::instance().entries().front().get());
        QVERIFY(waitUntil([] { return NavigationVisibility::isVisible(); }));
        // Closing the editor without saving does not load the list again.
        QCOMPARE(backend->requests(QByteArrayView("GET"), u"/api/ravevidi/products"_s).size(), 1);
    }

    // The profile has no payment field left, but the separate list of methods holds a card. Either
    // source is enough for the payment half, so the gate opens the editor.
    void aSavedPaymentMethodCountsAsTheAccountPageCountsIt()
    {
        QJsonObject noPayment = verifiedUser;
        noPayment.remove(u"stripe_customer_id"_s);
        // Replaces the reply from init, which has to happen before openPage because the page asks
        // for the profile as it opens.
        backend->on("GET", "/api/users/profile").reply(200, profileReply(noPayment));
        backend->on("GET", "/api/ravevidi/payment-methods")
            .reply(200, parse(R"({"success": true, "methods": [{"id": 7, "type": "card", "label": "Visa"}]})"));
        openPage({});
        QVERIFY(page->state()->_verification.fullyVerified());
        QCOMPARE(page->state()->gate(), ProductsPageState::Gate::openEditor);
    }

    void anUnverifiedMerchantSeesWhatIsMissing_data()
    {
        QTest::addColumn<QJsonObject>("user");
        QTest::addColumn<QString>("score");
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("payment");
        // Without an address the profile half is missing and the payment half is met, giving 50.
        QJsonObject noAddress = verifiedUser;
        noAddress.remove(u"address"_s);
        QTest::newRow("no address") << noAddress << "50% Verified" << "Fill in name, email, phone & address"
                                    << "Connected";
        // The reverse case: the profile is complete, and an IBAN made of spaces is no payment
        // method.
        QJsonObject blankIban = verifiedUser;
        blankIban.remove(u"stripe_customer_id"_s);
        blankIban.insert(u"iban"_s, u"   "_s);
        QTest::newRow("a blank IBAN") << blankIban << "50% Verified" << "Verified" << "Connect via Payment Settings";
        // An empty user marks the row in which the profile request itself fails; neither half can
        // then be shown as met.
        QTest::newRow("no profile") << QJsonObject() << "0% Verified" << "Fill in name, email, phone & address"
                                    << "Connect via Payment Settings";
    }
    void anUnverifiedMerchantSeesWhatIsMissing()
    {
        QFETCH(QJsonObject, user);
        if (user.isEmpty())
            backend->on("GET", "/api/users/profile").reply(500, QJsonObject{});
        else
            backend->on("GET", "/api/users/profile").reply(200, profileReply(user));
        // Waits for both loads. A failed profile load also ends the waiting state, so the gate
        // gives an answer instead of the loading banner.
        openPage({});
        click(page->findChild<VelkaroButton *>(u"addProductButton"_s));
        QWidget *sheet = shownSheet(u"verificationSheet"_s);
        QVERIFY(!NavigationVisibility::isVisible());
        QTEST(sheet->findChild<VelkaroText *>(u"verificationScore"_s)->text(), "score");
        // Both requirement tiles name their subtitle alike, so each text is looked up inside its
        // own tile.
        QTEST(sheet->findChild<QWidget *>(u"profileRequirement"_s)->findChild<VelkaroText *>(u"requirementSubtitle"_s)->text(),
              "profile");
        QTEST(sheet->findChild<QWidget *>(u"paymentRequirement"_s)->findChild<VelkaroText *>(u"requirementSubtitle"_s)->text(),
              "payment");
        // The sheet takes the place of the editor; the two are not opened together.
        QVERIFY(!window->findChild<MultiStepProductModal *>());
        click(sheet->findChild<VelkaroButton *>(u"goToAccount"_s));
        QVERIFY(waitUntil([] { return Controller::instance().count() == 0 && NavigationVisibility::isVisible(); }));
    }

    void anExistingProductOpensWithItsVariants()
    {
        // The id is text and the status is called publish_status here. The second product has an
        // empty variant list and no status, for the defaults checked at the end.
        openPage({parse(R"({"id": "12", "title": "Rye", "publish_status": "publish",
                            "variants": [{"title": "Small"}, {"title": "Large"}]})"),
                  parse(R"({"id": 13, "title": "Bare", "variants": []})")});
        click(rowTitled(u"Rye"_s));
        auto *editor = shownSheet<MultiStepProductModal>(u"MultiStepProductModal"_s);
        QCOMPARE(editor->state()->variantCount(), 2);
        QCOMPARE(editor->state()->_publishStatus, u"publish"_s);
        QCOMPARE(editor->state()->productId, std::optional<qint64>(12));
        // The editor takes the whole side panel, not the few lines its first step needs.
        QVERIFY(waitUntil([&] { return editor->height() > window->height() * 3 / 4; }));
        Controller::instance().closeEntry(Controller::instance().entries().front().get());
        // The first editor has to be gone before the second opens, or the search by name could
        // find the old one.
        QVERIFY(waitUntil([] { return Controller::instance().count() == 0; }));

        click(rowTitled(u"Bare"_s));
        editor = shownSheet<MultiStepProductModal>(u"MultiStepProductModal"_s);
        // An empty list is filled up to one variant, since the editor works on at least one.
        QCOMPARE(editor->state()->variantCount(), 1);
        QCOMPARE(editor->state()->_publishStatus, u"draft"_s);
    }

    // The publish status chosen in the editor decides both the wording and the type of the banner:
    // success for a published product, info for a draft.
    void aSaveReloadsTheListAndSaysSo_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<int>("type");
        QTest::newRow("published") << "publish" << "Product published successfully!" << int(NotificationType::success);
        QTest::newRow("draft") << "draft" << "Product saved as draft!" << int(NotificationType::info);
    }
    void aSaveReloadsTheListAndSaysSo()
    {
        QFETCH(QString, status);
        AppSettings::instance().authToken = u"session-tok"_s;
        // A 201 counts as a successful save.
        backend->on("POST", "/api/ravevidi/products").reply(201, QJsonObject{{"success", true}});
        openPage({});
        click(page->findChild<VelkaroButton *>(u"addProductButton"_s));
        auto *editor = shownSheet<MultiStepProductModal>(u"MultiStepProductModal"_s);
        // Jumps straight to the last step, where the main button saves instead of moving on; the
        // fields of the earlier steps keep their defaults.
        editor->state()->_currentStep = 6;
        editor->state()->setPublishStatus(status);
        click(editor->mainButton());
        // The second request for the list is the reload that follows the save. The first came from
        // opening the page.
        QVERIFY(waitUntil([&] { return backend->requests(QByteArrayView("GET"), u"/api/ravevidi/products"_s).size() == 2; }));
        QVERIFY(waitUntil([] { return Controller::instance().count() == 0; }));
        QTEST(bannerText(), "banner");
        auto *banner = qobject_cast<TopNotificationWidget *>(TopNotification::currentBanner());
        QTEST(int(banner->type()), "type");
        QVERIFY(NavigationVisibility::isVisible());
    }
};

// The class with its slots is declared in this source file, so its meta-object code is included
// after it.
QTEST_MAIN(TestProductsPage)
#include "tst_products_page.moc"
