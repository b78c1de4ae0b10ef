// Buttons, tap targets, cards, list tiles, headers, dividers, text fields and switches.
#include "shared/appearance/appearance_controller.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/pointer_safe.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_divider.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_list_tile.h"
#include "shared/widgets/velkaro_section_header.h"
#include "shared/widgets/velkaro_switch.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"
#include "shared/widgets/velkaro_theme.h"

#include "support/fake_platform.h"
#include "support/kit_window.h"

#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>
#include <QtTest>

using Look = VelkaroButton::Look;
using Colors = VelkaroButton::Colors;
using Action = VelkaroTextField::InputAction;
using Keyboard = VelkaroTextField::KeyboardType;
// Puts these types into the meta-type system, through which addColumn stores them and QFETCH reads
// them back. The type named in QFETCH must be the one given to addColumn for that column, or Qt
// Test stops the test.
Q_DECLARE_METATYPE(Look)
Q_DECLARE_METATYPE(Colors)
Q_DECLARE_METATYPE(std::optional<Action>)
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// Keeps the alpha byte: rgba(0x0D000000) is black at alpha 13 of 255. QColor's own constructor
// from a QRgb drops the alpha, so the same number would give opaque black and the colour tables
// would compare wrongly.
QColor rgba(QRgb value)
{
    return QColor::fromRgba(value);
}

// Red in its left half, clear in the right.
class LeftHalfRed final : public QWidget {
protected:
    // Leaves the right half unpainted, so whatever lies beneath shows through there. At a width of
    // 300 the red covers columns 0 to 149, which is what the sample points a quarter of the width
    // from the centre rely on.
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(0, 0, width() / 2, height(), Qt::red); }
};

// Runs only what is already due and does not wait for time to pass. A value that is animated, such
// as the scale, still needs a QTRY_ check after this call, while a flag set by a queued step can
// be read at once.
void settle()
{
    // Queued press and hover steps, then one more turn for what they start.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace

// Qt Test runs the private slots one by one and calls init() before each test, and again before
// each row of a table. A slot whose name ends in _data is not a test itself: it fills the rows for
// the slot of the same name without the ending.
class TestVelkaroControls : public QObject {
    Q_OBJECT

private:
    // Replaced by init() before each test, so the haptic events a test reads are those of that
    // test alone, and a check for an empty list means that nothing was felt since the test began.
    FakePlatform fakes;

private slots:
    void init()
    {
        // The fakes go in before the controller is fetched, so that whatever the controller
        // reaches for on its first use finds them already in place.
        fakes = FakePlatform::install();
        AppearanceController::instance();
    }

    // --- buttons -------------------------------------------------------------------------

    void resolvedSizes_data()
    {
        // The size asked for and the size drawn differ only at certain values. A label button of
        // 56 is drawn 48 high and one of 48 is drawn 40, yet 50, which lies between them, stays
        // 50. So this is a mapping of single sizes and not a scale or a limit, and a change to it
        // should keep the values that pass through.
        QTest::addColumn<bool>("iconButton");
        QTest::addColumn<qreal>("requested");
        QTest::addColumn<qreal>("drawn");
        QTest::newRow("label 56") << false << 56.0 << 48.0;
        QTest::newRow("label 48 (default)") << false << 48.0 << 40.0;
        QTest::newRow("label 50") << false << 50.0 << 50.0;
        QTest::newRow("label 32") << false << 32.0 << 32.0;
        QTest::newRow("icon 44") << true << 44.0 << 40.0;
        QTest::newRow("icon 40 (default)") << true << 40.0 << 38.0;
        QTest::newRow("icon 36") << true << 36.0 << 36.0;
    }
    void resolvedSizes()
    {
        QFETCH(bool, iconButton);
        QFETCH(qreal, requested);
        QFETCH(qreal, drawn);
        // Checks the rule alone first, then a real widget below, so a failure tells whether the
        // mapping is wrong or the button does not apply it.
        QCOMPARE(iconButton ? VelkaroButton::resolveIconButtonSize(requested)
                            : VelkaroButton::resolveLabelButtonHeight(requested),
                 drawn);
        KitWindow window;
        // The two kinds take their size by different ways: the icon button as an argument of its
        // factory, the label button through setButtonHeight() afterwards. Both are given the size
        // asked for, not the size drawn.
        VelkaroButton *button = iconButton ? VelkaroButton::icon(VelkaroIcons::add, [] {}, nullptr, false, requested)
                                           : new VelkaroButton(QStringLiteral("Save"), [] {});
        if (!iconButton)
            button->setButtonHeight(requested);
        window.add(button);
        QVERIFY(window.show());
        QCOMPARE(button->height(), int(drawn));
        if (iconButton)
            QCOMPARE(button->width(), int(drawn));
    }

    void buttonColours_data()
    {
        // The rows fill Look by position. As the expected colours show, the order is light theme,
        // tonal, enabled, pressed, hovered, custom background, custom foreground. Values left out
        // take their defaults, which stand for an enabled button at rest with no custom colour. A
        // field put in anywhere but at the end would shift the meaning of these rows.
        QTest::addColumn<Look>("look");
        QTest::addColumn<Colors>("colors");
        const QColor black(Qt::black), white(Qt::white);
        QTest::newRow("primary light") << Look{true, false} << Colors{black, white};
        QTest::newRow("primary dark") << Look{false, false} << Colors{white, black};
        QTest::newRow("tonal light") << Look{true, true} << Colors{rgba(0x0D000000), black};
        QTest::newRow("tonal dark is transparent") << Look{false, true} << Colors{rgba(0x00000000), white};
        // A press or hover on a primary button keeps its colour and lowers the alpha: 0xD1 is 209
        // of 255, about 82 percent, for the press, and 0xE6 is 230, about 90 percent, for the
        // hover. The foreground stays fully opaque.
        QTest::newRow("primary pressed") << Look{true, false, true, true} << Colors{rgba(0xD1000000), white};
        QTest::newRow("primary hovered") << Look{true, false, true, false, true} << Colors{rgba(0xE6000000), white};
        QTest::newRow("pressed wins over hovered")
            << Look{true, true, true, true, true} << Colors{rgba(0x1F000000), black};
        QTest::newRow("tonal hovered dark") << Look{false, true, true, false, true} << Colors{rgba(0x17FFFFFF), white};
        QTest::newRow("tonal pressed dark") << Look{false, true, true, true} << Colors{rgba(0x24FFFFFF), white};
        // A custom tonal background counts only at rest. While pressed the button takes the same
        // 0x1F black as a tonal button without a custom colour, so the red is replaced and not
        // darkened.
        QTest::newRow("custom tonal background pressed")
            << Look{true, true, true, true, false, QColor(Qt::red)} << Colors{rgba(0x1F000000), black};
        QTest::newRow("custom tonal background at rest")
            << Look{true, true, true, false, false, QColor(Qt::red)} << Colors{QColor(Qt::red), black};
        // Replaced, not multiplied: darker than the enabled tonal background.
        QTest::newRow("disabled tonal") << Look{true, true, false} << Colors{rgba(0x73000000), rgba(0x8C000000)};
        // Being disabled is decided before the press and the hover, both of which are set here.
        // The result is the disabled pair, with the background at alpha 115 and the white text at
        // 140, not the pressed 0xD1.
        QTest::newRow("disabled ignores the press") << Look{true, false, false, true, true}
                                                     << Colors{rgba(0x73000000), rgba(0x8CFFFFFF)};
        QTest::newRow("custom foreground") << Look{true, false, true, false, false, {}, QColor(Qt::green)}
                                           << Colors{black, QColor(Qt::green)};
    }
    void buttonColours()
    {
        QFETCH(Look, look);
        QFETCH(Colors, colors);
        const Colors got = VelkaroButton::colorsFor(look);
        // Compares the colours as four 8-bit channels. QColor's own equality looks at 16-bit
        // components, so two colours that look the same but were built in different ways, one from
        // a byte and one from a fraction, could count as different.
        QCOMPARE(got.background.rgba(), colors.background.rgba());
        QCOMPARE(got.foreground.rgba(), colors.foreground.rgba());
    }

    void buttonShapes()
    {
        // The corner radius depends on whether a width was set, not only on the icon. An icon
        // button without a width is a circle, 40 by 40 with a radius of 20; with a width of 120 it
        // takes the radius of 16. The height of 40 is the default request of 48 after the mapping
        // tested in resolvedSizes().
        KitWindow window;
        auto *iconOnly = window.add(new VelkaroButton);
        iconOnly->setIcon(VelkaroIcons::add);
        iconOnly->setOnPressed([] {});
        auto *wide = window.add(new VelkaroButton);
        wide->setIcon(VelkaroIcons::add);
        wide->setButtonWidth(120);
        wide->setOnPressed([] {});
        auto *full = window.addStretched(new VelkaroButton(QStringLiteral("Continue"), [] {}));
        full->setButtonWidth(VelkaroButton::fullWidth);
        QVERIFY(window.show());
        QCOMPARE(iconOnly->size(), QSize(40, 40));
        QCOMPARE(iconOnly->cornerRadius(), 20.0);
        QCOMPARE(wide->size(), QSize(120, 40));
        QCOMPARE(wide->cornerRadius(), 16.0);
        // Holds only because the layout gives the button the whole width of the window. Side
        // margins in the window would make the button narrower and fail this line without any
        // fault in the button.
        QCOMPARE(full->width(), window.widget.width());
    }

    void buttonPressAndClick()
    {
        KitWindow window;
        int presses = 0;
        auto *button = window.add(new VelkaroButton(QStringLiteral("Save"), [&] { ++presses; }));
        QVERIFY(window.show());
        QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);

        // The press look comes in a queued step, never inside the press itself.
        QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
        // The press event is delivered inside mousePress(), before it returns, and no event loop
        // has run since. The look would already be set here if the button changed it directly in
        // its press handler.
        QVERIFY(!button->isPressedLook());
        settle();
        QVERIFY(button->isPressedLook());
        // The scale moves to 0.97 over time, so it is polled. The background on the next line is
        // read once, and has the pressed colour from the table in buttonColours_data().
        QTRY_COMPARE(button->currentScale(), 0.97);
        QCOMPARE(button->backgroundColor().rgba(), 0xD1000000u);
        QTest::mouseRelease(button, Qt::LeftButton, {}, button->rect().center());
        // Read without settle(): the action runs within the release itself, and only the look
        // waits for the event loop.
        QCOMPARE(presses, 1);
        settle();
        QVERIFY(!button->isPressedLook());
        QTRY_COMPARE(button->currentScale(), 1.0);

        // Released before the queued press step ran: it still ends unpressed.
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        // Both the press and the release have queued a step by now, and they must run in that
        // order. If the press step ran last, or ignored that the button was already released, the
        // button would stay in its pressed look.
        settle();
        QVERIFY(!button->isPressedLook());
        QCOMPARE(presses, 2);
    }

    void buttonKeyboard()
    {
        KitWindow window;
        QStringList pressed;
        auto *first = window.add(new VelkaroButton(QStringLiteral("One"), [&] { pressed << "one"; }));
        // Built without a callback, which is all that makes it inactive here. It stands between
        // the two live buttons so that one Tab from the first has to pass over it.
        window.add(new VelkaroButton(QStringLiteral("Disabled")));
        auto *third = window.add(new VelkaroButton(QStringLiteral("Three"), [&] { pressed << "three"; }));
        QVERIFY(window.show());
        first->setFocus(Qt::TabFocusReason);
        QTest::keyClick(first, Qt::Key_Space);
        // Tab skips the button without an action.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), third);
        QTest::keyClick(third, Qt::Key_Return);
        QTest::keyClick(third, Qt::Key_Space);
        // Space on the first button gives the one entry, then Return and Space on the third give
        // two more, so both keys trigger the action once per key click.
        QCOMPARE(pressed, (QStringList{"one", "three"}) << "three");
    }

    void loadingButton()
    {
        KitWindow window;
        int presses = 0;
        auto *button = window.add(new VelkaroButton(QStringLiteral("Save"), [&] { ++presses; }));
        // Set before the window is shown, so the spinner has to start with the button's first
        // appearance. Loading treats the button as disabled although it has an action: it is
        // inactive, shows the arrow cursor and takes the disabled background 0x73000000.
        button->setLoading(true);
        QVERIFY(window.show());
        QVERIFY(!button->isActive());
        QCOMPARE(button->cursor().shape(), Qt::ArrowCursor);
        auto *spinner = button->findChild<PenviraLoadingIndicator *>();
        QVERIFY(spinner && spinner->isVisible());
        QVERIFY(spinner->isSpinning());
        QCOMPARE(button->backgroundColor().rgba(), 0x73000000u);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        settle();
        QCOMPARE(presses, 0);
        // The click must leave no trace at all: no action, and after the queued steps have run no
        // pressed look and no shrinking either.
        QVERIFY(!button->isPressedLook());
        QCOMPARE(button->currentScale(), 1.0);

        button->setLoading(false);
        // The pointer found earlier is read again here, so the button may hide its spinner when
        // loading ends but must not delete it within setLoading(false).
        QVERIFY(!spinner->isVisible());
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QCOMPARE(presses, 1);
    }

    void hoverAppliesAfterThePointerEvent()
    {
        KitWindow window;
        auto *button = window.add(new VelkaroButton(QStringLiteral("Save"), [] {}));
        QVERIFY(window.show());
        // Enter, leave and enter within one event: the last one wins, after the event.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QEvent leave(QEvent::Leave);
        // sendEvent() delivers at once without running the event loop, so the three steps are all
        // queued before the first can take effect. That is why the button is still not hovered on
        // the check right after them.
        QApplication::sendEvent(button, &enter);
        QApplication::sendEvent(button, &leave);
        QApplication::sendEvent(button, &enter);
        QVERIFY(!button->isHovered());
        settle();
        QVERIFY(button->isHovered());
        QCOMPARE(button->backgroundColor().rgba(), 0xE6000000u);

        // A step whose control has gone is dropped.
        auto *gone = new QObject;
        bool ran = false;
        scheduleAfterPointerUpdate(gone, [&] { ran = true; });
        // The object passed as the first argument ties the step to its lifetime. Deleting it
        // before the loop runs must cancel the step, as a real callback would otherwise work on a
        // control that no longer exists.
        delete gone;
        settle();
        QVERIFY(!ran);
    }

    // --- tap targets ---------------------------------------------------------------------

    void tapWithoutActionReportsButNeverShrinks()
    {
        KitWindow window;
        QStringList events;
        auto *tap = window.add(new VelkaroTap(new VelkaroText(QStringLiteral("Row"), &VelkaroTheme::bodyMedium)));
        // Only the down and up handlers are set, not the tap itself. The pointer is still
        // reported, but without an action the row takes no keyboard focus, does not shrink and
        // gives no haptic tick.
        tap->setOnTapDown([&](const VelkaroTap::PointerDetails &) { events << "down"; });
        tap->setOnTapUp([&](const VelkaroTap::PointerDetails &) { events << "up"; });
        QVERIFY(window.show());
        QCOMPARE(tap->focusPolicy(), Qt::NoFocus);
        QTest::mousePress(tap, Qt::LeftButton, {}, tap->rect().center());
        // Something that must not happen cannot be polled for, so the test waits a few
        // milliseconds in which a shrink would have begun to move the scale away from 1.0.
        QTest::qWait(5);
        QCOMPARE(tap->currentScale(), 1.0);
        QTest::mouseRelease(tap, Qt::LeftButton, {}, tap->rect().center());
        QCOMPARE(events, (QStringList{"down", "up"}));
        QVERIFY(fakes.haptics->events.isEmpty());
    }

    void tapShrinksGivesFeedbackAndTaps()
    {
        KitWindow window;
        QStringList events;
        auto *tap = window.add(new VelkaroTap(new VelkaroText(QStringLiteral("Row"), &VelkaroTheme::bodyMedium)));
        tap->setOnTap([&] { events << "tap"; });
        tap->setOnTapDown([&](const VelkaroTap::PointerDetails &) { events << "down"; });
        tap->setOnTapUp([&](const VelkaroTap::PointerDetails &) { events << "up"; });
        tap->setBorderRadius(12);
        QVERIFY(window.show());
        QTest::mousePress(tap, Qt::LeftButton, {}, tap->rect().center());
        QTRY_COMPARE(tap->currentScale(), 0.97);
        QVERIFY(tap->graphicsEffect() != nullptr);
        QTest::mouseRelease(tap, Qt::LeftButton, {}, tap->rect().center());
        // Fixes the order for handlers that depend on one another: the up report comes before the
        // tap, so state cleared on up is already cleared when the action runs.
        QCOMPARE(events, (QStringList{"down", "up", "tap"}));
        QCOMPARE(fakes.haptics->events, QStringList{"light"});
        QTRY_COMPARE(tap->currentScale(), 1.0);

        // The keyboard presses it like a click.
        tap->setFocus(Qt::TabFocusReason);
        QTest::keyClick(tap, Qt::Key_Space);
        // Counts only the taps, one from the mouse and one from Space. Whether the keyboard also
        // reports a down and an up is left open on purpose of this check, since the full list is
        // not compared again.
        QCOMPARE(events.count("tap"), 2);
    }

    // The keyboard ring follows the content's corners: a round icon button gets a round ring,
    // not the kit's small-cornered square.
    void tapFocusRingFollowsTheContent()
    {
        // The box is 40 wide with corners of 20, which makes it a circle. The tap has no radius of
        // its own at first, so it must take the 20 from its content.
        auto *round = new VelkaroIconView(VelkaroIcons::add, 18);
        round->setBox(40, 20, [](const QWidget *) { return QColor(Qt::gray); });
        VelkaroTap roundTap(round);
        QCOMPARE(roundTap.focusRingRadius(), 20.0);
        // A radius set on the tap itself wins over that of the content. The plain icon further
        // down has neither, and there the theme's small radius is the fallback.
        roundTap.setBorderRadius(6);
        QCOMPARE(roundTap.focusRingRadius(), 6.0);
        VelkaroTap plainTap(new VelkaroIconView(VelkaroIcons::add, 18));
        QCOMPARE(plainTap.focusRingRadius(), qreal(VelkaroTheme::borderRadiusSmall));
    }

    // A tap with rounded corners draws its content through a picture it keeps between paints:
    // the content shows inside the corners and not outside them, whatever size the tap had
    // the paint before, and a rounded tap inside another draws into a picture of its own.
    void roundedTapClipsItsContent_data()
    {
        QTest::addColumn<bool>("nested");
        QTest::newRow("alone") << false;
        QTest::newRow("inside a rounded tap") << true;
    }
    void roundedTapClipsItsContent()
    {
        QFETCH(bool, nested);
        // Makes a widget that paints its whole area in one colour. A plain child widget paints no
        // background unless autoFillBackground is on, so without it the blue frame would not be
        // seen. The widget has no parent yet and is handed to a tap.
        const auto filled = [](QColor colour) {
            auto *content = new QWidget;
            content->setAutoFillBackground(true);
            QPalette palette = content->palette();
            palette.setColor(QPalette::Window, colour);
            content->setPalette(palette);
            return content;
        };
        QWidget window;
        window.setAutoFillBackground(true);
        QPalette white = window.palette();
        white.setColor(QPalette::Window, Qt::white);
        window.setPalette(white);
        window.resize(400, 300);
        auto *inner = new VelkaroTap(new LeftHalfRed);
        inner->setBorderRadius(16);
        // The loop below moves only the outer tap. Alone, that is the inner tap itself; nested,
        // the frame's layout then sizes the inner one to the frame less 20 on each side, so 300 by
        // 120 leaves it 260 by 80.
        VelkaroTap *outer = inner;
        if (nested) {
            auto *frame = filled(Qt::blue);
            auto *column = new QVBoxLayout(frame);
            column->setContentsMargins(20, 20, 20, 20);
            column->addWidget(inner);
            outer = new VelkaroTap(frame);
            outer->setBorderRadius(16);
        }
        // Has to come before the window is shown. A child that is given to a window already
        // visible stays hidden until it is shown itself.
        outer->setParent(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Wide, then narrow, then tall: each paint reuses the rows of the one before.
        for (const QRect &geometry : {QRect(10, 10, 300, 120), QRect(10, 10, 120, 80), QRect(10, 10, 200, 260)}) {
            outer->setGeometry(geometry);
            QCoreApplication::processEvents();
            // The samples below use widget coordinates as pixel positions in this image, which
            // holds as long as the grab has a device pixel ratio of 1.
            const QImage shown = window.grab().toImage();
            const QRect innerArea(inner->mapTo(&window, QPoint()), inner->size());
            // The point one pixel in from a corner lies about 21 from the centre of the corner's
            // arc, more than the radius of 16, so it is outside the rounded shape and shows the
            // white window. Nested, the outer tap's corners are not sampled.
            if (!nested) {
                QCOMPARE(shown.pixelColor(geometry.topLeft() + QPoint(1, 1)), QColor(Qt::white));
                QCOMPARE(shown.pixelColor(geometry.bottomRight() - QPoint(1, 1)), QColor(Qt::white));
            }
            const QColor beneath = nested ? QColor(Qt::blue) : QColor(Qt::white);
            // A quarter of the width left of the centre is in the middle of the red half. The
            // second sample is just above the last row and well past the 16 of the corner, so it
            // proves that the picture reaches the bottom, which matters most when the tap has just
            // grown taller.
            QCOMPARE(shown.pixelColor(innerArea.center() - QPoint(innerArea.width() / 4, 0)), QColor(Qt::red));
            QCOMPARE(shown.pixelColor(innerArea.bottomLeft() + QPoint(innerArea.width() / 4, -1)), QColor(Qt::red));
            // Nothing of an earlier, wider paint is left where the content is clear.
            QCOMPARE(shown.pixelColor(innerArea.center() + QPoint(innerArea.width() / 4, 0)), beneath);
            if (nested) {
                QCOMPARE(shown.pixelColor(geometry.topLeft() + QPoint(geometry.width() / 2, 4)), QColor(Qt::blue));
                // Just outside the inner tap's rounded corner the frame's blue must show. Red
                // would mean that the corner was not cut, and another colour that the inner
                // picture had been drawn over the outer one.
                QCOMPARE(shown.pixelColor(innerArea.topLeft() + QPoint(1, 1)), QColor(Qt::blue));
            }
        }
    }

    void tapBecomesAHorizontalDrag()
    {
        KitWindow window;
        QStringList events;
        qreal moved = 0;
        qreal velocity = 0;
        auto *tap = window.addStretched(new VelkaroTap(new VelkaroText(QStringLiteral("Row"), &VelkaroTheme::bodyMedium)));
        tap->setOnTap([&] { events << "tap"; });
        tap->setOnTapCancel([&] { events << "cancel"; });
        tap->setOnHorizontalDragStart([&](const VelkaroTap::DragDetails &) { events << "start"; });
        tap->setOnHorizontalDragUpdate([&](const VelkaroTap::DragDetails &d) { moved += d.delta; });
        tap->setOnHorizontalDragEnd([&](const VelkaroTap::DragDetails &d) {
            events << "end";
            velocity = d.velocity;
        });
        QVERIFY(window.show());
        const QPoint from = tap->rect().center();
        QTest::mousePress(tap, Qt::LeftButton, {}, from);
        // The trailing 20 is a delay in milliseconds before the event is sent. The move is mostly
        // sideways, 30 against 2 down, so it counts as a horizontal drag.
        QTest::mouseMove(tap, from + QPoint(-30, 2), 20);
        QTest::mouseMove(tap, from + QPoint(-60, 2), 20);
        QTest::mouseRelease(tap, Qt::LeftButton, {}, from + QPoint(-60, 2), 20);
        // Once the pointer has moved far enough the tap is given up before the drag begins, and
        // the release ends the drag without a tap. A handler can therefore undo its pressed state
        // on cancel before it starts to follow the drag.
        QCOMPARE(events, (QStringList{"cancel", "start", "end"}));
        // The sum of the deltas is the full way from the press. The distance covered before the
        // drag was recognised is not lost, so content that follows the pointer stays under it.
        QCOMPARE(moved, -60.0);
        // 60 pixels to the left in 60 ms.
        QCOMPARE(velocity, -1000.0);
    }

    // --- cards, tiles, headers, dividers ---------------------------------------------------

    void cards()
    {
        KitWindow window;
        auto *plain = window.addStretched(new VelkaroCard(new VelkaroText(QStringLiteral("A"), &VelkaroTheme::bodyMedium)));
        int taps = 0;
        auto *tappable = window.addStretched(new VelkaroCard(new VelkaroText(QStringLiteral("B"), &VelkaroTheme::bodyMedium)));
        tappable->setOnTap([&] { ++taps; });
        auto *outlined = window.addStretched(VelkaroCard::outlined(new VelkaroText(QStringLiteral("C"), &VelkaroTheme::bodyMedium)));
        QVERIFY(window.show());
        // A card with no action has no fill of its own. The tappable one below is told apart by
        // its inset, its cursor and its hover tint.
        QCOMPARE(plain->backgroundColor().alpha(), 0);
        QCOMPARE(plain->cornerRadius(), 18.0);
        QCOMPARE(plain->contentLayout()->contentsMargins(), QMargins(16, 16, 16, 16));
        // A tappable card stands 6 in from each side.
        QCOMPARE(tappable->boxRect().width(), plain->boxRect().width() - 12);
        QCOMPARE(tappable->cursor().shape(), Qt::PointingHandCursor);
        // The outlined card keeps 16 on three sides and takes 28 at the bottom, so a layout that
        // assumes equal margins would be 12 short.
        QCOMPARE(outlined->contentLayout()->contentsMargins(), QMargins(16, 16, 16, 28));

        // The point lies inside the box even with the 6 that a tappable card is inset. The tint
        // then fades in, so its opacity is polled, while its colour is fixed from the start.
        QEnterEvent enter(QPointF(20, 5), QPointF(20, 5), QPointF(20, 5));
        QApplication::sendEvent(tappable, &enter);
        settle();
        QTRY_COMPARE(tappable->tintOpacity(), 1.0);
        QCOMPARE(tappable->tintColor().rgba(), 0x0A000000u);
        QTest::mouseClick(tappable, Qt::LeftButton, {}, tappable->rect().center());
        QCOMPARE(taps, 1);
        QVERIFY(fakes.haptics->events.isEmpty());   // cards give no feedback
        QVERIFY(!VelkaroCardFlatScope::flatOf(tappable));
    }

    void listTiles()
    {
        KitWindow light;
        auto *destructive = light.addStretched(VelkaroListTile::destructive(VelkaroIcons::logout, QStringLiteral("Sign Out"), [] {}));
        // A destructive tile does not take this colour: the title is expected to be black below.
        // The plain tile after it does take its blue, so the setter works and it is the kind of
        // tile that decides.
        destructive->setTitleColor(QColor(Qt::red));
        auto *still = light.addStretched(new VelkaroListTile(QStringLiteral("Version")));
        still->setTitleColor(QColor(Qt::blue));
        int taps = 0;
        auto *navigation = light.addStretched(VelkaroListTile::navigation(VelkaroIcons::settings, QStringLiteral("Settings"),
                                                                          [&] { ++taps; }, QStringLiteral("All of them")));
        // A navigation tile shows its chevron in the trailing place, so a trailing widget given by
        // the caller is not taken: trailingView() stays null and the chevron is still found by its
        // object name.
        navigation->setTrailing(new QWidget);
        QVERIFY(light.show());
        QCOMPARE(destructive->titleColor(), QColor(Qt::black));
        QCOMPARE(still->titleColor(), QColor(Qt::blue));
        QVERIFY(!still->isTappable());
        QCOMPARE(still->cursor().shape(), Qt::ArrowCursor);
        QVERIFY(navigation->trailingView() == nullptr);
        QVERIFY(navigation->findChild<VelkaroIconView *>(QStringLiteral("chevron")));
        QCOMPARE(navigation->subtitleView()->text(), QStringLiteral("All of them"));
        QCOMPARE(navigation->leadingView()->boxColor().rgba(), 0x1A000000u);
        QTest::mouseClick(navigation, Qt::LeftButton, {}, navigation->rect().center());
        QCOMPARE(taps, 1);
        QCOMPARE(fakes.haptics->events, QStringList{"light"});
        QTest::mouseClick(still, Qt::LeftButton, {}, still->rect().center());
        // Still one event, the tick from the navigation tile. A tile without a callback gives no
        // feedback, just as it shows no hand cursor.
        QCOMPARE(fakes.haptics->events.size(), 1);

        KitWindow dark(false);
        auto *darkTile = dark.addStretched(VelkaroListTile::navigation(VelkaroIcons::settings, QStringLiteral("Settings"), [] {}));
        QVERIFY(dark.show());
        // The icon box that has a faint black fill in the light theme is fully transparent in the
        // dark one, and the tint there is white, since black would hardly show.
        QCOMPARE(darkTile->leadingView()->boxColor().alpha(), 0);
        QCOMPARE(darkTile->tintColor().rgba(), 0x0DFFFFFFu);
    }

    void toggleTile()
    {
        KitWindow window;
        QList<bool> reported;
        auto *tile = window.addStretched(VelkaroListTile::toggle(VelkaroIcons::dock, QStringLiteral("Motion Dock"), {},
                                                                 true, [&](bool on) { reported << on; }));
        QVERIFY(window.show());
        // Only the switch inside answers the pointer, not the row around it, so the click below is
        // sent to the switch view.
        QVERIFY(!tile->isTappable());
        QVERIFY(tile->switchView()->value());
        QTest::mouseClick(tile->switchView(), Qt::LeftButton, {}, tile->switchView()->rect().center());
        // The callback gets the value asked for, the opposite of the one shown: the tile was built
        // with true, so a tap reports false. The owner has to pass that back for the switch to
        // move.
        QCOMPARE(reported, QList<bool>{false});
        // The switch shows what its owner passes, not the tap.
        QVERIFY(tile->switchView()->value());
        QCOMPARE(tile->switchView()->currentColor(), VelkaroSwitch::onColor());
    }

    void headersAndDividers()
    {
        KitWindow window;
        auto *header = window.addStretched(new VelkaroSectionHeader(QStringLiteral("account settings")));
        auto *divider = window.addStretched(new VelkaroDivider);
        QVERIFY(window.show());
        // The text held by the title is itself in capitals, so code that looks for a header by its
        // text must search for the capital form.
        QCOMPARE(header->titleView()->text(), QStringLiteral("ACCOUNT SETTINGS"));
        QCOMPARE(header->titleView()->textStyle(), VelkaroTheme::titleMedium(header));
        QCOMPARE(divider->height(), 17);
        QCOMPARE(divider->lineColor().rgba(), 0x0F000000u);
    }

    // --- text fields and switches ----------------------------------------------------------

    void inputActions_data()
    {
        // A given action wins in all cases. Otherwise a field limited to one line gets Done, and
        // so does a longer one with a phone or number keyboard. Any other field gets Newline,
        // since there the key has to be able to break the line. An empty line limit means no
        // limit, not one line.
        QTest::addColumn<std::optional<Action>>("given");
        QTest::addColumn<std::optional<int>>("maxLines");
        QTest::addColumn<Keyboard>("keyboard");
        QTest::addColumn<Action>("action");
        QTest::newRow("one line") << std::optional<Action>() << std::optional<int>(1) << Keyboard::Default << Action::Done;
        QTest::newRow("three lines, phone") << std::optional<Action>() << std::optional<int>(3) << Keyboard::Phone
                                            << Action::Done;
        QTest::newRow("three lines, number") << std::optional<Action>() << std::optional<int>(3) << Keyboard::Decimal
                                             << Action::Done;
        QTest::newRow("three lines, text") << std::optional<Action>() << std::optional<int>(3) << Keyboard::Text
                                           << Action::Newline;
        QTest::newRow("no limit") << std::optional<Action>() << std::optional<int>() << Keyboard::Default
                                  << Action::Newline;
        QTest::newRow("given") << std::optional<Action>(Action::Search) << std::optional<int>(1) << Keyboard::Default
                               << Action::Search;
    }
    void inputActions()
    {
        QFETCH(std::optional<Action>, given);
        QFETCH(std::optional<int>, maxLines);
        QFETCH(Keyboard, keyboard);
        QFETCH(Action, action);
        QCOMPARE(VelkaroTextField::resolveInputAction(given, maxLines, keyboard), action);
    }

    void passwordField()
    {
        KitWindow window;
        auto *field = window.addStretched(VelkaroTextField::password(QStringLiteral("Password"), VelkaroIcons::lock));
        VelkaroTextField::Options options;
        options.obscureText = true;
        // Conflicts with the hidden text on purpose: a QLineEdit, which is what hides the
        // characters, holds a single line.
        options.maxLines = 3;
        auto *hidden = window.addStretched(new VelkaroTextField(options));
        QVERIFY(window.show());
        QVERIFY(field->isObscured());
        QCOMPARE(field->lineEdit()->echoMode(), QLineEdit::Password);
        QVERIFY(field->eyeToggle());
        QCOMPARE(field->eyeToggle()->height(), 36);
        QTest::mouseClick(field->eyeToggle(), Qt::LeftButton, {}, field->eyeToggle()->rect().center());
        QVERIFY(!field->isObscured());
        QCOMPARE(field->lineEdit()->echoMode(), QLineEdit::Normal);
        // The caller's same setting again keeps the text shown.
        field->setObscureText(true);
        QVERIFY(!field->isObscured());
        // Hidden text is one line, whatever the limit.
        QVERIFY(hidden->lineEdit() != nullptr);
        QCOMPARE(hidden->lineLimit(), 1);
    }

    void codeField()
    {
        KitWindow window;
        auto *code = window.addStretched(VelkaroTextField::code());
        QVERIFY(window.show());
        QTRY_VERIFY(code->lineEdit()->hasFocus());   // focused when shown
        // Dropping the letters leaves 123456789, nine digits, and the field stops at eight.
        // Letters must not use up places: if the limit came first, 12ab3456 would leave only six
        // digits.
        QTest::keyClicks(code->lineEdit(), QStringLiteral("12ab3456789"));
        QCOMPARE(code->text(), QStringLiteral("12345678"));
        QVERIFY(!code->findChild<VelkaroText *>(QStringLiteral("below"))->isVisible());
        QCOMPARE(code->lineEdit()->placeholderText(), QStringLiteral("12345678"));
        // Turns points into pixels at 96 dots per inch: 18 points times 96 divided by 72 is 24,
        // the size as the kit counts it.
        QCOMPARE(code->lineEdit()->font().pointSizeF() * 96 / 72, 24.0);
    }

    void fieldSurface()
    {
        KitWindow light;
        VelkaroTextField::Options unfilled;
        unfilled.filled = false;
        auto *plain = light.addStretched(new VelkaroTextField(unfilled));
        VelkaroTextField::Options large;
        large.hint = QStringLiteral("Amount");
        large.style = [](const QWidget *) { return VelkaroTextStyle{24, 500, 0, QColor()}; };
        auto *big = light.addStretched(new VelkaroTextField(large));
        QVERIFY(light.show());
        QCOMPARE(plain->fillColor().alpha(), 0);
        QCOMPARE(big->fillColor().rgba(), 0x0D000000u);
        plain->lineEdit()->setFocus();
        QVERIFY(plain->hasInputFocus());
        // The target changes at once with the focus, while the drawn border moves towards it. So
        // the target is compared directly and the colour is polled.
        QCOMPARE(plain->borderTarget().rgba(), 0x66000000u);
        QTRY_COMPARE(plain->borderColor().rgba(), 0x66000000u);
        // The hint is drawn in the text's font, so at the text's size.
        QCOMPARE(big->lineEdit()->font().pointSizeF() * 96 / 72, 24.0);

        KitWindow dark(false);
        auto *darkField = dark.addStretched(new VelkaroTextField);
        QVERIFY(dark.show());
        // This field is filled by its default options, yet in the dark theme its fill is
        // transparent, unlike the light one's 0x0D000000. Only the border, white at alpha 102,
        // marks the focus.
        QCOMPARE(darkField->fillColor().alpha(), 0);
        darkField->lineEdit()->setFocus();
        QCOMPARE(darkField->borderTarget().rgba(), 0x66FFFFFFu);
    }

    void formFieldShowsItsValidation()
    {
        KitWindow window;
        VelkaroTextField::Options options;
        options.asFormField = true;
        options.text = QStringLiteral("x");
        // Returns the message to show, or nothing when the text is fine. The starting text has one
        // character, fewer than three, so the first validate() fails and puts the message under
        // the field.
        options.validator = [](const QString &text) -> std::optional<QString> {
            if (text.size() < 3)
                return QStringLiteral("Too short");
            return std::nullopt;
        };
        auto *field = window.addStretched(new VelkaroTextField(options));
        QVERIFY(window.show());
        QVERIFY(!field->validate());
        auto *below = field->findChild<VelkaroText *>(QStringLiteral("below"));
        QVERIFY(below->isVisible());
        QCOMPARE(below->text(), QStringLiteral("Too short"));
        field->setText(QStringLiteral("long enough"));
        // Validated again before the message is checked, since this test only promises that it
        // goes with a passing validate(), not with the change of text.
        QVERIFY(field->validate());
        QVERIFY(!below->isVisible());
    }

    void switches()
    {
        KitWindow window;
        // With no callback the switch is fixed even though its value is on: it is drawn at half
        // opacity, takes no focus and gives no tick when clicked.
        auto *fixed = window.add(new VelkaroSwitch(true));
        QList<bool> reported;
        auto *live = window.add(new VelkaroSwitch(true, [&](bool on) { reported << on; }));
        QVERIFY(window.show());
        QCOMPARE(fixed->drawnOpacity(), 0.5);
        QCOMPARE(fixed->diameter(), 44 * 0.72);
        QTest::mouseClick(fixed, Qt::LeftButton, {}, fixed->rect().center());
        QVERIFY(fakes.haptics->events.isEmpty());
        QCOMPARE(fixed->focusPolicy(), Qt::NoFocus);

        QTest::mouseClick(live, Qt::LeftButton, {}, live->rect().center());
        QCOMPARE(reported, QList<bool>{false});
        QCOMPARE(fakes.haptics->events, QStringList{"light"});
        // Still the on colour after a click that reported false, because the switch waits for its
        // owner. The setValue(false) that follows plays the owner's part, and only then does the
        // colour move.
        QCOMPARE(live->currentColor(), VelkaroSwitch::onColor());
        live->setValue(false);
        QTRY_COMPARE(live->currentColor(), VelkaroSwitch::offColor());
        live->setFocus(Qt::TabFocusReason);
        QTest::keyClick(live, Qt::Key_Space);
        // The second report is true because the value was false when Space was pressed. Mouse and
        // keyboard both ask for the opposite of the current value.
        QCOMPARE(reported, (QList<bool>{false, true}));
    }
};

// Creates the application object and runs the tests. The moc output is included after it because
// the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestVelkaroControls)
#include "tst_velkaro_controls.moc"
