/*
 * Builds a full-screen page with a close button, a start button and a completion button, and
 * reports the last two through callbacks given at construction. The static open hands the widget
 * to a route and pushes it on the root navigator. Starting, completing and closing each set their
 * own flag on the first call, so repeats return at once. Completion tells the caller first, then
 * closes the page after a delay if it still exists, through the same closeScreen the close button
 * uses.
 */
#include "modules/rovento/navigation/navigation_modal.h"

#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_icons.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The completion view stays this long before the screen closes itself.
constexpr std::chrono::milliseconds completionViewTime = 2s;

// The screen covers the page below it, so it paints its own ground.
class NavigationModalGround final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), VelkaroTheme::surfaceColor(this));
    }
};

} // namespace

NavigationModal::NavigationModal(std::shared_ptr<DriverOrderRecord> order, std::function<void()> onNavigationStarted,
                                 std::function<void()> onNavigationCompleted, QWidget *parent)
    : QWidget(parent),
      m_order(std::move(order)),
      m_onStarted(std::move(onNavigationStarted)),
      m_onCompleted(std::move(onNavigationCompleted))
{
    setObjectName(u"navigationModal"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Made without a parent; adding it to the outer layout makes this screen its owner.
    auto *ground = new NavigationModalGround;
    outer->addWidget(ground);
    auto *column = new QVBoxLayout(ground);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    auto *top = new QHBoxLayout;
    auto *title = new VelkaroText(localizedText(u"navigation", u"NAVIGATION"_s), VelkaroText::inkStyle(20, 700));
    top->addWidget(title, 1);
    m_closeButton = VelkaroButton::icon(VelkaroIcons::close, [this] { closeScreen(); }, nullptr, true);
    m_closeButton->setObjectName(u"navigationClose"_s);
    top->addWidget(m_closeButton);
    column->addLayout(top);
    // The stretch takes the spare height, which keeps the two action buttons at the bottom edge.
    column->addStretch(1);

    m_startButton = new VelkaroButton(localizedText(u"startNavigation", u"Start Navigation"_s), [this] { startGuidance(); });
    m_startButton->setObjectName(u"navigationStart"_s);
    m_startButton->setButtonWidth(VelkaroButton::fullWidth);
    column->addWidget(m_startButton);
    m_completeButton =
        new VelkaroButton(localizedText(u"deliveredCompleted", u"Delivered - Completed"_s), [this] { completeTrip(); });
    m_completeButton->setObjectName(u"navigationComplete"_s);
    m_completeButton->setSecondary(true);
    m_completeButton->setButtonWidth(VelkaroButton::fullWidth);
    column->addWidget(m_completeButton);
}

NavigationModal::~NavigationModal() = default;

// Takes ownership of modal whatever the outcome: it is deleted when no navigator is found, and
// otherwise goes to the route. Callers must pass a non-null widget and must not use it after a
// failed result.
RouteFuture NavigationModal::open(const QWidget *context, NavigationModal *modal)
{
    Navigator *navigator = Navigator::rootOf(context);
    if (navigator == nullptr) {
        delete modal;
        return RouteFuture::failed(u"No navigator to show the navigation on"_s);
    }
    auto route = std::make_unique<Route>(modal, RouteSettings{u"navigation"_s, {}});
    // The raw pointer is kept before push takes the route over, because closeScreen needs it to
    // remove this route from beneath another page.
    modal->m_route = route.get();
    return navigator->push(std::move(route));
}

void NavigationModal::startGuidance()
{
    // The flag is set before the callback runs, so a call arriving from inside the callback also
    // returns here.
    if (std::exchange(m_started, true))
        return;
    m_startButton->setOnPressed({});
    if (m_onStarted)
        m_onStarted();
}

void NavigationModal::completeTrip()
{
    if (std::exchange(m_completed, true))
        return;
    m_completeButton->setOnPressed({});
    // Start loses its handler too, so guidance cannot be reported as started after the trip was
    // completed.
    m_startButton->setOnPressed({});
    // The caller's answer may take the screen away with its window; only a screen still
    // there shows its completion and closes itself.
    QPointer<NavigationModal> self(this);
    if (m_onCompleted)
        m_onCompleted();
    if (!self)
        return;
    // With this as the timer's context, the call is dropped if the screen is destroyed during the
    // wait.
    QTimer::singleShot(Platform::clock().scaled(completionViewTime), this, [this] { closeScreen(); });
}

void NavigationModal::closeScreen()
{
    // The close button and the completion timer both end here. If the driver closes during the
    // wait, the timer's later call must not pop the page below.
    if (std::exchange(m_closing, true))
        return;
    Navigator *navigator = Navigator::of(this);
    if (navigator == nullptr)
        return;
    // pop takes whatever page is on top, so it is right only while that page is this screen.
    if (navigator->currentPage() == this) {
        navigator->pop();
        return;
    }
    // Something was pushed over the screen: its route goes all the same (a pointer the
    // navigator no longer holds is ignored).
    navigator->removeRoute(m_route);
}
