/*
 * Gives one screen its own key commands by filtering the key presses that reach its window. add()
 * stores pairs of keys and action, watch() attaches the filter, and eventFilter() runs the first
 * matching action if the screen is showing.
 */
#include "workshop/ScreenKeys.h"

#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/navigation/view_controller.h"
#include "platform/kit/application/window.h"

#include <QKeyEvent>

namespace workshop {

// The screen is the QObject parent, so this object is destroyed with it and m_screen needs no
// guard.
ScreenKeys::ScreenKeys(kit::ViewController *screen) : QObject(screen), m_screen(screen) {}

void ScreenKeys::add(const QKeySequence &keys, std::function<void()> action)
{
    m_keys.emplace_back(keys, std::move(action));
}

void ScreenKeys::watch()
{
    kit::Window *window = m_screen->isViewLoaded() ? m_screen->view()->window() : nullptr;
    // Repeated calls are harmless: the filter is installed once per window and moves along if the
    // screen changes windows.
    if (!window || window == m_window) return;
    if (m_window) m_window->removeEventFilter(this);
    m_window = window;
    // Keys nothing inside the window took reach the window last: its filters see them before
    // its own commands do.
    window->installEventFilter(this);
}

bool ScreenKeys::screenShows() const
{
    if (!m_screen->isViewLoaded() || !m_screen->view()->isVisible()) return false;
    kit::NavigationController *nav = m_screen->navigationController();
    if (nav && nav->topViewController() != m_screen) return false;
    // Inside a stack, the navigation controller is the one asked for a presented screen.
    const kit::ViewController *holder = nav ? nav : m_screen;
    return !holder->presentedViewController();
}

bool ScreenKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_window || watched != m_window.data() || event->type() != QEvent::KeyPress) return false;
    const QKeySequence pressed(static_cast<QKeyEvent *>(event)->keyCombination());
    for (const auto &[keys, action] : m_keys) {
        if (keys.matches(pressed) != QKeySequence::ExactMatch) continue;
        // Returning false leaves the key to the window's own commands.
        if (!screenShows()) return false;
        event->accept();
        const std::function<void()> run = action; // the action may close the screen
        run();
        return true;
    }
    return false;
}

} // namespace workshop
