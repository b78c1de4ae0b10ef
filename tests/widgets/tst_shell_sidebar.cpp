// The shell's sidebar repaints what a new look changes: a new selection only its entries (the
// background, logo and user card stay as they are), anything it draws itself all of it; either
// way the window then shows what a fresh paint of it draws.
#include "shared/widgets/shell_sidebar.h"
#include "shared/widgets/velkaro_tap.h"

#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QtTest>

namespace {

SidebarLook look()
{
    SidebarLook look;
    look.items = {{ShellGlyph::house, ShellGlyph::houseFilled, QStringLiteral("Home")},
                  {ShellGlyph::cube, ShellGlyph::cubeFilled, QStringLiteral("Orders")},
                  {ShellGlyph::bubble, ShellGlyph::bubbleFilled, QStringLiteral("Messages")},
                  {ShellGlyph::map, ShellGlyph::mapFilled, QStringLiteral("Map")}};
    look.handle = QStringLiteral("@demo");
    look.businessName = QStringLiteral("Driver");
    look.initial = QStringLiteral("D");
    return look;
}

// What the sidebar's own paint events covered.
class PaintedRegion final : public QObject {
public:
    QRegion region;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
};

QImage onScreen(QWidget *window)
{
    return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestShellSidebar : public QObject {
    Q_OBJECT

private slots:
    // A new width is reached from the width the sidebar has: setting it up, the sidebar is not
    // resized to the new end and back first (each resize lays out and repaints all of it), not
    // at rest nor in the middle of a move; the move then runs to the new width.
    void aNewWidthMovesOnFromTheWidthItHas()
    {
        QWidget window;
        window.resize(400, 700);
        auto *sidebar = new ShellSidebar(&window);
        sidebar->setLook(look());
        sidebar->animateToWidth(260);
        sidebar->resize(260, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QList<int> resizes;
        struct Widths final : QObject {
            QList<int> *widths;
            explicit Widths(QList<int> *to) : widths(to) {}
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Resize)
                    widths->append(static_cast<QResizeEvent *>(event)->size().width());
                return false;
            }
        } widths(&resizes);
        sidebar->installEventFilter(&widths);

        sidebar->animateToWidth(320);
        QCOMPARE(resizes, QList<int>());
        QCOMPARE(sidebar->width(), 260);
        QCOMPARE(sidebar->targetWidth(), 320);
        QTRY_VERIFY(sidebar->width() > 260);
        QVERIFY(sidebar->width() < 320);

        const int between = sidebar->width();
        resizes.clear();
        sidebar->animateToWidth(200);
        QCOMPARE(resizes, QList<int>());
        QCOMPARE(sidebar->width(), between);
        QTRY_COMPARE(sidebar->width(), 200);
        // On its way down only, from where it was.
        for (int width : std::as_const(resizes))
            QVERIFY2(width <= between && width >= 200, qPrintable(QString::number(width)));
    }

    void repaintsWhatTheLookChanged_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("whole");
        QTest::newRow("selection") << QStringLiteral("selection") << false;
        QTest::newRow("dark") << QStringLiteral("dark") << true;
        QTest::newRow("user card") << QStringLiteral("handle") << true;
    }
    void repaintsWhatTheLookChanged()
    {
        QFETCH(QString, change);
        QFETCH(bool, whole);
        QWidget window;
        window.resize(400, 700);
        auto *sidebar = new ShellSidebar(&window);
        sidebar->setLook(look());
        sidebar->animateToWidth(260);
        sidebar->setGeometry(0, 0, 260, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(50);

        PaintedRegion painted;
        sidebar->installEventFilter(&painted);
        SidebarLook next = look();
        if (change == QLatin1String("selection"))
            next.selectedIndex = 2;
        else if (change == QLatin1String("dark"))
            next.isLight = false;
        else
            next.handle = QStringLiteral("@someone.else");
        sidebar->setLook(next);
        // The selection moves over 200 ms.
        QTest::qWait(300);

        QRegion entries;
        for (int i = 0; i < next.items.size(); ++i)
            entries += sidebar->itemRect(i);
        QVERIFY(!painted.region.isEmpty());
        if (whole)
            QCOMPARE(painted.region.boundingRect(), sidebar->rect());
        else
            QVERIFY2((painted.region - entries).isEmpty(), "a new selection repainted more than the entries");

        const QImage shown = onScreen(&window);
        window.repaint();
        QCOMPARE(shown, onScreen(&window));
    }

    // A new selection repaints only the entries it moves between; one that comes while the
    // last move still runs also repaints the entry that move was leaving, which jumps to its
    // end. At every step the window shows what a fresh paint of it draws.
    void aNewSelectionRepaintsTheEntriesItMovesBetween()
    {
        QWidget window;
        window.resize(400, 700);
        auto *sidebar = new ShellSidebar(&window);
        SidebarLook next = look();
        sidebar->setLook(next);
        sidebar->animateToWidth(260);
        sidebar->setGeometry(0, 0, 260, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(50);

        QList<PaintedRegion *> entries;
        for (int i = 0; i < next.items.size(); ++i) {
            entries << new PaintedRegion;
            entries.last()->setParent(sidebar);
            sidebar->itemTap(i)->child()->installEventFilter(entries.last());
        }
        // Which entries were painted since the last look.
        const auto painted = [&entries] {
            QList<int> indices;
            for (int i = 0; i < entries.size(); ++i) {
                if (!std::exchange(entries[i]->region, QRegion()).isEmpty())
                    indices << i;
            }
            return indices;
        };
        // What waits to be painted is painted now, as the next frame would; then the screen is
        // compared with a fresh paint (whose own paint events are not counted).
        const auto showsAFreshPaint = [&window, &painted] {
            QEvent request(QEvent::UpdateRequest);
            QCoreApplication::sendEvent(&window, &request);
            const QList<int> before = painted();
            const QImage shown = onScreen(&window);
            window.repaint();
            painted();
            return std::pair(shown == onScreen(&window), before);
        };

        next.selectedIndex = 2;
        sidebar->setLook(next);
        QTest::qWait(300);
        auto [fresh, repainted] = showsAFreshPaint();
        QVERIFY(fresh);
        QCOMPARE(repainted, QList<int>({0, 2}));

        // The same look again (the window hands it over on every change of its state).
        sidebar->setLook(next);
        QTest::qWait(50);
        std::tie(fresh, repainted) = showsAFreshPaint();
        QVERIFY(fresh);
        QCOMPARE(repainted, QList<int>());

        next.selectedIndex = 3;
        sidebar->setLook(next);
        QTest::qWait(40);   // the move from 2 to 3 runs
        QVERIFY(showsAFreshPaint().first);
        next.selectedIndex = 0;
        sidebar->setLook(next);
        std::tie(fresh, repainted) = showsAFreshPaint();
        QVERIFY2(fresh, "the entry the running move was leaving kept its pixels");
        QCOMPARE(repainted, QList<int>({0, 2, 3}));
        QTest::qWait(300);
        std::tie(fresh, repainted) = showsAFreshPaint();
        QVERIFY(fresh);
        QCOMPARE(repainted, QList<int>({0, 3}));
    }

    // The narrow sidebar's mark is drawn in the look's ink, black on the light look and white
    // on the dark one, also after the other look drew it first.
    void markTakesTheInkOfTheLook_data()
    {
        QTest::addColumn<bool>("lightFirst");
        QTest::newRow("light, then dark") << true;
        QTest::newRow("dark, then light") << false;
    }
    void markTakesTheInkOfTheLook()
    {
        QFETCH(bool, lightFirst);
        QWidget window;
        window.resize(300, 700);
        auto *sidebar = new ShellSidebar(&window);
        SidebarLook narrow = look();
        narrow.expanded = false;
        narrow.isLight = lightFirst;
        sidebar->setLook(narrow);
        sidebar->animateToWidth(80);
        sidebar->setGeometry(0, 0, 80, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (bool light : {lightFirst, !lightFirst}) {
            narrow.isLight = light;
            sidebar->setLook(narrow);
            // The logo's swap runs for a while.
            QTest::qWait(600);
            const QImage logo = onScreen(&window).copy(QRect(0, 0, 80, 12 + 110));
            int ink = 0;
            for (int y = 0; y < logo.height(); ++y) {
                for (int x = 0; x < logo.width(); ++x) {
                    const int grey = qGray(logo.pixel(x, y));
                    ink += light ? grey < 40 : grey > 215;
                }
            }
            QVERIFY2(ink > 20, light ? "no black mark on the light look" : "no white mark on the dark look");
        }
    }

    // The logo at rest is drawn from a layer made once per size: its pixels are those of the
    // logo scaled smoothly into its place on the sidebar's own colour, at every width a drag
    // goes through (also one it comes back to, and at widths whose logo does not start on a
    // whole pixel).
    void restingLogoHasThePixelsOfTheLogoScaledInPlace_data()
    {
        QTest::addColumn<bool>("light");
        QTest::addColumn<QList<int>>("widths");
        QTest::newRow("light") << true << QList<int>{240, 251, 307, 251};
        QTest::newRow("dark") << false << QList<int>{233, 290, 233};
    }
    void restingLogoHasThePixelsOfTheLogoScaledInPlace()
    {
        QFETCH(bool, light);
        QFETCH(QList<int>, widths);
        ShellSidebar sidebar;
        SidebarLook expanded = look();
        expanded.isLight = light;
        sidebar.setLook(expanded);
        const QPixmap logo(light ? QStringLiteral(":/assets/images/penvira_logo_dark.png")
                                 : QStringLiteral(":/assets/images/penvira_logo_light.png"));
        QVERIFY(!logo.isNull());
        for (int width : widths) {
            sidebar.animateToWidth(width);
            sidebar.setFixedWidth(width);
            sidebar.resize(width, 700);
            // The sidebar's padding and logo box, above the first entry.
            const QRectF area(12, 12, width - 24, 110);
            const QSizeF size = QSizeF(logo.size()).scaled(area.size(), Qt::KeepAspectRatio);
            const QRectF target(QPointF(area.left(), area.center().y() - size.height() / 2), size);
            QImage expected(width, 12 + 110, QImage::Format_ARGB32_Premultiplied);
            expected.fill(light ? Qt::white : Qt::black);
            QPainter painter(&expected);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawPixmap(target, logo, QRectF(logo.rect()));
            painter.end();
            // The hairline at the right-hand edge is not the logo's.
            const QRect compared(0, 0, width - 1, expected.height());
            const QImage shown = sidebar.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QCOMPARE(shown.copy(compared), expected.copy(compared));
        }
    }
};

QTEST_MAIN(TestShellSidebar)
#include "tst_shell_sidebar.moc"
