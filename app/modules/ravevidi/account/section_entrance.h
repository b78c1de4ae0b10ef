// The staggered entrance of the account page's sections: while the page's entrance runs
// (0 → 1 over 800 ms), section i waits 0.08 × i of the run and then, within the rest of it,
// fades in, moves 30 into place (rising from below, or falling from above) and grows from 95 %
// about its bottom edge (from below) or its top edge, on an ease-out-cubic curve.
#pragma once

#include <QGraphicsEffect>

struct SectionEntranceFrame {
    double opacity = 1;
    double offsetY = 0;   // logical pixels; positive is downwards
    double scale = 1;
};

// Where section `index` stands at entrance value `value` (0 … 1).
SectionEntranceFrame sectionEntranceAt(double value, int index, bool fromBelow);
// The section's own progress t (0 … 1) at `value`, before the curve.
double sectionEntranceProgress(double value, int index);

// Draws its widget as `sectionEntranceAt` says for the value set last.
class SectionEntranceEffect final : public QGraphicsEffect {
    Q_OBJECT

public:
    SectionEntranceEffect(int index, bool fromBelow, QObject *parent = nullptr);

    void setValue(double value);
    SectionEntranceFrame frame() const { return sectionEntranceAt(m_value, m_index, m_fromBelow); }

    QRectF boundingRectFor(const QRectF &sourceRect) const override;

protected:
    void draw(QPainter *painter) override;

private:
    int m_index;
    bool m_fromBelow;
    double m_value = 0;
};
