#pragma once
// The app's window: a top-level view of the device profile's size holding the root view
// controller; presented controllers, alerts and pop-overs are laid over it. It feeds its
// mouse and touch events to the gesture recognizers before the widgets see them.

#include "platform/kit/device_profile.h"
#include "platform/kit/view_controller.h"

#include <QPointer>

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

protected:
    void layoutSubviews() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void installPointerFilter();
    DeviceProfile m_profile;
    QPointer<ViewController> m_root;
    bool m_filterInstalled = false;
    bool m_touchActive = false;
};

} // namespace kit
