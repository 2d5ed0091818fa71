#include "platform/av/output_watch.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QTimer>

namespace av {

OutputWatch::OutputWatch(QObject *parent)
    : QObject(parent), m_devices(new QMediaDevices(this)),
      m_current(QMediaDevices::defaultAudioOutput().id())
{
    connect(m_devices, &QMediaDevices::audioOutputsChanged, this, &OutputWatch::onOutputsChanged);
    // The change signal does not reach every desktop's event loop (the sound server's list is
    // kept up to date all the same), so the list is looked at once a second too: a copy of a
    // few entries.
    auto *poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, &OutputWatch::onOutputsChanged);
    poll->start(kPollMs);
}

void OutputWatch::onOutputsChanged()
{
    // The sound server may name a new default before the old output leaves the list: the
    // output in use is kept until it is gone, then the new default takes its place.
    bool present = false;
    for (const QAudioDevice &device : QMediaDevices::audioOutputs())
        present = present || device.id() == m_current;
    if (present) return;
    const bool had = !m_current.isEmpty();
    m_current = QMediaDevices::defaultAudioOutput().id();
    if (had) Q_EMIT outputGone();
}

} // namespace av
