// A received book-source file: the first byte picks the import flags, the rest is the
// file's JSON (enciphered here, so every input reaches the import rather than dying in the
// cipher). The store imports it, saves and reloads it, and each imported record is merged
// into a multi-source book as if a search had returned it.

#include "app_stores.h"

#include "engine/source/BookSourceManagerBase.h"

namespace {

// A second launch of this version: loading the store upgrades nothing.
struct World : fuzzsupport::AppStores
{
    World()
        : AppStores(true), store(makeStore(storePath())),
          base(std::make_unique<BookSourceManagerBase>(*store, *services->app))
    {
    }

    std::unique_ptr<BookSourceModelManager> store;
    std::unique_ptr<BookSourceManagerBase> base;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    World &w = fuzzsupport::worldOf<World>("fuzz_qbs_import");
    const uint8_t flags = data[0];
    const QByteArray json(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const fnd::Value models = BookSourceModelManager::modelsFromQbs(
        LCViewLayerDraw::encrypt(json, LCViewLayerDraw::defaultKey()));

    w.store->addModels(models, flags & 1, false, true, flags & 2, flags & 4);
    // What was saved must load again as it was.
    const fnd::Value saved = w.store->dicModelList().deepCopy();
    w.store = w.makeStore(w.storePath());
    w.base = std::make_unique<BookSourceManagerBase>(*w.store, *w.services->app);
    if (!(fnd::Value(w.store->dicModelList()) == saved)) __builtin_trap();

    fnd::Dict book{{"bookName", "书"}, {"author", "人"}};
    for (const auto &[name, value] : models.dict())
        w.base->addSuccessSource(name, value, book);
    w.base->getFullBook(book);
    w.store->getSortedSourceNames();
    w.store->reset();
    return 0;
}
