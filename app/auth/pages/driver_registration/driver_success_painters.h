// The two drawings of the sign-up's last page: the check mark that draws itself in the success
// circle, and the band of confetti falling over the page. Both are pure functions of their
// progress, so each frame is the same for the same progress.
#pragma once

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>

class QPainter;

class CheckMarkPainter {
public:
    CheckMarkPainter(qreal progress, QColor color) : m_progress(progress), m_color(color) {}
    // The stroke so far: A to B over the first half, on to C over the second.
    static QPainterPath markPath(QSizeF size, qreal progress);
    void paint(QPainter &painter, QSizeF size) const;
    bool shouldRepaint(const CheckMarkPainter &old) const { return old.m_progress != m_progress; }

private:
    qreal m_progress;
    QColor m_color;
};

class ConfettiPainter {
public:
    struct Piece {
        QPointF centre;
        qreal angle;   // radians
        QColor color;
    };
    static constexpr int pieceCount = 50;

    ConfettiPainter(qreal progress, bool isLightMode) : m_progress(progress), m_light(isLightMode) {}
    // The pieces at this progress: the same places, colours and base angles on every call.
    QList<Piece> pieces(QSizeF size) const;
    void paint(QPainter &painter, QSizeF size) const;

private:
    qreal m_progress;
    bool m_light;
};
