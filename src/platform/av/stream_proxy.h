#pragma once
// A loopback HTTP proxy for the media player: the player can neither send a source's own
// header fields nor keep what it streamed, so it is given an address on 127.0.0.1 instead,
// and the proxy fetches the real address with those fields through the app's HTTP client,
// answers the player's Range requests block by block (never holding a whole stream), and
// keeps the blocks in a disk cache so that a second play comes from disk.
//
// It listens on a random port, and every address it hands out starts with a random path
// token, so another local user cannot use it to fetch through this app. Only http and https
// sources are taken; it never serves a local file.
//
// The server runs on a thread of its own (sockets, disk and the client's completions), so
// the thread that asks for addresses never waits on the network or the disk.
//
// The cache folder has a size bound: the oldest blocks of streams not being played are
// deleted to make room, and a block that cannot be made room for is not kept.

#include "platform/net/http_types.h"

#include <QString>
#include <QUrl>

#include <memory>

namespace net {
class HttpClient;
}

namespace av {

class StreamProxy
{
public:
    // The cache folder's size bound until setCacheLimit() says otherwise.
    static constexpr qint64 kDefaultCacheBytes = qint64(512) << 20;

    // cacheDir: the cache folder (made when needed); empty: nothing is cached.
    StreamProxy(net::HttpClient &client, const QString &cacheDir);
    ~StreamProxy();
    StreamProxy(const StreamProxy &) = delete;
    StreamProxy &operator=(const StreamProxy &) = delete;

    // Binds 127.0.0.1 on a free port; false when none could be had.
    bool start();
    quint16 port() const;

    // The cache folder's size bound in bytes, from the next file the cache writes on. Any
    // thread.
    void setCacheLimit(qint64 bytes);

    // The loopback address that plays `source`, fetched with `headers` in the cookie
    // `partition` (an opaque name: the book source the stream is of, "" for none); useCache
    // false neither reads nor fills the cache. Empty for a source that is not http(s), or
    // before start().
    QUrl proxiedUrl(const QUrl &source, const net::Headers &headers, const QString &partition,
                    bool useCache = true);
    // Whether the last request for the source behind an address proxiedUrl() gave got no reply
    // because the source's site could not be reached (connection refused, no such host, timed
    // out). Any thread.
    bool unreachable(const QUrl &proxied) const;

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
    class Server;
    std::unique_ptr<Server> m_server;
    net::HttpClient *m_clientRef = nullptr;
};

} // namespace av
