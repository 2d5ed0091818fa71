/*
 * Forwards the engine's loading, tip, notice and alert requests to LCInterfaceTool, and hands a
 * loading HUD back as an opaque object that hideLoading() unwraps again.
 */
#include "ui/toolbox/InterfaceToolHud.h"

#include "ui/toolbox/LCInterfaceTool.h"
#include "platform/kit/alerts/hud.h"
#include "platform/kit/application/window.h"

#include <QPointer>

namespace {

// A HUD as a value; the HUD may be gone (its host closed) by the time it is hidden.
class HudHandle final : public fnd::Object
{
public:
    explicit HudHandle(kit::Hud *hud) : hud(hud) {}
    QString typeName() const override { return QStringLiteral("kit::Hud"); }
    QPointer<kit::Hud> hud;
};

} // namespace

fnd::ObjectPtr InterfaceToolHud::showLoading(const QString &title, bool dimBackground)
{
    LCInterfaceTool &tool = LCInterfaceTool::sharedInstance();
    kit::Hud *hud = tool.showHud(title, 0, tool.keyWindow());
    // An empty pointer is a valid answer: hideLoading() casts it to null and does nothing.
    if (!hud) return {};
    if (dimBackground) {
        // 0.1 * 255 is 25.5, which qRound() takes to 26, so the dimming is black at alpha 26 of
        // 255.
        hud->setBackgroundColor(QColor(0, 0, 0, qRound(0.1 * 255)));
        hud->setUserInteractionEnabled(true);
    }
    return std::make_shared<HudHandle>(hud);
}

void InterfaceToolHud::hideLoading(const fnd::ObjectPtr &indicator)
{
    // An indicator of another type, or one whose HUD has already been destroyed, is ignored.
    auto handle = std::dynamic_pointer_cast<HudHandle>(indicator);
    if (handle && handle->hud) handle->hud->hide(false);
}

void InterfaceToolHud::showTip(const QString &title, const QString &detail)
{
    LCInterfaceTool::sharedInstance().showHudCustomType(
        1, title, detail.isEmpty() ? QString() : detail, 1.0f, nullptr);
}

void InterfaceToolHud::showNotice(const QString &title, const QString &detail)
{
    LCInterfaceTool::sharedInstance().showHudTextDetailView(title, detail, nullptr);
}

void InterfaceToolHud::showAlert(const QString &title, const QString &message)
{
    LCInterfaceTool::sharedInstance().showAlert(title, message);
}
