#pragma once
// Sends a request and waits for its completion (bounded, so a hang fails the test).

#include "platform/net/http_client.h"

#include <gtest/gtest.h>

#include <QThread>

#include <chrono>
#include <future>
#include <memory>

namespace nettest {

struct Fetched
{
    net::Response response;
    // The thread the completion ran on.
    QThread *thread = nullptr;
};

inline Fetched fetch(net::HttpClient &client, const net::Request &request)
{
    auto promise = std::make_shared<std::promise<Fetched>>();
    auto future = promise->get_future();
    client.send(request, [promise](const net::Response &r) {
        promise->set_value({r, QThread::currentThread()});
    });
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "no completion for " << request.url.toStdString();
        return {};
    }
    return future.get();
}

inline net::Request get(const QString &url)
{
    net::Request r;
    r.url = url;
    return r;
}

inline net::Request post(const QString &url, const QByteArray &body)
{
    net::Request r;
    r.method = net::Method::Post;
    r.url = url;
    r.body = body;
    return r;
}

} // namespace nettest
