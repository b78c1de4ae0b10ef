// The development server's product catalogue, driven by the products page's and the editor's
// own states as the application uses them: the seeded list, the gate for a verified and an
// unverified merchant, saving a new product and an edit, deleting; and what the server
// refuses (no token, another merchant's product, bodies that are not a product).
#include "core/net/http_client.h"
#include "modules/ravevidi/products/product_editor_state.h"
#include "modules/ravevidi/products/products_page_state.h"
#include "shared/services/app_settings.h"
#include "support/dev_server_fixture.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

class TestDevServerMerchantProducts : public QObject {
    Q_OBJECT

private:
    DevServerFixture dev;

    // The products page and the editor read the token from the settings as well.
    void signIn(const QString &user) { AppSettings::instance().authToken = dev.signIn(user); }

    // Opens a new products page for the signed-in user and waits for two separate loads, the
    // products and the user data. The gate and the verification score need the second one, so
    // waiting for the list alone would not be enough. Each call reads everything from the server
    // again, which the tests use to confirm a change.
    std::unique_ptr<ProductsPageState> loadedPage()
    {
        auto state = std::make_unique<ProductsPageState>();
        // The lambda is needed because QVERIFY returns without a value on failure, which this
        // function cannot do. After a timeout the failure is recorded and the unfinished page is
        // still returned.
        [&] { QVERIFY(waitUntil([&] { return !state->_isLoading && !state->_isUserDataLoading; })); }();
        return state;
    }

    // Finds a product by its exact title and takes the first match in list order. An empty
    // reference means that there is none; the tests use that both to require a product and to show
    // that one is missing.
    static ProductRef withTitle(const ProductsPageState &state, const QString &title)
    {
        for (const ProductRef &product : state._products) {
            if (product->title() == title)
                return product;
        }
        return {};
    }

    // Saves through the editor's own request and waits for its outcome.
    bool save(ProductEditorState &editor)
    {
        // Both spies have to be connected before the save starts, since a spy records nothing that
        // was emitted earlier.
        QSignalSpy saved(&editor, &ProductEditorState::saved);
        QSignalSpy notices(&editor, &ProductEditorState::notice);
        QCoro::waitFor(editor._saveProduct());
        // Success means exactly one saved signal and no notice at all. A save that finishes but
        // also shows a message counts as failed here.
        return saved.size() == 1 && notices.isEmpty();
    }

private slots:
    // Runs before each test function and, for the data-driven ones, before each row, so every row
    // begins with a server start and demo-merchant signed in.
    void init()
    {
        QVERIFY2(dev.start(), qPrintable(dev.errorString()));
        signIn(u"demo-merchant"_s);
    }
    void cleanup() { dev.stop(); }

    void theSeedListsTheMerchantsOwnProducts()
    {
        auto page = loadedPage();
        // A lower bound leaves room for more seeded products. The products that matter are looked
        // up by title below.
        QVERIFY(page->_products.size() >= 6);
        QVERIFY(page->activeCount() > 0 && page->draftCount() > 0);
        QVERIFY(!withTitle(*page, u"Static jam"_s));   // another merchant's

        const ProductRef honey = withTitle(*page, u"Wildflower honey"_s);
        QVERIFY(honey);
        QVERIFY(honey->isActive());
        QCOMPARE(honey->minPrice(), 6.9);
        QCOMPARE(honey->totalStock(), 36);
        // The picture travels inside the product as a data URL, so no further request is needed to
        // show it.
        QVERIFY(honey->imageUrl().startsWith("data:image/png;base64,"_L1));
        QCOMPARE(honey->variants().size(), 2);
        // The editor edits `description`; the stored `longDesc` comes back under it.
        QVERIFY(!honey->variants().first().value("description"_L1).toString().isEmpty());

        const ProductRef box = withTitle(*page, u"Seasonal vegetable box"_s);
        QVERIFY(box && box->isAlwaysAvailable());
        const ProductRef stollen = withTitle(*page, u"Christmas stollen"_s);
        // Being a draft and being active are two separate answers of the product, so both are
        // checked. The published loaf further down covers the opposite case.
        QVERIFY(stollen && stollen->countsAsDraft() && !stollen->isActive());
        QCOMPARE(stollen->publishStatus(), u"draft"_s);
        // The dashboard's older products show as one variant each.
        const ProductRef loaf = withTitle(*page, u"Sourdough loaf"_s);
        QVERIFY(loaf && loaf->isActive());
        QCOMPARE(loaf->totalStock(), 40);
    }

    // Gives one row for each stage of verification: 100, 50 and 0. Of these, the full score alone
    // opens the editor; with 50, where the payment setup is missing, the verification is shown
    // just as it is with 0.
    void theGateFollowsTheMerchantsVerification_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("opensEditor");
        QTest::addColumn<int>("score");
        QTest::newRow("verified") << u"demo-merchant"_s << true << 100;
        QTest::newRow("no payment setup") << u"demo-static"_s << false << 50;
        QTest::newRow("nothing yet") << u"demo-mail"_s << false << 0;
    }
    void theGateFollowsTheMerchantsVerification()
    {
        QFETCH(QString, user);
        QFETCH(bool, opensEditor);
        QFETCH(int, score);
        // Replaces the user signed in by init(). It has to come before the page is created,
        // because the page loads the data of the current user.
        signIn(user);
        auto page = loadedPage();
        QCOMPARE(page->gate(), opensEditor ? ProductsPageState::Gate::openEditor : ProductsPageState::Gate::showVerification);
        QCOMPARE(page->_verification.score(), score);
    }

    void aNewProductIsSavedAndListed_data()
    {
        QTest::addColumn<QString>("status");
        QTest::newRow("published") << u"publish"_s;
        QTest::newRow("draft") << u"draft"_s;
    }
    // Fills a new editor, saves, and reads the product back through a newly loaded page, so the
    // checks see what the server stored and not what the editor held. It runs once as published
    // and once as a draft.
    void aNewProductIsSavedAndListed()
    {
        QFETCH(QString, status);
        ProductEditorState editor;
        // A new editor already holds one empty variant at index 0. The function passed in changes
        // that variant's JSON object in place, using the editor's own field names.
        editor.editVariant(0, [](QJsonObject &v) {
            v.insert(u"title"_s, u"Plum jam"_s);
            v.insert(u"description"_s, u"Late plums, little sugar."_s);
            v.insert(u"price"_s, 5.25);
            v.insert(u"stock"_s, 8);
        });
        editor.setPublishStatus(status);
        QVERIFY(save(editor));
        // Counts the requests that reached the server, so that one save cannot go out twice
        // unnoticed.
        QCOMPARE(dev.server().requests(QByteArrayView("POST"), u"/api/ravevidi/products"_s).size(), 1);

        auto page = loadedPage();
        const ProductRef jam = withTitle(*page, u"Plum jam"_s);
        QVERIFY(jam);
        QCOMPARE(page->_products.first(), jam);   // newest first
        // The two checks turn around with the row: "publish" must give active and no draft,
        // "draft" the reverse.
        QCOMPARE(jam->isActive(), status == "publish"_L1);
        QCOMPARE(jam->countsAsDraft(), status == "draft"_L1);
        // With a single variant, the product's lowest price and total stock are simply that
        // variant's 5.25 and 8.
        QCOMPARE(jam->minPrice(), 5.25);
        QCOMPARE(jam->totalStock(), 8);
        QCOMPARE(jam->variants().first().value("description"_L1).toString(), u"Late plums, little sugar."_s);
    }

    void anEditReplacesTheProduct()
    {
        auto page = loadedPage();
        const ProductRef stollen = withTitle(*page, u"Christmas stollen"_s);
        QVERIFY(stollen);
        const qsizetype before = page->_products.size();
        // The id as third argument makes this an edit. An editor created without it, as in the
        // test for new products, adds a product. The variants are handed over complete, so
        // whatever is not changed below goes back to the server as it was.
        ProductEditorState editor(stollen->variants(), stollen->publishStatus(), stollen->wholeId());
        editor.editVariant(0, [](QJsonObject &v) { v.insert(u"stock"_s, 15); });
        editor.setPublishStatus(u"publish"_s);
        QVERIFY(save(editor));

        auto again = loadedPage();
        // The count is unchanged and the id below is the same, so the save replaced the product
        // and did not put a second one beside it.
        QCOMPARE(again->_products.size(), before);
        const ProductRef edited = withTitle(*again, u"Christmas stollen"_s);
        QCOMPARE(edited->wholeId(), stollen->wholeId());
        QVERIFY(edited->isActive());
        QCOMPARE(edited->totalStock(), 15);
    }

    // Selects two products, deletes them in one go and checks the result twice: in the page that
    // did it, and in a page loaded afterwards, which knows just what the server still has.
    void selectedProductsAreDeleted()
    {
        auto page = loadedPage();
        const qsizetype before = page->_products.size();
        QSignalSpy notices(page.get(), &ProductsPageState::notice);
        page->_toggleProductSelection(*withTitle(*page, u"Christmas stollen"_s));
        page->_toggleProductSelection(*withTitle(*page, u"Rye crackers"_s));
        QCoro::waitFor(page->deleteSelection());
        // Index 1 is the signal's second argument, the text of the message.
        QCOMPARE(notices.last().at(1).toString(), u"Deleted: 2 Products"_s);
        QCOMPARE(page->_products.size(), before - 2);

        auto again = loadedPage();
        QCOMPARE(again->_products.size(), before - 2);
        QVERIFY(!withTitle(*again, u"Christmas stollen"_s));
    }

    // Lists requests that must be refused, with the status expected for each. An empty user stands
    // for a request without a token, and a null JSON value for a request without a body.
    void refusals_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QJsonValue>("body");
        QTest::addColumn<int>("status");
        // A minimal variant list that serves as the valid part of several bodies, so that those
        // rows fail for the reason they are named after.
        const QJsonArray oneVariant{QJsonObject{{u"title"_s, u"x"_s}}};
        QTest::newRow("list without token") << QByteArray("GET") << u"/api/ravevidi/products"_s << QString()
                                            << QJsonValue() << 401;
        // Product 107 exists but belongs to merchant 3, which gives 403. The next row asks for an
        // id that does not exist and gives 404.
        QTest::newRow("delete another merchant's") << QByteArray("DELETE") << u"/api/ravevidi/products/107"_s
                                                   << u"demo-merchant"_s << QJsonValue() << 403;
        QTest::newRow("delete unknown") << QByteArray("DELETE") << u"/api/ravevidi/products/9999"_s
                                        << u"demo-merchant"_s << QJsonValue() << 404;
        // The body is well formed; it is the driver's account that is not allowed to save
        // products.
        QTest::newRow("save by a driver")
            << QByteArray("POST") << u"/api/ravevidi/products"_s << u"demo-driver"_s
            << QJsonValue(QJsonObject{{u"publishStatus"_s, u"draft"_s}, {u"variants"_s, oneVariant}}) << 403;
        QTest::newRow("no variants")
            << QByteArray("POST") << u"/api/ravevidi/products"_s << u"demo-merchant"_s
            << QJsonValue(QJsonObject{{u"publishStatus"_s, u"draft"_s}, {u"variants"_s, QJsonArray{}}}) << 400;
        QTest::newRow("unknown status")
            << QByteArray("POST") << u"/api/ravevidi/products"_s << u"demo-merchant"_s
            << QJsonValue(QJsonObject{{u"publishStatus"_s, u"live"_s}, {u"variants"_s, oneVariant}}) << 400;
        // Pictures are exchanged as data URLs, so a file path in the images list is refused as a
        // bad body.
        QTest::newRow("a picture from a path")
            << QByteArray("POST") << u"/api/ravevidi/products"_s << u"demo-merchant"_s
            << QJsonValue(QJsonObject{{u"publishStatus"_s, u"draft"_s},
                                      {u"variants"_s, QJsonArray{QJsonObject{
                                                          {u"images"_s, QJsonArray{u"/etc/passwd"_s}}}}}})
            << 400;
        // The same body without the productId would be a new product. With it, the save is an edit
        // of a product that the caller does not own.
        QTest::newRow("edit another merchant's")
            << QByteArray("POST") << u"/api/ravevidi/products"_s << u"demo-merchant"_s
            << QJsonValue(QJsonObject{{u"publishStatus"_s, u"draft"_s}, {u"variants"_s, oneVariant},
                                      {u"productId"_s, 107}})
            << 403;
    }
    // Sends the row's request and then checks that nothing changed: the reply says that it failed,
    // the number of products is the same, and product 107 still has its owner.
    void refusals()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, user);
        QFETCH(QJsonValue, body);
        QFETCH(int, status);
        const qsizetype before = dev.seed().collection(u"products"_s).size();
        const HttpResponse answer = dev.sendJson(method, path, user.isEmpty() ? QString() : dev.tokenOf(user), body);
        QCOMPARE(answer.status, status);
        // A reply that is not a JSON object becomes an empty one, whose missing value is undefined
        // and not false, so the comparison fails in that case too.
        QCOMPARE(answer.jsonObject().value_or(QJsonObject()).value("success"_L1), QJsonValue(false));
        QCOMPARE(dev.seed().collection(u"products"_s).size(), before);
        // The count alone would not show that an edit had taken the product over, so the owner is
        // read from the seed data directly.
        QCOMPARE(dev.seed().collection(u"products"_s).at(DevSeed::indexOf(dev.seed().collection(u"products"_s), u"107"_s))
                     .toObject().value("merchantId"_L1).toInteger(), 3);
    }

    void aRefusedDeletionShowsTheServersReason()
    {
        auto page = loadedPage();
        QSignalSpy notices(page.get(), &ProductsPageState::notice);
        // The deletion is called with the id directly, because another merchant's product does not
        // appear in this page's list and cannot be selected there.
        const bool deleted = QCoro::waitFor(page->_deleteProduct(107));
        QVERIFY(!deleted);
        QCOMPARE(notices.last().at(1).toString(),
                 u"Error Deleting Product: Exception: You can only change your own products"_s);
    }
};

QTEST_MAIN(TestDevServerMerchantProducts)
#include "tst_devserver_merchant_products.moc"
