#pragma once
// The app's window: a top-level view of the device profile's size holding the root view
// controller; presented controllers, alerts and pop-overs are laid over it. It feeds its
// mouse and touch events to the gesture recognizers before the widgets see them.

#include "platform/kit/application/device_profile.h"
#include "platform/kit/navigation/view_controller.h"

#include <QKeySequence>
#include <QPointer>
#include <QWindow>

#include <functional>
#include <vector>

namespace kit {

class Window : public View
{
public:
    explicit Window(const DeviceProfile &profile = DeviceProfile::current());
    ~Window() override;

    ViewController *rootViewController() const { return m_root; }
    // The window keeps the controller (unless a QObject parent does) and shows its view.
    void setRootViewController(ViewController *vc);
    void makeKeyAndVisible();
    // The window keeps its size and place under a user-default key: the saved frame comes
    // back on the first showing when it still fits a screen, and is saved when the window
    // closes (the app's quit closes its windows first) or the app quits.
    // Without one the window opens at the profile's size, made shorter when the screen it
    // opens on is not tall enough. Windows without a key, or on a fixed phone or pad profile
    // (with a status bar: tests), keep the profile's size.
    void setFrameAutosaveName(const QString &key);
    bool isKeyWindow() const;

    const DeviceProfile &profile() const { return m_profile; }
    EdgeInsets safeAreaInsets() const { return m_profile.safeArea; }
    // A new size (rotation): controllers hear of it first, then views follow. A window that
    // the user resizes takes the same road.
    void transitionToSize(const QSizeF &size);
    // The interface style changed: the controllers hear of it (traitCollectionDidChange).
    void setDarkStyle(bool dark);

    // The deepest view that takes touches at a point of the window.
    View *hitTest(const QPointF &pos) const;
    // The whole window drawn at the device scale (or another).
    QImage screenshot(double scale = 0);

    static bool isRootOfAnyWindow(const ViewController *vc);

    // Full screen is the window's alone: F11 switches it, and whoever else shows or leaves it
    // (a video player's button) calls setFullScreen. Every change, whoever made it, is posted
    // as kFullScreenChanged with the new state as userInfo's "fullScreen"; an observer asks
    // its own window, as the app may have more than one.
    static constexpr const char *kFullScreenChanged = "kitWindowFullScreenChanged";
    void setFullScreen(bool full);

    // Desktop keys: a key the screens leave unused runs the command bound to it (the app
    // binds quit, search and open a file). Escape and F11 are the window's own.
    void addKeyCommand(const QKeySequence &keys, std::function<void()> action);
    // What Escape does: the top menu, alert (through its cancel action), sheet or drawer
    // closes, else the shown navigation stack goes back one screen. False when there was
    // nothing to close.
    bool goBack();

protected:
    void layoutSubviews() override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void installPointerFilter();
    void watchPointerSource();
    void placeOnScreen();
    void saveFrame();
    QString m_autosaveName;
    DeviceProfile m_profile;
    QPointer<ViewController> m_root;
    // Pointer events are fed to the gestures once the window is shown, from the platform
    // window they come through.
    bool m_feedsPointer = false;
    QPointer<QWindow> m_pointerSource;
    bool m_pointerWatched = false;
    bool m_touchActive = false;
    bool m_fullScreenPosted = false;
    std::vector<std::pair<QKeySequence, std::function<void()>>> m_keyCommands;
};

} // namespace kit
