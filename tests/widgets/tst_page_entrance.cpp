// A page's section entrance as its sections see it: hidden before the run, drawn directly once
// it has run (so scrolling never pays for it), run once only, and tall sections left as they
// stand rather than drawn aside on every frame.
#include "shared/appearance/page_entrance.h"
#include "shared/appearance/transform_effect.h"

#include "support/fake_platform.h"
#include "support/fake_server.h"

#include <QRegularExpression>
#include <QScreen>
#include <QVBoxLayout>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

QWidget *filled(QColor colour, int height)
{
    auto *widget = new QWidget;
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
    widget->setFixedSize(200, height);
    return widget;
}

QColor middleOf(QWidget *widget)
{
    return widget->grab(QRect(0, 0, widget->width(), qMin(widget->height(), 400))).toImage().pixelColor(100, 50);
}

} // namespace

class TestPageEntrance : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;

private slots:
    void init() { fakes = FakePlatform::install(); }

    void sectionsEnterOnceAndThenDrawDirectly()
    {
        QWidget page;
        auto *column = new QVBoxLayout(&page);
        auto *entrance = new PageEntrance(10ms, 80ms, 0.15, &page);
        QWidget *top = entrance->hold(filled(Qt::green, 100), 0, false);
        QWidget *bottom = entrance->hold(filled(Qt::blue, 100), 1, true);
        column->addWidget(top);
        column->addWidget(bottom);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Before the run the sections are not drawn at all.
        QVERIFY(middleOf(top) != QColor(Qt::green));
        QVERIFY(top->graphicsEffect() && bottom->graphicsEffect());

        entrance->start();
        QVERIFY(waitUntil([&] { return entrance->value() == 1.0; }));
        QCOMPARE(top->graphicsEffect(), nullptr);
        QCOMPARE(bottom->graphicsEffect(), nullptr);
        QCOMPARE(middleOf(top), QColor(Qt::green));

        // It has run: a later start and a section held afterwards change nothing.
        entrance->start();
        QWidget *late = entrance->hold(filled(Qt::red, 50), 2, true);
        QCOMPARE(late->graphicsEffect(), nullptr);
        QCOMPARE(entrance->value(), 1.0);
        delete late;
    }

    void aTallSectionEntersAsItStands()
    {
        QWidget page;
        auto *column = new QVBoxLayout(&page);
        auto *entrance = new PageEntrance(10ms, 80ms, 0.15, &page);
        QWidget *tall = entrance->hold(filled(Qt::green, TransformEffect::maximumPictureHeight + 1000), 0, true);
        column->addWidget(tall);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(tall->graphicsEffect());
        QCOMPARE(middleOf(tall), QColor(Qt::green));
    }

    void aNestedEffectIsDrawnInsideOneAtRest_data()
    {
        QTest::addColumn<int>("outerHeight");
        QTest::newRow("at rest") << 300;
        QTest::newRow("too tall for a picture") << TransformEffect::maximumPictureHeight + 1000;
    }
    void aNestedEffectIsDrawnInsideOneAtRest()
    {
        // Both effects draw their widgets as they stand: the screen shows what it shows with none.
        QFETCH(int, outerHeight);
        QTest::failOnWarning(QRegularExpression(QStringLiteral("QPainter|Painter not active")));
        QWidget window;
        window.resize(300, 300);
        QWidget *outer = filled(Qt::blue, outerHeight);
        outer->setParent(&window);
        QWidget *inner = filled(Qt::green, 100);
        inner->setParent(outer);
        inner->move(50, 50);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto onScreen = [&] {
            window.repaint();
            return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        };
        const QImage plain = onScreen();
        QCOMPARE(plain.pixelColor(100, 100), QColor(Qt::green));
        outer->setGraphicsEffect(new TransformEffect(outer));
        inner->setGraphicsEffect(new TransformEffect(inner));
        QCOMPARE(onScreen(), plain);
    }
};

QTEST_MAIN(TestPageEntrance)
#include "tst_page_entrance.moc"
