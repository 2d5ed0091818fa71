/*
 * Keeps waiting transfers in one line per host and hands them to the start callback as room
 * appears. New work, ended transfers and a release each change the counts or flags under the one
 * mutex and then run startWhatFits(), which relies on its caller holding that lock.
 */
#include "platform/net/transfer_queue.h"

#include "platform/net/http_client.h"

namespace net {

void TransferQueue::add(std::unique_ptr<Transfer> t)
{
    std::lock_guard lock(m_mutex);
    const QString host = t->host();
    // The number runs on across hosts, so comparing the fronts of two lines shows which request is
    // older.
    m_hosts[host].waiting.emplace_back(++m_sent, std::move(t));
    startWhatFits();
}

void TransferQueue::ended(const QString &host)
{
    std::lock_guard lock(m_mutex);
    --m_running;
    auto it = m_hosts.find(host);
    if (--it->second.running == 0 && it->second.waiting.empty()) m_hosts.erase(it);
    startWhatFits();
}

void TransferQueue::hold()
{
    std::lock_guard lock(m_mutex);
    if (!m_started) m_held = true;
}

void TransferQueue::release()
{
    std::lock_guard lock(m_mutex);
    m_held = false;
    startWhatFits();
}

void TransferQueue::close()
{
    std::lock_guard lock(m_mutex);
    m_closed = true;
}

std::deque<std::unique_ptr<Transfer>> TransferQueue::takeWaiting()
{
    std::lock_guard lock(m_mutex);
    std::deque<std::unique_ptr<Transfer>> taken;
    for (auto &[name, h] : m_hosts) {
        for (auto &waiting : h.waiting)
            taken.push_back(std::move(waiting.second));
        h.waiting.clear();
    }
    return taken;
}

void TransferQueue::startWhatFits()
{
    while (!m_held && !m_closed && m_running < HttpClient::kMaxTransfers) {
        Host *next = nullptr;
        for (auto &[name, h] : m_hosts) {
            if (h.running < HttpClient::kMaxTransfersPerHost && !h.waiting.empty() &&
                (!next || h.waiting.front().first < next->waiting.front().first))
                next = &h;
        }
        if (!next) return;
        std::unique_ptr<Transfer> t = std::move(next->waiting.front().second);
        next->waiting.pop_front();
        // Both counts rise before the hand-over, so the next turn of the loop already sees this
        // transfer as running.
        ++next->running;
        ++m_running;
        m_started = true;
        m_start(std::move(t));
    }
}

} // namespace net
