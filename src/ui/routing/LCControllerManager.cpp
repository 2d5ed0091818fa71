/*
 * Makes screens through kit::Registry, fills their properties from a parameter dictionary and puts
 * them on display. The show calls meet in show(className, ...), which runs make(), then
 * resetKvoParam(), then pushes or presents by show type; get() stops after the second step. Where
 * no parent or stack is given, the top controller reported by LCInterfaceTool takes its place, so
 * the outcome depends on what is on screen at the call. A controller that finds nothing to present
 * it is released here.
 */
#include "ui/routing/LCControllerManager.h"

#include "core/analytics/LCUmengManager.h"
#include "core/device/LCDeviceInfoManager.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "platform/kit/navigation/back_item.h"
#include "platform/kit/views/image.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/navigation/registry.h"

#include <QLoggingCategory>
#include <QMetaProperty>

Q_LOGGING_CATEGORY(lcRouting, "quorvel.routing")

namespace {

const QString kNeedReplaceKeys = QStringLiteral("cf_needreplacekeys");

// Scalars cannot be nil: such a property keeps its value.
bool isScalarProperty(const QObject *target, const QString &key)
{
    // Covers the declared properties only; a name not found there answers false, and
    // resetKvoParam() then leaves the verdict to kit::Registry::setValue().
    const QMetaObject *meta = target->metaObject();
    const int index = meta->indexOfProperty(key.toLatin1().constData());
    if (index < 0) return false;
    switch (meta->property(index).metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

QString className(const QObject *o)
{
    return QString::fromLatin1(o->metaObject()->className());
}

} // namespace

fnd::Value LCControllerParamNil::create()
{
    return fnd::Value(fnd::ObjectPtr(std::make_shared<LCControllerParamNil>()));
}

bool LCControllerParamNil::isMarker(const fnd::Value &value)
{
    // The type is the whole marker: create() makes a new object each time, so comparing pointers
    // would not recognize one.
    return value.isObject() && value.objectAs<LCControllerParamNil>() != nullptr;
}

ControllerHandle::ControllerHandle(kit::ViewController *vc) : m_vc(vc) {}

kit::ViewController *ControllerHandle::controller() const
{
    // The constructor accepts nothing but a view controller, which makes the downcast valid; once
    // the controller is destroyed the QPointer is null and so is the answer.
    return static_cast<kit::ViewController *>(m_vc.data());
}

const QString LCControllerManager::kNotSupported = QStringLiteral("当前版本不支持");
const QString LCControllerManager::kNotSupportedDetail = QStringLiteral("请升级到最新版本");

LCControllerManager &LCControllerManager::sharedInstance()
{
    static LCControllerManager manager;
    return manager;
}

fnd::Value LCControllerManager::controllerHandle(kit::ViewController *vc)
{
    return vc ? fnd::Value(fnd::ObjectPtr(std::make_shared<ControllerHandle>(vc))) : fnd::Value();
}

kit::ViewController *LCControllerManager::get(const fnd::Value &controllerInfo)
{
    return get(controllerInfo[QStringLiteral("cf_controller_class")].toString(),
               controllerInfo[QStringLiteral("cf_controller_param")].dict());
}

kit::ViewController *LCControllerManager::get(const QString &className, const fnd::Dict &params)
{
    kit::ViewController *vc = make(className);
    resetKvoParam(vc, params);
    return vc;
}

kit::ViewController *LCControllerManager::sourceWebScreen(const fnd::Dict &params,
                                                          const QString &sourceName)
{
    kit::ViewController *web = get(QStringLiteral("WebViewController_WK"), params);
    if (!web) {
        showNotSupported();
        return nullptr;
    }
    // Called by name through the meta-object, so the web screen's type is not needed here; the
    // method has to be invokable on that class under exactly this name.
    QMetaObject::invokeMethod(web, "setCookiePartition", Q_ARG(QString, sourceName));
    return web;
}

kit::ViewController *LCControllerManager::make(const QString &className)
{
    kit::ViewController *vc =
        className.isEmpty() ? nullptr : kit::Registry::shared().create(className);
    // An empty name yields null without a log entry; a name the registry cannot make is logged.
    if (!vc && !className.isEmpty())
        qCWarning(lcRouting) << "refused to open the unregistered screen" << className;
    return vc;
}

void LCControllerManager::showNotSupported()
{
    LCInterfaceTool::sharedInstance().showHudTextDetailView(kNotSupported, kNotSupportedDetail,
                                                            nullptr);
}

kit::ViewController *LCControllerManager::show(const fnd::Value &controllerInfo)
{
    return showParentSourceView(controllerInfo, nullptr, nullptr);
}

kit::ViewController *LCControllerManager::showParentSourceView(const fnd::Value &controllerInfo,
                                                               kit::ViewController *parent,
                                                               kit::View *)
{
    if (!controllerInfo.isDict()) return nullptr;
    // A parent passed in wins over the one in the dictionary. A handle whose controller is gone
    // gives null, which leads to the top controller as if no parent had been named.
    if (!parent) {
        if (auto handle =
                controllerInfo[QStringLiteral("cf_controller_parent")].objectAs<ControllerHandle>())
            parent = handle->controller();
    }
    return show(controllerInfo[QStringLiteral("cf_controller_class")].toString(),
                controllerInfo[QStringLiteral("cf_controller_param")].dict(), parent,
                controllerInfo[QStringLiteral("cf_controller_showtype")].toInt());
}

kit::ViewController *LCControllerManager::showParamsParent(const QString &className,
                                                           const fnd::Dict &params,
                                                           kit::ViewController *parent)
{
    return show(className, params, parent, Push);
}

kit::ViewController *LCControllerManager::show(const QString &className, const fnd::Dict &params,
                                               kit::ViewController *parent, qint64 showType,
                                               std::function<void()> completion)
{
    kit::ViewController *vc = make(className);
    if (!vc) {
        // A screen this version does not have: the user is told instead of nothing happening.
        showNotSupported();
        return nullptr;
    }
    resetKvoParam(vc, params);
    // A parent directly in a navigation controller, or in no container, is kept. One held by, say,
    // a tab bar is dropped, and pushOrPresentController() looks for a stack at the top controller.
    if (showType == Push) {
        // A parent inside a tab bar or another container pushes from the top instead.
        if (parent && parent->parentViewController() &&
            !dynamic_cast<kit::NavigationController *>(parent->parentViewController()))
            parent = nullptr;
        pushOrPresentController(parent, vc);
        return vc;
    }
    // Types such as -1 or 5 end here, leaving the caller with a configured controller that has not
    // been shown.
    if (showType < Present) return vc;
    kit::ViewController *shown = vc;
    if (showType >= PresentInNav)
        shown = createNvWithRootController(vc, showType >= PresentInNavWithBack);
    if (!params.contains(QStringLiteral("modalPresentationStyle")))
        shown->setModalPresentationStyle(kit::ModalPresentationStyle::FullScreen);
    kit::ViewController *presenter =
        parent ? parent : LCInterfaceTool::sharedInstance().topViewController();
    // Without a presenter nothing could show the controller or its wrapper, so it is released and
    // the completion does not run.
    if (!presenter) {
        kit::releaseController(shown);
        return nullptr;
    }
    presenter->presentViewController(shown, true, std::move(completion));
    return shown;
}

void LCControllerManager::resetKvoParam(kit::ViewController *vc, const fnd::Dict &params)
{
    // Null passes quietly because get() hands over whatever make() gave.
    if (!vc) return;
    for (const auto &[key, value] : params) {
        if (key == kNeedReplaceKeys) continue;
        // The marker becomes an empty value, which clears the property. A scalar cannot take that,
        // so it is reported and skipped. A failed assignment is reported too, and the loop goes
        // on: one unknown name does not keep the remaining parameters from being set.
        const bool nil = LCControllerParamNil::isMarker(value);
        if (nil && isScalarProperty(vc, key)) {
            LCUmengManager::sharedInstance().reportKvoError(className(vc), key);
            continue;
        }
        if (!kit::Registry::setValue(vc, key, nil ? fnd::Value() : value))
            LCUmengManager::sharedInstance().reportKvoError(className(vc), key);
    }
}

void LCControllerManager::pushOrPresentController(kit::ViewController *parent,
                                                  kit::ViewController *vc)
{
    if (!vc) return;
    LCInterfaceTool &tool = LCInterfaceTool::sharedInstance();
    kit::ViewController *top = tool.topViewController();
    // The parent's stack comes first, then the top controller's. A navigation controller on top is
    // itself the stack to push on, so it is used directly instead of being asked for an enclosing
    // one.
    kit::NavigationController *nav = parent ? parent->navigationController() : nullptr;
    if (!nav && top)
        nav = dynamic_cast<kit::NavigationController *>(top)
                  ? static_cast<kit::NavigationController *>(top)
                  : top->navigationController();
    if (nav) {
        nav->pushViewController(vc, true);
        return;
    }
    kit::NavigationController *wrapper = createNvWithRootController(vc, true);
    // The wrapper is what gets presented, so a style the parameters set on vc has to be carried
    // over to take effect.
    wrapper->setModalPresentationStyle(vc->modalPresentationStyle());
    if (top)
        top->presentViewController(wrapper, true);
    else
        kit::releaseController(wrapper);
}

kit::NavigationController *LCControllerManager::createNvWithRootController(kit::ViewController *vc,
                                                                           bool addBack)
{
    kit::NavigationController *nav = nullptr;
    kit::Registry &registry = kit::Registry::shared();
    // The registered class is used only if it really is a navigation controller; otherwise the
    // object made is released and the plain one takes over.
    if (registry.isRegistered(QStringLiteral("LCNavigationControllerBase"))) {
        kit::ViewController *made = registry.create(QStringLiteral("LCNavigationControllerBase"));
        nav = dynamic_cast<kit::NavigationController *>(made);
        if (!nav) kit::releaseController(made);
    }
    if (!nav) nav = new kit::NavigationController;
    if (vc) nav->setViewControllers({vc}, false);
    if (addBack && vc) {
        const QString title = LCDeviceInfoManager::sharedInstance().langCn()
                                  ? QStringLiteral("返回")
                                  : QStringLiteral("Back");
        // The handler looks up the top controller when tapped and dismisses that, rather than
        // holding on to this wrapper.
        vc->navigationItem()->setLeftBarButtonItem(kit::backBarButtonItem(
            title, [](kit::BarButtonItem *) { sharedInstance().dismissViewController(); }));
    }
    // The new wrapper is not on display yet, so this is the screen underneath. Only an opaque bar
    // is copied; a translucent one leaves the wrapper's own default.
    kit::ViewController *top = LCInterfaceTool::sharedInstance().topViewController();
    if (top && top->navigationController() &&
        !top->navigationController()->navigationBar()->isTranslucent())
        nav->navigationBar()->setTranslucent(false);
    return nav;
}

void LCControllerManager::dismissViewController()
{
    if (kit::ViewController *top = LCInterfaceTool::sharedInstance().topViewController())
        top->dismissViewController(true);
}

kit::BarButtonItem *LCControllerManager::backBarButton(QObject *target,
                                                       std::function<void()> action)
{
    QPointer<QObject> guard(target);
    // After the target dies, guard is null just as when none was passed. The flag tells the two
    // apart: with no target the action runs, with a dead one it does not.
    const bool hasTarget = target != nullptr;
    // The bar's own look for a way back, so that a screen that decides what going back means
    // reads like every other: the chevron (the bundle's "LCR_back" when it has one) and the
    // screen below's title, or "返回".
    kit::BarButtonItem *item = kit::backBarButtonItem(
        QStringLiteral("返回"),
        [guard, hasTarget, action = std::move(action)](kit::BarButtonItem *) {
            if (!action) {
                sharedInstance().backBarButtonEvent();
                return;
            }
            if (!hasTarget || guard) action();
        });
    const QImage image = LCInterfaceTool::sharedInstance().loadBundleImage(
        QStringLiteral("LCR_back"), false, QSizeF(-1, -1), true);
    if (!image.isNull()) item->setImage(image);
    return item;
}

void LCControllerManager::backBarButtonEvent()
{
    // Nothing happens when there is no top controller or it has no navigation stack.
    kit::ViewController *top = LCInterfaceTool::sharedInstance().topViewController();
    if (kit::NavigationController *nav = top ? top->navigationController() : nullptr)
        nav->popViewController(true);
}
