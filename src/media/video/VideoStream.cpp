#include "media/video/VideoStream.h"

#include "media/playback/PlaybackServices.h"

namespace video {

QUrl streamUrl(const QUrl &url, const fnd::Value &headers)
{
    net::Headers fields;
    if (headers.isDict())
        for (const auto &[name, value] : headers.dict())
            if (value.isText()) fields.set(name, value.text());
    // The app's one proxy, shared with the audio player; videos stay out of its cache.
    const QUrl proxied = PlaybackServices::current().proxiedUrl(url, fields, false);
    return proxied.isEmpty() ? url : proxied;
}

} // namespace video
