// The drag handle, the page indicator, pull to refresh, the keyboard's Done key and the
// spinner, and where the start-up uses them.
#include "main.h"
#include "shared/appearance/appearance_controller.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/drag_handle.h"
#include "shared/widgets/keyboard_toolbar.h"
#include "shared/widgets/page_indicator.h"
#include "shared/widgets/penvira_refresh_control.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/velkaro_button.h"

#include "support/fake_platform.h"

#include <QCoroSignal>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>
#include <QtTest>

Q_DECLARE_METATYPE(std::optional<int>)

// Stands in for a page's reload: finishes when the test says so.
class PendingLoad : public QObject {
    Q_OBJECT

public:
    int started = 0;
    QCoro::Task<void> run()
    {
        ++started;
        co_await qCoro(this, &PendingLoad::done);
    }

signals:
    void done();
};

class TestVelkaroSmallViews : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;

private slots:
    void init()
    {
        fakes = FakePlatform::install();
        AppearanceController::instance();
    }

    void dragHandleTakesNoSpaceAndTicksOnce()
    {
        QWidget sheet;
        auto *layout = new QVBoxLayout(&sheet);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto *handle = new DragHandle;
        layout->addWidget(handle);
        auto *content = new QWidget;
        content->setFixedHeight(20);
        layout->addWidget(content);
        layout->addStretch();
        sheet.resize(200, 200);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QCOMPARE(handle->size(), QSize(0, 0));
        QCOMPARE(content->y(), 0);
        QTRY_VERIFY(handle->hasTicked());
        QCOMPARE(fakes.haptics->events, QStringList{"selection"});

        // A sheet closed within the delay gives no tick.
        fakes.haptics->events.clear();
        delete new DragHandle;
        QTest::qWait(10);
        QVERIFY(fakes.haptics->events.isEmpty());
    }

    void pageIndicatorRules_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<qreal>("velocity");
        QTest::addColumn<std::optional<int>>("target");
        QTest::newRow("first page ignores a fling right") << 0 << 400.0 << std::optional<int>();
        QTest::newRow("fling right goes back") << 2 << 400.0 << std::optional<int>(1);
        QTest::newRow("fling left goes on") << 2 << -400.0 << std::optional<int>(3);
        QTest::newRow("last page ignores a fling left") << 3 << -400.0 << std::optional<int>();
        QTest::newRow("exactly 150 does nothing") << 1 << 150.0 << std::optional<int>();
    }
    void pageIndicatorRules()
    {
        QFETCH(int, current);
        QFETCH(qreal, velocity);
        QFETCH(std::optional<int>, target);
        QCOMPARE(PageIndicator::flingTarget(current, 4, velocity), target);
        QCOMPARE(PageIndicator::scrubTarget(0, 4, 23), 1);
        QCOMPARE(PageIndicator::scrubTarget(0, 4, 200), 3);
        QCOMPARE(PageIndicator::scrubTarget(2, 4, -24), 0);   // -1.5 rounds away from zero
        QCOMPARE(PageIndicator::scrubTarget(2, 4, 7), 2);
    }

    void pageIndicatorNavigates()
    {
        QWidget window;
        window.setPalette(lightThemePalette());
        window.resize(300, 100);
        QList<int> asked;
        auto *indicator = new PageIndicator(0, 4, [&](int page) { asked << page; }, &window);
        indicator->resize(indicator->sizeHint());
        // Pointer events go to the pill under the dots, as the window would send them.
        auto pill = [indicator] { return indicator->childAt(indicator->rect().center()); };
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(indicator->dotRect(0).width(), 22.0);
        QCOMPARE(indicator->dotRect(1).width(), 7.0);
        QCOMPARE(indicator->dotColor(0).alpha(), 0xE6);
        QCOMPARE(indicator->dotColor(1).alpha(), 0x40);

        // The current dot: nothing, no feedback.
        QTest::mouseClick(pill(), Qt::LeftButton, {}, indicator->dotRect(0).center().toPoint());
        QVERIFY(asked.isEmpty());
        QVERIFY(fakes.haptics->events.isEmpty());
        QTest::mouseClick(pill(), Qt::LeftButton, {}, indicator->dotRect(2).center().toPoint());
        QCOMPARE(asked, QList<int>{2});
        QCOMPARE(fakes.haptics->events, QStringList{"selection"});
        QCOMPARE(indicator->currentPage(), 0);   // until the owner says

        // Long press, slide 23 to the right, let go: page 1.
        fakes.haptics->events.clear();
        asked.clear();
        const QPoint start = indicator->dotRect(0).center().toPoint();
        QTest::mousePress(pill(), Qt::LeftButton, {}, start);
        QTRY_COMPARE(indicator->previewIndex(), std::optional<int>(0));
        QTest::mouseMove(pill(), start + QPoint(23, 0));
        QCOMPARE(indicator->previewIndex(), std::optional<int>(1));
        QCOMPARE(indicator->dotScale(1), 1.35);
        QCOMPARE(indicator->dotColor(1).alpha(), 0x8C);
        QTest::mouseRelease(pill(), Qt::LeftButton, {}, start + QPoint(23, 0));
        QCOMPARE(asked, QList<int>{1});
        QCOMPARE(fakes.haptics->events, (QStringList{"medium", "selection"}));
        QCOMPARE(indicator->previewIndex(), std::nullopt);

        // Released on the page shown: no navigation.
        asked.clear();
        QTest::mousePress(pill(), Qt::LeftButton, {}, start);
        QTRY_VERIFY(indicator->previewIndex().has_value());
        QTest::mouseRelease(pill(), Qt::LeftButton, {}, start);
        QVERIFY(asked.isEmpty());

        indicator->setCurrentPage(3);
        QTRY_COMPARE(indicator->dotColor(3).alpha(), 0xE6);
        indicator->setFocus(Qt::TabFocusReason);
        QTest::keyClick(indicator, Qt::Key_Left);
        QCOMPARE(asked, QList<int>{2});
    }

    void pullToRefresh()
    {
        QListWidget list;
        PendingLoad load;
        auto *control = new PenviraSliverRefreshControl([&] { return load.run(); }, &list);
        control->attach(&list);

        control->pull(60);
        QCOMPARE(control->height(), 60);
        control->release();
        QCOMPARE(load.started, 0);
        QCOMPARE(control->height(), 0);

        control->pull(100);
        QVERIFY(control->isArmed());
        control->release();
        QCOMPARE(load.started, 1);
        QVERIFY(control->isRefreshing());
        QCOMPARE(control->height(), 60);
        // A second start while it runs is ignored, and so is a pull.
        control->refresh();
        control->pull(120);
        QCOMPARE(load.started, 1);
        emit load.done();
        QTRY_VERIFY(!control->isRefreshing());
        QCOMPARE(control->height(), 0);

        QTest::keyClick(&list, Qt::Key_F5);
        QCOMPARE(load.started, 2);
        emit load.done();
        QTRY_VERIFY(!control->isRefreshing());
        QTest::keyClick(&list, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(load.started, 3);
        emit load.done();
        QTRY_VERIFY(!control->isRefreshing());
    }

    void keyboardDoneKey()
    {
        QCOMPARE(KeyboardToolbar::logicalInset(600, 2), 300.0);
        QCOMPARE(KeyboardToolbar::doneKeyBottom(300), 308.0);

        auto *page = new QWidget;
        auto *field = new QLineEdit(page);
        KeyboardToolbar toolbar(page);
        toolbar.setPalette(lightThemePalette());
        toolbar.resize(800, 600);
        toolbar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&toolbar));
        // No on-screen keyboard: only the child.
        QVERIFY(!toolbar.doneKey()->isVisible());

        toolbar.setKeyboardInset(300);
        VelkaroButton *done = toolbar.doneKey();
        QVERIFY(done->isVisible());
        QCOMPARE(done->label(), QStringLiteral("Done"));
        QCOMPARE(done->size(), QSize(72, 32));
        QCOMPARE(done->geometry().bottom() + 1, 600 - 308);
        QCOMPARE(done->geometry().right() + 1, 800 - 12);
        field->setFocus();
        QVERIFY(field->hasFocus());
        QTest::mouseClick(done, Qt::LeftButton, {}, done->rect().center());
        QVERIFY(!field->hasFocus());
        toolbar.setKeyboardInset(0);
        QVERIFY(!done->isVisible());
    }

    void spinner()
    {
        // The newest tick is the one before the active eighth, the trail fading behind it.
        QCOMPARE(PenviraLoadingIndicator::tickAlpha(7, 0), 147);
        QCOMPARE(PenviraLoadingIndicator::tickAlpha(6, 0), 122);
        QCOMPARE(PenviraLoadingIndicator::tickAlpha(4, 0), 72);
        QCOMPARE(PenviraLoadingIndicator::tickAlpha(0, 0), 47);
        QCOMPARE(PenviraLoadingIndicator::tickAlpha(6, 0.99), 147);
        QCOMPARE(PenviraLoadingIndicator::tickAlpha(0, 0.2), 147);
        PenviraLoadingIndicator small(18);
        QCOMPARE(small.size(), QSize(28, 28));   // never cut
        PenviraLoadingIndicator large(80);
        QCOMPARE(large.size(), QSize(80, 80));
        QVERIFY(!large.isSpinning());   // turns only while shown
        large.show();
        QVERIFY(large.isSpinning());
    }

    void startUpUsesTheKit()
    {
        AppSettings::instance().resetForTesting();
        QWidget window;
        auto *app = new MyApp(&window);
        auto *loading = app->findChild<QWidget *>(QStringLiteral("loadingView"));
        QVERIFY(loading != nullptr);
        auto *spinner = loading->findChild<PenviraLoadingIndicator *>();
        QVERIFY(spinner != nullptr);
        QCOMPARE(spinner->size(), QSize(80, 80));
        QVERIFY(app->findChild<KeyboardToolbar *>() != nullptr);
        QTRY_VERIFY(app->navigator() != nullptr);
        QVERIFY(app->navigator()->parentWidget()->parentWidget()->inherits("KeyboardToolbar"));
    }
};

QTEST_MAIN(TestVelkaroSmallViews)
#include "tst_velkaro_small_views.moc"
