#pragma once
// A side drawer: a controller slides in from the left or right edge of a screen's window over
// a dimmed screen, which a tap closes. From the drawer, a screen is pushed onto the stack of
// the screen that opened it (closing the drawer) or presented over the drawer.

#include <functional>

namespace kit {

class ViewController;
class Window;

enum class DrawerSide { Left, Right };

struct DrawerConfig
{
    DrawerSide side = DrawerSide::Left;
    // The drawer's width in points, kept when the window grows; never wider than the window.
    double width = 300;
    // Black over the screen behind, when fully open.
    double dimAlpha = 0.4;
    double duration = 0.3;
};

// Slides the drawer in over `from`'s window. The drawer belongs to the window until it closes
// (then it is let go unless a QObject parent keeps it).
void presentDrawer(ViewController *from, ViewController *drawer, const DrawerConfig &config = {},
                   bool animated = true);
// Slides the drawer (or the drawer holding this controller) out.
void dismissDrawer(ViewController *drawer, bool animated = true,
                   std::function<void()> completion = {});
bool isDrawerShown(const ViewController *drawer);
// The drawer shown over a window, or nullptr.
ViewController *drawerInWindow(const Window *window);
// Pushes vc onto the navigation stack of the screen that opened the drawer; the drawer closes.
void drawerPushViewController(ViewController *drawer, ViewController *vc);
// Presents vc over the drawer, which stays open beneath it.
void drawerPresentViewController(ViewController *drawer, ViewController *vc, bool animated = true);

} // namespace kit
