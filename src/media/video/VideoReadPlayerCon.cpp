#include "media/video/VideoReadPlayerCon.h"

#include "ui/toolbox/LCInterfaceTool.h"
#include "engine/records/ReadingRecord.h"
#include "media/playback/PlaybackServices.h"
#include "platform/kit/alerts/hud.h"
#include "reader/controllers/ReadVCBase1.h"
#include "ui/bases/UiServices.h"

#include <QVideoSink>

namespace {

const QString kUrlFailed = QStringLiteral("请求URL失败");
const QString kBadUrl = QStringLiteral("URL格式错误");

} // namespace

const QString VideoReadPlayerCon::kTestVideoAddress = QStringLiteral("https://video_test.mp4");
const QString VideoReadPlayerCon::kDefaultTestVideo = QStringLiteral(
    "https://test-videos.co.uk/vids/bigbuckbunny/mp4/h264/360/Big_Buck_Bunny_360_10s_1MB.mp4");

VideoReadPlayerCon::VideoReadPlayerCon(QObject *parent)
    : QObject(parent), m_core(new PlaybackCore(this, this))
{
    connect(m_core, &PlaybackCore::addressPending, this, &VideoReadPlayerCon::resetUrlLoadingTip);
}

VideoReadPlayerCon::~VideoReadPlayerCon()
{
    if (m_player) {
        m_player->disconnect(this);
        m_player->setVideoSink(nullptr);
    }
    if (m_urlLoadingTip) m_urlLoadingTip->hide(false);
}

av::MediaBackend *VideoReadPlayerCon::player()
{
    if (!m_player) {
        m_playRate = 1.0f;
        m_player = PlaybackServices::current().newBackend();
        m_player->setVideoSink(videoSink());
        connect(m_player.get(), &av::MediaBackend::timeControlChanged, this,
                &VideoReadPlayerCon::onTimeControl);
        connect(m_player.get(), &av::MediaBackend::itemStatusChanged, this,
                &VideoReadPlayerCon::onItemStatus);
        // A stream may be ready before its length is known: the saved place waits for it.
        connect(m_player.get(), &av::MediaBackend::durationChanged, this, [this] {
            if (m_player->itemStatus() == av::MediaBackend::ItemStatus::ReadyToPlay)
                seekSavedPlace();
        });
        // The backend reports the end of its own item only: another player's end never
        // moves this one on.
        connect(m_player.get(), &av::MediaBackend::itemEnded, this,
                &VideoReadPlayerCon::onPlayToEndNotify);
        m_core->watchSeeks(m_player.get(),
                           QStringLiteral("该视频暂时无法跳转，从当前位置继续播放"));
    }
    return m_player.get();
}

QVideoSink *VideoReadPlayerCon::videoSink()
{
    if (!m_videoSink) m_videoSink = new QVideoSink(this);
    return m_videoSink;
}

void VideoReadPlayerCon::setPlayRate(float rate)
{
    if (rate > 2.0f || rate < 0.5f || !(rate == rate)) rate = 1.0f;
    m_playRate = rate;
    if (player()->hasItem()) player()->setRate(rate);
    Q_EMIT stateChanged();
}

void VideoReadPlayerCon::stop()
{
    if (m_player && m_player->hasItem()) m_player->setSource(QUrl());
    m_playingUrl.clear();
    Q_EMIT stateChanged();
}

void VideoReadPlayerCon::gotoRecord(const fnd::Value &record)
{
    openRecord(record, false);
}

void VideoReadPlayerCon::openRecord(const fnd::Value &record, bool waiting)
{
    stop();
    m_wrappedFrom = kNoEpisode;
    m_waitAtStart = waiting;
    const qint64 count = m_core->catalogueCount();
    if (count == 0) {
        setLastCpIndex(kNoEpisode);
        return;
    }
    const ReadingRecord place{record};
    qint64 index = place.cpIndex();
    if (index < 0 || index >= count) index = 0;
    setLastCpIndex(index);
    // A progress kept from an episode that never became ready is not carried to this one.
    m_core->setPlace(index, place.progress());
    m_core->requestAddress();
}

void VideoReadPlayerCon::playReply(const playback::TrackReply &reply, qint64 index)
{
    playUrl(reply.address, index, reply.headers, reply.source);
}

void VideoReadPlayerCon::addressFailed(const QString &reason, bool)
{
    showFailure(kUrlFailed, reason);
}

std::optional<qint64> VideoReadPlayerCon::prefetchTarget(qint64 current) const
{
    if (current == kNoEpisode || current >= m_core->catalogueCount() - 1) return std::nullopt;
    return current + 1;
}

void VideoReadPlayerCon::playUrl(const fnd::Value &address, qint64 cpIndex,
                                 const fnd::Value &httpHeaders, const QString &partition)
{
    stop();
    const QString text = address.isText() ? address.text() : QString();
    if (!text.startsWith(QLatin1String("http")) || cpIndex < 0 ||
        cpIndex >= m_core->catalogueCount()) {
        showFailure(kBadUrl, text);
        return;
    }
    QString source = text;
    if (source == kTestVideoAddress)
        source = ui::UiServices::current()
                     .configValue(QStringLiteral("url_testVideo"), kDefaultTestVideo)
                     .toString();
    // Escapes the source wrote stay as they are: decoding first would turn "%26" into a
    // separator and lose an address with a lone "%".
    const std::optional<QUrl> url = playback::playableAddress(source);
    if (!url) {
        showFailure(kBadUrl, text);
        return;
    }
    // Videos stay out of the cache. When no proxy can listen, the source itself plays
    // (without its header fields).
    const QUrl proxied = PlaybackCore::streamUrl(*url, httpHeaders, partition, false);
    m_playingUrl = proxied.isEmpty() ? *url : proxied;
    player()->setSource(m_playingUrl);
    player()->setRate(m_playRate);
    if (m_waitAtStart)
        player()->pause();
    else
        player()->play();
    Q_EMIT stateChanged();
    Q_EMIT episodeStarted(cpIndex);
}

void VideoReadPlayerCon::resetUrlLoadingTip(bool show)
{
    ReadVCBase1 *book = reader();
    if (show && !m_urlLoadingTip && book) {
        m_urlLoadingTip = LCInterfaceTool::sharedInstance().showHud(QString(), QString(), 0,
                                                                    book->view(), 0, false);
        // Kept for the next episode rather than made again each time.
        if (m_urlLoadingTip) m_urlLoadingTip->removeFromSuperViewOnHide = false;
    }
    if (!m_urlLoadingTip) return;
    if (show)
        m_urlLoadingTip->show(false);
    else
        m_urlLoadingTip->hide(false);
}

void VideoReadPlayerCon::onPlayToEndNotify()
{
    const qint64 finished = lastCpIndex();
    const qint64 count = m_core->catalogueCount();
    if (finished == kNoEpisode || finished < count - 1) {
        gotoRecord(ReadingRecord::chapterStart(finished == kNoEpisode ? 0 : finished + 1));
        return;
    }
    // After the last episode the first is opened but waits at its start: played on, the
    // series would go round and round, fetching every episode again, and its record would
    // leave the last episode, which was watched.
    openRecord(ReadingRecord::chapterStart(0), true);
    m_wrappedFrom = finished;
}

void VideoReadPlayerCon::onTimeControl(av::MediaBackend::TimeControl control)
{
    if (control == av::MediaBackend::TimeControl::Playing && m_player->rate() != m_playRate)
        m_player->setRate(m_playRate);
    Q_EMIT stateChanged();
}

void VideoReadPlayerCon::onItemStatus(av::MediaBackend::ItemStatus status)
{
    Q_EMIT stateChanged();
    if (status != av::MediaBackend::ItemStatus::ReadyToPlay || seekSavedPlace()) return;
    if (m_player->rate() != m_playRate) m_player->setRate(m_playRate);
}

bool VideoReadPlayerCon::seekSavedPlace()
{
    const double duration = m_player->durationSeconds();
    return m_core->seekPlace(
        duration, [this, duration](double progress) { m_player->seek(duration * progress, {}); });
}

void VideoReadPlayerCon::showFailure(const QString &title, const QString &detail)
{
    if (!reader()) return;
    LCInterfaceTool::sharedInstance().showHudText(title, detail, 2, reader()->view(), 0, 0);
}
