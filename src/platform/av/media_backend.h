#pragma once
// What an audio player needs of the platform's media player: one item at a time, its
// status, whether time runs (playing, waiting for data, paused), a rate, seeking with a
// completion, the duration and current time of the item, and the end of that item.
//
// The end of the item is reported for the backend's own current item only: another player's
// item ending never reaches this one.

#include <QByteArray>
#include <QObject>
#include <QUrl>

#include <functional>

class QVideoSink;

namespace av {

class MediaBackend : public QObject
{
    Q_OBJECT
public:
    // Whether the item could be opened: unknown while it loads.
    enum class ItemStatus { Unknown, ReadyToPlay, Failed };
    // Whether time runs: paused, waiting to play at the rate (buffering), or playing.
    enum class TimeControl { Paused, Waiting, Playing };

    using SeekDone = std::function<void(bool finished)>;

    explicit MediaBackend(QObject *parent = nullptr) : QObject(parent) {}
    ~MediaBackend() override = default;

    // False when the platform player cannot work at all (no media service).
    virtual bool isAvailable() const = 0;

    // Replaces the current item; an empty address leaves no item (and stops).
    virtual void setSource(const QUrl &url) = 0;
    // Replaces the current item with audio held in memory (any format the player reads), so
    // nothing is written to disk. False when this backend opens addresses only.
    virtual bool setSourceData(const QByteArray &data)
    {
        Q_UNUSED(data);
        return false;
    }
    virtual bool hasItem() const = 0;
    virtual ItemStatus itemStatus() const = 0;
    virtual TimeControl timeControl() const = 0;

    // Starts or resumes the item at rate().
    virtual void play() = 0;
    virtual void pause() = 0;
    // Takes effect at once while playing.
    virtual void setRate(double rate) = 0;
    virtual double rate() const = 0;

    // Seconds; 0 without an item or while unknown (a stream of no known length), never NaN.
    virtual double currentSeconds() const = 0;
    virtual double durationSeconds() const = 0;

    // Moves to `seconds`; done runs once on this object's thread, with false when the seek was
    // given up (a newer seek, a new item, no item).
    virtual void seek(double seconds, SeekDone done) = 0;

    // Where the item's pictures go (nullptr: nowhere). The sink is not owned and must outlive
    // its use here. A backend without pictures ignores it.
    virtual void setVideoSink(QVideoSink *sink) { Q_UNUSED(sink); }

Q_SIGNALS:
    void itemStatusChanged(av::MediaBackend::ItemStatus status);
    void timeControlChanged(av::MediaBackend::TimeControl control);
    // The current item's length became known (or changed): durationSeconds() reads it. A
    // stream may start playing before its length is known.
    void durationChanged();
    // The current item played to its end.
    void itemEnded();
    // A seek was given up because the item could not seek in time: it plays on from where it
    // stands (the seek's completion has run with false).
    void seekGivenUp();
};

} // namespace av
