#include "platform/av/output_watch.h"

#include <QAudioDevice>
#include <QMediaDevices>

namespace av {

OutputWatch::OutputWatch(QObject *parent)
    : QObject(parent), m_devices(new QMediaDevices(this)),
      m_current(QMediaDevices::defaultAudioOutput().id())
{
    connect(m_devices, &QMediaDevices::audioOutputsChanged, this, &OutputWatch::onOutputsChanged);
}

void OutputWatch::onOutputsChanged()
{
    bool present = false;
    for (const QAudioDevice &device : QMediaDevices::audioOutputs())
        present = present || device.id() == m_current;
    const QByteArray gone = present ? QByteArray() : m_current;
    m_current = QMediaDevices::defaultAudioOutput().id();
    if (!gone.isEmpty()) Q_EMIT outputGone();
}

} // namespace av
