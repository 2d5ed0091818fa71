#include "media/audio/LCAudioPlayer.h"

#include <algorithm>

LCAudioPlayer::LCAudioPlayer(std::unique_ptr<av::MediaBackend> backend, QObject *parent)
    : QObject(parent), m_backend(std::move(backend))
{
    using B = av::MediaBackend;
    connect(m_backend.get(), &B::itemStatusChanged, this, [this](B::ItemStatus status) {
        if (status == B::ItemStatus::Failed) setCustomState(Failed);
    });
    connect(m_backend.get(), &B::timeControlChanged, this, &LCAudioPlayer::onTimeControl);
    connect(m_backend.get(), &B::durationChanged, this, &LCAudioPlayer::durationChanged);
    // The backend reports the end of its own item only: another player's track ending never
    // moves this one on.
    connect(m_backend.get(), &B::itemEnded, this, &LCAudioPlayer::onItemEnded);
}

LCAudioPlayer::~LCAudioPlayer()
{
    m_delegate = nullptr;
    m_backend->disconnect(this);
}

void LCAudioPlayer::replaceCurrentItemWithPlayerItem(const QUrl &url)
{
    ++m_itemSerial;
    m_backend->setSource(url);
    if (!url.isEmpty() && !m_backend->isAvailable()) setCustomState(Failed);
}

double LCAudioPlayer::playingRate() const
{
    return m_customRate >= kMinRate && m_customRate <= kMaxRate ? m_customRate : 1.0;
}

void LCAudioPlayer::play()
{
    m_backend->setRate(playingRate());
    m_backend->play();
}

void LCAudioPlayer::pause()
{
    m_backend->pause();
}

void LCAudioPlayer::pauseOrPlay()
{
    if (!hasItem()) return;
    if (isPlayingOrBuffering())
        pause();
    else
        play();
}

void LCAudioPlayer::stop()
{
    if (hasItem()) replaceCurrentItemWithPlayerItem({});
    setCustomState(Idle);
}

void LCAudioPlayer::seekToProgress(double progress)
{
    const double duration = durationSeconds();
    if (m_customState != Playing || !(duration > 0)) return;
    const double p = progress >= 1.0 ? 0.99 : std::max(0.0, progress);
    m_seekSeconds = p * duration;
    setCustomState(Seeking);
    // Finished or not, the track plays on from the seek; but a seek given up because its item
    // went (stopped, replaced, ended) leaves the state that took its place.
    QPointer<LCAudioPlayer> self(this);
    const quint64 item = m_itemSerial;
    m_backend->seek(m_seekSeconds, [self, item](bool) {
        if (self && self->m_itemSerial == item) self->setCustomState(Playing);
    });
}

void LCAudioPlayer::setCustomState(int state)
{
    m_customState = state;
    if (state == Failed || state == Finished) m_endedItem = m_itemSerial;
    if (m_delegate) m_delegate->audioPlayerStateChanged(state);
}

void LCAudioPlayer::setCustomRate(float rate)
{
    m_customRate = rate;
    if (hasItem()) play();
}

void LCAudioPlayer::onTimeControl(av::MediaBackend::TimeControl control)
{
    // A failed or finished track is the controller's to move on from: the platform stopping
    // its time afterwards must not turn it into "paused" (the failure would go unhandled).
    // A new item plays on as usual.
    if ((m_customState == Failed || m_customState == Finished) && m_endedItem == m_itemSerial)
        return;
    switch (control) {
    case av::MediaBackend::TimeControl::Playing:
        setCustomState(Playing);
        break;
    case av::MediaBackend::TimeControl::Waiting:
        setCustomState(Waiting);
        break;
    case av::MediaBackend::TimeControl::Paused:
        setCustomState(Paused);
        break;
    }
}

void LCAudioPlayer::onItemEnded()
{
    replaceCurrentItemWithPlayerItem({});
    setCustomState(Finished);
}
