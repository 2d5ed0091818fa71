/*
 * Works out the area of a screen's view that is left for a page, from the view's bounds and the
 * navigation bar's state.
 */
#include "workshop/console/ConsolePages.h"

#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/navigation/view_controller.h"

#include <algorithm>

namespace workshop {

QRectF pageFrame(kit::ViewController *screen)
{
    // A view not yet loaded gives an empty rectangle and is not loaded by asking.
    kit::View *view = screen->viewIfLoaded();
    if (!view) return {};
    const QRectF bounds = view->bounds();
    double top = 0;
    kit::NavigationController *nav = screen->navigationController();
    // Only the overlap is cut off: a bar ending at 64 takes 64 from a view starting at 0, and
    // nothing from one starting at 64.
    if (nav && !nav->isNavigationBarHidden() && nav->navigationBar()->isTranslucent())
        top = std::max(0.0, nav->navigationBar()->frame().bottom() - view->frame().top());
    return QRectF(0, top, bounds.width(), std::max(0.0, bounds.height() - top));
}

} // namespace workshop
