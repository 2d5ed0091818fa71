/*
 * Each service comes from the installed hook if there is one, else from the app's own object.
 * install replaces the whole set, empty hooks included, while the app's proxy is kept apart from
 * it and outlives the change.
 */
#include "media/playback/PlaybackServices.h"

#include "core/settings/LCSettingManager.h"
#include "core/toolbox/LCCommonTool.h"
#include "engine/query/BookQueryManager.h"
#include "reader/controllers/ReaderServices.h"
#include "platform/av/qt_media_backend.h"
#include "platform/av/stream_proxy.h"
#include "platform/net/http_client.h"
#include "ui/bases/UiServices.h"

#include <QDir>

namespace {

PlaybackServices &installed()
{
    // current() hands out this one object, so install also changes what a reference taken earlier
    // sees.
    static PlaybackServices services;
    return services;
}

av::StreamProxy *appProxy()
{
    static std::unique_ptr<av::StreamProxy> proxy;
    static bool tried = false;
    if (!tried) {
        // Set before the attempt: a proxy that fails to start is not tried again, and later calls
        // get null.
        tried = true;
        const QString dir =
            QDir(LCCommonTool::sharedInstance().cacheDirPath()).filePath(QStringLiteral("lcaudio"));
        auto made = std::make_unique<av::StreamProxy>(net::HttpClient::shared(), dir);
        if (made->start()) proxy = std::move(made);
    }
    return proxy.get();
}

} // namespace

PlaybackServices &PlaybackServices::current()
{
    return installed();
}

void PlaybackServices::install(const PlaybackServices &services)
{
    installed() = services;
}

std::unique_ptr<av::MediaBackend> PlaybackServices::newBackend() const
{
    if (makeBackend) return makeBackend();
    return std::make_unique<av::QtMediaBackend>();
}

QUrl PlaybackServices::proxiedUrl(const QUrl &source, const net::Headers &headers,
                                  const QString &partition, bool useCache) const
{
    if (streamUrl) return streamUrl(source, headers, partition, useCache);
    av::StreamProxy *proxy = appProxy();
    if (!proxy) return {};
    // The cache's bound as the settings give it now ("音频缓存上限", in MB).
    const qint64 megabytes =
        ui::UiServices::current().settings->integerForKey(QStringLiteral("audio_cacheMB"));
    // Set anew for each address, so a changed setting takes hold with the next one. 200 becomes
    // 200 << 20 = 209715200 bytes; zero or less gives the default.
    proxy->setCacheLimit(megabytes > 0 ? megabytes << 20 : av::StreamProxy::kDefaultCacheBytes);
    return proxy->proxiedUrl(source, headers, partition, useCache);
}

bool PlaybackServices::unreachable(const QUrl &played) const
{
    if (streamUnreachable) return streamUnreachable(played);
    // Addresses from an installed streamUrl are not the app proxy's, so it is neither asked nor
    // started for them.
    if (streamUrl) return false;
    av::StreamProxy *proxy = appProxy();
    return proxy && proxy->unreachable(played);
}

fnd::Value PlaybackServices::httpHeaders() const
{
    if (defaultHeaders) return defaultHeaders();
    return ReaderServices::current().engine->getDefaultHttpHeaders();
}
