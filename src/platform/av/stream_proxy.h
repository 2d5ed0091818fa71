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
    // cacheDir: the cache folder (made when needed); empty: nothing is cached.
    StreamProxy(net::HttpClient &client, const QString &cacheDir);
    ~StreamProxy();
    StreamProxy(const StreamProxy &) = delete;
    StreamProxy &operator=(const StreamProxy &) = delete;

    // Binds 127.0.0.1 on a free port; false when none could be had.
    bool start();
    quint16 port() const;

    // The loopback address that plays `source`, fetched with `headers`; useCache false
    // neither reads nor fills the cache. Empty for a source that is not http(s), or before
    // start().
    QUrl proxiedUrl(const QUrl &source, const net::Headers &headers, bool useCache = true);

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
    class Server;
    std::unique_ptr<Server> m_server;
    net::HttpClient *m_clientRef = nullptr;
};

} // namespace av
