/*
 * Lays out the last sign-up page, turns key and mouse events into calls on the state object, and
 * redraws from that object when it signals. Keyboard focus sits on the row of code boxes while the
 * state remembers which box is current; refresh() joins the two when it highlights a box. The
 * buttons start the state's requests, whose outcomes come back as signals for notifications and
 * navigation. Three animations with staggered starts feed the circle and the confetti, which read
 * the current values whenever they paint.
 */
#include "auth/pages/driver_registration/driver_step10_success.h"

#include "auth/auth_widgets.h"
#include "auth/pages/driver_registration/driver_step_cards.h"
#include "auth/pages/driver_registration/driver_success_painters.h"
#include "auth/pages/register_views.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace std::chrono_literals;

namespace {

// The green disc that grows by the elastic scale and holds the check mark.
class SuccessCircle final : public QWidget {
public:
    // Both animations stay owned by the page that created them; the circle keeps plain pointers
    // and only reads their values. It does not repaint by itself: the page connects their
    // valueChanged to update().
    SuccessCircle(const QVariantAnimation *scale, const QVariantAnimation *check, QWidget *parent)
        : QWidget(parent), m_scale(scale), m_check(check)
    {
        setFixedSize(140, 140);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal scale = m_scale->currentValue().toReal();
        // Scaling between the two translations keeps the centre fixed at (70, 70). At scale 0.5
        // the left edge point (0, 70) lands at 35, so the disc grows from its middle and not from
        // the top left corner.
        painter.translate(width() / 2.0, height() / 2.0);
        painter.scale(scale, scale);
        painter.translate(-width() / 2.0, -height() / 2.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AccentColors::systemGreen);
        painter.drawEllipse(QRectF(rect()));
        // Painted under the same transform as the disc, so the mark grows with it while its own
        // progress decides how much of it is drawn.
        CheckMarkPainter(m_check->currentValue().toReal(), Qt::white).paint(painter, QSizeF(size()));
    }

private:
    const QVariantAnimation *m_scale;
    const QVariantAnimation *m_check;
};

// Makes a 0 to 1 animation that is not yet started, so its value reads 0 until start() is called.
// The parent owns it, and the duration goes through the platform clock's scaling just as the start
// delays do, which keeps the sequence in proportion.
QVariantAnimation *successAnimation(int ms, QEasingCurve curve, QObject *parent)
{
    auto *animation = new QVariantAnimation(parent);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(int(Platform::clock().scaled(std::chrono::milliseconds(ms)).count()));
    animation->setEasingCurve(curve);
    return animation;
}

VelkaroText *successText(const QString &text, VelkaroText::Style style, QWidget *parent)
{
    auto *label = new VelkaroText(text, std::move(style), parent);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The initializer order matters: initialData is declared before m_state, so it copies the record
// before the state's constructor argument moves it away. The body builds the widgets first, then
// connects the signals, and calls refresh() last because that needs the boxes, buttons and
// spinners to exist.
DriverStep10Success::DriverStep10Success(DriverRegistrationRecord record, QWidget *parent)
    : AppView(parent), initialData(record), m_state(new DriverStep10SuccessState(std::move(record), this)),
      m_check(successAnimation(800, QEasingCurve::InOutQuad, this)),
      m_scale(successAnimation(600, QEasingCurve::OutElastic, this)),
      m_confetti(successAnimation(2000, QEasingCurve::Linear, this))
{
    setObjectName(QStringLiteral("step_10_success"));
    DriverStepScrollLook look;
    look.margins = QMargins(24, 32, 24, 32);
    look.maxWidth = 520;
    // The page paints its background and the confetti on itself, beneath this scroll page, so the
    // scroll page must let them show through.
    look.seeThrough = true;
    const DriverStepScrollPage page = driverStepScrollPage(this, look);
    QWidget *content = page.content;
    QVBoxLayout *column = page.column;

    m_circle = new SuccessCircle(m_scale, m_check, content);
    column->addWidget(m_circle, 0, Qt::AlignHCenter);
    column->addWidget(successText(QStringLiteral("Registration Submitted!"), inkText(28, 800), content));
    column->addWidget(successText(QStringLiteral("🎉 Congratulations!"), inkText(18, 600, 0.7), content));

    auto *card = new DriverStepCard(content);
    card->setFill(DriverStepCard::Fill::Faint);
    auto *mail = new VelkaroIconView(DriverStepIcons::mail, 28, card);
    mail->setFixedSize(56, 56);
    card->content()->addWidget(mail, 0, Qt::AlignHCenter);
    card->content()->addWidget(successText(localizedText(u"verifyYourEmail", QStringLiteral("Verify Your Email")),
                                           inkText(20, 700), card));
    card->content()->addWidget(successText(QStringLiteral("We've sent an 8-digit code to:"), inkText(14, 400, 0.6), card));
    // The address gets a fixed blue, so its style function ignores the widget it is handed.
    auto *email = successText(m_state->shownEmail(),
                              [](const QWidget *) { return textStyle(16, 700, 0, AccentColors::systemBlue); }, card);
    email->setObjectName(QStringLiteral("emailAddress"));
    card->content()->addWidget(email);
    card->content()->addWidget(successText(localizedText(u"enterVerificationCode", QStringLiteral("Enter Verification Code")),
                                           inkText(14, 600), card));
    m_codeRow = new QWidget(card);
    m_codeRow->setObjectName(QStringLiteral("codeRow"));
    // The row, not the single boxes, takes the keyboard focus. Its key and focus events reach
    // eventFilter() through the filter installed here; without it typing would change no box.
    m_codeRow->setFocusPolicy(Qt::StrongFocus);
    m_codeRow->installEventFilter(this);
    auto *codeLayout = new QHBoxLayout(m_codeRow);
    codeLayout->setContentsMargins(0, 0, 0, 0);
    codeLayout->setSpacing(6);
    codeLayout->addStretch(1);
    for (int box = 0; box < DriverStep10SuccessState::codeLength; ++box) {
        // The dash goes in just before box 4, which splits the eight boxes into 0 to 3 and 4 to 7.
        if (box == 4)
            codeLayout->addWidget(new VelkaroText(QStringLiteral("–"), inkText(20, 700, 0.5), m_codeRow));
        codeLayout->addWidget(_buildOtpBox(box));
    }
    codeLayout->addStretch(1);
    card->content()->addWidget(m_codeRow);
    m_verify = new VelkaroButton(localizedText(u"verifyEmail", QStringLiteral("Verify Email")), [this] {
        m_state->_verifyCode();
    }, card);
    m_verify->setObjectName(QStringLiteral("verifyButton"));
    m_verify->setButtonWidth(VelkaroButton::fullWidth);
    card->content()->addWidget(m_verify);
    // Shares its place with the verify button: refresh() shows one and hides the other, depending
    // on whether a check is running. The resend button and its spinner work the same way.
    m_verifySpinner = new PenviraLoadingIndicator(20, card);
    m_verifySpinner->setObjectName(QStringLiteral("verifySpinner"));
    card->content()->addWidget(m_verifySpinner, 0, Qt::AlignHCenter);
    column->addWidget(card);

    column->addWidget(_buildInfoCard(localizedText(u"accountActivatedAfterVerification",
                                                   QStringLiteral("Your account will be activated immediately after email verification")),
                                     DriverStepIcons::clock, localizedText(u"activationTime", QStringLiteral("Activation Time"))));
    column->addWidget(_buildInfoCard(localizedText(u"checkSpamOrResend",
                                                   QStringLiteral("Check your spam folder or click below to resend")),
                                     DriverStepIcons::envelope, localizedText(u"didntReceiveCode", QStringLiteral("Didn't Receive Code?"))));
    m_resend = new VelkaroButton(localizedText(u"resendVerificationCode", QStringLiteral("Resend Verification Code")),
                                 [this] { m_state->_resendVerificationEmail(); }, content);
    m_resend->setObjectName(QStringLiteral("resendButton"));
    m_resend->setSecondary(true);
    m_resend->setIcon(DriverStepIcons::refresh);
    m_resend->setButtonWidth(VelkaroButton::fullWidth);
    column->addWidget(m_resend);
    m_resendSpinner = new PenviraLoadingIndicator(20, content);
    m_resendSpinner->setObjectName(QStringLiteral("resendSpinner"));
    column->addWidget(m_resendSpinner, 0, Qt::AlignHCenter);
    auto *back = new VelkaroButton(localizedText(u"returnToLogin", QStringLiteral("Return to Login")),
                                   [this] { m_state->returnToLogin(); }, content);
    back->setObjectName(QStringLiteral("returnToLoginButton"));
    back->setButtonWidth(VelkaroButton::fullWidth);
    column->addWidget(back);
    column->addStretch(1);

    // The circle draws from both values, so a change of either one must repaint it.
    for (QVariantAnimation *animation : {m_check, m_scale}) {
        connect(animation, &QVariantAnimation::valueChanged, m_circle, qOverload<>(&QWidget::update));
    }
    // The confetti is painted by the page itself, so the whole page is updated and not a child
    // widget.
    connect(m_confetti, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    // A start that falls due after the page has gone is skipped with the page (the context).
    QTimer::singleShot(Platform::clock().scaled(300ms), this, [this] { m_scale->start(); });
    // The phases overlap: before clock scaling the circle runs from 300 to 900 ms, the check mark
    // from 500 to 1300 ms and the confetti from 800 to 2800 ms.
    QTimer::singleShot(Platform::clock().scaled(500ms), this, [this] { m_check->start(); });
    QTimer::singleShot(Platform::clock().scaled(800ms), this, [this] { m_confetti->start(); });

    connect(m_state, &DriverStep10SuccessState::changed, this, [this] { refresh(); });
    // A negative box means that no box is current, so the row gives up the keyboard focus.
    connect(m_state, &DriverStep10SuccessState::focusRequested, this, [this](int box) {
        if (box < 0)
            m_codeRow->clearFocus();
        else
            m_codeRow->setFocus(Qt::OtherFocusReason);
        // Needed even though focus events refresh too: going from box 2 to box 3 leaves the focus
        // on the same row, so no focus event arrives to move the highlight.
        refresh();
    });
    connect(m_state, &DriverStep10SuccessState::errorShown, this, [this](const QString &text) { TopNotification::error(this, text); });
    connect(m_state, &DriverStep10SuccessState::successShown, this, [this](const QString &text) { TopNotification::success(this, text); });
    // Without a navigator around the page the request does nothing. Otherwise the main route
    // replaces the whole stack, so there is no way back to this page.
    connect(m_state, &DriverStep10SuccessState::mainRequested, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->pushNamedAndRemoveAll(QStringLiteral("/rovento-main"));
    });
    connect(m_state, &DriverStep10SuccessState::loginRequested, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->popUntil([](const Route &) { return false; });
    });
    // Brings the widgets in line with the initial state; until then nothing has hidden the two
    // spinners.
    refresh();
}

DriverStep10Success::~DriverStep10Success() = default;

qreal DriverStep10Success::checkProgress() const
{
    return m_check->currentValue().toReal();
}

qreal DriverStep10Success::confettiProgress() const
{
    return m_confetti->currentValue().toReal();
}

// Must be called in ascending box order, because the position in m_boxes serves as the box number
// in refresh() and eventFilter(). The filter is what lets the page see mouse presses on the box.
QWidget *DriverStep10Success::_buildOtpBox(int box)
{
    auto *codeBox = new RegisterCodeBox(m_codeRow);
    codeBox->setObjectName(QStringLiteral("codeBox%1").arg(box));
    codeBox->installEventFilter(this);
    m_boxes.append(codeBox);
    return codeBox;
}

// The card is created without a parent, so the caller must add it to a layout, which then gives it
// its parent and owner.
QWidget *DriverStep10Success::_buildInfoCard(const QString &description, VelkaroIcon icon, const QString &title)
{
    auto *card = new DriverStepCard;
    card->setFill(DriverStepCard::Fill::Faint);
    card->content()->addWidget(driverBadgeRow(icon, title, card));
    auto *text = new VelkaroText(description, inkText(14, 400, 0.7), card);
    text->setWordWrap(true);
    card->content()->addWidget(text);
    return card;
}

// Copies the state into the widgets and changes nothing in the state, so it can be called at any
// time after construction. A box is highlighted only if it is the current one and the row holds
// the keyboard focus; when the focus goes elsewhere the highlight goes too, but the state still
// remembers the box.
void DriverStep10Success::refresh()
{
    const bool focused = m_codeRow->hasFocus();
    for (int box = 0; box < m_boxes.size(); ++box)
        m_boxes[box]->setDigit(m_state->digit(box), focused && m_state->_focusedBox == box);
    m_verify->setVisible(!m_state->_isVerifying);
    m_verifySpinner->setVisible(m_state->_isVerifying);
    m_resend->setVisible(!m_state->_isResending);
    m_resendSpinner->setVisible(m_state->_isResending);
}

// Handles events of the row and its boxes before they do. Returning true ends the handling here;
// what is not used goes on to the base class, except for keys pressed while no box is current,
// which go straight to the row.
bool DriverStep10Success::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        // The cast pointer is only compared with the list entries, not followed, so a watched
        // object that is no code box, such as the row, gives -1 and falls through.
        const int box = int(m_boxes.indexOf(static_cast<RegisterCodeBox *>(watched)));
        if (box >= 0) {
            m_state->focusBox(box);
            return true;
        }
    }
    // Only redraws the highlight and does not return, so the row still receives its focus event.
    if (watched == m_codeRow && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        refresh();
    if (watched == m_codeRow && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // This is -1 after the eighth digit was typed, until a box is clicked or focused again.
        const int box = m_state->_focusedBox;
        if (box < 0)
            return false;
        if (key->key() == Qt::Key_Backspace) {
            // An empty box steps back; a box with its digit loses the digit and keeps the focus.
            if (!m_state->backspaceInEmptyBox(box) && !m_state->digit(box).isEmpty())
                m_state->setDigit(box, QString());
            // Backspace is consumed even if nothing changed, as in an empty box 0, which has no
            // box before it.
            return true;
        }
        // Empty for keys that produce no character, such as Shift, so those fail the size test.
        // The upper bound matters because isDigit() also accepts digits of other scripts, while
        // the code takes 0 to 9 only.
        const QString text = key->text();
        // One digit per box: a paste is not spread over the boxes.
        if (text.size() == 1 && text.at(0).isDigit() && text.at(0) <= u'9') {
            m_state->setDigit(box, text);
            return true;
        }
    }
    return AppView::eventFilter(watched, event);
}

// Fills the background before the confetti, since the fill would cover it otherwise. The child
// widgets are drawn on top afterwards.
void DriverStep10Success::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool light = AppSettings::instance().isLightMode(this);
    painter.fillRect(rect(), light ? QColor(Qt::white) : QColor(Qt::black));
    ConfettiPainter(m_confetti->currentValue().toReal(), light).paint(painter, QSizeF(size()));
}
