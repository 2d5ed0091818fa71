/*
 * Turns a title, a picture and an address into share items and presents the system sheet with them
 * on the top controller. On a pad the sheet is first given an anchor, since a pop-over has to
 * point at something. When the sheet reports back, a finished share is counted and confirmed, a
 * failed one gets a notice, and then the caller's completion runs.
 */
#include "ui/analytics/LCShareManager.h"

#include "core/user/LCUserActionManager.h"
#include "core/device/LCDeviceInfoManager.h"
#include "platform/kit/alerts/popover.h"
#include "platform/kit/application/pickers.h"
#include "platform/kit/navigation/view_controller.h"
#include "platform/kit/views/image.h"
#include "ui/toolbox/LCInterfaceTool.h"

#include <QDir>
#include <QUrl>

LCShareManager &LCShareManager::sharedInstance()
{
    static LCShareManager manager;
    return manager;
}

fnd::Array LCShareManager::shareItems(const QString &title, const QImage &image, const QString &url)
{
    fnd::Array items;
    // Null decides, not empty: an empty but non-null title still becomes an item.
    if (!title.isNull()) items.append(title);
    if (!image.isNull()) items.append(kit::imageValue(image));
    if (!url.isNull()) {
        if (url.startsWith(QLatin1Char('/'))) {
            items.append(QUrl::fromLocalFile(url).toString());
        } else {
            const QUrl link(url, QUrl::StrictMode);
            if (link.isValid() && !link.isEmpty()) items.append(link.toString());
        }
    }
    return items;
}

void LCShareManager::shareBySystemWithTitle(const QString &title, const QString &,
                                            const QImage &image, const QString &url,
                                            const ShareSource &sourceView,
                                            std::function<void()> completion)
{
    const fnd::Array items = shareItems(title, image, url);
    // Leaving here, or below for want of a top controller, does not run the completion, as no
    // sheet was shown.
    if (items.isEmpty()) return;
    kit::ViewController *top = LCInterfaceTool::sharedInstance().topViewController();
    if (!top) return;
    auto *sheet = new kit::ActivityViewController(items);
    if (LCDeviceInfoManager::sharedInstance().isPad()) {
        sheet->setModalPresentationStyle(kit::ModalPresentationStyle::Popover);
        kit::PopoverPresentationController *pop = sheet->popoverPresentationController();
        // The pointer is tested as well as the type, so a source holding null falls through to the
        // anchor in the middle of the screen.
        if (auto *const *item = std::get_if<kit::BarButtonItem *>(&sourceView); item && *item) {
            pop->barButtonItem = *item;
        } else if (auto *const *view = std::get_if<kit::View *>(&sourceView); view && *view) {
            pop->sourceView = *view;
            // The rectangle is in the view's own coordinates, so it starts at 0,0 and covers the
            // whole view.
            pop->sourceRect = QRectF(QPointF(0, 0), (*view)->frame().size());
        } else {
            kit::View *host = top->view();
            const QSizeF size = host->frame().size();
            pop->sourceView = host;
            // A 20 by 20 square around the centre: in a view of 800 by 600 it starts at 390,290.
            pop->sourceRect = QRectF(size.width() / 2 - 10, size.height() / 2 - 10, 20, 20);
        }
        pop->permittedArrowDirections = kit::ArrowAny;
    }
    // The sheet closes itself before it reports the outcome. The outcome stays long enough
    // to be read, a copy's saying it was copied, a save's with the folder it went to.
    sheet->completion = [this, completion = std::move(completion)](
                            const QString &activity, bool done, const QString &folder) {
        const bool saved = activity == QLatin1String(kit::ActivityViewController::kSaveToFolder);
        const bool copied = activity == QLatin1String(kit::ActivityViewController::kCopy);
        if (done) {
            setShareSuccess();
            // The second line stays empty except after a save, when it names the folder.
            LCInterfaceTool::sharedInstance().showHudCustomType(
                0, copied ? QStringLiteral("已拷贝") : QStringLiteral("分享成功"),
                saved ? QStringLiteral("已存储到 ") + QDir::toNativeSeparators(folder) : QString(),
                kOutcomeSeconds, nullptr);
        } else if (!activity.isEmpty()) {
            LCInterfaceTool::sharedInstance().showHudCustomType(
                1, saved ? QStringLiteral("存储失败") : QStringLiteral("拷贝失败"),
                saved ? QStringLiteral("文件夹里已有同名文件，或文件夹不可写")
                      : QStringLiteral("无法读取要拷贝的文件"),
                kOutcomeSeconds, nullptr);
        }
        // Runs after success, failure and cancelling alike; it is empty when the call came through
        // shareWithTitle.
        if (completion) completion();
    };
    top->presentViewController(sheet, true);
}

void LCShareManager::shareWithTitle(const QString &title, const QString &detail,
                                    const QImage &image, const QString &url,
                                    const ShareSource &sourceView)
{
    // A detail alone passes this test but makes no item, so the call then ends at the empty item
    // list.
    if (title.isNull() && detail.isNull() && image.isNull() && url.isNull()) return;
    shareBySystemWithTitle(title, detail, image, url, sourceView, {});
}

void LCShareManager::setShareSuccess()
{
    LCUserActionManager &counters = LCUserActionManager::sharedInstance();
    // Setting the total adds one to this run's count as well.
    counters.setSharedCounterHis(counters.sharedCounterHis() + 1);
}
