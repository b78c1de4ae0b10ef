// The pending result of a route: what `co_await navigator.push(...)` gives back.
//
// A result completes exactly once: with the value the route was popped with, or with none (an
// invalid QVariant) when the route is removed, replaced without a value, or its navigator goes
// away. The waiting coroutine or callback is resumed on a later turn of the event loop, never
// inside the navigator call that completed it, so a caller that reacts by pushing or popping
// again never re-enters a navigator that is half-way through a change.
#pragma once

#include <QPointer>
#include <QString>
#include <QVariant>

#include <coroutine>
#include <functional>
#include <memory>

namespace navigation_detail {

struct ResultState {
    bool finished = false;
    QVariant value;
    QString error;                        // set when the route could not be pushed at all
    std::coroutine_handle<> waiter;       // at most one awaiting coroutine
    std::function<void(const QVariant &)> callback;
    QPointer<QObject> callbackContext;
    bool hasCallbackContext = false;

    void deliverLater(const std::shared_ptr<ResultState> &self);
};

} // namespace navigation_detail

class RouteFuture {
public:
    // A future that failed before any route existed (an unknown route name): finished, no value.
    static RouteFuture failed(QString error);

    bool isFinished() const { return m_state->finished; }
    // The asker's error: the route was never pushed. Empty for every pushed route.
    bool isError() const { return !m_state->error.isEmpty(); }
    QString error() const { return m_state->error; }
    QVariant value() const { return m_state->value; }

    // Calls `callback` with the result once it is there, unless `context` is gone by then.
    // A future has one consumer: either one `then` or one `co_await`.
    void then(QObject *context, std::function<void(const QVariant &)> callback) const;

    bool await_ready() const noexcept { return m_state->finished; }
    void await_suspend(std::coroutine_handle<> waiter) const { m_state->waiter = waiter; }
    QVariant await_resume() const { return m_state->value; }

private:
    friend class RoutePromise;
    explicit RouteFuture(std::shared_ptr<navigation_detail::ResultState> state) : m_state(std::move(state)) {}
    std::shared_ptr<navigation_detail::ResultState> m_state;
};

// The completing side, held by the route.
class RoutePromise {
public:
    RoutePromise();
    RouteFuture future() const { return RouteFuture(m_state); }
    bool isFinished() const { return m_state->finished; }
    // The first call wins; later calls are ignored.
    void complete(const QVariant &value = {});

private:
    std::shared_ptr<navigation_detail::ResultState> m_state;
};
