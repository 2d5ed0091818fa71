#pragma once
// The navigation stack: push, pop, pop to, set the stack, remove a controller below the top,
// the bar (hidden animated, title, title view, bar items, back button), a bottom tool bar,
// and the interactive pop by a swipe from the left edge whose delegate can be replaced.

#include "platform/kit/controls/gesture.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/navigation/view_controller.h"

namespace kit {

class NavigationController : public ViewController, private GestureDelegate
{
public:
    explicit NavigationController(ViewController *root = nullptr, QObject *parent = nullptr);
    ~NavigationController() override;

    std::vector<ViewController *> viewControllers() const { return childViewControllers(); }
    ViewController *topViewController() const;
    // The top controller, or what it presents.
    ViewController *visibleViewController() const;

    void pushViewController(ViewController *vc, bool animated);
    // Answers the popped controller; it is deleted later unless a QObject parent keeps it.
    ViewController *popViewController(bool animated);
    std::vector<ViewController *> popToViewController(ViewController *vc, bool animated);
    std::vector<ViewController *> popToRootViewController(bool animated);
    void setViewControllers(const std::vector<ViewController *> &vcs, bool animated);
    // Takes a controller below the top out of the stack, without any transition.
    void removeViewController(ViewController *vc);

    NavigationBar *navigationBar();
    bool isNavigationBarHidden() const { return m_barHidden; }
    void setNavigationBarHidden(bool hidden, bool animated);
    Toolbar *toolbar();
    bool isToolbarHidden() const { return m_toolbarHidden; }
    void setToolbarHidden(bool hidden, bool animated);
    void refreshToolbar();

    // Its delegate starts as the controller itself (pops when there is something to pop);
    // screens may set their own and must reset it before they go away.
    ScreenEdgePanGestureRecognizer *interactivePopGestureRecognizer();
    GestureDelegate *defaultPopDelegate() { return this; }
    bool isTransitioning() const { return m_transitioning; }

    // Where the top controller's view goes.
    QRectF contentFrame() const;

protected:
    void loadView() override;
    void viewDidLoad() override;
    void layoutChildViews() override;
    std::vector<ViewController *> shownChildren() const override;

private:
    bool gestureRecognizerShouldBegin(GestureRecognizer *g) override;
    void transition(ViewController *from, ViewController *to, bool forward, bool animated,
                    std::function<void()> done);
    void leaveStack(const std::vector<QPointer<ViewController>> &gone);
    void onPopGesture(GestureRecognizer *g);
    void finishInteractive(bool complete);
    bool hasAppeared() const;
    double barHeight() const;

    NavigationBar *m_bar = nullptr;
    Toolbar *m_toolbar = nullptr;
    ScreenEdgePanGestureRecognizer *m_popGesture = nullptr;
    bool m_barHidden = false;
    bool m_toolbarHidden = true;
    bool m_transitioning = false;
    QPointer<ViewController> m_interactiveFrom;
    QPointer<ViewController> m_interactiveTo;
};

} // namespace kit
