#pragma once
// Tells when the sound output in use goes away (a headset pulled, a USB card unplugged), so
// a player can pause instead of carrying on through the speakers.

#include <QByteArray>
#include <QObject>

class QMediaDevices;

namespace av {

class OutputWatch : public QObject
{
    Q_OBJECT
public:
    explicit OutputWatch(QObject *parent = nullptr);

Q_SIGNALS:
    // The output that was the default is no longer among the outputs.
    void outputGone();

private:
    void onOutputsChanged();

    QMediaDevices *m_devices = nullptr;
    QByteArray m_current;
};

} // namespace av
