// The small animated views of the PembyAI chat page: the welcome, a new bubble's entrance,
// the typewriter of the newest answer, the dots of the typing indicator, its caption and the
// pulsing status dot. Their timing rules are pure functions, so tests check them without
// waiting; every period runs on the platform clock's scale.
#pragma once

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>

class QTimer;
class QVariantAnimation;
class TransformEffect;

namespace PembyAiTiming {

inline constexpr std::chrono::milliseconds typewriterTick{14};
inline constexpr std::chrono::milliseconds bubbleEntrance{380};

// The text a typewriter shows after `ticks` ticks: its first `ticks` UTF-16 code units.
QString typewriterShown(const QString &text, int ticks);
// Ticks until a text of `length` code units is complete (an empty one at the first tick).
int typewriterTicks(qsizetype length);
// The delay before the welcome's animation `index` (0 logo, 1 title, 2 subtitle) starts.
std::chrono::milliseconds welcomeDelay(int index);
// A new bubble at `progress` (0 … 1, linear): its opacity and its shift as a share of its
// width, from the right for the user's bubbles and from the left for the assistant's.
struct BubbleLook {
    double opacity;
    double shift;
};
BubbleLook bubbleEntranceAt(double progress, bool isUser);

} // namespace PembyAiTiming

// The newest answer, revealed one code unit per tick; `finish` shows all of it at once.
class TypewriterText final : public QLabel {
    Q_OBJECT

public:
    TypewriterText(QString text, std::function<void()> onComplete, QWidget *parent = nullptr,
                   std::chrono::milliseconds tick = PembyAiTiming::typewriterTick);
    ~TypewriterText() override;

    int shownCount() const { return m_shown; }
    bool isComplete() const { return m_complete; }
    void finish();

private:
    void step();

    QString m_full;
    std::function<void()> m_onComplete;
    QTimer *m_timer;
    int m_shown = 0;
    bool m_complete = false;
};

// Plays the entrance of a new bubble once (fade and slide in), then reports it.
class AnimatedBubble final : public QWidget {
    Q_OBJECT

public:
    AnimatedBubble(QWidget *bubble, bool isUser, std::function<void()> onComplete, QWidget *parent = nullptr);
    bool isRunning() const;

private:
    TransformEffect *m_effect;
    QVariantAnimation *m_run;
};

// One dot of the typing indicator: its opacity swings between `low` and `high`, 600 ms each
// way, from `delay` on.
class AiDot final : public QWidget {
    Q_OBJECT

public:
    AiDot(std::chrono::milliseconds delay, qreal side, qreal radius, QColor colour, qreal low, qreal high,
          QWidget *parent = nullptr);
    qreal currentOpacity() const { return m_opacity; }
    bool hasStarted() const { return m_started; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
    QColor m_colour;
    qreal m_opacity;
    bool m_started = false;
    QVariantAnimation *m_swing;
};

// A repeating pulse: the merchant's "Pemby is thinking…" (opacity) and the status dot (scale).
class PulsingLabel final : public QLabel {
    Q_OBJECT

public:
    PulsingLabel(const QString &text, QColor colour, qreal size, QWidget *parent = nullptr);
};

class PulsingDot final : public QWidget {
    Q_OBJECT

public:
    PulsingDot(qreal diameter, QColor colour, QWidget *parent = nullptr);
    qreal currentScale() const { return m_scale; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_diameter;
    QColor m_colour;
    qreal m_scale = 1.0;
};

// The block shown while the conversation is empty: logo, greeting and hint, each coming in
// after its delay (only while the welcome is still shown).
class AnimatedWelcome final : public QWidget {
    Q_OBJECT

public:
    AnimatedWelcome(QColor textColour, bool light, QWidget *parent = nullptr);
    // How many of the three animations have started.
    int startedCount() const { return m_started; }

private:
    void startPart(int index);

    QWidget *m_parts[3];
    TransformEffect *m_effects[3];
    int m_started = 0;
};
