// A received book-source file: the first byte picks the import flags, the rest is the
// file's JSON (enciphered here, so every input reaches the import rather than dying in the
// cipher). The store imports it, saves and reloads it, and each imported record is merged
// into a multi-source book as if a search had returned it.

#include "support/app_services.h"

#include "engine/source/BookSourceManagerBase.h"
#include "engine/source/BookSourceModelManager.h"
#include "storage/shelf/BookShelfManager.h"

#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

struct World
{
    World()
    {
        if (qEnvironmentVariableIsEmpty("QUORVEL_HOME"))
            qputenv("QUORVEL_HOME", home.path().toUtf8());
        services = std::make_unique<testsupport::AppServices>();
        // A second launch of this version: loading the store upgrades nothing.
        services->restart();
        testsupport::AppServices &s = *services;
        shelf = std::make_unique<BookShelfManager>(
            s.root() + QStringLiteral("/qvfolder/bookShelf.plist"),
            BookShelfManager::Services{*s.app, *s.settings, *s.device, *s.defaults, *s.records, *s.books});
        store = makeStore();
        base = std::make_unique<BookSourceManagerBase>(*store, *s.app);
    }

    std::unique_ptr<BookSourceModelManager> makeStore()
    {
        testsupport::AppServices &s = *services;
        return std::make_unique<BookSourceModelManager>(
            s.root() + QStringLiteral("/sourceModelList.qbs"),
            BookSourceModelManager::Services{*s.config, *s.device, *s.app, *s.defaults, *shelf});
    }

    QTemporaryDir home;
    std::unique_ptr<testsupport::AppServices> services;
    std::unique_ptr<BookShelfManager> shelf;
    std::unique_ptr<BookSourceModelManager> store;
    std::unique_ptr<BookSourceManagerBase> base;
};

World &world()
{
    static int argc = 1;
    static char name[] = "fuzz_qbs_import";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *qapp = new QCoreApplication(argc, argv);
    static World *w = new World;
    (void)qapp;
    return *w;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    World &w = world();
    const uint8_t flags = data[0];
    const QByteArray json(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const fnd::Value models = BookSourceModelManager::modelsFromQbs(
        LCViewLayerDraw::encrypt(json, LCViewLayerDraw::defaultKey()));

    w.store->addModels(models, flags & 1, false, true, flags & 2, flags & 4);
    // What was saved must load again as it was.
    const fnd::Value saved = w.store->dicModelList().deepCopy();
    w.store = w.makeStore();
    w.base = std::make_unique<BookSourceManagerBase>(*w.store, *w.services->app);
    if (!(fnd::Value(w.store->dicModelList()) == saved))
        __builtin_trap();

    fnd::Dict book{{"bookName", "书"}, {"author", "人"}};
    for (const auto &[name, value] : models.dict())
        w.base->addSuccessSource(name, value, book);
    w.base->getFullBook(book);
    w.store->getSortedSourceNames();
    w.store->reset();
    return 0;
}
