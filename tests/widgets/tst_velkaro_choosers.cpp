// Segmented sliders, the continuous and the value slider, swipe rows, the bar chart and the
// period control; the date pickers' calendar.
#include "shared/appearance/appearance_controller.h"
#include "shared/widgets/velkaro_bar_chart.h"
#include "shared/widgets/velkaro_calendar.h"
#include "shared/widgets/velkaro_slider.h"
#include "shared/widgets/velkaro_swipe_action.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_value_slider.h"

#include "support/fake_platform.h"
#include "support/kit_window.h"

#include <QTableView>
#include <QVBoxLayout>
#include <QtTest>

using Outcome = VelkaroSwipeAction::Outcome;
// Columns of these types are filled through QTest::addColumn and read back with QFETCH, and both
// go through Qt's meta type system. The macro specialises a Qt template, so it stands at global
// scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(std::optional<qreal>)
Q_DECLARE_METATYPE(Outcome)

namespace {

// Returns 0 to n - 1, so each value equals its index and an expected average can be read off the
// indices: items 117 to 119 average to 118. With n = 0 the list is empty.
QList<qreal> range(int n)
{
    QList<qreal> values;
    for (int i = 0; i < n; ++i)
        values << qreal(i);
    return values;
}

// Drags `widget` from `from` by `dx` in steps of 10 pixels and 10 ms.
void drag(QWidget *widget, QPoint from, int dx, int stepMs = 10)
{
    // The delay before each move decides how fast the drag looks. 10 pixels every 10 ms is about
    // 1000 pixels a second; with the 100 ms that the swipe test passes it is about 100, far below
    // a fling, so there only the distance counts.
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    // At least one move is sent, which also keeps the division below from dividing by zero when dx
    // is under 10. A dx of -130 gives 13 steps.
    const int steps = qMax(1, qAbs(dx) / 10);
    // Multiplying before dividing makes the last step land on dx exactly, also when dx is no
    // multiple of 10. The release then happens where the last move ended.
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(widget, from + QPoint(dx * i / steps, 0), stepMs);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, from + QPoint(dx, 0), stepMs);
}

} // namespace

// Qt Test runs the private slots as tests and feeds each one from the slot of the same name ending
// in _data, if there is one. Most groups first check the static geometry and value functions with
// plain numbers, then show the widget in a window and send it mouse and key events. The callbacks
// record what the widget reports, and the fake haptics record the feedback that went with it.
class TestVelkaroChoosers : public QObject {
    Q_OBJECT

private:
    // Replaced by init() before each test. Several tests compare the whole list of haptic events,
    // so they count on it being empty when they start.
    FakePlatform fakes;

private slots:
    // Built under one locale and shown under another (a picker's calendar moved into its
    // sheet): the highlighted cell is the day returned, and a click returns the day clicked.
    void calendarReturnsTheDayItHighlights_data()
    {
        // The change is made in both directions because the day columns then shift by one place
        // either way. The last row is the control, where nothing shifts.
        QTest::addColumn<QLocale>("builtUnder");
        QTest::addColumn<QLocale>("shownUnder");
        QTest::newRow("Sunday first, then Monday") << QLocale(QLocale::English, QLocale::UnitedStates)
                                                   << QLocale(QLocale::German, QLocale::Germany);
        QTest::newRow("Monday first, then Sunday") << QLocale(QLocale::German, QLocale::Germany)
                                                   << QLocale(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("same locale") << QLocale(QLocale::German, QLocale::Germany) << QLocale(QLocale::German, QLocale::Germany);
    }
    void calendarReturnsTheDayItHighlights()
    {
        QFETCH(QLocale, builtUnder);
        QFETCH(QLocale, shownUnder);
        QWidget builder;
        builder.setLocale(builtUnder);
        // No locale is set on the calendar itself, so it takes the one of its parent. That is what
        // makes the move into the sheet below change its locale.
        auto *calendar = new VelkaroCalendar(&builder);
        calendar->setSelectedDate(QDate(2024, 5, 15));
        builder.resize(400, 320);
        builder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&builder));

        QWidget sheet;
        sheet.setLocale(shownUnder);
        auto *layout = new QVBoxLayout(&sheet);
        // The layout reparents the calendar to the sheet, which now owns it and passes its own
        // locale down. The calendar has already been shown and has its date selected by then,
        // which is the case under test.
        layout->addWidget(calendar);
        sheet.resize(400, 320);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        // The week must start as the new locale says while the highlighted day stays the 15th. A
        // cell remembered by its column would now show a neighbouring day.
        QCOMPARE(calendar->firstDayOfWeek(), shownUnder.firstDayOfWeek());
        QCOMPARE(calendar->highlightedDate(), QDate(2024, 5, 15));

        // This is the object name Qt gives the table inside QCalendarWidget; the day cells can be
        // clicked only through that table.
        auto *view = calendar->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
        QVERIFY(view);
        // Stays invalid until the cell is found, which also ends the outer loop.
        QModelIndex tenth;
        for (int row = 0; row < view->model()->rowCount() && !tenth.isValid(); ++row) {
            for (int column = 0; column < view->model()->columnCount(); ++column) {
                const QModelIndex cell = view->model()->index(row, column);
                // The grid shows days of the neighbouring months too, so a number alone does not
                // name one day. The 10th of the shown month lies in the early weeks, and a 10 of
                // the next month could only come in a later row.
                if (row >= 1 && row <= 3 && cell.data().toInt() == 10)
                    tenth = cell;
            }
        }
        // Stops here if no cell was found: an invalid index has an empty rectangle, and the click
        // would land on some other place.
        QVERIFY(tenth.isValid());
        // An item view takes its mouse events on the viewport, and visualRect() is given in the
        // viewport's coordinates.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(tenth).center());
        QCOMPARE(calendar->selectedDate(), QDate(2024, 5, 10));
        QCOMPARE(calendar->highlightedDate(), QDate(2024, 5, 10));
    }

    // Qt Test calls this before every test function and again before every data row.
    void init()
    {
        // The fakes are installed before the controller is asked for, so that anything it takes
        // from the platform at that moment comes from them. Keep this order.
        fakes = FakePlatform::install();
        AppearanceController::instance();
    }

    // --- segmented sliders ---------------------------------------------------------------

    void segmentWidths_data()
    {
        QTest::addColumn<std::optional<qreal>>("itemWidth");
        QTest::addColumn<std::optional<qreal>>("available");
        QTest::addColumn<int>("count");
        QTest::addColumn<qreal>("segment");
        // An empty optional means that the value is not given. Without an item width the space is
        // shared, 300 / 2 = 150; without a space either, a segment is 80 wide.
        QTest::newRow("shared") << std::optional<qreal>() << std::optional<qreal>(300) << 2 << 150.0;
        QTest::newRow("unbounded") << std::optional<qreal>() << std::optional<qreal>() << 2 << 80.0;
        // A given item width wins over the space: three segments of 64 take 192 of the 300 and are
        // not stretched.
        QTest::newRow("item width") << std::optional<qreal>(64) << std::optional<qreal>(300) << 3 << 64.0;
    }
    void segmentWidths()
    {
        QFETCH(std::optional<qreal>, itemWidth);
        QFETCH(std::optional<qreal>, available);
        QFETCH(int, count);
        QFETCH(qreal, segment);
        QCOMPARE(VelkaroSlider::segmentWidth(itemWidth, available, count), segment);
    }

    void pillGeometry()
    {
        // The pill stands 4 inside its segment on each side: 150 - 8 = 142 wide and 52 - 8 = 44
        // high. The second segment starts at 150, so its pill starts at 154.
        QCOMPARE(VelkaroSlider::pillRect(0, 150, 52), QRectF(4, 4, 142, 44));
        QCOMPARE(VelkaroSlider::pillRect(1, 150, 52), QRectF(154, 4, 142, 44));
        QCOMPARE(VelkaroSlider::pillRect(0, 40, 36).height(), 28.0);
        // The radius is the outer one less the inset of 4, so that both curves run parallel, but
        // not below 4: 6 gives 4 and not 2.
        QCOMPARE(VelkaroSlider::pillRadius(12), 8.0);
        QCOMPARE(VelkaroSlider::pillRadius(16), 12.0);
        QCOMPARE(VelkaroSlider::pillRadius(6), 4.0);
    }

    void segmentedSliderSlidesOnlyWhenTheOwnerSays()
    {
        KitWindow window(true, 300);
        QList<int> chosen;
        // The callback only records the index and does not pass it back, which lets the test tell
        // a report from a change of the selection.
        auto *slider = window.addStretched(new VelkaroSlider({"ACH", "SEPA"}, 0, [&](int i) { chosen << i; }));
        QVERIFY(window.show());
        QCOMPARE(slider->width(), 300);
        QCOMPARE(slider->currentPillRect(), QRectF(4, 4, 142, 44));

        // The chosen segment: nothing at all.
        QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(75, 26));
        QVERIFY(chosen.isEmpty());
        QVERIFY(fakes.haptics->events.isEmpty());

        // Two segments share 300, so x = 225 is the middle of the second one, and x = 75 above is
        // the middle of the first.
        QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(225, 26));
        QCOMPARE(chosen, QList<int>{1});
        QCOMPARE(fakes.haptics->events, QStringList{"selection"});
        QCOMPARE(slider->selectedIndex(), 0);   // until the owner passes it
        slider->setSelectedIndex(1);
        // Polled, since the pill and the label colours take some time to reach their new state
        // after the owner's change.
        QTRY_COMPARE(slider->currentPillRect(), QRectF(154, 4, 142, 44));
        QTRY_COMPARE(slider->labelColor(1), QColor(Qt::white));
        QCOMPARE(slider->labelColor(0), QColor(0xFF676767u));

        // Hover tints only segments that are not chosen.
        QTest::mouseMove(slider, QPoint(225, 26));
        // The hovered index follows the pointer over the chosen segment too: here 1 is both
        // hovered and selected.
        QCOMPARE(slider->hoveredIndex(), std::optional<int>(1));
        QTest::mouseMove(slider, QPoint(75, 26));
        QCOMPARE(slider->hoveredIndex(), std::optional<int>(0));

        slider->setFocus(Qt::TabFocusReason);
        QTest::keyClick(slider, Qt::Key_Left);
        // The key counts from the index the owner set, 1, so Left reports 0. The new report is
        // added after the click's 1.
        QCOMPARE(chosen, (QList<int>{1, 0}));
    }

    void expandedSlider()
    {
        KitWindow window(true, 300);
        auto *slider = window.addStretched(new VelkaroSliderExpanded({"°C", "°F"}, 1, [](int) {}));
        QVERIFY(window.show());
        // The height comes from the slider itself, as the test sets none. The pill keeps the same
        // inset: 52 - 2 * 4 = 44.
        QCOMPARE(slider->height(), 52);
        QCOMPARE(slider->currentPillRect().height(), 44.0);
        // One step lighter than the 0xFF676767 of the plain slider, so the two cannot share one
        // constant for labels that are not chosen.
        QCOMPARE(slider->labelColor(0), QColor(0xFF686868u));
    }

    // --- continuous slider -----------------------------------------------------------------

    void continuousSteps()
    {
        // The arguments are the position along the track from 0 to 1, the minimum, the maximum and
        // the number of steps. From 1 to 200 in 199 steps each step is 1.
        QCOMPARE(VelkaroContinuousSlider::valueAt(0, 1, 200, 199), 1.0);
        QCOMPARE(VelkaroContinuousSlider::valueAt(1, 1, 200, 199), 200.0);
        // Half the way is 99.5 steps, which rounds up to 100, and 1 + 100 = 101.
        QCOMPARE(VelkaroContinuousSlider::valueAt(0.5, 1, 200, 199), 101.0);
        // A position outside 0 to 1 is held at the end of the track, as happens when the pointer
        // is dragged past it.
        QCOMPARE(VelkaroContinuousSlider::valueAt(-3, 1, 150, 149), 1.0);
        QCOMPARE(VelkaroContinuousSlider::thumbRadius(0), 12.0);
        QCOMPARE(VelkaroContinuousSlider::thumbRadius(1), 15.0);
        QCOMPARE(VelkaroContinuousSlider::dotRadius(1), 3.3);
    }

    void continuousBubbleStaysInside()
    {
        // A content width of 40 gives a bubble of 62. Centred on x = 0 it would begin at -31, so
        // it is held at 0, while its tip stays 8 from the edge.
        const auto left = VelkaroContinuousSlider::bubbleFor(0, 40, 300);
        QCOMPARE(left.left, 0.0);
        QCOMPARE(left.width, 62.0);
        QCOMPARE(left.tipX, 8.0);
        // The mirror case: 300 - 62 = 238 for the left side and 300 - 8 = 292 for the tip. In the
        // middle nothing is held back: 150 - 31 = 119, and the tip is at x itself.
        const auto right = VelkaroContinuousSlider::bubbleFor(300, 40, 300);
        QCOMPARE(right.left, 238.0);
        QCOMPARE(right.tipX, 292.0);
        const auto middle = VelkaroContinuousSlider::bubbleFor(150, 40, 300);
        QCOMPARE(middle.left, 119.0);
        QCOMPARE(middle.tipX, 150.0);
    }

    void continuousDragReportsEachStep()
    {
        KitWindow window(true, 300);
        QList<qreal> values;
        // Declared before the widget is made because the callback captures the variable by
        // reference and uses it to pass the value back. It is null until the constructor has
        // returned, so the callback must not run during construction.
        VelkaroContinuousSlider *slider = nullptr;
        slider = window.addStretched(new VelkaroContinuousSlider(1, 1, 11, 10, [&](qreal v) {
            values << v;
            slider->setValue(v);
        }, [](qreal v) { return QString::number(v, 'f', 0) + QStringLiteral(" km"); }));
        QVERIFY(window.show());
        const QRectF track = slider->trackRect();
        const int y = int(track.center().y());
        QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(int(track.left()), y));
        QVERIFY(slider->isDragging());
        // Three tenths of ten steps is 3, counted from the minimum 1, which gives 4. Cutting the
        // position to whole pixels moves it by less than one pixel, far from the next step.
        QTest::mouseMove(slider, QPoint(int(track.left() + track.width() * 0.3), y));
        QCOMPARE(slider->bubbleText(), QStringLiteral("4 km"));
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(int(track.left() + track.width() * 0.3), y));
        // The move alone reports the 4; the release at the same place must not report it a second
        // time.
        QCOMPARE(values, QList<qreal>{4});   // the press on 1 changed nothing
        QCOMPARE(fakes.haptics->events, QStringList{"selection"});
        QVERIFY(!slider->isDragging());
        slider->setFocus(Qt::TabFocusReason);
        QTest::keyClick(slider, Qt::Key_End);
        QCOMPARE(values.back(), 11.0);
    }

    // --- value slider ----------------------------------------------------------------------

    void snapping_data()
    {
        QTest::addColumn<qreal>("raw");
        QTest::addColumn<qreal>("min");
        QTest::addColumn<qreal>("max");
        QTest::addColumn<int>("divisions");
        QTest::addColumn<qreal>("value");
        // Counted from min, so the maximum is reachable.
        QTest::newRow("price top") << 500.0 << 1.0 << 500.0 << 500 << 500.0;
        QTest::newRow("price bottom") << 1.0 << 1.0 << 500.0 << 500 << 1.0;
        // A step is 499 / 500 = 0.998. From the minimum, 1.5 / 0.998 is about 1.503, which rounds
        // to 2 steps: 1 + 2 * 0.998 = 2.996. Values between the ends are therefore not whole
        // numbers.
        QTest::newRow("price step") << 2.5 << 1.0 << 500.0 << 500 << 2.996;
        QTest::newRow("temperature") << -12.4 << -40.0 << 40.0 << 80 << -12.0;
        // The rounding is done on the distance from the minimum, -11.5 + 40 = 28.5, which goes to
        // 29 and gives -11. That distance is positive inside the range, so a half goes towards the
        // maximum also for negative values.
        QTest::newRow("half rounds away") << -11.5 << -40.0 << 40.0 << 80 << -11.0;
        // With one division only the two ends are left: 299 / 499 is about 0.6 and goes to the
        // top, while 199 / 499 in the next row is about 0.4 and goes to the bottom.
        QTest::newRow("one division") << 300.0 << 1.0 << 500.0 << 1 << 500.0;
        QTest::newRow("one division, low") << 200.0 << 1.0 << 500.0 << 1 << 1.0;
        QTest::newRow("below the range") << -100.0 << 0.0 << 10.0 << 10 << 0.0;
        QTest::newRow("above the range") << 100.0 << 0.0 << 10.0 << 10 << 10.0;
    }
    void snapping()
    {
        QFETCH(qreal, raw);
        QFETCH(qreal, min);
        QFETCH(qreal, max);
        QFETCH(int, divisions);
        QFETCH(qreal, value);
        QCOMPARE(VelkaroValueSlider::snap(raw, min, max, divisions), value);
    }

    void valueSliderShapes()
    {
        // The second argument runs from 0 at rest to 1 when fully held. The thumb then changes
        // from a circle of 22 to a wide shape: 22 * 1.7 = 37.4 by 22 * 0.85 = 18.7.
        QCOMPARE(VelkaroValueSlider::thumbSize(11, 0), QSizeF(22, 22));
        QCOMPARE(VelkaroValueSlider::thumbSize(11, 1), QSizeF(37.4, 18.7));
        QVERIFY(VelkaroValueSlider::centreDotRadius(11, 0) > 1);
        QVERIFY(VelkaroValueSlider::centreDotRadius(11, 1) <= 1);   // gone while fully held
        // Near the right end the label stays 4 inside the box.
        const QSizeF bubble(40, 20);
        // The result is the label's centre, so half its width of 40 counts as well: 300 - 20 - 4 =
        // 276 on the right and 20 + 4 = 24 on the left.
        QCOMPARE(VelkaroValueSlider::labelCentre(298, bubble, 300, 42, 11).x(), 300 - 20 - 4.0);
        QCOMPARE(VelkaroValueSlider::labelCentre(1, bubble, 300, 42, 11).x(), 24.0);
        // The label stands above the thumb: from the track at 42 go the radius 11, a gap of 6 and
        // half the label's height, 10, which leaves 15.
        QCOMPARE(VelkaroValueSlider::labelCentre(150, bubble, 300, 42, 11).y(), 42 - 11 - 6 - 10.0);
        // A pointer left of the track gives the minimum.
        QCOMPARE(VelkaroValueSlider::valueAt(0, 300, 19.8, -40, 40, 80), -40.0);
    }

    void valueSliderGesture()
    {
        KitWindow window(true, 300);
        QList<qreal> values;
        VelkaroValueSlider::Options options;
        options.value = 0;
        options.min = 0;
        options.max = 10;
        options.divisions = 10;
        VelkaroValueSlider *slider = nullptr;
        options.onChanged = [&](qreal v) {
            values << v;
            slider->setValue(v);
        };
        slider = window.addStretched(new VelkaroValueSlider(options));
        QVERIFY(window.show());
        QCOMPARE(slider->height(), 64);
        const qreal pad = slider->horizontalPadding();
        const qreal usable = slider->width() - 2 * pad;
        // The inverse of the slider's own mapping: the value as a share of the range 0 to 10, laid
        // over the track between the two paddings. The y of 42 used with it below lies on the
        // track.
        auto xFor = [&](qreal v) { return int(std::round(pad + usable * v / 10)); };

        // A tap: a selection click, the value, no stretched thumb and no label.
        QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(xFor(5), 42));
        QCOMPARE(values, QList<qreal>{5});
        // One tap gives two selection clicks but reports its value only once.
        QCOMPARE(fakes.haptics->events, (QStringList{"selection", "selection"}));
        QCOMPARE(slider->press(), 0.0);

        // A drag over three steps.
        fakes.haptics->events.clear();
        values.clear();
        QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(xFor(5), 42));
        QTest::mouseMove(slider, QPoint(xFor(6), 42));
        QTest::mouseMove(slider, QPoint(xFor(7), 42));
        // Two pixels are less than half a step, so the value stays 7. This move shows what an
        // update without a change does.
        QTest::mouseMove(slider, QPoint(xFor(7) + 2, 42));
        QTest::mouseMove(slider, QPoint(xFor(8), 42));
        // The thumb takes time to stretch, so the held state is polled, and this has to happen
        // before the release lets it go back.
        QTRY_COMPARE(slider->press(), 1.0);
        QCOMPARE(slider->label(), QStringLiteral("8"));
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(xFor(8), 42));
        // The release adds nothing: a second 8 at the end would fail here.
        QCOMPARE(values, (QList<qreal>{5, 6, 7, 7, 8}));   // every update, also an unchanged one
        // Between the two light impacts stand three selection clicks, for the changes to 6, 7 and
        // 8. The repeated 7 reports a value but gives no click.
        QCOMPARE(fakes.haptics->events,
                 (QStringList{"selection", "light", "selection", "selection", "selection", "light"}));
        QTRY_COMPARE(slider->press(), 0.0);
    }

    // --- swipe rows ------------------------------------------------------------------------

    void swipeDrag_data()
    {
        QTest::addColumn<qreal>("offset");
        QTest::addColumn<qreal>("delta");
        QTest::addColumn<bool>("leading");
        QTest::addColumn<bool>("trailing");
        QTest::addColumn<qreal>("result");
        // A positive offset moves the row to the right, towards the leading action, and a negative
        // one to the left, towards the trailing action. A side without an action holds the row at
        // 0.
        QTest::newRow("free") << 0.0 << -60.0 << true << true << -60.0;
        QTest::newRow("no leading action") << 0.0 << 40.0 << false << true << 0.0;
        QTest::newRow("no trailing action") << 0.0 << -40.0 << true << false << 0.0;
        // Past 92 only 35 % of the way counts: 80 + 32 = 112 is 20 too far, so the row stands at
        // 92 + 7 = 99. To the left, -192 is 100 too far and gives -92 - 35 = -127.
        QTest::newRow("resisted") << 80.0 << 32.0 << true << true << 99.0;
        QTest::newRow("resisted left") << -92.0 << -100.0 << true << true << -127.0;
        QTest::newRow("at the threshold") << 0.0 << 92.0 << true << false << 92.0;
    }
    void swipeDrag()
    {
        QFETCH(qreal, offset);
        QFETCH(qreal, delta);
        QFETCH(bool, leading);
        QFETCH(bool, trailing);
        QFETCH(qreal, result);
        QCOMPARE(VelkaroSwipeAction::dragTo(offset, delta, leading, trailing), result);
    }

    void swipeRelease_data()
    {
        QTest::addColumn<qreal>("offset");
        QTest::addColumn<qreal>("velocity");
        QTest::addColumn<Outcome>("outcome");
        // The distance and the speed each suffice for an action; here 60 is under 92 and the speed
        // of 100 is under 1200, so neither does.
        QTest::newRow("short and slow") << -60.0 << -100.0 << Outcome::None;
        QTest::newRow("past the threshold") << -95.0 << 0.0 << Outcome::Trailing;
        QTest::newRow("fling left") << -20.0 << -1300.0 << Outcome::Trailing;
        // The speed must be above 1200; exactly 1200 is no fling.
        QTest::newRow("fling of exactly 1200") << -20.0 << -1200.0 << Outcome::None;
        // Both sides apply here, as the row is past 92 to the right and is flung to the left. The
        // order of the tests decides, so swapping them would change the outcome.
        QTest::newRow("leading is tested first") << 95.0 << -1500.0 << Outcome::Leading;
        QTest::newRow("fling right") << 10.0 << 1300.0 << Outcome::Leading;
    }
    void swipeRelease()
    {
        QFETCH(qreal, offset);
        QFETCH(qreal, velocity);
        QFETCH(Outcome, outcome);
        QCOMPARE(VelkaroSwipeAction::releaseOutcome(offset, velocity, true, true), outcome);
        // The progress drops the sign, so a swipe to the left fills up in the same way as one to
        // the right.
        QCOMPARE(VelkaroSwipeAction::progressFor(-60), 60.0 / 92);
    }

    void swipeRowRunsItsAction()
    {
        KitWindow window(true, 300);
        QStringList fired;
        VelkaroSwipeSpec remove{VelkaroIcons::deleteIcon, QStringLiteral("Delete")};
        remove.onTrigger = [&] { fired << "delete"; };
        remove.backgroundColor = QColor(0xFFFF3B30u);
        remove.foregroundColor = QColor(Qt::white);
        // The empty optional is the leading action and `remove` the trailing one, so this row can
        // be swiped to the left only.
        auto *row = window.addStretched(new VelkaroSwipeAction(new VelkaroText(QStringLiteral("Order #12"), &VelkaroTheme::bodyMedium),
                                                      std::nullopt, remove, {}, QMarginsF(0, 0, 0, 8)));
        QVERIFY(window.show());
        const QPoint middle = row->row()->rect().center();

        // To the right nothing moves: there is no leading action.
        drag(row->row(), middle, 60, 100);
        QCOMPARE(row->dragOffset(), 0.0);

        // 60 to the left, slowly: no action; the row comes back.
        drag(row->row(), middle, -60, 100);
        QVERIFY(fired.isEmpty());
        // Polled, since the row slides back after the release.
        QTRY_COMPARE(row->dragOffset(), 0.0);

        // Past 92: one click on the way out, the action after a medium impact.
        fakes.haptics->events.clear();
        drag(row->row(), middle, -130, 100);
        // Compared at once after the drag: the action has run by then and does not wait for the
        // row to slide back.
        QCOMPARE(fired, QStringList{"delete"});
        // The drag goes past 92 between its steps at -90 and -100 and then on to -130. The further
        // steps must not click again.
        QCOMPARE(fakes.haptics->events, (QStringList{"selection", "medium"}));
        QTRY_COMPARE(row->dragOffset(), 0.0);
    }

    // --- bar chart and period control ------------------------------------------------------

    void aggregation()
    {
        // 120 values over 50 bars are 2.4 for each, so the groups differ in size. The cuts fall on
        // the whole part of i * 2.4, that is 0, 2, 4 and 7, and a bar shows the average of its
        // group.
        const QList<qreal> bars = VelkaroBarChart::aggregate(range(120));
        QCOMPARE(bars.size(), 50);
        QCOMPARE(bars.at(0), 0.5);    // values 0 and 1
        QCOMPARE(bars.at(1), 2.5);    // 2 and 3
        QCOMPARE(bars.at(2), 5.0);    // 4 to 6
        QCOMPARE(bars.at(49), 118.0); // 117 to 119
        // One value too many for 50 bars: only the last bar takes two, 49 and 50, and averages
        // 49.5.
        const QList<qreal> almost = VelkaroBarChart::aggregate(range(51));
        QCOMPARE(almost.size(), 50);
        QCOMPARE(almost.at(48), 48.0);
        QCOMPARE(almost.at(49), 49.5);
        // Up to 50 values nothing is combined, and the list comes back as it was.
        QCOMPARE(VelkaroBarChart::aggregate(range(7)), range(7));
        // A maximum of 0 must not lead to a division by zero; it gives the least height, as a
        // negative value does.
        QCOMPARE(VelkaroBarChart::heightRatio(0, 0), 0.04);
        QCOMPARE(VelkaroBarChart::heightRatio(-5, 10), 0.04);
        QCOMPARE(VelkaroBarChart::heightRatio(5, 10), 0.5);
    }

    // Tall bars are filled a few rows at a time: every row of a bar below its corners is
    // covered once, so its inside is one even colour from its top to its bottom row.
    void chartBarsAreEvenFromTopToBottom()
    {
        VelkaroBarChart chart(range(40), true, 50, {}, false);
        // 333 does not divide evenly into 40 columns, so the bars begin and end between whole
        // pixels, where uneven filling would show.
        chart.resize(333, 417);
        const QImage image = chart.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int i : {0, 7, 20, 39}) {
            const QRectF bar = chart.barRect(i);
            // Makes sure that the later bars are really tall, or the check would prove little.
            // Bars 0 and 7 are let off because their values are small.
            QVERIFY2(bar.height() > 100 || i < 10, qPrintable(QString::number(bar.height())));
            // The middle column stays clear of the bar's antialiased sides.
            const int x = qFloor(bar.center().x());
            const QRgb inside = image.pixel(x, qCeil(bar.top()) + 3);
            // Begins 3 rows below the top and leaves out the last rows, since the bar's ends are
            // blended with the background.
            for (int y = qCeil(bar.top()) + 3; y < qFloor(bar.bottom()) - 1; ++y)
                QVERIFY2(image.pixel(x, y) == inside, qPrintable(QStringLiteral("bar %1, row %2").arg(i).arg(y)));
            // The bar's edges stay antialiased as the engine draws them: the column outside is clear.
            QVERIFY(image.pixel(qFloor(chart.columnRect(i).left()), qFloor(bar.center().y())) != inside);
        }
    }

    void chartSelection()
    {
        KitWindow window(true, 300);
        auto *chart = window.addStretched(new VelkaroBarChart(range(20), true, 50, {}, true));
        chart->setFixedHeight(200);
        QVERIFY(window.show());
        // With nothing selected the headline shows the last value.
        QCOMPARE(chart->headline(), QStringLiteral("19"));
        // The click lands at the top of the column. The bar for 10 out of 19 reaches only about
        // half as high, so this shows that the whole column takes the click.
        QTest::mouseClick(chart, Qt::LeftButton, {}, chart->columnRect(10).toRect().topLeft() + QPoint(2, 2));
        QCOMPARE(chart->selectedIndex(), std::optional<int>(10));
        QCOMPARE(fakes.haptics->events, QStringList{"selection"});
        QCOMPARE(chart->headline(), QStringLiteral("10"));
        // Selected and highlighted last: two bars in full colour.
        QCOMPARE(chart->barColor(10), QColor(Qt::black));
        QCOMPARE(chart->barColor(19), QColor(Qt::black));
        QCOMPARE(chart->barColor(3).rgba(), 0x2E000000u);

        // The same number of values keeps the selection, another number drops it.
        QList<qreal> doubled;
        for (qreal v : range(20))
            doubled << 2 * v;
        // Still 20 values, so index 10 stays selected and the headline follows its new value, 2 *
        // 10 = 20.
        chart->setValues(doubled);
        QCOMPARE(chart->headline(), QStringLiteral("20"));
        chart->setValues(range(5));
        QCOMPARE(chart->selectedIndex(), std::nullopt);
        QCOMPARE(chart->headline(), QStringLiteral("4"));

        // Selects a bar first, so that the click on the clear icon has something to clear.
        chart->select(2);
        QTest::mouseClick(chart, Qt::LeftButton, {}, chart->clearIconRect().center().toPoint());
        QCOMPARE(chart->selectedIndex(), std::nullopt);

        // Every bar stands at least at 4 % of the area.
        chart->setValues({0, 0, 0});
        // Polled, since the bars take time to reach new heights. With all values at 0 the height
        // comes from the minimum alone.
        QTRY_COMPARE(chart->barRect(0).height(), chart->barArea().height() * 0.04);
    }

    void shortLabels_data()
    {
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("label");
        // The last word is replaced by one letter and the space goes away. German words give the
        // same letters as the English ones, so Tage becomes d.
        QTest::newRow("hours") << "24 Hours" << "24h";
        QTest::newRow("Tage") << "7 Tage" << "7d";
        QTest::newRow("month") << "1 Month" << "1m";
        QTest::newRow("months") << "6 Months" << "6m";
        QTest::newRow("Monate") << "6 Monate" << "6m";
        QTest::newRow("year") << "1 Year" << "1y";
        QTest::newRow("Jahre") << "5 Jahre" << "5y";
        // These rows must come back unchanged: a word in lower case, a word that is not at the
        // end, and endings that are not known.
        QTest::newRow("case counts") << "24 hours" << "24 hours";
        QTest::newRow("only at the end") << "Hours left" << "Hours left";
        QTest::newRow("other language") << "7 jours" << "7 jours";
        QTest::newRow("code") << "1W" << "1W";
        QTest::newRow("all") << "ALL" << "ALL";
    }
    void shortLabels()
    {
        QFETCH(QString, period);
        QFETCH(QString, label);
        QCOMPARE(VelkaroPeriodSegmented::shortLabel(period), label);
    }

    void periodControl()
    {
        KitWindow window(true, 300);
        QStringList chosen;
        const QStringList periods{"24 Hours", "7 Days", "1 Month"};
        // The control takes the selected period as text. "Never" is not in the list, so no button
        // matches it.
        auto *control = window.addStretched(new VelkaroPeriodSegmented(true, "Never", periods, [&](const QString &p) { chosen << p; }));
        QVERIFY(window.show());
        for (int i = 0; i < periods.size(); ++i)
            QCOMPARE(control->fillColor(i).alpha(), 0);   // an unknown choice fills nothing
        control->setSelected("7 Days");
        QCOMPARE(control->fillColor(1), QColor(Qt::black));
        QCOMPARE(control->textColor(1), QColor(Qt::white));
        QCOMPARE(control->textColor(0).rgba(), 0x8C000000u);
        QTest::mouseClick(control, Qt::LeftButton, {}, control->buttonRect(1).center().toPoint());
        QTest::mouseClick(control, Qt::LeftButton, {}, control->buttonRect(2).center().toPoint());
        // The callback only records and does not set the selection. Unlike the segmented slider,
        // this control reports a click on the chosen button too, so the owner has to cope with a
        // repeated choice.
        QCOMPARE(chosen, (QStringList{"7 Days", "1 Month"}));   // also the one already chosen
        QCOMPARE(fakes.haptics->events.size(), 2);
    }
};

// The macro writes the main function that runs the class. The .moc file is included after it
// because a class with Q_OBJECT defined in a .cpp file needs its generated code in the same file.
QTEST_MAIN(TestVelkaroChoosers)
#include "tst_velkaro_choosers.moc"
