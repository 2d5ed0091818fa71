/*
 * Holds the one set of services the readers share, made on first use, and passes catalogue queries
 * on to the query engine. Source lookup and stopping a search use an installed hook first and the
 * shared managers otherwise.
 */
#include "reader/controllers/ReaderServices.h"

#include "engine/query/BookQueryManager.h"
#include "engine/search/BookSourceManager.h"
#include "engine/source/BookSourceModelManager.h"

BookQueryManager &EngineCatalogQuery::engine() const
{
    // The shared engine is looked up at each call, so constructing the query does not touch it.
    return m_engine ? *m_engine : BookQueryManager::sharedInstance();
}

QString EngineCatalogQuery::queryCatalog(fnd::Dict book, LPNetWorkDelegate *target, QObject *guard,
                                         int cachePolicy)
{
    return engine().queryCatalogByBook(
        book, {}, fnd::Dict(), LPNetWorkDelegate::targetValue(target, guard), false, cachePolicy);
}

QString EngineCatalogQuery::errorByUserInfo(const fnd::Dict &userInfo)
{
    return engine().getErrorByUserInfo(userInfo);
}

ReaderCatalogQuery &sharedCatalogQuery()
{
    static EngineCatalogQuery engine;
    return engine;
}

ReaderServices &ReaderServices::current()
{
    static ReaderServices services;
    return services;
}

void ReaderServices::install(const ReaderServices &services)
{
    // The set is assigned in place, so references taken from current() earlier still name the set
    // in use.
    current() = services;
}

fnd::Value ReaderServices::sourceModelNamed(const QString &sourceName) const
{
    if (sourceModel) return sourceModel(sourceName);
    return BookSourceModelManager::sharedInstance().dicModelList().value(sourceName);
}

void ReaderServices::stopSourceSearch() const
{
    if (stopSearch)
        stopSearch();
    else
        BookSourceManager::sharedInstance().stopSearch();
}
