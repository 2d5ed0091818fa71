#pragma once
// Named notifications with an optional sender object and a user-info dictionary.

#include "platform/foundation/value.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <mutex>
#include <vector>

namespace fnd {

struct Notification
{
    QString name;
    Value object;
    Dict userInfo;
};

class NotificationCenter
{
public:
    using Token = quint64;
    using Handler = std::function<void(const Notification &)>;

    static NotificationCenter &defaultCenter();

    // Observes name (empty = every name). With a context, the observer ends when the
    // context is destroyed; with a non-nil sender, only posts from that sender (same())
    // are delivered.
    Token addObserver(const QString &name, QObject *context, Handler handler,
                      const Value &sender = {});
    void removeObserver(Token token);
    void removeObservers(QObject *context);

    // Delivers on the calling thread, synchronously, in the order observers were added.
    void post(const QString &name, const Value &object = {}, const Dict &userInfo = Dict());
    // Delivers on the main thread.
    void postOnMain(const QString &name, const Value &object = {}, const Dict &userInfo = Dict());

private:
    struct Observer
    {
        Token token;
        QString name;
        bool hasContext;
        QPointer<QObject> context;
        Value sender;
        std::shared_ptr<Handler> handler;
    };
    std::mutex m_mutex;
    Token m_next = 1;
    std::vector<Observer> m_observers;
};

} // namespace fnd
