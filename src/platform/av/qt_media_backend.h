#pragma once
// The media backend on Qt Multimedia: a QMediaPlayer with its own QAudioOutput and, when
// given one, a video sink. Its media status and playback state fold into the item status and
// the time control.

#include "platform/av/media_backend.h"

class QAudioOutput;
class QBuffer;
class QMediaPlayer;

namespace av {

class QtMediaBackend final : public MediaBackend
{
    Q_OBJECT
public:
    explicit QtMediaBackend(QObject *parent = nullptr);
    ~QtMediaBackend() override;

    bool isAvailable() const override;
    void setSource(const QUrl &url) override;
    bool setSourceData(const QByteArray &data) override;
    bool hasItem() const override { return !m_source.isEmpty() || m_data; }
    ItemStatus itemStatus() const override { return m_itemStatus; }
    TimeControl timeControl() const override { return m_timeControl; }
    void play() override;
    void pause() override;
    void setRate(double rate) override;
    double rate() const override { return m_rate; }
    double currentSeconds() const override;
    double durationSeconds() const override;
    void seek(double seconds, SeekDone done) override;
    void setVideoSink(QVideoSink *sink) override;

    // The player's output volume, 0..1 (tests turn it down).
    void setVolume(float volume);

private:
    void updateStates();
    void onError();
    void finishSeek(bool finished);
    void dropData();

    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_output = nullptr;
    QUrl m_source;
    // The audio of an item played from memory, read by the player.
    QBuffer *m_data = nullptr;
    double m_rate = 1.0;
    bool m_failed = false;
    ItemStatus m_itemStatus = ItemStatus::Unknown;
    TimeControl m_timeControl = TimeControl::Paused;
    SeekDone m_seekDone;
    quint64 m_seekSerial = 0;
};

} // namespace av
