// The view the navigation screen shows when a trip is complete: a card with a check mark that
// draws itself and the two lines of thanks, over a burst of confetti, all following the state's
// completion animations. Painted whole: a tick of the animation repaints this view only.
#pragma once

#include <QPointer>
#include <QWidget>

class NavigationModalState;

class NavigationCelebration : public QWidget {
public:
    explicit NavigationCelebration(const NavigationModalState *state, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

    // The two lines of thanks, as drawn (for the accessibility name and the suites).
    QString text() const;

    // The point confetti dot `index` (0-11) has moved from the burst's centre, and its opacity,
    // at `progress` (0-1) of the confetti animation.
    struct Dot {
        QPointF offset;
        qreal turn = 0;
        qreal opacity = 1;
    };
    static Dot confettiDot(int index, qreal progress);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<const NavigationModalState> m_state;
};
