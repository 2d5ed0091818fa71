#pragma once
// Registers the web screen that data opens by class name ("WebViewController_WK"). The app
// calls it at start.

namespace ui {

void registerWebScreens();

} // namespace ui
