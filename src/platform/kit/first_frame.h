#pragma once
// The app's first frame.

#include <functional>

namespace kit {

// Runs the task on the main thread once the first frame of any window has been painted and
// flushed, or a second after the call when nothing has been painted by then. Work that the
// first screen does not need (bringing up the network, joining the session bus) waits for it.
void afterFirstFrame(std::function<void()> task);

} // namespace kit
