#pragma once
// Now-playing information and remote commands on the session bus (MPRIS 2), so the desktop's
// media keys, panels and lock screen show and drive the app's player. The desktop's requests
// arrive as the integer commands of the app's players: 100 play, 101 pause, 102 stop,
// 103 toggle play and pause, 104 next track, 105 previous track.

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace av {

class MprisService : public QObject
{
    Q_OBJECT
public:
    enum Command {
        Play = 100,
        Pause = 101,
        Stop = 102,
        TogglePlayPause = 103,
        NextTrack = 104,
        PreviousTrack = 105
    };
    enum class Status { Stopped, Playing, Paused };

    // busName: the last part of the bus name ("org.mpris.MediaPlayer2.<busName>"); identity:
    // the name the desktop shows for the player.
    MprisService(const QString &busName, const QString &identity, QObject *parent = nullptr);
    ~MprisService() override;

    // Registers on the session bus; false when there is no session bus or the name is taken.
    bool registerOnBus();
    bool isRegistered() const { return m_registered; }

    void setNowPlaying(const QString &title, const QString &album, double durationSeconds,
                       double elapsedSeconds);
    void clearNowPlaying();
    void setStatus(Status status);

    // What the desktop reads.
    QString identity() const { return m_identity; }
    QVariantMap metadata() const { return m_metadata; }
    QString statusText() const;
    qlonglong positionMicros() const { return m_positionMicros; }

Q_SIGNALS:
    // A command the desktop sent.
    void command(int command);

private:
    void announce(const QString &interface, const QVariantMap &changed);

    QString m_busName;
    QString m_identity;
    QVariantMap m_metadata;
    Status m_status = Status::Stopped;
    qlonglong m_positionMicros = 0;
    bool m_registered = false;
};

} // namespace av
