#pragma once
// The app's first frame, and work that waits for the frames windows have asked for.

#include <functional>

class QObject;

namespace kit {

// Runs the task on the main thread once the first frame of any window has been painted and
// flushed, or a second after the call when nothing has been painted by then. Work that the
// first screen does not need (bringing up the network, joining the session bus) waits for it.
void afterFirstFrame(std::function<void()> task);

// Runs the task on the main thread behind the paint passes windows have asked for so far and
// every event posted before them: work that must not hold up a frame about to be drawn. The
// task is dropped when guard is destroyed before it runs. Main thread only.
void afterPendingPaint(QObject *guard, std::function<void()> task);

} // namespace kit
