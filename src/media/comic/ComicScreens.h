#pragma once
// Registers the comic reader ("ComicReadVC"), which the app opens by class name for books
// whose source is of type "comic". The app calls it at start.

void registerComicScreens();
