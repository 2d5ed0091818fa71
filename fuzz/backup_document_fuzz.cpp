// A backup document another machine (or anyone with access to the synced folder or the
// share) wrote, with any bytes in it, read as the shelf or history list and as the enciphered
// book-source list (in the document's order and in a screen's order); and a WebDAV server's
// PROPFIND reply. A document loads as a list or not at all, and a loaded list writes back.
#include "core/codec/LCViewLayerDraw.h"
#include "platform/cloud/webdav_store.h"
#include "shelf/backup/CloudItemDocument.h"

namespace {

template <class Doc> class Exposed : public Doc
{
public:
    Exposed() : Doc(nullptr, QStringLiteral("fuzz")) {}
    bool load(const QByteArray &bytes) { return this->loadFromContents(bytes); }
};

template <class Doc> void check(const QByteArray &bytes, bool fromVC)
{
    Exposed<Doc> doc;
    doc.setFromVC(fromVC);
    const bool loaded = doc.load(bytes);
    if (loaded != doc.itemList().isArray()) __builtin_trap();
    // A list read from JSON is JSON again.
    if (loaded && !doc.itemData()) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    check<CloudItemDocument>(bytes, false);
    check<CloudItemDocSource>(bytes, false);
    check<CloudItemDocSource>(bytes, true);
    // The same bytes as the plain text of an enciphered source document.
    check<CloudItemDocSource>(LCViewLayerDraw::encrypt(bytes, LCViewLayerDraw::defaultKey()), true);
    (void)cloud::WebDavStore::lastModifiedOf(bytes);
    return 0;
}
