// The page view readies its pages out of sight on idle turns once the window has painted:
// each is polished and laid out at the view's size without a show or a paint of its own, a
// resize readies them again once the size has stood, and a page readied that way comes back
// without laying itself out again.
#include "shared/widgets/swipe_page_view.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// A page with a laid-out row inside it, counting the page's show events and the row's paints
// and resizes. (Readying sends the page itself a paint event for a region beside it, which
// draws nothing.)
class Page final : public QWidget {
public:
    explicit Page(QWidget *parent = nullptr) : QWidget(parent), row(new QWidget(this))
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(10, 10, 10, 10);
        layout->addWidget(new QLabel(QStringLiteral("A line of text"), this));
        layout->addWidget(row, 1);
        row->installEventFilter(&counter);
        installEventFilter(&counter);
    }
    struct Counter final : QObject {
        int paints = 0;        // of the row
        int shows = 0;
        int rowResizes = 0;
        QObject *row = nullptr;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && watched == row)
                ++paints;
            else if (event->type() == QEvent::Show && watched != row)
                ++shows;
            else if (event->type() == QEvent::Resize && watched == row)
                ++rowResizes;
            return false;
        }
    } counter;
    QWidget *row;
};

// Runs the event loop for `ms` milliseconds.
void idle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

struct Fixture {
    QWidget window;
    SwipePageView *view;
    QList<Page *> pages;

    Fixture()
    {
        window.resize(600, 400);
        view = new SwipePageView(&window);
        view->setGeometry(0, 0, 600, 400);
        for (int i = 0; i < 3; ++i) {
            pages << new Page;
            pages.last()->counter.row = pages.last()->row;
            view->addPage(pages.last());
        }
    }
    // The row's place inside a page laid out at `size`.
    static QRect rowAt(QSize size)
    {
        QWidget probe;
        Page page(&probe);
        page.resize(size);
        page.layout()->activate();
        return page.row->geometry();
    }
};

} // namespace

class TestSwipePageView final : public QObject {
    Q_OBJECT

private slots:
    void readiesPagesOutOfSightWithoutShowingOrPaintingThem()
    {
        Fixture f;
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QTRY_COMPARE(f.pages[2]->size(), QSize(600, 400));
        for (Page *page : {f.pages[1], f.pages[2]}) {
            QVERIFY(page->isHidden());
            QCOMPARE(page->size(), QSize(600, 400));
            QVERIFY(page->testAttribute(Qt::WA_WState_Polished));
            QCOMPARE(page->row->geometry(), Fixture::rowAt({600, 400}));
            QCOMPARE(page->counter.paints, 0);
            QCOMPARE(page->counter.shows, 0);
        }
    }

    void aReadiedPageComesBackWithoutLayingItselfOutAgain()
    {
        Fixture f;
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QTRY_COMPARE(f.pages[1]->size(), QSize(600, 400));
        const int resizes = f.pages[1]->counter.rowResizes;
        f.view->showPage(1);
        QVERIFY(f.pages[1]->isVisible());
        QCOMPARE(f.pages[1]->counter.rowResizes, resizes);
        QCOMPARE(f.pages[1]->row->geometry(), Fixture::rowAt({600, 400}));
    }

    void aResizeReadiesThePagesAgainOnceTheSizeHasStood()
    {
        Fixture f;
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QTRY_COMPARE(f.pages[2]->size(), QSize(600, 400));
        f.window.resize(800, 400);
        f.view->setGeometry(0, 0, 800, 400);
        // The page on view follows at once; those out of sight wait for the size to stand.
        QCOMPARE(f.pages[0]->size(), QSize(800, 400));
        idle(50);
        QCOMPARE(f.pages[1]->size(), QSize(600, 400));
        QTRY_COMPARE(f.pages[2]->size(), QSize(800, 400));
        QCOMPARE(f.pages[1]->size(), QSize(800, 400));
        QCOMPARE(f.pages[2]->row->geometry(), Fixture::rowAt({800, 400}));
        QCOMPARE(f.pages[2]->counter.paints, 0);
        QCOMPARE(f.pages[2]->counter.shows, 0);
    }

    void nothingIsReadiedWhileTheViewIsHidden()
    {
        Fixture f;
        f.view->hide();
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        idle(400);
        QVERIFY(f.pages[1]->size() != QSize(600, 400));
    }
};

QTEST_MAIN(TestSwipePageView)
#include "tst_swipe_page_view.moc"
