#pragma once
// Everything the app's start puts off until its first frame is on screen, in one list
// (after_first_frame.cpp). Before the frame, main() reads the shelf ahead, warms the fonts
// and makes the screens; nothing else of this list may move in front of it.

// Holds what waits and schedules it. Call in main() before the application launches.
void scheduleAfterFirstFrame();
