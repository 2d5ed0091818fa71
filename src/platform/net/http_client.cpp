#include "platform/net/http_client.h"

#include "platform/foundation/dispatch.h"
#include "platform/net/http_transfer.h"
#include "platform/net/transfer_queue.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace net {

// The shared client once made.
static std::atomic<HttpClient *> g_shared = nullptr;

// An event thread: one curl multi handle drives its transfers; the client's queue hands new
// requests over through a locked list and wakes the poll.
class HttpClient::Loop
{
public:
    Loop(CookieJar &jar, TransferQueue &queue) : m_jar(jar), m_queue(queue) {}

    ~Loop()
    {
        stop();
        if (m_multi) curl::curl_multi_cleanup(m_multi);
    }

    // Ends the thread. What is in flight or waiting is cancelled, or with `abandon` (the
    // program is exiting) left as it is: no completion runs while the program's objects go.
    void stop(bool abandon = false)
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            m_abandon = abandon;
        }
        wake();
        if (m_thread.joinable()) m_thread.join();
    }

    // Transfers handed to this thread and not yet completed.
    int load() const { return m_load.load(std::memory_order_relaxed); }

    void add(std::unique_ptr<Transfer> t)
    {
        ++m_load;
        {
            std::lock_guard lock(m_mutex);
            m_incoming.push_back(std::move(t));
            // The thread comes with the first request: a client made at start costs none.
            if (!m_thread.joinable() && !m_stopping) m_thread = std::thread([this] { run(); });
        }
        wake();
    }

private:
    // Before the thread has its multi handle it waits for a first request; its first look at
    // the queue comes after the handle is made.
    void wake()
    {
        if (CURLM *multi = m_multi.load())
            curl::curl_multi_wakeup(multi);
        else
            m_firstRequest.notify_one();
    }

    // The library is opened and set up here, on this thread, when the first request comes:
    // a start of the program does not wait for it, nor share its loading with it.
    void run()
    {
        {
            std::unique_lock lock(m_mutex);
            m_firstRequest.wait(lock, [this] { return m_stopping || !m_incoming.empty(); });
            if (m_stopping && m_abandon) return;
            if (m_stopping) {
                // Requests never sent are cancelled without opening the library.
                std::deque<std::unique_ptr<Transfer>> unsent;
                unsent.swap(m_incoming);
                lock.unlock();
                cancelAll(std::move(unsent));
                return;
            }
        }
        static std::once_flag once;
        std::call_once(once, [] {
            curl::curl_global_init(CURL_GLOBAL_DEFAULT);
            // The TLS libraries have just registered their own exit handlers; this one runs
            // before them.
            std::atexit(endShared);
        });
        CURLM *multi = curl::curl_multi_init();
        // Connections kept alive after their transfers: a share of the client's bound, not
        // curl's default of four for each transfer in flight.
        curl::curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, long(kMaxTransfers / kEventThreads));
        m_multi = multi;
        loop();
    }

    void loop()
    {
        for (;;) {
            std::deque<std::unique_ptr<Transfer>> fresh;
            bool stopping = false;
            {
                std::lock_guard lock(m_mutex);
                if (m_abandon) return;
                fresh.swap(m_incoming);
                stopping = m_stopping;
            }
            if (stopping) {
                cancelAll(std::move(fresh));
                return;
            }
            for (auto &t : fresh)
                start(std::move(t));
            int running = 0;
            curl::curl_multi_perform(m_multi, &running);
            collectFinished();
            expireIdle();
            curl::curl_multi_poll(m_multi, nullptr, 0, waitMs(), nullptr);
        }
    }

    void start(std::unique_ptr<Transfer> t)
    {
        QString error;
        CURL *easy = t->startHop(m_jar, &error);
        if (!easy) {
            complete(std::move(t), error);
            return;
        }
        curl::curl_multi_add_handle(m_multi, easy);
        m_active.push_back(std::move(t));
    }

    std::unique_ptr<Transfer> detach(Transfer *t)
    {
        curl::curl_multi_remove_handle(m_multi, t->handle());
        auto it = std::find_if(m_active.begin(), m_active.end(),
                               [t](const auto &p) { return p.get() == t; });
        std::unique_ptr<Transfer> owned = std::move(*it);
        m_active.erase(it);
        return owned;
    }

    // Completes the finished transfers.
    void collectFinished()
    {
        std::vector<std::pair<Transfer *, CURLcode>> done;
        int left = 0;
        while (CURLMsg *msg = curl::curl_multi_info_read(m_multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Transfer *t = nullptr;
            curl::curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
            done.emplace_back(t, msg->data.result);
        }
        for (auto [t, code] : done) {
            std::unique_ptr<Transfer> owned = detach(t);
            QString error;
            if (owned->finishHop(code, m_jar, &error))
                start(std::move(owned));
            else
                complete(std::move(owned), error);
        }
    }

    void expireIdle()
    {
        const auto now = Transfer::Clock::now();
        std::vector<Transfer *> idle;
        for (const auto &t : m_active) {
            if (t->secondsLeft(now) < 0) idle.push_back(t.get());
        }
        for (Transfer *t : idle)
            complete(detach(t), failureText(CURLE_OPERATION_TIMEDOUT));
    }

    // Until curl wants attention or the nearest inactivity limit passes, at most a second.
    int waitMs() const
    {
        long curlMs = -1;
        curl::curl_multi_timeout(m_multi, &curlMs);
        double ms = curlMs < 0 ? 1000.0 : double(curlMs);
        const auto now = Transfer::Clock::now();
        for (const auto &t : m_active)
            ms = std::min(ms, t->secondsLeft(now) * 1000.0 + 1.0);
        return int(std::clamp(ms, 0.0, 1000.0));
    }

    void complete(std::unique_ptr<Transfer> t, const QString &error)
    {
        t->releaseHandle();
        --m_load;
        fnd::dispatch::global(
            [done = t->completion(), response = t->response(error)] { done(response); });
        m_queue.ended(t->host());
    }

    void cancelAll(std::deque<std::unique_ptr<Transfer>> fresh)
    {
        const QString cancelled = QStringLiteral("已取消。");
        while (!m_active.empty())
            complete(detach(m_active.back().get()), cancelled);
        for (auto &t : fresh)
            complete(std::move(t), cancelled);
    }

    CookieJar &m_jar;
    TransferQueue &m_queue;
    std::atomic<CURLM *> m_multi = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_firstRequest;
    // Set when the thread stops as the program exits (stop).
    bool m_abandon = false;
    std::deque<std::unique_ptr<Transfer>> m_incoming;
    bool m_stopping = false;
    std::vector<std::unique_ptr<Transfer>> m_active;
    std::thread m_thread;
    std::atomic<int> m_load = 0;
};

HttpClient &HttpClient::shared()
{
    // Never destroyed, but its thread stops at exit, before the libraries are finalised:
    // curl setting itself up or a transfer running then used the torn-down state of the TLS
    // libraries and crashed. What is in flight is left unfinished: a completion run then
    // would meet the program's objects half destroyed.
    static HttpClient *client = [] {
        auto *made = new HttpClient(CookieJar::shared());
        g_shared = made;
        std::atexit(endShared);
        return made;
    }();
    return *client;
}

void HttpClient::endShared()
{
    if (HttpClient *client = g_shared.load()) {
        client->m_queue->close();
        for (auto &loop : client->m_loops)
            loop->stop(true);
    }
}

HttpClient::HttpClient(CookieJar &jar)
    : m_queue(std::make_unique<TransferQueue>([this](std::unique_ptr<Transfer> t) {
          // The least busy thread takes it, the first on a tie.
          Loop *least = m_loops.front().get();
          for (auto &loop : m_loops) {
              if (loop->load() < least->load()) least = loop.get();
          }
          least->add(std::move(t));
      }))
{
    for (auto &loop : m_loops)
        loop = std::make_unique<Loop>(jar, *m_queue);
}

HttpClient::~HttpClient()
{
    m_queue->close();
    for (std::unique_ptr<Transfer> &t : m_queue->takeWaiting()) {
        fnd::dispatch::global([done = t->completion(), response = t->response(QStringLiteral(
                                                           "已取消。"))] { done(response); });
    }
    for (auto &loop : m_loops)
        loop->stop();
}

void HttpClient::send(const Request &request, Completion done)
{
    m_queue->add(std::make_unique<Transfer>(request, std::move(done)));
}

void HttpClient::holdRequests()
{
    m_queue->hold();
}

void HttpClient::releaseHeldRequests()
{
    m_queue->release();
}

} // namespace net
