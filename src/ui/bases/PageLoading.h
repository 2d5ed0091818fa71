#pragma once
// The page-loading protocol of list screens, shared by the three pull-to-refresh bases: a
// pull-down header that loads the first page, an automatic footer that loads the next,
// loads started after a delay (0.5 s unless the screen says otherwise) on the main or the
// global queue, manual start and end, and one result call that ends the animations, sets
// the footer idle or "no more data" and reloads the list. A failed load shows "加载失败",
// or "无网络连接" without network, for 0.8 s.
//
// Main thread only, except the delayed load when useGlobalQueue is set: the screen's page
// load then runs on the global queue and hands its results back to the main thread.

#include <QPointer>

#include <functional>

class QObject;
namespace kit {
class ScrollView;
class ViewController;
} // namespace kit

namespace ui {

class PageLoading
{
public:
    struct Hooks
    {
        std::function<kit::ScrollView *()> carrier;
        std::function<void()> loadFirstPage;
        std::function<void()> loadMorePage;
        // The header's and the footer's actions (a screen may override them); empty: the
        // delayed loads below.
        std::function<void()> firstPageAction;
        std::function<void()> morePageAction;
    };
    PageLoading(kit::ViewController *screen, Hooks hooks)
        : m_screen(screen), m_hooks(std::move(hooks))
    {
    }

    float mjRefreshDelayTime = 0;
    bool mjRefreshUseGlobalQueueAfterDelay = false;
    bool useLastUpdatedTimeLabel = false;
    bool forbidLoadMoreControl = false;

    void onLoadFirstPageNoDelay();
    void onLoadMorePageNoDelay();
    void createRefreshControl();
    void createLoadMoreControl();
    void manualLoadMoreData();
    void manualRefreshData();
    void manualEndRefresh();
    void successLoad(bool reload, bool more);
    void failLoad();

private:
    void schedule(std::function<void()> load);

    QPointer<kit::ViewController> m_screen;
    Hooks m_hooks;
};

// The protocol's operations on a screen base; the twins derive from this template over
// their host and name the view that carries header and footer.
template <class Host> class RefreshScreen : public Host
{
public:
    using Host::Host;

    // The view that carries header and footer.
    virtual kit::ScrollView *refreshControl_scrollView() = 0;
    // The page loads; the defaults report an empty success.
    virtual void refreshControl_onLoadFirstPage()
    {
        refreshControlResult_successLoad_reload(false, false);
    }
    virtual void refreshControl_onLoadMorePage()
    {
        refreshControlResult_successLoad_reload(false, false);
    }
    virtual void refreshControl_onLoadFirstPageNoDelay() { m_loading.onLoadFirstPageNoDelay(); }
    virtual void refreshControl_onLoadMorePageNoDelay() { m_loading.onLoadMorePageNoDelay(); }
    void refreshControl_createRefreshControl() { m_loading.createRefreshControl(); }
    void refreshControl_createLoadMoreControl() { m_loading.createLoadMoreControl(); }
    void refreshControl_manualLoadMoreData() { m_loading.manualLoadMoreData(); }
    virtual void refreshControl_manualRefreshData() { m_loading.manualRefreshData(); }
    void refreshControl_manualEndRefresh() { m_loading.manualEndRefresh(); }
    void refreshControlResult_successLoad_reload(bool reload, bool more)
    {
        m_loading.successLoad(reload, more);
    }
    void refreshControlResult_failLoad() { m_loading.failLoad(); }

    float mjRefreshDelayTime() const { return m_loading.mjRefreshDelayTime; }
    void setMjRefreshDelayTime(float v) { m_loading.mjRefreshDelayTime = v; }
    bool mjRefreshUseGlobalQueueAfterDelay() const
    {
        return m_loading.mjRefreshUseGlobalQueueAfterDelay;
    }
    void setMjRefreshUseGlobalQueueAfterDelay(bool v)
    {
        m_loading.mjRefreshUseGlobalQueueAfterDelay = v;
    }
    bool useLastUpdatedTimeLabel() const { return m_loading.useLastUpdatedTimeLabel; }
    void setUseLastUpdatedTimeLabel(bool v) { m_loading.useLastUpdatedTimeLabel = v; }
    bool forbidLoadMoreControl() const { return m_loading.forbidLoadMoreControl; }
    void setForbidLoadMoreControl(bool v) { m_loading.forbidLoadMoreControl = v; }

private:
    PageLoading m_loading{this,
                          {[this] { return refreshControl_scrollView(); },
                           [this] { refreshControl_onLoadFirstPage(); },
                           [this] { refreshControl_onLoadMorePage(); },
                           [this] { refreshControl_onLoadFirstPageNoDelay(); },
                           [this] { refreshControl_onLoadMorePageNoDelay(); }}};
};

} // namespace ui
