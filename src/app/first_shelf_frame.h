#pragma once
// Start-up timing: with QUORVEL_EXIT_AFTER_FIRST_FRAME set, the app prints
// "first shelf frame: <n> rows" on standard output once a frame showing shelf rows (list or
// grid) has been painted and flushed, then quits as it always does. Without the variable
// nothing changes. bench/startup_bench.cpp times process start to that line.

// Call before the application launches.
void reportFirstShelfFrameIfAsked();
