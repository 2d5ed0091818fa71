#pragma once
// Runs playback for one audio reader on the shared PlaybackCore: a reading record becomes a
// track of the catalogue, whose address the core asks of the book source and hands back; the
// address plays on the engine through the loopback proxy with the source's header fields and,
// unless the configuration ("audio_useCache") or the reply ("forbidCache") says no, the
// "lcaudio" cache. It moves on at the end of a track by the play mode ("ar_playMode"), skips
// forward after a failed track twice and, when the skips fail too (or no track follows, or the
// site could not be reached at all, which a skip cannot help), stands failed on the track that
// was asked for, seeks to the saved progress once a track plays and its
// length is known, saves the reading record, publishes now-playing, has the next track's address
// fetched ahead, and runs a once-a-second refresh and the sleep timer (minutes of the clock, or
// the rest of the track in its own time).
//
// The screens watch its signals (the player's state, the tick, the sleep timer) and the
// core's (the current track); it never calls them.
//
// Commands are the players' integers: 100 play and 103 toggle (both toggle, and ask a failed
// track again), 101 pause (pauses what plays or buffers, starts nothing), 102 stop (nothing),
// 104 next, 105 previous. Main thread only.

#include "media/playback/PlaybackCore.h"
#include "media/audio/LCAudioPlayer.h"

#include <QObject>
#include <QPointer>

class ReadVCBase1;

class AudioReadPlayerCon : public QObject, public LCAudioPlayerDelegate, public PlaybackCore::Client
{
    Q_OBJECT
public:
    static constexpr int kMaxSkippedFailures = 2;

    AudioReadPlayerCon();
    ~AudioReadPlayerCon() override;

    ReadVCBase1 *reader() const { return m_core->reader(); }
    // nullptr ends the timer and the player: the reader is going.
    void setReader(ReadVCBase1 *reader);

    LCAudioPlayer *player();
    PlaybackCore *core() const { return m_core; }
    qint64 lastCpIndex() const { return m_core->current(); }
    void setLastCpIndex(qint64 index);
    qint64 offTime() const { return m_offTime; }
    // Seconds until playback stops; below 1: off.
    void setOffTime(qint64 seconds);
    // Playback stops as the playing track ends (a second before, so that its record holds):
    // the time left is the track's own, which runs at the playing rate and stands still
    // while the track waits. Off when no track of known length plays.
    void setOffTimeToTrackEnd();
    int failCount() const { return m_failCount; }
    // Whether a track has played since the controller was made.
    bool hasPlayed() const { return m_hasPlayed; }
    // Where in the current track play is to go on from once it plays: the progress of the
    // record it was opened at (or of the sleep timer's stop) not yet sought; 0 when none.
    double awaitedProgress() const;

    // Opens the track of a reading record, the track asked for (its progress, when past 0, is
    // sought once it plays and its length is known).
    void gotoRecord(const fnd::Value &record);
    // source: the book source that named the address, whose cookie partition fetches it.
    void playUrl(const QString &address, qint64 cpIndex, const fnd::Value &httpHeaders,
                 bool forbidCache, const QString &source);
    void controlPlayer(int command);
    // The person's seek: made at once while the track plays and its length is known; else play
    // goes there once it can (the place waits as a saved place does).
    void seekToProgress(double progress);
    void timerUpdate();

    void audioPlayerStateChanged(int state) override;
    void playReply(const playback::TrackReply &reply, qint64 index) override;
    void addressFailed(const QString &reason, bool unreachable) override;
    std::optional<qint64> prefetchTarget(qint64 current) const override;

    // The stored "ar_playMode".
    static int playMode();
    static const QString kPlayModeKey;

Q_SIGNALS:
    // The player's state (LCAudioPlayer's), on every change the player reports.
    void stateChanged(int state);
    // Once a second while the reader is open, before the sleep timer counts down.
    void ticked();
    // The sleep timer's seconds left (below 1: off).
    void offTimeChanged(qint64 seconds);
    // The reading record moved: the reader stores it, writing the shelf when its last write
    // is older than saveInterval seconds.
    void recordDue(qint64 saveInterval);

private:
    qint64 catalogCount() const { return m_core->catalogueCount(); }
    // asked: the track asked for (a record, a command, the end of the track before), which a
    // failure comes back to; false for the skip past a failed track.
    void openTrack(const fnd::Value &record, bool asked);
    // unreachable: the track's site could not be reached at all.
    void onFailed(bool unreachable);
    // The skips past failed tracks failed too: the track asked for stands again, failed.
    void returnToAskedTrack();
    void onPlaying();
    void saveRecord();
    void scheduleTick();
    // The sleep timer to the track's end, once a tick: the time left, and the stop itself
    // when it falls before the next tick.
    void followTrackEnd();
    void sleepTimerRunsOut();

    PlaybackCore *m_core;
    LCAudioPlayer *m_player = nullptr;
    // The address the player was given last, and whether the address asked for could not be
    // had because its site could not be reached.
    QUrl m_played;
    bool m_addressUnreachable = false;
    bool m_useCache = true;
    int m_failCount = 0;
    bool m_hasPlayed = false;
    qint64 m_offTime = 0;
    bool m_offAtTrackEnd = false;
    // Renewed whenever a stop planned at the track's end must not happen any more.
    quint64 m_trackEndPlan = 0;
    quint64 m_tick = 0;
    bool m_ticking = false;
};
