// Waiting for an answer for a limited time, without withdrawing the question: the task goes on
// running after the limit (a system prompt stays on screen), but its late answer is dropped.
//
//     const std::optional<bool> passed = co_await Async::within(BiometricService::testBiometric(),
//                                                               Platform::clock().scaled(12s));
//     if (!passed) ... // no answer in time
#pragma once

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace Async {

// The task's answer, or nothing when `limit` passes first.
QCoro::Task<std::optional<bool>> within(QCoro::Task<bool> task, std::chrono::milliseconds limit);

} // namespace Async
