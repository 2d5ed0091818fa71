#pragma once
// Where in an item of the catalogue play is to go on from (a reading record's progress, a seek
// asked before the item could make it), kept until it is sought: only once the item plays and
// its length is known, since a stream may play before its length is. Until then it is the
// item's place (the reading record says it). Main thread only.

#include "media/playback/TrackAddress.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace playback {

class SavedPlace
{
public:
    // The place of item at progress (0: its start, nothing to seek; past 1: its end).
    //
    // Every place past the start is kept, however near either end, for the audio and the video
    // player alike. A bound in parts of the length (leaving out the first and the last
    // hundredth, say) would lose places a person meant: the last hundredth of a two-hour
    // episode is over a minute, and a handle let go there while the item could not seek yet
    // would play on from elsewhere. Nothing needs one: the readers' records never name an
    // item's very end, and a seek to the end is what the player makes of it once it can seek.
    void set(qint64 item, double progress)
    {
        m_item = item;
        m_progress = progress > 0 ? std::min(progress, 1.0) : 0;
    }
    // The item the place was set for (kNoTrack: none).
    qint64 item() const { return m_item; }
    // The progress waiting to be sought in the item; 0 when none.
    double waiting(qint64 item) const { return item == m_item ? m_progress : 0; }
    // The progress to seek now in the item, once its length is known (duration seconds): taken,
    // so that it is sought once. Nothing while none waits or the length is not known yet.
    std::optional<double> take(qint64 item, double duration)
    {
        if (!(waiting(item) > 0) || !(duration > 0)) return std::nullopt;
        return std::exchange(m_progress, 0.0);
    }

private:
    qint64 m_item = kNoTrack;
    double m_progress = 0;
};

} // namespace playback
