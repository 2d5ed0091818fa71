/*
 * Keeps one process-wide reader function behind a mutex; current() copies it under the lock and
 * calls it after release, so a reader may call back here without deadlock.
 */
#include "core/device/DeviceTraits.h"

#include <mutex>

namespace {

struct Source
{
    std::mutex mutex;
    std::function<DeviceTraits()> read;
};

Source &source()
{
    static Source *s = new Source;
    return *s;
}

} // namespace

DeviceTraits DeviceTraits::current()
{
    std::function<DeviceTraits()> read;
    {
        std::lock_guard lock(source().mutex);
        read = source().read;
    }
    return read ? read() : DeviceTraits();
}

void DeviceTraits::installSource(std::function<DeviceTraits()> read)
{
    std::lock_guard lock(source().mutex);
    source().read = std::move(read);
}
