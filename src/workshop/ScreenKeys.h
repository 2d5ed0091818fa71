#pragma once
// Keys a screen answers itself while a person sees it, before the window's own commands: the
// source list's Ctrl+F goes to its search field rather than to the book search, the source
// editor's Ctrl+S saves. The keys watch the screen's window from the screen's first
// appearance; they act only while the screen is the top one of its stack with nothing
// presented over it.
//
// Main thread only.

#include <QKeySequence>
#include <QObject>
#include <QPointer>

#include <functional>
#include <utility>
#include <vector>

namespace kit {
class ViewController;
class Window;
} // namespace kit

namespace workshop {

class ScreenKeys : public QObject
{
public:
    // Owned by the screen.
    explicit ScreenKeys(kit::ViewController *screen);

    void add(const QKeySequence &keys, std::function<void()> action);
    // Starts watching the screen's window; the screen calls it when it appears.
    void watch();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool screenShows() const;

    kit::ViewController *m_screen;
    QPointer<kit::Window> m_window;
    std::vector<std::pair<QKeySequence, std::function<void()>>> m_keys;
};

} // namespace workshop
