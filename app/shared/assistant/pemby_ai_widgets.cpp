/*
 * Builds the chat page's animated views on Qt timers and animations. The functions in
 * PembyAiTiming turn a tick count or a progress into what is shown, and the widgets feed them from
 * their timers and apply the result. The repeating views share one endless swing, whose value each
 * of them eases and maps to its own range of opacity or scale. Timers and animations belong to the
 * widget they drive, so they end with it. The typewriter and the bubble report their end through a
 * callback, after their final state is set.
 */
#include "shared/assistant/pemby_ai_widgets.h"

#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/appearance/transform_effect.h"
#include "shared/assistant/pemby_logo.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_theme.h"

#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace PembyAiTiming {

QString typewriterShown(const QString &text, int ticks)
{
    return text.left(std::clamp<qsizetype>(ticks, 0, text.size()));
}

// The minimum of 1 sends an empty text through the timer as well, so its completion is reported by
// a tick and not from inside the constructor.
int typewriterTicks(qsizetype length)
{
    return int(std::max<qsizetype>(1, length));
}

// Gives 60, 220 and 380 ms for indexes 0, 1 and 2, before the clock's scaling.
std::chrono::milliseconds welcomeDelay(int index)
{
    return std::chrono::milliseconds(60 + 160 * index);
}

// The shift shrinks as the opacity grows. In a user bubble 300 px wide it is 36 px to the right at
// eased 0, 18 px at 0.5 and none at 1; the assistant's bubble mirrors this.
BubbleLook bubbleEntranceAt(double progress, bool isUser)
{
    const double eased = VelkaroTheme::easeOut().valueForProgress(std::clamp(progress, 0.0, 1.0));
    return {eased, (isUser ? 0.12 : -0.12) * (1.0 - eased)};
}

} // namespace PembyAiTiming

namespace {

// A swing between 0 and 1 and back, `each` long each way, for as long as `owner` lives.
QVariantAnimation *swing(QObject *owner, std::chrono::milliseconds each)
{
    // Returned without being started: the caller connects its handler first and then starts it.
    auto *animation = new QVariantAnimation(owner);
    animation->setStartValue(0.0);
    animation->setKeyValueAt(0.5, 1.0);
    animation->setEndValue(0.0);
    // One loop covers both ways, hence twice `each`. It ends on the value it starts with, so the
    // endless repeat shows no jump.
    animation->setDuration(2 * VelkaroTheme::animationMs(each));
    animation->setLoopCount(-1);
    return animation;
}

// Applied to the swing's value, not set as the animation's own curve: that curve would stretch
// over the whole loop, while this eases the way up and the way down separately.
double easeInOut(double t)
{
    return VelkaroTheme::easeInOut().valueForProgress(t);
}

} // namespace

// --- TypewriterText ------------------------------------------------------------------------

TypewriterText::TypewriterText(QString text, std::function<void()> onComplete, QWidget *parent,
                               std::chrono::milliseconds tick)
    : QLabel(parent), m_full(std::move(text)), m_onComplete(std::move(onComplete)), m_timer(new QTimer(this))
{
    setObjectName(u"typewriter"_s);
    // Markup in an answer is shown as written; with automatic detection the label could switch to
    // rich text halfway through the reveal.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    m_timer->setInterval(Platform::clock().scaled(tick));
    connect(m_timer, &QTimer::timeout, this, &TypewriterText::step);
    m_timer->start();
}

TypewriterText::~TypewriterText() = default;

void TypewriterText::step()
{
    // For an empty text the count goes to 1 here, and `finish` sets it back to the real length, 0.
    ++m_shown;
    setText(PembyAiTiming::typewriterShown(m_full, m_shown));
    if (m_shown >= PembyAiTiming::typewriterTicks(m_full.size()))
        finish();
}

// Reached from the last tick or from a caller that wants the whole text at once. The `m_complete`
// check lets the callback run at most once, whichever comes first.
void TypewriterText::finish()
{
    if (m_complete)
        return;
    m_timer->stop();
    // Set before the callback, so a call back into `finish` from there returns at once and the
    // callback's owner already sees the complete text.
    m_complete = true;
    m_shown = int(m_full.size());
    setText(m_full);
    if (m_onComplete)
        m_onComplete();
}

// --- AnimatedBubble --------------------------------------------------------------------------

AnimatedBubble::AnimatedBubble(QWidget *bubble, bool isUser, std::function<void()> onComplete, QWidget *parent)
    : QWidget(parent), m_effect(new TransformEffect(this, 120)), m_run(new QVariantAnimation(this))
{
    setObjectName(u"animatedBubble"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout makes the bubble a child of this wrapper, which owns it from here on.
    layout->addWidget(bubble);
    setGraphicsEffect(m_effect);
    // Reads `width()` on each step, so the slide follows a bubble that is laid out or resized
    // during the run.
    const auto apply = [this, isUser](double progress) {
        const PembyAiTiming::BubbleLook look = PembyAiTiming::bubbleEntranceAt(progress, isUser);
        m_effect->setLook(look.opacity, 1.0, QPointF(0.5, 0.5), QPointF(look.shift * width(), 0));
    };
    // Puts the bubble in its starting look before the first paint; otherwise it could flash at its
    // final place.
    apply(0);
    m_run->setStartValue(0.0);
    m_run->setEndValue(1.0);
    m_run->setDuration(VelkaroTheme::animationMs(PembyAiTiming::bubbleEntrance));
    connect(m_run, &QVariantAnimation::valueChanged, this, [apply](const QVariant &v) { apply(v.toDouble()); });
    connect(m_run, &QVariantAnimation::finished, this, [this, onComplete = std::move(onComplete)] {
        // Removing the effect makes Qt delete it, so the pointer is cleared too. The animation
        // must not be started again after this, because `apply` would use the null pointer. The
        // callback comes last, when the bubble is already drawn plainly.
        setGraphicsEffect(nullptr);
        m_effect = nullptr;
        if (onComplete)
            onComplete();
    });
    m_run->start();
}

bool AnimatedBubble::isRunning() const
{
    return m_run->state() == QAbstractAnimation::Running;
}

// --- AiDot -----------------------------------------------------------------------------------

AiDot::AiDot(std::chrono::milliseconds delay, qreal side, qreal radius, QColor colour, qreal low, qreal high, QWidget *parent)
    : QWidget(parent), m_radius(radius), m_colour(colour), m_opacity(low), m_swing(swing(this, 600ms))
{
    setObjectName(u"aiDot"_s);
    setFixedSize(qCeil(side), qCeil(side));
    connect(m_swing, &QVariantAnimation::valueChanged, this, [this, low, high](const QVariant &v) {
        // With `low` 0.3 and `high` 1.0, an eased value of 0.5 gives 0.65. Until the delay ends
        // the opacity stays at `low`, set in the constructor.
        m_opacity = low + (high - low) * easeInOut(v.toDouble());
        update();
    });
    // A dot gone before its delay ends never starts.
    QTimer::singleShot(Platform::clock().scaled(delay), this, [this] {
        m_started = true;
        m_swing->start();
    });
}

void AiDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The colour's own alpha is multiplied in: a colour at 0.5 with an opacity of 0.4 is drawn at
    // 0.2.
    painter.setBrush(VelkaroTheme::withAlpha(m_colour, m_colour.alphaF() * m_opacity));
    VelkaroPaint::drawRoundedRect(painter, QRectF(rect()), m_radius, m_radius);
}

// --- PulsingLabel, PulsingDot ----------------------------------------------------------------

PulsingLabel::PulsingLabel(const QString &text, QColor colour, qreal size, QWidget *parent) : QLabel(text, parent)
{
    setObjectName(u"thinkingText"_s);
    setTextFormat(Qt::PlainText);
    setFont(VelkaroTheme::font(size, 500));
    QVariantAnimation *pulse = swing(this, 900ms);
    // Starts from the captured original colour each time; taking the palette's current colour
    // instead would multiply the fading from step to step.
    const auto paintAt = [this, colour](double opacity) {
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, VelkaroTheme::withAlpha(colour, colour.alphaF() * opacity));
        setPalette(palette);
    };
    // Sets the lowest point of the pulse at once, so the text does not begin at full strength. The
    // pulse then runs between 0.45 and 1.
    paintAt(0.45);
    connect(pulse, &QVariantAnimation::valueChanged, this,
            [paintAt](const QVariant &v) { paintAt(0.45 + 0.55 * easeInOut(v.toDouble())); });
    pulse->start();
}

PulsingDot::PulsingDot(qreal diameter, QColor colour, QWidget *parent)
    : QWidget(parent), m_diameter(diameter), m_colour(colour)
{
    setObjectName(u"pulsingDot"_s);
    // Room for the dot at its largest.
    setFixedSize(qCeil(diameter * 1.4) + 2, qCeil(diameter * 1.4) + 2);
    QVariantAnimation *pulse = swing(this, 900ms);
    connect(pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        // Runs from 0.7 to 1.4. The upper end must match the 1.4 in the fixed size above, or the
        // dot is cut off: a diameter of 8 gives at most 11.2 in a box of 14.
        m_scale = 0.7 + 0.7 * easeInOut(v.toDouble());
        update();
    });
    pulse->start();
}

void PulsingDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_colour);
    const qreal d = m_diameter * m_scale;
    // Half the current size is taken off the widget's centre, so the dot grows evenly on all
    // sides.
    painter.drawEllipse(QRectF(QPointF(width(), height()) / 2 - QPointF(d, d) / 2, QSizeF(d, d)));
}

// --- AnimatedWelcome -------------------------------------------------------------------------

AnimatedWelcome::AnimatedWelcome(QColor textColour, bool light, QWidget *parent) : QWidget(parent)
{
    setObjectName(u"pembyWelcome"_s);
    auto *column = new QVBoxLayout(this);
    column->setSpacing(12);
    // This stretch and the one after the loop share the spare height, which centres the block
    // vertically.
    column->addStretch();
    m_parts[0] = new PembyLogo(80, -1, light, this);
    auto *title = new QLabel(localizedText(u"hiImPembyAi", u"Hi, I'm PembyAI!"_s), this);
    title->setObjectName(u"welcomeTitle"_s);
    title->setFont(VelkaroTheme::font(22, 700));
    auto *subtitle = new QLabel(localizedText(u"askMeAnythingRovento", u"Ask me anything — orders, deliveries, or just chat."_s), this);
    subtitle->setObjectName(u"welcomeSubtitle"_s);
    subtitle->setFont(VelkaroTheme::font(15, 400));
    subtitle->setWordWrap(true);
    subtitle->setAlignment(Qt::AlignCenter);
    for (QLabel *label : {title, subtitle}) {
        label->setTextFormat(Qt::PlainText);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText,
                         label == title ? textColour : VelkaroTheme::withAlpha(textColour, 0.5));
        label->setPalette(palette);
    }
    m_parts[1] = title;
    m_parts[2] = subtitle;
    for (int i = 0; i < 3; ++i) {
        m_effects[i] = new TransformEffect(m_parts[i], 40);
        // Opacity 0 hides a part until its turn but keeps its room in the layout, so nothing moves
        // when it appears. The logo's 0.4 is the scale at which `startPart` begins.
        m_effects[i]->setLook(0, i == 0 ? 0.4 : 1.0, QPointF(0.5, 0.5), QPointF());
        m_parts[i]->setGraphicsEffect(m_effects[i]);
        // The wrapped line takes the column's width (its text is centred): aligned in the
        // layout it would get its one-line size and lose its second line.
        column->addWidget(m_parts[i], 0, m_parts[i] == subtitle ? Qt::Alignment() : Qt::AlignHCenter);
        // With `this` as context, a timer still pending when the welcome is destroyed does not
        // fire. The runs overlap: unscaled, the logo plays from 60 to 860 ms and the title from
        // 220 to 720 ms.
        QTimer::singleShot(Platform::clock().scaled(PembyAiTiming::welcomeDelay(i)), this, [this, i] { startPart(i); });
    }
    column->addStretch();
}

void AnimatedWelcome::startPart(int index)
{
    // Counted before the hidden check, so the count also reaches three for a welcome that was put
    // away.
    ++m_started;
    // A welcome already put away only needs its end state.
    if (isHidden()) {
        m_effects[index]->setLook(1.0, 1.0, QPointF(0.5, 0.5), QPointF());
        return;
    }
    auto *run = new QVariantAnimation(this);
    run->setStartValue(0.0);
    run->setEndValue(1.0);
    run->setDuration(VelkaroTheme::animationMs(index == 0 ? 800ms : 500ms));
    TransformEffect *effect = m_effects[index];
    QWidget *part = m_parts[index];
    connect(run, &QVariantAnimation::valueChanged, this, [effect, part, index](const QVariant &v) {
        const double t = v.toDouble();
        const double fade = VelkaroTheme::easeOut().valueForProgress(t);
        if (index == 0) {
            static const QEasingCurve elastic(QEasingCurve::OutElastic);
            // The elastic curve swings past 1 before it settles, so the logo briefly exceeds full
            // size. Opacity uses the separate `fade`, which does not overshoot.
            effect->setLook(fade, 0.4 + 0.6 * elastic.valueForProgress(t), QPointF(0.5, 0.5), QPointF());
        } else {
            // A label rises into place: one 50 px tall starts 9 px low and is 4.5 px low at a fade
            // of 0.5.
            effect->setLook(fade, 1.0, QPointF(0.5, 0.5), QPointF(0, 0.18 * part->height() * (1 - fade)));
        }
    });
    connect(run, &QVariantAnimation::finished, run, &QObject::deleteLater);
    run->start();
}
