// The kit's long list: only the rows in view (and a margin) have a card, and only those paint;
// heights are asked once per width; a row enters once under its key, staggered; a swipe and a
// tap reach the row they were made on, also after the cards were recycled.
#include "shared/widgets/velkaro_card_list.h"
#include "shared/appearance/transform_effect.h"
#include "shared/widgets/velkaro_tap.h"

#include "support/fake_platform.h"
#include "support/fake_server.h"

#include <QPainter>
#include <QScrollBar>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A card that remembers the row it shows and the rows it painted.
class CountingCard final : public QWidget {
public:
    explicit CountingCard(QList<int> *painted) : m_painted(painted) {}
    int row = -1;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::gray);
        m_painted->append(row);
    }

private:
    QList<int> *m_painted;
};

// The card has no meta-object of its own: findChildren would count every widget.
int cardWidgets(const QWidget &list)
{
    const QList<QWidget *> all = list.findChildren<QWidget *>();
    return int(std::count_if(all.begin(), all.end(), [](QWidget *w) { return dynamic_cast<CountingCard *>(w); }));
}

} // namespace

class TestVelkaroCardList : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    QList<int> painted;
    QList<QString> keys;
    QList<int> triggered;

    std::unique_ptr<VelkaroCardList> makeList(int count, int rowHeight = 80)
    {
        keys.clear();
        for (int row = 0; row < count; ++row)
            keys << u"k"_s + QString::number(row);
        VelkaroCardList::Cards cards;
        cards.create = [this] { return new CountingCard(&painted); };
        cards.bind = [](QWidget *card, int row) { static_cast<CountingCard *>(card)->row = row; };
        cards.height = [rowHeight](int row, int width) { return rowHeight + (row % 3 == 0 ? 20 : 0) + (width > 500 ? 0 : 10); };
        cards.key = [this](int row) { return keys.at(row); };
        cards.leading = [this](int row) {
            return VelkaroSwipeSpec(VelkaroIcons::pushPin, u"Pin"_s, [this, row] { triggered << row; });
        };
        auto list = std::make_unique<VelkaroCardList>(std::move(cards));
        list->setSpacing(8);
        list->setCount(count);
        list->resize(600, 400);
        return list;
    }

private slots:
    void init()
    {
        fakes = FakePlatform::install();
        painted.clear();
        triggered.clear();
    }

    void onlyTheRowsInViewHaveCardsAndPaint()
    {
        auto list = makeList(10'000);
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
        // A 400 high view and 240 above and below it: about ten rows of 80 to 100, never 10,000.
        const int most = (400 + 2 * 240) / 88 + 2;
        QVERIFY2(list->pooledCards() <= most, qPrintable(QString::number(list->pooledCards())));
        QCOMPARE(cardWidgets(*list), list->pooledCards());

        painted.clear();
        list->viewport()->repaint();
        QVERIFY(!painted.isEmpty());
        for (const int row : std::as_const(painted))
            QVERIFY2(list->rowRect(row).intersects(list->viewport()->rect()), qPrintable(QString::number(row)));

        // Far down the list the same few cards show other rows.
        list->scrollToRow(5'000);
        QVERIFY(list->pooledCards() <= most);
        QCOMPARE(cardWidgets(*list), list->pooledCards());
        const QList<QWidget *> bound = list->boundCards();
        QVERIFY(!bound.isEmpty());
        for (QWidget *card : bound) {
            const int row = static_cast<CountingCard *>(card)->row;
            QCOMPARE(list->rowOf(card), row);
            QVERIFY(row > 4'990 && row < 5'020);
        }
        QCOMPARE(list->rowRect(5'000).top(), 0);
        QCOMPARE(list->rowWidgetAt(5'000)->geometry(), list->rowRect(5'000));

        // The keys scroll it.
        list->setFocus();
        const int at = list->verticalScrollBar()->value();
        QTest::keyClick(list.get(), Qt::Key_PageDown);
        QCOMPARE(list->verticalScrollBar()->value(), at + 400);
        QTest::keyClick(list.get(), Qt::Key_End);
        QCOMPARE(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
        QVERIFY(list->cardAt(9'999));
        QTest::keyClick(list.get(), Qt::Key_Home);
        QCOMPARE(list->verticalScrollBar()->value(), 0);
        QVERIFY(list->cardAt(0));
    }

    // A jump binds the cards to other rows in one pass: every bound card is shown where its row
    // is, and the cards that no row needs any more are hidden.
    void aJumpShowsEveryBoundCardAndHidesTheRest_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("viewHeight");
        QTest::newRow("far down") << 5'000 << 400;
        QTest::newRow("the end") << 9'999 << 400;
        QTest::newRow("back to the top") << 0 << 400;
        QTest::newRow("far down in a shorter view") << 5'000 << 120;
    }
    void aJumpShowsEveryBoundCardAndHidesTheRest()
    {
        QFETCH(int, row);
        QFETCH(int, viewHeight);
        auto list = makeList(10'000);
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
        list->scrollToRow(2'000);   // the cards show other rows first
        list->resize(600, viewHeight);
        list->scrollToRow(row);

        const QList<QWidget *> bound = list->boundCards();
        QVERIFY(!bound.isEmpty());
        for (QWidget *card : bound) {
            const int at = list->rowOf(card);
            QCOMPARE(static_cast<CountingCard *>(card)->row, at);
            QVERIFY2(list->rowWidgetAt(at)->isVisible(), qPrintable(QString::number(at)));
            QCOMPARE(list->rowWidgetAt(at)->geometry(), list->rowRect(at));
        }
        const QList<QWidget *> rows = list->viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        QCOMPARE(std::count_if(rows.begin(), rows.end(), [](QWidget *w) { return w->isVisible(); }), bound.size());
        QVERIFY(list->pooledCards() > bound.size() || viewHeight == 400);
    }

    void heightsAreAskedOncePerWidth()
    {
        auto list = makeList(1'000);
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
        const int base = list->heightQueries();
        QVERIFY(base >= 1'000);
        for (int step = 0; step < 20; ++step)
            list->verticalScrollBar()->setValue(step * 997);
        list->resize(600, 700);   // taller, the same width
        QCOMPARE(list->heightQueries(), base);

        list->rowChanged(7);
        QCOMPARE(list->heightQueries(), base + 1);

        // The same rows bound again: the cards in view take what they show anew, no height is
        // asked, and the cards stay where they were.
        list->scrollToRow(500);
        const QList<QWidget *> before = list->boundCards();
        for (QWidget *card : before)
            static_cast<CountingCard *>(card)->row = -1;
        list->rebindRows();
        QCOMPARE(list->heightQueries(), base + 1);
        QCOMPARE(list->boundCards(), before);
        for (QWidget *card : before)
            QCOMPARE(static_cast<CountingCard *>(card)->row, list->rowOf(card));

        // A narrower list asks again: the heights follow the width.
        list->resize(400, 700);
        QCOMPARE(list->heightQueries(), base + 1'001);
        list->scrollToRow(0);
        QCOMPARE(list->rowRect(1).height(), 90);
        QCOMPARE(list->rowRect(0).height(), 110);
    }

    void aRowEntersOnceUnderItsKeyAndTheScreenIsStaggered()
    {
        auto list = makeList(100);
        // Long apart: the fourth row still waits when the first has entered.
        list->setEntrance(10s, 2000s);
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
        QVERIFY(waitUntil([&] { return list->rowWidgetAt(0)->graphicsEffect() == nullptr; }));
        QCOMPARE(list->entranceOf(u"k0"_s), 1.0);
        QCOMPARE(list->entranceOf(u"k3"_s), 0.0);
        QVERIFY(list->rowWidgetAt(3)->graphicsEffect());

        // New data under the same keys, and a scroll away and back: k0 does not enter again.
        list->setCount(100);
        list->scrollToRow(90);
        list->scrollToRow(0);
        QCOMPARE(list->entranceOf(u"k0"_s), 1.0);
        QCOMPARE(list->rowWidgetAt(0)->graphicsEffect(), nullptr);
        // A row scrolled in later shows as it stands.
        QCOMPARE(list->entranceOf(u"k95"_s), 1.0);

        // Where scrolled rows enter too, they do so at once, without waiting for the first screen.
        auto entering = makeList(100);
        entering->setEntrance(10s, 2000s, {}, true);
        entering->show();
        QVERIFY(QTest::qWaitForWindowExposed(entering.get()));
        entering->scrollToRow(95);
        QVERIFY(entering->rowWidgetAt(95)->graphicsEffect());
        QVERIFY(waitUntil([&] { return entering->entranceOf(u"k95"_s) == 1.0; }));
    }

    void aSwipeAndATapReachTheRowTheyWereMadeOn()
    {
        auto list = makeList(10'000);
        QList<int> clicked;
        connect(list.get(), &VelkaroCardList::rowClicked, this, [&](int row) { clicked << row; });
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
        // Scrolled so that every card was recycled at least once.
        list->scrollToRow(500);
        auto *swipe = qobject_cast<VelkaroSwipeAction *>(list->rowWidgetAt(501));
        QVERIFY(swipe);
        QWidget *target = swipe->row();
        const QPoint start = target->rect().center();
        QTest::mousePress(target, Qt::LeftButton, {}, start);
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(target, start + QPoint(step * 15, 0), 20);
        QTest::mouseRelease(target, Qt::LeftButton, {}, start + QPoint(150, 0));
        QCOMPARE(triggered, QList<int>{501});
        QVERIFY(clicked.isEmpty());

        QWidget *card = list->cardAt(503);
        QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
        QCOMPARE(clicked, QList<int>{503});
    }

    void aHeaderScrollsAboveTheCards()
    {
        auto list = makeList(50);
        auto *header = new QWidget;
        header->setFixedHeight(120);
        list->setHeader(header);
        list->setContentMargins(QMargins(32, 20, 32, 40));
        list->setMaximumContentWidth(500);
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
        // The view centres a column of 500: the cards are 436 wide.
        const int left = (list->viewport()->width() - 500) / 2 + 32;
        QCOMPARE(header->geometry(), QRect(left, 20, 436, 120));
        QCOMPARE(list->rowRect(0), QRect(left, 20 + 120 + 8, 436, 110));
        list->verticalScrollBar()->setValue(100);
        QCOMPARE(header->y(), -80);
        QCOMPARE(list->rowRect(0).top(), 48);
    }
};

QTEST_MAIN(TestVelkaroCardList)
#include "tst_velkaro_card_list.moc"
