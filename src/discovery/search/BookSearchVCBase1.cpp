/*
 * Carries the search screen from its source list to its result rows. Each appearance reads the
 * filters, builds the source list if it is empty or out of date, and then searches the bar's word,
 * redraws the rows or gives the field the focus. The array and the dictionary of search items are
 * filled together, the array for order and the dictionary by source name, and an empty dictionary
 * is the sign that a build is due. The searchWord here only prepares and records a word; an
 * override has to send it.
 */
#include "discovery/search/BookSearchVCBase1.h"

#include "core/constants/AppConfig.h"
#include "core/device/LCDeviceInfoManager.h"
#include "ui/routing/LCControllerManager.h"
#include "core/settings/LCSettingManager.h"
#include "ui/toolbox/LCAdaptionControl_AlertAction.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "discovery/DiscoveryServices.h"
#include "discovery/search/SearchBookCell.h"
#include "engine/network/LPNetWork1.h"
#include "engine/search/BookSourceManager.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/application/device_profile.h"
#include "platform/kit/views/image.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/controls/text_input.h"
#include "storage/records/LCRecordManagerV2.h"
#include "ui/bases/UiServices.h"

using discovery::DiscoveryServices;
using fnd::Array;
using fnd::Dict;
using fnd::Value;

const QString BookSearchVCBase1::kHistoryFile = QStringLiteral("searchHistory.plist");

namespace {

LCSettingManager &settings()
{
    return *ui::UiServices::current().settings;
}

} // namespace

QString BookSearchVCBase1::keyWordBase()
{
    // The bar is made in viewDidLoad, so before that the key word is empty.
    return m_searchBar ? m_searchBar->text() : QString();
}

void BookSearchVCBase1::reuseReset()
{
    LCMJRefreshTableConBase::reuseReset();
    if (m_searchBar) m_searchBar->setText(QString());
    m_arrSearchItems = Array();
    // The empty dictionary makes the next viewDidAppear build the list again, and that build also
    // drops the related-word caches, which are not reset here.
    m_dicSearchItems = Dict();
    m_nFilterResultType = 0;
    m_filterSourceType = Value();
    m_arrRelatedWordConfig = Array();
    m_searchSourceName.clear();
    m_searchedWord.clear();
}

void BookSearchVCBase1::viewDidLoad()
{
    LCMJRefreshTableConBase::viewDidLoad();
    kit::TableView *table = tableView();
    table->setTableFooterView(new kit::View);
    table->rowHeight = AppConfig::sharedInstance().bookListRowHeight();
    table->registerCell(QStringLiteral("cellId"),
                        [](const QString &) { return new SearchBookCell; });

    const bool pad = kit::DeviceProfile::current().isPad();
    const double width = view()->bounds().width() - titleReserve();
    auto *titleView = new kit::View(QRectF(0, 0, width, 30));
    m_searchBar = new kit::SearchBar(titleView);
    m_searchBar->setFrame(titleView->bounds());
    if (!pad) {
        // Phone: a close button at the bar's left stands in for the back button.
        auto *close = new kit::Button(kit::Button::Custom, titleView);
        close->setTitle(QStringLiteral("✕"));
        close->setTitleColor(LCDeviceInfoManager::colorWithWhite(90).current());
        close->setBackgroundColor(
            LCDeviceInfoManager::colorWithLightColor(QColor(220, 220, 220), QColor(30, 30, 30))
                .current());
        close->setCornerRadius(12.5);
        close->setFrame(QRectF(3, 2.5, 25, 25));
        close->addTarget(kit::TouchUpInside, [this](kit::Control *) { onBackEvent(); });
        // The close button covers x = 3 to 28, so the bar starts at 31 and gives up the same 31 in
        // width to keep its right edge in place.
        m_searchBar->setFrame(QRectF(31, 0, width - 31, 30));
        navigationItem()->hidesBackButton = true;
    }
    m_searchBar->setAutoresizingMask(kit::FlexibleWidth);
    m_searchBar->textField()->setClearButton(false);
    m_searchBar->searchButtonClicked = [this](kit::SearchBar *) { searchBarSearchButtonClicked(); };
    m_searchBar->didBeginEditing = [this](kit::SearchBar *) { searchBarTextDidBeginEditing(); };
    m_searchBar->textDidChange = [this](kit::SearchBar *, const QString &) {
        searchBarTextDidChange();
    };
    navigationItem()->setTitleView(titleView);

    if (pad) {
        setRightBarButtons(
            kit::BarButtonItem::withTitle(QStringLiteral("过滤"), kit::BarButtonItem::Plain,
                                          [this](kit::BarButtonItem *) { onFilterBtnEvent(); }));
    } else {
        // The button lives inside the bar and is placed from its width, so the bar must already
        // have its phone frame here.
        m_filterBtn = new kit::Button(kit::Button::System, m_searchBar);
        // The platform's "add" button: a plus in a circle, tinted red.
        m_filterBtn->setImage(kit::iconImage(kit::icons::PlusCircleOutline, 22, Qt::red));
        m_filterBtn->setTintColor(Qt::red);
        m_filterBtn->setFrame(QRectF(m_searchBar->bounds().width() - 30, 0, 30, 30));
        m_filterBtn->setAutoresizingMask(kit::FlexibleLeftMargin);
        m_filterBtn->addTarget(kit::TouchUpInside, [this](kit::Control *) { onFilterBtnEvent(); });
    }
    m_inSearchView = new kit::ActivityIndicator(kit::ActivityIndicator::Gray, m_searchBar);
    m_inSearchView->setColor(Qt::gray);
    m_arrRelatedWordConfig = Array();
    m_dicSearchItems = Dict();
}

void BookSearchVCBase1::viewWillAppear(bool animated)
{
    LCMJRefreshTableConBase::viewWillAppear(animated);
    // The source name is read for the bar's look on the first show only, so it has to be set
    // before the screen appears.
    if (firstShow()) {
        if (m_filterBtn) m_filterBtn->setHidden(!m_searchSourceName.isEmpty());
        m_searchBar->setPlaceholder(m_searchSourceName.isEmpty()
                                        ? QStringLiteral("输入书名或作者")
                                        : QStringLiteral("搜索%1").arg(m_searchSourceName));
        QPointF centre = m_filterBtn ? m_filterBtn->frame().center()
                                     : QPointF(m_searchBar->bounds().width() - 15, 15);
        // Without a named source the indicator moves one button width to the left, clear of the
        // filter button on a phone. In a bar 300 wide its centre is at x = 255; with a named
        // source the filter button is hidden and the indicator takes its place at 285.
        if (m_searchSourceName.isEmpty()) centre.rx() -= 30;
        m_inSearchView->setCenter(centre);
    }
    // The word handed in from outside is used up once, so a later appearance does not overwrite
    // what the user has typed since. Nothing is searched yet; viewDidAppear decides that from the
    // bar's text.
    if (!m_searchTextOutSide.isEmpty()) {
        m_searchBar->setText(m_searchTextOutSide);
        m_searchTextOutSide.clear();
    }
}

void BookSearchVCBase1::viewDidAppear(bool animated)
{
    // Read before the base call, so that nothing the base does to the flag can change the choice
    // made below.
    const bool first = firstShow();
    LCMJRefreshTableConBase::viewDidAppear(animated);
    // This has to come before searchWord below, or it would stop the search this appearance
    // starts.
    if (DiscoveryServices::current().search) DiscoveryServices::current().search->stopSearch();
    // The filters come first because a changed source type empties the dictionary and sets the
    // type that usableSources filters by. With the dictionary empty the stale check is skipped, as
    // a build is due anyway.
    const bool filtersChanged = readFilters();
    const bool sourcesChanged = !m_dicSearchItems.isEmpty() && searchListStale();
    if (m_dicSearchItems.isEmpty() || sourcesChanged) buildSearchList();
    // When no source is usable, the build has already shown its alert and neither a search nor the
    // keyboard follows. The dictionary stays empty, so the next appearance builds again.
    if (!m_dicSearchItems.isEmpty()) {
        // Coming back from a book's detail with nothing changed only redraws the rows. A changed
        // filter or source list searches the word again, and an empty bar with no rows gets the
        // focus.
        if (!m_searchBar->text().isEmpty() && (filtersChanged || sourcesChanged || first))
            searchWord(m_searchBar->text());
        else if (!arrBaseData().array().isEmpty())
            tableView()->reloadData();
        else
            m_searchBar->textField()->becomeFirstResponder();
    }
}

void BookSearchVCBase1::takeTheSearchKey()
{
    kit::TextField *field = m_searchBar->textField();
    field->becomeFirstResponder();
    field->selectAll();
}

// Both viewDidLoad and viewWillLayoutSubviews take this off the view's width, so the two must
// share it. A phone view 390 wide leaves 360 for the title view.
double BookSearchVCBase1::titleReserve() const
{
    return kit::DeviceProfile::current().isPad() ? 200 : 30;
}

void BookSearchVCBase1::viewWillLayoutSubviews()
{
    LCMJRefreshTableConBase::viewWillLayoutSubviews();
    kit::NavigationItem *item = navigationItem();
    if (!item->titleView()) return;
    const double width = std::max(0.0, view()->bounds().width() - titleReserve());
    // qFuzzyCompare is unreliable when a value is 0, which the clamp above can give, so both sides
    // are raised by 1. Returning on an equal width also keeps a layout pass from asking the bar
    // for yet another layout.
    if (qFuzzyCompare(item->titleViewWidth() + 1, width + 1)) return;
    item->setTitleViewWidth(width);
    // The bar sizes and centres its title view again, narrowed to the room its items leave.
    if (kit::NavigationController *nav = navigationController())
        nav->navigationBar()->setNeedsLayout();
}

void BookSearchVCBase1::viewWillDisappear(bool animated)
{
    LCMJRefreshTableConBase::viewWillDisappear(animated);
    m_searchBar->textField()->resignFirstResponder();
    if (m_inSearchView->isAnimating()) m_inSearchView->stopAnimating();
}

bool BookSearchVCBase1::readFilters()
{
    // A screen bound to one source ignores the stored filters and never reports a change.
    if (!m_searchSourceName.isEmpty()) return false;
    bool changed = false;
    const Value sourceType = settings().objectForKey(QStringLiteral("search_filterSourceT"));
    const qint64 resultType = settings().integerForKey(QStringLiteral("search_filterResultT"));
    // The first show takes over the settings without calling them a change; viewDidAppear searches
    // then because of its own first-show test.
    if (firstShow()) {
        m_filterSourceType = sourceType;
        m_nFilterResultType = resultType;
    } else {
        // The result type plays no part in choosing sources, so a change of it asks for a new
        // search but keeps the source list.
        if (resultType != m_nFilterResultType) {
            m_nFilterResultType = resultType;
            changed = true;
        }
        // Two missing values count as the same filter, whatever the comparison of two empty values
        // would answer.
        const bool same = (sourceType.isNothing() && m_filterSourceType.isNothing()) ||
                          sourceType == m_filterSourceType;
        if (!same) {
            // Emptying the dictionary is what makes viewDidAppear rebuild the list for the new
            // type.
            m_dicSearchItems = Dict();
            m_arrRelatedWordConfig = Array();
            m_filterSourceType = sourceType;
            changed = true;
        }
    }
    m_showFilterTip = settings().boolForKey(QStringLiteral("search_showFilterTip"));
    return changed;
}

std::vector<std::pair<QString, Value>> BookSearchVCBase1::usableSources() const
{
    const DiscoveryServices &services = DiscoveryServices::current();
    std::vector<std::pair<QString, Value>> usable;
    const Dict models = services.store->dicModelList();
    const QString type = m_filterSourceType.isText() ? m_filterSourceType.toString() : QString();
    for (const QString &name : services.store->getSortedSourceNames()) {
        if (!m_searchSourceName.isEmpty() && name != m_searchSourceName) continue;
        // A name without a model yields no dictionary and is passed over. A named source gets no
        // exception: switched off or with weight 0, it leaves the result empty.
        const Value model = models.value(name);
        if (model.isDict() && model["enable"].toBool() && model["weight"].toInt() >= 1 &&
            (type.isEmpty() || BookSourceModelManager::sourceTypeBySourceModel(model) == type))
            usable.emplace_back(name, model);
        // Reached only by the named source itself, since other names were skipped above, so the
        // rest of the store need not be walked.
        if (!m_searchSourceName.isEmpty()) break;
    }
    return usable;
}

void BookSearchVCBase1::buildSearchList()
{
    m_dicRelatedWordCaches = Value();
    m_arrSearchItems = Array();
    m_arrRelatedWordConfig = Array();
    m_dicSearchItems = Dict();
    for (const auto &[name, model] : usableSources()) {
        const Value searchBook = model["searchBook"];
        // The two rules are tested apart, so a source with only a related-word rule gives
        // suggestions but is not searched. If the list holds only such sources, it is empty and
        // the alert below appears.
        if (LPNetWork1::existConfig(searchBook)) {
            Dict item{
                {"searchBook", searchBook}, {"weight", model["weight"]}, {"sourceName", name}};
            m_dicSearchItems.set(name, item);
            m_arrSearchItems.append(item);
        }
        if (LPNetWork1::existConfig(model["relatedWord"]))
            m_arrRelatedWordConfig.append(
                Dict{{"relatedWord", model["relatedWord"]}, {"sourceName", name}});
    }
    if (m_arrSearchItems.isEmpty()) showNoSourceAlert();
}

// Walks the usable sources beside the present list, so it must skip the same sources as
// buildSearchList and in the same order. A new weight alone does not make the list stale unless it
// changes the order or the choice of sources, and neither does an edited related-word rule.
bool BookSearchVCBase1::searchListStale() const
{
    qsizetype at = 0;
    for (const auto &[name, model] : usableSources()) {
        const Value searchBook = model["searchBook"];
        if (!LPNetWork1::existConfig(searchBook)) continue;
        // A further source when the list is used up means one was added: with A and B listed, a
        // usable C arrives at position 2 of 2.
        if (at >= m_arrSearchItems.size()) return true;
        const Value item = m_arrSearchItems.at(at++);
        if (item["sourceName"].toString() != name || !(item["searchBook"] == searchBook))
            return true;
    }
    // Items left over mean a source at the end has gone: with A and B listed and B switched off,
    // the walk stops at 1 of 2.
    return at != m_arrSearchItems.size();
}

void BookSearchVCBase1::showNoSourceAlert()
{
    // An empty store can only be cured by configuring sites. If there are models but none fits,
    // the filter may be the cause, so the alert offers that way too.
    const bool noSource = DiscoveryServices::current().store->dicModelList().isEmpty();
    const QString content = QStringLiteral("无法使用搜索，请前往配置") +
                            (noSource ? QString() : QStringLiteral("\n或修改筛选类型"));
    const QStringList buttons =
        noSource ? QStringList{QStringLiteral("配置站点")}
                 : QStringList{QStringLiteral("配置站点"), QStringLiteral("筛选站点")};
    // The alert's handler may run after the screen is gone, so it holds a guarded pointer and not
    // the bare one.
    QPointer<BookSearchVCBase1> self(this);
    LCInterfaceTool::sharedInstance().showAlert(
        this, 1, {}, QStringLiteral("无可用站点"), content, QStringLiteral("取消"), buttons, {},
        [self](kit::AlertAction *action) {
            if (!self || !action) return;
            auto *button = dynamic_cast<LCAdaptionControl_AlertAction *>(action);
            // Site configuration is also the fallback for an action of another class; only a
            // button with a non-zero nParam1 opens the filter.
            if (!button || button->nParam1() == 0)
                LCControllerManager::sharedInstance().showParamsParent(
                    QStringLiteral("ConfigSourceModelListCon"), {}, self);
            else
                self->onFilterBtnEvent();
        });
}

bool BookSearchVCBase1::searchWord(const QString &word)
{
    const QString trimmed = trimmedWord(word);
    // A word of blanks alone leaves the bar, the history and the word last searched as they were,
    // and false tells an override to send nothing.
    if (trimmed.isEmpty()) return false;
    m_searchedWord = trimmed;
    // The bar shows the word as it is searched: " abc " becomes "abc" here, in the history and in
    // m_searchedWord. The bar must exist, so a word cannot be searched before viewDidLoad.
    if (m_searchBar->text() != trimmed) m_searchBar->setText(trimmed);
    m_searchBar->textField()->resignFirstResponder();
    DiscoveryServices::current().records->addRecordWithContent(QString(), trimmed, kHistoryFile,
                                                               QString());
    return true;
}

void BookSearchVCBase1::onFilterBtnEvent()
{
    LCControllerManager::sharedInstance().show(
        QStringLiteral("LCSettingVCBase"),
        Dict{{"fileName", "dir_res/plist_settingSearchView.plist"}, {"title", u"搜索过滤"_qs}},
        this, LCControllerManager::Push);
}

void BookSearchVCBase1::onBackEvent()
{
    if (kit::NavigationController *nav = navigationController()) nav->popViewController(true);
}

void BookSearchVCBase1::searchBarSearchButtonClicked()
{
    // The call is virtual, so the button runs the subclass's whole search and not just the
    // preparation here.
    searchWord(m_searchBar->text());
}

bool BookSearchVCBase1::tableShowsHeader() const
{
    // tableView() is not const, hence the cast; the table is only asked for its header.
    return const_cast<BookSearchVCBase1 *>(this)->tableView()->tableHeaderView() != nullptr;
}

int BookSearchVCBase1::tableViewNumberOfRowsInSection(kit::TableView *, int)
{
    // While panels are shown the books stay in arrBaseData and only the row count drops to 0, so
    // they can return on a reload once the header is removed.
    return tableShowsHeader() ? 0 : int(arrBaseData().array().size());
}

kit::TableViewCell *BookSearchVCBase1::tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                                      const kit::IndexPath &path)
{
    // The unchecked cast relies on viewDidLoad having registered "cellId" with a maker of
    // SearchBookCell; another cell class under that name would break it.
    auto *cell =
        static_cast<SearchBookCell *>(table->dequeueReusableCell(QStringLiteral("cellId"), path));
    cell->reset(arrBaseData().array().at(path.row).dict());
    return cell;
}

void BookSearchVCBase1::tableViewDidSelectRowAtIndexPath(kit::TableView *,
                                                         const kit::IndexPath &path)
{
    const Value book = arrBaseData().array().at(path.row);
    // A row whose record is not a dictionary has no book to open, so the tap is ignored.
    if (!book.isDict()) return;
    LCControllerManager::sharedInstance().show(QStringLiteral("BookDetailController"),
                                               Dict{{"dicBook", book}}, this,
                                               LCControllerManager::Push);
}
