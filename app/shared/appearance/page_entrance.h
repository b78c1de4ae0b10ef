// The entrance of one page: it holds the page's sections and runs them in once, `delay` after it
// is first started and over `duration`, each `stagger` of the run after the one before (see
// `staggeredEntrance`); afterwards the sections draw directly again.
#pragma once

#include <QObject>

#include <chrono>

class TransformEffect;
class QWidget;

class PageEntrance final : public QObject {
    Q_OBJECT

public:
    PageEntrance(std::chrono::milliseconds delay, std::chrono::milliseconds duration, double stagger, QWidget *page);

    // Puts `section` into a holder that the entrance draws (so the section may keep effects of
    // its own) and gives the holder back.
    QWidget *hold(QWidget *section, int index, bool fromBelow);
    // Schedules the run; later calls change nothing.
    void start();
    // 0 before the run, 1 once it has run.
    double value() const { return m_value; }
    // Whether the delay is over: from then on the sections show.
    bool hasBegun() const { return m_begun; }

signals:
    // The delay is over and the sections are about to show: a section not held yet must be now.
    void beginning();

private:
    struct Held {
        TransformEffect *effect;
        int index;
        bool fromBelow;
    };
    void setValue(double value);

    std::chrono::milliseconds m_delay;
    std::chrono::milliseconds m_duration;
    double m_stagger;
    QList<Held> m_held;
    double m_value = 0;
    bool m_scheduled = false;
    bool m_begun = false;
};
