/*
 * Keeps a mutex-guarded list of observers and calls the matching ones on the posting thread. A
 * post copies the matching handlers out under the lock, then rechecks and calls each with the lock
 * released, so a handler may add or remove observers or post again without deadlock. Observers
 * added meanwhile are not in that copy and hear only later posts.
 */
#include "platform/foundation/notification_center.h"

#include "platform/foundation/dispatch.h"

#include <algorithm>

namespace fnd {

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString &name, QObject *context,
                                                          Handler handler, const Value &sender)
{
    std::lock_guard lock(m_mutex);
    const Token t = m_next++;
    // hasContext is stored apart because a QPointer whose object was destroyed looks the same as
    // one that was never set.
    m_observers.push_back(Observer{t, name, context != nullptr, QPointer<QObject>(context), sender,
                                   std::make_shared<Handler>(std::move(handler))});
    return t;
}

void NotificationCenter::removeObserver(Token token)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_observers, [token](const Observer &o) { return o.token == token; });
}

void NotificationCenter::removeObservers(QObject *context)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_observers, [context](const Observer &o) {
        return o.hasContext && (o.context == context || o.context.isNull());
    });
}

void NotificationCenter::post(const QString &name, const Value &object, const Dict &userInfo)
{
    std::vector<std::pair<Token, std::shared_ptr<Handler>>> targets;
    {
        std::lock_guard lock(m_mutex);
        // Observers with a destroyed context are dropped here, on the next post of any name.
        std::erase_if(m_observers, [](const Observer &o) { return o.hasContext && !o.context; });
        for (const Observer &o : m_observers) {
            if (!o.name.isEmpty() && o.name != name) continue;
            if (!o.sender.isNil() && !o.sender.same(object)) continue;
            targets.emplace_back(o.token, o.handler);
        }
    }
    const Notification n{name, object, userInfo};
    for (const auto &target : targets) {
        const Token token = target.first;
        // An observer removed by an earlier handler of this post hears nothing more.
        bool live;
        {
            std::lock_guard lock(m_mutex);
            live = std::any_of(m_observers.begin(), m_observers.end(), [&](const Observer &o) {
                return o.token == token && (!o.hasContext || o.context);
            });
        }
        // The shared pointer in targets keeps the handler alive even if it removes its own
        // observer while running.
        if (live) (*target.second)(n);
    }
}

void NotificationCenter::postOnMain(const QString &name, const Value &object, const Dict &userInfo)
{
    // Captured by copy, so the block does not depend on the caller's arguments still existing.
    dispatch::main([this, name, object, userInfo] { post(name, object, userInfo); });
}

} // namespace fnd
