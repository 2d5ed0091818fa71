#pragma once
// The audio reader's playback engine: one media backend whose item status, time control and
// end of item fold into one small state, reported to one delegate on every change; a wanted
// rate between 0.5 and 2.0; seeking by progress.
//
// States: 0 idle (no track, or stopped), 1 loading (set by the controller while it fetches the
// track's address), 2 waiting (buffering), 3 seeking, 4 playing, 5 paused, 6 failed,
// 7 finished. The engine never leaves 6 or 7 by itself: its controller reacts to them.

#include "platform/av/media_backend.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>

class LCAudioPlayerDelegate
{
public:
    virtual ~LCAudioPlayerDelegate() = default;
    virtual void audioPlayerStateChanged(int state) = 0;
};

class LCAudioPlayer : public QObject
{
    Q_OBJECT
public:
    enum State {
        Idle = 0,
        Loading = 1,
        Waiting = 2,
        Seeking = 3,
        Playing = 4,
        Paused = 5,
        Failed = 6,
        Finished = 7
    };

    static constexpr float kMinRate = 0.5f;
    static constexpr float kMaxRate = 2.0f;

    // backend: the platform player (the app's is av::QtMediaBackend; tests give a fake).
    explicit LCAudioPlayer(std::unique_ptr<av::MediaBackend> backend, QObject *parent = nullptr);
    ~LCAudioPlayer() override;

    // Puts a new item (an address; empty: none) in place of the current one.
    void replaceCurrentItemWithPlayerItem(const QUrl &url);
    bool hasItem() const { return m_backend->hasItem(); }

    // While seeking, the place sought.
    double currentSeconds() const
    {
        return m_customState == Seeking ? m_seekSeconds : m_backend->currentSeconds();
    }
    double durationSeconds() const { return m_backend->durationSeconds(); }

    // Plays at customRate() when it lies within 0.5..2.0, else at 1.
    void play();
    void pause();
    void pauseOrPlay();
    void stop();
    void seekToProgress(double progress);

    int customState() const { return m_customState; }
    // Stores the state and tells the delegate, also when the state does not change.
    void setCustomState(int state);
    float customRate() const { return m_customRate; }
    // Stores the rate; with an item loaded it plays at once at the new rate.
    void setCustomRate(float rate);
    // The rate a track plays at: customRate() within 0.5..2.0, else 1.
    double playingRate() const;

    // The delegate is not owned; its owner clears it before it goes.
    void setDelegate(LCAudioPlayerDelegate *delegate) { m_delegate = delegate; }
    LCAudioPlayerDelegate *delegate() const { return m_delegate; }

    bool isPaused() const { return m_customState == Paused; }
    bool isPlaying() const { return m_customState == Playing; }
    bool isBuffering() const { return m_customState >= Loading && m_customState <= Seeking; }
    bool isPlayingOrBuffering() const
    {
        return m_customState >= Loading && m_customState <= Playing;
    }

    av::MediaBackend &backend() { return *m_backend; }

Q_SIGNALS:
    // The track's length became known: a stream may play before it is, and seeks wait for it.
    void durationChanged();

private:
    void onTimeControl(av::MediaBackend::TimeControl control);
    void onItemEnded();

    std::unique_ptr<av::MediaBackend> m_backend;
    LCAudioPlayerDelegate *m_delegate = nullptr;
    float m_customRate = 1.0f;
    int m_customState = Idle;
    // Renewed with every item: a seek's completion applies only to the item it was made on.
    quint64 m_itemSerial = 0;
    // Where the last seek goes (seconds).
    double m_seekSeconds = 0;
    // The item that failed or finished: its time control no longer moves the state.
    quint64 m_endedItem = 0;
};
