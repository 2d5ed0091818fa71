/*
 * Keeps the process-wide HUD in a locked holder that starts out with a silent one. Installing null
 * puts a silent one back, so installed() never returns null and callers can use the result
 * unchecked.
 */
#include "engine/network/NetworkHud.h"

#include <mutex>

namespace {

class SilentHud final : public NetworkHud
{
public:
    fnd::ObjectPtr showLoading(const QString &, bool) override { return {}; }
    void hideLoading(const fnd::ObjectPtr &) override {}
    void showTip(const QString &, const QString &) override {}
    void showNotice(const QString &, const QString &) override {}
    void showAlert(const QString &, const QString &) override {}
};

struct Installed
{
    std::mutex mutex;
    std::shared_ptr<NetworkHud> hud = std::make_shared<SilentHud>();
};

Installed &installedHud()
{
    // Never freed, so the mutex and the HUD remain usable by code running during static
    // destruction.
    static Installed *installed = new Installed;
    return *installed;
}

} // namespace

std::shared_ptr<NetworkHud> NetworkHud::installed()
{
    Installed &i = installedHud();
    std::lock_guard lock(i.mutex);
    return i.hud;
}

void NetworkHud::install(std::shared_ptr<NetworkHud> hud)
{
    Installed &i = installedHud();
    std::lock_guard lock(i.mutex);
    i.hud = hud ? std::move(hud) : std::make_shared<SilentHud>();
}
