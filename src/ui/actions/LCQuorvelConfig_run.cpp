// Running action items: the entry, the parental gate, use counting, choice lists, delays
// and the single item by its open type.

#include "ui/actions/LCQuorvelConfig.h"

#include "core/config/LCLocalConfigBase.h"
#include "core/device/LCDeviceInfoManager.h"
#include "ui/routing/LCControllerManager.h"
#include "core/toolbox/LCCommonTool.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/application/application.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/navigation/registry.h"
#include "platform/kit/controls/text_input.h"

#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>

// Runs configured action items, dictionaries whose keys decide what happens. The outer entry
// checks that the item exists for its target and may first ask for the answer to a sum. The inner
// entry tests the condition and counts the use, then runs a group's items, offers them as a list,
// or passes a single item on, at once or after a delay. Chosen and nested items come back through
// the inner entry, so each is tested and counted on its own. Targets kept across a wait are held
// as QPointer, so one destroyed meanwhile arrives as null.
Q_LOGGING_CATEGORY(lcActions, "quorvel.actions")

namespace {

const QString kItems = QStringLiteral("cf_items");
const QString kOpenType = QStringLiteral("cf_opentype");
const QString kParams = QStringLiteral("cf_params");

QString classNameOf(const QObject *o)
{
    return o ? QString::fromLatin1(o->metaObject()->className()) : QStringLiteral("nil");
}

} // namespace

// Finds the registered name that a selector stands for on the receiver: first the part before the
// first colon, then the text with its colons removed. "open:with:" tries "open", then "openwith";
// for "open:" both are the same, so the second lookup is skipped. An empty result means neither
// can be called.
QString LCQuorvelConfig::registeredMember(const QObject *receiver, const QString &selector)
{
    const kit::Registry &registry = kit::Registry::shared();
    const QString first = selector.section(QLatin1Char(':'), 0, 0);
    if (!first.isEmpty() && registry.isCallable(receiver, first)) return first;
    const QString joined = QString(selector).remove(QLatin1Char(':'));
    if (!joined.isEmpty() && joined != first && registry.isCallable(receiver, joined))
        return joined;
    return {};
}

LCQuorvelConfig &LCQuorvelConfig::sharedInstance()
{
    static LCQuorvelConfig engine(LCLocalConfigBase::sharedInstance(),
                                  LCDeviceInfoManager::sharedInstance(),
                                  fnd::UserDefaults::standard());
    return engine;
}

LCQuorvelConfig::LCQuorvelConfig(LCLocalConfigBase &config, LCDeviceInfoManager &device,
                                 fnd::UserDefaults &defaults)
    : m_config(config), m_device(device), m_defaults(defaults)
{
}

void LCQuorvelConfig::setHooks(Hooks hooks)
{
    m_hooks = std::move(hooks);
}

void LCQuorvelConfig::installConfigHooks()
{
    // Both callbacks hold this engine by bare pointer, so it has to outlive their use by the
    // configuration.
    m_config.setConditionJudge([this](const fnd::Dict &item) { return canQuorvelConfig(item); });
    // With no target, an update action that names a method does not call it and goes on to its
    // open type, if it has one.
    m_config.setUpdateActionRunner(
        [this](const fnd::Value &item) { openQuorvelConfigOutSide(item, nullptr); });
}

// True means that the item passed the existence check, not that it ran: the gate, the condition or
// the use limit can still stop it.
bool LCQuorvelConfig::openQuorvelConfigOutSide(const fnd::Value &item, QObject *target)
{
    if (!existQuorvelConfig(item, target)) return false;
    // The presence of the key is what counts, so the gate is shown even when its value is false.
    if (item.dict().contains(QStringLiteral("cf_parentalgate")))
        showParentalGate(item.dict(), target);
    else
        openQuorvelConfigInside(item, target);
    return true;
}

void LCQuorvelConfig::showParentalGate(const fnd::Dict &item, QPointer<QObject> target)
{
    // Tens digit 1 to 9 and units digit 0 to 9, so each number has two digits: draws of 0 and 0
    // give 10, draws of 8 and 9 give 10 + 80 + 9 = 99.
    auto draw = [] {
        QRandomGenerator *random = QRandomGenerator::global();
        return 10 + 10 * qint64(random->generate() % 9) + qint64(random->generate() % 10);
    };
    const qint64 a = draw();
    const qint64 b = draw();
    kit::ViewController *top = LCInterfaceTool::sharedInstance().topViewController();
    if (!top) return;
    auto *alert = new kit::AlertController(QStringLiteral("%1+%2=?").arg(a).arg(b),
                                           QStringLiteral("为确保您是家长，请输入答案"),
                                           kit::AlertController::Alert);
    alert->addTextField();
    QPointer<kit::AlertController> guard(alert);
    alert->addAction(new kit::AlertAction(QStringLiteral("取消"), kit::AlertAction::Cancel, {}));
    alert->addAction(new kit::AlertAction(
        QStringLiteral("确定"), kit::AlertAction::Default,
        [this, guard, item, target, sum = a + b](kit::AlertAction *) {
            // An absent field, an empty one or text that is no number reads as 0, which can't
            // match, since the smallest sum is 10 + 10 = 20.
            const auto fields = guard ? guard->textFields() : std::vector<kit::TextField *>();
            const qint64 answer = fields.empty() || !fields.front()
                                      ? 0
                                      : fields.front()->text().trimmed().toLongLong();
            // A wrong answer goes back to the outer entry, which checks existence again and, as
            // the key is still there, asks a new sum. A right one goes to the inner entry, past
            // the gate.
            if (answer == sum)
                openQuorvelConfigInside(item, target.data());
            else
                openQuorvelConfigOutSide(item, target.data());
        }));
    top->presentViewController(alert, true);
}

// Tells whether the item may run once more and, if so, records the use. The sign of the limit
// picks the store: positive limits count through the counter hooks, negative ones in the common
// tool's cache, and 0 sets no limit. An item without an id is not counted, as its id makes the
// key.
bool LCQuorvelConfig::countUse(const fnd::Dict &item)
{
    const QString id = item.value(QStringLiteral("cf_quorvelConfigId")).toString();
    if (id.isEmpty()) return true;
    const QString key = useCounterKey(id);
    const qint64 limit = item.value(QStringLiteral("cf_quorvelConfigUseTimes")).toInt();
    if (limit >= 1) {
        const qint64 used = readCounter(key).toLongLong();
        if (used >= limit) return false;
        if (m_hooks.writeCounter) m_hooks.writeCounter(key, QString::number(used + 1));
    } else if (limit < 0) {
        LCCommonTool &tool = LCCommonTool::sharedInstance();
        const qint64 used = tool.getCacheByType(QString(), key).toInt();
        // The limit's size is what matters: with -2 the uses found are 0, then 1, and the third
        // call finds 2 and is refused.
        if (used >= -limit) return false;
        tool.setCache(used + 1, QString(), key);
    }
    return true;
}

void LCQuorvelConfig::openQuorvelConfigInside(const fnd::Value &itemValue, QObject *target)
{
    // The condition comes before the count, so an item that is refused here uses up none of its
    // allowed runs.
    if (!canQuorvelConfig(itemValue)) return;
    const fnd::Dict item = itemValue.dict();
    // Counted before a list is shown or a delay starts, so a list left without a choice is still
    // one use of the group.
    if (!countUse(item)) return;
    const fnd::Value items = item.value(kItems);
    // An item is a group only when it has a non-empty list and no open type; with an open type it
    // runs as a single item, and its list stays in the dictionary passed on.
    if (!items.isNil() && !item.contains(kOpenType) && items.isArray() &&
        !items.array().isEmpty()) {
        if (item.value(QStringLiteral("cf_openallitems")).toBool()) {
            for (const fnd::Value &sub : items.array())
                openQuorvelConfigInside(sub, target);
        } else {
            showChoiceList(item, items.array(), target);
        }
        // A group ends here, so a delay set on the group itself is not read; the delays of its
        // items apply when each is run.
        return;
    }
    if (!item.contains(QStringLiteral("cf_delaytime"))) {
        openQuorvelConfigSingle(itemValue, target);
        return;
    }
    const double delay = item.value(QStringLiteral("cf_delaytime")).toDouble();
    if (item.contains(QStringLiteral("cf_delaytimeTip"))) {
        QString tip = item.value(QStringLiteral("cf_delaytimeTip")).toString();
        // The key alone asks for a tip; an empty text gets this default.
        if (tip.isEmpty()) tip = QStringLiteral("Loading...");
        LCInterfaceTool::sharedInstance().showHudAnnular(tip, float(delay), nullptr, false);
    }
    QPointer<QObject> guard(target);
    // The delayed run goes straight to the single item, because passing the inner entry again
    // would test the condition and count the use twice.
    fnd::dispatch::after(delay, fnd::dispatch::Queue::Main, [this, itemValue, guard] {
        openQuorvelConfigSingle(itemValue, guard.data());
    });
}

void LCQuorvelConfig::showChoiceList(const fnd::Dict &item, const fnd::Array &items,
                                     QPointer<QObject> target)
{
    // On a pad, or without the key, the list is an alert. Elsewhere a given 0 makes an action
    // sheet and other values make an alert.
    const int style = m_device.isPad() || !item.contains(QStringLiteral("UIAlertControllerStyle"))
                          ? kit::AlertController::Alert
                          : int(item.value(QStringLiteral("UIAlertControllerStyle")).toInt());
    auto *alert = new kit::AlertController(item.value(QStringLiteral("cf_title")).toString(),
                                           item.value(QStringLiteral("cf_titlesub")).toString(),
                                           style == 0 ? kit::AlertController::ActionSheet
                                                      : kit::AlertController::Alert);
    for (const fnd::Value &sub : items) {
        const fnd::Value title = sub[QStringLiteral("cf_title")];
        const qint64 actionStyle = sub[QStringLiteral("UIAlertActionStyle")].toInt();
        // A missing title only changes the label: the button still runs its item. A style outside
        // 0 to 2, such as 5, becomes the default style.
        alert->addAction(new kit::AlertAction(
            title.isNil() ? QStringLiteral("Cancel") : title.toString(),
            actionStyle >= 0 && actionStyle <= 2 ? kit::AlertAction::Style(actionStyle)
                                                 : kit::AlertAction::Default,
            [this, sub, target](kit::AlertAction *) {
                openQuorvelConfigInside(sub, target.data());
            }));
    }
    // A person who opened the list by mistake can leave it without choosing: a list with no
    // way out of its own gets "取消", which Escape and a tap beside the list also choose.
    if (std::none_of(items.begin(), items.end(), [](const fnd::Value &sub) {
            return sub[QStringLiteral("UIAlertActionStyle")].toInt() == kit::AlertAction::Cancel;
        }))
        alert->addAction(
            new kit::AlertAction(QStringLiteral("取消"), kit::AlertAction::Cancel, {}));
    alert->setCancelsOnTapOutside(true);
    // The target presents the list itself when it is a view controller; otherwise the top
    // controller does.
    auto *presenter = qobject_cast<kit::ViewController *>(target.data());
    if (!presenter) presenter = LCInterfaceTool::sharedInstance().topViewController();
    if (!presenter) {
        // The alert was never presented, so it is deleted here along with the choice.
        delete alert;
        return;
    }
    if (presenter->overrideUserInterfaceStyle() != 0) alert->setOverrideUserInterfaceStyle(2);
    presenter->presentViewController(alert, true);
}

// Picks one way to run the item, in a fixed order: a controller class wins over a method name, and
// a method name over the open type. A method needs a target, so without one the item falls through
// to its open type. An item with none of these does nothing.
void LCQuorvelConfig::openQuorvelConfigSingle(const fnd::Value &itemValue, QObject *target)
{
    const fnd::Dict item = itemValue.dict();
    if (item.contains(QStringLiteral("cf_controller_class"))) {
        // A screen this version does not have is answered by the router's notice.
        LCControllerManager::sharedInstance().show(itemValue);
        return;
    }
    if (target && item.contains(QStringLiteral("cf_selectorname"))) {
        callMethod(item, target);
        return;
    }
    if (!item.contains(kOpenType)) return;
    runOpenType(item.value(kOpenType).toInt(), item, target);
}

// Calls the named method on the target or, when the item asks for it, on another controller of the
// target's navigation stack. A name that isn't registered, or parameters that are neither absent
// nor a list, end in a log line and the "not supported" notice.
void LCQuorvelConfig::callMethod(const fnd::Dict &item, QObject *target)
{
    const QString selector = item.value(QStringLiteral("cf_selectorname")).toString();
    QObject *receiver = target;
    QString member = registeredMember(target, selector);
    auto *vc = qobject_cast<kit::ViewController *>(target);
    if (member.isEmpty() && item.contains(QStringLiteral("cf_selectorloop")) && vc &&
        vc->navigationController()) {
        const auto stack = vc->navigationController()->viewControllers();
        // Searched from the top of the stack down, so the nearest controller that has the method
        // wins. The target is skipped, as it was tried first.
        for (auto it = stack.rbegin(); it != stack.rend() && member.isEmpty(); ++it) {
            if (*it == vc) continue;
            member = registeredMember(*it, selector);
            receiver = *it;
        }
    }
    const fnd::Value params = item.value(kParams);
    if (member.isEmpty() || (!params.isNil() && !params.isArray())) {
        qCWarning(lcActions) << "refused the call" << selector << "on" << classNameOf(target);
        LCControllerManager::showNotSupported();
        return;
    }
    // The colons in the selector, not the length of the list, set the number of arguments: "name"
    // passes none, "name:" one, and two or more colons pass two.
    const qsizetype colons = selector.count(QLatin1Char(':'));
    fnd::Array args;
    if (colons >= 1) args.append(params.at(0));
    if (colons >= 2) args.append(params.at(1));
    kit::Registry::shared().invoke(receiver, member, args);
}
