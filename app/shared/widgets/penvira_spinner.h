// The spinner of every waiting state: eight ticks turning once a second, the newest darkest,
// in the grey of the platform's activity indicator (0xFF3C3C44 on light, 0xFFEBEBF5 on dark).
// Its radius is 14 whatever its box. A widget cannot draw beyond its bounds, so a box smaller
// than 28 takes 28 (controls that hold a smaller one, like the loading button, draw the
// spinner themselves with `paint` and keep their size).
#pragma once

#include <QColor>
#include <QPointF>
#include <QWidget>

class QPainter;
class QVariantAnimation;

class PenviraLoadingIndicator : public QWidget {
    Q_OBJECT

public:
    // `size`: the box, size by size (callers use 14 to 80: 80 for whole-screen waits, 20
    // inline, 18 inside buttons).
    explicit PenviraLoadingIndicator(qreal size, QWidget *parent = nullptr);

    static constexpr qreal radius = 14;
    static constexpr int tickCount = 8;
    // The alpha of tick `tick` (0 = the one at twelve o'clock) when the turn stands at `phase`
    // (0 ... 1): the newest tick at 147, the trail fading to 47.
    static int tickAlpha(int tick, qreal phase);
    static QColor tickColor(bool light);
    // Draws the spinner around `centre`.
    static void paint(QPainter &painter, QPointF centre, qreal phase, QColor colour);

    qreal phase() const;
    bool isSpinning() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QVariantAnimation *m_turn;
};
