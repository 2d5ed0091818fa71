/*
 * Shows a book as turning pages over typeset chapters held by index in m_dicContents. gotoCp()
 * fills a pooled page's model from a held chapter, or marks it loading, and showPage() puts it up.
 * Each completed turn ends in didFinishAnimating(), which trims the held chapters, loads the
 * current one if it is still missing and may prefetch its neighbours. Replies come back through
 * onChapterLoaded() to onDivisionTextFinish(), which stores the entries and replays the waiting
 * page's request. Everything but the choice of chapters to prefetch runs on the main thread.
 */
#include "reader/containers/ReadPageContainer.h"

#include "core/device/LCDeviceInfoManager.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "engine/records/ReadingRecord.h"
#include "platform/foundation/dispatch.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/application/first_frame.h"
#include "platform/kit/controls/gesture.h"
#include "platform/kit/alerts/hud.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "reader/containers/ContainerServices.h"
#include "reader/containers/ReadErrorView.h"
#include "reader/containers/ReaderChapterQuery.h"
#include "reader/controllers/ReadVCBase2.h"
#include "reader/typesetting/PaibanManager.h"
#include "storage/shelf/BookKeys.h"

using kit::PageNavigationDirection;

namespace {

// Type 1 curls sideways, type 2 scrolls up and down, and any other value scrolls sideways.
kit::PageTransitionStyle styleOf(int type)
{
    return type == 1 ? kit::PageTransitionStyle::PageCurl : kit::PageTransitionStyle::Scroll;
}

kit::PageNavigationOrientation orientationOf(int type)
{
    return type == 2 ? kit::PageNavigationOrientation::Vertical
                     : kit::PageNavigationOrientation::Horizontal;
}

} // namespace

// ---- Pages

void ReadPageContainerPage::showContent(const std::any *, const QString &)
{
    // A page reused from the pool may still carry its error panel. deleteLater() leaves the
    // deletion to the event loop, so code still running inside the panel can finish first.
    if (m_errorView) {
        m_errorView->removeFromSuperview();
        m_errorView->deleteLater();
        m_errorView = nullptr;
    }
}

void ReadPageContainerPage::showErrorView(const QString &message, const QString &,
                                          ReadErrorViewDelegate *delegate)
{
    if (!m_errorView) m_errorView = ReadErrorView::create(view());
    m_errorView->setDelegate(delegate);
    m_errorView->titleLb()->setText(message);
    // The retry button hides the panel without removing it, so a second error on the same page has
    // to show it again, above what the page has drawn.
    m_errorView->setHidden(false);
    m_errorView->raise();
}

void ReadPageContainerPage::loadView()
{
    setView(new kit::View(QRectF(0, 0, 390, 844)));
}

void ReadPageContainerBg::mirroredByView(kit::View *source)
{
    // The picture is flipped left to right for the back of the sheet. It is stored before view()
    // is asked for, because loadView() builds the image view from it.
    m_image = source->snapshot(true).mirrored(true, false);
    if (auto *imageView = dynamic_cast<kit::ImageView *>(view())) imageView->setImage(m_image);
}

void ReadPageContainerBg::loadView()
{
    auto *imageView = new kit::ImageView(m_image);
    imageView->setContentMode(kit::ContentMode::ScaleToFill);
    setView(imageView);
}

// ---- Container

ReadPageContainer::ReadPageContainer(ReadVCBase2 *reader, int type,
                                     const kit::PageViewOptions &options)
    : kit::PageViewController(styleOf(type), orientationOf(type), options), m_reader(reader),
      m_loader([this] { return divisionResponse(); },
               [this](const ChapterLoader::Chapter &chapter) { onChapterLoaded(chapter); })
{
    // Only the curl has two-sided sheets; gotoNextPage() tests this flag before it hands out a
    // mirrored back.
    setDoubleSided(type == 1);
    setDataSource(this);
    setDelegate(this);
}

ReadPageContainer::~ReadPageContainer()
{
    *m_alive = false;
    // The base class is destroyed after this body and must not call back into a container already
    // taken apart.
    setDataSource(nullptr);
    setDelegate(nullptr);
}

void ReadPageContainer::viewDidLoad()
{
    kit::PageViewController::viewDidLoad();
    // Taps belong to the reader (bars, tap zones); pages turn by dragging or by the reader.
    // A drag waits for the navigation's back-swipe to fail: from the left edge, going back,
    // it leaves the reader wherever the reader lets the back-swipe start.
    kit::NavigationController *nav = m_reader ? m_reader->navigationController() : nullptr;
    for (kit::GestureRecognizer *g : gestureRecognizers()) {
        if (dynamic_cast<kit::TapGestureRecognizer *>(g))
            g->setEnabled(false);
        else if (nav)
            g->requireGestureRecognizerToFail(nav->interactivePopGestureRecognizer());
    }
}

fnd::Array ReadPageContainer::catalog() const
{
    return m_reader ? m_reader->arrCatalog().array() : fnd::Array();
}

fnd::Dict ReadPageContainer::fatBook() const
{
    return m_reader ? m_reader->dicFatBook() : fnd::Dict();
}

ReadPageContainerPage *ReadPageContainer::curPageVC() const
{
    // A curl also puts mirrored backs among the controllers, so the first content page is picked
    // by type. The result is null until a page has been shown.
    for (kit::ViewController *vc : viewControllers())
        if (auto *page = dynamic_cast<ReadPageContainerPage *>(vc)) return page;
    return nullptr;
}

// The pool holds shown and idle pages alike, so a change applied to the result also reaches pages
// waiting for reuse.
std::vector<ReadPageContainerPage *> ReadPageContainer::contentPages() const
{
    std::vector<ReadPageContainerPage *> pages;
    for (const auto &page : m_contentPool)
        if (page) pages.push_back(page);
    return pages;
}

const ReadPageModel *ReadPageContainer::curPageModel() const
{
    ReadPageContainerPage *page = curPageVC();
    return page ? &page->pageModel() : nullptr;
}

kit::ViewController *ReadPageContainer::idlePageVC(bool back)
{
    // A page is free when it has no parent controller and its view, if loaded, sits in no other
    // view. viewIfLoaded() keeps the test from creating views. Handing out a pooled page does not
    // reserve it: a second call before it is attached can return the same one.
    auto idle = [](kit::ViewController *vc) {
        return !vc->parentViewController() &&
               (!vc->viewIfLoaded() || !vc->viewIfLoaded()->superview());
    };
    if (back) {
        for (const auto &vc : m_backPool)
            if (vc && idle(vc)) return vc;
        auto *bg = new ReadPageContainerBg;
        bg->setParent(this);
        m_backPool.emplace_back(bg);
        return bg;
    }
    for (const auto &vc : m_contentPool)
        if (vc && idle(vc)) return vc;
    ReadPageContainerPage *page = makeContentPage();
    page->setParent(this);
    m_contentPool.emplace_back(page);
    return page;
}

// ---- Positions

void ReadPageContainer::gotoRecord(const fnd::Value &record)
{
    // The record gives both a progress and a place. gotoCp() uses the progress to find a page and
    // lets the place override it where the container can map places to pages.
    const ReadingRecord place{record};
    gotoCp(place.cpIndex(), 0, float(place.progress()), false, true,
           PageNavigationDirection::Forward, false, place.place());
}

void ReadPageContainer::gotoNextCp(bool next)
{
    const ReadPageModel *model = curPageModel();
    // Without a page the count starts at chapter 0: next opens chapter 1, while previous asks for
    // -1, which gotoCp() refuses.
    const qint64 cp = model ? model->nCpIndex() : 0;
    gotoCp(next ? cp + 1 : cp - 1, 0, 0, true, true, PageNavigationDirection::Forward, false);
}

void ReadPageContainer::gotoNextPage(bool next)
{
    gotoNextPage(next, true, curPageVC(), transitionStyle() == kit::PageTransitionStyle::PageCurl);
}

void ReadPageContainer::clearPageData()
{
    // Only the held entries go. The page on screen keeps its model and status, and a chapter
    // already out at the loader can still arrive and be held again.
    m_dicContents.clear();
}

// The base maps no places to pages. Its -1 here and in pageOfPlace() makes gotoCp() keep the page
// found by index or progress.
qint64 ReadPageContainer::placeOfPage(const ReadPageEntries &, qint64) const
{
    return -1;
}

qint64 ReadPageContainer::pageOfPlace(const ReadPageEntries &, qint64) const
{
    return -1;
}

qint64 ReadPageContainer::curPlace() const
{
    const ReadPageModel *model = curPageModel();
    if (!model || model->nCpIndex() < 0) return -1;
    // The place the person moved to: a page opened at a place (by a change of the
    // typesetting or size, or a record naming one) keeps it, for a page is broken from the
    // chapter's start and its own first character is earlier; a page turned or jumped to is
    // at its first character.
    if (model->nPlace() >= 0) return model->nPlace();
    // Without a stored place the answer needs a content page whose chapter is still held; a
    // loading page, an error page or a cleared chapter gives -1.
    if (model->pageStatus() != ReadPageModel::StatusContent) return -1;
    const auto found = m_dicContents.find(model->nCpIndex());
    if (found == m_dicContents.end() || !found->second) return -1;
    return placeOfPage(found->second, model->nPageIndex());
}

// Prepares a page for a position in chapter cp and shows it if directShow is set; otherwise the
// caller places it. For a held chapter the position is settled here. For one not held, index,
// progress and place go into the model as given, so that onDivisionTextFinish() can make the same
// call again once the entries exist.
ReadPageContainerPage *ReadPageContainer::gotoCp(qint64 cp, qint64 page, float progress,
                                                 bool usePageIndex, bool directShow,
                                                 PageNavigationDirection direction, bool animated,
                                                 qint64 place)
{
    if (cp < 0) return nullptr;
    const fnd::Array list = catalog();
    // An empty catalogue ends up here for chapter 0 too, hence the two messages.
    if (cp >= list.size())
        return showError(list.isEmpty() ? QStringLiteral("找不到目录")
                                        : QStringLiteral("已经是最后一章"),
                         cp, directShow, direction, animated);
    auto *vc = static_cast<ReadPageContainerPage *>(idlePageVC(false));
    const QString cpTitle = list.at(cp)["title"].toString();
    const auto found = m_dicContents.find(cp);
    const ReadPageEntries pages = found == m_dicContents.end() ? nullptr : found->second;
    ReadPageModel &model = vc->pageModel();
    if (!pages || pages->empty()) {
        model.setPageStatus(ReadPageModel::StatusLoading);
        model.setNPageCount(1);
    } else {
        model.setPageStatus(ReadPageModel::StatusContent);
        model.setNPageCount(qint64(pages->size()));
        page = PaibanManager::pageIndexByPageCount(qint64(pages->size()), page, progress,
                                                   usePageIndex);
        // A place that can be mapped wins over index and progress. The page is read with at(),
        // which throws beyond the entries, so an override of pageOfPlace() must answer within the
        // chapter or with -1.
        if (const qint64 at = place >= 0 ? pageOfPlace(pages, place) : -1; at >= 0) page = at;
        // The index is now final, so the model must not ask for it to be worked out from the
        // progress again.
        usePageIndex = true;
    }
    model.setNCpCount(list.size());
    model.setNCpIndex(cp);
    model.setNPageIndex(page);
    model.setFPageProgress(progress);
    model.setBUsePageIndex(usePageIndex);
    // Written even when it is -1, since a pooled page may still hold the place of its last use.
    model.setNPlace(place);
    if (!pages || pages->empty())
        vc->showContent(nullptr, cpTitle);
    else
        vc->showContent(&pages->at(size_t(page)),
                        page == 0 ? fatBook().value("bookName").toString() : cpTitle);
    if (directShow) showPage(vc, direction, animated);
    return vc;
}

// Turns the page on screen into the error page when it already stands for this chapter, and then
// returns null because there is nothing new to show. Otherwise a pooled page is filled and
// returned. cp must not be negative, as it indexes the catalogue.
ReadPageContainerPage *ReadPageContainer::showError(const QString &message, qint64 cp,
                                                    bool directShow,
                                                    PageNavigationDirection direction,
                                                    bool animated)
{
    const fnd::Array list = catalog();
    const qint64 count = list.size();
    ReadPageContainerPage *cur = curPageVC();
    ReadPageContainerPage *vc = nullptr;
    // Any two positions past the end count as the same page, so turning forward again on the last
    // error page does not stack up another.
    if (cur && (cur->pageModel().nCpIndex() == cp ||
                (cp >= count && cur->pageModel().nCpIndex() >= count)))
        vc = cur;
    else
        vc = static_cast<ReadPageContainerPage *>(idlePageVC(false));
    QString title;
    if (cp >= count) {
        title = fatBook().value("bookName").toString();
        // Past the end the index is pinned to the count: with 10 chapters a request for 12 is
        // stored as 10, so one turn back opens chapter 9, the last one.
        cp = count;
    } else {
        title = list.at(cp)["title"].toString();
    }
    ReadPageModel &model = vc->pageModel();
    model.setNPageIndex(0);
    model.setNPageCount(1);
    model.setBUsePageIndex(true);
    model.setNCpIndex(cp);
    model.setNCpCount(count);
    model.setPageStatus(ReadPageModel::StatusError);
    // The page shown keeps the place it was opened at, for the retry; a page from the pool
    // forgets the place it showed before.
    if (vc != cur) model.setNPlace(-1);
    vc->showErrorView(message, title, this);
    if (vc == cur) {
        resetLoadCpTip(false);
        return nullptr;
    }
    if (directShow) showPage(vc, direction, animated);
    return vc;
}

kit::ViewController *ReadPageContainer::gotoNextPage(bool next, bool directShow,
                                                     kit::ViewController *preCon, bool animated)
{
    // A two-sided curl asks for the sides of a sheet in turn. A content page is answered with its
    // own mirrored back; a back fails the cast, falls through and gets the neighbouring content
    // page, counted from the page on screen because a back has no position.
    if (isDoubleSided() && transitionStyle() == kit::PageTransitionStyle::PageCurl && !directShow &&
        dynamic_cast<ReadPageContainerPage *>(preCon)) {
        auto *bg = static_cast<ReadPageContainerBg *>(idlePageVC(true));
        bg->mirroredByView(preCon->view());
        return bg;
    }
    ReadPageContainerPage *cur = curPageVC();
    if (!cur) return nullptr;
    const ReadPageModel &m = cur->pageModel();
    const qint64 cp = m.nCpIndex();
    if (next) {
        // With 5 pages, index 3 goes on to 4, and index 4 to the first page of the next chapter. A
        // loading or error page has a count of 1, so a turn either way leaves its chapter.
        if (m.nPageIndex() >= 0 && m.nPageIndex() < m.nPageCount() - 1)
            return gotoCp(cp, m.nPageIndex() + 1, 0, true, directShow,
                          PageNavigationDirection::Forward, animated);
        return gotoCp(cp + 1, 0, 0, true, directShow, PageNavigationDirection::Forward, animated);
    }
    if (m.nPageIndex() >= 1 && m.nPageIndex() < m.nPageCount())
        return gotoCp(cp, m.nPageIndex() - 1, 0, true, directShow, PageNavigationDirection::Reverse,
                      animated);
    // The previous chapter may not be typeset yet and its page count unknown, so its end is asked
    // for as progress 1.0 instead of an index.
    return gotoCp(cp - 1, 0, 1.0f, false, directShow, PageNavigationDirection::Reverse, animated);
}

void ReadPageContainer::showPage(kit::ViewController *page, PageNavigationDirection direction,
                                 bool animated)
{
    animated = animated && !containers::device().didEnterBackground();
    std::vector<kit::ViewController *> vcs{page};
    // An animated curl is given both sides of the sheet, the content page and a back.
    if (transitionStyle() == kit::PageTransitionStyle::PageCurl && animated)
        vcs.push_back(idlePageVC(true));
    QPointer<ReadPageContainer> self(this);
    // The completion runs the same steps as a finished drag. Its empty list of previous pages lets
    // didFinishAnimating() tell a page shown by code from one turned by hand. The weak pointer
    // covers a container destroyed before the animation ends.
    setViewControllers(vcs, direction, animated, [self](bool) {
        if (self) self->didFinishAnimating(nullptr, true, {}, true);
    });
}

// ---- Turning

kit::ViewController *ReadPageContainer::viewControllerBefore(kit::PageViewController *,
                                                             kit::ViewController *vc)
{
    // m_reverse swaps the two answers: the page before this one on screen is then the next one in
    // the book.
    return gotoNextPage(m_reverse, false, vc, false);
}

kit::ViewController *ReadPageContainer::viewControllerAfter(kit::PageViewController *,
                                                            kit::ViewController *vc)
{
    return gotoNextPage(!m_reverse, false, vc, false);
}

void ReadPageContainer::didFinishAnimating(kit::PageViewController *, bool,
                                           const std::vector<kit::ViewController *> &previous,
                                           bool completed)
{
    // A drag that was let go leaves the old page up, so there is nothing to load or report.
    if (!completed) return;
    resetLoadCpTip(false);
    if (const ReadPageModel *model = curPageModel()) trimContents(model->nCpIndex());
    loadCurCp();
    // Read again because loadCurCp() turns the page into an error page when its query cannot
    // start, and that page must not prefetch.
    const ReadPageModel *model = curPageModel();
    // Prefetching starts on the second page of a chapter, or at once when it has a single page. A
    // chapter entered from its end starts it only when the turns get back to index 1.
    if (model && !catalog().isEmpty() && model->pageStatus() == ReadPageModel::StatusContent &&
        (model->nPageIndex() == 1 || model->nPageCount() == 1))
        loadMoreCp(model->nCpIndex());
    if (m_reader) m_reader->didPagingCompleted(!previous.empty());
}

// ---- Loading

void ReadPageContainer::resetLoadCpTip(bool show)
{
    // The old HUD goes before a new one is put up, so at most one is held here.
    if (m_loadCpTip) {
        m_loadCpTip->hide(false);
        m_loadCpTip = nullptr;
    }
    if (show)
        m_loadCpTip = LCInterfaceTool::sharedInstance().showHud(QStringLiteral("章节加载中"),
                                                                QString(), 0, view(), 0, false);
}

void ReadPageContainer::loadCurCp()
{
    ReadPageContainerPage *cur = curPageVC();
    const fnd::Array list = catalog();
    // Only a loading page sends a query, which lets didFinishAnimating() call this after each
    // completed turn.
    if (!cur || cur->pageModel().pageStatus() != ReadPageModel::StatusLoading) return;
    const qint64 cp = cur->pageModel().nCpIndex();
    if (cp < 0 || cp >= list.size()) return;
    resetLoadCpTip(true);
    // An empty answer also means the chapter was already out, for instance as a prefetch. The HUD
    // then stays up until that reply arrives.
    const QString error = m_loader.load(fatBook(), list.at(cp), cp);
    if (error.isEmpty()) return;
    resetLoadCpTip(false);
    showError(error, cp, true, PageNavigationDirection::Forward, false);
    LCInterfaceTool::sharedInstance().showHudText(QStringLiteral("读取章节失败"), error, 2, view(),
                                                  0, 20);
}

// Runs on a worker, so it works on its arguments alone. With cp 0, 3 chapters and chapter 0 held,
// the candidates -1, 1, 2 and 3 come down to 1 and 2.
std::vector<qint64> ReadPageContainer::chaptersToPrefetch(qint64 cp, qint64 cpCount,
                                                          const std::vector<qint64> &held)
{
    std::vector<qint64> out;
    for (qint64 k : {cp - 1, cp + 1, cp + 2, cp + 3})
        if (k >= 0 && k < cpCount && std::find(held.begin(), held.end(), k) == held.end())
            out.push_back(k);
    return out;
}

void ReadPageContainer::loadMoreCp(qint64 cp)
{
    // The neighbours wait until the page just shown has been drawn: their typesetting on the
    // workers must not compete with its first paint.
    kit::afterPendingPaint(this, [this, cp] { prefetchAround(cp); });
}

void ReadPageContainer::prefetchAround(qint64 cp)
{
    // The worker decides over a snapshot; the queries are sent back on the main thread,
    // where the engine's entry points and this container live.
    std::vector<qint64> held;
    for (const auto &entry : m_dicContents)
        held.push_back(entry.first);
    const qint64 count = catalog().size();
    // The weak pointer travels through the worker but is tested and used only back on the main
    // thread.
    QPointer<ReadPageContainer> self(this);
    fnd::dispatch::global([self, cp, count, held = std::move(held)] {
        const std::vector<qint64> wanted = chaptersToPrefetch(cp, count, held);
        if (wanted.empty()) return;
        fnd::dispatch::main([self, wanted] {
            if (!self) return;
            // A chapter may have arrived while the worker was deciding, so the held ones are
            // checked again. Those still out are skipped by the loader itself.
            for (qint64 k : wanted)
                if (!self->m_dicContents.count(k)) self->sendChapterQuery(k);
        });
    });
}

void ReadPageContainer::sendChapterQuery(qint64 cp)
{
    const fnd::Array list = catalog();
    // The reason for a query that never started is dropped: nobody is waiting for a neighbour, and
    // loadCurCp() asks again when a turn reaches it.
    if (cp >= 0 && cp < list.size()) m_loader.load(fatBook(), list.at(cp), cp);
}

void ReadPageContainer::onChapterLoaded(const ChapterLoader::Chapter &chapter)
{
    // A reply from a source the book no longer uses is dropped, as its text belongs to another
    // catalogue.
    if (fatBook().value(bookkey::kUseSName) != chapter.userInfo.value("querySourceName")) return;
    ReadPageContainerPage *page = curPageVC();
    const fnd::Array list = catalog();
    if (!page) return;
    const qint64 cur = page->pageModel().nCpIndex();
    const qint64 k = chapter.cp;
    // The index alone is not enough: after a catalogue reload the same number may name another
    // chapter, so the entry asked for must equal the one there now.
    if (cur < 0 || cur >= list.size() || k < 0 || k >= list.size() ||
        !(list.at(k) == chapter.queried))
        return;
    // A neighbour is kept when a turn or a prefetch reaches it; a failed one is asked again then.
    if (k != cur && (chapter.failed || k < cur - 1 || k > cur + 3)) return;
    // Failures of neighbours have already returned above, so this one concerns the chapter on
    // screen.
    if (chapter.failed) {
        // Text already on screen is not replaced by an error from a late reply.
        if (page->pageModel().pageStatus() == ReadPageModel::StatusContent) return;
        const QString error = ReaderChapterQuery::current().errorByUserInfo(chapter.userInfo);
        showError(error.isEmpty() ? QStringLiteral("读取章节失败") : error, cur, true,
                  PageNavigationDirection::Forward, false);
        // Below the error page's buttons, not over "换源" which it points to.
        LCInterfaceTool::sharedInstance().showHudText(
            QStringLiteral("读取章节失败"), QStringLiteral("如果多次尝试仍失败，请换源"), 2, view(),
            float(view()->bounds().height() * ReadErrorView::kHudDrop), 20);
        return;
    }
    onDivisionTextFinish(chapter.entries, k);
}

void ReadPageContainer::onDivisionTextFinish(const ReadPageEntries &pages, qint64 k)
{
    // Stored before the page is looked at, because gotoCp() below reads the entries back from this
    // map.
    m_dicContents[k] = pages;
    ReadPageContainerPage *page = curPageVC();
    if (!page) return;
    const ReadPageModel &m = page->pageModel();
    // A neighbour's chapter just stays held. A page waiting for this one, or showing its error, is
    // opened again from its own model: after a turn back into the chapter that is progress 1.0
    // with the index unused, so it opens from its end.
    if (m.nCpIndex() == k && m.pageStatus() != ReadPageModel::StatusContent)
        gotoCp(k, m.nPageIndex(), m.fPageProgress(), m.bUsePageIndex(), true,
               PageNavigationDirection::Forward, false, m.nPlace());
}

void ReadPageContainer::trimContents(qint64 around)
{
    // Only the chapters a turn or a prefetch can reach stay; a long session keeps a flat
    // footprint.
    for (auto it = m_dicContents.begin(); it != m_dicContents.end();) {
        // erase() invalidates the iterator it is given, so the loop goes on from the one it
        // returns.
        if (it->first < around - kKeepBefore || it->first > around + kKeepAfter)
            it = m_dicContents.erase(it);
        else
            ++it;
    }
}

// ---- Error view

void ReadPageContainer::readErrorViewDelegateBtnEvent(kit::Button *button)
{
    // Changing the source and going back are the reader's business; only a retry is handled here.
    if (button->tag() != ReadErrorView::kRetryTag) {
        if (m_reader) m_reader->readErrorViewDelegateBtnEvent(button);
        return;
    }
    if (kit::View *panel = button->superview()) panel->setHidden(true);
    ReadPageContainerPage *page = curPageVC();
    const qint64 cp = page ? page->pageModel().nCpIndex() : 0;
    if (page && !catalog().isEmpty() && cp < catalog().size()) {
        // loadCurCp() ignores a page that is not loading, so the error status has to go first.
        page->pageModel().setPageStatus(ReadPageModel::StatusLoading);
        loadCurCp();
    } else if (m_reader && m_reader->dicGoAfterLoadCatalog().isNothing()) {
        // Reached when the chapter is not in the catalogue. With 10 chapters the page past the end
        // has index 10, which is remembered for the reloaded catalogue, unless a destination is
        // already waiting there.
        m_reader->setDicGoAfterLoadCatalog(ReadingRecord::chapterStart(cp));
    }
    // A retry reloads the catalogue in either case, also when the chapter's own query has just
    // been sent.
    if (m_reader) m_reader->loadCatalog(true, true);
}
