// The staggered entrance of a page's sections: while the page's entrance runs (0 → 1), section
// i waits `stagger` × i of the run and then, within the rest of it, fades in, moves 30 into
// place (rising from below, or falling from above) and grows from 95 % about its bottom edge
// (from below) or its top edge, on an ease-out-cubic curve.
#pragma once

#include <QGraphicsEffect>

#include <chrono>

struct SectionEntranceFrame {
    double opacity = 1;
    double offsetY = 0;   // logical pixels; positive is downwards
    double scale = 1;
};

// Where section `index` stands at entrance value `value` (0 … 1).
SectionEntranceFrame sectionEntranceAt(double value, int index, double stagger, bool fromBelow);
// The section's own progress t (0 … 1) at `value`, before the curve.
double sectionEntranceProgress(double value, int index, double stagger);

// Draws its widget as `sectionEntranceAt` says for the value set last. A section taller than
// `maximumHeight` enters as it stands: drawing it aside on every frame would cost more than
// the entrance is worth.
class SectionEntranceEffect final : public QGraphicsEffect {
    Q_OBJECT

public:
    static constexpr int maximumHeight = 4000;

    SectionEntranceEffect(int index, double stagger, bool fromBelow, QObject *parent = nullptr);

    void setValue(double value);
    SectionEntranceFrame frame() const { return sectionEntranceAt(m_value, m_index, m_stagger, m_fromBelow); }

    QRectF boundingRectFor(const QRectF &sourceRect) const override;

protected:
    void draw(QPainter *painter) override;

private:
    int m_index;
    double m_stagger;
    bool m_fromBelow;
    double m_value = 0;
};

class QVariantAnimation;
class QWidget;

// The entrance of one page: it holds the page's sections and runs them in, once, `delay` after
// it is first started and over `duration`; afterwards the sections draw directly again.
class SectionEntrance final : public QObject {
    Q_OBJECT

public:
    SectionEntrance(std::chrono::milliseconds delay, std::chrono::milliseconds duration, double stagger,
                    QWidget *page);

    // Puts `section` into a holder that the entrance draws (so the section may keep effects of
    // its own) and gives the holder back.
    QWidget *hold(QWidget *section, int index, bool fromBelow);
    // Schedules the run; later calls change nothing.
    void start();
    // 0 before the run, 1 once it has run.
    double value() const { return m_value; }

private:
    void setValue(double value);

    std::chrono::milliseconds m_delay;
    std::chrono::milliseconds m_duration;
    double m_stagger;
    QList<SectionEntranceEffect *> m_effects;
    double m_value = 0;
    bool m_scheduled = false;
};
