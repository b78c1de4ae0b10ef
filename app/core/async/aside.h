// Work that must not hold up the window (loading a library the next steps need) run on a
// thread of its own that ends as soon as the work is done. The end of the event loop and the
// application's clean-up wait for each such thread, so none outlives the libraries it used: a
// library that keeps state per thread (OpenSSL) frees it when the thread ends, and what a
// pooled thread still held at exit would be reported as a leak.
#pragma once

#include <functional>

namespace Async {

// Starts `work` aside; without an application object it runs at once, on this thread.
void runAside(std::function<void()> work);

} // namespace Async
