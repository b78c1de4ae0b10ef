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

// The effect's look drawn from Qt's own picture of the source, taken anew every frame.
class SourcePictureEffect final : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;
    qreal opacity = 0.6;
    QPointF offset{0, 12};

    QRectF boundingRectFor(const QRectF &rect) const override { return rect.adjusted(-40, -40, 40, 40); }

protected:
    void draw(QPainter *painter) override
    {
        QPoint origin;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &origin, QGraphicsEffect::NoPad);
        const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
        const QPointF anchor(bounds.left() + bounds.width() * 0.5, bounds.top() + bounds.height() * 0.5);
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->setOpacity(painter->opacity() * opacity);
        painter->translate(offset + anchor);
        painter->scale(0.9, 0.9);
        painter->translate(-anchor);
        painter->drawPixmap(origin, pixmap);
        painter->restore();
    }
};

// A section of two colours in a frame of another, drawn through `effect`, at `ratio`.
QImage drawnThrough(QGraphicsEffect *effect, QColor inner, qreal ratio)
{
    QWidget frame;
    frame.resize(260, 180);
    QWidget *section = filled(Qt::yellow, 120);
    section->setParent(&frame);
    section->move(30, 20);
    QWidget *part = filled(inner, 40);
    part->setParent(section);
    part->move(20, 30);
    section->setGraphicsEffect(effect);
    QPixmap picture(frame.size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::white);
    frame.render(&picture);
    return picture.toImage();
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

    // The picture is drawn into the memory of the last frame's: each frame shows the section as
    // Qt's own picture of it shows it, at either pixel ratio, and nothing of the frame before.
    void aSectionEnteringIsDrawnAsFromItsOwnPicture_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("1x") << 1.0;
        QTest::newRow("2x") << 2.0;
    }
    void aSectionEnteringIsDrawnAsFromItsOwnPicture()
    {
        QFETCH(qreal, ratio);
        auto *reference = new SourcePictureEffect;
        const QImage expected = drawnThrough(reference, Qt::blue, ratio);
        auto *effect = new TransformEffect;
        effect->setLook(0.6, 0.9, QPointF(0.5, 0.5), QPointF(0, 12));
        QWidget frame;
        frame.resize(260, 180);
        QWidget *section = filled(Qt::yellow, 120);
        section->setParent(&frame);
        section->move(30, 20);
        QWidget *part = filled(Qt::red, 40);
        part->setParent(section);
        part->move(20, 30);
        section->setGraphicsEffect(effect);
        QPixmap picture(frame.size() * ratio);
        picture.setDevicePixelRatio(ratio);
        for (const QColor colour : {QColor(Qt::red), QColor(Qt::blue)}) {
            QPalette palette = part->palette();
            palette.setColor(QPalette::Window, colour);
            part->setPalette(palette);
            picture.fill(Qt::white);
            frame.render(&picture);
        }
        QCOMPARE(picture.toImage(), expected);
        QVERIFY(expected != drawnThrough(new SourcePictureEffect, Qt::red, ratio));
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
