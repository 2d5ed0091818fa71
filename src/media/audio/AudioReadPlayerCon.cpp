#include "media/audio/AudioReadPlayerCon.h"

#include "core/config/LCLocalConfigBase.h"
#include "core/device/LCDeviceInfoManager.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "engine/records/ReadingRecord.h"
#include "engine/records/ScreenQuery.h"
#include "media/audio/AudioReadPlayListVC.h"
#include "media/audio/AudioReadPlayerVC.h"
#include "media/audio/AudioReadVC.h"
#include "media/playback/PlaybackServices.h"
#include "platform/av/mpris_service.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"
#include "reader/containers/ReaderChapterQuery.h"
#include "reader/controllers/ReaderServices.h"
#include "ui/bases/UiServices.h"

#include <algorithm>

namespace {

const QString kUrl = QStringLiteral("url");
// Any cached reply, even an expired one: a track's address rarely changes.
constexpr int kAnyCache = 2;
// The sample a source's test address stands for, unless the configuration names another.
constexpr char kTestAudio[] = "https://www.kozco.com/tech/piano2-CoolEdit.mp3";

bool inBackground()
{
    return ui::UiServices::current().device->didEnterBackground();
}

net::Headers toHeaders(const fnd::Value &fields)
{
    net::Headers headers;
    if (fields.isDict())
        for (const auto &[name, value] : fields.dict())
            if (value.isText()) headers.set(name, value.text());
    return headers;
}

} // namespace

const QString AudioReadPlayerCon::kPlayModeKey = QStringLiteral("ar_playMode");

AudioReadPlayerCon::AudioReadPlayerCon()
{
    m_useCache = ui::UiServices::current().config->getBool(QStringLiteral("audio_useCache"), true);
    m_ticking = true;
    scheduleTick();
}

AudioReadPlayerCon::~AudioReadPlayerCon()
{
    setReader(nullptr);
}

int AudioReadPlayerCon::playMode()
{
    return int(ReaderServices::current().defaults->integer(kPlayModeKey));
}

void AudioReadPlayerCon::setReader(AudioReadVC *reader)
{
    m_reader = reader;
    if (reader) return;
    m_ticking = false;
    ++m_tick;
    if (m_player) {
        m_player->stop();
        m_player->setDelegate(nullptr);
    }
    if (PlaybackServices::current().nowPlaying)
        PlaybackServices::current().nowPlaying->clearNowPlaying();
}

LCAudioPlayer *AudioReadPlayerCon::player()
{
    if (!m_player) {
        m_player = new LCAudioPlayer(PlaybackServices::current().newBackend(), this);
        m_player->setDelegate(this);
    }
    return m_player;
}

void AudioReadPlayerCon::setLastCpIndex(qint64 index)
{
    m_lastCpIndex = index;
    m_resumeProgress = 0;
    m_ticket = m_tickets.next();
    if (m_reader)
        if (AudioReadPlayListVC *list = m_reader->playListVC()) list->reload(index);
}

void AudioReadPlayerCon::setOffTime(qint64 seconds)
{
    m_offAtTrackEnd = false;
    ++m_trackEndPlan;
    m_offTime = seconds;
    if (m_reader) m_reader->playerVC()->resetTimerBtnTitle(seconds);
}

void AudioReadPlayerCon::setOffTimeToTrackEnd()
{
    LCAudioPlayer *p = player();
    if (!p->isPlaying() || !(p->durationSeconds() > p->currentSeconds())) {
        setOffTime(-1);
        return;
    }
    setOffTime(0);
    m_offAtTrackEnd = true;
    followTrackEnd();
    if (m_reader) m_reader->playerVC()->resetTimerBtnTitle(m_offTime);
}

void AudioReadPlayerCon::followTrackEnd()
{
    LCAudioPlayer *p = player();
    const double duration = p->durationSeconds();
    if (!(duration > 0)) return;
    // Track seconds until the stop, a second before the end.
    const double left = duration - p->currentSeconds() - 1;
    m_offTime = std::max<qint64>(1, qint64(left));
    if (!p->isPlaying()) return;
    const double wall = left / p->playingRate();
    if (wall >= 1) return;
    // Before the next tick: at its own moment, unless the timer changes meanwhile.
    const quint64 plan = ++m_trackEndPlan;
    QPointer<AudioReadPlayerCon> self(this);
    fnd::Clock::current().schedule(std::max(0.0, wall), [self, plan] {
        if (self && self->m_offAtTrackEnd && self->m_trackEndPlan == plan)
            self->sleepTimerRunsOut();
    });
}

qint64 AudioReadPlayerCon::catalogCount() const
{
    const fnd::Value catalog = m_reader ? m_reader->arrCatalog() : fnd::Value();
    return catalog.isArray() ? catalog.array().size() : 0;
}

fnd::Value AudioReadPlayerCon::catalogEntry(qint64 index) const
{
    if (index < 0 || index >= catalogCount()) return {};
    return m_reader->arrCatalog().array().at(index);
}

void AudioReadPlayerCon::gotoRecord(const fnd::Value &record)
{
    const ReadingRecord place{record};
    qint64 index = place.cpIndex();
    if (!place.hasCpIndex() || index < 0) index = audio::kNoTrack;
    if (index == m_lastCpIndex && player()->isPlayingOrBuffering()) return;
    player()->stop();
    if (catalogCount() == 0) {
        setLastCpIndex(audio::kNoTrack);
        return;
    }
    if (index >= catalogCount()) index = 0;
    setLastCpIndex(index);
    const double progress = place.progress();
    if (progress > 0) m_seekProgressOnPlaying = progress;
    player()->setCustomState(LCAudioPlayer::Loading);
    sendTrackQuery(index, false);
}

void AudioReadPlayerCon::sendTrackQuery(qint64 index, bool prefetch)
{
    fnd::Dict userInfo{{QStringLiteral("tryCount"), 2}};
    if (!prefetch) m_ticket.stamp(userInfo);
    const fnd::Value entry = catalogEntry(index);
    const QString refused = ReaderChapterQuery::current().queryChapter(
        m_reader->dicFatBook(), entry, index, userInfo, prefetch ? nullptr : this,
        prefetch ? nullptr : this, kAnyCache);
    if (refused.isEmpty() || prefetch) return;
    // No source to ask: the catalogue's own address, if any, is the reply. It carries the
    // ticket of this request, so a skip meanwhile drops it like any stale reply.
    const fnd::Value url = entry[kUrl];
    if (!url.isText() || url.text().isEmpty()) {
        player()->setCustomState(LCAudioPlayer::Failed);
        return;
    }
    QPointer<AudioReadPlayerCon> self(this);
    fnd::dispatch::after(0.1, fnd::dispatch::Queue::Main, [self, url, index, t = m_ticket] {
        if (self && self->m_reader && self->m_tickets.isCurrent(t))
            self->takeTrackAddress(url, fnd::Value(), index);
    });
}

void AudioReadPlayerCon::lpNetWorkDelegateQueryFinish(const fnd::Value &response, const fnd::Dict &,
                                                      const fnd::Dict &userInfo)
{
    if (!m_reader || !m_tickets.isCurrent(userInfo)) return;
    const QueryReply info{userInfo};
    takeTrackAddress(response, info.sentParams().queryInfo()[kUrl], info.cpIndex());
}

void AudioReadPlayerCon::takeTrackAddress(const fnd::Value &response,
                                          const fnd::Value &catalogueUrl, qint64 index)
{
    const audio::TrackReply reply =
        audio::readTrackReply(response, catalogueUrl, PlaybackServices::current().httpHeaders());
    if (reply.address.isEmpty()) {
        player()->setCustomState(LCAudioPlayer::Failed);
        return;
    }
    playUrl(reply.address, index, reply.headers, reply.forbidCache);
    if (!m_reader) return;
    if (const auto next = audio::prefetchTarget(playMode(), m_lastCpIndex, catalogCount()))
        sendTrackQuery(*next, true);
}

void AudioReadPlayerCon::playUrl(const QString &address, qint64 cpIndex,
                                 const fnd::Value &httpHeaders, bool forbidCache)
{
    const std::optional<QUrl> url = audio::playableAddress(address);
    if (!url || cpIndex < 0 || cpIndex >= catalogCount()) {
        player()->setCustomState(LCAudioPlayer::Failed);
        return;
    }
    QUrl source = *url;
    if (source == QUrl(QStringLiteral("https://audio_test.mp3")))
        source = QUrl(ui::UiServices::current()
                          .config
                          ->getConfigDefaultCusKeys(QStringLiteral("url_testAudio"),
                                                    QString::fromLatin1(kTestAudio), fnd::Value())
                          .toString());
    const fnd::Value fields =
        httpHeaders.isDict() ? httpHeaders : PlaybackServices::current().httpHeaders();
    const QUrl proxied = PlaybackServices::current().proxiedUrl(source, toHeaders(fields),
                                                                m_useCache && !forbidCache);
    if (proxied.isEmpty()) {
        player()->setCustomState(LCAudioPlayer::Failed);
        return;
    }
    player()->replaceCurrentItemWithPlayerItem(proxied);
    player()->play();
}

void AudioReadPlayerCon::controlPlayer(int command)
{
    const int mode = playMode();
    switch (command) {
    case av::MprisService::Play:
    case av::MprisService::Pause:
    case av::MprisService::TogglePlayPause:
        if (player()->hasItem())
            player()->pauseOrPlay();
        else if (m_lastCpIndex < catalogCount())
            gotoRecord(ReadingRecord::at(m_lastCpIndex, m_resumeProgress));
        else if (m_reader)
            m_reader->tryOpenRecord(fnd::Value(), QString());
        return;
    case av::MprisService::NextTrack:
    case av::MprisService::PreviousTrack: {
        const bool next = command == av::MprisService::NextTrack;
        const auto target = audio::commandTarget(mode, next, m_lastCpIndex, catalogCount());
        if (target)
            gotoRecord(ReadingRecord::chapterStart(*target));
        else
            player()->stop();
        return;
    }
    default:
        return;
    }
}

void AudioReadPlayerCon::audioPlayerStateChanged(int state)
{
    if (m_reader) m_reader->playerVC()->updateViewWithState(state);
    if (PlaybackServices::current().nowPlaying) {
        using S = av::MprisService::Status;
        PlaybackServices::current().nowPlaying->setStatus(
            player()->isPlayingOrBuffering() ? S::Playing
                                             : (player()->isPaused() ? S::Paused : S::Stopped));
    }
    switch (state) {
    case LCAudioPlayer::Finished:
        // The sleep timer was to end with this track: it does, though a late tick missed
        // the second before the end.
        if (m_offAtTrackEnd)
            sleepTimerRunsOut();
        else
            controlPlayer(av::MprisService::NextTrack);
        break;
    case LCAudioPlayer::Failed:
        onFailed();
        break;
    case LCAudioPlayer::Playing:
        onPlaying();
        break;
    default:
        break;
    }
}

void AudioReadPlayerCon::onFailed()
{
    if (m_reader && !inBackground()) {
        const bool online = ui::UiServices::current().device->networkEnable();
        LCInterfaceTool::sharedInstance().showHudTextDetailView(
            QStringLiteral("播放失败"),
            QStringLiteral("《%1》%2%3")
                .arg(m_reader->getNonullCpTitle(m_lastCpIndex),
                     online ? QString() : QStringLiteral("\n"),
                     online ? QString() : QStringLiteral("无网络连接")),
            m_reader->view());
    }
    if (m_failCount++ >= kMaxSkippedFailures || !m_reader) return;
    m_reader->view()->setUserInteractionEnabled(false);
    QPointer<AudioReadPlayerCon> self(this);
    fnd::dispatch::after(1.0, fnd::dispatch::Queue::Main, [self] {
        if (!self || !self->m_reader) return;
        self->m_reader->view()->setUserInteractionEnabled(true);
        self->controlPlayer(av::MprisService::NextTrack);
    });
}

void AudioReadPlayerCon::onPlaying()
{
    m_failCount = 0;
    if (m_seekProgressOnPlaying > 0) {
        const double progress = std::exchange(m_seekProgressOnPlaying, 0.0);
        player()->seekToProgress(progress);
        return;
    }
    if (!m_reader) return;
    saveRecord();
    if (av::MprisService *mpris = PlaybackServices::current().nowPlaying)
        mpris->setNowPlaying(m_reader->getNonullCpTitle(m_lastCpIndex),
                             m_reader->dicFatBook().value(QStringLiteral("bookName")).toString(),
                             player()->durationSeconds(), player()->currentSeconds());
}

void AudioReadPlayerCon::saveRecord()
{
    if (m_reader) m_reader->saveRecord(inBackground() ? 0 : 60);
}

void AudioReadPlayerCon::scheduleTick()
{
    const quint64 tick = ++m_tick;
    QPointer<AudioReadPlayerCon> self(this);
    fnd::Clock::current().schedule(1.0, [self, tick] {
        if (!self || self->m_tick != tick || !self->m_ticking) return;
        self->scheduleTick();
        self->timerUpdate();
    });
}

void AudioReadPlayerCon::timerUpdate()
{
    if (m_reader) m_reader->playerVC()->timerUpdate();
    if (m_offAtTrackEnd) {
        followTrackEnd();
    } else {
        if (m_offTime < 1) return;
        if (--m_offTime == 0) {
            sleepTimerRunsOut();
            return;
        }
    }
    if (m_reader) m_reader->playerVC()->resetTimerBtnTitle(m_offTime);
}

void AudioReadPlayerCon::sleepTimerRunsOut()
{
    // A track address still on its way must not start playback again.
    m_tickets.dropAll();
    if (player()->isPlaying()) {
        player()->pauseOrPlay();
        saveRecord();
    } else {
        // Saved while the player still knows where the track stands: stopped, it does not.
        saveRecord();
        const ReadingRecord record{m_reader ? m_reader->getReadRecord() : fnd::Value()};
        const qint64 index = m_lastCpIndex;
        player()->stop();
        if (record.cpIndex() == index) m_resumeProgress = record.progress();
    }
    setOffTime(0);
}
