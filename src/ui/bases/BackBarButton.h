#pragma once
// The back item screens put on the left of the bar when they decide themselves what going
// back means: the router's back button, which the bar shows as its own back button.

#include <functional>

namespace kit {
class BarButtonItem;
}

namespace ui {

kit::BarButtonItem *backBarButton(std::function<void()> action);

} // namespace ui
