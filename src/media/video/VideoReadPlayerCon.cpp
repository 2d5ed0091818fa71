#include "media/video/VideoReadPlayerCon.h"

#include "ui/toolbox/LCInterfaceTool.h"
#include "engine/records/ReadingRecord.h"
#include "engine/records/ScreenQuery.h"
#include "media/playback/TrackAddress.h"
#include "media/video/VideoPlayerVC.h"
#include "media/video/VideoReadVC.h"
#include "media/video/VideoStream.h"
#include "platform/av/qt_media_backend.h"
#include "platform/foundation/dispatch.h"
#include "platform/kit/alerts/hud.h"
#include "platform/kit/lists/table_view.h"
#include "reader/containers/ReaderChapterQuery.h"
#include "ui/bases/UiServices.h"

#include <QVideoSink>

namespace {

const QString kTryCount = QStringLiteral("tryCount");
const QString kUrl = QStringLiteral("url");
const QString kUrlFailed = QStringLiteral("请求URL失败");
const QString kBadUrl = QStringLiteral("URL格式错误");
constexpr int kCachePolicy = 2;

VideoReadPlayerCon::BackendFactory &backendFactory()
{
    static VideoReadPlayerCon::BackendFactory factory;
    return factory;
}

qint64 countOf(const fnd::Value &list)
{
    return list.isArray() ? list.array().size() : 0;
}

} // namespace

const QString VideoReadPlayerCon::kTestVideoAddress = QStringLiteral("https://video_test.mp4");
const QString VideoReadPlayerCon::kDefaultTestVideo = QStringLiteral(
    "https://test-videos.co.uk/vids/bigbuckbunny/mp4/h264/360/Big_Buck_Bunny_360_10s_1MB.mp4");

void VideoReadPlayerCon::setBackendFactory(BackendFactory factory)
{
    backendFactory() = std::move(factory);
}

VideoReadPlayerCon::VideoReadPlayerCon(QObject *parent) : QObject(parent) {}

VideoReadPlayerCon::~VideoReadPlayerCon()
{
    if (m_player) {
        m_player->disconnect(this);
        m_player->setVideoSink(nullptr);
    }
    if (m_urlLoadingTip) m_urlLoadingTip->hide(false);
}

VideoReadVC *VideoReadPlayerCon::reader() const
{
    return m_reader;
}

void VideoReadPlayerCon::setReader(VideoReadVC *reader)
{
    m_reader = reader;
}

av::MediaBackend *VideoReadPlayerCon::player()
{
    if (!m_player) {
        m_playRate = 1.0f;
        m_player = backendFactory() ? backendFactory()() : std::make_unique<av::QtMediaBackend>();
        m_player->setVideoSink(videoSink());
        connect(m_player.get(), &av::MediaBackend::timeControlChanged, this,
                &VideoReadPlayerCon::onTimeControl);
        connect(m_player.get(), &av::MediaBackend::itemStatusChanged, this,
                &VideoReadPlayerCon::onItemStatus);
        // The backend reports the end of its own item only: another player's end never
        // moves this one on.
        connect(m_player.get(), &av::MediaBackend::itemEnded, this,
                &VideoReadPlayerCon::onPlayToEndNotify);
    }
    return m_player.get();
}

QVideoSink *VideoReadPlayerCon::videoSink()
{
    if (!m_videoSink) m_videoSink = new QVideoSink(this);
    return m_videoSink;
}

VideoPlayerVC *VideoReadPlayerCon::playerVC()
{
    if (!m_playerVC) m_playerVC = new VideoPlayerVC(this);
    return m_playerVC;
}

fnd::Value VideoReadPlayerCon::catalogue() const
{
    return m_reader ? m_reader->arrCatalog() : fnd::Value();
}

void VideoReadPlayerCon::setLastCpIndex(qint64 index)
{
    m_ticket = m_tickets.next();
    m_lastCpIndex = index;
    if (m_reader) m_reader->tableView()->reloadData();
}

void VideoReadPlayerCon::setPlayRate(float rate)
{
    if (rate > 2.0f || rate < 0.5f || !(rate == rate)) rate = 1.0f;
    m_playRate = rate;
    if (player()->hasItem()) player()->setRate(rate);
    if (m_playerVC) m_playerVC->updateControls();
}

void VideoReadPlayerCon::stop()
{
    if (m_player && m_player->hasItem()) m_player->setSource(QUrl());
    m_playingUrl.clear();
    if (m_playerVC) m_playerVC->updateControls();
}

void VideoReadPlayerCon::gotoRecord(const fnd::Value &record)
{
    stop();
    m_wrappedFrom = kNoEpisode;
    const fnd::Value list = catalogue();
    const qint64 count = countOf(list);
    if (count == 0) {
        setLastCpIndex(kNoEpisode);
        return;
    }
    const ReadingRecord place{record};
    qint64 index = place.cpIndex();
    if (index < 0 || index >= count) index = 0;
    setLastCpIndex(index);
    // A progress kept from an episode that never became ready is not carried to this one.
    const double progress = place.progress();
    m_seekProgressOnPlaying = progress > 0 ? float(progress) : 0.0f;
    resetUrlLoadingTip(true);

    const fnd::Value entry = list.array().at(index);
    fnd::Dict userInfo{{kTryCount, 2}};
    m_ticket.stamp(userInfo);
    const QString error = ReaderChapterQuery::current().queryChapter(
        m_reader->dicFatBook(), entry, index, userInfo, this, this, kCachePolicy);
    if (error.isEmpty()) return;
    resetUrlLoadingTip(false);
    const fnd::Value url = entry[kUrl];
    if (url.isText() && !url.text().isEmpty()) {
        QPointer<VideoReadPlayerCon> self(this);
        fnd::dispatch::after(0.1, fnd::dispatch::Queue::Main, [self, url, index, t = m_ticket] {
            // A newer episode asked for meanwhile wins.
            if (self && self->m_tickets.isCurrent(t)) self->playUrl(url, index, fnd::Value());
        });
        return;
    }
    showFailure(kUrlFailed, error);
}

void VideoReadPlayerCon::lpNetWorkDelegateQueryFinish(const fnd::Value &response, const fnd::Dict &,
                                                      const fnd::Dict &userInfo)
{
    if (!m_tickets.isCurrent(userInfo)) return;
    resetUrlLoadingTip(false);
    ReaderChapterQuery &query = ReaderChapterQuery::current();
    const QueryReply info{userInfo};
    const fnd::Value entryUrl = info.sentParams().queryInfo()[kUrl];
    const audio::TrackReply reply =
        audio::readTrackReply(response, entryUrl, query.defaultHttpHeaders());
    if (reply.address.isEmpty()) {
        showFailure(kUrlFailed, query.errorByUserInfo(userInfo));
        return;
    }
    playUrl(reply.address, info.cpIndex(), reply.headers);
    const qint64 count = countOf(catalogue());
    if (m_lastCpIndex == kNoEpisode || m_lastCpIndex >= count - 1 || !m_reader) return;
    const qint64 next = m_lastCpIndex + 1;
    query.queryChapter(m_reader->dicFatBook(), catalogue().array().at(next), next,
                       fnd::Dict{{kTryCount, 2}}, nullptr, nullptr, kCachePolicy);
}

void VideoReadPlayerCon::playUrl(const fnd::Value &address, qint64 cpIndex,
                                 const fnd::Value &httpHeaders)
{
    stop();
    const QString text = address.isText() ? address.text() : QString();
    if (!text.startsWith(QLatin1String("http")) || cpIndex < 0 || cpIndex >= countOf(catalogue())) {
        showFailure(kBadUrl, text);
        return;
    }
    QString source = text;
    if (source == kTestVideoAddress)
        source = ui::UiServices::current()
                     .configValue(QStringLiteral("url_testVideo"), kDefaultTestVideo)
                     .toString();
    fnd::Value headers = httpHeaders;
    if (headers.isNil()) headers = ReaderChapterQuery::current().defaultHttpHeaders();
    // Escapes the source wrote stay as they are: decoding first would turn "%26" into a
    // separator and lose an address with a lone "%".
    const std::optional<QUrl> url = audio::playableAddress(source);
    if (!url) {
        showFailure(kBadUrl, text);
        return;
    }
    m_playingUrl = video::streamUrl(*url, headers);
    player()->setSource(m_playingUrl);
    player()->setRate(m_playRate);
    player()->play();
    if (m_playerVC) m_playerVC->updateControls();
    Q_EMIT episodeStarted(cpIndex);
}

void VideoReadPlayerCon::resetUrlLoadingTip(bool show)
{
    if (show && !m_urlLoadingTip && m_reader) {
        m_urlLoadingTip = LCInterfaceTool::sharedInstance().showHud(QString(), QString(), 0,
                                                                    m_reader->view(), 0, false);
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
    // After the last episode the index lies past the catalogue, which opens the first; the
    // reading record stays at the last one, which was watched.
    const qint64 finished = m_lastCpIndex;
    const qint64 next = finished == kNoEpisode ? 0 : finished + 1;
    gotoRecord(ReadingRecord::chapterStart(next));
    if (finished != kNoEpisode && finished >= countOf(catalogue()) - 1 && next != m_lastCpIndex)
        m_wrappedFrom = finished;
}

void VideoReadPlayerCon::onTimeControl(av::MediaBackend::TimeControl control)
{
    if (control == av::MediaBackend::TimeControl::Playing && m_player->rate() != m_playRate)
        m_player->setRate(m_playRate);
    if (m_playerVC) m_playerVC->updateControls();
}

void VideoReadPlayerCon::onItemStatus(av::MediaBackend::ItemStatus status)
{
    if (m_playerVC) m_playerVC->updateControls();
    if (status != av::MediaBackend::ItemStatus::ReadyToPlay) return;
    const float progress = m_seekProgressOnPlaying;
    if (progress > 0.01f && progress < 0.99f) {
        m_seekProgressOnPlaying = 0;
        const double duration = m_player->durationSeconds();
        if (duration > 0) m_player->seek(duration * progress, {});
        return;
    }
    if (m_player->rate() != m_playRate) m_player->setRate(m_playRate);
}

void VideoReadPlayerCon::showFailure(const QString &title, const QString &detail)
{
    if (!m_reader) return;
    LCInterfaceTool::sharedInstance().showHudText(title, detail, 2, m_reader->view(), 0, 0);
}
