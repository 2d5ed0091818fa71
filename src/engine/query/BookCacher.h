#pragma once
// Downloads a run of chapters of one book ahead of reading, one chapter at a time, skipping
// chapters whose text is already stored, and reports progress and the end of the run to
// its owner (the text reader). Each chapter goes through the chapter query manager, which
// stores the text and marks it in the book's chapter-cache table.
//
// Main thread only: runs start there and the chapter replies are delivered there.

#include "engine/records/QueryRecords.h"

#include <QObject>

#include <functional>

class AppConfig;
class BookDbManager;
class BookQueryManager;
class LCDeviceInfoManager;

class BookCacherDelegate
{
public:
    virtual ~BookCacherDelegate() = default;
    // A chapter is about to be fetched; the cacher's counts tell how far the run is.
    virtual void BookCacherDelegateUpdateProgress() = 0;
    // The run ended: finished by itself, or stopped (by the owner, or for lack of network).
    virtual void BookCacherDelegateStop(bool finished) = 0;
};

class BookCacher : public LPNetWorkDelegate
{
public:
    // Shows a message with a detail to the user.
    using Notice = std::function<void(const QString &title, const QString &detail)>;

    struct Services
    {
        AppConfig &app;
        BookDbManager &books;
        LCDeviceInfoManager &device;
        BookQueryManager &query;
        Notice notice; // empty: the query engine's HUD
    };

    // Over the shared services.
    BookCacher();
    explicit BookCacher(const Services &services);
    ~BookCacher() override;

    // Starts a run over catalogue entries from beginIndex (the last entry when beyond),
    // at most cacheCount of them; ignored while a run is active.
    void cacheBook(fnd::Dict book, const fnd::Array &catalog, qint64 beginIndex, qint64 cacheCount);
    // Tells the delegate, then resets.
    void stop(bool finished);
    // Forgets the run and the delegate; the counts keep their last values.
    void reset();

    // Set while a run is active.
    const QString &bookKey() const { return m_bookKey; }
    qint64 curIndex() const { return m_curIndex; }
    qint64 progressCount() const { return m_progressCount; }
    qint64 cacheFailCount() const { return m_cacheFailCount; }
    qint64 needCacheCount() const { return m_needCacheCount; }
    BookCacherDelegate *delegate() const { return m_delegate; }
    // The owner outlives the runs it starts, or clears itself here first.
    void setDelegate(BookCacherDelegate *delegate) { m_delegate = delegate; }

    void lpNetWorkDelegateQueryFinish(const fnd::Value &response, const fnd::Dict &config,
                                      const fnd::Dict &userInfo) override;

private:
    // Handles the next chapter: asks for the first one not stored, or ends the run.
    void cacheNextFile();

    Services m_services;
    BookCacherDelegate *m_delegate = nullptr;
    QString m_bookKey;
    qint64 m_curIndex = 0;
    qint64 m_progressCount = 0;
    qint64 m_cacheFailCount = 0;
    qint64 m_needCacheCount = 0;
    fnd::Dict m_book;
    fnd::Array m_catalog;
    QString m_sourceName;
    fnd::Dict m_storedIds;
    QObject m_context; // the chapter replies reach this object only while it lives
};
