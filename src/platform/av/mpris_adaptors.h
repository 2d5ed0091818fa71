/*
 * Puts a media player on D-Bus for desktop controls to read and steer. Property reads go through
 * to the service or return fixed values, so no playback state is kept here that could go stale.
 * Transport calls travel the other way, each becoming one command signal on the service, whose
 * receivers do the actual work.
 */
#pragma once
// The two MPRIS 2 interfaces of MprisService, as Qt D-Bus adaptors of it.

#include "platform/av/mpris_service.h"

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QStringList>

namespace av {

// The root interface: who the player is and what it can do as an application.
class MprisRootAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ no)
    Q_PROPERTY(bool CanRaise READ no)
    Q_PROPERTY(bool HasTrackList READ no)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QStringList SupportedUriSchemes READ none)
    Q_PROPERTY(QStringList SupportedMimeTypes READ none)
public:
    // The service is also the QObject parent and deletes the adaptor, so create it with new;
    // m_service then stays valid for the adaptor's life.
    explicit MprisRootAdaptor(MprisService *service)
        : QDBusAbstractAdaptor(service), m_service(service)
    {
    }
    // Backs three properties at once: to turn one of them true, give it a getter of its own.
    bool no() const { return false; }
    QString identity() const { return m_service->identity(); }
    QStringList none() const { return {}; }
public Q_SLOTS:
    // Both stay callable because the interface requires them, but do nothing, in line with
    // CanRaise and CanQuit being false.
    void Raise() {}
    void Quit() {}

private:
    MprisService *m_service;
};

// The player interface: the commands and the now-playing information.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ one)
    Q_PROPERTY(double MinimumRate READ one)
    Q_PROPERTY(double MaximumRate READ one)
    Q_PROPERTY(double Volume READ one)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ yes)
    Q_PROPERTY(bool CanGoPrevious READ yes)
    Q_PROPERTY(bool CanPlay READ yes)
    Q_PROPERTY(bool CanPause READ yes)
    Q_PROPERTY(bool CanSeek READ no)
    Q_PROPERTY(bool CanControl READ yes)
public:
    explicit MprisPlayerAdaptor(MprisService *service)
        : QDBusAbstractAdaptor(service), m_service(service)
    {
    }
    QString playbackStatus() const { return m_service->statusText(); }
    // Equal minimum and maximum rates tell clients that the speed cannot be changed.
    double one() const { return 1.0; }
    QVariantMap metadata() const { return m_service->metadata(); }
    // MPRIS counts in microseconds as a 64-bit integer: 1.5 s is 1500000.
    qlonglong position() const { return m_service->positionMicros(); }
    bool yes() const { return true; }
    bool no() const { return false; }
public Q_SLOTS:
    void Play() { Q_EMIT m_service->command(MprisService::Play); }
    void Pause() { Q_EMIT m_service->command(MprisService::Pause); }
    void Stop() { Q_EMIT m_service->command(MprisService::Stop); }
    void PlayPause() { Q_EMIT m_service->command(MprisService::TogglePlayPause); }
    void Next() { Q_EMIT m_service->command(MprisService::NextTrack); }
    void Previous() { Q_EMIT m_service->command(MprisService::PreviousTrack); }
    // Accepted and ignored, matching CanSeek false.
    void Seek(qlonglong) {}
    void SetPosition(const QDBusObjectPath &, qlonglong) {}
    void OpenUri(const QString &) {}

private:
    MprisService *m_service;
};

} // namespace av
