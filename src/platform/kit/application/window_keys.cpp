// The window's desktop keys: Escape closes what is on top (a row's open actions count) or goes
// back a screen as the screen's back button would, F11 switches full screen; other keys the screens
// leave unused run the commands the app bound to them.

#include "platform/kit/application/window.h"

#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/navigation/drawer.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/alerts/popover_menu.h"
#include "platform/kit/lists/table_view.h"
#include "platform/kit/navigation/back_item.h"
#include "platform/kit/navigation/tab_bar_controller.h"

#include <QKeyEvent>

namespace kit {

namespace {

ViewController *topPresented(ViewController *vc)
{
    while (vc && vc->presentedViewController())
        vc = vc->presentedViewController();
    return vc;
}

NavigationController *shownStack(ViewController *vc)
{
    if (auto *tabs = dynamic_cast<TabBarController *>(vc)) vc = tabs->selectedViewController();
    return dynamic_cast<NavigationController *>(vc);
}

// The screen the person sees of a controller: a stack's top one.
ViewController *shownScreen(ViewController *vc)
{
    NavigationController *nav = shownStack(vc);
    return nav && nav->topViewController() ? nav->topViewController() : vc;
}

// A row's swipe actions are on top of its list: they close first, as a tap beside them
// would.
bool closeRowActions(ViewController *vc)
{
    QWidget *view = vc ? vc->viewIfLoaded() : nullptr;
    if (!view) return false;
    // Views are not meta-object classes of their own: a table is told apart by its C++ type.
    for (QWidget *child : view->findChildren<QWidget *>()) {
        auto *table = dynamic_cast<TableView *>(child);
        if (table && table->isVisible() && table->swipedRow()) {
            table->hideSwipeActions();
            return true;
        }
    }
    return false;
}

// Goes back a screen in a stack as its back button does: a screen that decides what going
// back means (an editor that keeps what was typed, or asks) decides for Escape too.
void goBackIn(NavigationController *nav)
{
    ViewController *top = nav->topViewController();
    BarButtonItem *back = top && !top->navigationItem()->leftBarButtonItems().empty()
                              ? top->navigationItem()->leftBarButtonItems().front()
                              : nullptr;
    if (back && isBackBarButtonItem(back) && back->isEnabled())
        back->trigger();
    else
        nav->popViewController(true);
}

// Closes a presented controller as its own controls would: an alert through its cancel
// action (an alert without one waits for a choice), a stack inside a sheet goes back first.
bool closePresented(ViewController *top)
{
    if (auto *alert = dynamic_cast<AlertController *>(top)) {
        for (AlertAction *a : alert->actions()) {
            if (a->style() == AlertAction::Cancel) {
                alert->tapAction(a);
                return true;
            }
        }
        return false;
    }
    if (closeRowActions(shownScreen(top))) return true;
    if (NavigationController *nav = shownStack(top); nav && nav->viewControllers().size() > 1) {
        goBackIn(nav);
        return true;
    }
    top->dismissViewController(true);
    return true;
}

} // namespace

void Window::addKeyCommand(const QKeySequence &keys, std::function<void()> action)
{
    m_keyCommands.emplace_back(keys, std::move(action));
}

bool Window::goBack()
{
    if (PopoverMenu::current()) {
        PopoverMenu::dismiss();
        return true;
    }
    if (ViewController *drawer = drawerInWindow(this)) {
        ViewController *top = topPresented(drawer);
        if (top != drawer) return closePresented(top);
        dismissDrawer(drawer, true);
        return true;
    }
    ViewController *top = topPresented(m_root);
    if (!top) return false;
    if (top != m_root) return closePresented(top);
    if (closeRowActions(shownScreen(top))) return true;
    NavigationController *nav = shownStack(top);
    if (!nav || nav->viewControllers().size() < 2) return false;
    goBackIn(nav);
    return true;
}

void Window::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (goBack()) {
            event->accept();
            return;
        }
    }
    if (event->key() == Qt::Key_F11 && event->modifiers() == Qt::NoModifier) {
        event->accept();
        setFullScreen(!isFullScreen());
        return;
    }
    const QKeySequence pressed(event->keyCombination());
    for (const auto &[keys, action] : m_keyCommands) {
        if (keys.matches(pressed) == QKeySequence::ExactMatch) {
            event->accept();
            const std::function<void()> run = action; // the command may bind others
            run();
            return;
        }
    }
    View::keyPressEvent(event);
}

} // namespace kit
