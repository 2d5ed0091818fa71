#pragma once
// The media backend on Qt Multimedia: a QMediaPlayer with its own QAudioOutput and, when
// given one, a video sink. Its media status and playback state fold into the item status and
// the time control.
//
// A stream that stops on an error after the item was open is opened again once, at the time it
// stood, playing or paused as it was; meanwhile the item stays ready and time waits. The
// platform's video sink stops the stream when a picture is not taken within 0.3 s, as when the
// main thread is descheduled on a busy machine, though the item is sound.
//
// A player stopped by an error does not take its whole stream down when it is given another
// item: part of it is let go still running (the platform warns on standard error). So after an
// error the next item, or the same one opened again, goes to a fresh player, and the failed one
// is stopped and let go.
//
// A flushing seek of a stream that has played can leave the platform's PulseAudio output stuck
// for good: just after the flush its clock reads as unknown, the sink takes that for a skew of
// hours against the pipeline's clock and misplaces every later sample, the output stops asking
// for more, and time stops (pause, play and further seeks do not help). So a seek of an open
// item opens it again at the new place on a fresh player, as after an error; meanwhile the item
// stays ready, time shows the new place, and the seek is done once the player is there.
//
// A stream that has just opened may play, its length known, a moment before it can seek, and
// the platform drops a seek then: such a seek is made once the stream can seek; meanwhile time
// shows the new place. A seek waits for an open stream to become seekable (this one, or the one
// opened again for it) for kSeekableWaitMs at most: then it is given up (its completion runs
// with false, seekGivenUp is emitted) and the item plays on from where it stands.

#include "platform/av/media_backend.h"

#include <optional>

class QAudioOutput;
class QBuffer;
class QMediaPlayer;
class QTimer;

namespace av {

class QtMediaBackend final : public MediaBackend
{
    Q_OBJECT
public:
    // How long a seek waits for an open stream to become seekable before it is given up.
    static constexpr int kSeekableWaitMs = 10000;

    explicit QtMediaBackend(QObject *parent = nullptr);
    ~QtMediaBackend() override;

    bool isAvailable() const override;
    void setSource(const QUrl &url) override;
    bool setSourceData(const QByteArray &data) override;
    bool hasItem() const override { return !m_source.isEmpty() || m_data; }
    ItemStatus itemStatus() const override { return m_itemStatus; }
    TimeControl timeControl() const override { return m_timeControl; }
    void play() override;
    void pause() override;
    void setRate(double rate) override;
    double rate() const override { return m_rate; }
    double currentSeconds() const override;
    double durationSeconds() const override;
    void seek(double seconds, SeekDone done) override;
    void setVideoSink(QVideoSink *sink) override;

    // The player's output volume, 0..1 (tests turn it down).
    void setVolume(float volume);

private:
    void makePlayer();
    // Lets the player go (stopped, and deleted once its reports are done) for a fresh one.
    void replacePlayer();
    QBuffer *makeData(const QByteArray &data);
    void updateStates();
    void onError();
    void reopen();
    void sendReopened();
    void finishReopening();
    void onStatusChanged();
    void finishSeek(bool finished);
    // Seeks an item that can seek now (or is not open yet).
    void seekTo(qint64 at);
    void seekWhenSeekable();
    // The wait for the stream to become seekable (started once), and its end.
    void awaitSeekable();
    void giveUpSeek();
    void dropData();

    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_output = nullptr;
    QVideoSink *m_videoSink = nullptr;
    QUrl m_source;
    // The audio of an item played from memory, read by the player.
    QBuffer *m_data = nullptr;
    double m_rate = 1.0;
    bool m_failed = false;
    // While the item is opened again after a stream error: the time (ms) to go back to,
    // whether it was playing, and whether the player has been given the item again.
    struct Reopening
    {
        qint64 at = 0;
        bool playing = false;
        bool sent = false;
        // Times the item was given again while it had not opened.
        int sends = 0;
        // Opened again for a seek, not after an error: the stream could seek.
        bool seeking = false;
    };
    // An error while the item given again is still loading may be the old stream's last
    // report, which the platform delivers late: the item is given again, this many times.
    static constexpr int kReopenSends = 3;
    std::optional<Reopening> m_reopening;
    // Where (ms) the item was last opened again; -1 once play has gone a second past it, or for
    // a new item. A second error before then fails the item.
    qint64 m_reopenedAt = -1;
    ItemStatus m_itemStatus = ItemStatus::Unknown;
    TimeControl m_timeControl = TimeControl::Paused;
    SeekDone m_seekDone;
    quint64 m_seekSerial = 0;
    // Where (ms) a seek asked before the item could seek goes once it can; the current time
    // meanwhile.
    std::optional<qint64> m_seekAwaits;
    QTimer *m_seekableWait = nullptr;
};

} // namespace av
