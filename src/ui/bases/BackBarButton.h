#pragma once
// The plain back item screens put on the left of the bar when they decide themselves
// what going back means: the bundle image "LCR_back", or "返回" when the bundle has none.

#include <functional>

namespace kit {
class BarButtonItem;
}

namespace ui {

kit::BarButtonItem *backBarButton(std::function<void()> action);

} // namespace ui
