#pragma once
// Opens screens by class name. A screen description (controllerInfo) or a class name with a
// parameter dictionary is turned into a controller made by its registered factory, the
// parameters are set as properties by name, and the controller is pushed on the current
// navigation stack or presented, alone or inside a navigation controller of its own.
//
// Only classes registered with kit::Registry can be made: remote data (action items,
// links) names screens, and a name outside the registry is refused and logged. Parameters
// the screen lacks are swallowed and reported as "kvoError".
//
// controllerInfo keys: "cf_controller_class" (text), "cf_controller_param" (dictionary),
// "cf_controller_showtype" (integer, absent 0), "cf_controller_parent" (a controller handle
// made with controllerHandle(), only from code).
//
// Show types: 0 push (from the parent's navigation stack, else the top controller's, else
// presented in a wrapper with a back button); 10 present the controller; 11 present it in a
// navigation wrapper; 12 and above the same with a "返回"/"Back" button that dismisses it;
// below 0 and 1 to 9 make and configure only. Presented screens are full screen unless the
// parameters hold "modalPresentationStyle".
//
// A screen that cannot be made (a name this version does not register) is answered by the
// not-supported notice, a HUD "当前版本不支持" / "请升级到最新版本", whatever the show type;
// get() only answers nullptr, and a caller that shows what it got tells the user itself.
//
// Main thread only; no state.

#include "platform/foundation/value.h"
#include "platform/kit/views/kit_fwd.h"

#include <QPointer>
#include <QString>

#include <functional>

// The parameter value that stands for nil: the property is cleared.
class LCControllerParamNil final : public fnd::Object
{
public:
    static fnd::Value create();
    static bool isMarker(const fnd::Value &value);
    QString typeName() const override { return QStringLiteral("LCControllerParamNil"); }
};

// A controller carried in a value ("cf_controller_parent"); it does not keep it alive.
class ControllerHandle final : public fnd::Object
{
public:
    explicit ControllerHandle(kit::ViewController *vc);
    QString typeName() const override { return QStringLiteral("UIViewController"); }
    kit::ViewController *controller() const;

private:
    QPointer<QObject> m_vc;
};

class LCControllerManager
{
public:
    enum ShowType {
        CreateOnly = -1,
        Push = 0,
        Present = 10,
        PresentInNav = 11,
        PresentInNavWithBack = 12
    };

    static const QString kNotSupported;       // "当前版本不支持"
    static const QString kNotSupportedDetail; // "请升级到最新版本"

    static LCControllerManager &sharedInstance();

    // The notice for a screen this version does not have (HUD over the top screen).
    static void showNotSupported();

    static fnd::Value controllerHandle(kit::ViewController *vc);

    // Made and configured, not shown.
    kit::ViewController *get(const fnd::Value &controllerInfo);
    kit::ViewController *get(const QString &className, const fnd::Dict &params);
    // The in-app web screen for a page of a book source, made with params: it sends the
    // source's cookies only, and those it receives are the source's. Null, with the
    // not-supported notice, when the screen is not there.
    kit::ViewController *sourceWebScreen(const fnd::Dict &params, const QString &sourceName);

    // nullptr when controllerInfo is not a dictionary or names no registered class (the
    // latter with the not-supported notice). The source view plays no part.
    kit::ViewController *show(const fnd::Value &controllerInfo);
    kit::ViewController *showParentSourceView(const fnd::Value &controllerInfo,
                                              kit::ViewController *parent, kit::View *sourceView);
    // Show type 0 (push).
    kit::ViewController *showParamsParent(const QString &className, const fnd::Dict &params,
                                          kit::ViewController *parent);
    // Answers what was shown (the wrapper for 11 and above), the made controller for the
    // make-only types, nullptr when nothing could be made (and then shows the notice).
    kit::ViewController *show(const QString &className, const fnd::Dict &params,
                              kit::ViewController *parent, qint64 showType,
                              std::function<void()> completion = {});

    // Sets each parameter but "cf_needreplacekeys" by name; the nil marker clears.
    void resetKvoParam(kit::ViewController *vc, const fnd::Dict &params);
    // Pushes on the parent's (else the top controller's) navigation stack; without one,
    // presents the controller in a wrapper with a back button.
    void pushOrPresentController(kit::ViewController *parent, kit::ViewController *vc);
    // A navigation controller ("LCNavigationControllerBase" when registered) with vc as
    // root; with addBack a "返回"/"Back" button that dismisses it.
    kit::NavigationController *createNvWithRootController(kit::ViewController *vc, bool addBack);
    // Dismisses the top controller, animated.
    void dismissViewController();
    // The app's back button ("LCR_back"); action runs while target lives; no action pops
    // the top controller's navigation stack (backBarButtonEvent).
    kit::BarButtonItem *backBarButton(QObject *target, std::function<void()> action);
    void backBarButtonEvent();

private:
    LCControllerManager() = default;
    kit::ViewController *make(const QString &className);
};
