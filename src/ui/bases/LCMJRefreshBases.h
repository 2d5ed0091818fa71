#pragma once
// The pull-to-refresh bases: the page-loading protocol (ui::RefreshScreen) on the
// scroll-view screen and on the plain table screen. A list screen installs the header
// (refreshControl_createRefreshControl), starts with refreshControl_manualRefreshData,
// loads pages in refreshControl_onLoadFirstPage / refreshControl_onLoadMorePage and reports
// each with refreshControlResult_successLoad_reload(reload, more) or
// refreshControlResult_failLoad().

#include "ui/bases/LCScrollViewControllerBase.h"
#include "ui/bases/LCTableViewControllerBase.h"
#include "ui/bases/PageLoading.h"

class LCMJRefreshScrollConBase : public ui::RefreshScreen<LCScrollViewControllerBase>
{
    Q_OBJECT

public:
    static LCMJRefreshScrollConBase *create() { return ui::createScreen<LCMJRefreshScrollConBase>(); }
    kit::ScrollView *refreshControl_scrollView() override { return scrollView(); }
};

class LCMJRefreshTableConBase : public ui::RefreshScreen<LCTableViewControllerBase_Plain>
{
    Q_OBJECT

public:
    static LCMJRefreshTableConBase *create() { return ui::createScreen<LCMJRefreshTableConBase>(); }
    kit::ScrollView *refreshControl_scrollView() override { return tableView(); }
};
