// The open types of a single action item, the disclaimer and sharing.

#include "ui/actions/LCQuorvelConfig.h"

#include "core/config/LCLocalConfigBase.h"
#include "core/device/LCDeviceInfoManager.h"
#include "core/analytics/LCUmengManager.h"
#include "ui/analytics/LCShareManager.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/kit/application/application.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/navigation/registry.h"

#include <QLoggingCategory>
#include <QUrl>

Q_DECLARE_LOGGING_CATEGORY(lcActions)

namespace {

bool openExternalUrl(const QString &url)
{
    // An empty address answers false without asking the system, so callers can decide on their
    // fallback from the result alone.
    return !url.isEmpty() && kit::Application::shared().openURL(QUrl(url));
}

kit::NavigationController *topNavigation()
{
    kit::ViewController *top = LCInterfaceTool::sharedInstance().topViewController();
    // Null when nothing is on screen or the top screen is in no navigation stack; the "go back"
    // types then do nothing.
    return top ? top->navigationController() : nullptr;
}

// An address as a person reads it: "word=十六进制颜色", not its percent-encoded bytes.
QString readable(const QString &url)
{
    const QUrl parsed(url);
    // Text that does not parse is shown as it is. toDisplayString() also leaves out a password
    // held in the address.
    return parsed.isValid() ? parsed.toDisplayString() : url;
}

} // namespace

void LCQuorvelConfig::openOutside(const QString &url, const QString &title)
{
    // This phrase fills the "%1" of the notices below, so with a title they name the page in
    // quotes and otherwise just say "this page".
    const QString what =
        title.isEmpty() ? QStringLiteral("该页面") : QStringLiteral("“%1”").arg(title);
    LCInterfaceTool &tool = LCInterfaceTool::sharedInstance();
    const QString scheme = QUrl(url).scheme().toLower();
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    // Only web addresses need the network. Other schemes are still handed to the system when
    // offline, since a local program may serve them.
    if (web && !m_device.networkEnable()) {
        tool.showHudText(QStringLiteral("无网络连接"),
                         QStringLiteral("无法打开%1，请连接网络后再试").arg(what),
                         kOutsideNoticeSeconds, nullptr, 0, 0);
        return;
    }
    // Success is silent. An empty address also gets past this line and is told apart in the notice
    // below.
    if (openExternalUrl(url)) return;
    tool.showHudText(QStringLiteral("无法打开%1").arg(what),
                     url.isEmpty()
                         ? QStringLiteral("没有可以打开的地址")
                         : QStringLiteral("没有能打开这个地址的程序：%1").arg(readable(url)),
                     kOutsideNoticeSeconds, nullptr, 0, 0);
}

void LCQuorvelConfig::runOpenType(qint64 type, const fnd::Dict &item, QObject *target)
{
    LCInterfaceTool &tool = LCInterfaceTool::sharedInstance();
    // The meaning of "cf_targeturl" depends on the type: an address for 0 and 2, an app id for 1,
    // a notification name for 4, a configuration key for 8 and a class name for 998. A type
    // without a case does nothing.
    const QString url = item.value(QStringLiteral("cf_targeturl")).toString();
    const fnd::Value params = item.value(QStringLiteral("cf_params"));
    switch (type) {
    case 0:
    case 1: {
        const fnd::Value scheme = item.value(QStringLiteral("cf_targetscheme"));
        // The scheme address is tried first, and the web page or the store follows only when it is
        // absent or fails to open.
        if (!scheme.isNil() && openExternalUrl(scheme.toString())) return;
        if (type == 0)
            openOutside(url, item.value(QStringLiteral("cf_title")).toString());
        else
            tool.openInnerAppStoreWithAppId(url, nullptr);
        return;
    }
    case 2:
        openWebViewWithUrlStr(url);
        return;
    case 3:
        if (m_hooks.goComment) m_hooks.goComment();
        return;
    case 4:
        // The address field is the notification's name here, and an empty name posts nothing.
        if (!url.isEmpty()) fnd::NotificationCenter::defaultCenter().post(url, params);
        return;
    case 6:
        kit::Pasteboard::general().setString(params.toString());
        return;
    case 7:
        // Types 7 and 8 go back through the outer entry, so the inner item is judged by its own
        // rules rather than by those of the item that led to it. Type 7 carries that item in
        // "cf_params", type 8 looks it up in the configuration. The target is passed along, so a
        // selector in the inner item still has its object.
        openQuorvelConfigOutSide(params, target);
        return;
    case 8:
        openQuorvelConfigOutSide(m_config.getConfig(url, fnd::Value()), target);
        return;
    case 101: {
        const fnd::Value seconds = item.value(QStringLiteral("cf_delaytimeSub"));
        tool.showHudText(item.value(QStringLiteral("cf_title")).toString(),
                         item.value(QStringLiteral("cf_titlesub")).toString(),
                         seconds.isNil() ? 3.0f : seconds.toFloat(), nullptr,
                         item.value(QStringLiteral("offsetY")).toFloat(),
                         item.value(QStringLiteral("margin")).toFloat());
        return;
    }
    case 120:
    case 121:
        // Type 120 shows the text each time, type 121 only until it has been agreed to.
        showDisclaimer(type == 120);
        return;
    case 201:
        if (kit::NavigationController *nav = topNavigation()) nav->popToRootViewController(true);
        return;
    case 202:
        if (kit::NavigationController *nav = topNavigation()) nav->popViewController(true);
        return;
    case 203:
        if (kit::ViewController *top = tool.topViewController()) top->dismissViewController(true);
        return;
    case 301:
        share(item);
        return;
    case 302: {
        // A configured share item comes first. The built-in one has type 301, so running it leads
        // back into this switch and on to share().
        fnd::Value shareItem =
            m_config.getConfig(QStringLiteral("rmd_sharecurrentapp"), fnd::Value());
        if (shareItem.isNil())
            shareItem = fnd::Dict{
                {QStringLiteral("cf_titlegotoview"), QStringLiteral("Quorvel-万能阅读器")},
                {QStringLiteral("cf_titlesub"), QString(QLatin1String(""))},
                {QStringLiteral("cf_icon"), QStringLiteral("AppIcon")},
                {QStringLiteral("cf_targeturl"),
                 m_hooks.appstoreUrl ? m_hooks.appstoreUrl() : QString()},
                {QStringLiteral("cf_opentype"), QStringLiteral("301")}};
        openQuorvelConfigOutSide(shareItem, nullptr);
        return;
    }
    case 303:
    case 304:
        // The snapshot is of what the window shows, scrolled content included as drawn.
        if (kit::ViewController *top = tool.topViewController())
            LCShareManager::sharedInstance().shareWithTitle(
                QString(), QString(), tool.imageWithView(top->view(), false), QString(), {});
        return;
    case 501:
        LCAdManager::sharedInstance().showKaipingAd();
        return;
    case 503: {
        // Both flags are true unless an array of at least two values replaces them; a shorter
        // array is ignored as a whole.
        const bool two = params.isArray() && params.array().size() >= 2;
        LCAdManager::sharedInstance().showFullAdWithAutoShowAndLoadTip(
            two ? params.at(0).toBool() : true, two ? params.at(1).toBool() : true);
        return;
    }
    case 998:
        callChain(item);
        return;
    default:
        return;
    }
}

void LCQuorvelConfig::callChain(const fnd::Dict &item)
{
    // Each step takes its selector from the next level's "cf_targeturl" but its arguments from the
    // current level's "cf_params". For an outer item naming class K, an inner one naming "shared"
    // with parameters [5], and an innermost one naming "open:", this calls "shared" on K without
    // arguments, then "open" with 5 on the object it returned.
    const kit::Registry &registry = kit::Registry::shared();
    const QString className = item.value(QStringLiteral("cf_targeturl")).toString();
    // The class name comes from the item, so it is checked against the registry before any step
    // runs.
    if (!registry.isKnownClass(className)) {
        qCWarning(lcActions) << "refused a call chain from the unregistered class" << className;
        return;
    }
    QObject *receiver = nullptr; // the class itself at the first step
    fnd::Dict level = item;
    for (;;) {
        const fnd::Dict next = level.value(QStringLiteral("cf_items")).dict();
        // The chain needs a dictionary at each level; a list of choices under the same key ends
        // it.
        if (!level.value(QStringLiteral("cf_items")).isDict()) return;
        const QString selector = next.value(QStringLiteral("cf_targeturl")).toString();
        const fnd::Value params = level.value(QStringLiteral("cf_params"));
        // The selector's colons say how many of the two arguments the method takes.
        fnd::Array args;
        // "open" takes no argument, "open:" one and "open:with:" two; more colons are cut to two.
        // When the parameters are no array, each argument is nil, so the count still fits the
        // method.
        const qsizetype colons = selector.count(QLatin1Char(':'));
        for (qsizetype i = 0; i < qMin<qsizetype>(colons, 2); ++i)
            args.append(params.isArray() ? params.at(i) : fnd::Value());
        fnd::Value result;
        if (!receiver) {
            // A class method is looked up by the selector's first part alone, unlike the later
            // steps, where registeredMember() also tries the joined parts.
            const QString member = selector.section(QLatin1Char(':'), 0, 0);
            if (!registry.isClassCallable(className, member)) {
                qCWarning(lcActions) << "refused the class call" << selector << "of" << className;
                return;
            }
            result = registry.invokeClassMethod(className, member, args);
        } else {
            // Checked anew at each step, because the receiver's class is known only from the
            // previous result.
            const QString member = registeredMember(receiver, selector);
            if (member.isEmpty()) {
                qCWarning(lcActions) << "refused the call" << selector << "on"
                                     << receiver->metaObject()->className();
                return;
            }
            result = registry.invoke(receiver, member, args);
        }
        // This was the last step, so its result is dropped.
        if (!next.contains(QStringLiteral("cf_items"))) return;
        receiver = kit::objectOf(result);
        // A result that holds no object has nothing to call the next step on, and the chain ends
        // without a warning.
        if (!receiver) return;
        level = next;
    }
}

void LCQuorvelConfig::showDisclaimer(bool always)
{
    // One key serves twice: for the text in the configuration and for the stored agreement in the
    // defaults.
    const QString key = QStringLiteral("disclaimerInfo");
    const QString text = m_config.getConfig(key, fnd::Value()).toString();
    // Without a text nothing is shown, even when the caller asked for it always.
    if (text.isEmpty()) return;
    if (!always && m_defaults.boolValue(key)) return;
    LCInterfaceTool::sharedInstance().showAlert(
        nullptr, QStringLiteral("免责声明"), text, QStringLiteral("不同意"),
        QStringLiteral("知晓并同意"),
        [this, key](kit::AlertAction *) {
            // Refusing brings the disclaimer straight back.
            openQuorvelConfigOutSide(fnd::Dict{{QStringLiteral("cf_opentype"), 120}}, nullptr);
            // As long as the stored flag is false, type 121 goes on showing the text.
            m_defaults.set(key, false);
        },
        [this, key](kit::AlertAction *) { m_defaults.set(key, true); });
}

void LCQuorvelConfig::share(const fnd::Dict &item)
{
    LCInterfaceTool &tool = LCInterfaceTool::sharedInstance();
    const QString icon = item.value(QStringLiteral("cf_icon")).toString();
    QImage image;
    // Without an icon name the image stays null and is shared that way.
    if (!icon.isEmpty()) image = tool.loadBundleImage(icon, false, QSizeF(-1, -1), false);
    const fnd::Value title = item.value(QStringLiteral("cf_titlegotoview"));
    const fnd::Value detail = item.value(QStringLiteral("cf_titlesub"));
    const fnd::Value url = item.value(QStringLiteral("cf_targeturl"));
    // A missing field is handed on as a null string, so absent texts reach the share call in one
    // uniform form.
    LCShareManager::sharedInstance().shareWithTitle(title.isNil() ? QString() : title.toString(),
                                                    detail.isNil() ? QString() : detail.toString(),
                                                    image, url.isNil() ? QString() : url.toString(),
                                                    {});
}
