#pragma once
// A bookshelf over the app's real services, its file where the app keeps it, with a manual
// clock; restart() launches it again over the same files.

#include "support/app_services.h"
#include "support/event_loop.h"

#include "platform/foundation/clock.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/plist.h"
#include "storage/records/LCRecordGroupManagerV3.h"
#include "storage/shelf/BookShelfManager.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

class ShelfTest : public ::testing::Test
{
public:
    static QString shelfPath()
    {
        return LCCommonTool::sharedInstance().appDataDirPath() +
               QStringLiteral("/qvfolder/bookShelf.plist");
    }

protected:
    static fnd::Dict book(const QString &name, fnd::Dict extra = {})
    {
        fnd::Dict b{{"bookName", name}, {"author", "某人"}};
        b.merge(extra);
        return b;
    }

    BookShelfManager &make()
    {
        shelf = std::make_unique<BookShelfManager>(
            shelfPath(),
            BookShelfManager::Services{*services.app, *services.settings, *services.device,
                                       *services.defaults, *services.records, *services.books});
        // The shelf is read on first use, and the first launch writes it at once; later saves
        // in a test come a second after it, as they would in use (an interval gate compares
        // whole clock readings).
        shelf->bookShelf();
        fnd::dispatch::waitForGlobal();
        clock.advance(1);
        return *shelf;
    }
    // Starts from the fixture shelf file.
    BookShelfManager &makeFrom(const QString &fixture)
    {
        QDir().mkpath(QFileInfo(shelfPath()).absolutePath());
        QFile::remove(shelfPath());
        QFile::copy(QStringLiteral(QUORVEL_FIXTURES_DIR "/shelf/") + fixture, shelfPath());
        return make();
    }
    BookShelfManager &restart()
    {
        fnd::dispatch::waitForGlobal();
        shelf.reset();
        services.restart();
        return make();
    }
    // The shelf as written, once the writes under way have ended.
    static fnd::Value onDisk()
    {
        fnd::dispatch::waitForGlobal();
        return fnd::plist::readFile(shelfPath());
    }
    QString bookDir(const QString &key) const
    {
        return services.app->getBookDirByBookKey(key).toString();
    }

    fnd::ManualClock clock{1750000000};
    fnd::ScopedClock scopedClock{&clock};
    testsupport::AppServices services;
    std::unique_ptr<BookShelfManager> shelf;
};
