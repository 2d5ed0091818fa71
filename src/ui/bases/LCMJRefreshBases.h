#pragma once
// The pull-to-refresh bases: the page-loading protocol (ui::RefreshScreen) on the
// scroll-view screen, the plain table screen and the collection screen. A list screen installs the
// header (refreshControl_createRefreshControl), starts with refreshControl_manualRefreshData, loads
// pages in refreshControl_onLoadFirstPage / refreshControl_onLoadMorePage and reports each with
// refreshControlResult_successLoad_reload(reload, more) or refreshControlResult_failLoad().

#include "ui/bases/LCCollectionViewControllerBase.h"
#include "ui/bases/LCScrollViewControllerBase.h"
#include "ui/bases/LCTableViewControllerBase.h"
#include "ui/bases/PageLoading.h"

class LCMJRefreshScrollConBase : public ui::RefreshScreen<LCScrollViewControllerBase>
{
    Q_OBJECT

public:
    static LCMJRefreshScrollConBase *create()
    {
        return ui::createScreen<LCMJRefreshScrollConBase>();
    }
    kit::ScrollView *refreshControl_scrollView() override { return scrollView(); }
};

class LCMJRefreshTableConBase : public ui::RefreshScreen<LCTableViewControllerBase_Plain>
{
    Q_OBJECT

public:
    // A screen may ask for the grouped style.
    using ui::RefreshScreen<LCTableViewControllerBase_Plain>::RefreshScreen;
    static LCMJRefreshTableConBase *create() { return ui::createScreen<LCMJRefreshTableConBase>(); }
    kit::ScrollView *refreshControl_scrollView() override { return tableView(); }
};

class LCMJRefreshCollectionConBase : public ui::RefreshScreen<LCCollectionViewControllerBase>
{
    Q_OBJECT

public:
    static LCMJRefreshCollectionConBase *create()
    {
        return ui::createScreen<LCMJRefreshCollectionConBase>();
    }
    kit::ScrollView *refreshControl_scrollView() override { return collectionView(); }
};
