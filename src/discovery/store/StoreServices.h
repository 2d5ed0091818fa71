#pragma once
// What the store homes and the right side menu use around them: the book-source store, the
// user defaults that keep each home's chosen source, and the source picker. The picker is
// the workshop's screen, which sits above this layer: the homes only ask for it through
// SourcePicker, and the app installs the implementation. Until one is installed (or for
// defaults and store, until installed otherwise) the shared instances serve.
//
// Main thread only.

#include <QString>

#include <functional>

class BookSourceModelManager;
namespace fnd { class UserDefaults; }
namespace kit { class ViewController; }

namespace discovery {

class SourcePicker
{
public:
    virtual ~SourcePicker() = default;
    // Lets the user pick a usable source offering the action, starting at the current one;
    // `chosen` is called with the confirmed name (never on cancel).
    virtual void pickSource(kit::ViewController *from, const QString &actionType, const QString &current,
                            std::function<void(const QString &name)> chosen) = 0;
};

struct StoreServices
{
    BookSourceModelManager *store = nullptr;
    fnd::UserDefaults *defaults = nullptr;
    // May stay empty: "切换" then tells that no picker exists.
    SourcePicker *picker = nullptr;

    static StoreServices &current();
    static void install(const StoreServices &services);
};

} // namespace discovery
