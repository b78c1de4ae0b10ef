// A chat message's painted text as a reader uses it: a drag selects exactly the characters it
// passes (across wrapped lines and line breaks, in either direction), a double-click a word;
// Ctrl+C and the menu's "Copy" put the selection on the clipboard; a new width or text size
// keeps the selected characters; a press on another control clears the selection.
#include "shared/appearance/appearance_controller.h"
#include "shared/messages/selectable_message_text.h"
#include "shared/services/app_settings.h"
#include "support/fake_platform.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Where character `position` stands in `text` laid out at `width`: worked out by a layout of
// its own through the inverse of what the widget uses (x for a position, not a position for x).
QPoint pointOfCharacter(const SelectableMessageText &text, int position)
{
    QString shown = text.text();
    shown.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(shown, MessageTextLayout(text.text(), 16).font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(text.width());
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    const QTextLine line = layout.lineForTextPosition(position);
    // A hair inside the character, so rounding cannot land on its neighbour's edge.
    return QPoint(qRound(line.cursorToX(position)) + 1, int(line.y() + line.height() / 2));
}

void dragAcross(SelectableMessageText &text, QPoint from, QPoint to)
{
    QTest::mousePress(&text, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, to, text.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&text, &move);
    QTest::mouseRelease(&text, Qt::LeftButton, {}, to);
}

// A translucent fill over its whole rectangle, as a bubble lies on its page.
class Fill final : public QWidget {
public:
    Fill(QColor colour, QWidget *parent) : QWidget(parent), m_colour(colour) {}

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), m_colour); }

private:
    QColor m_colour;
};

// `over` laid on `page` as the window blends it.
QColor blended(QColor page, QColor over)
{
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(page);
    QPainter painter(&pixel);
    painter.fillRect(QRect(0, 0, 1, 1), over);
    painter.end();
    return pixel.pixelColor(0, 0);
}

} // namespace

class TestSelectableMessageText : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;

    // A shown text at `width`, in a window with a second control to press.
    struct Shown {
        std::unique_ptr<QWidget> window;
        SelectableMessageText *text = nullptr;
        QLineEdit *other = nullptr;
    };
    static Shown show(const QString &content, int width)
    {
        Shown shown;
        shown.window = std::make_unique<QWidget>();
        auto *column = new QVBoxLayout(shown.window.get());
        column->setContentsMargins(0, 0, 0, 0);
        shown.text = new SelectableMessageText(content, 16, 400, Qt::black, shown.window.get());
        shown.other = new QLineEdit(shown.window.get());
        column->addWidget(shown.text);
        column->addWidget(shown.other);
        column->addStretch();
        shown.window->resize(width, 600);
        shown.window->show();
        shown.window->activateWindow();
        if (!QTest::qWaitForWindowExposed(shown.window.get()))
            return {};
        return shown;
    }

private slots:
    void init()
    {
        fakes = FakePlatform::install();
        AppSettings::instance().resetForTesting();
        QGuiApplication::clipboard()->clear();
    }

    void cleanup()
    {
        AppSettings::instance().setRoventoTextSize(u"Medium"_s);
        QTRY_COMPARE(AppearanceController::instance().textScale(), 1.0);
    }

    void aDragSelectsTheCharactersItPasses_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("selected");
        const QString pickup = u"Pick up at gate 4 behind the blue hall"_s;
        QTest::newRow("within a line") << pickup << 600 << 11 << 17 << u"gate 4"_s;
        QTest::newRow("right to left") << pickup << 600 << 17 << 11 << u"gate 4"_s;
        // At 120 px the text wraps over several lines.
        QTest::newRow("across wrapped lines") << pickup << 120 << 5 << 28 << u"up at gate 4 behind the"_s;
        QTest::newRow("across a line break") << u"Dock 7\nsecond door"_s << 400 << 5 << 13 << u"7\nsecond"_s;
        const QString number = u"Reference 00012345678900001234567890 sent"_s;
        QTest::newRow("inside a word broken to fit") << number << 150 << 14 << 30 << number.mid(14, 16);
    }
    void aDragSelectsTheCharactersItPasses()
    {
        QFETCH(QString, content);
        QFETCH(int, width);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, selected);
        Shown shown = show(content, width);
        QVERIFY(shown.text);
        dragAcross(*shown.text, pointOfCharacter(*shown.text, from), pointOfCharacter(*shown.text, to));
        QCOMPARE(shown.text->selectedText(), selected);
        // A drag starting anew replaces the selection; a plain click leaves none.
        QTest::mouseClick(shown.text, Qt::LeftButton, {}, pointOfCharacter(*shown.text, from));
        QVERIFY(!shown.text->hasSelectedText());
    }

    void aDragPastTheEndSelectsToTheEnd()
    {
        Shown shown = show(u"Pallets on the left"_s, 400);
        QVERIFY(shown.text);
        dragAcross(*shown.text, pointOfCharacter(*shown.text, 8), QPoint(shown.text->width() - 2, shown.text->height() + 40));
        QCOMPARE(shown.text->selectedText(), u"on the left"_s);
    }

    void aDoubleClickSelectsAWord_data()
    {
        QTest::addColumn<int>("at");
        QTest::addColumn<QString>("word");
        QTest::newRow("first word") << 1 << u"Unload"_s;
        QTest::newRow("middle") << 11 << u"ramp"_s;
        QTest::newRow("last character") << 19 << u"today"_s;
    }
    void aDoubleClickSelectsAWord()
    {
        QFETCH(int, at);
        QFETCH(QString, word);
        Shown shown = show(u"Unload at ramp today"_s, 400);
        QVERIFY(shown.text);
        QTest::mouseDClick(shown.text, Qt::LeftButton, {}, pointOfCharacter(*shown.text, at));
        QCOMPARE(shown.text->selectedText(), word);
    }

    void copyPutsTheSelectionOnTheClipboard()
    {
        Shown shown = show(u"Code 4417 for the gate"_s, 400);
        QVERIFY(shown.text);
        dragAcross(*shown.text, pointOfCharacter(*shown.text, 5), pointOfCharacter(*shown.text, 9));
        QCOMPARE(shown.text->selectedText(), u"4417"_s);
        shown.text->setFocus();
        QTest::keyClick(shown.text, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), u"4417"_s);

        // The menu's Copy does the same and keeps the selection while the menu is up.
        QGuiApplication::clipboard()->clear();
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(4, 4), shown.text->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(shown.text, &menuEvent);
        QMenu *menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr);
        auto *copy = menu->findChild<QAction *>(u"copyAction"_s);
        QVERIFY(copy && copy->isEnabled());
        QCOMPARE(copy->text(), u"Copy"_s);
        copy->trigger();
        menu->close();
        QCOMPARE(QGuiApplication::clipboard()->text(), u"4417"_s);
        QCOMPARE(shown.text->selectedText(), u"4417"_s);
    }

    void withoutASelectionCopyIsOffAndSelectAllTakesTheWholeText()
    {
        Shown shown = show(u"Two lines\nof text"_s, 400);
        QVERIFY(shown.text);
        std::unique_ptr<QMenu> menu(shown.text->createContextMenu(nullptr));
        QVERIFY(!menu->findChild<QAction *>(u"copyAction"_s)->isEnabled());
        // Ctrl+C with nothing selected leaves the clipboard alone.
        QGuiApplication::clipboard()->setText(u"before"_s);
        shown.text->setFocus();
        QTest::keyClick(shown.text, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), u"before"_s);
        menu->findChild<QAction *>(u"selectAllAction"_s)->trigger();
        QTest::keyClick(shown.text, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), u"Two lines\nof text"_s);
    }

    void aNewWidthKeepsTheSelectedCharacters()
    {
        const QString content = u"Leave the parcel with the neighbour at number twelve"_s;
        Shown shown = show(content, 600);
        QVERIFY(shown.text);
        dragAcross(*shown.text, pointOfCharacter(*shown.text, 10), pointOfCharacter(*shown.text, 36));
        QCOMPARE(shown.text->selectedText(), u"parcel with the neighbour "_s);
        const int oneLine = shown.text->height();
        shown.window->resize(110, 600);
        QTRY_VERIFY(shown.text->height() > 2 * oneLine);
        QCOMPARE(shown.text->heightForWidth(110), shown.text->height());
        QCOMPARE(shown.text->selectedText(), u"parcel with the neighbour "_s);
        // Selecting at the new width lands on the characters of the new lines.
        dragAcross(*shown.text, pointOfCharacter(*shown.text, 26), pointOfCharacter(*shown.text, 35));
        QCOMPARE(shown.text->selectedText(), u"neighbour"_s);
    }

    // Layouts measure the text at other widths than it is shown at, each more than once: every
    // measure is the one a fresh text gives, and what is drawn and hit stays the text at its
    // own width.
    void measuresAtOtherWidthsKeepTheShownLines()
    {
        const QString content = u"Leave the parcel with the neighbour at number twelve, the blue door"_s;
        Shown shown = show(content, 300);
        QVERIFY(shown.text);
        const auto drawn = [&] { return shown.text->grab().toImage(); };
        const QImage before = drawn();
        SelectableMessageText fresh(content, 16, 400, Qt::black);
        for (int width : {40, 110, 300, 600, 110, 40})
            QCOMPARE(shown.text->heightForWidth(width), fresh.heightForWidth(width));
        QCOMPARE(shown.text->sizeHint(), fresh.sizeHint());
        QCOMPARE(shown.text->minimumSizeHint(), fresh.minimumSizeHint());
        QCOMPARE(drawn(), before);
        dragAcross(*shown.text, pointOfCharacter(*shown.text, 10), pointOfCharacter(*shown.text, 16));
        QCOMPARE(shown.text->selectedText(), u"parcel"_s);
    }

    // A text sized as a label is (its size hints asked first, as a layout asks them) measures
    // and draws as one whose text was first laid out unwrapped: a text that fits keeps one
    // layout for both, a wider one is wrapped where it was.
    void sizedFirstMeasuresAndDrawsAsUnwrappedFirst_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("maximumWidth");
        QTest::newRow("fits on one line") << u"On my way"_s << 260;
        QTest::newRow("wraps") << u"Leave the parcel with the neighbour at number twelve, the blue door"_s << 260;
        QTest::newRow("line breaks, each fits") << u"Ring twice\nback door\nthanks"_s << 260;
        QTest::newRow("line breaks, one wraps")
            << u"Ring twice\nLeave the parcel with the neighbour at number twelve\nthanks"_s << 260;
        QTest::newRow("a word wider than the bubble") << u"https://example.com/track/0123456789abcdefghijklmnop"_s << 160;
        QTest::newRow("emoji among words") << u"Here now 📦 at the gate, the one by the 🚲 stand on the left"_s << 200;
        QTest::newRow("empty") << QString() << 260;
    }

    void sizedFirstMeasuresAndDrawsAsUnwrappedFirst()
    {
        QFETCH(QString, content);
        QFETCH(int, maximumWidth);
        SelectableMessageText sized(content, 15, 400, Qt::black);
        sized.setMaximumWidth(maximumWidth);
        const QSize hint = sized.sizeHint();
        const QSize smallest = sized.minimumSizeHint();

        SelectableMessageText unwrapped(content, 15, 400, Qt::black);
        unwrapped.setMaximumWidth(maximumWidth);
        MessageTextLayout reference(content, 15, 400);
        const QSizeF natural = reference.naturalSize();
        QCOMPARE(unwrapped.naturalWidth(), int(natural.width()));
        const int cap = std::min(int(QFontMetricsF(reference.font()).averageCharWidth() * 80), maximumWidth);
        const int width = std::min(int(natural.width()), cap);
        QCOMPARE(hint, QSize(width, int(reference.sizeAt(width).height())));
        QCOMPARE(smallest, QSize(std::min(int(natural.width()), std::max(1, int(reference.minimumWidth()))),
                                 int(natural.height())));
        QCOMPARE(unwrapped.sizeHint(), hint);
        QCOMPARE(unwrapped.minimumSizeHint(), smallest);
        for (int other : {1, width / 2, width, width + 40})
            QCOMPARE(sized.heightForWidth(other), unwrapped.heightForWidth(other));

        const QSize shownSize = hint.expandedTo(QSize(1, 1));
        sized.resize(shownSize);
        unwrapped.resize(shownSize);
        QCOMPARE(sized.grab().toImage(), unwrapped.grab().toImage());
    }

    void theWindowShowsTheTextOverItsBackdropAsDrawnDirectly_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QColor>("page");
        QTest::addColumn<QColor>("frame");
        QTest::addColumn<QColor>("ink");
        QTest::newRow("a partner's line, light") << u"On my way"_s << QColor(Qt::white) << QColor(0, 0, 0, 13) << QColor(Qt::black);
        QTest::newRow("an own message, wrapped")
            << u"Leave the parcel with the neighbour at number twelve, the blue door by the gate"_s
            << QColor(Qt::white) << QColor(0, 122, 255, 204) << QColor(Qt::white);
        QTest::newRow("dark, line breaks and emoji") << u"Ring twice\nback door 📦\nthanks"_s << QColor(Qt::black)
                                                     << QColor(255, 255, 255, 20) << QColor(Qt::white);
    }

    void theWindowShowsTheTextOverItsBackdropAsDrawnDirectly()
    {
        QFETCH(QString, content);
        QFETCH(QColor, page);
        QFETCH(QColor, frame);
        QFETCH(QColor, ink);
        QWidget window;
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, page);
        window.setPalette(palette);
        auto *bubble = new Fill(frame, &window);
        bubble->setGeometry(20, 20, 300, 200);
        auto *text = new SelectableMessageText(content, 15, 400, ink, bubble);
        text->setGeometry(12, 10, 276, 180);
        text->setOpaqueBackdrop(blended(page, frame));
        window.resize(340, 240);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The window's own repaints (the second through the picture of the first) against the
        // window drawn into an image (every glyph drawn as it stands).
        const auto onScreen = [&] {
            window.repaint();
            window.repaint();
            return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        };
        const auto drawnDirectly = [&] { return window.grab().toImage().convertToFormat(QImage::Format_RGB32); };
        QCOMPARE(onScreen(), drawnDirectly());
        // The window does copy the picture: over a backdrop it was told wrongly, it shows that one.
        text->setOpaqueBackdrop(QColor(Qt::red));
        QVERIFY(onScreen() != drawnDirectly());
        text->setOpaqueBackdrop(blended(page, frame));
        QCOMPARE(onScreen(), drawnDirectly());
        // Another text (a recycled bubble), another width, a selection: each shows as drawn.
        text->setText(u"Parking in front now."_s);
        QCOMPARE(onScreen(), drawnDirectly());
        text->setGeometry(12, 10, 140, 180);
        QCOMPARE(onScreen(), drawnDirectly());
        text->selectAll();
        QCOMPARE(onScreen(), drawnDirectly());
    }

    void aPressOnAnotherControlClearsTheSelection()
    {
        Shown shown = show(u"Ring twice at the back door"_s, 400);
        QVERIFY(shown.text);
        dragAcross(*shown.text, pointOfCharacter(*shown.text, 0), pointOfCharacter(*shown.text, 4));
        QCOMPARE(shown.text->selectedText(), u"Ring"_s);
        QTRY_VERIFY(shown.text->hasFocus());
        QTest::mouseClick(shown.other, Qt::LeftButton);
        QTRY_VERIFY(shown.other->hasFocus());
        QVERIFY(!shown.text->hasSelectedText());
    }

    void readersSeeTheTextAndTheIBeam()
    {
        SelectableMessageText text(u"On my way"_s, 16, 400, Qt::black);
        QCOMPARE(text.accessibleName(), u"On my way"_s);
        QCOMPARE(text.cursor().shape(), Qt::IBeamCursor);
        QCOMPARE(text.focusPolicy(), Qt::StrongFocus);
        // A text that only shows passes its presses on and takes no focus.
        text.setSelectable(false);
        QCOMPARE(text.focusPolicy(), Qt::NoFocus);
        QCOMPARE(text.cursor().shape(), Qt::ArrowCursor);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), text.mapToGlobal(QPointF(3, 3)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&text, &press);
        QVERIFY(!press.isAccepted());
    }
};

QTEST_MAIN(TestSelectableMessageText)
#include "tst_selectable_message_text.moc"
