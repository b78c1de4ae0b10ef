// Waiting in a test for a coroutine started there: its result, or its end, within
// `waitUntil`'s limit (a QVERIFY failure otherwise).
#pragma once

#include "support/fake_server.h"

#include <QCoroTask>
#include <QTest>
#include <optional>

template<typename T>
T resultOf(QCoro::Task<T> task)
{
    std::optional<T> result;
    task.then([&result](T value) { result = std::move(value); });
    [&] { QVERIFY(waitUntil([&] { return result.has_value(); })); }();
    return result.value_or(T());
}

inline void finish(QCoro::Task<void> task)
{
    bool done = false;
    task.then([&done] { done = true; });
    QVERIFY(waitUntil([&] { return done; }));
}
