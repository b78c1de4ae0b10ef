/*
 * Draws the identity check and moves it along with four animations. The state object runs the
 * checks and emits signals: `changed` makes refresh() copy the state's values into the widgets,
 * and the other four each start one controller. A controller just runs a plain value from 0 to 1;
 * analysisProgress() turns it into an opacity, a scale or an offset through a curve. The
 * constructor depends on its order: controllers first, then the widgets that connect to them, then
 * the state's signals, and the checks last. finish() hands the result out once.
 */
#include "auth/pages/driver_registration/driver_selfie_analysis_page.h"

#include "auth/auth_widgets.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_icons.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace std::chrono_literals;

namespace {

// The value runs linearly, Qt's default easing, so that analysisProgress() can apply different
// curves to the same controller. `parent` owns the animation.
QVariantAnimation *analysisAnimation(std::chrono::milliseconds duration, QObject *parent)
{
    auto *animation = new QVariantAnimation(parent);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // Scaled by the same clock as the pauses in the state, so animations and steps keep their
    // proportion to each other.
    animation->setDuration(int(Platform::clock().scaled(duration).count()));
    return animation;
}

// Maps the stretch between `from` and `to` onto 0 to 1, then bends it by `curve`. With 0 and 0.4,
// a value of 0.2 is half-way, which InQuad turns into 0.25, and from 0.4 on the result stays 1.
// The early returns pin both ends to exactly 0 and 1; in between, an elastic curve can go past 1.
qreal analysisProgress(const QVariantAnimation *controller, QEasingCurve curve, qreal from = 0, qreal to = 1)
{
    const qreal t = controller->currentValue().toReal();
    if (t <= from)
        return 0;
    if (t >= to)
        return 1;
    return curve.valueForProgress((t - from) / (to - from));
}

// A widget faded by one controller's progress through `curve`.
void fadeWith(QWidget *widget, const QVariantAnimation *controller, QEasingCurve curve)
{
    auto *effect = new QGraphicsOpacityEffect(widget);
    // Invisible until the controller runs, but the widget keeps its room in the layout, so nothing
    // shifts when it appears.
    effect->setOpacity(0);
    widget->setGraphicsEffect(effect);
    // The effect is the context of the connection, so the slot ends when the widget deletes its
    // effect.
    QObject::connect(controller, &QVariantAnimation::valueChanged, effect,
                     [effect, controller, curve] { effect->setOpacity(analysisProgress(controller, curve)); });
}

// One check: the tile with its mark (turning, check or cross), the label and the percent.
class AnalysisStepRow final : public QWidget {
public:
    AnalysisStepRow(QString objectName, QWidget *parent) : QWidget(parent)
    {
        setObjectName(std::move(objectName));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 14, 16, 14);
        row->setSpacing(12);
        auto *markBox = new QWidget(this);
        markBox->setFixedSize(22, 22);
        m_marks = new QStackedLayout(markBox);
        m_marks->setStackingMode(QStackedLayout::StackOne);
        // The order of the three marks is a rule: show() picks them by index, 0 turning, 1 check,
        // 2 cross.
        m_marks->addWidget(new PenviraLoadingIndicator(20, markBox));
        m_marks->addWidget(markWidget(VelkaroIcons::checkCircle, AccentColors::green, markBox));
        m_marks->addWidget(markWidget(VelkaroIcons::cancel, AccentColors::red400, markBox));
        row->addWidget(markBox);
        m_label = new VelkaroText(QString(), inkText(15, 500, 0.5), this);
        m_label->setObjectName(QStringLiteral("stepLabel"));
        m_label->setWordWrap(true);
        // The stretch gives the label the width that the mark and the percent leave over, and a
        // longer text wraps inside it.
        row->addWidget(m_label, 1);
        m_percent = new VelkaroText(QString(), [](const QWidget *) {
            return textStyle(14, 600, 0, VelkaroTheme::withAlpha(AccentColors::green, 0.8));
        }, this);
        m_percent->setObjectName(QStringLiteral("confidenceText"));
        m_percent->hide();
        row->addWidget(m_percent);
    }

    void setLabel(const QString &label) { m_label->setText(label); }
    // No outcome yet keeps the turning mark; true gives the check and false the cross. The name
    // hides QWidget::show(), so a call without arguments on this type does not compile.
    void show(std::optional<bool> outcome, std::optional<int> percent)
    {
        m_marks->setCurrentIndex(!outcome ? 0 : *outcome ? 1 : 2);
        // The label gets its full strength with either outcome, a failed check included.
        m_label->setTextStyle(inkText(15, 500, outcome ? 1.0 : 0.5));
        // Without a percent the label is hidden and keeps its old text, so visibility alone
        // decides whether a number is seen.
        m_percent->setVisible(percent.has_value());
        if (percent)
            m_percent->setText(QString::number(*percent) + u'%');
    }
    int markIndex() const { return m_marks->currentIndex(); }

protected:
    // Paints just the tile; Qt draws the child widgets on top of it afterwards.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(VelkaroTheme::inkAt(this, 0.04));
        VelkaroPaint::drawRoundedRect(painter, QRectF(rect()), 14, 14);
    }

private:
    static QWidget *markWidget(VelkaroIcon icon, QColor colour, QWidget *parent)
    {
        auto *view = new VelkaroIconView(icon, 22, parent);
        view->setColor(colour);
        return view;
    }

    QStackedLayout *m_marks;
    VelkaroText *m_label;
    VelkaroText *m_percent;
};

// The 88 × 88 disc of the result, its icon grown by the elastic scale.
class AnalysisResultMark final : public QWidget {
public:
    // The mark reads the controller when it paints but does not listen to it: _buildResult()
    // connects the value to update(), without which the scale would stand still.
    AnalysisResultMark(const QVariantAnimation *controller, QWidget *parent) : QWidget(parent), m_controller(controller)
    {
        setObjectName(QStringLiteral("resultMark"));
        setFixedSize(88, 88);
    }
    void setPassed(bool passed)
    {
        m_passed = passed;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal scale = analysisProgress(m_controller, QEasingCurve::OutElastic);
        const QColor colour = m_passed ? AccentColors::green : AccentColors::red400;
        // Scaling works from the origin, so the centre (44, 44) is moved there and back again.
        // Without the two moves the disc would grow out of the top left corner.
        painter.translate(width() / 2.0, height() / 2.0);
        painter.scale(scale, scale);
        painter.translate(-width() / 2.0, -height() / 2.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(VelkaroTheme::withAlpha(colour, 0.1));
        painter.drawEllipse(QRectF(rect()));
        paintIcon(painter, QRectF(rect()), m_passed ? VelkaroIcons::checkCircle : VelkaroIcons::cancel, 52, colour);
    }

private:
    // Owned by the page, not by the mark.
    const QVariantAnimation *m_controller;
    bool m_passed = false;
};

// The text starts empty; retranslate() fills the spinner's labels and refresh() those of the
// result.
VelkaroText *centredAnalysisText(VelkaroText::Style style, QWidget *parent)
{
    auto *text = new VelkaroText(QString(), std::move(style), parent);
    text->setAlignment(Qt::AlignHCenter);
    text->setWordWrap(true);
    return text;
}

} // namespace

// The state is a child of the page and is deleted with it, even in the middle of a check; its
// coroutines test for that after each wait.
DriverSelfieAnalysisPage::DriverSelfieAnalysisPage(DriverSelfieAnalysisInput input, QWidget *parent)
    : AppView(parent), m_state(new DriverSelfieAnalysisPageState(std::move(input), this))
{
    setObjectName(QStringLiteral("driverSelfieAnalysisPage"));
    setAutoFillBackground(true);
    // Must run before the builders: they connect to the controllers, which are still null until
    // here.
    _setupAnimations();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(32, 0, 32, 24);
    column->setSpacing(0);
    // The spare height is split 3:2:3 by the stretches. With 800 pixels left over, 300 go above
    // the main block, 200 between it and the rows, and 300 above the button.
    column->addStretch(3);
    auto *main = new QWidget(this);
    m_main = new QStackedLayout(main);
    // refresh() relies on this order: index 0 is the spinner, index 1 the result. The stacked
    // layout is sized for its largest page, so the swap by itself does not move the rows.
    m_main->addWidget(_buildSpinner());
    m_main->addWidget(_buildResult());
    column->addWidget(main);
    column->addStretch(2);
    column->addWidget(_buildSteps());
    column->addStretch(3);
    column->addWidget(_buildButton());

    // `changed` carries no data; refresh() reads the whole state again. The signals below just
    // start an entrance, so each controller waits at 0 until its step comes.
    connect(m_state, &DriverSelfieAnalysisPageState::changed, this, &DriverSelfieAnalysisPage::refresh);
    connect(m_state, &DriverSelfieAnalysisPageState::step1Started, _step1Controller, [this] { _step1Controller->start(); });
    connect(m_state, &DriverSelfieAnalysisPageState::step2Started, _step2Controller, [this] { _step2Controller->start(); });
    connect(m_state, &DriverSelfieAnalysisPageState::resultShown, _resultController, [this] { _resultController->start(); });
    connect(m_state, &DriverSelfieAnalysisPageState::buttonShown, _buttonController, [this] { _buttonController->start(); });
    retranslate();
    refresh();
    // Last, because the coroutine runs at once up to its first wait and emits step1Started on the
    // way; a connection made after this line would miss it.
    m_state->_startVerification();
}

// The controllers are children of the page and would be deleted only after this body has ended,
// when the page's own part is already gone, while their slots still read its members.
DriverSelfieAnalysisPage::~DriverSelfieAnalysisPage()
{
    // The controllers stop with the page: no frame runs after it.
    for (QVariantAnimation *controller : {_resultController, _step1Controller, _step2Controller, _buttonController})
        controller->stop();
}

void DriverSelfieAnalysisPage::_setupAnimations()
{
    // Drives two effects: the mark grows over the whole 700 ms, and the fade of the block ends at
    // 40%, after 280 ms (both before scaling).
    _resultController = analysisAnimation(700ms, this);
    _step1Controller = analysisAnimation(400ms, this);
    _step2Controller = analysisAnimation(400ms, this);
    _buttonController = analysisAnimation(500ms, this);
}

// Both labels stay empty here. retranslate() finds them by the object names set below, so a name
// changed in one place only would leave its label blank.
QWidget *DriverSelfieAnalysisPage::_buildSpinner()
{
    auto *block = new QWidget(this);
    block->setObjectName(QStringLiteral("analysisSpinner"));
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new PenviraLoadingIndicator(44, block), 0, Qt::AlignHCenter);
    column->addSpacing(28);
    auto *title = centredAnalysisText(inkText(24, 700), block);
    title->setObjectName(QStringLiteral("spinnerTitle"));
    column->addWidget(title);
    column->addSpacing(8);
    auto *subtitle = centredAnalysisText(inkText(15, 400, 0.5), block);
    subtitle->setObjectName(QStringLiteral("spinnerSubtitle"));
    column->addWidget(subtitle);
    return block;
}

QWidget *DriverSelfieAnalysisPage::_buildResult()
{
    m_result = new QWidget(this);
    m_result->setObjectName(QStringLiteral("analysisResult"));
    auto *column = new QVBoxLayout(m_result);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_resultMark = new AnalysisResultMark(_resultController, m_result);
    // The mark takes its scale from the controller while painting, so each new value has to ask
    // for a repaint.
    connect(_resultController, &QVariantAnimation::valueChanged, m_resultMark, qOverload<>(&QWidget::update));
    column->addWidget(m_resultMark, 0, Qt::AlignHCenter);
    column->addSpacing(24);
    m_resultTitle = centredAnalysisText(inkText(24, 700), m_result);
    m_resultTitle->setObjectName(QStringLiteral("resultTitle"));
    column->addWidget(m_resultTitle);
    column->addSpacing(8);
    m_resultText = centredAnalysisText(inkText(15, 400, 0.5), m_result);
    m_resultText->setObjectName(QStringLiteral("resultText"));
    column->addWidget(m_resultText);
    // The text fades over the first 40% of the entrance while the mark grows.
    auto *effect = new QGraphicsOpacityEffect(m_result);
    // The effect covers the whole block, so the mark is faded along with the two texts.
    effect->setOpacity(0);
    m_result->setGraphicsEffect(effect);
    connect(_resultController, &QVariantAnimation::valueChanged, effect,
            [this, effect] { effect->setOpacity(analysisProgress(_resultController, QEasingCurve::InQuad, 0, 0.4)); });
    return m_result;
}

QWidget *DriverSelfieAnalysisPage::_buildSteps()
{
    auto *steps = new QWidget(this);
    auto *column = new QVBoxLayout(steps);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_documentRow = new AnalysisStepRow(QStringLiteral("documentRow"), steps);
    m_faceRow = new AnalysisStepRow(QStringLiteral("faceRow"), steps);
    // Each row follows its own step: the face row stays invisible until the state emits
    // step2Started, after the document check.
    fadeWith(m_documentRow, _step1Controller, QEasingCurve::OutQuad);
    fadeWith(m_faceRow, _step2Controller, QEasingCurve::OutQuad);
    column->addWidget(m_documentRow);
    column->addWidget(m_faceRow);
    return steps;
}

QWidget *DriverSelfieAnalysisPage::_buildButton()
{
    m_buttonHolder = new QWidget(this);
    auto *holder = new QVBoxLayout(m_buttonHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    m_button = new VelkaroButton(QString(), [this] { finish(); }, m_buttonHolder);
    m_button->setObjectName(QStringLiteral("analysisButton"));
    m_button->setButtonWidth(VelkaroButton::fullWidth);
    m_button->setButtonHeight(54);
    holder->addWidget(m_button);
    auto *effect = new QGraphicsOpacityEffect(m_buttonHolder);
    // Opacity 0 hides the button but does not disable it, so a press can arrive early; finish()
    // covers that case.
    effect->setOpacity(0);
    m_buttonHolder->setGraphicsEffect(effect);
    connect(_buttonController, &QVariantAnimation::valueChanged, this, [this, effect] {
        effect->setOpacity(analysisProgress(_buttonController, QEasingCurve::OutQuad));
        // Slides up from 30% of its own height below its place.
        const qreal offset = (1 - analysisProgress(_buttonController, QEasingCurve::OutCubic)) * 0.3;
        // The holder has no margins, so the button's place is y = 0 and the offset can be used as
        // y directly. At a height of 54 it starts at 0.3 * 54 = 16 pixels; half-way OutCubic gives
        // 0.875, which leaves 0.125 * 0.3 * 54 = 2 pixels.
        m_button->move(m_button->x(), int(std::lround(offset * m_button->height())));
    });
    return m_buttonHolder;
}

void DriverSelfieAnalysisPage::retranslate()
{
    // Looks the label up by object name and skips it silently when there is none.
    const auto set = [this](const char *name, QStringView key, const QString &english) {
        if (auto *text = findChild<VelkaroText *>(QLatin1String(name)))
            text->setText(translated(key, english));
    };
    set("spinnerTitle", u"verifyingIdentity", QStringLiteral("Verifying Identity..."));
    set("spinnerSubtitle", u"aiAnalyzingFace", QStringLiteral("AI is analyzing your face and comparing with your ID"));
    // The header holds the rows as plain QWidget pointers because their class is local to this
    // file. The cast is sound as long as _buildSteps() stores exactly this type.
    static_cast<AnalysisStepRow *>(m_documentRow)
        ->setLabel(translated(u"analyzingDocuments", QStringLiteral("Analyzing Documents...")));
    static_cast<AnalysisStepRow *>(m_faceRow)
        ->setLabel(translated(u"aiAnalyzingFace", QStringLiteral("AI is analyzing your face and comparing with your ID")));
    // The texts of the result and the button depend on the outcome, so refresh() chooses them in
    // the current language.
    refresh();
}

// Rebuilds what is shown from the state alone and keeps nothing of its own, so it can run at any
// time and any number of times once the widgets exist.
void DriverSelfieAnalysisPage::refresh()
{
    const bool passed = m_state->passed();
    m_main->setCurrentIndex(m_state->_isAnalyzing ? 0 : 1);
    static_cast<AnalysisResultMark *>(m_resultMark)->setPassed(passed);
    // Written even while the spinner is the current page; the texts are not seen until the index
    // above switches to the result.
    m_resultTitle->setText(passed ? translated(u"verificationPassed", QStringLiteral("Verification Passed"))
                                  : translated(u"verificationFailed", QStringLiteral("Verification failed. Please try again.")));
    m_resultText->setText(passed ? translated(u"allChecksPassed", QStringLiteral("All checks passed successfully."))
                                 : translated(u"someChecksFailed", QStringLiteral("Some checks did not pass. Please try again.")));
    // Stays without an outcome until the answer is in, which keeps the mark turning. The document
    // check has no confidence, so this row never shows a percent.
    static_cast<AnalysisStepRow *>(m_documentRow)->show(m_state->_documentsVerified, std::nullopt);
    std::optional<int> percent;
    if (m_state->showsConfidence())
        percent = SelfieAnalysis::confidencePercent(m_state->_confidence);
    static_cast<AnalysisStepRow *>(m_faceRow)->show(m_state->_faceMatched, percent);
    // Both branches set the label and both colours, since an earlier refresh may have left the
    // values of the other branch on the button.
    if (passed) {
        m_button->setLabel(translated(u"continueLabel", QStringLiteral("Continue")));
        m_button->setBackgroundColor(std::nullopt);
        m_button->setForegroundColor(std::nullopt);
    } else {
        m_button->setLabel(translated(u"retryVerification", QStringLiteral("Retry Verification")));
        m_button->setBackgroundColor(VelkaroTheme::withAlpha(AccentColors::red400, 0.85));
        m_button->setForegroundColor(QColor(Qt::white));
    }
}

void DriverSelfieAnalysisPage::finish()
{
    // A press before the result is there closes with false, as the result would not be in yet.
    const bool passed = !m_state->_isAnalyzing && m_state->passed();
    // A second press neither emits nor pops again; a second pop could close the page below this
    // one.
    if (m_finished)
        return;
    // Set before the signal, so that a slot which calls finish() again returns at the test above.
    m_finished = true;
    emit closed(passed);
    if (Navigator *navigator = Navigator::of(this))
        navigator->pop(passed);
}
