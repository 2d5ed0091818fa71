/*
 * Keeps one embedded review list in step with the book's sources. The first appearance starts a
 * search; its responses, the appearance itself and the switch alert all end in resetContent(),
 * which picks a source again and swaps the child list only when the name differs. The alert passes
 * its choice through the cache, not as an argument, so the cache entry must be written before
 * resetContent() runs. An empty m_bookKey marks a screen that was opened without a usable book,
 * and the later steps stop on it.
 */
#include "discovery/lists/ShupingSourceList.h"

#include "core/constants/AppConfig.h"
#include "ui/toolbox/LCAdaptionControl_AlertAction.h"
#include "core/toolbox/LCCommonTool.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "discovery/DiscoveryServices.h"
#include "discovery/lists/ShupingListCon.h"
#include "engine/network/LPNetWork1.h"
#include "engine/search/BookSourceManager.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/notification_center.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/lists/refresh_control.h"
#include "storage/shelf/BookKeys.h"

using fnd::Dict;
using fnd::Value;

namespace {
const QString kShupingList = QStringLiteral("shupingList");
const QString kNoReviews = QStringLiteral("暂无评论");
} // namespace

// The observer's callback holds a plain this, so the registration has to end before the screen
// does; m_observer is the handle it was registered under.
ShupingSourceList::~ShupingSourceList()
{
    fnd::NotificationCenter::defaultCenter().removeObservers(&m_observer);
}

void ShupingSourceList::viewDidLoad()
{
    LCMJRefreshScrollConBase::viewDidLoad();
    setTitle(QStringLiteral("书本评论"));
    // Returning here leaves m_bookKey empty and sets up neither the refresh control nor the
    // observer. viewWillAppear() tests the key and stops, so it never reaches a control that was
    // not created.
    if (!m_dicBook.isDict()) {
        showNoReviews();
        return;
    }
    m_bookKey = discovery::DiscoveryServices::current().app->getBookKey(m_dicBook).toString();
    m_cacheType = QStringLiteral("shupingSourceName");
    refreshControl_createRefreshControl();
    if (kit::RefreshHeader *header = refreshControl_scrollView()->refreshHeader())
        header->setRefreshingTitle(QStringLiteral("搜索站点中..."));
    fnd::NotificationCenter::defaultCenter().addObserver(
        BookSourceManager::kSearchBookSourceResponse, &m_observer,
        [this](const fnd::Notification &n) { onSearchBookSourceResponse(n.userInfo); });
}

void ShupingSourceList::viewWillAppear(bool animated)
{
    // Read ahead of the base call, so the answer is the one from before the base class handles
    // this appearance.
    const bool first = firstShow();
    LCMJRefreshScrollConBase::viewWillAppear(animated);
    if (m_bookKey.isEmpty()) return;
    BookSourceManager *search = discovery::DiscoveryServices::current().search;
    // The search runs in the background of what is already known: resetContent() below shows a
    // source the book has now, without waiting for a response.
    if (first && search && search->canSearch(m_dicBook.dict(), true))
        refreshControl_manualRefreshData();
    resetContent();
}

QStringList ShupingSourceList::reviewSources() const
{
    QStringList names;
    const Value sources = m_dicBook[bookkey::kSourceIL];
    if (!sources.isDict()) return names;
    const Dict models = discovery::DiscoveryServices::current().store->dicModelList();
    for (const auto &[name, info] : sources.dict()) {
        Q_UNUSED(info);
        // The rules come from the store's current model of the source, not from the book's own
        // entry, whose value is unused; the book supplies just the names and their order.
        if (LPNetWork1::existConfig(models.value(name)[kShupingList])) names << name;
    }
    return names;
}

void ShupingSourceList::resetContent()
{
    if (!m_dicBook.isDict()) return;
    const QStringList names = reviewSources();
    const QString remembered =
        LCCommonTool::sharedInstance().getCacheByType(m_cacheType, m_bookKey).toString();
    // With names A and B, a remembered B gives B, and a remembered C, no longer offered, gives A.
    // With no names, value(0) is an empty string and the method leaves the screen as it is.
    const QString chosen = names.contains(remembered) ? remembered : names.value(0);
    if (chosen.isEmpty()) return;
    // Search responses call this method repeatedly; an unchanged name keeps the list and its state
    // instead of building a new one.
    if (!m_listCon || m_listCon->sourceName() != chosen) {
        if (m_listCon) {
            ShupingListCon *old = m_listCon;
            // The old list is told it is disappearing before its view goes and that it has
            // disappeared afterwards. It is then detached from this screen, and deleteLater() puts
            // off its end until control is back in the event loop.
            old->beginAppearanceTransition(false, false);
            old->viewIfLoaded()->removeFromSuperview();
            old->endAppearanceTransition();
            old->removeFromParentViewController();
            old->deleteLater();
        }
        ShupingListCon *list = ShupingListCon::create();
        // Source and book are set before view() is first asked for below, so they are in place
        // when the view is made.
        list->setSourceName(chosen);
        list->setDicBookOrShupingInfo(m_dicBook);
        m_listCon = list;
        // Kept by this screen as a QObject child as well, so it ends with the screen.
        list->setParent(this);
        addChildViewController(list);
        list->view()->setFrame(view()->bounds());
        list->view()->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
        view()->addSubview(list->view());
        if (viewVisible()) {
            list->beginAppearanceTransition(true, false);
            list->endAppearanceTransition();
        }
    }
    setTitle(chosen);
    // Made once, and only after a source was found: without review sources there is nothing to
    // switch between.
    if (!m_switchBtn) {
        QPointer<ShupingSourceList> self(this);
        m_switchBtn = kit::BarButtonItem::withTitle(
            QStringLiteral("切换"), kit::BarButtonItem::Plain, [self](kit::BarButtonItem *item) {
                if (self) self->onSwitchBtnEvent(item);
            });
        setRightBarButtons(m_switchBtn);
    }
}

void ShupingSourceList::onSwitchBtnEvent(kit::BarButtonItem *item)
{
    // The alert's callback keeps its own copy of these names, so an index refers to what was
    // listed even if a response changes the sources meanwhile. With A, B, C and B shown, the
    // styles are Default, Destructive, Default.
    const QStringList names = reviewSources();
    const QString current = m_listCon ? m_listCon->sourceName() : QString();
    std::vector<int> styles;
    for (const QString &name : names)
        styles.push_back(name == current ? int(kit::AlertAction::Destructive)
                                         : int(kit::AlertAction::Default));
    QPointer<ShupingSourceList> self(this);
    LCInterfaceTool::sharedInstance().showAlert(
        this, 0, item, QStringLiteral("切换来源"), QString(), QStringLiteral("取消"), names, styles,
        nullptr, [self, names](kit::AlertAction *action) {
            auto *chosen = dynamic_cast<LCAdaptionControl_AlertAction *>(action);
            if (!self || !chosen || chosen->nParam1() < 0 || chosen->nParam1() >= names.size())
                return;
            // Written first because resetContent() reads the choice back from the cache.
            LCCommonTool::sharedInstance().setCache(names.at(chosen->nParam1()), self->m_cacheType,
                                                    self->m_bookKey);
            self->resetContent();
        });
}

// A started search leaves the refresh running, to be ended by onSearchBookSourceResponse(); if
// none starts, it has to be ended here.
void ShupingSourceList::refreshControl_onLoadFirstPage()
{
    BookSourceManager *search = discovery::DiscoveryServices::current().search;
    if (search && m_dicBook.isDict() &&
        search->startSearch(m_dicBook.dict(), QString(), true, false))
        return;
    showNoReviews();
    refreshControlResult_successLoad_reload(false, false);
}

void ShupingSourceList::onSearchBookSourceResponse(const Dict &userInfo)
{
    // The notification is not tied to one book, so responses for other keys are dropped.
    if (m_bookKey.isEmpty() || userInfo.value(QStringLiteral("bookKey")).toString() != m_bookKey)
        return;
    resetContent();
    const Value pending = userInfo.value(QStringLiteral("queryingSourceNameList"));
    // The search is over when the pending names are an empty dictionary, an empty array, or
    // neither type, as when the entry is absent. One name left means more responses are awaited,
    // and the refresh goes on.
    const bool over = pending.isDict() ? pending.dict().isEmpty()
                                       : !pending.isArray() || pending.array().isEmpty();
    if (!over) return;
    refreshControlResult_successLoad_reload(false, false);
    if (!m_listCon) showNoReviews();
}

void ShupingSourceList::showNoReviews()
{
    LCInterfaceTool::sharedInstance().showHudText(kNoReviews, view());
}
