/*
 * Turns remote action items into bar items and buttons, and passes their taps back to the action
 * engine. Both factories ask the engine first and return nullptr on a refusal, so a caller has to
 * test the result. After a tap has run the item, the engine is asked again, and an item marked
 * with "cf_hideWhenDisble" that no longer applies has its bar item disabled or its button hidden.
 */
#include "ui/widgets/LCRmdBarItem.h"

#include "ui/actions/LCQuorvelConfig.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "platform/image/image_manager.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "ui/bases/UiServices.h"

#include <memory>

namespace {

// Both questions the engine must answer yes before a control is made.
bool accepted(const fnd::Value &info, QObject *target)
{
    // The dictionary test comes first, so the engine is never asked about a value of another type.
    return info.isDict() && LCQuorvelConfig::existQuorvelConfig(info, target) &&
           ui::UiServices::current().actions->canQuorvelConfig(info);
}

// Runs the item; true when it carries "cf_hideWhenDisble" and no longer applies.
bool runAndCheck(const fnd::Value &info, QObject *target)
{
    // The order matters: running the item can change whether it still applies, so the engine is
    // asked only afterwards. The value of "cf_hideWhenDisble" is not read; its presence is enough.
    LCQuorvelConfig *engine = ui::UiServices::current().actions;
    engine->openQuorvelConfigOutSide(info, target);
    return info.dict().contains(QStringLiteral("cf_hideWhenDisble")) &&
           !engine->canQuorvelConfig(info);
}

QImage bundleImage(const fnd::Value &name, const QSizeF &size)
{
    if (!name.isNonEmptyText()) return {};
    return LCInterfaceTool::sharedInstance().loadBundleImage(name.text(), false, size, false);
}

// The platform's system items run 0 to 24 (23 is unused); anything else is no system item.
std::optional<kit::SystemItem> systemItem(const fnd::Value &v)
{
    // 0 is a valid system item, so the type is tested before the number: an absent value must not
    // pass as item 0.
    if (!v.isNumber() && !v.isText()) return std::nullopt;
    const qint64 n = v.toInt();
    if (n < 0 || n > 24 || n == 23) return std::nullopt;
    return kit::SystemItem(n);
}

kit::BarButtonItem::Style itemStyle(const fnd::Value &v)
{
    // Out of range falls back to Plain: 2 is taken as it stands, 3 is not.
    const qint64 n = v.toInt();
    return n >= 0 && n <= 2 ? kit::BarButtonItem::Style(n) : kit::BarButtonItem::Plain;
}

} // namespace

kit::BarButtonItem *LCRmdBarItem::barItemWithRmdInfo(const fnd::Value &rmdInfo, QObject *rmdTarget)
{
    if (!accepted(rmdInfo, rmdTarget)) return nullptr;
    std::shared_ptr<LCRmdBarItem> state(new LCRmdBarItem(rmdInfo, rmdTarget));
    // The lambda's shared pointer keeps the state alive for as long as the action exists; nothing
    // else holds it after this function returns.
    auto action = [state](kit::BarButtonItem *item) { state->onBtnEvent(item); };
    // First match wins: a system item, then a bundled icon, then the title, with a placeholder
    // text so that the item is not blank.
    if (const auto system = systemItem(rmdInfo[QStringLiteral("UIBarButtonSystemItem")]))
        return kit::BarButtonItem::withSystemItem(*system, action);
    const auto style = itemStyle(rmdInfo[QStringLiteral("UIBarButtonItemStyle")]);
    const QImage icon = bundleImage(rmdInfo[QStringLiteral("cf_icon")], QSizeF(-1, -1));
    if (!icon.isNull()) return kit::BarButtonItem::withImage(icon, style, action);
    const fnd::Value title = rmdInfo[QStringLiteral("cf_title")];
    return kit::BarButtonItem::withTitle(
        title.isNonEmptyText() ? title.text() : QStringLiteral("标题"), style, action);
}

void LCRmdBarItem::onBtnEvent(kit::BarButtonItem *item)
{
    if (runAndCheck(m_rmdInfo, m_rmdTarget)) item->setEnabled(false);
}

LCRmdButton *LCRmdButton::buttonWithType(kit::Button::Type type, const QRectF &frame,
                                         const fnd::Value &rmdInfo, QObject *rmdTarget,
                                         bool addLocalTarget)
{
    if (!accepted(rmdInfo, rmdTarget)) return nullptr;
    auto *button = new LCRmdButton(type);
    button->m_rmdTarget = rmdTarget;
    button->m_rmdInfo = rmdInfo;
    button->setFrame(frame);
    const QImage icon = bundleImage(rmdInfo[QStringLiteral("cf_icon")], frame.size());
    const fnd::Value iconNet = rmdInfo[QStringLiteral("cf_iconnet")];
    // The network picture is used only when "cf_icon" is absent. A named icon that fails to load
    // does not fall back to it.
    if (!icon.isNull()) {
        button->setImage(icon);
    } else if (rmdInfo[QStringLiteral("cf_icon")].isNil() && iconNet.isNonEmptyText()) {
        // The picture may arrive after the button is gone; the guarded pointer then turns the
        // reply into nothing.
        QPointer<LCRmdButton> guard(button);
        // The configuration's own picture: no source's.
        image::ImageManager::shared().loadImage(
            iconNet.text(), QString(), 0, {},
            [guard](const QImage &image, const QString &, image::CacheType, const QString &) {
                if (guard && !image.isNull()) guard->setImage(image);
            });
    }
    const fnd::Value title = rmdInfo[QStringLiteral("cf_title")];
    // Unlike the bar item, a button without a title gets no placeholder, and it can carry both a
    // picture and a title.
    if (title.isText()) button->setTitle(title.text());
    if (addLocalTarget)
        button->addTarget(kit::TouchUpInside, [button](kit::Control *) { button->onBtnEvent(); });
    return button;
}

void LCRmdButton::onBtnEvent()
{
    if (runAndCheck(m_rmdInfo, m_rmdTarget)) setHidden(true);
}
