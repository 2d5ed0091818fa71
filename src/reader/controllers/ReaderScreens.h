#pragma once
// Registers the reader screens that the app opens by class name ("TextReadVC3") and their
// methods that action items may call ("onReloadContentEvent"; "openOriginUrl" and
// "openLoginUrl" on every reader). The app calls it at start.

void registerReaderScreens();
