// Build step: writes a bundle resource the app reads enciphered (XXTEA with the default key,
// holding compact JSON) from readable JSON files in resources/. Several inputs are merged key
// by key at the top level; a key given twice is an error, so parts kept by different people
// cannot silently replace each other.
//
// Usage: quorvel_encipher_resource <output> <input.json>...

#include "core/codec/LCViewLayerDraw.h"
#include "platform/foundation/files.h"
#include "platform/foundation/json.h"

#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <output> <input.json>...\n", argv[0]);
        return 2;
    }
    fnd::Dict merged;
    for (int i = 2; i < argc; ++i) {
        QFile file(QString::fromLocal8Bit(argv[i]));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "%s: cannot read\n", argv[i]);
            return 1;
        }
        QString error;
        const fnd::Value part = fnd::json::parse(file.readAll(), &error);
        if (!part.isDict()) {
            std::fprintf(stderr, "%s: not a JSON object %s\n", argv[i], qPrintable(error));
            return 1;
        }
        for (const auto &[key, value] : part.dict()) {
            if (merged.contains(key)) {
                std::fprintf(stderr, "%s: \"%s\" is given twice\n", argv[i], qPrintable(key));
                return 1;
            }
            merged.set(key, value);
        }
    }
    const QByteArray bytes =
        LCViewLayerDraw::encrypt(fnd::json::write(merged), LCViewLayerDraw::defaultKey());
    if (!fnd::files::writeAtomically(QString::fromLocal8Bit(argv[1]), bytes)) {
        std::fprintf(stderr, "%s: cannot write\n", argv[1]);
        return 1;
    }
    return 0;
}
