#include "media/audio/AudioReadPlayerCon.h"

#include "core/config/LCLocalConfigBase.h"
#include "core/device/LCDeviceInfoManager.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "engine/records/ReadingRecord.h"
#include "media/playback/PlaybackServices.h"
#include "platform/av/mpris_service.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"
#include "reader/controllers/ReadVCBase1.h"
#include "reader/controllers/ReaderServices.h"
#include "ui/bases/UiServices.h"

#include <algorithm>

namespace {

// The sample a source's test address stands for, unless the configuration names another.
constexpr char kTestAudio[] = "https://www.kozco.com/tech/piano2-CoolEdit.mp3";

bool inBackground()
{
    return ui::UiServices::current().device->didEnterBackground();
}

} // namespace

const QString AudioReadPlayerCon::kPlayModeKey = QStringLiteral("ar_playMode");

AudioReadPlayerCon::AudioReadPlayerCon() : m_core(new PlaybackCore(this, this))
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

void AudioReadPlayerCon::setReader(ReadVCBase1 *reader)
{
    m_core->setReader(reader);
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
    m_resumeProgress = 0;
    m_core->setCurrent(index);
}

void AudioReadPlayerCon::setOffTime(qint64 seconds)
{
    m_offAtTrackEnd = false;
    ++m_trackEndPlan;
    m_offTime = seconds;
    if (reader()) Q_EMIT offTimeChanged(seconds);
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
    if (reader()) Q_EMIT offTimeChanged(m_offTime);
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

void AudioReadPlayerCon::gotoRecord(const fnd::Value &record)
{
    const ReadingRecord place{record};
    qint64 index = place.cpIndex();
    if (!place.hasCpIndex() || index < 0) index = playback::kNoTrack;
    if (index == lastCpIndex() && player()->isPlayingOrBuffering()) return;
    player()->stop();
    if (catalogCount() == 0) {
        setLastCpIndex(playback::kNoTrack);
        return;
    }
    if (index >= catalogCount()) index = 0;
    setLastCpIndex(index);
    const double progress = place.progress();
    if (progress > 0) m_seekProgressOnPlaying = progress;
    player()->setCustomState(LCAudioPlayer::Loading);
    m_core->requestAddress();
}

void AudioReadPlayerCon::playReply(const playback::TrackReply &reply, qint64 index)
{
    playUrl(reply.address, index, reply.headers, reply.forbidCache);
}

void AudioReadPlayerCon::addressFailed(const QString &)
{
    player()->setCustomState(LCAudioPlayer::Failed);
}

std::optional<qint64> AudioReadPlayerCon::prefetchTarget(qint64 current) const
{
    return playback::prefetchTarget(playMode(), current, catalogCount());
}

void AudioReadPlayerCon::playUrl(const QString &address, qint64 cpIndex,
                                 const fnd::Value &httpHeaders, bool forbidCache)
{
    const std::optional<QUrl> url = playback::playableAddress(address);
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
    const QUrl proxied = PlaybackCore::streamUrl(source, httpHeaders, m_useCache && !forbidCache);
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
        if (player()->customState() == LCAudioPlayer::Failed && lastCpIndex() >= 0 &&
            lastCpIndex() < catalogCount())
            // The failed track is asked for again, as picking it in the list does: its item
            // is still there, but playing it would only fail again without a request.
            gotoRecord(ReadingRecord::chapterStart(lastCpIndex()));
        else if (player()->hasItem())
            player()->pauseOrPlay();
        else if (lastCpIndex() < catalogCount())
            gotoRecord(ReadingRecord::at(lastCpIndex(), m_resumeProgress));
        else if (reader())
            reader()->tryOpenRecord(fnd::Value(), QString());
        return;
    case av::MprisService::NextTrack:
    case av::MprisService::PreviousTrack: {
        const bool next = command == av::MprisService::NextTrack;
        const auto target = playback::commandTarget(mode, next, lastCpIndex(), catalogCount());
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
    if (reader()) Q_EMIT stateChanged(state);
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
    ReadVCBase1 *book = reader();
    if (book && !inBackground()) {
        const bool online = ui::UiServices::current().device->networkEnable();
        LCInterfaceTool::sharedInstance().showHudTextDetailView(
            QStringLiteral("播放失败"),
            QStringLiteral("《%1》%2%3")
                .arg(book->getNonullCpTitle(lastCpIndex()),
                     online ? QString() : QStringLiteral("\n"),
                     online ? QString() : QStringLiteral("无网络连接")),
            book->view());
    }
    if (m_failCount++ >= kMaxSkippedFailures || !book) return;
    // Nothing comes after the last track in this order: skipping would stop the player and
    // leave the screen with no track at all, so the failed track stays on it.
    if (!playback::commandTarget(playMode(), true, lastCpIndex(), catalogCount())) return;
    book->view()->setUserInteractionEnabled(false);
    QPointer<AudioReadPlayerCon> self(this);
    fnd::dispatch::after(1.0, fnd::dispatch::Queue::Main, [self] {
        if (!self || !self->reader()) return;
        self->reader()->view()->setUserInteractionEnabled(true);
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
    ReadVCBase1 *book = reader();
    if (!book) return;
    saveRecord();
    if (av::MprisService *mpris = PlaybackServices::current().nowPlaying)
        mpris->setNowPlaying(book->getNonullCpTitle(lastCpIndex()),
                             book->dicFatBook().value(QStringLiteral("bookName")).toString(),
                             player()->durationSeconds(), player()->currentSeconds());
}

void AudioReadPlayerCon::saveRecord()
{
    if (reader()) Q_EMIT recordDue(inBackground() ? 0 : 60);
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
    if (reader()) Q_EMIT ticked();
    if (m_offAtTrackEnd) {
        followTrackEnd();
    } else {
        if (m_offTime < 1) return;
        if (--m_offTime == 0) {
            sleepTimerRunsOut();
            return;
        }
    }
    if (reader()) Q_EMIT offTimeChanged(m_offTime);
}

void AudioReadPlayerCon::sleepTimerRunsOut()
{
    // A track address still on its way must not start playback again.
    m_core->dropReplies();
    if (player()->isPlaying()) {
        player()->pauseOrPlay();
        saveRecord();
    } else {
        // Saved while the player still knows where the track stands: stopped, it does not.
        saveRecord();
        const ReadingRecord record{reader() ? reader()->getReadRecord() : fnd::Value()};
        const qint64 index = lastCpIndex();
        player()->stop();
        if (record.cpIndex() == index) m_resumeProgress = record.progress();
    }
    setOffTime(0);
}
