#pragma once
// Runs playback for one audio reader: a reading record becomes a track of the catalogue,
// the track's address is asked of the book source ("chapterContent" through the query
// pipeline, the catalogue entry's "url" when the source cannot be asked), and the address
// plays on the engine through the loopback proxy with the source's header fields and, unless
// the configuration ("audio_useCache") or the reply ("forbidCache") says no, the "lcaudio"
// cache. It moves on at the end of a track by the play mode ("ar_playMode"), skips forward
// after a failed track twice and then stops, seeks to the saved progress once a track
// plays, saves the reading record, publishes now-playing, fetches the next track's address
// ahead, and runs a once-a-second refresh and the sleep timer (minutes of the clock, or the
// rest of the track in its own time).
//
// A track request is known by its time stamp: every new track renews it, so a reply to an
// earlier request (the user skipped on meanwhile) is dropped.
//
// Commands are the players' integers: 100 play, 101 pause, 103 toggle (all three toggle),
// 102 stop (nothing), 104 next, 105 previous. Main thread only.

#include "engine/query/ReplyTicket.h"
#include "engine/records/QueryRecords.h"
#include "media/playback/TrackAddress.h"
#include "media/audio/LCAudioPlayer.h"

#include <QObject>
#include <QPointer>

class AudioReadVC;

class AudioReadPlayerCon : public QObject, public LCAudioPlayerDelegate, public LPNetWorkDelegate
{
    Q_OBJECT
public:
    static constexpr int kMaxSkippedFailures = 2;

    AudioReadPlayerCon();
    ~AudioReadPlayerCon() override;

    AudioReadVC *reader() const { return m_reader; }
    // nullptr ends the timer and the player: the reader is going.
    void setReader(AudioReadVC *reader);

    LCAudioPlayer *player();
    qint64 lastCpIndex() const { return m_lastCpIndex; }
    void setLastCpIndex(qint64 index);
    qint64 offTime() const { return m_offTime; }
    // Seconds until playback stops; below 1: off.
    void setOffTime(qint64 seconds);
    // Playback stops as the playing track ends (a second before, so that its record holds):
    // the time left is the track's own, which runs at the playing rate and stands still
    // while the track waits. Off when no track of known length plays.
    void setOffTimeToTrackEnd();
    int failCount() const { return m_failCount; }

    // Opens the track of a reading record (its progress, when past 0, is sought once it plays).
    void gotoRecord(const fnd::Value &record);
    void playUrl(const QString &address, qint64 cpIndex, const fnd::Value &httpHeaders,
                 bool forbidCache);
    void controlPlayer(int command);
    void timerUpdate();

    void audioPlayerStateChanged(int state) override;
    void lpNetWorkDelegateQueryFinish(const fnd::Value &response, const fnd::Dict &config,
                                      const fnd::Dict &userInfo) override;

    // The stored "ar_playMode".
    static int playMode();
    static const QString kPlayModeKey;

private:
    qint64 catalogCount() const;
    fnd::Value catalogEntry(qint64 index) const;
    void sendTrackQuery(qint64 index, bool prefetch);
    // The reply of track index's query (or the catalogue's own address): plays the address
    // it gives, or fails the track.
    void takeTrackAddress(const fnd::Value &response, const fnd::Value &catalogueUrl, qint64 index);
    void onFailed();
    void onPlaying();
    void saveRecord();
    void scheduleTick();
    // The sleep timer to the track's end, once a tick: the time left, and the stop itself
    // when it falls before the next tick.
    void followTrackEnd();
    void sleepTimerRunsOut();

    QPointer<AudioReadVC> m_reader;
    LCAudioPlayer *m_player = nullptr;
    bool m_useCache = true;
    double m_seekProgressOnPlaying = 0;
    // The track query's ticket: a skip or the sleep timer leaves an address on its way stale.
    ReplyTickets m_tickets;
    ReplyTicket m_ticket;
    int m_failCount = 0;
    qint64 m_lastCpIndex = audio::kNoTrack;
    qint64 m_offTime = 0;
    bool m_offAtTrackEnd = false;
    // Renewed whenever a stop planned at the track's end must not happen any more.
    quint64 m_trackEndPlan = 0;
    // Where the track the sleep timer stopped stood; play goes on from there.
    double m_resumeProgress = 0;
    quint64 m_tick = 0;
    bool m_ticking = false;
};
