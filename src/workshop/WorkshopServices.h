#pragma once
// What the workshop screens use of the layers below, beyond the screens' own services
// (ui::UiServices): the book-source store, the shelf (whose books lose a deleted source), the
// record files (the import history) and the multi-source search (stopped when the list
// appears; may stay empty). The app installs them at start; a test installs its own.
//
// Main thread only.

#include "ui/bases/ServiceRef.h"

namespace workshop {

struct WorkshopServices
{
    ui::ServiceRef<BookSourceModelManager, ui::shared::store> store;
    ui::ServiceRef<BookShelfManager, ui::shared::shelf> shelf;
    ui::ServiceRef<BookQueryManager, ui::shared::engine> engine;
    ui::ServiceRef<AppConfig, ui::shared::app> app; // book keys
    // The multi-source book rules (the test console merges a tested detail into a found book).
    ui::ServiceRef<BookSourceManagerBase, ui::shared::merger> merger;
    ui::ServiceRef<LCRecordManagerV2, ui::shared::records> records; // the import history
    BookSourceManager *search = nullptr;

    static WorkshopServices &current();
    static void install(const WorkshopServices &services);
};

} // namespace workshop
