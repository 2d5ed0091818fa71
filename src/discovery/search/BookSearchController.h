#pragma once
// The search screen the app shows: a word is sent as "searchBook" to every source of the
// search list, one source after another 0.3 s apart on the clock; each source is paged on
// its own as the user reaches the end of the results; replies of an earlier word (their
// pass's ticket is no longer current) or of a page handed back are dropped; the books of
// all sources merge into one row per book key, a shelved book standing as the shelf's own
// record.
//
// Threads: everything runs on the main thread. A sending pass takes its snapshot of the
// search items there and sends through the engine's paced sender, whose steps are clock
// timers there; the query engine works on its own threads and replies on the main thread.

#include "discovery/search/BookSearchVCBase2.h"
#include "engine/search/PacedSender.h"

namespace ui {
class EmptyStateView;
}

class BookSearchController : public BookSearchVCBase2
{
    Q_OBJECT

public:
    static constexpr double kSendPause = 0.3;

    static BookSearchController *create();
    // all: drops the pool; otherwise keeps its last screen and resets it.
    static void reuseClear(bool all);
    static QList<BookSearchController *> reusePool();

    fnd::Dict dicAllBookList();
    void setDicAllBookList(const fnd::Dict &v) { m_dicAllBookList = v; }
    void reuseReset() override;
    bool searchWord(const QString &word) override;
    void refreshControl_onLoadMorePageNoDelay() override;
    void refreshControl_onLoadMorePage() override;
    void lpNetWorkDelegateQueryFinish(const fnd::Value &response, const fnd::Dict &config,
                                      const fnd::Dict &userInfo) override;
    void feedBackFailSourceNameTmp(const QString &name);
    // What the list says under its rows when the word in hand found nothing (for which word),
    // or sites failed it (which and why, with a retry); nullptr otherwise.
    ui::EmptyStateView *endNote() const;

protected:
    void searchBarTextDidBeginEditing() override;

private:
    // A page not sent (the screen is covered or shows its panels) is asked at the next pass.
    static void handBack(fnd::Dict item, qint64 pageIndex);
    void handleSearchReply(const fnd::Value &response, const fnd::Dict &userInfo);
    // Adds the records of one page to the rows; answers whether a new row came.
    bool mergeRecords(const fnd::Array &records, const QString &word, const QString &sourceName,
                      qint64 *filtered);
    // Whether a source of the list may have another page of the word in hand.
    bool hasMorePages(const fnd::Dict &item) const;
    // The source answered its last page, or none: it is not asked again for this word.
    void endPages(const fnd::Dict &item);
    void finishPassIfIdle(bool added);
    void showNothingFound();
    // The failed sites stay on the list until the next search, not in a passing notice; so
    // does a search that found nothing.
    void showFailures();
    void showEndNote(ui::EmptyStateView *view);
    void clearEndNote();

    fnd::Dict m_dicAllBookList;
    fnd::Dict m_dicFailSourceNameTmp;
    // The sites whose search failed for the word in hand, and why, in the order they failed.
    QList<QPair<QString, QString>> m_failedSites;
    QPointer<ui::EmptyStateView> m_endNote;
    double m_lastSearchTime = 0;
    // The word in hand (trimmed once, by the search bar's base) and the items of the source
    // list it was sent to, while they may have more pages. Held by identity: a list built
    // anew (a filter change) is asked nothing until a word is searched again.
    QString m_pagingWord;
    QList<fnd::Dict> m_pagingItems;
    // Every word stops the passes of the word before: they send no more and their replies
    // are stale.
    PacedSender m_sender;
};
