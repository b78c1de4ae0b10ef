/*
 * Shows the introductory pages side by side and finally replaces itself with the "/login" route.
 * OnboardingPageState holds the current page and the two entry animations and reports through
 * signals, which OnboardingPage turns into geometry. Buttons, indicator and drags all change the
 * page through showPage(): its pageChanged starts the scroll of the strip, while changed, sent on
 * animation steps too, refreshes the buttons, the indicator and the pages. The strip's position is
 * m_offset, written by the scroll animation, by dragging and by resizing; each of them calls
 * layoutPages() afterwards, without which the new position would not show.
 */
#include "onboarding_page.h"

#include "shared/navigation/navigator.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/page_indicator.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_list_tile.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using namespace std::chrono_literals;

constexpr VelkaroIcon businessIcon{0xe0af};
constexpr VelkaroIcon accountCircleIcon{0xe853};
constexpr VelkaroIcon briefcaseIcon{0xe8f9};
constexpr VelkaroIcon scooterIcon{0xea72};   // delivery_dining
constexpr VelkaroIcon chevronLeftIcon{0xe5cb};

// steps() uses this text as it stands, without localizedText(), so it stays English in every
// language.
const QString accountInfoText = QStringLiteral(
    "Ravevidi Upgrade: Requires a regular Penvira account from the Penvira App or Website.\n\n"
    "Driver Registration: Free to go! No Penvira account required - just register as a driver and start working.");

// Both entry animations run from 0 to 1; slideOffset() and scaleAnimation() map that progress to
// their own ranges. The two end values must be of the same type, here double, or QVariantAnimation
// does not interpolate between them.
void prepare(QVariantAnimation &animation, std::chrono::milliseconds duration, QEasingCurve curve)
{
    animation.setStartValue(0.0);
    animation.setEndValue(1.0);
    animation.setDuration(VelkaroTheme::animationMs(duration));
    animation.setEasingCurve(curve);
}

// An animation that is rewound but not yet started counts as 0, whatever value it last held. The
// scale animation is in that state during its 80 ms delay, so the visual waits at 0.8 instead of
// showing a stale size.
qreal valueOf(const QVariantAnimation &animation)
{
    return animation.state() == QAbstractAnimation::Stopped && animation.currentTime() == 0
               ? 0.0
               : animation.currentValue().toReal();
}

// A rounded badge with the step's icon; the logo where `showLogo` and it loads.
class StepVisual final : public QWidget {
public:
    StepVisual(OnboardingStep step, const OnboardingPageState *state, QWidget *parent)
        : QWidget(parent), m_step(std::move(step)), m_state(state)
    {
        setFixedSize(280, 280);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        const qreal scale = m_state->scaleAnimation();
        // Moving the origin to the centre, scaling and moving it back makes the visual grow from
        // its middle; scaling alone would grow it from the top left corner.
        painter.translate(rect().center());
        painter.scale(scale, scale);
        painter.translate(-rect().center());
        const bool light = AppSettings::instance().isLightMode(this);
        if (m_step.showLogo) {
            const QPixmap logo(light ? QStringLiteral(":/assets/images/penvira_logo_dark.png")
                                     : QStringLiteral(":/assets/images/penvira_logo_light.png"));
            // A logo that does not load falls through to the icon badge, so steps with showLogo
            // need a usable icon as well.
            if (!logo.isNull()) {
                // Fits the logo into 240 by 240 without distorting it: a 480 by 120 image is drawn
                // 240 by 60, centred.
                const QSizeF size = QSizeF(logo.size()).scaled(QSizeF(240, 240), Qt::KeepAspectRatio);
                painter.drawPixmap(QRectF(QPointF(), size).translated(rect().center() - QPointF(size.width(), size.height()) / 2),
                                   logo, logo.rect());
                return;
            }
        }
        // The 60 pixel inset on each side leaves a 160 pixel square of the 280 pixel widget for
        // the badge.
        const QRectF badge = QRectF(rect()).adjusted(60, 60, -60, -60);
        QPainterPath path;
        path.addRoundedRect(badge, 40, 40);
        painter.fillPath(path, VelkaroTheme::fillColor(this));
        paintIcon(painter, badge, m_step.icon, 72, VelkaroTheme::destructiveColor(this));
    }

private:
    OnboardingStep m_step;
    const OnboardingPageState *m_state;
};

// The faint fill the description and the account cards stand on.
void fill(VelkaroCard *card)
{
    card->setBackground([](const QWidget *context) { return VelkaroTheme::inkAt(context, 0.04); });
}

VelkaroText *wrappedText(const QString &name, const QString &text, VelkaroText::Style style, QWidget *parent)
{
    auto *view = new VelkaroText(text, std::move(style), parent);
    view->setObjectName(name);
    view->setWordWrap(true);
    return view;
}

} // namespace

// --- state ----------------------------------------------------------------------------------

OnboardingPageState::OnboardingPageState(QObject *parent) : QObject(parent)
{
    prepare(_slideController, 600ms, VelkaroTheme::easeOut());
    prepare(_scaleController, 400ms, VelkaroTheme::easeOutBack());
    connect(&_slideController, &QVariantAnimation::valueChanged, this, &OnboardingPageState::changed);
    connect(&_scaleController, &QVariantAnimation::valueChanged, this, &OnboardingPageState::changed);
    _startAnimations();
}

// The number of entries must equal stepCount: paging, the indicator and the last-page test use the
// constant, while rebuildPages() and the strip's width follow the list.
QList<OnboardingStep> OnboardingPageState::steps()
{
    const auto tr = [](QStringView key, const QString &english) { return localizedText(key, english); };
    return {
        {tr(u"welcome", QStringLiteral("Welcome")), tr(u"toPenviraRavevidi", QStringLiteral("to Penvira Ravevidi")),
         tr(u"yourCompleteRavevidiManagement",
            QStringLiteral("Your complete business management solution for deliveries and logistics")),
         businessIcon, true, false},
        {tr(u"accountInfo", QStringLiteral("Account Info")), tr(u"chooseYourPath", QStringLiteral("Choose Your Path")),
         accountInfoText, accountCircleIcon, false, true},
        {tr(u"setupComplete", QStringLiteral("Setup Complete")), tr(u"readyToStart", QStringLiteral("Ready to Start")),
         tr(u"cameraStoragePermissions",
            QStringLiteral("You can grant camera and storage permissions later in app settings when you need to take "
                           "photos or access files.")),
         VelkaroIcons::checkCircle, true, false},
    };
}

// The offset is a fraction of the page height that shrinks to nothing: for a 600 pixel page it is
// 60 pixels at progress 0, 30 at 0.5 and 0 at 1.
qreal OnboardingPageState::slideOffset() const { return 0.1 * (1 - valueOf(_slideController)); }

qreal OnboardingPageState::scaleAnimation() const { return 0.8 + 0.2 * valueOf(_scaleController); }

QString OnboardingPageState::_getButtonText() const
{
    if (_currentPage < stepCount - 1)
        return QStringLiteral("Continue");   // not a key of the table: English in every language
    return localizedText(u"getStarted", QStringLiteral("Get Started"));
}

// Both animations are stopped and rewound before either starts, so a page change in mid-animation
// begins again from the initial pose. The visual follows the slide by 80 ms. The timer is bound to
// this object and does not fire after its destruction; starting an animation that already runs
// does nothing, so overlapping timers do not restart it.
void OnboardingPageState::_startAnimations()
{
    _slideController.stop();
    _scaleController.stop();
    _slideController.setCurrentTime(0);
    _scaleController.setCurrentTime(0);
    _slideController.start();
    QTimer::singleShot(VelkaroTheme::animationMs(80ms), this, [this] { _scaleController.start(); });
    // Sent explicitly so that the view refreshes for the new page without waiting for an animation
    // value to change.
    emit changed();
}

void OnboardingPageState::showPage(int index)
{
    // Requests past either end are held to the nearest page. previousPage() on the first page asks
    // for -1, gets 0, and returns below without a signal.
    index = std::clamp(index, 0, stepCount - 1);
    if (index == _currentPage)
        return;
    // The page is stored before the signals go out, because the slots that lay out the view and
    // label the buttons read _currentPage.
    _currentPage = index;
    emit pageChanged(index);
    _startAnimations();
}

void OnboardingPageState::_nextPage()
{
    if (_currentPage < stepCount - 1)
        showPage(_currentPage + 1);
    else
        _completeOnboarding();
}

void OnboardingPageState::previousPage()
{
    showPage(_currentPage - 1);
}

void OnboardingPageState::_completeOnboarding()
{
    // The setting is made before the signal, so whatever the slots of completed() open already
    // finds the onboarding marked as done.
    AppSettings::instance().setOnboardingCompleted();   // in memory only
    emit completed();
}

// --- view -----------------------------------------------------------------------------------

OnboardingPage::OnboardingPage(QWidget *parent)
    : AppView(parent), m_state(new OnboardingPageState(this)), m_strip(new QWidget(this)),
      m_scroll(new QVariantAnimation(this)), m_indicator(new PageIndicator(0, OnboardingPageState::stepCount, [this](int page) {
          // The indicator moves the pages as the kit's pager does: 350 ms, ease-in-out.
          m_indicatorScroll = true;
          m_state->showPage(page);
      }, this)),
      m_back(VelkaroButton::icon(chevronLeftIcon, [this] { m_state->previousPage(); }, this, /*isSecondary=*/true, 56)),
      m_next(new VelkaroButton(QString(), [this] { m_state->_nextPage(); }, this))
{
    setObjectName(QStringLiteral("OnboardingPage"));
    setAutoFillBackground(true);
    connect(m_scroll, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_offset = value.toReal();
        layoutPages();
    });

    m_indicator->setObjectName(QStringLiteral("pageIndicator"));
    m_back->setObjectName(QStringLiteral("backButton"));
    m_next->setObjectName(QStringLiteral("continueButton"));
    m_next->setButtonHeight(56);
    m_next->setButtonWidth(VelkaroButton::fullWidth);
    // The state ran its first _startAnimations() in its own constructor, before these connections
    // existed. The calls at the end of this constructor therefore build the pages and set the
    // first button label.
    connect(m_state, &OnboardingPageState::pageChanged, this, &OnboardingPage::scrollTo);
    connect(m_state, &OnboardingPageState::changed, this, &OnboardingPage::refresh);
    connect(m_state, &OnboardingPageState::completed, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->pushReplacementNamed(QStringLiteral("/login"));
    });
    rebuildPages();
    retranslate();
}

// The texts are fixed when a page is built, so a language change needs new pages. The old widgets
// are deleted at once and the list cleared, so that no layout pass touches a dead pointer. The
// current page and m_offset are kept, and layoutPages() puts the new pages where the old ones
// stood.
void OnboardingPage::rebuildPages()
{
    qDeleteAll(m_pages);
    m_pages.clear();
    const QList<OnboardingStep> steps = OnboardingPageState::steps();
    for (int i = 0; i < steps.size(); ++i) {
        const OnboardingStep &step = steps[i];
        auto *page = new QWidget(m_strip);
        page->setObjectName(QStringLiteral("onboardingStep%1").arg(i + 1));
        auto *row = new QHBoxLayout(page);
        row->setContentsMargins(96, 48, 96, 24);
        row->setSpacing(64);
        row->addWidget(new StepVisual(step, m_state, page), 0, Qt::AlignCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(12);
        texts->addStretch();
        auto *title = wrappedText(QStringLiteral("title"), step.title,
                                  [](const QWidget *context) { return VelkaroTheme::titleLarge(context).withSize(40); }, page);
        auto *subtitle = wrappedText(QStringLiteral("subtitle"), step.subtitle, &VelkaroTheme::titleMedium, page);
        auto *description = VelkaroCard::outlined(
            wrappedText(QStringLiteral("descriptionText"), step.description, &VelkaroTheme::bodyMedium, nullptr), page);
        description->setObjectName(QStringLiteral("description"));
        description->setPadding(QMarginsF(20, 20, 20, 20));
        fill(description);
        texts->addWidget(title);
        texts->addWidget(subtitle);
        texts->addWidget(description);
        if (step.showAccountOptions) {
            const std::pair<QString, QString> cards[] = {
                {localizedText(u"ravevidiAccount", QStringLiteral("Ravevidi Account")),
                 localizedText(u"upgradeFromExistingPenvira", QStringLiteral("Upgrade from existing Penvira account"))},
                {localizedText(u"driverAccount", QStringLiteral("Driver Account")),
                 localizedText(u"registerDirectlyAsDriver", QStringLiteral("Register directly as a driver"))},
            };
            const VelkaroIcon icons[] = {briefcaseIcon, scooterIcon};
            for (int c = 0; c < 2; ++c) {
                // Information only: no tap action.
                auto *tile = new VelkaroListTile(cards[c].first);
                tile->setSubtitle(cards[c].second);
                tile->setIcon(icons[c], 24);
                auto *card = VelkaroCard::outlined(tile, page);
                card->setObjectName(QStringLiteral("accountCard%1").arg(c + 1));
                card->setPadding(QMarginsF(4, 4, 4, 4));
                fill(card);
                texts->addWidget(card);
            }
        }
        texts->addStretch();
        row->addLayout(texts, 1);
        m_pages << page;
        // A child added to a parent that is already visible stays hidden until it is shown, which
        // is the case when the pages are rebuilt on screen.
        page->show();
    }
    layoutPages();
}

void OnboardingPage::retranslate()
{
    rebuildPages();
    m_next->setLabel(m_state->_getButtonText());
}

void OnboardingPage::refresh()
{
    m_back->setVisible(m_state->_currentPage > 0);
    m_next->setLabel(m_state->_getButtonText());
    m_indicator->setCurrentPage(m_state->_currentPage);
    // The visuals read the scale only while painting, so the pages must be repainted for an
    // animation step to show.
    for (QWidget *page : std::as_const(m_pages))
        page->update();
    layoutPages();
}

// The offset is in pixels and so depends on the width: on the second page, widening from 800 to
// 1000 moves it from 800 to 1000. Keeping the old value would leave parts of two pages in view.
void OnboardingPage::resizeEvent(QResizeEvent *)
{
    m_offset = m_state->_currentPage * width();
    layoutPages();
}

// The lowest 160 pixels hold the indicator and the buttons, and the pages share the rest. At a
// height of 800 the pages are 640 tall and the buttons span 700 to 756. A window lower than 160
// gives pages of height 0, not a negative one.
void OnboardingPage::layoutPages()
{
    const int bottom = 160;
    const int pageHeight = std::max(0, height() - bottom);
    m_strip->setGeometry(int(-m_offset), 0, width() * int(m_pages.size()), pageHeight);
    const int slide = int(pageHeight * m_state->slideOffset());
    // Only the current page takes the vertical slide; its neighbours stay at the top while they
    // scroll past.
    for (int i = 0; i < m_pages.size(); ++i)
        m_pages[i]->setGeometry(i * width(), i == m_state->_currentPage ? slide : 0, width(), pageHeight);
    const QSize indicator = m_indicator->sizeHint();
    m_indicator->setGeometry((width() - indicator.width()) / 2, height() - bottom + 12, indicator.width(), indicator.height());
    const int buttonsTop = height() - bottom + 60;
    const int left = 96;
    const bool back = m_state->_currentPage > 0;
    m_back->setGeometry(left, buttonsTop, 56, 56);
    m_back->setVisible(back);
    // Without the back button the next button takes over its place. At a width of 1000 it starts
    // at 96 and is 808 wide; beside the back button it starts at 168 and is 736 wide.
    const int nextLeft = back ? left + 56 + 16 : left;
    m_next->setGeometry(nextLeft, buttonsTop, width() - left - nextLeft, 56);
}

void OnboardingPage::scrollTo(int index)
{
    m_scroll->stop();
    // Reads and clears the flag in one step, so the indicator's timing applies to this scroll
    // only.
    const bool byIndicator = std::exchange(m_indicatorScroll, false);
    m_scroll->setDuration(VelkaroTheme::animationMs(byIndicator ? 350ms : 500ms));
    m_scroll->setEasingCurve(byIndicator ? VelkaroTheme::easeInOut() : VelkaroTheme::easeOutCubic());
    // Starting from the present offset lets a scroll that interrupts another one, or follows a
    // drag, go on without a jump. The end value is made a qreal to match the type of the start
    // value.
    m_scroll->setStartValue(m_offset);
    m_scroll->setEndValue(qreal(index * width()));
    m_scroll->start();
}

// Dragging the pages moves them with the pointer; let go, they settle on the nearest page,
// bouncing back at either end.
void OnboardingPage::mousePressEvent(QMouseEvent *event)
{
    // Stopping the scroll keeps it from moving the strip against the pointer. The offset at this
    // moment, possibly between two pages, becomes the base of the drag.
    m_dragStartX = qRound(event->position().x());
    m_dragStartOffset = m_offset;
    m_scroll->stop();
}

void OnboardingPage::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragStartX)
        return;
    const qreal maximum = (OnboardingPageState::stepCount - 1) * width();
    // Moving the pointer left raises the offset. The strip may be pulled a fifth of a page beyond
    // either end: with three pages of 1000 pixels the offset stays within -200 and 2200.
    m_offset = std::clamp(m_dragStartOffset - (event->position().x() - *m_dragStartX), -width() * 0.2, maximum + width() * 0.2);
    layoutPages();
}

void OnboardingPage::mouseReleaseEvent(QMouseEvent *)
{
    if (!m_dragStartX)
        return;
    m_dragStartX.reset();
    const qreal moved = m_offset - m_dragStartOffset;
    int target = m_state->_currentPage;
    // A drag turns the page once it has moved the strip by more than a quarter of the width: at
    // 1000 pixels, 300 turns it and 200 does not. However long the drag, it turns one page at
    // most.
    if (moved > width() / 4.0)
        target += 1;
    else if (moved < -width() / 4.0)
        target -= 1;
    target = std::clamp(target, 0, OnboardingPageState::stepCount - 1);
    // showPage() returns without a signal when the page stays the same, so the strip must be sent
    // back directly. This also completes a scroll that a mere click has stopped.
    if (target != m_state->_currentPage)
        m_state->showPage(target);
    else
        scrollTo(target);
}
