// A book-source file as it lies on the disk or arrives from outside (".qbs"), with any bytes
// in it: the store reads it at start as its own file, and an import deciphers it and adds what
// it holds. A damaged file reads as no sources, never a crash.

#include "app_stores.h"

#include <QFile>

namespace {

// A first launch: the store set up from nothing, as on a new machine.
struct World : fuzzsupport::AppStores
{
    World() : AppStores(false) {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    World &w = fuzzsupport::worldOf<World>("fuzz_qbs_file");
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString path = w.services->root() + QStringLiteral("/fuzz.qbs");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        file.write(bytes);
    }
    const auto store = w.makeStore(path);
    (void)store->getSortedSourceNames();
    const fnd::Value models = BookSourceModelManager::modelsFromQbs(bytes);
    if (models.isDict()) store->addModels(models, true, false, true, false, false);
    return 0;
}
