/*
 * Connects the page containers to the engine's query manager through a replaceable interface:
 * current() hands out the installed query, or a built-in one that forwards to BookQueryManager.
 */
#include "reader/containers/ReaderChapterQuery.h"

#include "engine/query/BookQueryManager.h"
#include "engine/records/QueryRecords.h"

namespace {

class EngineChapterQuery final : public ReaderChapterQuery
{
public:
    QString queryChapter(fnd::Dict book, const fnd::Value &cpInfo, qint64 cpIndex,
                         const fnd::Dict &userInfo, LPNetWorkDelegate *target, QObject *guard,
                         int cachePolicy) override
    {
        // The caller's keys are deep-copied, so later changes to its dictionary do not reach the
        // query.
        return BookQueryManager::sharedInstance().queryCpFileByBook(
            book, cpInfo, cpIndex, userInfo.deepCopy(),
            LPNetWorkDelegate::targetValue(target, guard), cachePolicy);
    }
    QString errorByUserInfo(const fnd::Dict &userInfo) override
    {
        return BookQueryManager::sharedInstance().getErrorByUserInfo(userInfo);
    }
};

ReaderChapterQuery *g_installed = nullptr;

} // namespace

ReaderChapterQuery &ReaderChapterQuery::current()
{
    static EngineChapterQuery engine;
    return g_installed ? *g_installed : engine;
}

void ReaderChapterQuery::install(ReaderChapterQuery *query)
{
    // Only the pointer is kept. The caller still owns the query and must install nullptr before
    // destroying it.
    g_installed = query;
}
