#pragma once
// Registers the audio reader ("AudioReadVC"), which the app opens by class name for books
// whose source is of type "audio", and its rate sheet for the "more" menu's configured items.
// The app calls it at start.

void registerAudioScreens();
