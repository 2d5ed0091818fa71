/*
 * Builds the store and the shelf from one set of services, with files under the services' root
 * folder. A test calls make() or restart() before it uses the store, as the constructor creates
 * neither object. The observer set up there counts list updates through every restart.
 */
#pragma once
// A book-source store and a shelf over the app's real services, in the test's own folders,
// with a manual clock; restart() launches them again over the same files.

#include "support/app_services.h"

#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/files.h"
#include "platform/foundation/json.h"
#include "platform/foundation/notification_center.h"
#include "storage/shelf/BookShelfManager.h"

#include <gtest/gtest.h>

#include <memory>

class SourceStoreTest : public ::testing::Test
{
protected:
    static fnd::Value fixture(const QString &name)
    {
        return fnd::json::parse(
            fnd::files::readAll(QStringLiteral(QUORVEL_FIXTURES_DIR "/sources/") + name));
    }
    static QByteArray fixtureBytes(const QString &name)
    {
        return fnd::files::readAll(QStringLiteral(QUORVEL_FIXTURES_DIR "/sources/") + name);
    }
    static fnd::Dict source(const QString &name, fnd::Dict extra = {})
    {
        fnd::Dict model{{"sourceName", name}, {"sourceUrl", "https://" + name + ".example.com"}};
        // Merged last, so a test can replace the default address or add parts such as
        // "chapterList".
        model.merge(extra);
        return model;
    }

    SourceStoreTest()
    {
        // Registered before any store exists, so updates sent while the first one is being built
        // are counted as well.
        fnd::NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("dNotifyName_UpdateBookSourceModelList"), &context,
            [this](const fnd::Notification &) { ++listUpdates; });
    }

    QString savePath() const { return services.root() + QStringLiteral("/sourceModelList.qbs"); }

    BookSourceModelManager &make()
    {
        // The store is built on the shelf, so the old store has to go before the shelf is
        // replaced.
        store.reset();
        shelf = std::make_unique<BookShelfManager>(
            services.root() + QStringLiteral("/qvfolder/bookShelf.plist"),
            BookShelfManager::Services{*services.app, *services.settings, *services.device,
                                       *services.defaults, *services.records, *services.books});
        store = std::make_unique<BookSourceModelManager>(
            savePath(),
            BookSourceModelManager::Services{*services.config, *services.device, *services.app,
                                             *services.defaults, *shelf});
        return *store;
    }

    // A new launch: everything made again over the same files.
    BookSourceModelManager &restart(const QString &bundleVersion = {})
    {
        // Taken down in the reverse order of building: the store uses the shelf, and both use the
        // services that are restarted next.
        store.reset();
        shelf.reset();
        services.restart(bundleVersion);
        return make();
    }

    // The store file, deciphered.
    fnd::Value onDisk() const
    {
        // Reads the saved file and not the store's memory, so it shows what a new launch would
        // find.
        return BookSourceModelManager::modelsFromQbs(fnd::files::readAll(savePath()));
    }

    // The order of these members matters: the clock is in place before the services start, and the
    // store and shelf are destroyed before the services and the clock.
    fnd::ManualClock clock{1750000000};
    fnd::ScopedClock scopedClock{&clock};
    testsupport::AppServices services;
    std::unique_ptr<BookShelfManager> shelf;
    std::unique_ptr<BookSourceModelManager> store;
    QObject context;
    int listUpdates = 0;
};
