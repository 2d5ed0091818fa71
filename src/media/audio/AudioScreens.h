#pragma once
// Registers the audio reader ("AudioReadVC"), which the app opens by class name for books
// whose source is of type "audio". The app calls it at start.

void registerAudioScreens();
