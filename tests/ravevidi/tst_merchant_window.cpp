// The merchant window and its home page as views: what the sidebar, tabs, split view and side
// panel show after user actions, and what the dashboard shows for its replies.
#include "config/api_config.h"
#include "shared/appearance/appearance_controller.h"
#include "modules/ravevidi/home/dashboard_rows.h"
#include "modules/ravevidi/home/metric_chart_sheet.h"
#include "modules/ravevidi/home/metric_chart_state.h"
#include "shared/widgets/desktop_sheet_navigator.h"
#include "shared/widgets/penvira_refresh_control.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/velkaro_bar_chart.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_list_tile.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "modules/ravevidi/pages/main_navigation.h"
#include "modules/ravevidi/pages/orders_page.h"
#include "modules/ravevidi/pages/ravevidi_home_page.h"
#include "modules/ravevidi/shell/desktop_page_area.h"
#include "modules/ravevidi/shell/desktop_tab_bar.h"
#include "shared/widgets/shell_sidebar.h"
#include "shared/widgets/sidebar_resize_handle.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_settings.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"

#include <QApplication>
#include <QJsonArray>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// Drives the real merchant window and its home page against a fake platform and a local fake
// server, then checks widgets and page state after clicks, key presses and replies. Qt Test wraps
// each test, and each row of a data-driven test, in init() and cleanup(), which install the fakes,
// the canned replies and the default settings and take them down again. Most tests call
// openWindow() and work through the shell, while the dashboard ones put the home page in a bare
// window or a navigator. Loading, sheets and animations run on the event loop, so their results
// are polled with waitUntil() before the exact checks. Settings, appearance and the sheet stack
// are process-wide singletons, so what a test changes there has to be put back.
class TestMerchantWindow : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    // Has to outlive the pages that send it requests, which is why cleanup() resets it after the
    // window.
    std::unique_ptr<FakeServer> backend;
    // Parent of the page under test, so resetting it destroys the whole widget tree.
    std::unique_ptr<QWidget> window;

    // Returns a page owned by the window, so callers must not delete it. A second call in the same
    // test would destroy the first window along with its page.
    MainNavigationPage *openWindow(int width = 1400)
    {
        window = std::make_unique<QWidget>();
        window->resize(width, 900);
        auto *page = new MainNavigationPage(window.get());
        // No layout ties the page to the window, so its size is set by hand, and a test that
        // resizes the window has to resize the page as well.
        page->setGeometry(0, 0, width, 900);
        window->show();
        return page;
    }

    // A missing page gives an empty name, so a comparison fails with a readable message instead of
    // crashing on null.
    static QString pageName(QWidget *page) { return page ? page->objectName() : QString(); }

private slots:
    // Settings and API configuration are reset before each test, so no test depends on what an
    // earlier one stored.
    void init()
    {
        fakes = FakePlatform::install();
        AppSettings::instance().resetForTesting();
        AppSettings::instance().selectedTheme = u"Light"_s;
        fakes.clock->scale = 1.0;   // the chart's time-out at its full ten seconds
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        // The fake server has to exist first, because its origin becomes the base URL that the
        // pages' requests go to.
        ApiConfig::setBaseUrlForTesting(backend->origin());
        fakes.preferences->setString(u"username"_s, u"demo"_s);
        backend->on("GET", "/api/ravevidi/profile").reply(200, QJsonObject{{"userName", "demo"}, {"ravevidiName", "Demo Bakery"}});
        // The whole dashboard is fed from these replies: 12.5 is later expected as "$12.50" and
        // totalOrders as "4". A test that needs something else registers its own reply for the
        // same path.
        backend->on("GET", "/api/ravevidi/stats")
            .reply(200, QJsonObject{{"success", true},
                                    {"stats", QJsonObject{{"totalRevenue", 12.5}, {"totalOrders", 4}, {"totalViews", 9}}}});
        backend->on("GET", "/api/ravevidi/followers")
            .reply(200, QJsonObject{{"success", true}, {"stats", QJsonObject{{"followers_count", 2}}}});
        // The second product is deliberately an empty object, which makes its row fall back to the
        // placeholder title and zero views.
        backend->on("GET", "/api/ravevidi/products/top")
            .reply(200, QJsonObject{{"data", QJsonArray{QJsonObject{{"title", "Loaf"}, {"views", 3}}, QJsonObject{}}}});
    }
    void cleanup()
    {
        // The text size lives in singletons that outlast the window, so it is set back here even
        // when a test stopped at a failed check. Skipping this at scale 1.0 avoids a needless
        // apply().
        if (AppearanceController::instance().textScale() != 1.0) {
            AppSettings::instance().setRoventoTextSize(u"Medium"_s);
            AppearanceController::instance().apply();
        }
        window.reset();
        // Widgets released with deleteLater() would otherwise wait for an event loop to run, so
        // their deletion is delivered here, while the server still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        backend.reset();
        // Requests still out end with the server's connections; let their loads finish.
        QTest::qWait(50);
    }

    // The panel takes 40% of the width: 1400 gives 560 and 1500 gives 600, with no wait needed
    // after the resize.
    void sidePanelFollowsTheWindowWidth()
    {
        MainNavigationPage *page = openWindow(1400);
        QCOMPARE(page->sidePanel()->width(), 560);
        window->resize(1500, 900);
        page->resize(1500, 900);
        QCOMPARE(page->sidePanel()->width(), 600);
    }

    // Where the panel beside the page would leave the page too narrow to draw, an empty panel
    // takes no space and an open one lies over the page, which keeps its width.
    void aNarrowWindowLaysTheSidePanelOverThePage_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<bool>("overlays");
        QTest::addColumn<int>("pageWidth");
        // 266 is the 260 wide open sidebar plus the 6 wide resize handle. An overlaying panel
        // takes nothing more off, so 1024 leaves 758 for the page.
        QTest::newRow("1024") << 1024 << true << 1024 - 266;
        // Beside a 560 wide panel the page would get just 1400 - 266 - 560 = 574, so at this width
        // the panel still overlays.
        QTest::newRow("1400") << 1400 << true << 1400 - 266;
        // 40% of 1920 would be 768, yet the panel is expected at 680, so its growth is capped. The
        // page keeps 974 beside it.
        QTest::newRow("1920") << 1920 << false << 1920 - 266 - 680;
    }
    void aNarrowWindowLaysTheSidePanelOverThePage()
    {
        QFETCH(int, window);
        QFETCH(bool, overlays);
        QFETCH(int, pageWidth);
        MainNavigationPage *page = openWindow(window);
        // The fetched width hides the member of the same name, hence this->window for the widget.
        QVERIFY(QTest::qWaitForWindowExposed(this->window.get()));
        QCOMPARE(page->sidePanelOverlays(), overlays);
        QCOMPARE(page->pageArea()->width(), pageWidth);
        // With no sheet open, an overlaying panel is hidden, while one that fits beside the page
        // stays visible although it is empty.
        QCOMPARE(page->sidePanel()->isVisible(), !overlays);
        QVERIFY(page->resizeHandle()->isVisible());

        // A double click on a tab chip opens the tab actions sheet, used here simply as a way to
        // fill the panel.
        QTest::mouseDClick(page->tabBar()->chips()[0], Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !optionTitles(page->sidePanel()).isEmpty(); }));
        QVERIFY(page->sidePanel()->isVisible());
        // Whether it overlays or not, the open panel ends flush with the right edge of the window.
        QCOMPARE(page->sidePanel()->mapTo(page, QPoint(0, 0)).x(), window - page->sidePanel()->width());
        // Same width as before the sheet opened: opening it must not push the page narrower in
        // either mode.
        QCOMPARE(page->pageArea()->width(), pageWidth);

        // Collapsing the sidebar makes room: at 1400 the panel then fits beside the page.
        if (window == 1400) {
            // Collapsed, the sidebar is 72 wide, so the page gets 1400 - 72 - 6 - 560 = 762,
            // against 574 before. The widths are polled because they need not be final right after
            // the tap.
            page->state()->tapResizeHandle();
            QVERIFY(waitUntil([&] { return !page->sidePanelOverlays(); }));
            QVERIFY(waitUntil([&] { return page->pageArea()->width() == 1400 - 72 - 6 - 560; }));
        }
    }

    void userCardShowsTheLoadedProfile()
    {
        MainNavigationPage *page = openWindow();
        // The profile arrives after the window is shown. Once the business name is in, the handle
        // can be compared without another wait.
        QVERIFY(waitUntil([&] { return page->sidebar()->look().businessName == u"Demo Bakery"_s; }));
        QCOMPARE(page->sidebar()->look().handle, u"@demo"_s);
    }

    void theShellsTextFollowsTheTextSize()
    {
        MainNavigationPage *page = openWindow();
        // A lambda, so that the same fonts are measured again after the change. They come from
        // static functions, which must therefore follow the global text scale without being handed
        // a page.
        const auto heights = [&] {
            return QList<qreal>{QFontMetricsF(ShellSidebar::itemLabelFont(false)).height(),
                                QFontMetricsF(ShellSidebar::itemLabelFont(true)).height(),
                                QFontMetricsF(ShellSidebar::handleFont()).height(),
                                QFontMetricsF(ShellSidebar::businessNameFont()).height(),
                                QFontMetricsF(ShellSidebar::initialFont()).height(),
                                QFontMetricsF(DesktopTabChip::labelFont(true)).height()};
        };
        const QList<qreal> before = heights();
        const int chipBefore = page->tabBar()->chips()[0]->sizeHint().width();
        AppSettings::instance().setRoventoTextSize(u"Extra Large"_s);
        AppearanceController::instance().apply();
        const QList<qreal> after = heights();
        for (int i = 0; i < before.size(); ++i)
            QVERIFY2(after[i] > before[i] * 1.2, qPrintable(QString::number(i)));
        // The hint has to grow at once, as it is computed from the scaled label font.
        QVERIFY(page->tabBar()->chips()[0]->sizeHint().width() > chipBefore);
        // The chip on screen makes that room too, not only its hint.
        QVERIFY(waitUntil([&] { return page->tabBar()->chips()[0]->width() >= page->tabBar()->chips()[0]->sizeHint().width(); }));
    }

    void sidebarItemChangesThePageOfTheActiveTab()
    {
        MainNavigationPage *page = openWindow();
        // QPointer turns null when its widget is destroyed, which lets the test see the old page
        // go without touching freed memory.
        QPointer<QWidget> home = page->pageArea()->singlePage();
        QCOMPARE(pageName(home), u"RavevidiHomePage"_s);
        QTest::mouseClick(page->sidebar()->itemTap(2), Qt::LeftButton);
        // The tab's entry is replaced in place: the list stays one long and now holds page index
        // 2, the orders page.
        QCOMPARE(page->state()->tabs._desktopTabs, QList<int>{2});
        QCOMPARE(pageName(page->pageArea()->singlePage()), u"OrdersPage"_s);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(home.isNull());   // the page that is left is disposed
        QCOMPARE(page->tabBar()->chips().size(), 1);
    }

    // The page shown holds the focus after a sidebar tap and after a sheet closed: F5 reloads it
    // at once, and no sidebar item draws a keyboard ring it was never given.
    void theShownPageHoldsTheFocus()
    {
        MainNavigationPage *page = openWindow();
        // Qt reports a focus widget just for the active window, so without this the focus checks
        // below could see null.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTest::mouseClick(page->sidebar()->itemTap(2), Qt::LeftButton);
        // Going away and back builds a new home page, so the focus has to land on a page that was
        // not there at the start.
        QTest::mouseClick(page->sidebar()->itemTap(0), Qt::LeftButton);
        QWidget *home = page->pageArea()->singlePage();
        QCOMPARE(pageName(home), u"RavevidiHomePage"_s);
        QVERIFY(waitUntil([&] { return QApplication::focusWidget() == home; }));
        const auto statsAsked = [&] { return backend->requests(QByteArrayView("GET"), u"/api/ravevidi/stats"_s).size(); };
        QVERIFY(waitUntil([&] { return statsAsked() >= 1; }));
        // The home page was opened twice by now, so the number of stats requests is compared with
        // this count and not with a fixed figure.
        const qsizetype before = statsAsked();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
        QVERIFY(waitUntil([&] { return statsAsked() > before; }));

        QTest::mouseDClick(page->tabBar()->chips()[0], Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !optionTitles(page->sidePanel()).isEmpty(); }));
        // The row takes the focus first, so the sheet closes with the focus inside it and the page
        // has to get it back.
        option(page->sidePanel(), u"Open Tab"_s)->setFocus(Qt::MouseFocusReason);
        QTest::mouseClick(option(page->sidePanel(), u"Open Tab"_s), Qt::LeftButton);
        QVERIFY(waitUntil([] { return PenviraDesktopSheetStackController::instance().count() == 0; }));
        // The closed sheet's widgets must really be gone before the focus is read, since deleting
        // a focused widget can move it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!qobject_cast<VelkaroTap *>(QApplication::focusWidget()));
        QCOMPARE(QApplication::focusWidget(), page->pageArea()->singlePage());
    }

    // Theme, language and text size change what is drawn, not where the merchant is: the page,
    // its filter and the open sheet stay.
    void settingsChangesKeepThePageAndItsSheets_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("theme") << u"theme"_s;
        QTest::newRow("language") << u"language"_s;
        QTest::newRow("text size") << u"text size"_s;
    }
    void settingsChangesKeepThePageAndItsSheets()
    {
        QFETCH(QString, change);
        // An empty but successful list lets the orders page load without an error getting in the
        // way.
        backend->on("GET", "/api/ravevidi/orders").reply(200, QJsonObject{{"success", true}, {"orders", QJsonArray()}});
        MainNavigationPage *page = openWindow();
        page->state()->_onBottomNavTapped(2);
        auto *orders = qobject_cast<OrdersPage *>(page->pageArea()->singlePage());
        QVERIFY(orders);
        // The chosen filter lives in the page's state, so a page that was rebuilt would give
        // itself away by losing it.
        orders->state()->selectFilter(u"cancelled"_s);
        QTest::mouseDClick(page->tabBar()->chips()[0], Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !optionTitles(page->sidePanel()).isEmpty(); }));
        // Goes null if the sheet is rebuilt, so the check below catches a replaced sheet even when
        // the stack still counts one.
        const QPointer<QWidget> sheet = option(page->sidePanel(), u"Open Tab"_s);

        AppSettings &settings = AppSettings::instance();
        if (change == "theme"_L1)
            settings.setSelectedTheme(u"Dark"_s);
        else if (change == "language"_L1)
            settings.setSelectedLanguage(u"de_DE"_s);
        else
            settings.setRoventoTextSize(u"Extra Large"_s);
        AppearanceController::instance().apply();
        // Gives work posted by apply() time to run. Checking at once would miss a page or sheet
        // that is replaced a moment later.
        QTest::qWait(100);

        // Compares pointers, not names: a new orders page in place of the old one would fail.
        QCOMPARE(page->pageArea()->singlePage(), orders);
        QCOMPARE(orders->state()->_selectedFilter, u"cancelled"_s);
        QCOMPARE(PenviraDesktopSheetStackController::instance().count(), 1);
        QVERIFY(sheet && sheet->isVisible());
        // cleanup() puts back just the text size, so theme and language are restored here.
        settings.setSelectedTheme(u"Light"_s);
        settings.setSelectedLanguage(u"en_US"_s);
        AppearanceController::instance().apply();
    }

    void handleTapCollapsesTheSidebar()
    {
        MainNavigationPage *page = openWindow();
        QTest::mouseClick(page->resizeHandle(), Qt::LeftButton);
        QVERIFY(page->state()->sidebar._isSidebarCollapsed);
        // The state and the look change with the click itself; the width follows later and is
        // polled, ending at 72 collapsed and 260 open.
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
        // With two tabs a chip can be closed. At the end of this test the last one left cannot.
        QVERIFY(page->tabBar()->chips()[0]->look().closable);
        // A selection goes to the active tab, which is the one just added, so the first tab keeps
        // the orders page.
        state->_onBottomNavTapped(0);   // tabs: orders, home (active)
        QCOMPARE(state->tabs._desktopTabs, (QList<int>{2, 0}));

        // With these arguments tab 0 ends up in the left pane and tab 1, the active one, in the
        // right.
        state->_startDesktopSplit(1, 0);
        QVERIFY(page->pageArea()->isSplit());
        QCOMPARE(pageName(page->pageArea()->leftPage()), u"OrdersPage"_s);
        QCOMPARE(pageName(page->pageArea()->rightPage()), u"RavevidiHomePage"_s);
        QVERIFY(page->tabBar()->splitBadge()->isVisible());
        QVERIFY(page->tabBar()->chips()[0]->look().inSplit);

        // A sidebar selection changes the active pane only.
        QPointer<QWidget> left = page->pageArea()->leftPage();
        // The right pane is active and takes the account page. The left must keep the very same
        // widget, not a fresh orders page.
        state->_onBottomNavTapped(4);
        QCOMPARE(pageName(page->pageArea()->rightPage()), u"RavevidiAccountPage"_s);
        QCOMPARE(page->pageArea()->leftPage(), left.data());

        // Closing a split tab ends the split; the single view shows the selection.
        DesktopTabChip *first = page->tabBar()->chips()[0];
        // The click is aimed at the centre of the close mark, as a click elsewhere on the chip is
        // not a request to close. Tab 0, the left pane, goes, leaving the account page.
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
        // Pages have no pointer to the shell: the static call finds it from the widget it is
        // given, and returns false when that widget is in no shell.
        QVERIFY(MainNavigationPage::showPage(page->pageArea()->singlePage(), 4));
        QCOMPARE(pageName(page->pageArea()->singlePage()), u"RavevidiAccountPage"_s);
        QWidget outside;
        QVERIFY(!MainNavigationPage::showPage(&outside, 4));
    }

    // Titles of the rows shown inside root, also used to wait for a sheet to appear. isVisibleTo()
    // ignores whether root itself is on screen. Qt Test does not run this helper as a test,
    // although it stands among the slots, because it takes an argument.
    static QStringList optionTitles(QWidget *root)
    {
        QStringList titles;
        for (VelkaroListTile *row : root->findChildren<VelkaroListTile *>())
            if (row->isVisibleTo(root))
                titles << row->titleView()->text();
        return titles;
    }
    // Returns the first row with exactly this title, or null. Hidden rows count too, so wait for
    // the visible titles before clicking the result.
    static VelkaroListTile *option(QWidget *root, const QString &title)
    {
        for (VelkaroListTile *row : root->findChildren<VelkaroListTile *>())
            if (row->titleView()->text() == title)
                return row;
        return nullptr;
    }
    // The chosen option carries the check mark.
    static bool isChecked(const VelkaroListTile *row) { return row->trailingView() != nullptr; }
    // Looks rows up by object name, and each name is shared with the page. The row and its figure
    // must already exist, since neither lookup is checked for null.
    static QString figure(QWidget *home, const QString &row)
    {
        return home->findChild<VelkaroListTile *>(row)->findChild<VelkaroText *>(u"figure"_s)->text();
    }
    // The bar heights the chart draws: each bar's share of the tallest.
    static QList<double> barHeights(const QList<double> &values)
    {
        const QList<qreal> bars = VelkaroBarChart::aggregate(QList<qreal>(values.cbegin(), values.cend()));
        // An empty series has no largest element to dereference, so it gets 0 and the loop below
        // adds nothing.
        const qreal top = bars.isEmpty() ? 0 : *std::max_element(bars.cbegin(), bars.cend());
        QList<double> heights;
        for (qreal bar : bars)
            heights << VelkaroBarChart::heightRatio(bar, top);
        return heights;
    }

    void tabActionsSheetOpensInTheSidePanel()
    {
        MainNavigationPage *page = openWindow();
        PenviraDesktopSheetStackController &stack = PenviraDesktopSheetStackController::instance();
        DesktopTabChip *chip = page->tabBar()->chips()[0];
        QTest::mouseDClick(chip, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return stack.count() == 1; }));
        QVERIFY(waitUntil([&] { return !optionTitles(page->sidePanel()).isEmpty(); }));
        QCOMPARE(optionTitles(page->sidePanel()), (QStringList{"Open Tab", "Split Left", "Split Right"}));
        QTest::mouseClick(option(page->sidePanel(), u"Split Left"_s), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return stack.count() == 0; }));
        // The sheet still closes when the chosen action cannot be carried out.
        QVERIFY(!page->state()->tabs._isDesktopSplit);   // one tab: nothing to split with

        page->state()->addDesktopTab();
        // Being split with two tabs is what adds "Exit Split Screen" and "Close Tab" to the three
        // options seen above.
        page->state()->splitLeft(0);
        // A right click opens the same sheet as the double click did. It is made on the second
        // chip, so that is the tab "Close Tab" removes.
        QTest::mouseClick(page->tabBar()->chips()[1], Qt::RightButton);
        QVERIFY(waitUntil([&] { return optionTitles(page->sidePanel()).size() == 5; }));
        QCOMPARE(optionTitles(page->sidePanel()),
                 (QStringList{"Open Tab", "Split Left", "Split Right", "Exit Split Screen", "Close Tab"}));
        QTest::mouseClick(option(page->sidePanel(), u"Close Tab"_s), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return stack.count() == 0; }));
        QCOMPARE(page->state()->tabs.tabCount(), 1);
        QVERIFY(!page->pageArea()->isSplit());
    }

    void periodAndChartSheets()
    {
        // Two points are enough to work out by hand: from 5 to 10 is a rise of 100%, and the bars
        // are 5/10 = 0.5 and 10/10 = 1.0.
        backend->on("GET", "/api/ravevidi/analytics/chart")
            .reply(200, QJsonObject{{"success", true}, {"data", QJsonArray{5, 10}}});
        MainNavigationPage *page = openWindow();
        auto *home = qobject_cast<RavevidiHomePage *>(page->pageArea()->singlePage());
        QVERIFY(home);
        QVERIFY(waitUntil([&] { return !home->state()->_isLoading; }));
        PenviraDesktopSheetStackController &stack = PenviraDesktopSheetStackController::instance();

        QTest::mouseClick(home->findChild<VelkaroCard *>(u"periodButton"_s), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return optionTitles(page->sidePanel()).size() == 6; }));
        QVERIFY(isChecked(option(page->sidePanel(), u"All Time"_s)));
        // Drops the requests of the first load, so that the three awaited below and the first
        // stats request belong to the new period.
        backend->clearRequests();
        QTest::mouseClick(option(page->sidePanel(), u"This Year"_s), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return stack.count() == 0; }));
        QCOMPARE(home->state()->_selectedPeriod, u"this-year"_s);
        QVERIFY(backend->waitForRequests(3));
        QVERIFY(backend->requests("GET", u"/api/ravevidi/stats"_s)[0].query.hasQueryItem(u"startDate"_s));

        // The sheet opens on the period this label names, so it has to be in place before the row
        // is tapped. The request checked further down carries it as "7d".
        QVERIFY(waitUntil([&] { return home->state()->_chartPeriodLabel == u"7 Days"_s; }));
        auto *orders = home->findChild<VelkaroListTile *>(u"ordersRow"_s);
        QTest::mouseClick(orders, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return page->sidePanel()->findChild<MetricChartSheet *>() != nullptr; }));
        MetricChartSheet *sheet = page->sidePanel()->findChild<MetricChartSheet *>();
        QCOMPARE(sheet->state()->metric, u"orders"_s);
        QVERIFY(waitUntil([&] { return !sheet->state()->_isLoading; }));
        QCOMPARE(sheet->trendLabel()->text(), u"↗ 100.0%"_s);
        QCOMPARE(sheet->trendLabel()->textStyle().color, QColor(0x00C896));   // a rise is green
        QCOMPARE(barHeights(QList<double>(sheet->chart()->bars().cbegin(), sheet->chart()->bars().cend())),
                 (QList<double>{0.5, 1.0}));
        QCOMPARE(backend->requests("GET", u"/api/ravevidi/analytics/chart"_s).last().query.queryItemValue(u"period"_s),
                 u"7d"_s);
        // A period chosen here is where the next chart sheet opens.
        QTest::mouseClick(sheet->periods(), Qt::LeftButton, {}, sheet->periods()->buttonRect(4).center().toPoint());
        // Picking the button at index 4 in the sheet writes the choice back to the home page's
        // state, not just to the sheet.
        QCOMPARE(home->state()->_chartPeriodLabel, u"1 Year"_s);
        QCOMPARE(VelkaroPeriodSegmented::shortLabel(sheet->state()->_period), u"1y"_s);
        QCOMPARE(VelkaroPeriodSegmented::shortLabel(chartPeriodLabels()[0]), u"24h"_s);
    }

    void chartBarsAverageLongSeries()
    {
        QCOMPARE(barHeights({}), QList<double>{});
        // With a top of 0 there is no share to compute, so both bars get the minimum height of
        // 0.04.
        QCOMPARE(barHeights({0, 0}), (QList<double>{0.04, 0.04}));
        // 1/100 would be 0.01, which is raised to the same minimum so that a small value still
        // shows as a bar.
        QCOMPARE(barHeights({1, 100}), (QList<double>{0.04, 1.0}));
        QList<double> hundred;
        // 98 ones and then two twos: averaged in pairs they make 50 bars, 49 of height 1 and a
        // last one of 2. Against that top the first bar is 1/2 = 0.5.
        for (int i = 0; i < 100; ++i)
            hundred << (i < 98 ? 1 : 2);
        const QList<double> bars = barHeights(hundred);
        QCOMPARE(bars.size(), 50);
        QCOMPARE(bars.last(), 1.0);   // the mean of the last two values
        QCOMPARE(bars.first(), 0.5);
    }

    void dashboardShowsItsReplies()
    {
        window = std::make_unique<QWidget>();
        auto *home = new RavevidiHomePage(window.get());
        window->show();
        // The first load: the spinner alone.
        auto *spinner = home->findChild<PenviraLoadingIndicator *>();
        // Checked before the event loop has run again, so no reply can have ended the loading
        // state yet.
        QVERIFY(spinner && spinner->isVisible());
        QVERIFY(!home->findChild<VelkaroText *>(u"totalRevenue"_s)->isVisible());
        QVERIFY(waitUntil([&] { return !home->state()->_isLoading; }));
        QVERIFY(!spinner->isVisible());
        QCOMPARE(home->findChild<VelkaroText *>(u"totalRevenue"_s)->text(), u"$12.50"_s);
        QCOMPARE(figure(home, u"ordersRow"_s), u"4"_s);
        QCOMPARE(figure(home, u"followersRow"_s), u"2"_s);
        const QList<TopProductRow *> rows = home->findChildren<TopProductRow *>(u"topProductRow"_s);
        QCOMPARE(rows.size(), 2);
        // This row comes from the empty product object set up in init().
        QCOMPARE(rows[1]->title(), u"Unknown Product"_s);
        QCOMPARE(rows[1]->views(), u"0"_s);
        QVERIFY(waitUntil([&] { return home->state()->_chartPeriodLabel == u"7 Days"_s; }));
    }

    void pullToRefreshKeepsTheFiguresOnScreen()
    {
        window = std::make_unique<QWidget>();
        auto *home = new RavevidiHomePage(window.get());
        window->show();
        QVERIFY(waitUntil([&] { return !home->state()->_isLoading; }));
        // From here on the server counts the refresh alone, which is expected to make exactly
        // three requests.
        backend->clearRequests();
        // Replaces the stats reply from init(), so the old figure 4 and the new figure 7 tell the
        // two loads apart.
        backend->on("GET", "/api/ravevidi/stats")
            .reply(200, QJsonObject{{"success", true}, {"stats", QJsonObject{{"totalRevenue", 30}, {"totalOrders", 7}}}});
        PenviraSliverRefreshControl *pull = home->refreshControl();
        // One unit past the trigger distance is enough, but the refresh is checked after the
        // release. The same pull one unit short must start nothing.
        pull->pull(PenviraSliverRefreshControl::triggerDistance + 1);
        pull->release();
        // Refreshing begins within release(), so the old figures can be checked before a reply is
        // handled.
        QVERIFY(pull->isRefreshing());
        QVERIFY(home->findChild<VelkaroText *>(u"totalRevenue"_s)->isVisible());
        QCOMPARE(figure(home, u"ordersRow"_s), u"4"_s);   // until the new replies are in
        QVERIFY(waitUntil([&] { return !pull->isRefreshing(); }));
        QCOMPARE(backend->requests().size(), 3);
        QCOMPARE(figure(home, u"ordersRow"_s), u"7"_s);
        QCOMPARE(home->findChild<VelkaroText *>(u"totalRevenue"_s)->text(), u"$30.00"_s);
        // A short pull does nothing.
        pull->pull(PenviraSliverRefreshControl::triggerDistance - 1);
        pull->release();
        QVERIFY(!pull->isRefreshing());
    }

    void refusedDashboardReturnsToSignIn()
    {
        // The other dashboard requests still succeed, so a single 403 has to be enough to end the
        // session.
        backend->on("GET", "/api/ravevidi/followers").reply(403, QJsonObject{});
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok"_s);
        window = std::make_unique<QWidget>();
        auto *navigator = new Navigator(window.get());
        // Builds the two routes this test needs, with a plain widget standing for the sign-in
        // page. Other names give no route.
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
        // A depth of one means sign-in replaced the dashboard, leaving nothing to go back to.
        QCOMPARE(navigator->depth(), 1);
        QVERIFY(!fakes.secureStore->secrets.contains(u"auth_token"_s));
    }
};

// Creates the QApplication that widgets need and runs the test slots. The include after it is
// required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestMerchantWindow)
#include "tst_merchant_window.moc"
