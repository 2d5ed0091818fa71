#include "platform/kit/application/device_profile.h"

#include "platform/foundation/user_defaults.h"

#include <optional>

namespace kit {

namespace {
std::optional<DeviceProfile> &slot()
{
    static std::optional<DeviceProfile> profile;
    return profile;
}
} // namespace

DeviceProfile DeviceProfile::phone()
{
    return DeviceProfile{};
}

DeviceProfile DeviceProfile::pad()
{
    DeviceProfile p;
    p.idiom = Idiom::Pad;
    p.size = QSizeF(820, 1180);
    p.scale = 2;
    p.safeArea = EdgeInsets{24, 0, 20, 0};
    p.notch = false;
    return p;
}

DeviceProfile DeviceProfile::fromName(const QString &name)
{
    const QString n = name.trimmed().toLower();
    DeviceProfile p = n.startsWith(QLatin1String("pad")) ? pad() : phone();
    p.dark = n.endsWith(QLatin1String("-dark"));
    return p;
}

const DeviceProfile &DeviceProfile::current()
{
    auto &p = slot();
    if (!p) {
        QString name = qEnvironmentVariable("QUORVEL_DEVICE");
        if (name.isEmpty())
            name = fnd::UserDefaults::standard().string(QStringLiteral("kit_device"));
        p = fromName(name);
        // The app runs in a desktop window: there is no phone status bar above it, so its
        // bars start at the window's top edge. Only the notch's inset goes; the home
        // indicator's area at the bottom stays, as the screens' layouts keep it.
        p->safeArea.top = 0;
        p->statusBar = false;
    }
    return *p;
}

void DeviceProfile::setCurrent(const DeviceProfile &profile)
{
    slot() = profile;
}

} // namespace kit
