#include "shared/navigation/navigator.h"
#include "shared/widgets/bouncing_sheet_route.h"
#include "shared/widgets/desktop_sheet_content.h"
#include "shared/widgets/sheet_rules.h"
#include "shared/widgets/sheet_window_buttons.h"
#include "shared/widgets/velkaro_bottom_sheet.h"

#include "support/fake_platform.h"
#include "support/navigation_helpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// A sheet's content: a line, a field and a button that closes the sheet with "picked".
class PickerContent final : public QWidget {
public:
    PickerContent()
    {
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("Choose")));
        field = new QLineEdit;
        layout->addWidget(field);
        choose = new QPushButton(QStringLiteral("Pick"));
        layout->addWidget(choose);
        connect(choose, &QPushButton::clicked, this, [this] { VelkaroBottomSheet::close(this, QStringLiteral("picked")); });
    }
    QLineEdit *field;
    QPushButton *choose;
};

// Counts the paints of the widgets it is installed on.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

DesktopSheetContent *openPanel(const QWidget *within)
{
    return within->window()->findChild<DesktopSheetContent *>(QStringLiteral("sheetPanel"));
}

void click(QWidget *widget, QPoint at = {})
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
}

} // namespace

class TestSheets : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    std::unique_ptr<QWidget> window;
    Navigator *navigator = nullptr;
    QLabel *page = nullptr;

private slots:
    void init()
    {
        fakes = FakePlatform::install();
        DesktopSheetContent::forgetMaximizedPreference();
        NavigatorWindow shown(QSize(1400, 900));
        window = std::move(shown.window);
        navigator = shown.navigator;
        page = shown.page;
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup()
    {
        window.reset();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void panelWidths_data()
    {
        QTest::addColumn<double>("window");
        QTest::addColumn<double>("normal");
        QTest::addColumn<double>("maximized");
        QTest::newRow("smallest window of the application") << 1400.0 << 420.0 << 640.0;
        QTest::newRow("1000") << 1000.0 << 320.0 << 480.0;
        QTest::newRow("800: raised to the minimum") << 800.0 << 300.0 << 384.0;
        QTest::newRow("600") << 600.0 << 300.0 << 360.0;
        QTest::newRow("2560") << 2560.0 << 420.0 << 640.0;
    }
    void panelWidths()
    {
        QFETCH(double, window);
        QTEST(normalSheetWidth(window), "normal");
        QTEST(maximizedSheetWidth(window), "maximized");
    }

    void panelHeights_data()
    {
        QTest::addColumn<std::optional<double>>("maxHeight");
        QTest::addColumn<double>("limit");
        QTest::newRow("no caller limit") << std::optional<double>() << 765.0;
        QTest::newRow("caller limit below 85 %") << std::optional<double>(500) << 500.0;
        QTest::newRow("caller limit above 85 %") << std::optional<double>(2000) << 765.0;
    }
    void panelHeights()
    {
        QFETCH(std::optional<double>, maxHeight);
        QTEST(sheetHeightLimit(maxHeight, 900), "limit");
        QCOMPARE(maximizedSheetHeight(900), 876.0);
    }

    void escRule_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("autoRepeat");
        QTest::addColumn<bool>("dismissible");
        QTest::addColumn<bool>("closes");
        QTest::newRow("Esc") << int(Qt::Key_Escape) << false << true << true;
        QTest::newRow("Esc held down") << int(Qt::Key_Escape) << true << true << false;
        QTest::newRow("Esc, not dismissible") << int(Qt::Key_Escape) << false << false << false;
        QTest::newRow("another key") << int(Qt::Key_Return) << false << true << false;
    }
    void escRule()
    {
        QFETCH(int, key);
        QFETCH(bool, autoRepeat);
        QFETCH(bool, dismissible);
        QTEST(sheetClosesOnKey(key, autoRepeat, dismissible), "closes");
    }

    void closing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("dismissible");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QVariant>("result");
        QTest::newRow("content picks") << "content" << true << true << QVariant(QStringLiteral("picked"));
        QTest::newRow("Esc") << "esc" << true << true << QVariant();
        QTest::newRow("click outside") << "outside" << true << true << QVariant();
        QTest::newRow("close button") << "closeButton" << true << true << QVariant();
        QTest::newRow("mouse back button") << "backButton" << true << true << QVariant();
        QTest::newRow("not dismissible: content still closes it") << "content" << false << true << QVariant(QStringLiteral("picked"));
        QTest::newRow("not dismissible: Esc") << "esc" << false << false << QVariant();
        QTest::newRow("not dismissible: outside") << "outside" << false << false << QVariant();
        QTest::newRow("not dismissible: close button") << "closeButton" << false << false << QVariant();
        QTest::newRow("not dismissible: back button") << "backButton" << false << false << QVariant();
        QTest::newRow("not dismissible: the navigator goes") << "destroy" << false << true << QVariant();
    }
    void closing()
    {
        QFETCH(QString, how);
        QFETCH(bool, dismissible);
        QFETCH(bool, closes);
        QFETCH(QVariant, result);
        auto *content = new PickerContent;
        Awaited awaited;
        auto task = awaitInto(VelkaroBottomSheet::show(page, content, {.isDismissible = dismissible}), &awaited);
        settle(*navigator);
        DesktopSheetContent *panel = openPanel(page);
        QVERIFY(panel != nullptr);
        QCOMPARE(navigator->depth(), 2);
        if (how == "content") {
            click(content->choose);
        } else if (how == "esc") {
            QTest::keyClick(content->field, Qt::Key_Escape);
        } else if (how == "outside") {
            click(panel->parentWidget(), QPoint(100, 450));
        } else if (how == "closeButton") {
            click(panel->closeButton());
        } else if (how == "backButton") {
            click(content->field);
            QTest::mouseClick(panel->parentWidget(), Qt::BackButton, {}, QPoint(100, 450));
        } else if (how == "destroy") {
            window.reset();
        }
        if (window)
            settle(*navigator);
        QCoreApplication::processEvents();
        QCOMPARE(awaited.completions, closes ? 1 : 0);
        if (closes) {
            QCOMPARE(*awaited.value, result);
        } else {
            QCOMPARE(navigator->depth(), 2);
            // It still closes from its content, exactly once.
            click(content->choose);
            settle(*navigator);
            QCOMPARE(awaited.completions, 1);
            QCOMPARE(*awaited.value, QVariant(QStringLiteral("picked")));
        }
        if (window) {
            QCOMPARE(navigator->depth(), 1);
            navigator->pushNamed(QStringLiteral("/x"));   // nothing later completes it again
            QCoreApplication::processEvents();
        }
        QCOMPARE(awaited.completions, 1);
    }

    void panelStandsAtTheRightEdge()
    {
        auto *content = new PickerContent;
        auto future = VelkaroBottomSheet::show(page, content);
        settle(*navigator);
        DesktopSheetContent *panel = openPanel(page);
        QCOMPARE(panel->width(), 420);
        QCOMPARE(panel->geometry().right() + 1, 1400 - 12);
        QVERIFY(panel->height() < 765);   // as high as its content
        QVERIFY(qAbs(panel->geometry().center().y() - 450) <= 1);   // centred
        // Once it stands, the window beneath is live again (not a picture of it).
        QVERIFY(!panel->parentWidget()->testAttribute(Qt::WA_OpaquePaintEvent));
        QVERIFY(panel->isVisible());
        QVERIFY(VelkaroBottomSheetScope::of(content) == panel);
        QVERIFY(VelkaroBottomSheetScope::of(page) == nullptr);
        QVERIFY(!panel->isDark());
        QCOMPARE(panel->config().backgroundColor, QColor(Qt::white));
        // The keyboard is in the sheet, and Tab stays inside it.
        QVERIFY(panel->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == panel);
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(panel->isAncestorOf(QApplication::focusWidget()));
        }

        // Tall content scrolls inside the height limit.
        auto *tall = new QWidget;
        tall->setMinimumHeight(3000);
        auto tallFuture = VelkaroBottomSheet::show(page, tall, {.maxHeight = 500});
        settle(*navigator);
        auto panels = window->findChildren<DesktopSheetContent *>(QStringLiteral("sheetPanel"));
        QCOMPARE(panels.size(), 2);
        QCOMPARE(panels.last()->height(), 500);
        QVERIFY(panels.last()->scrollArea()->verticalScrollBar()->maximum() > 0);
    }

    void pageBeneathStaysWhereItStands()
    {
        // Only the panel slides: the page under the barrier does not move aside as it does
        // under a page pushed over it.
        QPoint furthest;
        const auto track = [&] {
            if (qAbs(page->x()) > qAbs(furthest.x()))
                furthest = page->pos();
        };
        auto future = VelkaroBottomSheet::show(page, new PickerContent);
        while (navigator->isAnimating()) {
            track();
            QTest::qWait(5);
        }
        settle(*navigator);
        track();
        QCOMPARE(page->geometry(), navigator->rect());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        while (navigator->isAnimating()) {
            track();
            QTest::qWait(5);
        }
        settle(*navigator);
        QCOMPARE(furthest, QPoint());
        QCOMPARE(page->geometry(), navigator->rect());
    }

    // The slide's first frame shows nothing of the sheet yet (the panel beyond the edge, the
    // barrier clear): the window beneath is left as it stands, not painted again.
    void aSheetNotYetComeInPaintsNothingBeneath()
    {
        fakes.clock->scale = 1.0;
        PaintCounter beneath;
        page->installEventFilter(&beneath);
        const auto onScreen = [this] { return window->screen()->grabWindow(window->winId()).toImage(); };
        const QImage before = onScreen();
        auto future = VelkaroBottomSheet::show(page, new PickerContent);
        // The frame: the events the opening posted and the window's update, but no turn of
        // the slide's timer.
        QCoreApplication::sendPostedEvents();
        QEvent request(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(window.get(), &request);
        QCOMPARE(beneath.paints, 0);
        QCOMPARE(onScreen(), before);
        window->repaint();
        QCOMPARE(onScreen(), before);
        settle(*navigator);
        // Come in, the barrier darkens the page, which is drawn again beneath it.
        QVERIFY(beneath.paints > 0);
        QVERIFY(onScreen() != before);
    }

    // The sliding panel is drawn from a picture painted part by part as it comes into view:
    // stepped a frame at a time, it looks where it has all but arrived as the live panel does
    // once it stands, and the opening frame, which shows none of it, paints none of it.
    void aSlidingPanelLooksAsTheStandingOne_data()
    {
        QTest::addColumn<int>("frameMs");
        QTest::newRow("60 frames a second") << 16;
        QTest::newRow("every 5 ms") << 5;
    }
    void aSlidingPanelLooksAsTheStandingOne()
    {
        QFETCH(int, frameMs);
        fakes.clock->scale = 1.0;
        PaintCounter content;
        auto *picker = new PickerContent;
        picker->choose->installEventFilter(&content);
        picker->field->installEventFilter(&content);
        auto future = VelkaroBottomSheet::show(page, picker);
        const auto frame = [this] {
            QCoreApplication::sendPostedEvents();
            QEvent request(QEvent::UpdateRequest);
            QCoreApplication::sendEvent(window.get(), &request);
        };
        frame();
        QCOMPARE(content.paints, 0);
        QList<QVariantAnimation *> slides;
        for (auto *animation : navigator->findChildren<QVariantAnimation *>(Qt::FindDirectChildrenOnly)) {
            if (animation->state() == QAbstractAnimation::Running) {
                animation->pause();
                slides.append(animation);
            }
        }
        QCOMPARE(slides.size(), 1);
        // 99 % of the way the curve has come to within a pixel of its end.
        const int nearlyThere = 297;
        for (int t = std::min(frameMs, nearlyThere);; t = std::min(t + frameMs, nearlyThere)) {
            slides.first()->setCurrentTime(t);
            frame();
            if (t == nearlyThere)
                break;
        }
        const auto onScreen = [this] {
            return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        };
        const QImage sliding = onScreen();
        QVERIFY(content.paints > 0);
        slides.first()->setCurrentTime(slides.first()->duration());
        settle(*navigator);
        window->repaint();
        const QImage standing = onScreen();
        DesktopSheetContent *panel = openPanel(page);
        const QRect area = panel->geometry().translated(panel->parentWidget()->mapTo(window.get(), QPoint()));
        QCOMPARE(area.right() + 1, 1400 - 12);
        // The curve's last hundredth may still leave it a pixel short of where it stands.
        int nearest = 255;
        for (int shift = 0; shift <= 2; ++shift) {
            int furthest = 0;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QRgb a = sliding.pixel(x + shift, y), b = standing.pixel(x, y);
                    furthest = std::max({furthest, qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)),
                                         qAbs(qBlue(a) - qBlue(b))});
                }
            }
            nearest = std::min(nearest, furthest);
        }
        // What is left is the fade's last hundredth of a percent.
        QVERIFY2(nearest <= 2, qPrintable(QStringLiteral("differs by %1").arg(nearest)));
    }

    void darkThemeGivesTheNearBlackPanel()
    {
        QPalette dark = window->palette();
        dark.setColor(QPalette::Window, Qt::black);
        window->setPalette(dark);
        auto future = VelkaroBottomSheet::show(page, new QLabel(QStringLiteral("dark")));
        settle(*navigator);
        DesktopSheetContent *panel = openPanel(page);
        QVERIFY(panel->isDark());
        QCOMPARE(panel->config().backgroundColor, QColor(0xFF080808u));
        // A live change of theme reaches the open sheet.
        window->setPalette(QPalette(Qt::white));
        QVERIFY(!panel->isDark());
        QCOMPARE(panel->config().backgroundColor, QColor(Qt::white));
        window->setPalette(dark);
        // The caller's colour wins.
        auto coloured = VelkaroBottomSheet::show(page, new QLabel, {.backgroundColor = QColor(Qt::red)});
        settle(*navigator);
        QCOMPARE(window->findChildren<DesktopSheetContent *>().last()->config().backgroundColor, QColor(Qt::red));
    }

    void maximizeIsRememberedAndReadOnce()
    {
        auto first = VelkaroBottomSheet::show(page, new PickerContent);
        settle(*navigator);
        DesktopSheetContent *panel = openPanel(page);
        QVERIFY(!panel->isMaximized());
        click(panel->maximizeButton());
        QVERIFY(panel->isMaximized());
        QCOMPARE(fakes.preferences->values.value(QStringLiteral("vk_sheet_maximized")), QVariant(true));
        QTRY_COMPARE(panel->width(), 640);
        QCOMPARE(panel->height(), 876);
        QVERIFY(panel->maximizeButton()->isMaximized());

        // The next sheet opens maximized from the cache; the store is not read again.
        fakes.preferences->values.insert(QStringLiteral("vk_sheet_maximized"), false);
        auto second = VelkaroBottomSheet::show(page, new PickerContent);
        settle(*navigator);
        QVERIFY(window->findChildren<DesktopSheetContent *>().last()->isMaximized());

        // After a restart the first sheet opens at the remembered width straight away.
        DesktopSheetContent::forgetMaximizedPreference();
        fakes.preferences->values.insert(QStringLiteral("vk_sheet_maximized"), true);
        auto third = VelkaroBottomSheet::show(page, new PickerContent);
        settle(*navigator);
        DesktopSheetContent *restarted = window->findChildren<DesktopSheetContent *>().last();
        QVERIFY(restarted->isMaximized());
        QCOMPARE(restarted->width(), 640);
    }

    void keepsItsWidthWhenTheWindowGrows()
    {
        window->resize(1000, 900);
        navigator->resize(1000, 900);
        auto future = VelkaroBottomSheet::show(page, new PickerContent);
        settle(*navigator);
        DesktopSheetContent *panel = openPanel(page);
        QCOMPARE(panel->width(), 320);
        window->resize(1800, 900);
        navigator->resize(1800, 900);
        QCOMPARE(panel->width(), 320);
        QCOMPARE(panel->geometry().right() + 1, 1800 - 12);
    }

    // The picture a sheet draws the window beneath from is made ready before the first one
    // opens, at the window's size and pixel ratio. A resize lets go of it at once and the next
    // frames bring one of the new size: a sheet opened then shows the whole window beneath it,
    // down to the new corner, and while it stands no second picture is made beside its own.
    void preparedBackdropFollowsTheWindowSize_data()
    {
        QTest::addColumn<QSize>("to");
        QTest::newRow("grows") << QSize(1800, 1000);
        QTest::newRow("shrinks") << QSize(900, 600);
        QTest::newRow("taller only") << QSize(1400, 1050);
    }
    void preparedBackdropFollowsTheWindowSize()
    {
        QFETCH(QSize, to);
        fakes.clock->scale = 1.0;
        const auto ready = [this] {
            const QImage &picture = preparedSheetBackdrop();
            const qreal ratio = navigator->devicePixelRatioF();
            return picture.size() == navigator->size() * ratio && picture.devicePixelRatio() == ratio;
        };
        QTRY_VERIFY(ready());
        window->resize(to);
        navigator->resize(to);
        QVERIFY(preparedSheetBackdrop().isNull());
        QTRY_VERIFY(ready());

        auto future = VelkaroBottomSheet::show(page, new PickerContent);
        const auto frame = [this] {
            QCoreApplication::sendPostedEvents();
            QEvent request(QEvent::UpdateRequest);
            QCoreApplication::sendEvent(window.get(), &request);
        };
        frame();
        auto *slide = navigator->findChild<QVariantAnimation *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(slide != nullptr);
        slide->pause();
        slide->setCurrentTime(100);
        frame();
        // The sheet holds the picture now: none is kept beside it.
        QVERIFY(preparedSheetBackdrop().isNull());
        const QImage sliding = window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        // The page's plain ground under the barrier, the same at its top and at the new bottom.
        QCOMPARE(sliding.pixel(5, to.height() - 5), sliding.pixel(5, 5));
        QVERIFY(sliding.pixel(5, 5) != page->palette().color(QPalette::Window).rgb());

        slide->setCurrentTime(slide->duration());
        settle(*navigator);
        // Standing, the sheet's picture went back as the spare; a resize now lets go of it and
        // none is made while the sheet stays open.
        window->resize(to + QSize(40, 40));
        navigator->resize(to + QSize(40, 40));
        window->repaint();
        QCoreApplication::processEvents();
        QVERIFY(preparedSheetBackdrop().isNull());
        navigator->pop();
        settle(*navigator);
        QTRY_VERIFY(ready());
    }

    void rootNavigatorAndMissingNavigator()
    {
        auto *inner = new Navigator(page);
        inner->setGeometry(0, 0, 600, 600);
        auto *innerPage = new QLabel;
        inner->push(std::make_unique<Route>(innerPage, RouteSettings{QStringLiteral("inner"), {}}));
        inner->show();
        auto nearest = VelkaroBottomSheet::show(innerPage, new QLabel);
        QCOMPARE(inner->depth(), 2);
        auto root = VelkaroBottomSheet::show(innerPage, new QLabel, {.useRootNavigator = true});
        QCOMPARE(navigator->depth(), 2);

        QPointer<QLabel> orphan = new QLabel;
        QWidget loose;
        const RouteFuture failed = VelkaroBottomSheet::show(&loose, orphan);
        QVERIFY(failed.isError());
        QVERIFY(failed.isFinished());
        QVERIFY(orphan.isNull());
    }
};

QTEST_MAIN(TestSheets)
#include "tst_sheets.moc"
