#pragma once
// The address the video player opens for a source's address: the app's loopback stream proxy
// (the audio player's) fetches the source with its header fields, which the player itself
// cannot send. Videos are large and watched once, so nothing is kept in the audio cache.

#include "platform/foundation/value.h"

#include <QUrl>

namespace video {

// The proxy's address for url fetched with headers (a dictionary of texts; anything else: no
// fields). When no proxy can listen, the source itself (played without its fields).
QUrl streamUrl(const QUrl &url, const fnd::Value &headers);

} // namespace video
