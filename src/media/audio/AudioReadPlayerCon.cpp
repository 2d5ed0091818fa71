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

// What a seek the track could not make says under "无法跳转".
const QString kPlaysOnFromHere = QStringLiteral("该音频暂时无法跳转，从当前位置继续播放");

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
        // A stream may play before its length is known: what playing does waits for it.
        connect(m_player, &LCAudioPlayer::durationChanged, this, [this] {
            if (m_player->isPlaying()) onPlaying();
        });
        m_core->watchSeeks(&m_player->backend(), kPlaysOnFromHere);
    }
    return m_player;
}

void AudioReadPlayerCon::setLastCpIndex(qint64 index)
{
    m_core->setCurrent(index);
}

double AudioReadPlayerCon::awaitedProgress() const
{
    return m_core->waitingPlace();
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
    openTrack(record, true);
}

void AudioReadPlayerCon::openTrack(const fnd::Value &record, bool asked)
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
    if (asked) m_core->setPlace(index, place.progress());
    player()->setCustomState(LCAudioPlayer::Loading);
    m_core->requestAddress();
}

void AudioReadPlayerCon::playReply(const playback::TrackReply &reply, qint64 index)
{
    playUrl(reply.address, index, reply.headers, reply.forbidCache, reply.source);
}

void AudioReadPlayerCon::addressFailed(const QString &, bool unreachable)
{
    m_addressUnreachable = unreachable;
    player()->setCustomState(LCAudioPlayer::Failed);
    m_addressUnreachable = false;
}

std::optional<qint64> AudioReadPlayerCon::prefetchTarget(qint64 current) const
{
    return playback::prefetchTarget(playMode(), current, catalogCount());
}

void AudioReadPlayerCon::playUrl(const QString &address, qint64 cpIndex,
                                 const fnd::Value &httpHeaders, bool forbidCache,
                                 const QString &source)
{
    const std::optional<QUrl> url = playback::playableAddress(address);
    if (!url || cpIndex < 0 || cpIndex >= catalogCount()) {
        player()->setCustomState(LCAudioPlayer::Failed);
        return;
    }
    QUrl stream = *url;
    if (stream == QUrl(QStringLiteral("https://audio_test.mp3")))
        stream = QUrl(ui::UiServices::current()
                          .config
                          ->getConfigDefaultCusKeys(QStringLiteral("url_testAudio"),
                                                    QString::fromLatin1(kTestAudio), fnd::Value())
                          .toString());
    const QUrl proxied =
        PlaybackCore::streamUrl(stream, httpHeaders, source, m_useCache && !forbidCache);
    if (proxied.isEmpty()) {
        player()->setCustomState(LCAudioPlayer::Failed);
        return;
    }
    m_played = proxied;
    player()->replaceCurrentItemWithPlayerItem(proxied);
    player()->play();
}

void AudioReadPlayerCon::seekToProgress(double progress)
{
    LCAudioPlayer *p = player();
    if (p->isPlaying() && p->durationSeconds() > 0) {
        p->seekToProgress(progress);
        return;
    }
    const qint64 index = lastCpIndex();
    if (index >= 0 && index < catalogCount()) m_core->setPlace(index, progress);
}

void AudioReadPlayerCon::controlPlayer(int command)
{
    const int mode = playMode();
    switch (command) {
    case av::MprisService::Play:
    case av::MprisService::TogglePlayPause:
        if (player()->customState() == LCAudioPlayer::Failed && lastCpIndex() >= 0 &&
            lastCpIndex() < catalogCount())
            // The failed track is asked for again, as picking it in the list does: its item
            // is still there, but playing it would only fail again without a request.
            gotoRecord(ReadingRecord::at(lastCpIndex(), awaitedProgress()));
        else if (player()->hasItem())
            player()->pauseOrPlay();
        else if (lastCpIndex() < catalogCount())
            gotoRecord(ReadingRecord::at(lastCpIndex(), awaitedProgress()));
        else if (reader())
            reader()->tryOpenRecord(fnd::Value(), QString());
        return;
    case av::MprisService::Pause:
        // Pause starts nothing: a failed, stopped or paused track stays as it is, and a track
        // whose address is on its way does not start when it comes.
        if (player()->customState() == LCAudioPlayer::Loading) {
            m_core->dropReplies();
            player()->setCustomState(LCAudioPlayer::Idle);
        } else if (player()->isPlayingOrBuffering()) {
            player()->pause();
        }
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
        onFailed(m_addressUnreachable ||
                 (player()->hasItem() && PlaybackServices::current().unreachable(m_played)));
        break;
    case LCAudioPlayer::Playing:
        onPlaying();
        break;
    default:
        break;
    }
}

void AudioReadPlayerCon::onFailed(bool unreachable)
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
    if (!book) return;
    // Nothing comes after the last track in this order: skipping would stop the player and
    // leave the screen with no track at all. A site that cannot be reached fails every track
    // alike: a skip would only move the place.
    const std::optional<qint64> next =
        playback::commandTarget(playMode(), true, lastCpIndex(), catalogCount());
    const bool skippedEnough = m_failCount++ >= kMaxSkippedFailures;
    if (unreachable || skippedEnough || !next) {
        returnToAskedTrack();
        return;
    }
    book->view()->setUserInteractionEnabled(false);
    QPointer<AudioReadPlayerCon> self(this);
    const qint64 failed = lastCpIndex();
    fnd::dispatch::after(1.0, fnd::dispatch::Queue::Main, [self, failed] {
        if (!self || !self->reader()) return;
        self->reader()->view()->setUserInteractionEnabled(true);
        // The player moved meanwhile (a command, a pick in the list): that stands.
        if (self->lastCpIndex() != failed || self->player()->customState() != LCAudioPlayer::Failed)
            return;
        if (const auto target =
                playback::commandTarget(playMode(), true, failed, self->catalogCount()))
            self->openTrack(ReadingRecord::chapterStart(*target), false);
    });
}

void AudioReadPlayerCon::returnToAskedTrack()
{
    // A skip is for one broken track. When the tracks after it fail too (the site is down),
    // the player stands again on the track asked for, failed, so that play asks for it again;
    // a track skipped to that never played is not where the person is.
    const qint64 asked = m_core->placeItem();
    if (asked == lastCpIndex() || asked < 0 || asked >= catalogCount()) return;
    setLastCpIndex(asked);
    if (reader()) Q_EMIT stateChanged(player()->customState());
}

void AudioReadPlayerCon::onPlaying()
{
    m_failCount = 0;
    m_hasPlayed = true;
    // A place waiting is sought once the track's length is known; the player tells it.
    if (m_core->seekPlace(player()->durationSeconds(),
                          [this](double place) { player()->seekToProgress(place); }))
        return;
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
        if (record.cpIndex() == index) m_core->setPlace(index, record.progress());
    }
    setOffTime(0);
}
