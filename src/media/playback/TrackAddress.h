#pragma once
// The pure rules the audio and video player controllers play a track by: what a source's address
// reply means (a bare address, or JSON with "url", "httpHeaders" and "forbidCache"), which
// addresses can be played, and which track a command or the prefetch moves to in each play mode.

#include "platform/foundation/value.h"

#include <QUrl>

#include <limits>
#include <optional>

namespace playback {

struct TrackReply
{
    // Trimmed; empty when the reply gave nothing playable (the track fails).
    QString address;
    // The reply's own header fields when they are all texts, else the defaults given.
    fnd::Value headers;
    bool forbidCache = false;
    // The book source that named the address: its cookie partition fetches the stream.
    QString source;
};

// reply: what the source answered (nil when the query failed); catalogueUrl: the catalogue
// entry's "url", used when the reply names no address or an empty one.
TrackReply readTrackReply(const fnd::Value &reply, const fnd::Value &catalogueUrl,
                          const fnd::Value &defaultHeaders);

// The address to play: http or https with a host, characters that may not stand in an address
// percent-encoded and everything else (escapes such as "%26" included) kept as the source
// wrote it. Nothing for any other address: the track fails.
std::optional<QUrl> playableAddress(const QString &address);

// Play modes of "ar_playMode"; any other value acts as InOrder.
enum PlayMode { InOrder = 0, Reverse = 1, Loop = 2 };

// The catalogue index of "no track".
constexpr qint64 kNoTrack = std::numeric_limits<qint64>::max();

// The index the next or previous command opens from `last` in a catalogue of `count` tracks,
// or nothing when the command stops playback. The index may lie past the catalogue: opening
// a track takes such an index as the first track.
std::optional<qint64> commandTarget(int mode, bool next, qint64 last, qint64 count);
// The track whose address is fetched ahead after `last` starts, or nothing.
std::optional<qint64> prefetchTarget(int mode, qint64 last, qint64 count);

} // namespace playback
