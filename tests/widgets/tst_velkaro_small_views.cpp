// The drag handle, the page indicator, pull to refresh, the keyboard's Done key and the
// spinner, and where the start-up uses them; the kit's painting that stays on the UI thread,
// and the style's flat scroll bars.
#include "main.h"
#include "shared/appearance/appearance_controller.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/drag_handle.h"
#include "shared/widgets/keyboard_toolbar.h"
#include "shared/widgets/page_indicator.h"
#include "shared/widgets/penvira_refresh_control.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/shell_glyphs.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_style.h"

#include "support/fake_platform.h"

#include <QCoroSignal>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionFrame>
#include <QVBoxLayout>
#include <QtTest>

// Needed for the column that holds a page number or nothing in the table of page flings.
Q_DECLARE_METATYPE(std::optional<int>)

// Stands in for a page's reload: finishes when the test says so.
class PendingLoad : public QObject {
    Q_OBJECT

public:
    // Counts the calls of run(), not the loads that ended, so a test can tell a refused second
    // start from one that merely has not finished.
    int started = 0;
    // A QCoro task starts to run when it is called, so the counter is already raised when the
    // caller gets the task back. The coroutine then stays suspended until the signal arrives, and
    // since it refers to this object, the object must live until then.
    QCoro::Task<void> run()
    {
        ++started;
        co_await qCoro(this, &PendingLoad::done);
    }

signals:
    // Emitted by the test itself to finish the load. If none is waiting the signal has no effect,
    // so it must come after the refresh has started.
    void done();
};

// The largest difference of one channel between two pictures of the same size.
int largestDifference(const QImage &a, const QImage &b)
{
    // Reads both pictures as 32-bit pixels and takes the size from the first, so both need such a
    // format and the same size. The values are compared as stored, premultiplied with alpha. One
    // bad pixel decides the result, which an average would hide.
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *left = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *right = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            largest = std::max(
                {largest, std::abs(qRed(left[x]) - qRed(right[x])), std::abs(qGreen(left[x]) - qGreen(right[x])),
                 std::abs(qBlue(left[x]) - qBlue(right[x])), std::abs(qAlpha(left[x]) - qAlpha(right[x]))});
        }
    }
    return largest;
}

// A picture with something under the box, so blending shows.
QImage canvas(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // The ground is opaque and the blue on the left is blended at alpha 128, so the picture ends
    // up opaque with two tones, about (110, 90, 120) on the left and (200, 120, 40) on the right.
    // A wrong blend that happens to match on one tone shows on the other.
    image.fill(QColor(200, 120, 40));
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, size.width() / 2, size.height()), QColor(20, 60, 200, 128));
    return image;
}

// One row of the box table: the shape and the painter state to draw it with. The with functions
// return the object itself, so a row can be written as one chain that names only what differs from
// the defaults.
struct BoxCase {
    // The default argument matters: it makes the type default constructible, which the meta-type
    // system needs to hold it in a table column.
    explicit BoxCase(QRectF box = {}) : rect(box) {}
    BoxCase &withRadius(qreal value)
    {
        radius = value;
        return *this;
    }
    BoxCase &withPen(const QPen &value)
    {
        pen = value;
        return *this;
    }
    BoxCase &withBrush(const QBrush &value)
    {
        brush = value;
        return *this;
    }
    BoxCase &shiftedBy(QPointF value)
    {
        shift = value;
        return *this;
    }
    BoxCase &atOpacity(qreal value)
    {
        opacity = value;
        return *this;
    }
    BoxCase &underTwoClipRects()
    {
        clipped = true;
        return *this;
    }

    QRectF rect;
    qreal radius = 12;
    // The defaults are a plain card: no outline and black at alpha 9, faint enough that an error
    // of one blend shows as a large part of the colour.
    QPen pen = Qt::NoPen;
    QBrush brush = QColor(0, 0, 0, 9);
    QPointF shift;
    qreal opacity = 1;
    bool clipped = false;
};
Q_DECLARE_METATYPE(BoxCase)

void paintBox(QPainter &painter, const BoxCase &box, bool kit)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // Comes before the clip, so the clip region is moved together with the box. With a shift of
    // half a pixel the edges of the clip then fall between pixels too.
    painter.translate(box.shift);
    // Two rectangles apart from each other make a clip that is not one plain rectangle. The gap
    // from row 90 to row 120 must stay untouched, which a fast path that looks only at the bounds
    // of the clip would paint over.
    if (box.clipped)
        painter.setClipRegion(QRegion(0, 0, 300, 90) + QRegion(40, 120, 500, 600));
    painter.setOpacity(box.opacity);
    painter.setPen(box.pen);
    painter.setBrush(box.brush);
    // The one difference between the two runs. All painter state is set the same way before it, so
    // any difference in the pixels comes from the kit's function.
    if (kit)
        VelkaroPaint::drawRoundedRect(painter, box.rect, box.radius, box.radius);
    else
        painter.drawRoundedRect(box.rect, box.radius, box.radius);
}

// The tests reach into counters of kept pictures that belong to the whole process and not to one
// test. They therefore compare a count with the one taken at their start, and use colours or sizes
// of their own so that nothing kept earlier matches.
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
        // Margins and spacing are taken away so that the content's position shows the handle's
        // height alone. Any space the handle took would push the content below row 0.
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
        // The tick comes some time after the sheet is shown, so it is polled. The list is compared
        // as a whole afterwards, which also rules out a second tick up to then.
        QTRY_VERIFY(handle->hasTicked());
        QCOMPARE(fakes.haptics->events, QStringList{"selection"});

        // A sheet closed within the delay gives no tick.
        fakes.haptics->events.clear();
        // Deleted at once, with its tick still to come. The short wait that follows gives a tick
        // that had not been cancelled the time to arrive.
        delete new DragHandle;
        QTest::qWait(10);
        QVERIFY(fakes.haptics->events.isEmpty());
    }

    void pageIndicatorRules_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<qreal>("velocity");
        QTest::addColumn<std::optional<int>>("target");
        // A positive velocity goes back one page and a negative one goes on, and at either end the
        // answer is nothing rather than the same page, so no navigation is asked for. The speed
        // must be more than 150: exactly 150 is still too slow.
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
        // These four do not depend on the row. One page is 16 pixels of sliding, rounded to the
        // nearest: 23 is 1.44 and gives one page on. The result is held within the pages, so 200,
        // which is 12.5 pages, ends on the last one, 3. Sliding 7 is 0.44 and stays on page 2.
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
        // There is no layout in this window, so the indicator has to be given its size by hand
        // before the dots have their places.
        indicator->resize(indicator->sizeHint());
        // Pointer events go to the pill under the dots, as the window would send them.
        auto pill = [indicator] { return indicator->childAt(indicator->rect().center()); };
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The current dot is drawn as a bar of 22, the others as dots of 7, and the alpha differs
        // too, 0xE6 against 0x40.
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
        // The preview starts only after the press has been held for a while, so it is polled. It
        // begins at the current page, 0, and sliding counts from there.
        QTRY_COMPARE(indicator->previewIndex(), std::optional<int>(0));
        QTest::mouseMove(pill(), start + QPoint(23, 0));
        // Read without waiting: 23 pixels are 1.44 pages, so the preview moves to 1 within the
        // move event. The previewed dot then grows to 1.35 and takes an alpha between those of a
        // resting and a current dot.
        QCOMPARE(indicator->previewIndex(), std::optional<int>(1));
        QCOMPARE(indicator->dotScale(1), 1.35);
        QCOMPARE(indicator->dotColor(1).alpha(), 0x8C);
        QTest::mouseRelease(pill(), Qt::LeftButton, {}, start + QPoint(23, 0));
        QCOMPARE(asked, QList<int>{1});
        // The medium tick marks the start of the long press and the selection tick the change to
        // page 1. Letting go adds none, so the user feels one tick per step and not two at the
        // end.
        QCOMPARE(fakes.haptics->events, (QStringList{"medium", "selection"}));
        QCOMPARE(indicator->previewIndex(), std::nullopt);

        // Released on the page shown: no navigation.
        asked.clear();
        QTest::mousePress(pill(), Qt::LeftButton, {}, start);
        // The release must wait until the preview has begun. Otherwise this would be an ordinary
        // click on the current dot, which is checked above, and the path through the long press
        // would go untested.
        QTRY_VERIFY(indicator->previewIndex().has_value());
        QTest::mouseRelease(pill(), Qt::LeftButton, {}, start);
        QVERIFY(asked.isEmpty());

        // The owner's call is what moves the indicator, and the colour fades over, so it is
        // polled. The list of requests is still empty here, so the Left key from page 3 leaves
        // just the 2.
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
        // The control calls this function for each refresh and waits on the task it returns, so
        // every start shows up in the counter.
        auto *control = new PenviraSliverRefreshControl([&] { return load.run(); }, &list);
        control->attach(&list);

        // The height follows the pull, but 60 is not enough to arm the control: on release it goes
        // back to 0 and nothing is loaded. The pull of 100 below does arm it.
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
        // While the load runs the control keeps a height of 60, less than the 100 it was pulled
        // to. It goes back to 0 only when the task has ended.
        QCOMPARE(control->height(), 60);
        // A second start while it runs is ignored, and so is a pull.
        control->refresh();
        control->pull(120);
        QCOMPARE(load.started, 1);
        // Resumes the waiting coroutine. The control may need a turn of the event loop to notice
        // the end, so its state is polled before the height is read.
        emit load.done();
        QTRY_VERIFY(!control->isRefreshing());
        QCOMPARE(control->height(), 0);

        // The key is sent to the list and not to the control, so it works only through attach().
        // Each key starts one load, and that load has to be finished before the next start, as a
        // refresh during another is ignored.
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
        // The inset is divided by the device ratio, 600 by 2, to get the units that widgets are
        // laid out in. The key then stands 8 above the keyboard, so an inset of 300 gives 308 from
        // the bottom.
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
        // QRect's bottom() and right() give the last row and column inside, one less than the
        // edge, hence the 1 added. The key's lower edge is at 292 and its right edge at 788, which
        // leaves 12 to the window's side.
        QCOMPARE(done->geometry().bottom() + 1, 600 - 308);
        QCOMPARE(done->geometry().right() + 1, 800 - 12);
        field->setFocus();
        QVERIFY(field->hasFocus());
        // A click on the key takes the focus away from the field, which is what closes a keyboard
        // on the screen. The key itself stays until the inset goes back to 0.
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
        // The turn is split into eight steps. At 0.99 the active step is 7, from 7.92 rounded
        // down, so tick 6 is the newest and has the full 147. At 0.2 it is step 1, from 1.6, and
        // tick 0 is the newest.
        QCOMPARE(PenviraLoadingIndicator::tickAlpha(6, 0.99), 147);
        QCOMPARE(PenviraLoadingIndicator::tickAlpha(0, 0.2), 147);
        PenviraLoadingIndicator small(18);
        // Asked for 18, the indicator still takes 28, its smallest size. A layout that reserves
        // only the 18 would cut it. A size of 80 is above that limit and is kept.
        QCOMPARE(small.size(), QSize(28, 28));   // never cut
        PenviraLoadingIndicator large(80);
        QCOMPARE(large.size(), QSize(80, 80));
        QVERIFY(!large.isSpinning());   // turns only while shown
        large.show();
        QVERIFY(large.isSpinning());
    }

    void startUpUsesTheKit()
    {
        // Comes before the application widget is built, so that settings left by other tests do
        // not change what the start-up does.
        AppSettings::instance().resetForTesting();
        QWidget window;
        auto *app = new MyApp(&window);
        // Looked up straight after construction. The checks on the loading view all come before
        // the first wait, because once the event loop runs the start-up may go on to its next
        // step.
        auto *loading = app->findChild<QWidget *>(QStringLiteral("loadingView"));
        QVERIFY(loading != nullptr);
        auto *spinner = loading->findChild<PenviraLoadingIndicator *>();
        QVERIFY(spinner != nullptr);
        QCOMPARE(spinner->size(), QSize(80, 80));
        QVERIFY(app->findChild<KeyboardToolbar *>() != nullptr);
        // The start-up needs the event loop to reach its navigator, so the test waits for it.
        // After that the navigator must stand two parents below the toolbar, which is how the Done
        // key covers the app's pages.
        QTRY_VERIFY(app->navigator() != nullptr);
        QVERIFY(app->navigator()->parentWidget()->parentWidget()->inherits("KeyboardToolbar"));
    }

    // The kept boxes (and the large ones drawn in bands) give the engine's own pixels, give or
    // take the rounding of one blend and of a thick outline's curves (a few levels of 255).
    void roundedBoxesPaintAsTheEngineDoes_data()
    {
        QTest::addColumn<BoxCase>("box");
        const QPen line(QColor(0, 0, 0, 40), 1);
        // Coordinates that end in .5 put each edge in the middle of a pixel, so the edges are
        // blended and not solid. A kept picture must carry that same fraction or its edges come
        // out lighter or darker than the engine's.
        QTest::newRow("card, no pen, half-pixel place") << BoxCase(QRectF(10.5, 10.5, 600, 76));
        QTest::newRow("card with an outline")
            << BoxCase(QRectF(10.5, 10.5, 600, 76)).withRadius(16).withPen(line).withBrush(QColor(255, 255, 255, 240));
        QTest::newRow("opaque, thick outline, odd place") << BoxCase(QRectF(7.3, 9.71, 420.4, 131.2))
                                                                 .withRadius(20)
                                                                 .withPen(QPen(Qt::darkBlue, 3))
                                                                 .withBrush(Qt::white);
        QTest::newRow("outline only")
            << BoxCase(QRectF(20, 20, 300, 300)).withRadius(30).withPen(line).withBrush(Qt::NoBrush);
        // The box itself starts at whole numbers, so the fraction comes only from the painter's
        // translation. A key for kept pictures that looked at the rectangle alone would take the
        // wrong picture here.
        QTest::newRow("translated by a fraction")
            << BoxCase(QRectF(0, 0, 500, 90)).withBrush(QColor(30, 30, 30, 90)).shiftedBy(QPointF(3.25, 40.5));
        QTest::newRow("at half opacity")
            << BoxCase(QRectF(10, 10, 500, 90)).withBrush(QColor(10, 200, 10)).atOpacity(0.5);
        QTest::newRow("under a clip of two rectangles") << BoxCase(QRectF(10.5, 10.5, 600, 200))
                                                               .withRadius(16)
                                                               .withPen(line)
                                                               .withBrush(QColor(0, 0, 0, 30))
                                                               .underTwoClipRects();
        // Much larger than a card in both directions, so this row covers the way that builds a
        // tall box from a shorter kept one by repeating its inside.
        QTest::newRow("large: put together from a short one") << BoxCase(QRectF(20.5, 30.5, 1200, 700))
                                                      .withRadius(20)
                                                      .withPen(line)
                                                      .withBrush(QColor(250, 250, 250, 240));
        QTest::newRow("large under a clip") << BoxCase(QRectF(20.5, 30.5, 1200, 700))
                                                   .withRadius(20)
                                                   .withBrush(QColor(0, 0, 0, 50))
                                                   .shiftedBy(QPointF(0, 0.5))
                                                   .underTwoClipRects();
        QTest::newRow("a card's box, its inside filled") << BoxCase(QRectF(6.5, 6.25, 640, 76))
                                                            .withRadius(16)
                                                            .withBrush(QColor(0, 0, 0, 9))
                                                            .shiftedBy(QPointF(0.75, 0.5));
        QTest::newRow("a card's box, its inside under a clip") << BoxCase(QRectF(20.25, 100.5, 400, 160))
                                                                   .withRadius(20)
                                                                   .withBrush(QColor(200, 30, 30, 128))
                                                                   .underTwoClipRects();
        QTest::newRow("tall card with an outline: put together from a short one")
            << BoxCase(QRectF(0.5, 0.5, 737, 389)).withRadius(20).withPen(line).withBrush(QColor(255, 255, 255));
        // Half of the outline, 3.5, is more than the corner radius of 2, so the inner edge of the
        // outline has no curve left. The part of the box that is safe to stretch starts after the
        // outline here, not after the corner.
        QTest::newRow("outline wider than its corners") << BoxCase(QRectF(12.25, 14.5, 700, 300))
                                                          .withRadius(2)
                                                          .withPen(QPen(QColor(0, 80, 0, 160), 7))
                                                          .withBrush(QColor(0, 0, 90, 60));
        QTest::newRow("corners taller than a band")
            << BoxCase(QRectF(30.5, 20.5, 900, 400)).withRadius(48).withBrush(QColor(0, 0, 0, 20)).shiftedBy(QPointF(0.3, 0.6));
        QTest::newRow("tall box at half opacity: its inside copied")
            << BoxCase(QRectF(10.5, 10.5, 800, 500)).withRadius(16).withBrush(QColor(10, 200, 10, 200)).atOpacity(0.5);
        QTest::newRow("tall outline only")
            << BoxCase(QRectF(10.5, 10.5, 800, 500)).withRadius(24).withPen(line).withBrush(Qt::NoBrush);
        // At an opacity below 1 the order shows: the fill and then the outline are each faded on
        // their own, so the fill is seen through the outline. Fading one finished picture of both
        // would give other colours where they overlap.
        QTest::newRow("a fading card with an outline: fill and outline faded one after the other")
            << BoxCase(QRectF(0.5, 0.5, 737, 311)).withRadius(18).withPen(line).withBrush(Qt::white).atOpacity(0.37);
        QTest::newRow("a fading pill with an outline")
            << BoxCase(QRectF(3.5, 3.5, 120, 28)).withRadius(14).withPen(QPen(Qt::darkRed, 2)).withBrush(QColor(0, 0, 0, 40)).atOpacity(0.8);
        // The radius of 13 is half of the height of 26, so no straight part is left at the sides
        // and there are no middle rows to repeat.
        QTest::newRow("a pill: kept though short")
            << BoxCase(QRectF(10.5, 10.25, 145, 26)).withRadius(13).withBrush(QColor(0, 120, 0, 30));
        QTest::newRow("a pill with an outline")
            << BoxCase(QRectF(10, 10, 90, 28)).withRadius(14).withPen(line).withBrush(QColor(255, 255, 255, 200));
        QTest::newRow("a wide card: its top and bottom stretched")
            << BoxCase(QRectF(20.5, 10.25, 1042, 66)).withRadius(18).withBrush(QColor(0, 0, 0, 9)).shiftedBy(QPointF(0.25, 0.5));
        QTest::newRow("a wide card with an outline")
            << BoxCase(QRectF(10.5, 10.5, 1136, 90)).withRadius(28).withPen(line).withBrush(QColor(255, 255, 255, 230));
        QTest::newRow("a wide card under a clip")
            << BoxCase(QRectF(12.75, 60.5, 998, 58)).withRadius(12).withBrush(QColor(0, 90, 0, 70)).underTwoClipRects();
        QTest::newRow("a wide card at half opacity")
            << BoxCase(QRectF(10.5, 10.5, 1010, 70)).withRadius(18).withBrush(QColor(200, 20, 20, 200)).atOpacity(0.5);
        // A gradient has no single colour that could be repeated or kept, so it has to go to the
        // engine and must still look the same.
        QTest::newRow("gradient: drawn as before")
            << BoxCase(QRectF(10, 10, 400, 100)).withBrush(QLinearGradient(0, 0, 0, 100));
    }
    void roundedBoxesPaintAsTheEngineDoes()
    {
        QFETCH(BoxCase, box);
        QImage engine = canvas(QSize(1300, 800));
        // Both pictures start from the same pixels, so whatever differs at the end was painted.
        // The copy is shared until the first painter writes to it.
        QImage kit = engine;
        {
            QPainter painter(&engine);
            paintBox(painter, box, false);
        }
        {
            QPainter painter(&kit);
            paintBox(painter, box, true);
        }
        // Up to 4 of 255 is allowed in any one channel, for the rounding named above. The message
        // gives the largest difference found, so a failure tells a small rounding change from a
        // wrong shape.
        QVERIFY2(largestDifference(engine, kit) <= 4, qPrintable(QString::number(largestDifference(engine, kit))));
        // Painted again from what was kept.
        QImage again = canvas(QSize(1300, 800));
        {
            QPainter painter(&again);
            paintBox(painter, box, true);
        }
        // No tolerance here: once a box is kept, painting it again must give the same pixels to
        // the last bit, or a card would flicker between one paint and the next.
        QCOMPARE(again, kit);
    }

    // A list's cards are one kept box however many are drawn; another place within a pixel is
    // another box.
    void oneBoxIsKeptForEveryCardOfAList()
    {
        QImage image = canvas(QSize(700, 900));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // A colour that no other test here paints with, so no box kept before can match and the
        // first card must add one.
        painter.setBrush(QColor(1, 2, 3, 9));
        const int before = VelkaroPaint::keptBoxes();
        for (int row = 0; row < 40; ++row)
            VelkaroPaint::drawRoundedRect(painter, QRectF(6.5, 6.5 + row * 20, 640, 76), 16, 16);
        // The cards move by 20 whole pixels per row, so all forty have the same fraction of .5 in
        // both directions and take the same picture.
        QCOMPARE(VelkaroPaint::keptBoxes(), before + 1);
        // Only the left edge has changed, from .5 to .25 of a pixel. Its blended edge has another
        // strength, so the first picture cannot be used and a second one is kept.
        VelkaroPaint::drawRoundedRect(painter, QRectF(6.25, 6.5, 640, 76), 16, 16);
        QCOMPARE(VelkaroPaint::keptBoxes(), before + 2);
        // Cards of one look and width but other heights share the box.
        VelkaroPaint::drawRoundedRect(painter, QRectF(6.5, 6.5, 640, 300), 16, 16);
        VelkaroPaint::drawRoundedRect(painter, QRectF(6.5, 6.5, 640, 90), 16, 16);
        // The heights 300 and 90 add nothing to the box kept at 76: only the rows between the
        // corners are repeated more or less often. That holds for one width, look and fraction.
        QCOMPARE(VelkaroPaint::keptBoxes(), before + 2);
        // A short box stays with the engine.
        VelkaroPaint::drawRoundedRect(painter, QRectF(6.5, 6.5, 640, 20), 8, 8);
        QCOMPARE(VelkaroPaint::keptBoxes(), before + 2);
        // Not a pill, whose rounded ends are too many spans for the engine.
        VelkaroPaint::drawRoundedRect(painter, QRectF(6.5, 6.5, 145, 26), 13, 13);
        VelkaroPaint::drawRoundedRect(painter, QRectF(6.5, 40.5, 145, 26), 13, 13);
        // The pill adds one although it is only 26 high, while the box of 20 before it added none.
        // The second pill, 34 rows lower, has the same fraction and reuses the first.
        QCOMPARE(VelkaroPaint::keptBoxes(), before + 3);
    }

    // A wide card keeps a picture of its corners and a few columns between them, not one as wide
    // as itself: that was fresh memory on the first paint of every card width.
    void aWideCardKeepsAPictureOfAFewColumns()
    {
        QImage image = canvas(QSize(1300, 200));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(4, 5, 6, 9));
        const qsizetype before = VelkaroPaint::keptBoxBytes();
        VelkaroPaint::drawRoundedRect(painter, QRectF(10.5, 10.5, 1200, 90), 28, 28);
        const qsizetype kept = VelkaroPaint::keptBoxBytes() - before;
        // The limit is 100 by 100 pixels of 4 bytes, 40000 in all. A picture of the full card,
        // 1200 by 90, would take 432000. The two corners need 56 columns, which leaves room for
        // the few between them. Above 0 proves that something was kept at all.
        QVERIFY2(kept > 0 && kept < 100 * 100 * 4, qPrintable(QString::number(kept)));
    }

    void bandedFillsAndCopiesMatchTheEngine_data()
    {
        QTest::addColumn<QRectF>("area");
        QTest::addColumn<bool>("antialiased");
        QTest::addColumn<QPointF>("shift");
        // The three rows differ in how the edges meet the pixels: exactly, blended by
        // antialiasing, or rounded to whole pixels. In the last case the bands must round as the
        // whole area does, or a row is painted twice or left out where two bands meet.
        QTest::newRow("whole pixels") << QRectF(0, 0, 640, 480) << false << QPointF();
        QTest::newRow("fractions, antialiased") << QRectF(3.3, 7.6, 600.2, 431.7) << true << QPointF(0, 0.25);
        QTest::newRow("fractions, aliased, shifted") << QRectF(3.3, 7.6, 600.2, 431.7) << false << QPointF(5, 11.5);
    }
    void bandedFillsAndCopiesMatchTheEngine()
    {
        QFETCH(QRectF, area);
        QFETCH(bool, antialiased);
        QFETCH(QPointF, shift);
        // Half transparent on purpose. A row covered twice would come out darker, which an opaque
        // colour would hide.
        const QColor shade(0, 0, 0, 97);
        QImage engine = canvas(QSize(660, 500));
        QImage kit = engine;
        for (QImage *image : {&engine, &kit}) {
            QPainter painter(image);
            painter.setRenderHint(QPainter::Antialiasing, antialiased);
            painter.translate(shift);
            if (image == &engine)
                painter.fillRect(area, shade);
            else
                VelkaroPaint::fillRect(painter, area, shade);
        }
        // Equal without tolerance, unlike the rounded boxes: the bands are the same fill cut into
        // pieces, so there is no second blend to round.
        QCOMPARE(kit, engine);

        const QPixmap picture = QPixmap::fromImage(canvas(QSize(660, 500)).mirrored());
        // The target and the source have the same size, so the picture is copied pixel for pixel
        // and not scaled. They start at different places, so each band has to move its source by
        // the same number of rows as its target.
        const QRectF target(10, 12, 600, 450);
        const QRectF source(5, 7, 600, 450);
        QImage copied = canvas(QSize(660, 500));
        QImage banded = copied;
        {
            QPainter painter(&copied);
            // The clip leaves columns 300 to 319 open and holds two rectangles of different
            // heights, so some bands meet one of them and others both.
            painter.setClipRegion(QRegion(0, 0, 300, 500) + QRegion(320, 40, 300, 300));
            painter.drawPixmap(target, picture, source);
        }
        {
            QPainter painter(&banded);
            painter.setClipRegion(QRegion(0, 0, 300, 500) + QRegion(320, 40, 300, 300));
            VelkaroPaint::drawPixmap(painter, target, picture, source);
        }
        QCOMPARE(banded, copied);
    }

    // A tall path filled in bands gives the engine's pixels exactly: no row is covered twice or
    // left out, whatever the translation's fraction or the device's ratio.
    void bandedPathFillsMatchTheEngine_data()
    {
        QTest::addColumn<QPointF>("shift");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<bool>("clipped");
        // The row under the clip also shifts by half a pixel, and the higher ratios make one
        // logical unit cover 2 or 1.5 device pixels. Bands cut in logical units would then end
        // inside a pixel and blend it twice.
        QTest::newRow("whole pixels") << QPointF() << 1.0 << false;
        QTest::newRow("shifted by fractions") << QPointF(0.3, 0.45) << 1.0 << false;
        QTest::newRow("under a clip of two rectangles") << QPointF(0, 0.5) << 1.0 << true;
        QTest::newRow("ratio 2, shifted") << QPointF(0.25, 0.75) << 2.0 << false;
        QTest::newRow("ratio 1.5") << QPointF(0, 0.5) << 1.5 << false;
    }
    void bandedPathFillsMatchTheEngine()
    {
        QFETCH(QPointF, shift);
        QFETCH(qreal, ratio);
        QFETCH(bool, clipped);
        // A bar rounded at the top, a rounded panel edge, and one curve across many bands.
        QPainterPath path;
        // The three parts of the path lie side by side, within columns 10 to 17, 40 to 341 and 380
        // to 620, so they do not overlap and the fill rule plays no part in the result.
        path.moveTo(10.25, 470.6);
        path.lineTo(10.25, 40.3);
        path.quadTo(10.25, 38.3, 12.25, 38.3);
        path.lineTo(14.7, 38.3);
        path.quadTo(16.7, 38.3, 16.7, 40.3);
        path.lineTo(16.7, 470.6);
        path.closeSubpath();
        path.addRoundedRect(QRectF(40.5, 20.5, 300.2, 440.3), 24, 24);
        path.moveTo(400, 30);
        path.cubicTo(620, 120, 380, 300, 600, 460);
        path.lineTo(560, 470);
        path.closeSubpath();
        // The image grows with the ratio, 990 by 750 at 1.5, while the painter goes on working in
        // the same 660 by 500 units. The ratio must be set before a painter is opened on the
        // image, and the copy made after it takes it along.
        QImage engine = canvas((QSizeF(660, 500) * ratio).toSize());
        engine.setDevicePixelRatio(ratio);
        QImage kit = engine;
        for (QImage *image : {&engine, &kit}) {
            QPainter painter(image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(shift);
            if (clipped)
                painter.setClipRegion(QRegion(0, 0, 300, 90) + QRegion(40, 120, 500, 300));
            if (image == &engine)
                painter.fillPath(path, QColor(20, 40, 200, 120));
            else
                VelkaroPaint::fillPath(painter, path, QColor(20, 40, 200, 120));
        }
        QCOMPARE(kit, engine);
    }

    // The application's style draws scroll bars flat (a track, a rounded handle) and leaves
    // every other control to the platform's style.
    // A text field's panel is kept per height (per size where it is narrower than its ends),
    // state and palette and copied from then on: it looks as the platform's style draws it,
    // the second field of a column is the first one's copy, and focus (another state) is drawn
    // and kept apart.
    void styleKeepsTextFieldPanels_data()
    {
        QTest::addColumn<QPoint>("place");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<QSize>("size");
        // Each row has its own mix of height, state and width class, since the test expects
        // exactly one new panel per row. A row added with the height and state of another would
        // find its panel already kept and fail the count.
        QTest::newRow("at the origin") << QPoint(0, 0) << false << QSize(231, 34);
        QTest::newRow("placed further in") << QPoint(13, 27) << false << QSize(197, 31);
        QTest::newRow("with the keyboard") << QPoint(5, 9) << true << QSize(197, 34);
        QTest::newRow("narrower than its ends") << QPoint(7, 3) << false << QSize(30, 33);
    }
    void styleKeepsTextFieldPanels()
    {
        QFETCH(QPoint, place);
        QFETCH(bool, focused);
        QFETCH(QSize, size);
        VelkaroStyle kit;
        // Built by the name of the style the application runs with, so both sides draw with the
        // same platform look and only the keeping differs. The factory hands over ownership, hence
        // the unique pointer.
        const std::unique_ptr<QStyle> platform(QStyleFactory::create(QApplication::style()->name()));
        QLineEdit field(QStringLiteral("Field"));
        field.resize(size);
        QStyleOptionFrame option;
        // Takes the palette, state and font from the field, which is never shown here. The place
        // and the focus are therefore set by hand in the lines that follow.
        option.initFrom(&field);
        option.rect = QRect(place, field.size());
        // The frame of a line edit is drawn only when the line width is above 0. Without this the
        // panel would be compared without its border, the part most likely to go wrong in a copy.
        option.lineWidth = kit.pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &field);
        if (focused)
            option.state |= QStyle::State_HasFocus;
        // Paints on a fresh canvas at each call, so a second drawing is not blended over the first
        // and the pictures can be compared directly.
        const auto drawn = [&](const QStyle &style) {
            QImage image = canvas(QSize(260, 70));
            QPainter painter(&image);
            style.drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, &field);
            return image;
        };
        const int before = VelkaroStyle::keptPanels();
        const QImage first = drawn(kit);
        QCOMPARE(VelkaroStyle::keptPanels(), before + 1);
        const QImage engine = drawn(*platform);
        // The platform's panel is drawn straight onto the canvas, the kept one is copied onto it,
        // so the blended edges may differ by a rounding or two.
        QVERIFY2(largestDifference(first, engine) <= 2, qPrintable(QString::number(largestDifference(first, engine))));
        QCOMPARE(drawn(kit), first);
        // The second drawing neither changed a pixel nor added a panel, so it came from the one
        // kept by the first.
        QCOMPARE(VelkaroStyle::keptPanels(), before + 1);
    }

    // One panel kept for a height serves a field of any width: a field that widens a frame at
    // a time looks at each width as the platform's style draws it, and keeps nothing more.
    void aWideningFieldSharesItsPanel_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<bool>("focused");
        QTest::newRow("plain") << qreal(1) << false;
        QTest::newRow("with the keyboard") << qreal(1) << true;
        QTest::newRow("high density") << qreal(2) << false;
    }
    void aWideningFieldSharesItsPanel()
    {
        QFETCH(qreal, ratio);
        // Works with the ratio below to give each row a field height of 38 or 39. The two that are
        // both 39 differ in focus and in density, so neither finds the other's panel.
        QFETCH(bool, focused);
        VelkaroStyle kit;
        const std::unique_ptr<QStyle> platform(QStyleFactory::create(QApplication::style()->name()));
        QLineEdit field(QStringLiteral("Field"));
        // A height no other case draws: the first width keeps the panel.
        field.resize(120, 37 + int(ratio) + (focused ? 1 : 0));
        QStyleOptionFrame option;
        option.initFrom(&field);
        option.lineWidth = kit.pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &field);
        if (focused)
            option.state |= QStyle::State_HasFocus;
        // Changes the width in the shared option on each call, while the height and the place
        // stay. The widget's own width remains 120, so the style has to go by the option's
        // rectangle.
        const auto drawn = [&](const QStyle &style, int width) {
            option.rect = QRect(QPoint(3, 5), QSize(width, field.height()));
            QImage image = canvas(QSize(700, 60) * ratio);
            image.setDevicePixelRatio(ratio);
            QPainter painter(&image);
            style.drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, &field);
            return image;
        };
        const int before = VelkaroStyle::keptPanels();
        // The step from 120 to 121 catches a panel stretched from the wrong column, and 655 needs
        // far more columns than were kept. At an offset of 3 the widest still fits the canvas of
        // 700.
        for (int width : {120, 121, 164, 401, 655}) {
            const QImage kitted = drawn(kit, width);
            const QImage engine = drawn(*platform, width);
            QVERIFY2(largestDifference(kitted, engine) <= 2,
                     qPrintable(QStringLiteral("%1 wide: %2").arg(width).arg(largestDifference(kitted, engine))));
        }
        // Five widths, one panel. A key that held the width would make this five, and a field that
        // widens in an animation would keep a new picture on every frame.
        QCOMPARE(VelkaroStyle::keptPanels(), before + 1);
    }

    // A shell glyph is drawn once per size, colour and place within a device pixel and copied
    // from then on: the copy looks as the glyph's paths drawn in place, at a fractional place
    // and at a high density too.
    void shellGlyphsAreCopiedAsDrawn_data()
    {
        // The glyph travels as a plain integer, so its enum needs no entry in the meta-type
        // system. It is cast back where the glyph is painted.
        QTest::addColumn<int>("glyph");
        QTest::addColumn<QPointF>("place");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("outline, whole pixels") << int(ShellGlyph::house) << QPointF(10, 12) << qreal(1);
        QTest::newRow("cut out, a fraction in") << int(ShellGlyph::cubeFilled) << QPointF(10.37, 12.5) << qreal(1);
        QTest::newRow("united, high density") << int(ShellGlyph::person) << QPointF(7.25, 3.75) << qreal(2);
        QTest::newRow("lines to the edge") << int(ShellGlyph::cross) << QPointF(0.5, 0) << qreal(2);
    }
    void shellGlyphsAreCopiedAsDrawn()
    {
        QFETCH(int, glyph);
        QFETCH(QPointF, place);
        QFETCH(qreal, ratio);
        // Slightly transparent, so that parts of a glyph painted over one another would show as
        // darker spots in one picture and not in the other.
        const QColor colour(20, 90, 160, 230);
        const auto drawn = [&](bool inPlace) {
            QImage image = canvas(QSize(48, 48) * ratio);
            image.setDevicePixelRatio(ratio);
            QPainter painter(&image);
            // A scale a hair from the device's is never copied: the paths are drawn in place.
            if (inPlace)
                painter.scale(1 + 1e-9, 1 + 1e-9);
            paintShellGlyph(painter, ShellGlyph(glyph), QRectF(place, QSizeF(22, 22)), colour);
            return image;
        };
        // The paths drawn in place are the measure. They are drawn first, and as this way keeps
        // nothing, the copy that follows cannot be based on it.
        const QImage reference = drawn(true);
        const QImage copied = drawn(false);
        // Edges may move by the 1/64 pixel the copies are placed to: a few levels at most.
        QVERIFY2(largestDifference(copied, reference) <= 4, qPrintable(QString::number(largestDifference(copied, reference))));
        // Drawn again, the glyph now comes from what was kept and must match to the last bit.
        QCOMPARE(drawn(false), copied);
    }

    void styleDrawsFlatScrollBars()
    {
        const QString platformStyle = QApplication::style()->name();
        // Declared before the bar and so destroyed after it. A widget does not own the style it is
        // given, so the style has to live at least as long as the bar uses it.
        VelkaroStyle style;
        QCOMPARE(style.baseStyle()->name(), platformStyle);
        QScrollBar bar(Qt::Vertical);
        bar.setStyle(&style);
        bar.setRange(0, 1000);
        bar.setPageStep(100);
        bar.resize(14, 400);
        QImage picture(bar.size(), QImage::Format_ARGB32_Premultiplied);
        // The picture starts out empty, because a new QImage has undefined pixels that could
        // otherwise be taken for a track.
        picture.fill(Qt::transparent);
        bar.render(&picture);
        // Repeats the bar's range, page step and value so that the style gives the same handle
        // rectangle as it drew. If the bar's settings above change, these must change with them,
        // or the samples miss the handle.
        QStyleOptionSlider option;
        option.initFrom(&bar);
        option.orientation = Qt::Vertical;
        option.minimum = 0;
        option.maximum = 1000;
        option.pageStep = 100;
        option.sliderPosition = option.sliderValue = 0;
        option.subControls = QStyle::SC_All;
        const QRect handle = style.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
        QVERIFY(handle.height() > 20);
        // Column 7 is the middle of the 14 wide bar, and 40 rows below the handle is well clear of
        // its rounded end. The value is 0, so the handle stands at the start and the free track
        // lies below it.
        const QColor track = picture.pixelColor(7, handle.bottom() + 40);
        QCOMPARE(track.rgba(), bar.palette().color(QPalette::Window).rgba());
        QCOMPARE(picture.pixelColor(handle.center()).rgba(), bar.palette().color(QPalette::Mid).rgba());
        // The track is one colour from top to bottom below the handle.
        for (int y = handle.bottom() + 4; y < handle.bottom() + 200; y += 7)
            QCOMPARE(picture.pixelColor(3, y), track);
    }
};

// Creates the application object, whose style the panel and scroll bar tests read, and then runs
// the tests.
QTEST_MAIN(TestVelkaroSmallViews)
#include "tst_velkaro_small_views.moc"
