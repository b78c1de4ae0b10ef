/*
 * Joins a promise and its future through one shared state: whichever of the result and the
 * callback comes second starts the delivery, which is queued on the application object so that
 * waiting code runs from the event loop.
 */
#include "shared/navigation/route_result.h"

#include <QCoreApplication>

namespace navigation_detail {

void ResultState::deliverLater(const std::shared_ptr<ResultState> &self)
{
    // Holding `self` keeps the state alive until the queued call runs.
    auto deliver = [self] {
        if (auto waiter = std::exchange(self->waiter, nullptr))
            waiter.resume();
        if (auto callback = std::exchange(self->callback, nullptr)) {
            // A callback whose context has gone is dropped; one given without a context still
            // runs.
            if (!self->hasCallbackContext || self->callbackContext)
                callback(self->value);
        }
    };
    if (QCoreApplication::instance() != nullptr)
        QMetaObject::invokeMethod(QCoreApplication::instance(), deliver, Qt::QueuedConnection);
    else
        deliver();
}

} // namespace navigation_detail

RouteFuture RouteFuture::failed(QString error)
{
    auto state = std::make_shared<navigation_detail::ResultState>();
    state->finished = true;
    state->error = std::move(error);
    return RouteFuture(std::move(state));
}

void RouteFuture::then(QObject *context, std::function<void(const QVariant &)> callback) const
{
    m_state->callback = std::move(callback);
    m_state->callbackContext = context;
    m_state->hasCallbackContext = context != nullptr;
    if (m_state->finished)
        m_state->deliverLater(m_state);
}

RoutePromise::RoutePromise() : m_state(std::make_shared<navigation_detail::ResultState>()) {}

void RoutePromise::complete(const QVariant &value)
{
    // The first completion stands, which lets a route's destructor complete without checking.
    if (m_state->finished)
        return;
    m_state->finished = true;
    m_state->value = value;
    if (m_state->waiter || m_state->callback)
        m_state->deliverLater(m_state);
}
