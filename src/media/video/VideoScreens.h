#pragma once
// Registers the video reader ("VideoReadVC"), which the app opens by class name for books
// whose source is of type "video", and its rate sheet ("showRateList") for the "more" menu's
// items. The app calls it at start.

void registerVideoScreens();
