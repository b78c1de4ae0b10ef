// Start-up figures end when a frame is on screen, not when it has been painted into the
// window's buffer: the display server still has to take the frame and draw it.
#pragma once

#include <QCursor>

// Returns once the display server has handled every request sent before, the last frame's
// flush included. Under X11, asking where the pointer is takes a round trip, and the server
// answers requests in order. Where no server draws (offscreen) it returns at once.
inline void waitForDisplayServer()
{
    (void)QCursor::pos();
}
