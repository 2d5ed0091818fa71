#include "platform/av/qt_media_backend.h"

#include <QAudioOutput>
#include <QBuffer>
#include <QMediaPlayer>
#include <QTimer>

#include <cmath>

namespace av {

QtMediaBackend::QtMediaBackend(QObject *parent)
    : MediaBackend(parent), m_output(new QAudioOutput(this)), m_seekableWait(new QTimer(this))
{
    m_seekableWait->setSingleShot(true);
    m_seekableWait->setInterval(kSeekableWaitMs);
    connect(m_seekableWait, &QTimer::timeout, this, &QtMediaBackend::giveUpSeek);
    makePlayer();
}

void QtMediaBackend::makePlayer()
{
    m_player = new QMediaPlayer(this);
    m_player->setAudioOutput(m_output);
    m_player->setVideoSink(m_videoSink);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &QtMediaBackend::onStatusChanged);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &QtMediaBackend::updateStates);
    connect(m_player, &QMediaPlayer::errorOccurred, this, &QtMediaBackend::onError);
    connect(m_player, &QMediaPlayer::seekableChanged, this, &QtMediaBackend::finishReopening);
    connect(m_player, &QMediaPlayer::seekableChanged, this, &QtMediaBackend::seekWhenSeekable);
    connect(m_player, &QMediaPlayer::durationChanged, this, [this] {
        if (hasItem()) Q_EMIT durationChanged();
    });
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        if (!m_reopening && m_reopenedAt >= 0 && position > m_reopenedAt + 1000) m_reopenedAt = -1;
    });
}

void QtMediaBackend::replacePlayer()
{
    QMediaPlayer *previous = m_player;
    previous->disconnect(this);
    previous->stop();
    previous->setAudioOutput(nullptr);
    previous->setVideoSink(nullptr);
    // Not at once: this may run inside the previous player's own report.
    previous->deleteLater();
    makePlayer();
}

namespace {

bool isOpen(QMediaPlayer::MediaStatus status)
{
    return status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferingMedia ||
           status == QMediaPlayer::BufferedMedia || status == QMediaPlayer::StalledMedia;
}

} // namespace

void QtMediaBackend::onStatusChanged()
{
    const QMediaPlayer::MediaStatus status = m_player->mediaStatus();
    if (m_reopening && m_reopening->sent && isOpen(status))
        // Whether it can seek is told just after it opens.
        QMetaObject::invokeMethod(this, &QtMediaBackend::finishReopening, Qt::QueuedConnection);
    if (status == QMediaPlayer::EndOfMedia && hasItem() && !m_reopening) {
        updateStates();
        finishSeek(false);
        Q_EMIT itemEnded();
        return;
    }
    updateStates();
}

QtMediaBackend::~QtMediaBackend()
{
    // A pending completion is not run from the destructor: its owner is going too.
    m_seekDone = nullptr;
    m_player->stop();
}

bool QtMediaBackend::isAvailable() const
{
    return m_player->isAvailable();
}

void QtMediaBackend::setSource(const QUrl &url)
{
    finishSeek(false);
    m_failed = false;
    m_reopening.reset();
    m_reopenedAt = -1;
    m_source = url;
    if (m_player->error() != QMediaPlayer::NoError) replacePlayer();
    m_player->stop();
    m_player->setSource(url);
    dropData();
    updateStates();
}

bool QtMediaBackend::setSourceData(const QByteArray &data)
{
    finishSeek(false);
    m_failed = false;
    m_reopening.reset();
    m_reopenedAt = -1;
    m_source.clear();
    if (m_player->error() != QMediaPlayer::NoError) replacePlayer();
    m_player->stop();
    // The player reads the device from the start; the old one goes once it is let go.
    QBuffer *buffer = makeData(data);
    dropData();
    m_data = buffer;
    updateStates();
    return true;
}

QBuffer *QtMediaBackend::makeData(const QByteArray &data)
{
    auto *buffer = new QBuffer(this);
    buffer->setData(data);
    buffer->open(QIODevice::ReadOnly);
    // Qt 6.4's GStreamer player opens nothing for a device without an address beside it: any
    // will do, the format is found from the bytes.
    m_player->setSourceDevice(buffer, QUrl(QStringLiteral("memory:audio")));
    return buffer;
}

void QtMediaBackend::dropData()
{
    if (m_data) m_data->deleteLater();
    m_data = nullptr;
}

void QtMediaBackend::play()
{
    if (!hasItem()) return;
    if (m_reopening) m_reopening->playing = true;
    m_player->setPlaybackRate(m_rate);
    m_player->play();
    updateStates();
}

void QtMediaBackend::pause()
{
    if (!hasItem()) return;
    if (m_reopening) m_reopening->playing = false;
    m_player->pause();
    updateStates();
}

void QtMediaBackend::setRate(double rate)
{
    if (!(rate > 0)) return;
    m_rate = rate;
    if (m_player->playbackState() == QMediaPlayer::PlayingState) m_player->setPlaybackRate(rate);
}

double QtMediaBackend::currentSeconds() const
{
    if (!hasItem()) return 0;
    const qint64 ms = m_reopening    ? m_reopening->at
                      : m_seekAwaits ? *m_seekAwaits
                                     : m_player->position();
    const double s = double(ms) / 1000.0;
    return std::isfinite(s) && s > 0 ? s : 0;
}

double QtMediaBackend::durationSeconds() const
{
    if (!hasItem()) return 0;
    const double s = double(m_player->duration()) / 1000.0;
    return std::isfinite(s) && s > 0 ? s : 0;
}

void QtMediaBackend::seek(double seconds, SeekDone done)
{
    finishSeek(false);
    if (!hasItem() || !std::isfinite(seconds)) {
        if (done)
            QMetaObject::invokeMethod(
                this, [done] { done(false); }, Qt::QueuedConnection);
        return;
    }
    m_seekDone = std::move(done);
    const qint64 at = qint64(std::max(0.0, seconds) * 1000.0);
    if (m_reopening) {
        // Opened again already: it goes to the new place once open, and the seek is done then;
        // one open and waiting to become seekable waits on, within the bound.
        m_reopening->at = at;
        if (m_reopening->seeking && m_reopening->sent && isOpen(m_player->mediaStatus()))
            awaitSeekable();
        return;
    }
    if (isOpen(m_player->mediaStatus()) && !m_player->isSeekable()) {
        // A stream that has only just opened may play, its length known, before it can seek:
        // the platform drops a seek then. It is made once the stream can.
        m_seekAwaits = at;
        awaitSeekable();
        return;
    }
    seekTo(at);
}

void QtMediaBackend::seekWhenSeekable()
{
    if (!m_seekAwaits || m_reopening || !m_player->isSeekable()) return;
    m_seekableWait->stop();
    seekTo(*std::exchange(m_seekAwaits, std::nullopt));
}

void QtMediaBackend::seekTo(qint64 at)
{
    if (isOpen(m_player->mediaStatus()) && m_player->isSeekable()) {
        // A flushing seek of a stream that has played can leave the platform's audio output
        // stuck for good (see the header), so the item is opened again at the new place, on a
        // fresh player.
        m_reopening = Reopening{at, m_player->playbackState() == QMediaPlayer::PlayingState};
        m_reopening->seeking = true;
        updateStates();
        sendReopened();
        return;
    }
    // Not open yet: the pipeline takes a flushing seek before setPosition returns; the
    // completion runs on the next turn of the loop unless a newer seek or item gave it up first.
    const quint64 serial = ++m_seekSerial;
    m_player->setPosition(at);
    QMetaObject::invokeMethod(
        this,
        [this, serial] {
            if (serial == m_seekSerial) finishSeek(true);
        },
        Qt::QueuedConnection);
}

void QtMediaBackend::setVideoSink(QVideoSink *sink)
{
    m_videoSink = sink;
    m_player->setVideoSink(sink);
}

void QtMediaBackend::setVolume(float volume)
{
    m_output->setVolume(volume);
}

void QtMediaBackend::awaitSeekable()
{
    if (!m_seekableWait->isActive()) m_seekableWait->start();
}

void QtMediaBackend::giveUpSeek()
{
    const bool reopenedForSeek = m_reopening && m_reopening->seeking && m_reopening->sent;
    if (m_failed || (!reopenedForSeek && !m_seekAwaits)) return;
    // The stream could not seek in time: it plays on from where it stands.
    if (reopenedForSeek) m_reopening.reset();
    updateStates();
    finishSeek(false);
    Q_EMIT seekGivenUp();
}

void QtMediaBackend::finishSeek(bool finished)
{
    ++m_seekSerial;
    m_seekableWait->stop();
    m_seekAwaits.reset();
    if (SeekDone done = std::exchange(m_seekDone, nullptr)) done(finished);
}

void QtMediaBackend::onError()
{
    if (m_player->error() == QMediaPlayer::NoError || !hasItem() || m_failed) return;
    // More reports of the same stop, before the item is given again.
    if (m_reopening && !m_reopening->sent) return;
    if (m_reopening && m_reopening->sends < kReopenSends &&
        m_player->mediaStatus() == QMediaPlayer::LoadingMedia) {
        m_reopening->sent = false;
        sendReopened();
        return;
    }
    if (!m_reopening && m_reopenedAt < 0 && isOpen(m_player->mediaStatus())) {
        reopen();
        return;
    }
    m_failed = true;
    m_reopening.reset();
    updateStates();
}

void QtMediaBackend::reopen()
{
    m_reopening =
        Reopening{m_player->position(), m_player->playbackState() == QMediaPlayer::PlayingState};
    m_reopenedAt = m_reopening->at;
    updateStates();
    sendReopened();
}

void QtMediaBackend::sendReopened()
{
    // Not from inside the player's report of the error.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_reopening) return;
            replacePlayer();
            if (m_data) {
                // A device of its own: the previous player may still read its own until it goes.
                QBuffer *buffer = makeData(m_data->data());
                dropData();
                m_data = buffer;
            } else {
                m_player->setSource(m_source);
            }
            m_reopening->sent = true;
            ++m_reopening->sends;
            if (m_reopening->playing) {
                m_player->setPlaybackRate(m_rate);
                m_player->play();
            } else {
                m_player->pause();
            }
        },
        Qt::QueuedConnection);
}

void QtMediaBackend::finishReopening()
{
    if (!m_reopening || !m_reopening->sent || !isOpen(m_player->mediaStatus())) return;
    // A stream opened again for a seek could seek before: it is told so just after it opens.
    if (m_reopening->seeking && !m_player->isSeekable()) return awaitSeekable();
    // Back to where it stood; a stream that cannot seek goes on from where it opens.
    if (m_player->isSeekable()) m_player->setPosition(m_reopening->at);
    m_reopening.reset();
    m_seekableWait->stop();
    updateStates();
    // A seek asked for meanwhile is done.
    if (m_seekDone) finishSeek(true);
}

void QtMediaBackend::updateStates()
{
    ItemStatus item = ItemStatus::Unknown;
    TimeControl control = TimeControl::Paused;
    if (m_reopening) {
        item = ItemStatus::ReadyToPlay;
        control = m_reopening->playing ? TimeControl::Waiting : TimeControl::Paused;
    } else if (hasItem()) {
        const QMediaPlayer::MediaStatus status = m_player->mediaStatus();
        if (m_failed || status == QMediaPlayer::InvalidMedia)
            item = ItemStatus::Failed;
        else if (isOpen(status) || status == QMediaPlayer::EndOfMedia)
            item = ItemStatus::ReadyToPlay;
        if (item != ItemStatus::Failed && m_player->playbackState() == QMediaPlayer::PlayingState) {
            const bool running =
                status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia;
            control = running ? TimeControl::Playing : TimeControl::Waiting;
        }
    }
    if (item != m_itemStatus) {
        m_itemStatus = item;
        Q_EMIT itemStatusChanged(item);
    }
    if (control != m_timeControl) {
        m_timeControl = control;
        Q_EMIT timeControlChanged(control);
    }
}

} // namespace av
