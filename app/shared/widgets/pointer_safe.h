// Hover changes wait until the pointer event that caused them is over: a kit control never
// re-styles itself (and never starts animations) inside Qt's delivery of an enter or leave
// event. Several changes within one event run in order, so the last one wins.
#pragma once

#include <QObject>

#include <functional>

// Runs `callback` after the current event, unless `context` has gone by then.
void scheduleAfterPointerUpdate(QObject *context, std::function<void()> callback);
