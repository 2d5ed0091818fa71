#pragma once
// The application object: its windows and the key window, life-cycle events (launch,
// became active, resign active, background = window deactivated or minimised, foreground,
// quit), remote-control events, opening addresses, keyboard frame notices, and the
// pasteboard.

#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <vector>

namespace kit {

class Window;

enum class RemoteCommand { Play, Pause, TogglePlayPause, Stop, NextTrack, PreviousTrack };

class ApplicationDelegate
{
public:
    virtual ~ApplicationDelegate() = default;
    virtual void didFinishLaunching() {}
    virtual void didBecomeActive() {}
    virtual void willResignActive() {}
    virtual void didEnterBackground() {}
    virtual void willEnterForeground() {}
    virtual void willTerminate() {}
    virtual void remoteControlReceived(RemoteCommand) {}
    // A file or address handed to the app to open.
    virtual void applicationOpenUrl(const QUrl &) {}
    // Files chosen in the app's open panel, in the order chosen; each as a file address
    // unless the delegate takes them together.
    virtual void applicationOpenFiles(const QStringList &paths)
    {
        for (const QString &path : paths)
            applicationOpenUrl(QUrl::fromLocalFile(path));
    }
};

class Application
{
public:
    enum class State { Active, Inactive, Background };

    static Application &shared();

    void setDelegate(ApplicationDelegate *delegate) { m_delegate = delegate; }
    ApplicationDelegate *delegate() const { return m_delegate; }
    // Tells the delegate the app launched and starts following the windows' state.
    void launch();
    State state() const { return m_state; }
    // Moves to a state and tells the delegate (the windows' activation calls this); becoming
    // active then posts "kitApplicationDidBecomeActive".
    void changeState(State state);

    std::vector<Window *> windows() const { return m_windows; }
    Window *keyWindow() const;

    // Opens an address outside the app. Tests install an opener to see what was asked.
    bool openURL(const QUrl &url);
    // Web, mail and file addresses, and any scheme the desktop has a handler for.
    bool canOpenURL(const QUrl &url) const;
    void setURLOpener(std::function<bool(const QUrl &)> opener) { m_opener = std::move(opener); }

    void beginReceivingRemoteControlEvents() { m_remote = true; }
    void endReceivingRemoteControlEvents() { m_remote = false; }
    // Media keys and the session bus hand their commands in here.
    void receiveRemoteControl(RemoteCommand command);

    // Keyboard frame notices, posted as "kitKeyboardWillShow" / "kitKeyboardWillHide" on the
    // default notification center with "frame" [x, y, w, h] in window points.
    void keyboardWillShow();
    void keyboardWillHide();
    bool keyboardShown() const { return m_keyboard; }
    QRectF keyboardFrame() const;

    // The interface style: the device's dark style, told to every window's controllers
    // when it changes (traitCollectionDidChange).
    bool darkStyle() const;
    void setDarkStyle(bool dark);
    // Makes the style follow the desktop's colour scheme: the desktop portal's
    // "color-scheme" setting where there is one (once askDesktopPortal() has been called),
    // else the lightness of the palette's window colour.
    void followDesktopStyle();
    // Asks the desktop portal for its colour scheme and watches it over the session bus,
    // never waiting for the answer; nothing unless the style follows the desktop. Joining
    // the bus takes a few milliseconds: the app does it once its first frame is up.
    void askDesktopPortal();

    // While disabled, the desktop is asked not to blank the screen or lock it (the
    // screensaver inhibition on the session bus, where there is one; nothing otherwise).
    bool isIdleTimerDisabled() const { return m_idleTimerDisabled; }
    void setIdleTimerDisabled(bool disabled);

private:
    friend class Window;
    Application() = default;
    void addWindow(Window *w);
    void removeWindow(Window *w);
    void makeKey(Window *w);

    ApplicationDelegate *m_delegate = nullptr;
    State m_state = State::Active;
    std::vector<Window *> m_windows;
    Window *m_key = nullptr;
    bool m_remote = false;
    bool m_keyboard = false;
    bool m_following = false;
    bool m_idleTimerDisabled = false;
    std::function<bool(const QUrl &)> m_opener;
};

// Whether a desktop entry declares a handler for the scheme.
bool desktopHandlesScheme(const QString &scheme);

class Pasteboard
{
public:
    static Pasteboard &general();
    QString string() const;
    void setString(const QString &text);
    QImage image() const;
    void setImage(const QImage &image);
    // Puts the files on the clipboard as files, which a file manager or a chat pastes, with
    // the text (or else the files' paths) for a text field. What goes on it are copies in
    // the caches' "Clipboard" folder, so the caller may delete its own files at once; they
    // stay until the next copy of files or until the app quits. False when a file cannot be
    // copied (the clipboard is then left as it was).
    bool setFiles(const QStringList &paths, const QString &text = {});
    // The local files the clipboard holds.
    QStringList files() const;
};

} // namespace kit
