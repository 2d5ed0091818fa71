#pragma once
// The app's shelf and book-source store over its services (app_world.h), for the targets that
// read book sources.

#include "app_world.h"

#include "engine/source/BookSourceModelManager.h"
#include "storage/shelf/BookShelfManager.h"

namespace fuzzsupport {

struct AppStores : AppHome
{
    explicit AppStores(bool laterLaunch) : AppHome(laterLaunch)
    {
        testsupport::AppServices &s = *services;
        shelf = std::make_unique<BookShelfManager>(
            s.root() + QStringLiteral("/qvfolder/bookShelf.plist"),
            BookShelfManager::Services{*s.app, *s.settings, *s.device, *s.defaults, *s.records,
                                       *s.books});
    }

    // A store over the source file at path (the app's own is root()/sourceModelList.qbs).
    std::unique_ptr<BookSourceModelManager> makeStore(const QString &path) const
    {
        testsupport::AppServices &s = *services;
        return std::make_unique<BookSourceModelManager>(
            path,
            BookSourceModelManager::Services{*s.config, *s.device, *s.app, *s.defaults, *shelf});
    }

    QString storePath() const { return services->root() + QStringLiteral("/sourceModelList.qbs"); }

    std::unique_ptr<BookShelfManager> shelf;
};

} // namespace fuzzsupport
