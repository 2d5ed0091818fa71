// A book-source file as it lies on the disk or arrives from outside (".qbs"), with any bytes
// in it: the store reads it at start as its own file, and an import deciphers it and adds what
// it holds. A damaged file reads as no sources, never a crash.

#include "support/app_services.h"

#include "engine/source/BookSourceModelManager.h"
#include "storage/shelf/BookShelfManager.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

struct World
{
    World()
    {
        if (qEnvironmentVariableIsEmpty("QUORVEL_HOME"))
            qputenv("QUORVEL_HOME", home.path().toUtf8());
        services = std::make_unique<testsupport::AppServices>();
        testsupport::AppServices &s = *services;
        shelf = std::make_unique<BookShelfManager>(
            s.root() + QStringLiteral("/qvfolder/bookShelf.plist"),
            BookShelfManager::Services{*s.app, *s.settings, *s.device, *s.defaults, *s.records, *s.books});
    }

    std::unique_ptr<BookSourceModelManager> store(const QString &path)
    {
        testsupport::AppServices &s = *services;
        return std::make_unique<BookSourceModelManager>(
            path, BookSourceModelManager::Services{*s.config, *s.device, *s.app, *s.defaults, *shelf});
    }

    QTemporaryDir home;
    std::unique_ptr<testsupport::AppServices> services;
    std::unique_ptr<BookShelfManager> shelf;
};

World &world()
{
    static int argc = 1;
    static char name[] = "fuzz_qbs_file";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *qapp = new QCoreApplication(argc, argv);
    static World *w = new World;
    (void)qapp;
    return *w;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    World &w = world();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString path = w.services->root() + QStringLiteral("/fuzz.qbs");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        file.write(bytes);
    }
    const auto store = w.store(path);
    (void)store->getSortedSourceNames();
    const fnd::Value models = BookSourceModelManager::modelsFromQbs(bytes);
    if (models.isDict()) store->addModels(models, true, false, true, false, false);
    return 0;
}
