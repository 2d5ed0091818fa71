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

    static constexpr int kPollMs = 1000;

Q_SIGNALS:
    // The output in use (the default when the watch began, or when the last one went) is no
    // longer among the outputs.
    void outputGone();

private:
    void onOutputsChanged();

    QMediaDevices *m_devices = nullptr;
    QByteArray m_current;
};

} // namespace av
