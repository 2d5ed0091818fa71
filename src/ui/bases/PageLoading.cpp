/*
 * Runs the cycle of a paged list: a header or footer action starts a delayed load, and the screen
 * answers with successLoad() or failLoad(), which end the animations. The hooks tie this to the
 * screen: they supply the view that carries header and footer, the two page loads and the
 * overridable actions. The carrier is asked for anew in each operation, and without one the
 * controls are left alone.
 */
#include "ui/bases/PageLoading.h"

#include "core/device/LCDeviceInfoManager.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "platform/foundation/dispatch.h"
#include "platform/kit/lists/collection_view.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/lists/refresh_control.h"
#include "platform/kit/lists/table_view.h"
#include "ui/bases/UiServices.h"

namespace ui {

namespace {

constexpr double kDefaultDelay = 0.5;
constexpr float kFailureHudSeconds = 0.8f;

} // namespace

void PageLoading::schedule(std::function<void()> load)
{
    // Zero or a negative delay means the default of 0.5 s.
    const double delay = mjRefreshDelayTime > 0 ? double(mjRefreshDelayTime) : kDefaultDelay;
    QPointer<kit::ViewController> screen = m_screen;
    if (mjRefreshUseGlobalQueueAfterDelay) {
        fnd::dispatch::after(delay, fnd::dispatch::Queue::Global, [screen, load] {
            if (screen) load();
        });
        return;
    }
    // The load reaches the screen through a plain pointer, so the guarded pointer drops a load
    // whose screen was destroyed during the delay.
    fnd::dispatch::after(delay, fnd::dispatch::Queue::Main, [screen, load] {
        if (screen) load();
    });
}

void PageLoading::onLoadFirstPageNoDelay()
{
    schedule(m_hooks.loadFirstPage);
}

void PageLoading::onLoadMorePageNoDelay()
{
    schedule(m_hooks.loadMorePage);
}

void PageLoading::createRefreshControl()
{
    kit::ScrollView *carrier = m_hooks.carrier();
    if (!carrier) return;
    // A header already installed is kept and only shown again, so repeated calls don't replace it.
    if (kit::RefreshHeader *header = carrier->refreshHeader()) {
        if (header->hidden()) header->setHidden(false);
        return;
    }
    auto *header = new kit::RefreshHeader([this] {
        // In a RefreshScreen the hook calls the virtual refreshControl_onLoadFirstPageNoDelay(),
        // whose default comes back to onLoadFirstPageNoDelay() here.
        if (m_hooks.firstPageAction)
            m_hooks.firstPageAction();
        else
            onLoadFirstPageNoDelay();
    });
    // The flag is read only when the header is made, so set it before createRefreshControl().
    header->setLastUpdatedTimeHidden(!useLastUpdatedTimeLabel);
    carrier->setRefreshHeader(header);
}

void PageLoading::createLoadMoreControl()
{
    kit::ScrollView *carrier = m_hooks.carrier();
    if (forbidLoadMoreControl || !carrier) return;
    if (kit::RefreshAutoFooter *footer = carrier->refreshFooter()) {
        if (footer->hidden()) footer->setHidden(false);
        return;
    }
    carrier->setRefreshFooter(new kit::RefreshAutoFooter([this] {
        if (m_hooks.morePageAction)
            m_hooks.morePageAction();
        else
            onLoadMorePageNoDelay();
    }));
}

void PageLoading::manualLoadMoreData()
{
    kit::ScrollView *carrier = m_hooks.carrier();
    if (kit::RefreshAutoFooter *footer = carrier ? carrier->refreshFooter() : nullptr;
        footer && !footer->isRefreshing())
        footer->beginRefreshing();
}

// Does nothing unless createRefreshControl() has installed a header, or while that header is
// already refreshing.
void PageLoading::manualRefreshData()
{
    kit::ScrollView *carrier = m_hooks.carrier();
    if (kit::RefreshHeader *header = carrier ? carrier->refreshHeader() : nullptr;
        header && !header->isRefreshing())
        header->beginRefreshing();
}

void PageLoading::manualEndRefresh()
{
    kit::ScrollView *carrier = m_hooks.carrier();
    if (!carrier) return;
    if (kit::RefreshHeader *header = carrier->refreshHeader(); header && header->isRefreshing())
        header->endRefreshing();
    if (kit::RefreshAutoFooter *footer = carrier->refreshFooter(); footer && footer->isRefreshing())
        footer->endRefreshing();
}

void PageLoading::successLoad(bool reload, bool more)
{
    // The running animations end first, so the footer has left its refreshing state before it is
    // set to idle or "no more data".
    manualEndRefresh();
    kit::ScrollView *carrier = m_hooks.carrier();
    if (!carrier) return;
    // The footer is first made when a result promises more pages; a single-page list never gets
    // one from here. A footer left at "no more data" by an earlier load is reset, so it can load
    // again.
    if (more) {
        createLoadMoreControl();
        if (kit::RefreshAutoFooter *footer = carrier->refreshFooter();
            footer && footer->state() == kit::RefreshState::NoMoreData)
            footer->resetNoMoreData();
    } else if (kit::RefreshAutoFooter *footer = carrier->refreshFooter();
               footer && footer->state() != kit::RefreshState::NoMoreData) {
        footer->endRefreshingWithNoMoreData();
    }
    if (reload) {
        // A plain scroll view matches neither cast, so reload has no effect on it.
        if (auto *table = dynamic_cast<kit::TableView *>(carrier))
            table->reloadData();
        else if (auto *collection = dynamic_cast<kit::CollectionView *>(carrier))
            collection->reloadData();
    }
}

void PageLoading::failLoad()
{
    const bool online = UiServices::current().device->networkEnable();
    LCInterfaceTool &tool = LCInterfaceTool::sharedInstance();
    kit::View *host = nullptr;
    // The message goes on the navigation controller's view if there is one, else on the top
    // controller's; with neither, host stays null.
    if (m_screen && m_screen->navigationController())
        host = m_screen->navigationController()->view();
    else if (kit::ViewController *top = tool.topViewController())
        host = top->view();
    tool.showHudTextDelayView(online ? QStringLiteral("加载失败") : QStringLiteral("无网络连接"),
                              kFailureHudSeconds, host);
    // Only the animations end: a "no more data" footer keeps that state after a failure.
    manualEndRefresh();
}

} // namespace ui
