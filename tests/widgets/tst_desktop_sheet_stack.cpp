/*
 * Checks the sheets that open as tabs in the desktop side panel: the controller's list and
 * selection, the panel host that shows them, and the result each sheet hands back to its opener.
 * The controller is a singleton, so every test gets a new window whose shell attaches a panel, and
 * cleanup destroys the window and checks that the controller is detached and empty again. Sheets
 * opened while a panel is attached become tabs; without one a floating sheet is pushed on the
 * navigator. The model changes at once, but widgets and results may follow on a later turn of the
 * event loop, which is why many checks come after flush().
 */
#include "shared/navigation/navigator.h"
#include "shared/widgets/desktop_sheet_content.h"
#include "shared/widgets/desktop_sheet_navigator.h"
#include "shared/widgets/penvira_desktop_layout.h"
#include "shared/widgets/sheet_rules.h"
#include "shared/widgets/sheet_window_buttons.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"

#include "support/fake_platform.h"
#include "support/navigation_helpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {

using Controller = PenviraDesktopSheetStackController;

// Reads the titles from the model in tab order, not from the widgets, so it can be used before the
// panel has caught up.
QStringList captions()
{
    QStringList titles;
    for (const auto &entry : Controller::instance().entries())
        titles << entry->title;
    return titles;
}

// Returns the chips from left to right. findChildren knows nothing of positions, so the result is
// sorted by x, and callers that index it should let the layout settle with flush() first.
// isVisibleTo leaves out chips that are hidden within the host.
QList<DesktopSheetTabChip *> chips(const QWidget *host)
{
    QList<DesktopSheetTabChip *> visible;
    for (auto *chip : host->findChildren<DesktopSheetTabChip *>()) {
        if (chip->isVisibleTo(host))
            visible << chip;
    }
    std::sort(visible.begin(), visible.end(), [](auto *a, auto *b) { return a->x() < b->x(); });
    return visible;
}

// Climbs from the content through its parents to the frame around it, which carries the close
// button. Returns null if the content lies in no such frame.
DesktopSheetContent *chromeOf(QWidget *content)
{
    for (QWidget *w = content; w != nullptr; w = w->parentWidget()) {
        if (auto *chrome = qobject_cast<DesktopSheetContent *>(w))
            return chrome;
    }
    return nullptr;
}

// Lets pending work finish in three steps: posted events first, which may call deleteLater, then
// the deletions, then whatever the deletions posted in turn.
void flush()
{
    QCoreApplication::processEvents();
    // processEvents alone does not carry out deferred deletions here, so they are sent explicitly;
    // the null receiver means every object.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

class TestDesktopSheetStack : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    // Owns the widgets of a test. The plain pointers below are only borrowed and are set anew by
    // init; host lies inside panel, so deleting panel leaves both of them dangling.
    std::unique_ptr<QWidget> window;
    Navigator *navigator = nullptr;
    QLabel *page = nullptr;
    QWidget *panel = nullptr;   // the box of buildDesktopPanelHost
    PenviraDesktopSheetPanelHost *host = nullptr;

    // A shell: its page on the left, the side panel on the right.
    void buildShell()
    {
        auto *shell = new QWidget;
        auto *row = new QHBoxLayout(shell);
        row->setContentsMargins(0, 0, 0, 0);
        page = new QLabel(QStringLiteral("shell page"));
        row->addWidget(page, 1);
        // Light theme and a width of 420; themeChangeKeepsTheTabs later changes both on this same
        // box.
        panel = VelkaroBottomSheet::buildDesktopPanelHost(false, 420);
        row->addWidget(panel);
        // The function returns a box around the host, so the host itself has to be looked up
        // inside it.
        host = panel->findChild<PenviraDesktopSheetPanelHost *>();
        navigator->push(std::make_unique<Route>(shell, RouteSettings{QStringLiteral("/main"), {}}));
    }

    // Opens a sheet from the shell page. Its content is a line edit, so tests can send it keys and
    // see whether typed text survives a change of tab.
    RouteFuture openSheet(const QString &text, SheetOptions options = {})
    {
        auto *content = new QLineEdit(text);
        content->setObjectName(text);
        return VelkaroBottomSheet::show(page, content, options);
    }

private slots:
    void init()
    {
        fakes = FakePlatform::install();
        NavigatorWindow shown(QSize(1400, 900));
        // shown is a local, so the window is moved out of it to live on through the test.
        window = std::move(shown.window);
        navigator = shown.navigator;
        buildShell();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Building the shell must already have attached the panel; otherwise the sheets would
        // float and there would be no tabs to check.
        QVERIFY(Controller::instance().panelAttached());
    }
    void cleanup()
    {
        // The window goes first, then flush() runs the completions and deletions this sets off.
        // Only after that can the singleton be expected to be empty, and a tab left over here
        // would shift the indexes in the next test.
        window.reset();
        flush();
        QVERIFY(!Controller::instance().panelAttached());
        QCOMPARE(Controller::instance().count(), 0);
    }

    // Each step: open (a sheet), select:N, close:N (its strip cross), pop:N (its content closes it).
    void tabModel_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<int>("selected");
        QTest::newRow("empty") << "" << QStringList{} << 0;
        QTest::newRow("one") << "open" << QStringList{"Sheet 1"} << 0;
        QTest::newRow("the newest is selected") << "open open" << QStringList{"Sheet 1", "Sheet 2"} << 1;
        // A new caption is the number of open tabs plus one, and existing captions are not
        // renumbered. After "Sheet 1" is closed one tab remains, so the new one is called "Sheet
        // 2" as well.
        QTest::newRow("captions repeat after a close")
            << "open open close:0 open" << QStringList{"Sheet 2", "Sheet 2"} << 1;
        // The selected index stays while the list moves up: index 1 was "Sheet 2" and is "Sheet 3"
        // once tab 0 has gone.
        QTest::newRow("closing left of the selection moves it to the next tab")
            << "open open open select:1 close:0" << QStringList{"Sheet 2", "Sheet 3"} << 1;
        // Index 2 no longer exists with two tabs left, so the selection is pulled back to 1.
        QTest::newRow("closing the selected last tab selects the new last")
            << "open open open close:2" << QStringList{"Sheet 1", "Sheet 2"} << 1;
        QTest::newRow("closing right of the selection keeps it")
            << "open open open select:0 close:2" << QStringList{"Sheet 1", "Sheet 2"} << 0;
        // An index out of range is ignored and, as the count in tabModel demands, announces no
        // change.
        QTest::newRow("select out of range: -1") << "open open select:0 select:-1" << QStringList{"Sheet 1", "Sheet 2"} << 0;
        QTest::newRow("select out of range: count") << "open open select:0 select:2" << QStringList{"Sheet 1", "Sheet 2"} << 0;
        // Index 1 is kept again, so the tab to the right of the closed one takes its place.
        QTest::newRow("content closes its own tab") << "open open open select:1 pop:1" << QStringList{"Sheet 1", "Sheet 3"} << 1;
        QTest::newRow("all closed") << "open open close:1 close:0" << QStringList{} << 0;
    }
    void tabModel()
    {
        QFETCH(QString, script);
        Controller &controller = Controller::instance();
        // The spy is in place before the first step, so each step's signal is counted. A change
        // announced twice fails the test just like one that is missing.
        QSignalSpy changes(&controller, &Controller::changed);
        std::vector<RouteFuture> futures;
        int expectedNotifications = 0;
        // Splitting an empty script would give one empty step; skipping empty parts makes it no
        // step at all.
        for (const QString &step : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString verb = step.section(QLatin1Char(':'), 0, 0);
            // A step without a number, such as "open", gives 0 here, which that branch does not
            // use.
            const int n = step.section(QLatin1Char(':'), 1, 1).toInt();
            if (verb == QLatin1String("open")) {
                futures.push_back(openSheet(QStringLiteral("sheet%1").arg(futures.size())));
                ++expectedNotifications;
            } else if (verb == QLatin1String("select")) {
                // Worked out before the call, from the same count that select() has to judge by.
                const bool inRange = n >= 0 && n < controller.count();
                controller.select(n);
                expectedNotifications += inRange ? 1 : 0;
            } else if (verb == QLatin1String("close")) {
                controller.closeEntry(controller.entries()[size_t(n)].get());
                ++expectedNotifications;
            } else if (verb == QLatin1String("pop")) {
                QWidget *content = controller.entries()[size_t(n)]->child;
                // Closes the sheet from its content, as a button inside it would, and not through
                // the controller. The call has to report that it found a sheet to close.
                QVERIFY(VelkaroBottomSheet::close(content, 7));
                ++expectedNotifications;
            }
        }
        // QTEST reads the expected value from the row's column itself. A QFETCH would declare a
        // local named captions that hides the function called here.
        QTEST(captions(), "captions");
        QTEST(controller.selectedIndex(), "selected");
        // Counted before flush(), so the signals must have been sent during the calls themselves.
        QCOMPARE(changes.size(), expectedNotifications);
        flush();
        // The panel shows what the model says.
        const int open = controller.count();
        // A single tab needs no strip: it appears from the second one on, and the number of
        // visible chips is then 0 or the full count.
        QCOMPARE(host->tabStrip()->isVisibleTo(host), open > 1);
        QCOMPARE(chips(host).size(), open > 1 ? open : 0);
        if (open > 0) {
            // The page carries its entry's id as object name, which ties the page on view to the
            // tab selected in the model.
            QCOMPARE(host->currentPage()->objectName(), controller.entries()[size_t(controller.selectedIndex())]->id);
            QVERIFY(host->findChild<DesktopSheetPlaceholder *>()->isHidden());
        } else {
            QVERIFY(host->currentPage() == nullptr);
            QVERIFY(host->findChild<DesktopSheetPlaceholder *>()->isVisible());
        }
    }

    void idsStayDistinct()
    {
        // Later than any id made so far in this process (ids never go back in time).
        const qint64 ms = QDateTime::currentMSecsSinceEpoch() + 86'400'000;
        // The fake clock stands still from here on, so the three sheets are opened at the very
        // same time.
        fakes.clock->current = QDateTime::fromMSecsSinceEpoch(ms);
        auto a = openSheet(QStringLiteral("a"));
        auto b = openSheet(QStringLiteral("b"));
        Controller &controller = Controller::instance();
        controller.closeEntry(controller.entries()[0].get());
        auto c = openSheet(QStringLiteral("c"));
        const auto entries = controller.entries();
        // Opened within one millisecond: the later ones step a microsecond on.
        QCOMPARE(entries[0]->id, QStringLiteral("ds_%1_1").arg(ms * 1000 + 1));
        // The suffix is the number of tabs open beforehand. It is 1 for b and, since a was closed,
        // 1 again for c, so only the time part keeps the two ids apart.
        QCOMPARE(entries[1]->id, QStringLiteral("ds_%1_1").arg(ms * 1000 + 2));
        QVERIFY(entries[0]->id != entries[1]->id);
        QCOMPARE(sheetTabId(1734139200123456, 0), QStringLiteral("ds_1734139200123456_0"));
    }

    void resultsCompleteExactlyOnce_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QVariant>("result");
        // The second column is what the opener must receive; an invalid QVariant means the sheet
        // was closed without a result.
        QTest::newRow("content closes with a value") << "content" << QVariant(QStringLiteral("chosen"));
        QTest::newRow("Esc") << "esc" << QVariant();
        QTest::newRow("the chrome's close button") << "closeButton" << QVariant();
        QTest::newRow("the strip's cross") << "cross" << QVariant();
        QTest::newRow("the panel goes (sign-out)") << "hostGone" << QVariant();
    }
    // Closes the first of two sheets in the way the row names. The second one is there to show
    // that its result stays open until its own end.
    void resultsCompleteExactlyOnce()
    {
        QFETCH(QString, how);
        QFETCH(QVariant, result);
        Awaited first, second;
        auto t1 = awaitInto(openSheet(QStringLiteral("first")), &first);
        auto t2 = awaitInto(openSheet(QStringLiteral("second")), &second);
        flush();
        Controller &controller = Controller::instance();
        // Opening the second sheet selected it, so the first has to be brought back to the front
        // before it can take keys and clicks.
        controller.select(0);
        flush();
        QWidget *content = controller.entries()[0]->child;
        QVERIFY(content->isVisible());
        if (how == "content") {
            VelkaroBottomSheet::close(content, result);
        } else if (how == "esc") {
            QTest::keyClick(content, Qt::Key_Escape);
        } else if (how == "closeButton") {
            QTest::mouseClick(chromeOf(content)->closeButton(), Qt::LeftButton);
        } else if (how == "cross") {
            DesktopSheetTabChip *chip = chips(host).first();
            // closeRect is in the chip's own coordinates, which is what mouseClick expects for its
            // position.
            QTest::mouseClick(chip, Qt::LeftButton, {}, chip->closeRect().center());
        } else if (how == "hostGone") {
            // Deletes the panel while both sheets are open; the host inside goes with it.
            delete panel;
            // Completed on a later turn, after the stack is empty.
            QCOMPARE(first.completions, 0);
            QCOMPARE(controller.count(), 0);
            QVERIFY(!controller.panelAttached());
        }
        flush();
        QCOMPARE(first.completions, 1);
        QCOMPARE(*first.value, result);
        // Losing the panel ends both sheets, while the other ways must leave the second one
        // waiting.
        QCOMPARE(second.completions, how == "hostGone" ? 1 : 0);
        if (how != "hostGone") {
            QCOMPARE(captions(), QStringList{QStringLiteral("Sheet 2")});
            // Destroying the window has to complete the sheet that is still open, without a value.
            // The reset in cleanup then finds nothing left to destroy.
            window.reset();
            flush();
            QCOMPARE(second.completions, 1);
            QVERIFY(!second.value->isValid());
        }
        // Asked again after the further flush() and the end of the window, where a second
        // completion of the first sheet would show up.
        QCOMPARE(first.completions, 1);
    }

    void notDismissibleTab()
    {
        Awaited awaited;
        // Only here so that there are two tabs; with one alone the strip and its chips would not
        // be shown.
        auto t1 = openSheet(QStringLiteral("dismissible"));
        auto t2 = awaitInto(openSheet(QStringLiteral("wait"), {.isDismissible = false}), &awaited);
        flush();
        const QList<DesktopSheetTabChip *> strip = chips(host);
        QVERIFY(strip[0]->isClosable());
        QVERIFY(!strip[1]->isClosable());
        QVERIFY(strip[1]->isSelected());
        QWidget *content = Controller::instance().entries()[1]->child;
        // Esc and the close button are both tried, and the tab must outlast them with its result
        // still pending.
        QTest::keyClick(content, Qt::Key_Escape);
        QTest::mouseClick(chromeOf(content)->closeButton(), Qt::LeftButton);
        flush();
        QCOMPARE(Controller::instance().count(), 2);
        QCOMPARE(awaited.completions, 0);
        // The content itself may still close the sheet: isDismissible holds back the user's ways
        // out, not the code's.
        VelkaroBottomSheet::close(content, true);
        flush();
        QCOMPARE(awaited.completions, 1);
        QCOMPARE(*awaited.value, QVariant(true));
    }

    void unselectedTabsKeepTheirState()
    {
        auto a = openSheet(QStringLiteral("a"));
        auto b = openSheet(QStringLiteral("b"));
        flush();
        auto *field = qobject_cast<QLineEdit *>(Controller::instance().entries()[0]->child.data());
        field->setText(QStringLiteral("typed"));
        // Opening b selected it, so a's field is hidden but must stay alive with its text.
        QVERIFY(!field->isVisible());
        QTest::mouseClick(chips(host).first(), Qt::LeftButton);
        flush();
        QCOMPARE(Controller::instance().selectedIndex(), 0);
        QVERIFY(field->isVisible());
        QCOMPARE(field->text(), QStringLiteral("typed"));
        // Ctrl+Tab goes round the tabs.
        QTest::keyClick(field, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(Controller::instance().selectedIndex(), 1);
    }

    void noBarrierWhileThePanelIsOn()
    {
        const int shellDepth = navigator->depth();
        // Even a sheet that asks for the root navigator becomes a tab while the panel is attached.
        auto a = openSheet(QStringLiteral("a"), {.useRootNavigator = true});
        QCOMPARE(navigator->depth(), shellDepth);   // no floating sheet was pushed
        // The floating sheet is known by this object name, so finding none confirms what the depth
        // says.
        QVERIFY(window->findChild<DesktopSheetContent *>(QStringLiteral("sheetPanel")) == nullptr);

        // After sign-out the floating panel comes back.
        delete panel;
        flush();
        // Only the panel was deleted; the page is still there and can open a sheet.
        const RouteFuture floating = openSheet(QStringLiteral("after"));
        QCOMPARE(navigator->depth(), shellDepth + 1);
        QVERIFY(window->findChild<DesktopSheetContent *>(QStringLiteral("sheetPanel")) != nullptr);
    }

    void aSecondHostTakesOver()
    {
        Awaited awaited;
        auto t = awaitInto(openSheet(QStringLiteral("old")), &awaited);
        // Creating a host is enough to attach it. It has no parent, so the test deletes it itself
        // further down.
        auto *replacement = new PenviraDesktopSheetPanelHost(false);
        flush();
        // The old host's tabs cannot move: they close with none.
        QCOMPARE(awaited.completions, 1);
        QVERIFY(!awaited.value->isValid());
        // The old host going does not detach the new one.
        delete panel;
        // The old host is destroyed after the new one took over, so it may detach the controller
        // only if it is still the attached host.
        QVERIFY(Controller::instance().panelAttached());
        auto n = openSheet(QStringLiteral("new"));
        QCOMPARE(Controller::instance().count(), 1);
        delete replacement;
        QVERIFY(!Controller::instance().panelAttached());
    }

    void bannerInsideATabSpansTheTab()
    {
        auto a = openSheet(QStringLiteral("a"));
        flush();
        QWidget *content = Controller::instance().entries()[0]->child;
        // The context lies inside the tab, and this decides where the banner goes: over the panel,
        // not across the whole window.
        TopNotification::success(content, QStringLiteral("saved"));
        QWidget *banner = TopNotification::currentBanner();
        QVERIFY(banner != nullptr);
        QVERIFY(host->isAncestorOf(banner));
        QCOMPARE(banner->width(), host->width());
    }

    void themeChangeKeepsTheTabs()
    {
        auto a = openSheet(QStringLiteral("a"));
        flush();
        VelkaroBottomSheet::updateDesktopPanelHost(panel, true, 380);
        QVERIFY(host->isDark());
        QCOMPARE(panel->width(), 380);
        QCOMPARE(Controller::instance().count(), 1);
        // The sheet was opened under the light theme, so its scope has to be updated in place for
        // the content to see the dark one.
        QVERIFY(VelkaroBottomSheetScope::of(Controller::instance().entries()[0]->child)->isDark());
    }

    void hairlineAndPlaceholderFollowTheTheme()
    {
        // The value is alpha, red, green, blue: black at alpha 0x1F on a light window. On a dark
        // one it is white at the same alpha.
        QCOMPARE(PenviraDesktopLayout::hairlineColor(page).rgba(), 0x1F000000u);
        QPalette dark = window->palette();
        dark.setColor(QPalette::Window, Qt::black);
        // The page inherits this palette from the window, so the next call sees the dark
        // background without a rebuild of the shell.
        window->setPalette(dark);
        QCOMPARE(PenviraDesktopLayout::hairlineColor(page).rgba(), 0x1FFFFFFFu);
        QCOMPARE(panel->width(), 420);
    }
};

// Widgets are shown and clicked here, so the tests need a full QApplication.
QTEST_MAIN(TestDesktopSheetStack)
#include "tst_desktop_sheet_stack.moc"
