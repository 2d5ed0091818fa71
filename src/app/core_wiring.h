#pragma once
// Connects the app core's hooks to the layers above it at start.

// The action-item engine judges conditional configuration values and runs the item the
// configuration names after an update; its use counters live in the key-value database;
// names the screens cannot take are reported as "kvoError".
void wireCoreHooks();

// Registers the screens data may open by class name.
void wireScreens();
