#pragma once
// The client's requests on their way to an event thread: at most HttpClient::kMaxTransfers
// are in flight at once in all and kMaxTransfersPerHost to one host (scheme, name and port);
// the others wait. A host's requests start in the order they were sent; when room comes, the
// host with the oldest waiting request goes first, and a busy host never holds up another.

#include "platform/net/http_transfer.h"

#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace net {

class TransferQueue
{
public:
    // Hands a transfer to an event thread; called with the queue's lock held, so it must not
    // call back into the queue.
    using Start = std::function<void(std::unique_ptr<Transfer>)>;

    explicit TransferQueue(Start start) : m_start(std::move(start)) {}

    // Starts the transfer now, or once there is room for it.
    void add(std::unique_ptr<Transfer> t);
    // A started transfer has ended (completed, failed or cancelled).
    void ended(const QString &host);

    // Until release(), nothing starts; no effect once a transfer has started.
    void hold();
    void release();

    // Nothing starts any more. The transfers still waiting stay here unless taken.
    void close();
    std::deque<std::unique_ptr<Transfer>> takeWaiting();

private:
    struct Host
    {
        int running = 0;
        // Waiting transfers with the number of their sending.
        std::deque<std::pair<quint64, std::unique_ptr<Transfer>>> waiting;
    };
    void startWhatFits();

    const Start m_start;
    std::mutex m_mutex;
    std::unordered_map<QString, Host> m_hosts;
    int m_running = 0;
    quint64 m_sent = 0;
    bool m_held = false;
    bool m_started = false;
    bool m_closed = false;
};

} // namespace net
