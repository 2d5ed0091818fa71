// Where the app's window opens on the desktop: with its frame (title bar included) where it
// was when the app last quit, else where the window manager places it, at the profile's size
// shortened to fit the screen's free area. Qt's pos() and move() are the frame's place.

#include "platform/kit/application/window.h"

#include "platform/foundation/user_defaults.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <optional>

namespace kit {

namespace {

// Room for the title bar the window manager adds above the window.
constexpr int kTitleBar = 40;

// The frame saved under the key, when it still lies on a screen (a monitor may be gone).
std::optional<QRect> savedFrame(const QString &key)
{
    const fnd::Array a = fnd::UserDefaults::standard().array(key);
    if (a.size() != 4) return std::nullopt;
    const QRect r(int(a.at(0).toInt()), int(a.at(1).toInt()), int(a.at(2).toInt()),
                  int(a.at(3).toInt()));
    if (r.width() < 200 || r.height() < 200) return std::nullopt;
    // The place is the frame's top-left corner: on the free area, the title bar is.
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect free = screen->availableGeometry();
        if (free.contains(r.topLeft()) && free.contains(r.topLeft() + QPoint(40, 40)) &&
            r.height() <= free.height() && r.width() <= free.width())
            return r;
    }
    return std::nullopt;
}

} // namespace

void Window::setFrameAutosaveName(const QString &key)
{
    m_autosaveName = key;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { saveFrame(); });
}

void Window::closeEvent(QCloseEvent *event)
{
    // A quit closes the windows before it says it is about to quit: by then the window is
    // hidden and its frame would not be kept.
    saveFrame();
    View::closeEvent(event);
}

void Window::saveFrame()
{
    if (m_autosaveName.isEmpty() || !isVisible() || isFullScreen()) return;
    const QRect r(pos(), size());
    fnd::UserDefaults::standard().set(m_autosaveName,
                                      fnd::Array{r.x(), r.y(), r.width(), r.height()});
    fnd::UserDefaults::standard().synchronize();
}

void Window::placeOnScreen()
{
    // Only the app's own window on the desktop profile is placed: windows made by tests, and
    // an app a test runs on a fixed phone or pad profile, keep the profile's size.
    if (parentWidget() || m_autosaveName.isEmpty() || m_profile.statusBar) return;
    if (const auto saved = savedFrame(m_autosaveName)) {
        m_profile.size = saved->size();
        setFrame(QRectF(QPointF(), QSizeF(saved->size())));
        move(saved->topLeft());
        return;
    }
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect free = screen->availableGeometry();
    const double room = free.height() - kTitleBar;
    if (m_profile.size.height() <= room || room < 300) return;
    m_profile.size.setHeight(room);
    setFrame(QRectF(QPointF(), m_profile.size));
}

} // namespace kit
