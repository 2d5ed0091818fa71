#pragma once
// The app's root screen: the bookshelf plus the chapter-update check. A pull (or an
// automatic refresh on appearance, as "bs_updateType" says) re-queries the catalogue of
// every book of the current group whose last check is old enough, one query every 0.3 s;
// the pull-to-refresh header counts the books left, their rows spin, a changed book comes
// back with its "更新" badge and the books whose query failed are listed at the end.
//
// Main thread only: the books are chosen and the queries sent on the main thread (the
// engine's entry points belong to it), paced by clock timers, so the book records and the
// set of books being updated are never touched by another thread.

#include "engine/query/ReplyTicket.h"
#include "engine/records/QueryRecords.h"
#include "shelf/BookShelfVCBase.h"

#include <QStringList>

#include <optional>

class BookShelfController : public BookShelfVCBase2, public LPNetWorkDelegate
{
    Q_OBJECT

public:
    static BookShelfController *create() { return ui::createScreen<BookShelfController>(); }

    // "书名(作者)" of each book whose query failed in this pass; nullopt until the first failure.
    const std::optional<QStringList> &arrCatalogUpdateFailName() const
    {
        return m_arrCatalogUpdateFailName;
    }

    void refreshControl_onLoadFirstPageNoDelay() override;
    void refreshControl_onLoadFirstPage() override;
    void lpNetWorkDelegateQueryFinish(const fnd::Value &response, const fnd::Dict &config,
                                      const fnd::Dict &userInfo) override;
    void updateLoadingStatus(const QString &bookKey);

protected:
    void viewDidAppear(bool animated) override;

private:
    void startPass();
    void sendNext(ReplyTicket pass);
    bool isDue(const fnd::Dict &book, double now, qint64 interval) const;

    std::optional<QStringList> m_arrCatalogUpdateFailName;
    QStringList m_pending; // book keys still to send in this pass
    ReplyTickets m_passes;
};
