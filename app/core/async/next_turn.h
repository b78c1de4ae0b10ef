// Waiting for the event loop's next turn: what is already waiting (a repaint, input, a
// timer) runs first, then the coroutine goes on. Long work on the UI thread done in steps,
// one per turn, leaves no frame waiting for all of it.
//
//     while (!reading.advance(Clock::now() + 1ms)) {
//         co_await Async::nextTurn();
//         if (!self) co_return;
//     }
#pragma once

#include <QCoreApplication>
#include <QTimer>

#include <coroutine>

namespace Async {

struct NextTurn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) const
    {
        // Posted to the application, which outlives every page: the coroutine always goes on,
        // and checks its own guard.
        QTimer::singleShot(0, QCoreApplication::instance(), [waiting] { waiting.resume(); });
    }
    void await_resume() const noexcept {}
};

inline NextTurn nextTurn()
{
    return {};
}

} // namespace Async
