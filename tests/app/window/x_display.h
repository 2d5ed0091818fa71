#pragma once
// A virtual X display for driving the app's real window as a person would: an Xvfb server on
// a free display, its screen read through XCB, and pointer and keyboard events sent with
// xdotool (XTEST), exactly as the X server delivers a person's mouse and keyboard.

#include <QHash>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>

#include <vector>

struct xcb_connection_t;

namespace xtest {

class XDisplay
{
public:
    XDisplay() = default;
    ~XDisplay();
    XDisplay(const XDisplay &) = delete;
    XDisplay &operator=(const XDisplay &) = delete;

    // Starts Xvfb with one screen of the given size; an error text when it could not.
    QString start(QSize screen, int timeoutMs);
    // ":N", for the DISPLAY of the programs shown on it.
    QString name() const { return m_name; }
    // The size of its screen: what a full-screen window covers.
    QSize screenSize() const { return m_screenSize; }

    // A top-level window: its id and its frame in screen coordinates.
    struct Window
    {
        unsigned id = 0;
        QRect frame;
    };
    // The largest top-level window that is shown; id 0 when none.
    Window topWindow() const;
    // Every top-level window that is shown, bottom to top. The display has no window manager
    // and no other program: these are the windows the app shows.
    std::vector<Window> shownWindows() const;
    // The pixels of a part of the screen.
    QImage grab(const QRect &area) const;

    // Input through xdotool; false when the tool failed.
    // Button 1 is the left, 3 the right.
    bool click(QPoint screenPos, int button = 1) const;
    // A press, a move in small steps over a fifth of a second, and a release: a swipe.
    bool drag(QPoint from, QPoint to) const;
    bool typeText(const QString &text) const;
    bool key(const QString &keyName) const;
    // Gives the keyboard focus to a window, as a window manager does when a person clicks
    // into it (this display has none).
    bool focus(unsigned windowId) const;
    // Gives a window another size, as a person dragging its border does.
    bool resize(unsigned windowId, QSize size) const;
    // Moves a window to a place of the screen, as a person dragging its title bar does.
    bool move(unsigned windowId, QPoint screenPos) const;
    // What a window asks of the window manager for its place (WM_NORMAL_HINTS): whether it
    // names a position (the user's or the program's), which, and how to read it (its gravity:
    // 1 places the frame's corner there, 10 the window's own).
    struct PlaceHints
    {
        bool read = false;
        bool userPosition = false;
        bool programPosition = false;
        QPoint position;
        int gravity = 1;
    };
    PlaceHints placeHints(unsigned windowId) const;
    // The display has no window manager: from this call on it answers a window's requests to
    // enter or leave full screen as one does (the window covers the screen, then gets its frame
    // back) whenever handleWindowRequests() runs. False when it cannot watch them.
    bool answerFullScreenRequests();
    void handleWindowRequests();
    // What the clipboard holds in a type ("UTF8_STRING", "text/uri-list"); empty when
    // nothing offers it.
    QByteArray clipboard(const QString &target) const;

private:
    // The xdotool words that bring the pointer to a place and wait until it is there.
    QStringList moveTo(QPoint screenPos) const;
    bool xdotool(const QStringList &arguments) const;
    // Gives every character of a text outside printable ASCII a key of the keyboard.
    bool bindKeys(const QString &text) const;

    QProcess m_server;
    QString m_name;
    QSize m_screenSize;
    unsigned m_stateAtom = 0;
    unsigned m_fullScreenAtom = 0;
    // The frames of the windows made full screen, to give back.
    QHash<unsigned, QRect> m_normalFrames;
    // The characters given a key of their own, and their keycodes.
    mutable QHash<char32_t, int> m_boundKeys;
    xcb_connection_t *m_connection = nullptr;
    unsigned m_root = 0;
};

} // namespace xtest
