#include "ui/bases/BackBarButton.h"

#include "core/toolbox/LCCommonTool.h"
#include "platform/kit/navigation_bar.h"

namespace ui {

kit::BarButtonItem *backBarButton(std::function<void()> action)
{
    auto run = [action = std::move(action)](kit::BarButtonItem *) { action(); };
    const QImage image = LCCommonTool::sharedInstance().loadBundleImage(
        QStringLiteral("LCR_back"), false, QSizeF(-1, -1), true);
    if (!image.isNull())
        return kit::BarButtonItem::withImage(image, kit::BarButtonItem::Plain, run);
    return kit::BarButtonItem::withTitle(QStringLiteral("返回"), kit::BarButtonItem::Plain, run);
}

} // namespace ui
