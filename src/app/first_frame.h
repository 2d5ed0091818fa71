#pragma once
// The app's first frame.
//
// afterFirstFrame(task): runs the task on the main thread once the first frame of any window
// has been painted and flushed, or a second after the call when nothing has been painted by
// then. Work that the first screen does not need (bringing up the network) waits for it.
//
// Start-up timing: with QUORVEL_EXIT_AFTER_FIRST_FRAME set, the app prints
// "first shelf frame: <n> rows" on standard output once a frame showing shelf rows (list or
// grid) has been painted and flushed, then quits as it always does. Without the variable
// nothing changes. bench/startup_bench.cpp times process start to that line.

#include <functional>

void afterFirstFrame(std::function<void()> task);

// Call before the application launches.
void reportFirstShelfFrameIfAsked();
