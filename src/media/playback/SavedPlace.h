#pragma once
// Where in an item of the catalogue play is to go on from (a reading record's progress, a seek
// asked before the item could make it), kept until it is sought: only once the item plays and
// its length is known, since a stream may play before its length is. Until then it is the
// item's place (the reading record says it). Main thread only.

#include "media/playback/TrackAddress.h"

#include <optional>
#include <utility>

namespace playback {

class SavedPlace
{
public:
    // The place of item at progress (0 to 1; 0: its start, nothing to seek).
    void set(qint64 item, double progress)
    {
        m_item = item;
        m_progress = progress > 0 ? progress : 0;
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
