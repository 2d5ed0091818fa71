#pragma once
// Keeps a screen's scrolling content clear of a translucent navigation bar above it and of
// the home indicator below, as the platform adjusts the main scroll view of a screen: the
// insets follow the bar's state, and content resting at its top stays at the new top.

namespace kit {
class ScrollView;
class ViewController;
} // namespace kit

namespace ui {

void adjustContentInsets(kit::ViewController *screen, kit::ScrollView *scrollView);

} // namespace ui
