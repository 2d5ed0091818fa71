// Loading, placing and dropping chapters, and going to a record.

#include "reader/containers/ReadScrollContainer.h"

#include "core/toolbox/LCCommonTool.h"
#include "engine/records/ReadingRecord.h"
#include "engine/records/ScreenQuery.h"
#include "platform/kit/lists/refresh_control.h"
#include "reader/containers/ReaderChapterQuery.h"
#include "reader/controllers/ReadVCBase2.h"
#include "reader/typesetting/PaibanManager.h"
#include "storage/shelf/BookKeys.h"

#include <cmath>

namespace {

// loadCp also returns this text for a chapter that is already held or still being loaded, not just
// for one past the end of the catalogue.
const QString kAlreadyLast = QStringLiteral("已经是最后一页");

} // namespace

void ReadScrollContainer::endHeaderRefreshing()
{
    if (kit::RefreshHeader *header = m_tableView->refreshHeader(); header && header->isRefreshing())
        header->endRefreshing();
}

void ReadScrollContainer::endFooterRefreshing()
{
    if (kit::RefreshAutoFooter *footer = m_tableView->refreshFooter();
        footer && footer->isRefreshing())
        footer->endRefreshing();
}

// ---- Growing

void ReadScrollContainer::onLoadPreCp()
{
    // With no chapter above, no query goes out and no reply will come to stop the header, so it is
    // stopped here.
    if (m_arrCpIndex.empty() || m_arrCpIndex.front() == 0) {
        endHeaderRefreshing();
        return;
    }
    loadCp(m_arrCpIndex.front() - 1);
}

void ReadScrollContainer::onLoadNextCp()
{
    if (!m_arrCpIndex.empty() && m_arrCpIndex.back() + 1 < catalog().size()) {
        loadCp(m_arrCpIndex.back() + 1);
        return;
    }
    if (kit::RefreshAutoFooter *footer = m_tableView->refreshFooter())
        footer->endRefreshingWithNoMoreData();
}

// The chapter asked for is the one after the last visible row's chapter, not the one after the end
// of the list. With m_arrCpIndex {4, 5, 6} and the last visible row in section 1, it is chapter 6;
// if that one is held already, loadCp returns without sending anything.
void ReadScrollContainer::loadMoreCp()
{
    const std::vector<kit::IndexPath> visible =
        m_tableView ? m_tableView->indexPathsForVisibleRows() : std::vector<kit::IndexPath>();
    if (visible.empty() || size_t(visible.back().section) >= m_arrCpIndex.size()) return;
    loadCp(m_arrCpIndex[size_t(visible.back().section)] + 1);
}

QString ReadScrollContainer::loadCp(qint64 cp)
{
    const fnd::Array list = catalog();
    // One query per chapter: a chapter held or on its way is not asked for twice. The range test
    // also keeps list.at(cp) below within the catalogue.
    if (m_dicContents.count(cp) || m_loader.isOut(cp) || cp < 0 || cp >= list.size())
        return kAlreadyLast;
    return m_loader.load(fatBook(), list.at(cp), cp);
}

// ---- Replies

bool ReadScrollContainer::replyStillWanted(qint64 cp, const fnd::Dict &userInfo,
                                           const fnd::Value &queried) const
{
    const fnd::Array list = catalog();
    if (cp < 0 || cp >= list.size() || m_arrCpIndex.empty()) return false;
    // The source or the catalogue may have changed while the query was out. A reply counts only if
    // it names the source now in use and its catalogue entry still equals the one that was
    // queried.
    if (userInfo.value("querySourceName").toString() !=
            fatBook().value(bookkey::kUseSName).toString() ||
        !(list.at(cp) == queried))
        return false;
    // One chapter beyond either end is accepted, since that is how the list grows: {4, 5} takes 3
    // to 6. Anything further would leave a gap.
    return cp >= m_arrCpIndex.front() - 1 && cp <= m_arrCpIndex.back() + 1 &&
           !m_dicContents.count(cp);
}

void ReadScrollContainer::onChapterLoaded(const ChapterLoader::Chapter &chapter)
{
    // The chapter stayed out while it was typeset, so a row drawn meanwhile did not ask for
    // it again; whether it still belongs to the list is told now, on the main thread.
    const qint64 cp = chapter.cp;
    if (!replyStillWanted(cp, chapter.userInfo, chapter.queried)) return;
    // The heights go in before processPageData runs, because goRecordAfterLoadCp, which it may
    // call, reads them to find the offset of a page.
    if (!chapter.failed && !chapter.heights.empty()) m_dicHeight[cp] = chapter.heights;
    processPageData(chapter.failed ? nullptr : chapter.entries, chapter.userInfo,
                    chapter.queried["title"].toString());
}

// ---- Placing

void ReadScrollContainer::processPageData(const ReadPageEntries &pages, const fnd::Dict &userInfo,
                                          const QString &cpTitle)
{
    const qint64 c = QueryReply{userInfo}.cpIndex();
    // Taken before the list grows; the comparisons after the reload are made against this chapter.
    const qint64 cur = curCpIndex();
    if (m_arrCpIndex.empty() || c < m_arrCpIndex.front() - 1 || c > m_arrCpIndex.back() + 1) return;
    const bool hasPages = pages && !pages->empty();
    if (hasPages) {
        m_dicQueryError.erase(c);
        m_dicContents[c] = pages;
    } else {
        // A failed chapter still goes on to get its section, so its error has a row to show in.
        // Nothing is put in m_dicContents for it, which leaves loadCp free to ask for it again.
        QString error = ReaderChapterQuery::current().errorByUserInfo(userInfo);
        if (error.isEmpty()) error = QStringLiteral("请求错误");
        m_dicQueryError[c] = {cpTitle + QLatin1Char('\n') + error,
                              LCCommonTool::sharedInstance().getLastestTimeStamp()};
    }
    // Asked before the insertion below: the shift at the end needs to know whether the chapter
    // already took up room in the list.
    const bool hadSection = held(c);
    if (c == m_arrCpIndex.front() - 1) {
        endHeaderRefreshing();
        m_arrCpIndex.insert(m_arrCpIndex.begin(), c);
        // A section inserted at the front moves every other section down by one, so the remembered
        // path would now name a different chapter.
        m_lastIndexPath.reset();
    } else if (c == m_arrCpIndex.back() + 1) {
        if (c == catalog().size() - 1) {
            if (kit::RefreshAutoFooter *footer = m_tableView->refreshFooter())
                footer->endRefreshingWithNoMoreData();
        } else {
            endFooterRefreshing();
        }
        m_arrCpIndex.push_back(c);
    }
    m_tableView->reloadData();

    if (!m_goRecordAfterLoadCp.isNothing() && ReadingRecord{m_goRecordAfterLoadCp}.cpIndex() == c) {
        goRecordAfterLoadCp(c);
    } else {
        if (c == cur) didPagingCompleted(false);
        // Reading forward, chapters far above are dropped first and then the next one is asked
        // for. A failed chapter does neither, so an error does not set off a run of further
        // queries.
        if (c > cur && hasPages) {
            const int curSection = sectionOf(cur);
            if (curSection >= kClearSection) clearPreSection(curSection);
            loadMoreCp();
        }
        if (c < cur) {
            // Rows arrived above: move with them so the text on screen stays where it is.
            double h = chapterHeight(c, 0);
            // A section that was there before is taken to have filled one screen, so only the
            // difference is new. With a screen of 844 and a chapter of 2400, the offset moves by
            // 1556.
            if (hadSection) h -= std::trunc(screenSize().height());
            if (h != 0) shiftOffset(h);
        }
    }
    // A failed load keeps the waiting record, so a later load of the chapter can still go to its
    // place.
    if (hasPages) m_goRecordAfterLoadCp = fnd::Value();
}

// Builds the offset of the record's page by adding up the chapters above c and then the rows
// before that page. If c has fewer than two pages, or has failed, the offset stays at the top of
// its section.
void ReadScrollContainer::goRecordAfterLoadCp(qint64 c)
{
    double h = 0;
    for (qint64 cp : m_arrCpIndex) {
        if (cp < c) {
            h = chapterHeight(cp, h);
            continue;
        }
        if (cp > c) break;
        const auto found = m_dicContents.find(cp);
        const qint64 count =
            found == m_dicContents.end() || !found->second ? 0 : qint64(found->second->size());
        if (count < 2) break;
        const ReadingRecord record{m_goRecordAfterLoadCp};
        // The page is first estimated from the record's progress. A place, when the record has one
        // and it is found in these pages, overrides the estimate.
        qint64 k = PaibanManager::pageIndexByPageCount(count, 0, float(record.progress()), false);
        m_openedPlace = record.place();
        if (const qint64 at = m_openedPlace >= 0 ? rowOfPlace(found->second, m_openedPlace) : -1;
            at >= 0)
            k = at;
        m_openedRow = {cp, k};
        const auto heights = m_dicHeight.find(cp);
        if (heights != m_dicHeight.end() && qint64(heights->second.size()) == count) {
            // Each row height is truncated before it is added, not the sum: rows of 700.6 and
            // 650.6 give 1350, not 1351.
            for (qint64 i = 0; i < k; ++i)
                h += std::trunc(heights->second[size_t(i)]);
        } else {
            // Without one height per page, each row counts as a full screen: screen 844, k = 3 and
            // 1000 above give 3532.
            h = std::trunc(screenSize().height() * double(k) + h);
        }
        break;
    }
    if (m_tableView->contentOffset() != QPointF(0, h)) m_tableView->setContentOffset(QPointF(0, h));
    didPagingCompleted(false);
}

// Drops the chapters more than kKeepAbove sections above section s, then moves the offset up by
// their total height so the text on screen keeps its place.
void ReadScrollContainer::clearPreSection(int s)
{
    const int n = std::min<int>(s - kKeepAbove, int(m_arrCpIndex.size()));
    if (n <= 0) return;
    double total = 0;
    for (int i = 0; i < n; ++i) {
        const qint64 cp = m_arrCpIndex[size_t(i)];
        // chapterHeight adds to the total passed in. It is called before the chapter's heights and
        // pages are erased.
        total = chapterHeight(cp, total);
        m_dicHeight.erase(cp);
        m_dicContents.erase(cp);
    }
    m_arrCpIndex.erase(m_arrCpIndex.begin(), m_arrCpIndex.begin() + n);
    m_tableView->reloadData();
    shiftOffset(-total);
}

// ---- Records

void ReadScrollContainer::gotoRecord(const fnd::Value &record)
{
    m_lastIndexPath.reset();
    m_dicHeight.clear();
    m_dicContents.clear();
    m_loader.forget();
    m_dicQueryError.clear();
    endHeaderRefreshing();
    // Any state but Idle is ended, not just refreshing: a footer that reported no more data in the
    // old list must be able to load again in the new one.
    if (kit::RefreshAutoFooter *footer = m_tableView->refreshFooter();
        footer && footer->state() != kit::RefreshState::Idle)
        footer->endRefreshing();
    m_openedPlace = -1;
    qint64 cp = ReadingRecord{record}.cpIndex();
    // An index outside the catalogue opens chapter 0. The waiting record keeps its own index, so
    // processPageData does not match it with chapter 0, which then stays at its top.
    if (cp < 0 || cp >= catalog().size()) cp = 0;
    m_arrCpIndex = {cp};
    m_goRecordAfterLoadCp = record;
    // The list starts over from its top: the single loading row must be on screen to ask
    // for its chapter (an offset left deep in the old list would show nothing, for good).
    m_tableView->setContentOffset(QPointF(0, 0));
    m_tableView->reloadData();
}

// Jumps to the first row of the neighbouring chapter. If that chapter has no section yet, one is
// added without content, and the scroll goes there before any text has arrived.
void ReadScrollContainer::gotoNextCp(bool next)
{
    const qint64 target = curCpIndex() + (next ? 1 : -1);
    if (target < 0 || target >= catalog().size()) return;
    int section = sectionOf(target);
    if (section < 0 && (m_arrCpIndex.empty() || (next ? target != m_arrCpIndex.back() + 1
                                                      : target != m_arrCpIndex.front() - 1)))
        return; // the list stays without gaps
    if (section < 0) {
        if (next) {
            // With {4, 5} and chapter 5 on screen, going on appends 6 and scrolls to section 2.
            m_arrCpIndex.push_back(target);
            endFooterRefreshing();
            section = int(m_arrCpIndex.size()) - 1;
        } else {
            m_arrCpIndex.insert(m_arrCpIndex.begin(), target);
            endHeaderRefreshing();
            section = 0;
        }
        m_tableView->reloadData();
    }
    m_tableView->scrollToRowAtIndexPath(kit::IndexPath{section, 0}, kit::ScrollPosition::Top,
                                        false);
}
