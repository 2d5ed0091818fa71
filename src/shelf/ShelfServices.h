#pragma once
// What the bookshelf screens use of the layers below, beyond the screens' own services
// (configuration, settings, device facts and action items: ui::UiServices). Services with
// a shared instance are ServiceRefs (ui/bases/ServiceRef.h): the shared instance serves
// unless the app or a test installs another. The multi-source search may stay empty: then
// the shelf stops no search when it appears. The shelf reaches the application above it
// (readers, the audio reader and its mini bar, the automatic backups) through the app host
// of the screens' services (ui::UiServices::host).
//
// Main thread only.

#include "platform/foundation/value.h"
#include "ui/bases/ServiceRef.h"

struct ShelfServices
{
    ui::ServiceRef<fnd::UserDefaults, ui::shared::defaults> defaults;
    ui::ServiceRef<AppConfig, ui::shared::app> app;
    ui::ServiceRef<BookShelfManager, ui::shared::shelf> shelf;
    // The reading history table; the record store of the bookmark files.
    ui::ServiceRef<BookDbManager, ui::shared::bookDb> db;
    ui::ServiceRef<LCRecordManagerV2, ui::shared::records> records;
    ui::ServiceRef<BookSourceModelManager, ui::shared::store> store;
    ui::ServiceRef<BookQueryManager, ui::shared::engine> engine;
    // The multi-source search, stopped when the shelf appears; may be null.
    BookSourceManager *search = nullptr;
    // The rules of the multi-source book record (the local source of imported books).
    ui::ServiceRef<BookSourceManagerBase, ui::shared::merger> sources;

    static ShelfServices &current();
    static void install(const ShelfServices &services);
};
