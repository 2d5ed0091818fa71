/*
 * Keeps two stacked panels in the header of the search table: related words on top, search history
 * beneath. Starting to edit installs the header. A text change then draws related words from the
 * cache or queries the configured sources, whose replies are merged into the cache and drawn if
 * the text is still the same. resetHeaderPannelView() rebuilds a panel, restacks both and resizes
 * the header. A nil m_arrHistory means the history must be read again.
 */
#include "discovery/search/BookSearchVCBase2.h"

#include "ui/actions/LCQuorvelConfig.h"
#include "core/device/LCDeviceInfoManager.h"
#include "core/settings/LCSettingManager.h"
#include "discovery/search/BookSearchHeaderPannel.h"
#include "discovery/DiscoveryServices.h"
#include "engine/query/BookQueryManager.h"
#include "engine/network/LPNetWork1.h"
#include "engine/records/ScreenQuery.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/lists/refresh_control.h"
#include "platform/kit/controls/text_input.h"
#include "storage/records/LCRecordManagerV2.h"
#include "ui/bases/UiServices.h"

#include <algorithm>

using discovery::DiscoveryServices;
using fnd::Array;
using fnd::Dict;
using fnd::Value;

void BookSearchVCBase2::reuseReset()
{
    BookSearchVCBase1::reuseReset();
    m_arrHistory = Value();
}

void BookSearchVCBase2::viewDidLoad()
{
    BookSearchVCBase1::viewDidLoad();
    LCSettingManager &settings = *ui::UiServices::current().settings;
    m_showRelated = settings.boolForKey(QStringLiteral("search_showRel"));
    m_showHistory = settings.boolForKey(QStringLiteral("search_showHis"));
}

void BookSearchVCBase2::viewDidAppear(bool animated)
{
    LCSettingManager &settings = *ui::UiServices::current().settings;
    const double width = view()->bounds().width();
    if (settings.boolForKey(QStringLiteral("search_showRel")) != m_showRelated) {
        // The flag flips before the rebuild because arrRelateWord() reads it to decide whether
        // there are words to show.
        m_showRelated = !m_showRelated;
        resetHeaderPannelView(width, kRelatedPannelTag);
    }
    if (settings.boolForKey(QStringLiteral("search_showHis")) != m_showHistory) {
        m_showHistory = !m_showHistory;
        resetHeaderPannelView(width, kHistoryPannelTag);
    }
    BookSearchVCBase1::viewDidAppear(animated);
}

void BookSearchVCBase2::viewWillLayoutSubviews()
{
    BookSearchVCBase1::viewWillLayoutSubviews();
    if (!m_tableHeader) return;
    const double width = view()->bounds().width();
    // A rebuild gives the header the new width, so the next layout pass stops here instead of
    // laying out the word buttons again.
    if (qFuzzyCompare(m_tableHeader->frame().width(), width)) return;
    if (m_showRelated) resetHeaderPannelView(width, kRelatedPannelTag);
    if (m_showHistory) resetHeaderPannelView(width, kHistoryPannelTag);
}

bool BookSearchVCBase2::searchWord(const QString &word)
{
    const bool started = BookSearchVCBase1::searchWord(word);
    if (started) m_arrHistory = Value();
    return started;
}

void BookSearchVCBase2::onHeaderItemBtnEvent(kit::Button *button)
{
    searchWord(button->title());
}

void BookSearchVCBase2::onHeaderMoreBtnEvent(BookSearchHeaderPannel *pannel)
{
    if (pannel->tag() == kRelatedPannelTag) {
        ui::UiServices::current().actions->openBaidu(searchBar()->text(), false);
        return;
    }
    // Cache and records both go before the panel is reset, because arrHistory() would otherwise
    // return the old words and the panel would not shrink.
    m_arrHistory = Value();
    DiscoveryServices::current().records->removeRecordsByFileName(kHistoryFile, QString());
    resetHeaderPannelView(view()->bounds().width(), kHistoryPannelTag);
}

Dict BookSearchVCBase2::relatedWordCaches()
{
    // Creates the cache on first use. The keys of an entry are the related words, so a word
    // offered by several sources is held once.
    if (!m_dicRelatedWordCaches.isDict()) m_dicRelatedWordCaches = Dict();
    return m_dicRelatedWordCaches.dict();
}

Value BookSearchVCBase2::arrRelateWord() const
{
    if (!m_showRelated) return Value();
    // The cache is keyed by the trimmed text; it is read the same way.
    const QString word = trimmedWord(searchBar() ? searchBar()->text() : QString());
    const Value entry =
        m_dicRelatedWordCaches.isDict() ? m_dicRelatedWordCaches.dict().value(word) : Value();
    QStringList words = entry.isDict() ? entry.dict().keys() : QStringList();
    // Sorting comes before the cut, so the longest words are dropped: of 18 words the 15 shortest
    // stay. Words of equal length keep their key order.
    std::stable_sort(words.begin(), words.end(),
                     [](const QString &a, const QString &b) { return a.size() < b.size(); });
    if (words.size() > kMaxRelated) words = words.mid(0, kMaxRelated);
    return Array::fromStrings(words);
}

Value BookSearchVCBase2::arrHistory()
{
    if (!m_showHistory) return Value();
    // The record file is read only while the cache is nil; of 25 records the first 20 are kept.
    if (m_arrHistory.isNil()) {
        Array records = DiscoveryServices::current()
                            .records->getRecordsByFileName(kHistoryFile, QString(), 1)
                            .array();
        Array cut;
        for (qsizetype i = 0; i < records.size() && i < kMaxHistory; ++i)
            cut.append(records.at(i));
        m_arrHistory = cut;
    }
    return m_arrHistory;
}

BookSearchHeaderPannel *BookSearchVCBase2::pannel(int tag) const
{
    return m_tableHeader ? dynamic_cast<BookSearchHeaderPannel *>(m_tableHeader->viewWithTag(tag))
                         : nullptr;
}

kit::View *BookSearchVCBase2::tableHeader()
{
    // The height of 100 is provisional; the resets below set the real one. They return at once
    // without a header, so m_tableHeader is assigned first. The related panel is built only here,
    // as text changes refresh it later.
    if (!m_tableHeader) {
        m_tableHeader = new kit::View(QRectF(0, 0, view()->bounds().width(), 100));
        m_tableHeader->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
        m_tableHeader->setBackgroundColor(
            LCDeviceInfoManager::sharedInstance().backGroundColor().current());
        resetHeaderPannelView(view()->bounds().width(), kRelatedPannelTag);
    }
    resetHeaderPannelView(view()->bounds().width(), kHistoryPannelTag);
    return m_tableHeader;
}

void BookSearchVCBase2::resetHeaderPannelView(double width, int tag)
{
    if (!m_tableHeader) return;
    if (tag == kRelatedPannelTag)
        resetHeaderPannelView(width, tag, 2, QStringLiteral("搜索热词"), QString(),
                              arrRelateWord().array(), QString());
    else
        resetHeaderPannelView(width, tag, 1, QStringLiteral("搜索历史"), QStringLiteral("清空"),
                              arrHistory().array(), QStringLiteral("lcrecordkey_key"));
    // Both panels are looked up whichever one was rebuilt, because the related panel's height
    // decides where the history starts. With heights 80 and 60 the history moves to y 80 and the
    // header becomes 140 high.
    BookSearchHeaderPannel *history = pannel(kHistoryPannelTag);
    BookSearchHeaderPannel *related = pannel(kRelatedPannelTag);
    const double relatedH = related ? related->frame().height() : 0;
    const double historyH = history ? history->frame().height() : 0;
    if (history) history->setFrame(QRectF(0, relatedH, history->frame().width(), historyH));
    const double height = relatedH + historyH;
    // qFuzzyCompare() does not work against zero, and the height is 0 when neither panel has
    // content, so 1 is added to both sides.
    if (!qFuzzyCompare(m_tableHeader->frame().height() + 1, height + 1) ||
        !qFuzzyCompare(m_tableHeader->frame().width(), width)) {
        m_tableHeader->setFrame(QRectF(0, 0, width, height));
        if (tableView()->tableHeaderView() == m_tableHeader)
            tableView()->setTableHeaderView(m_tableHeader);
    }
}

// Builds or refills one panel and leaves it at y 0; the caller then moves the history down.
// Without data an existing panel shrinks to height 0 and a missing one is not created, so the
// result may be null.
BookSearchHeaderPannel *BookSearchVCBase2::resetHeaderPannelView(double width, int tag, int index,
                                                                 const QString &title,
                                                                 const QString &moreTitle,
                                                                 const Array &data,
                                                                 const QString &key)
{
    BookSearchHeaderPannel *p = pannel(tag);
    if (data.isEmpty()) {
        if (p) p->setFrame(QRectF(0, 0, width, 0));
        return p;
    }
    if (!p) {
        p = new BookSearchHeaderPannel(QRectF(0, 0, width, 0), 15);
        p->setTag(tag);
        p->setSearchVC(this);
        p->titleLb()->setText(title);
        p->moreBtn()->setTitle(moreTitle);
        p->moreBtn()->setHidden(moreTitle.isEmpty() && tag != kRelatedPannelTag);
        m_tableHeader->insertSubview(p,
                                     std::min<int>(index, int(m_tableHeader->children().size())));
    } else {
        p->setFrame(QRectF(0, 0, width, p->frame().height()));
    }
    kit::Button *last = p->resetItemBtns(data, key);
    // The last button marks the end of the content: a bottom edge at 95 gives a panel 110 high.
    const double height = last ? last->frame().bottom() + 15 : 0;
    p->setFrame(QRectF(0, 0, width, height));
    return p;
}

void BookSearchVCBase2::searchBarTextDidBeginEditing()
{
    m_tableHeaderViewVisible = true;
    if (inSearchView()->isAnimating()) inSearchView()->stopAnimating();
    if (!tableView()->tableHeaderView()) tableView()->setTableHeaderView(tableHeader());
    if (kit::RefreshAutoFooter *footer = tableView()->refreshFooter()) footer->setHidden(true);
    tableView()->reloadData();
    searchBarTextDidChange();
}

void BookSearchVCBase2::searchBarTextDidChange()
{
    if (m_arrRelatedWordConfig.isEmpty() || !m_showRelated) return;
    const QString word = trimmedWord(searchBar()->text());
    Dict caches = relatedWordCaches();
    // An entry means a reply for this word was already handled, even one without words. An empty
    // entry thus prevents another query and leaves the panel as it is.
    if (caches.contains(word)) {
        if (!caches.value(word).dict().isEmpty())
            resetHeaderPannelView(view()->bounds().width(), kRelatedPannelTag);
        return;
    }
    LPNetWork1 *engine = DiscoveryServices::current().engine;
    // Each source gets its own query. The word travels in userInfo and comes back with the reply,
    // which uses it to find the cache entry.
    for (const Value &item : m_arrRelatedWordConfig) {
        Dict userInfo = ScreenQuery::userInfo(LPNetWorkDelegate::targetValue(this, this),
                                              ScreenQuery::word(word));
        userInfo.set(QStringLiteral("tryCounter"), 3);
        userInfo.set(QStringLiteral("querySourceName"), item["sourceName"]);
        engine->queryConfig(item["relatedWord"].dict(), userInfo);
    }
}

void BookSearchVCBase2::lpNetWorkDelegateQueryFinish(const Value &response, const Dict &config,
                                                     const Dict &userInfo)
{
    if (config.value(QStringLiteral("actionID")).toString() != QLatin1String("relatedWord")) return;
    // An empty answer while offline is not stored, so the word can be queried again; with a
    // network it goes on and leaves an entry.
    if (response.isNothing() && !ui::UiServices::current().device->networkEnable()) return;
    const QString word = QueryReply{userInfo}.sentParams().keyWord();
    Dict caches = relatedWordCaches();
    if (!caches.value(word).isDict()) caches.set(word, Dict());
    Dict entry = caches.value(word).dict();
    // Words come as an array, bare or under "list", or else as the keys of a dictionary: {"list":
    // ["a", "b"]} and ["a", "b"] both add a and b.
    const Value list =
        response.isDict() && response["list"].isArray() ? response["list"] : response;
    if (list.isArray()) {
        for (const Value &w : list.array()) {
            if (w.isNonEmptyText()) entry.set(w.toString(), w);
        }
    } else if (list.isDict()) {
        for (const QString &k : list.dict().keys())
            entry.set(k, k);
    }
    // A late reply fills the cache but is not drawn: one for "ab" must not replace the words shown
    // once the bar reads "abc".
    if (!entry.isEmpty() && trimmedWord(searchBar()->text()) == word)
        resetHeaderPannelView(view()->bounds().width(), kRelatedPannelTag);
}
