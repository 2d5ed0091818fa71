/*
 * Packs and unpacks gzip data held in memory: compress in one deflate call, decompress chunk by
 * chunk because the unpacked size is not known beforehand. Adding 16 to the window bits selects
 * the gzip wrapper in zlib. Either one gives a result only when zlib has reported the end of the
 * stream.
 */
#include "platform/foundation/gzip.h"

#include <zlib.h>

namespace fnd::gzip {

QByteArray compress(const QByteArray &plain, int level)
{
    z_stream s{};
    if (deflateInit2(&s, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // The bound is taken after the init, so it reflects the chosen settings and gives Z_FINISH
    // room to end in one call.
    QByteArray out(qsizetype(deflateBound(&s, uLong(plain.size()))) + 32, Qt::Uninitialized);
    s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.constData()));
    s.avail_in = uInt(plain.size());
    s.next_out = reinterpret_cast<Bytef *>(out.data());
    s.avail_out = uInt(out.size());
    const int rc = deflate(&s, Z_FINISH);
    out.resize(qsizetype(s.total_out));
    deflateEnd(&s);
    return rc == Z_STREAM_END ? out : QByteArray();
}

std::optional<QByteArray> decompress(const QByteArray &gz, qsizetype maxOutput)
{
    if (gz.isEmpty()) return std::nullopt;
    z_stream s{};
    if (inflateInit2(&s, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
    QByteArray out;
    char buf[64 * 1024];
    s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(gz.constData()));
    s.avail_in = uInt(gz.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        s.next_out = reinterpret_cast<Bytef *>(buf);
        s.avail_out = sizeof buf;
        rc = inflate(&s, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        out.append(buf, qsizetype(sizeof buf - s.avail_out));
        if (out.size() > maxOutput) {
            rc = Z_MEM_ERROR;
            break;
        }
        // A full buffer may mean output is still pending, so only spare room proves the input ran
        // out early.
        if (rc == Z_OK && s.avail_in == 0 && s.avail_out != 0) {
            rc = Z_DATA_ERROR; // truncated stream
            break;
        }
    }
    inflateEnd(&s);
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

} // namespace fnd::gzip
