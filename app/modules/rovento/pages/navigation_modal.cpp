#include "modules/rovento/pages/navigation_modal.h"

#include "modules/rovento/navigation/navigation_modal_state.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/top_notification.h"

#include <QPointer>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

NavigationModal::NavigationModal(std::shared_ptr<DriverOrderRecord> order, std::function<void()> onNavigationStarted,
                                 std::function<void()> onNavigationCompleted, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"navigationModal"_s);
    // The callers' callbacks run once each, whoever on the screen reports the event.
    auto started = [this, callback = std::move(onNavigationStarted)] {
        if (std::exchange(m_started, true))
            return;
        if (callback)
            callback();
    };
    // The close after a completion is the state's (on the platform clock, with the sheets it
    // opened), so a completed trip closes the screen once.
    auto completed = [this, callback = std::move(onNavigationCompleted)] {
        if (std::exchange(m_completed, true))
            return;
        if (callback)
            callback();
    };
    m_state = new NavigationModalState(std::move(order), std::move(started), std::move(completed), this);
    connect(m_state, &NavigationModalState::notice, this,
            [this](NotificationType type, const QString &message) { TopNotification::show(this, message, type); });
    connect(m_state, &NavigationModalState::titledNotice, this,
            [this](NotificationType type, const QString &title, const QString &message) {
                TopNotification::show(this, message, type, TopNotification::defaultDuration, title);
            });
    m_state->initState();
    m_state->didChangeDependencies(&AppSettings::instance());
    buildLayout();
}

NavigationModal::~NavigationModal()
{
    m_state->dispose();
}

const std::shared_ptr<DriverOrderRecord> &NavigationModal::order() const
{
    return m_state->order;
}

RouteFuture NavigationModal::open(const QWidget *context, NavigationModal *modal)
{
    Navigator *navigator = Navigator::rootOf(context);
    if (navigator == nullptr) {
        delete modal;
        return RouteFuture::failed(u"No navigator to show the navigation on"_s);
    }
    auto route = std::make_unique<Route>(modal, RouteSettings{u"navigation"_s, {}});
    modal->m_route = route.get();
    return navigator->push(std::move(route));
}

void NavigationModal::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (std::exchange(m_firstFrameAsked, true))
        return;
    // The loading chain starts once the first frame is up.
    QTimer::singleShot(0, this, [this] { m_state->firstFrameDrawn(); });
}

void NavigationModal::startGuidance()
{
    if (m_state->onNavigationStarted)
        m_state->onNavigationStarted();
}

void NavigationModal::completeTrip()
{
    // A completion reported from outside the state: the state's own completion is not running,
    // so the screen closes itself, on the platform clock, once the caller has had its answer.
    QPointer<NavigationModal> self(this);
    if (m_state->onNavigationCompleted)
        m_state->onNavigationCompleted();
    if (self)
        QTimer::singleShot(Platform::clock().scaled(std::chrono::seconds(2)), this, [this] { closeScreen(); });
}

void NavigationModal::closeScreen()
{
    if (std::exchange(m_closing, true))
        return;
    Navigator *navigator = Navigator::of(this);
    if (navigator == nullptr)
        return;
    if (navigator->currentPage() == this) {
        navigator->pop();
        return;
    }
    // Something was pushed over the screen: its route goes all the same (a pointer the
    // navigator no longer holds is ignored).
    navigator->removeRoute(m_route);
}
