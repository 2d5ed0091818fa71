#pragma once
// Plays the episodes of the video reader. For an episode it asks the book source for the play
// address (the chapter-content query), accepts a bare address or JSON {"url", "httpHeaders"},
// plays it through the loopback stream proxy (which fetches with the source's header fields),
// seeks to the saved progress once the item is ready, keeps the chosen rate, moves to the next
// episode at the end (after the last, the first, while the reading record stays at the last)
// and fetches the next episode's address ahead.
//
// Requests carry a time stamp; a reply whose stamp is not the latest is dropped, so only the
// episode asked for last is played. Only the end of this controller's own item moves it on.
//
// Main thread only: replies and the backend's signals arrive there.

#include "engine/query/ReplyTicket.h"
#include "engine/records/QueryRecords.h"
#include "platform/av/media_backend.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <limits>
#include <memory>

class QVideoSink;
namespace kit {
class Hud;
}
class VideoReadVC;
class VideoPlayerVC;

class VideoReadPlayerCon : public QObject, public LPNetWorkDelegate
{
    Q_OBJECT
public:
    // The catalogue index of "no episode".
    static constexpr qint64 kNoEpisode = std::numeric_limits<qint64>::max();
    // The address a source names to play the configured sample ("url_testVideo").
    static const QString kTestVideoAddress;
    static const QString kDefaultTestVideo;

    // Makes the platform player; nullptr puts Qt Multimedia's back (tests give a fake).
    using BackendFactory = std::function<std::unique_ptr<av::MediaBackend>()>;
    static void setBackendFactory(BackendFactory factory);

    explicit VideoReadPlayerCon(QObject *parent = nullptr);
    ~VideoReadPlayerCon() override;

    VideoReadVC *reader() const;
    void setReader(VideoReadVC *reader);
    // The player screen with its controls; made on first use (with the player).
    VideoPlayerVC *playerVC();
    av::MediaBackend *player();
    // Where the player's pictures arrive; the player screen draws them.
    QVideoSink *videoSink();

    qint64 lastCpIndex() const { return m_lastCpIndex; }
    // The last episode when its end opened the first again; kNoEpisode otherwise, and again
    // once another episode is opened.
    qint64 wrappedFrom() const { return m_wrappedFrom; }
    // Stores the index with a new request ticket and reloads the reader's episode list.
    void setLastCpIndex(qint64 index);
    float playRate() const { return m_playRate; }
    // A rate outside 0.5..2.0 becomes 1.0; with an item it applies at once.
    void setPlayRate(float rate);
    float seekProgressOnPlaying() const { return m_seekProgressOnPlaying; }
    // The address the player was last given (the proxy's); empty when none.
    QUrl playingUrl() const { return m_playingUrl; }

    void stop();
    // Opens an episode at a reading record; an index outside the catalogue opens the first.
    void gotoRecord(const fnd::Value &record);
    void playUrl(const fnd::Value &address, qint64 cpIndex, const fnd::Value &httpHeaders);
    void resetUrlLoadingTip(bool show);
    void onPlayToEndNotify();

    void lpNetWorkDelegateQueryFinish(const fnd::Value &response, const fnd::Dict &config,
                                      const fnd::Dict &userInfo) override;

Q_SIGNALS:
    // An episode's address was handed to the player.
    void episodeStarted(qint64 cpIndex);

private:
    void onTimeControl(av::MediaBackend::TimeControl control);
    void onItemStatus(av::MediaBackend::ItemStatus status);
    fnd::Value catalogue() const;
    void showFailure(const QString &title, const QString &detail);

    QPointer<VideoReadVC> m_reader;
    std::unique_ptr<av::MediaBackend> m_player;
    QVideoSink *m_videoSink = nullptr;
    QPointer<VideoPlayerVC> m_playerVC;
    QPointer<kit::Hud> m_urlLoadingTip;
    float m_seekProgressOnPlaying = 0;
    // The episode query's ticket: a newer episode asked for leaves an older reply stale.
    ReplyTickets m_tickets;
    ReplyTicket m_ticket;
    float m_playRate = 1.0f;
    qint64 m_lastCpIndex = kNoEpisode;
    qint64 m_wrappedFrom = kNoEpisode;
    QUrl m_playingUrl;
};
