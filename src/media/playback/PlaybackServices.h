#pragma once
// What the audio and video players use of the platform and of the layers below it: a new media
// backend per player, the loopback stream proxy every track plays through (with the
// "lcaudio" cache), the desktop's now-playing entry and the source's default header
// fields. Left empty, each is the app's: the Qt Multimedia player, one proxy on the shared
// HTTP client made on first use, no now-playing entry, the query engine's default headers.
// The app and tests install their own. Main thread only.

#include "platform/foundation/value.h"
#include "platform/net/http_types.h"

#include <QUrl>

#include <functional>
#include <memory>

namespace av {
class MediaBackend;
class MprisService;
} // namespace av

struct PlaybackServices
{
    std::function<std::unique_ptr<av::MediaBackend>()> makeBackend;
    // The address the player opens for a source: the proxy's, fetched with the header fields
    // in the cookie partition, through the cache unless useCache is false; empty when it
    // cannot be played.
    std::function<QUrl(const QUrl &source, const net::Headers &headers, const QString &partition,
                       bool useCache)>
        streamUrl;
    // Whether the stream of an address streamUrl gave could not be fetched because its site
    // could not be reached.
    std::function<bool(const QUrl &played)> streamUnreachable;
    av::MprisService *nowPlaying = nullptr;
    std::function<fnd::Value()> defaultHeaders;

    static PlaybackServices &current();
    static void install(const PlaybackServices &services);

    std::unique_ptr<av::MediaBackend> newBackend() const;
    // The installed hook, else the app's proxy (started on first use; empty when no
    // loopback port could be had), its cache bounded by the setting "audio_cacheMB".
    QUrl proxiedUrl(const QUrl &source, const net::Headers &headers, const QString &partition,
                    bool useCache) const;
    // The installed hook; else the app's proxy, unless streamUrl is installed (then false).
    bool unreachable(const QUrl &played) const;
    fnd::Value httpHeaders() const;
};
