/*
 * Presents alerts and action sheets, the photo pickers and the in-app store page. The shorter
 * showAlert overloads fill in defaults and lead to the longest one, which builds the alert, adds
 * its buttons and presents it on the given controller or, failing that, the visible one. The two
 * picker shortcuts lead to openPhotosAlbumOrCamera in the same way. The store page is loaded first
 * and presented from the load's callback; m_bOpeningInnerAppStore is held in between so that a
 * second request starts no second load.
 */
#include "ui/toolbox/LCInterfaceTool.h"

#include "core/device/LCDeviceInfoManager.h"
#include "ui/toolbox/LCAdaptionControl_AlertAction.h"
#include "platform/image/image_manager.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/application/application.h"
#include "platform/kit/alerts/hud.h"
#include "platform/kit/application/pickers.h"
#include "platform/kit/alerts/popover.h"
#include "platform/kit/application/store_page.h"

namespace {

// Chooses what the sheet's pop-over points at: a bar button item, else a view, else a spot on the
// host controller. A null pointer inside the variant counts as no source and falls through to the
// host.
void anchorPopover(kit::AlertController *alert, const LCInterfaceTool::AlertSource &source,
                   kit::ViewController *parent, kit::ViewController *top)
{
    kit::PopoverPresentationController *pop = alert->popoverPresentationController();
    if (!pop) return;
    if (auto *const *item = std::get_if<kit::BarButtonItem *>(&source); item && *item) {
        pop->barButtonItem = *item;
    } else if (auto *const *view = std::get_if<kit::View *>(&source); view && *view) {
        pop->sourceView = *view;
        pop->sourceRect = (*view)->bounds();
    } else {
        kit::ViewController *host = parent ? parent : top;
        if (!host) return;
        const QPointF c = host->view()->bounds().center();
        pop->sourceView = host->view();
        // A 20 by 20 target, centred across the host and a little above its middle. For bounds of
        // 768 x 1024 the centre is (384, 512), so the target starts at (374, 412).
        pop->sourceRect = QRectF(c.x() - 10, c.y() - 100, 20, 20);
        pop->permittedArrowDirections = kit::ArrowAny;
    }
}

} // namespace

// The ok buttons share one handler, which reads nParam1 from the action it receives. The cancel
// button is a plain kit::AlertAction with no such index, so its handler must not cast to the
// derived class.
void LCInterfaceTool::showAlert(kit::ViewController *parent, int style,
                                const AlertSource &sourceView, const QString &title,
                                const QString &content, const QString &cancelTitle,
                                const QStringList &okTitles, const std::vector<int> &okTitleStyles,
                                AlertHandler cancelButtonhandler, AlertHandler okButtonhandler)
{
    kit::ViewController *presenter = parent ? parent : topViewController();
    // Leaving before the alert is allocated means there is nothing to free here.
    if (!presenter) return;
    auto *alert = new kit::AlertController(title, content,
                                           style == 0 ? kit::AlertController::ActionSheet
                                                      : kit::AlertController::Alert);
    // Null, not empty, means no cancel button: an empty but non-null title still adds one.
    if (!cancelTitle.isNull())
        alert->addAction(
            new kit::AlertAction(cancelTitle, kit::AlertAction::Cancel, cancelButtonhandler));
    // Styles count only when there is exactly one for each title. Three titles with two styles all
    // get style 0, and the overload below relies on this when it passes an empty list.
    const bool useStyles = okTitleStyles.size() == size_t(okTitles.size());
    for (qsizetype i = 0; i < okTitles.size(); ++i) {
        auto *action = LCAdaptionControl_AlertAction::actionWithTitle(
            okTitles[i], useStyles ? okTitleStyles[size_t(i)] : 0, okButtonhandler);
        // Indexes start at 0 in the order of okTitles, so for the titles A and B a tap on B
        // reports 1.
        action->setNParam1(i);
        alert->addAction(action);
    }
    if (style == 0) anchorPopover(alert, sourceView, parent, topViewController());
    if (presenter->overrideUserInterfaceStyle() != 0) alert->setOverrideUserInterfaceStyle(2);
    presenter->presentViewController(alert, true);
    if (!alert->presentingViewController()) delete alert; // the presenter could not show it
}

void LCInterfaceTool::showAlert(kit::ViewController *parent, int style,
                                const AlertSource &sourceView, const QString &title,
                                const QString &content, const QString &cancelTitle,
                                const QStringList &okTitles, AlertHandler cancelButtonhandler,
                                AlertHandler okButtonhandler)
{
    showAlert(parent, style, sourceView, title, content, cancelTitle, okTitles, {},
              std::move(cancelButtonhandler), std::move(okButtonhandler));
}

void LCInterfaceTool::showAlert(kit::ViewController *parent, const QString &title,
                                const QString &content, const QString &cancelTitle,
                                const QString &okTitle, AlertHandler cancelButtonhandler,
                                AlertHandler okButtonhandler)
{
    // A null okTitle becomes an empty list, so the alert has no ok button at all; passing the null
    // string on would add a button without a text.
    const QStringList titles = okTitle.isNull() ? QStringList() : QStringList{okTitle};
    showAlert(parent, 1, {}, title, content, cancelTitle, titles, std::move(cancelButtonhandler),
              std::move(okButtonhandler));
}

void LCInterfaceTool::showAlert(const QString &title, const QString &content)
{
    // The single button goes in as the cancel title, and the null okTitle adds no second one. Both
    // handlers are empty, so the choice is not reported to the caller.
    showAlert(nullptr, title, content, QStringLiteral("确定"), QString(), {}, {});
}

void LCInterfaceTool::showAlert(const QString &title, const QString &content, const QString &url)
{
    // Strict mode rejects malformed text instead of repairing it. The scheme is tested as well,
    // because text such as page/1 parses as a valid relative address but names nothing that could
    // be opened; it gets the plain alert.
    const QUrl address(url, QUrl::StrictMode);
    if (url.isNull() || !address.isValid() || address.scheme().isEmpty()) {
        showAlert(title, content);
        return;
    }
    // The parsed address is captured by value, since the handler runs after this call has
    // returned.
    showAlert(nullptr, title, content, QStringLiteral("取消"), QStringLiteral("确定"), {},
              [address](kit::AlertAction *) { kit::Application::shared().openURL(address); });
}

void LCInterfaceTool::openPhotosAlbumOrCamera(kit::ImagePickerDelegate *delegate, qint64 type,
                                              kit::ViewController *parent)
{
    if (!parent) parent = topViewController();
    if (!parent) return;
    // Tested before a picker is created. An unavailable source ends in a short text on the
    // parent's view, and the delegate hears nothing.
    if (!kit::ImagePickerController::isSourceTypeAvailable(type)) {
        showHudText(type == 0 ? QStringLiteral("请在设置中打开访问相册权限")
                              : QStringLiteral("请在设置中打开访问相机权限"),
                    parent->view());
        return;
    }
    auto *picker = new kit::ImagePickerController(type);
    picker->delegate = delegate;
    parent->presentViewController(picker, true);
}

void LCInterfaceTool::openPhotosAlbum(kit::ImagePickerDelegate *delegate,
                                      kit::ViewController *parent)
{
    openPhotosAlbumOrCamera(delegate, 0, parent);
}

void LCInterfaceTool::openPhotosCamera(kit::ImagePickerDelegate *delegate,
                                       kit::ViewController *parent)
{
    openPhotosAlbumOrCamera(delegate, 1, parent);
}

void LCInterfaceTool::openInnerAppStoreWithAppId(const QString &appId, kit::View *waitView)
{
    // Ids of fewer than two characters, null and empty ones included, are dropped without a
    // message.
    if (appId.size() < 2) return;
    if (!LCDeviceInfoManager::sharedInstance().networkEnable()) {
        showHudTextDelayView(QStringLiteral("无网络连接"), 1.0f, waitView);
        return;
    }
    // No localisation table carries "Loading...", so its text is empty.
    QPointer<kit::Hud> ring =
        showHudAnnular(QStringLiteral(""), QString(), 5.0f, waitView, false, true);
    // The ring is already up at this point, so a request made during a load still shows progress
    // but starts no load of its own. Its ring then goes away through its own timed steps.
    if (m_bOpeningInnerAppStore) return;
    m_bOpeningInnerAppStore = true;
    auto *store = new kit::StoreProductViewController;
    // Capturing this holds because sharedInstance() creates the toolbox once and does not delete
    // it.
    store->didFinish = [this](kit::StoreProductViewController *vc) {
        productViewControllerDidFinish(vc);
    };
    // The callback may come after the page is gone, so it tests this guard instead of holding the
    // bare pointer.
    QPointer<kit::StoreProductViewController> guard(store);
    store->loadProduct(appId, [this, ring, guard](bool ok, const QString &) {
        // Cleared before any of the exits below; otherwise a failed load would block later
        // requests.
        m_bOpeningInnerAppStore = false;
        if (ring) ring->hide(false);
        if (!guard) return;
        // A failed load and a missing controller are treated alike: the page was not presented, so
        // it is deleted here.
        kit::ViewController *top = ok ? topViewController() : nullptr;
        if (!top) {
            delete guard.data();
            return;
        }
        // Set once a page is about to be presented, so failed loads do not count.
        m_bHasOpenInnerAppStore_Before = true;
        top->presentViewController(guard, true);
    });
}

// Runs when the store page reports that it is finished. A null store just clears the flag.
void LCInterfaceTool::productViewControllerDidFinish(kit::ViewController *store)
{
    m_bOpeningInnerAppStore = false;
    if (store) store->dismissViewController(true);
}

QImage LCInterfaceTool::getNetImageFromCache(const QString &url)
{
    if (url.isNull()) return {};
    image::ImageManager &manager = image::ImageManager::shared();
    // The lookup uses the manager's own key for the address, not the raw text. Reading and
    // decoding both happen on the calling thread.
    return image::ImageManager::decode(manager.cache().diskData(manager.cacheKeyForURL(url)));
}
