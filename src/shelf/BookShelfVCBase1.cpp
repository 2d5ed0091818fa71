/*
 * Runs the outer layer of the bookshelf screen: its navigation bar, its drawers, the edit and
 * style triggers, and the reopening of the last book. Loading the view hooks up the long press and
 * two notifications, which call virtual methods that do nothing here or are overridden in the
 * layer below. The bar is built when the screen appears, not when it loads, because it must wait
 * until the configuration has stopped synchronizing. Work that runs late, on a timer or a button
 * tap, holds the screen or control through a QPointer and does nothing once that is gone.
 */
#include "shelf/BookShelfVCBase.h"

#include "ui/actions/LCQuorvelConfig.h"
#include "core/config/LCLocalConfigBase.h"
#include "core/device/LCDeviceInfoManager.h"
#include "ui/routing/LCControllerManager.h"
#include "core/settings/LCSettingManager.h"
#include "engine/search/BookSourceManager.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"
#include "platform/kit/application/device_profile.h"
#include "platform/kit/navigation/drawer.h"
#include "platform/kit/controls/gesture.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/navigation/registry.h"
#include "platform/kit/controls/value_controls.h"
#include "shelf/LeftViewController.h"
#include "shelf/ShelfServices.h"
#include "storage/shelf/BookShelfManager.h"
#include "ui/bases/AppHost.h"
#include "ui/bases/UiServices.h"

#include <QPointer>

#include <algorithm>

const QString BookShelfVCBase1::kChangeStyle = QStringLiteral("dNotifyName_BookShelf_ChangeStyle");
const QString BookShelfVCBase1::kChangeEditStatus =
    QStringLiteral("dNotifyName_BookShelf_ChangeEditStatus");

namespace {

// Asked afresh at each use, so a synchronization that ends between two appearances is noticed at
// the next one.
bool inSynchronize()
{
    return ui::UiServices::current().config->inSynchronize();
}

} // namespace

void BookShelfVCBase1::viewDidLoad()
{
    LCMJRefreshScrollConBase::viewDidLoad();
    auto *press = new kit::LongPressGestureRecognizer([this](kit::GestureRecognizer *g) {
        // One toggle per press: only the gesture's start counts.
        if (g->state() == kit::GestureRecognizer::Began) onChangeEditStatus();
    });
    view()->addGestureRecognizer(press);
    fnd::NotificationCenter &center = fnd::NotificationCenter::defaultCenter();
    // Both handlers go through virtual calls, so a subclass reacts by overriding the method and
    // need not register again. m_observers is a member, so the observer object lasts exactly as
    // long as the screen.
    center.addObserver(kChangeStyle, &m_observers,
                       [this](const fnd::Notification &) { onChangeStyleEvent(); });
    center.addObserver(kChangeEditStatus, &m_observers,
                       [this](const fnd::Notification &) { onChangeEditStatus(); });
    // While the configuration is synchronizing, the source list is pushed over the shelf at once,
    // without animation. If the list was created but there is no navigation controller to take it,
    // it is deleted here; deleting nullptr when creation failed does nothing.
    if (inSynchronize()) {
        if (kit::ViewController *list =
                kit::Registry::shared().create(QStringLiteral("ConfigSourceModelListCon"));
            list && navigationController())
            navigationController()->pushViewController(list, false);
        else
            delete list;
    }
}

void BookShelfVCBase1::viewWillAppear(bool animated)
{
    LCMJRefreshScrollConBase::viewWillAppear(animated);
    // An empty left side stands for "bar not built yet", so later appearances keep the same
    // buttons and segment. Setting a left button anywhere earlier would stop the bar from being
    // built at all.
    if (!inSynchronize() && navigationItem()->leftBarButtonItems().empty()) buildNavigationBar();
}

void BookShelfVCBase1::buildNavigationBar()
{
    QPointer<BookShelfVCBase1> self(this);
    auto *add =
        kit::BarButtonItem::withSystemItem(kit::SystemItem::Add, [self](kit::BarButtonItem *) {
            if (self) self->onRightBtnEvent();
        });
    auto *search =
        kit::BarButtonItem::withSystemItem(kit::SystemItem::Search, [self](kit::BarButtonItem *) {
            if (self) self->onSearchEvent();
        });
    setRightBarButtons(BarItems{add, search});
    navigationItem()->setLeftBarButtonItem(
        kit::BarButtonItem::withSystemItem(kit::SystemItem::Organize, [self](kit::BarButtonItem *) {
            if (self) self->onLeftBtnEvent();
        }));
    m_segment = new kit::SegmentedControl({QStringLiteral("书架"), QStringLiteral("发现")});
    m_segment->setFrame(QRectF(0, 0, 120, 30));
    // Index 0 is the shelf itself. onSegmentChange puts the selection back here after each change.
    m_segment->setSelectedSegmentIndex(0);
    m_segment->addTarget(kit::ValueChanged, [self](kit::Control *) {
        if (self) self->onSegmentChange();
    });
    navigationItem()->setTitleView(m_segment);
}

void BookShelfVCBase1::viewDidAppear(bool animated)
{
    LCMJRefreshScrollConBase::viewDidAppear(animated);
    const ShelfServices &s = ShelfServices::current();
    if (s.search) s.search->stopSearch();
    if (ui::AppHost *host = ui::UiServices::current().host) host->showAudioMiniBar(true);
    // Pooled search and detail screens are trimmed whenever the shelf shows.
    kit::Registry &registry = kit::Registry::shared();
    for (const QString &name :
         {QStringLiteral("BookSearchController"), QStringLiteral("BookDetailController")}) {
        // The classes are reached by name through the registry, and one that does not offer
        // reuseClear is passed over.
        if (registry.isClassCallable(name, QStringLiteral("reuseClear")))
            registry.invokeClassMethod(name, QStringLiteral("reuseClear"), fnd::Array{false});
    }
    // From here on it is about reopening the last book, which happens only at the first showing
    // and only with the autoRead setting on. Returning to the shelf later never opens a book by
    // itself.
    if (!firstShow() || !ui::UiServices::current().settings->boolForKey(QStringLiteral("autoRead")))
        return;
    const QString key = s.defaults->value(QStringLiteral("lrBookKey")).toString();
    if (key.isEmpty() || s.shelf->getBookByBookKey(key).isNil()) return;
    // Only the key is carried across the 0.3 seconds. The book is looked up again when the timer
    // fires, so one deleted in the meantime is not opened, and neither is anything if the screen
    // or the host has gone.
    fnd::dispatch::after(0.3, fnd::dispatch::Queue::Main,
                         [self = QPointer<BookShelfVCBase1>(this), key] {
                             const ShelfServices &s = ShelfServices::current();
                             ui::AppHost *host = ui::UiServices::current().host;
                             if (!self || !host) return;
                             const fnd::Value book = s.shelf->getBookByBookKey(key);
                             if (book.isDict())
                                 host->openReader(book.dict(), QString(), fnd::Value());
                         });
}

void BookShelfVCBase1::onSegmentChange()
{
    const ui::UiServices &services = ui::UiServices::current();
    const fnd::Value fallback =
        fnd::Dict{{"cf_controller_class", "BookWorldHomeCon"},
                  {"cf_controller_param", fnd::Dict{{"modalTransitionStyle", 1}}}};
    // The configuration may replace the destination; without an entry the fallback opens
    // BookWorldHomeCon. A result of nothing means no action, yet the segment still springs back
    // below.
    const fnd::Value item =
        services.config->getConfig(QStringLiteral("bookshelf_segmentEvent"), fallback);
    if (!item.isNothing()) services.actions->openQuorvelConfigOutSide(item, this);
    // The second segment acts as a button, not a page. Half a second later the selection returns
    // to 0, so the shelf is marked as current when the user comes back to it.
    fnd::dispatch::after(0.5, fnd::dispatch::Queue::Main,
                         [segment = QPointer<kit::SegmentedControl>(m_segment)] {
                             if (segment) segment->setSelectedSegmentIndex(0);
                         });
}

void BookShelfVCBase1::showDrawer(const QString &className, bool left)
{
    kit::ViewController *drawer = LCControllerManager::sharedInstance().get(className, {});
    if (!drawer) {
        LCControllerManager::showNotSupported();
        return;
    }
    // A phone's drawer leaves a strip of the shelf beside it; in a window wider than the
    // phone it keeps that width rather than stretching across the window.
    const double phoneWidth = kit::DeviceProfile::current().size.width();
    kit::DrawerConfig config;
    config.side = left ? kit::DrawerSide::Left : kit::DrawerSide::Right;
    // On a phone 390 wide the left drawer is 390 - 90 = 300 and the right one 390 - 61 = 329. A
    // pad uses 300 for both.
    config.width = ui::UiServices::current().device->isPad() ? 300 : phoneWidth - (left ? 90 : 61);
    config.dimAlpha = 0.02;
    kit::presentDrawer(this, drawer, config, true);
}

void BookShelfVCBase1::onLeftBtnEvent()
{
    showDrawer(QStringLiteral("LeftViewController"), true);
    // The drawer slides over the shelf, which does not disappear: it hears of the close.
    if (LeftViewController *left = LeftViewController::create()) {
        // Qt::UniqueConnection keeps repeated openings of the same drawer object from stacking
        // connections, so one close leads to one reload of the shelf.
        QObject::connect(left, &LeftViewController::drawerClosed, this,
                         &BookShelfVCBase1::leftDrawerClosed, Qt::UniqueConnection);
    }
}

void BookShelfVCBase1::onRightBtnEvent()
{
    showDrawer(QStringLiteral("RightViewController"), false);
}

void BookShelfVCBase1::onSearchEvent()
{
    LCControllerManager::sharedInstance().showParamsParent(QStringLiteral("BookSearchController"),
                                                           {}, this);
}
