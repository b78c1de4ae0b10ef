// Time as the application sees it: injectable so tests never wait for real periods.
#pragma once

#include <QDateTime>
#include <chrono>

class Clock {
public:
    virtual ~Clock() = default;

    virtual QDateTime now() const = 0;

    // Factor applied to every period the application waits for (timers, polling, time-outs of
    // its own). 1 in the application; tests shrink it so a 30 s poll takes milliseconds.
    virtual double timeScale() const { return 1.0; }

    std::chrono::milliseconds scaled(std::chrono::milliseconds period) const
    {
        return std::chrono::milliseconds(qMax<qint64>(1, qint64(double(period.count()) * timeScale())));
    }
};
