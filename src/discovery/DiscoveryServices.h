#pragma once
// What the discovery screens use of the app around them: the query engine, the book-source
// store, the book merger and the multi-source search, the shelf, book keys and folders, the
// record files, the book tables, the user defaults and the source picker. The app installs
// them at start (wireDiscovery); a test installs its own. The screens open readers through
// the app host of the screens' services (ui::UiServices::host).
//
// Services with a shared instance are ServiceRefs (ui/bases/ServiceRef.h). The two others
// may stay empty, and the screens then do without them:
// - `search` empty: there is no search to start or stop;
// - `picker` empty: "切换" tells that no picker exists.
//
// The source picker is the workshop's screen, above this layer: the screens here only ask
// for it through SourcePicker.
//
// Main thread only.
#include "platform/foundation/value.h"
#include "ui/bases/ServiceRef.h"

#include <QString>

#include <functional>

namespace kit {
class ViewController;
}

namespace discovery {

class SourcePicker
{
public:
    virtual ~SourcePicker() = default;
    // Lets the user pick a usable source offering the action, starting at the current one;
    // `chosen` is called with the confirmed name (never on cancel).
    virtual void pickSource(kit::ViewController *from, const QString &actionType,
                            const QString &current,
                            std::function<void(const QString &name)> chosen) = 0;
};

struct DiscoveryServices
{
    ui::ServiceRef<AppConfig, ui::shared::app> app;
    ui::ServiceRef<BookShelfManager, ui::shared::shelf> shelf;
    ui::ServiceRef<BookSourceModelManager, ui::shared::store> store;
    ui::ServiceRef<BookQueryManager, ui::shared::engine> engine;
    // Turns a row into a multi-source book (addSuccessSource, getFullBook).
    ui::ServiceRef<BookSourceManagerBase, ui::shared::merger> merger;
    ui::ServiceRef<LCRecordManagerV2, ui::shared::records> records;
    ui::ServiceRef<BookDbManager, ui::shared::bookDb> bookDb; // chapter-cache tables
    ui::ServiceRef<fnd::UserDefaults, ui::shared::defaults> defaults;
    BookSourceManager *search = nullptr; // the multi-source search
    SourcePicker *picker = nullptr;

    static const DiscoveryServices &current();
    static void install(const DiscoveryServices &services);
};

} // namespace discovery
