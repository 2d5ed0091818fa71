#include "media/video/VideoStream.h"

#include "platform/av/stream_proxy.h"
#include "platform/net/http_client.h"

#include <memory>

namespace video {
namespace {

av::StreamProxy *sharedProxy()
{
    // Made on first use and kept for the process: its thread serves the players' requests.
    static const std::unique_ptr<av::StreamProxy> proxy = [] {
        auto made = std::make_unique<av::StreamProxy>(net::HttpClient::shared(), QString());
        return made->start() ? std::move(made) : nullptr;
    }();
    return proxy.get();
}

} // namespace

QUrl streamUrl(const QUrl &url, const fnd::Value &headers)
{
    net::Headers fields;
    if (headers.isDict())
        for (const auto &[name, value] : headers.dict())
            if (value.isText()) fields.set(name, value.text());
    av::StreamProxy *proxy = sharedProxy();
    const QUrl proxied = proxy ? proxy->proxiedUrl(url, fields, false) : QUrl();
    return proxied.isEmpty() ? url : proxied;
}

} // namespace video
