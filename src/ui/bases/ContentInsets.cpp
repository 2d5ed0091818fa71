#include "ui/bases/ContentInsets.h"

#include "platform/kit/application/device_profile.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/lists/refresh_control.h"
#include "platform/kit/lists/scroll_view.h"
#include "platform/kit/application/window.h"

namespace ui {

void adjustContentInsets(kit::ViewController *screen, kit::ScrollView *scrollView)
{
    if (!scrollView) return;
    double top = 0;
    kit::NavigationController *nav = screen->navigationController();
    if (nav && !nav->isNavigationBarHidden() && nav->navigationBar()->isTranslucent()) {
        const QRectF bar = nav->navigationBar()->frame();
        // The frame, not the bounds: a scroll view's bounds origin is its content offset.
        const kit::View *parent = scrollView->superview();
        const double scrollTop =
            parent ? parent->convertPoint(scrollView->frame().topLeft(), nav->view()).y() : 0;
        top = std::max(0.0, bar.bottom() - scrollTop);
    }
    // A pull that started before the first layout keeps the header's own inset on top.
    if (const kit::RefreshHeader *header = scrollView->refreshHeader()) top += header->addedInset();
    const kit::Window *window = scrollView->window();
    const double bottom =
        (window ? window->profile() : kit::DeviceProfile::current()).safeArea.bottom;
    kit::EdgeInsets inset = scrollView->contentInset();
    if (inset.top == top && inset.bottom == bottom) return;
    const bool atTop = scrollView->contentOffset().y() <= -inset.top;
    inset.top = top;
    inset.bottom = bottom;
    scrollView->setContentInset(inset);
    if (atTop) scrollView->setContentOffset(QPointF(scrollView->contentOffset().x(), -top));
}

} // namespace ui
