#pragma once
// "搜索内容": the text of the open book's chapters that are already stored (every chapter
// of a book imported from a file), searched chapter by chapter for a typed regular
// expression (case ignored). Hits are listed under their chapter's title with a short
// excerpt, the match in red; a load step ends after the chapter that brings the step to
// 20 hits and the next starts when the user pulls up. Choosing a hit opens the reader
// there. Nothing is fetched: chapters are read with the cache-only policy.
//
// Threads: the screen lives on the main thread. Each chapter's text arrives on the query's
// worker thread (a local book's chapters are read by runs on the global queue) and is
// matched there by the search's task, which hands the hits to the main thread in chapter
// order; chapters are searched ahead of the step that shows them. A new search or leaving
// the screen stops the task between two matches, and a step that spends more than
// kStepTimeLimit seconds matching ends with "搜索超时" (a local book's runs searched ahead
// between steps count that time from their own start).

#include "engine/records/QueryRecords.h"
#include "readerui/tools/BookTextSearch.h"
#include "ui/bases/LCMJRefreshBases.h"

#include <QColor>
#include <QPointer>

#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "platform/kit/controls/text_input.h"

namespace readerui {

class BookSearchTask;

class TextReadSearchVC : public LCMJRefreshTableConBase
{
    Q_OBJECT
    Q_PROPERTY(fnd::Value dicFatBook READ dicFatBook WRITE setDicFatBook)
    Q_PROPERTY(fnd::Value arrCatalog READ arrCatalog WRITE setArrCatalog)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText)

public:
    static TextReadSearchVC *create() { return ui::createScreen<TextReadSearchVC>(); }
    ~TextReadSearchVC() override;

    static constexpr double kStepTimeLimit = 10;
    // Chapter queries kept out at once: each waits on a file and a worker, so several are
    // asked for ahead of the one being shown; answers are taken in chapter order.
    static constexpr size_t kQueriesAhead = 8;
    // A local book's chapters are read and searched in runs by up to kRunWorkers workers
    // of the global queue, with up to kRunsAhead runs and kChaptersAhead chapters out
    // (queued runs keep the workers going); runs start at one chapter and double up to
    // kLongestRun, so the first hits come after one chapter's search.
    static constexpr int kRunWorkers = 4;
    static constexpr int kRunsAhead = 8;
    static constexpr qint64 kChaptersAhead = 256;
    static constexpr qint64 kLongestRun = 32;
    // Seconds between reloads of the list while a step brings rows.
    static constexpr double kReloadInterval = 0.1;

    const fnd::Value &dicFatBook() const { return m_dicFatBook; }
    void setDicFatBook(const fnd::Value &book) { m_dicFatBook = book; }
    const fnd::Value &arrCatalog() const { return m_arrCatalog; }
    void setArrCatalog(const fnd::Value &catalog) { m_arrCatalog = catalog; }
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text) { m_searchText = text; }

    kit::SearchBar *searchBar() const { return m_searchBar; }
    qint64 cpIndex() const { return m_cpIndex; }
    qint64 catalogCount() const { return m_catalogCount; }
    qint64 loadCountPerTimes() const { return m_loadCountPerTimes; }
    qint64 loadCounterCurTimes() const { return m_loadCounterCurTimes; }
    // Whether a load step is running.
    bool searching() const { return m_searching; }
    const QColor &highlightColor() const { return m_highlightColor; }

    void searchBarSearchButtonClicked();
    // Sends the next stored chapters' queries (up to kQueriesAhead out); false when none
    // is out and nothing is left to search.
    bool loadMoreDataAuto();
    void refreshControl_onLoadMorePage() override;
    void refreshControl_onLoadMorePageNoDelay() override;

    int numberOfSectionsInTableView(kit::TableView *table) override;
    int tableViewNumberOfRowsInSection(kit::TableView *table, int section) override;
    QString tableViewTitleForHeaderInSection(kit::TableView *table, int section) override;
    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                       const kit::IndexPath &path) override;
    double tableViewHeightForRowAtIndexPath(kit::TableView *table,
                                            const kit::IndexPath &path) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView *table,
                                          const kit::IndexPath &path) override;

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    friend class BookSearchTask;
    struct ChapterHits
    {
        qint64 cpIndex = 0;
        std::vector<SearchHit> hits;
        bool timedOut = false;
    };
    // Chapters' answers, in chapter order, on the main thread.
    void onChaptersSearched(const BookSearchTask *task, std::vector<ChapterHits> chapters);
    void stopTask();
    // Takes the answers that are in, in chapter order, and sends more queries; true when
    // the step ended.
    bool takeAnswers();
    // Ends the load step, showing the rows it brought; more: whether anything is left.
    void endStep(bool more);
    void showNewSections();
    void reloadSoon();
    kit::View *hudView();

    fnd::Value m_dicFatBook;
    fnd::Value m_arrCatalog;
    QString m_searchText;
    QPointer<kit::SearchBar> m_searchBar;
    QColor m_highlightColor;
    qint64 m_catalogCount = 0;
    qint64 m_cpIndex = -1;
    qint64 m_loadCountPerTimes = 20;
    qint64 m_loadCounterCurTimes = 0;
    QString m_sourceName;
    fnd::Value m_dicCachedCpId;
    std::shared_ptr<BookSearchTask> m_task;
    struct Answer
    {
        std::vector<SearchHit> hits;
        bool timedOut = false;
    };
    // Chapters asked for, in order, and the answers that came in.
    std::deque<qint64> m_pending;
    std::map<qint64, Answer> m_answered;
    qint64 m_nextToSend = 0;
    // The length of a local book's next run of chapters.
    qint64 m_runLength = 1;
    int m_runsOut = 0;
    bool m_reloadDue = false;
    bool m_searching = false;
    bool m_appeared = false;
};

} // namespace readerui
