#include "reader/controllers/ReaderServices.h"

#include "core/constants/AppConfig.h"
#include "engine/query/BookQueryManager.h"
#include "engine/search/BookSourceManager.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/user_defaults.h"
#include "storage/database/BookDbManager.h"
#include "storage/records/LCRecordManagerV2.h"
#include "storage/shelf/BookShelfManager.h"

BookQueryManager &EngineCatalogQuery::engine() const
{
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

ReaderServices &ReaderServices::current()
{
    static ReaderServices services;
    return services;
}

void ReaderServices::install(const ReaderServices &services)
{
    current() = services;
}

ReaderCatalogQuery &ReaderServices::catalogQuery() const
{
    static EngineCatalogQuery engine;
    return catalog ? *catalog : engine;
}

BookShelfManager &ReaderServices::bookShelf() const
{
    return shelf ? *shelf : BookShelfManager::sharedInstance();
}
BookDbManager &ReaderServices::bookDb() const
{
    return books ? *books : BookDbManager::sharedInstance();
}
AppConfig &ReaderServices::appConfig() const
{
    return app ? *app : AppConfig::sharedInstance();
}
fnd::UserDefaults &ReaderServices::userDefaults() const
{
    return defaults ? *defaults : fnd::UserDefaults::standard();
}
LCRecordManagerV2 &ReaderServices::recordStore() const
{
    return records ? *records : LCRecordManagerV2::sharedInstance();
}
BookQueryManager &ReaderServices::queryEngine() const
{
    return engine ? *engine : BookQueryManager::sharedInstance();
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
