#pragma once
// Plays the episodes of the video reader on the shared PlaybackCore, which asks the book
// source for an episode's play address (a bare address or JSON {"url", "httpHeaders"}) and
// hands it back; the address plays through the loopback stream proxy (which fetches with the
// source's header fields, nothing kept in the cache: videos are large and watched once). It
// seeks to the saved progress once the item is ready and its length known, keeps the chosen
// rate, moves to the next episode at the end (after the last, the first, paused at its start,
// while the reading record stays at the last) and has the next episode's address fetched ahead.
//
// Only the episode asked for last is played: the core drops stale replies. Only the end of
// this controller's own item moves it on. The player screen follows stateChanged, the reader's
// episode list the core's current episode.
//
// Main thread only: replies and the backend's signals arrive there.

#include "media/playback/PlaybackCore.h"
#include "platform/av/media_backend.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QVideoSink;
class ReadVCBase1;
namespace kit {
class Hud;
}

class VideoReadPlayerCon : public QObject, public PlaybackCore::Client
{
    Q_OBJECT
public:
    // The catalogue index of "no episode".
    static constexpr qint64 kNoEpisode = PlaybackCore::kNone;
    // The address a source names to play the configured sample ("url_testVideo").
    static const QString kTestVideoAddress;
    static const QString kDefaultTestVideo;

    explicit VideoReadPlayerCon(QObject *parent = nullptr);
    ~VideoReadPlayerCon() override;

    PlaybackCore *core() const { return m_core; }
    ReadVCBase1 *reader() const { return m_core->reader(); }
    void setReader(ReadVCBase1 *reader) { m_core->setReader(reader); }
    // The player (PlaybackServices' backend), made on first use.
    av::MediaBackend *player();
    // Where the player's pictures arrive; the player screen draws them.
    QVideoSink *videoSink();

    qint64 lastCpIndex() const { return m_core->current(); }
    // The last episode when its end opened the first again; kNoEpisode otherwise, and again
    // once another episode is opened.
    qint64 wrappedFrom() const { return m_wrappedFrom; }
    // Makes the index current (a new request ticket; the reader's episode list follows).
    void setLastCpIndex(qint64 index) { m_core->setCurrent(index); }
    float playRate() const { return m_playRate; }
    // A rate outside 0.5..2.0 becomes 1.0; with an item it applies at once.
    void setPlayRate(float rate);
    // The address the player was last given (the proxy's); empty when none.
    QUrl playingUrl() const { return m_playingUrl; }

    void stop();
    // Opens an episode at a reading record; an index outside the catalogue opens the first.
    void gotoRecord(const fnd::Value &record);
    // partition: the book source that named the address, whose cookie partition fetches it.
    void playUrl(const fnd::Value &address, qint64 cpIndex, const fnd::Value &httpHeaders,
                 const QString &partition);
    void resetUrlLoadingTip(bool show);
    void onPlayToEndNotify();

    void playReply(const playback::TrackReply &reply, qint64 index) override;
    void addressFailed(const QString &reason, bool unreachable) override;
    std::optional<qint64> prefetchTarget(qint64 current) const override;

Q_SIGNALS:
    // An episode's address was handed to the player.
    void episodeStarted(qint64 cpIndex);
    // The player's item, its state or the rate changed.
    void stateChanged();

private:
    // Opens an episode at a record; waiting: its item is paused at its start, not played.
    void openRecord(const fnd::Value &record, bool waiting);
    void onTimeControl(av::MediaBackend::TimeControl control);
    void onItemStatus(av::MediaBackend::ItemStatus status);
    // Seeks the saved progress of a ready episode once its length is known; false when there
    // is none to seek (any more).
    bool seekSavedPlace();
    void showFailure(const QString &title, const QString &detail);

    PlaybackCore *m_core;
    std::unique_ptr<av::MediaBackend> m_player;
    QVideoSink *m_videoSink = nullptr;
    QPointer<kit::Hud> m_urlLoadingTip;
    float m_playRate = 1.0f;
    qint64 m_wrappedFrom = kNoEpisode;
    bool m_waitAtStart = false;
    QUrl m_playingUrl;
};
