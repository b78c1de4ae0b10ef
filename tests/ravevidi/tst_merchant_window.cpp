// The merchant window and its home page as views: what the sidebar, tabs, split view and side
// panel show after user actions, and what the dashboard shows for its replies.
#include "config/api_config.h"
#include "modules/ravevidi/home/dashboard_rows.h"
#include "modules/ravevidi/pages/main_navigation.h"
#include "modules/ravevidi/pages/ravevidi_home_page.h"
#include "modules/ravevidi/shell/desktop_page_area.h"
#include "modules/ravevidi/shell/desktop_tab_bar.h"
#include "modules/ravevidi/shell/merchant_sidebar.h"
#include "modules/ravevidi/shell/shell_handles.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_settings.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

class TestMerchantWindow : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;
    std::unique_ptr<QWidget> window;

    MainNavigationPage *openWindow(int width = 1400)
    {
        window = std::make_unique<QWidget>();
        window->resize(width, 900);
        auto *page = new MainNavigationPage(window.get());
        page->setGeometry(0, 0, width, 900);
        window->show();
        return page;
    }

    static QString pageName(QWidget *page) { return page ? page->objectName() : QString(); }

private slots:
    void init()
    {
        fakes = FakePlatform::install();
        AppSettings::instance().resetForTesting();
        AppSettings::instance().selectedTheme = u"Light"_s;
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
        fakes.preferences->setString(u"username"_s, u"demo"_s);
        backend->on("GET", "/api/ravevidi/profile").reply(200, QJsonObject{{"userName", "demo"}, {"ravevidiName", "Demo Bakery"}});
        backend->on("GET", "/api/ravevidi/stats")
            .reply(200, QJsonObject{{"success", true},
                                    {"stats", QJsonObject{{"totalRevenue", 12.5}, {"totalOrders", 4}, {"totalViews", 9}}}});
        backend->on("GET", "/api/ravevidi/followers")
            .reply(200, QJsonObject{{"success", true}, {"stats", QJsonObject{{"followers_count", 2}}}});
        backend->on("GET", "/api/ravevidi/products/top")
            .reply(200, QJsonObject{{"data", QJsonArray{QJsonObject{{"title", "Loaf"}, {"views", 3}}, QJsonObject{}}}});
    }
    void cleanup()
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        backend.reset();
    }

    void sidePanelFollowsTheWindowWidth()
    {
        MainNavigationPage *page = openWindow(1400);
        QCOMPARE(page->sidePanel()->width(), 560);
        window->resize(1500, 900);
        page->resize(1500, 900);
        QCOMPARE(page->sidePanel()->width(), 600);
    }

    void userCardShowsTheLoadedProfile()
    {
        MainNavigationPage *page = openWindow();
        QVERIFY(waitUntil([&] { return page->sidebar()->look().businessName == u"Demo Bakery"_s; }));
        QCOMPARE(page->sidebar()->look().handle, u"@demo"_s);
    }

    void sidebarItemChangesThePageOfTheActiveTab()
    {
        MainNavigationPage *page = openWindow();
        QPointer<QWidget> home = page->pageArea()->singlePage();
        QCOMPARE(pageName(home), u"RavevidiHomePage"_s);
        QTest::mouseClick(page->sidebar(), Qt::LeftButton, {}, page->sidebar()->itemRect(2).center());
        QCOMPARE(page->state()->tabs._desktopTabs, QList<int>{2});
        QCOMPARE(pageName(page->pageArea()->singlePage()), u"OrdersPage"_s);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(home.isNull());   // the page that is left is disposed
        QCOMPARE(page->tabBar()->chips().size(), 1);
    }

    void handleTapCollapsesTheSidebar()
    {
        MainNavigationPage *page = openWindow();
        QTest::mouseClick(page->resizeHandle(), Qt::LeftButton);
        QVERIFY(page->state()->sidebar._isSidebarCollapsed);
        QVERIFY(!page->sidebar()->look().expanded);
        QVERIFY(waitUntil([&] { return page->sidebar()->width() == 72; }));
        QTest::mouseClick(page->resizeHandle(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return page->sidebar()->width() == 260; }));
    }

    void chipsAddCloseAndSplit()
    {
        MainNavigationPage *page = openWindow();
        MainNavigationPageState *state = page->state();
        state->_onBottomNavTapped(2);
        QTest::mouseClick(page->tabBar()->addButton(), Qt::LeftButton);
        QCOMPARE(page->tabBar()->chips().size(), 2);
        QVERIFY(page->tabBar()->chips()[0]->look().closable);
        state->_onBottomNavTapped(0);   // tabs: orders, home (active)
        QCOMPARE(state->tabs._desktopTabs, (QList<int>{2, 0}));

        state->_startDesktopSplit(1, 0);
        QVERIFY(page->pageArea()->isSplit());
        QCOMPARE(pageName(page->pageArea()->leftPage()), u"OrdersPage"_s);
        QCOMPARE(pageName(page->pageArea()->rightPage()), u"RavevidiHomePage"_s);
        QVERIFY(page->tabBar()->splitBadge()->isVisible());
        QVERIFY(page->tabBar()->chips()[0]->look().inSplit);

        // A sidebar selection changes the active pane only.
        QPointer<QWidget> left = page->pageArea()->leftPage();
        state->_onBottomNavTapped(4);
        QCOMPARE(pageName(page->pageArea()->rightPage()), u"RavevidiAccountPage"_s);
        QCOMPARE(page->pageArea()->leftPage(), left.data());

        // Closing a split tab ends the split; the single view shows the selection.
        DesktopTabChip *first = page->tabBar()->chips()[0];
        QTest::mouseClick(first, Qt::LeftButton, {}, first->closeRect().center());
        QVERIFY(!page->pageArea()->isSplit());
        QVERIFY(!page->tabBar()->splitBadge()->isVisible());
        QCOMPARE(pageName(page->pageArea()->singlePage()), u"RavevidiAccountPage"_s);
        QCOMPARE(page->tabBar()->chips().size(), 1);
        QVERIFY(!page->tabBar()->chips()[0]->look().closable);
    }

    void pagesAskForAnotherPage()
    {
        MainNavigationPage *page = openWindow();
        QVERIFY(MainNavigationPage::showPage(page->pageArea()->singlePage(), 4));
        QCOMPARE(pageName(page->pageArea()->singlePage()), u"RavevidiAccountPage"_s);
        QWidget outside;
        QVERIFY(!MainNavigationPage::showPage(&outside, 4));
    }

    void dashboardShowsItsReplies()
    {
        window = std::make_unique<QWidget>();
        auto *home = new RavevidiHomePage(window.get());
        window->show();
        QVERIFY(waitUntil([&] { return !home->state()->_isLoading; }));
        QCOMPARE(home->findChild<QLabel *>(u"totalRevenue"_s)->text(), u"$12.50"_s);
        QCOMPARE(home->findChild<DashboardFigureRow *>(u"ordersRow"_s)->figure(), u"4"_s);
        QCOMPARE(home->findChild<DashboardFigureRow *>(u"followersRow"_s)->figure(), u"2"_s);
        const QList<TopProductRow *> rows = home->findChildren<TopProductRow *>(u"topProductRow"_s);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[1]->title(), u"Unknown Product"_s);
        QCOMPARE(rows[1]->views(), u"0"_s);
        QVERIFY(waitUntil([&] { return home->state()->_chartPeriodLabel == u"7 Days"_s; }));
    }

    void refusedDashboardReturnsToSignIn()
    {
        backend->on("GET", "/api/ravevidi/followers").reply(403, QJsonObject{});
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok"_s);
        window = std::make_unique<QWidget>();
        auto *navigator = new Navigator(window.get());
        navigator->setRouteFactory([](const RouteSettings &settings) -> std::unique_ptr<Route> {
            if (settings.name == "/login"_L1)
                return std::make_unique<Route>(new QWidget, settings);
            if (settings.name == "/main"_L1)
                return std::make_unique<Route>(new RavevidiHomePage, settings);
            return nullptr;
        });
        navigator->pushNamed(u"/main"_s);
        window->show();
        QVERIFY(waitUntil([&] { return navigator->currentName() == "/login"_L1; }));
        QCOMPARE(navigator->depth(), 1);
        QVERIFY(!fakes.secureStore->secrets.contains(u"auth_token"_s));
    }
};

QTEST_MAIN(TestMerchantWindow)
#include "tst_merchant_window.moc"
