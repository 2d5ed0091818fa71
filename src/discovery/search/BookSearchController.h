#pragma once
// The search screen the app shows: a word is sent as "searchBook" to every source of the
// search list, one source after another 0.3 s apart on the clock; each source is paged on
// its own as the user reaches the end of the results; replies of an earlier word or of a
// page handed back are dropped; the books of all sources merge into one row per book key,
// a shelved book standing as the shelf's own record.
//
// Threads: everything runs on the main thread. A sending pass takes its snapshot of the
// search items there and sends from clock steps there; the query engine works on its own
// threads and replies on the main thread.

#include "discovery/search/BookSearchVCBase2.h"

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

private:
    struct Send
    {
        fnd::Dict item;
        fnd::Dict config;
        fnd::Dict userInfo;
        qint64 pageIndex;
    };
    void sendStep(std::shared_ptr<std::vector<Send>> sends, size_t index, quint64 serial, int sent);
    void handleSearchReply(const fnd::Value &response, const fnd::Dict &userInfo);
    // Adds the records of one page to the rows; answers whether a new row came.
    bool mergeRecords(const fnd::Array &records, const QString &word, const QString &sourceName, qint64 *filtered);
    void finishPassIfIdle(bool added);
    void showNothingFound();

    fnd::Dict m_dicAllBookList;
    fnd::Dict m_dicFailSourceNameTmp;
    double m_lastSearchTime = 0;
    // Changes with every word: a pass sends only while it is the one it started with.
    quint64 m_searchSerial = 0;
};
