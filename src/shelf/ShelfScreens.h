#pragma once
// Registers the bookshelf's screens, cells and grid by class name. The app calls
// registerShelfScreens() at start; the shelf registers its cells itself when it loads.

void registerShelfCells();
void registerShelfScreens();
