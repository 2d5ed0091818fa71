#pragma once
// The app's HTTP client: GET, POST (and PUT, DELETE and the WebDAV methods the cloud drive
// sends) over libcurl with many requests in flight on a few
// event threads (no thread per request), gzip/deflate/br replies, no HTTP cache, the
// shared cookie jar applied at every hop, redirects followed as browsers do, an
// inactivity time-out per request and two TLS modes. Proxies come from the environment
// (http_proxy, https_proxy, no_proxy), as for any command-line tool.
//
// Completions run on the global pool (fnd::dispatch::global), never on the caller's
// thread; failures arrive as a Response with a Chinese error text.

#include "platform/net/cookie_jar.h"
#include "platform/net/http_types.h"

#include <array>
#include <functional>
#include <memory>

namespace net {

class TransferQueue;

class HttpClient
{
public:
    using Completion = std::function<void(const Response &)>;

    // Redirects followed before a request fails.
    static constexpr int kMaxRedirects = 20;
    // A reply body past this size (after decompression) fails the request rather than
    // exhausting memory.
    static constexpr qsizetype kMaxBodyBytes = net::kMaxBodyBytes;
    // Event threads, each started with its first request. A request goes to the least busy:
    // requests sent one after another keep to one thread and its kept-alive connections,
    // requests at once spread out, so large replies are received side by side.
    static constexpr int kEventThreads = 4;
    // Requests in flight at once, in all and to one host (scheme, name and port); the others
    // wait in a queue (transfer_queue.h), their time-outs not yet running. See the README
    // for the choice.
    static constexpr int kMaxTransfers = 64;
    static constexpr int kMaxTransfersPerHost = 6;

    // The app's client, over the shared cookie jar.
    static HttpClient &shared();
    // Stops the shared client's thread, if there is one, leaving what is in flight unfinished:
    // the program is ending. It runs at exit; a program whose event loop has ended calls it
    // before it returns from main, so that no exit handler of the TLS libraries can run while
    // curl is still setting them up.
    static void endShared();
    explicit HttpClient(CookieJar &jar);
    // Requests still in flight complete with the cancellation text.
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    // Starts the request, or queues it while the client is at its bounds, and returns at
    // once; done runs once, on the global pool.
    void send(const Request &request, Completion done);

    // Until releaseHeldRequests(), requests wait in the queue and the library stays unopened:
    // the app keeps the network's set-up (loading curl and its TLS stack) out of its first
    // frame. No effect once requests have started going out.
    void holdRequests();
    void releaseHeldRequests();

private:
    class Loop;
    std::unique_ptr<TransferQueue> m_queue;
    std::array<std::unique_ptr<Loop>, kEventThreads> m_loops;
};

} // namespace net
