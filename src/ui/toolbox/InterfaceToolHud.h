#pragma once
// The engine's HUDs and alerts on the interface toolbox (LCInterfaceTool). The app installs
// it at start-up (ui::installInterfaceHooks); tests that check what the engine shows install
// it too.
//
// Main thread only.

#include "engine/network/NetworkHud.h"

class InterfaceToolHud final : public NetworkHud
{
public:
    fnd::ObjectPtr showLoading(const QString &title, bool dimBackground) override;
    void hideLoading(const fnd::ObjectPtr &indicator) override;
    void showTip(const QString &title, const QString &detail) override;
    void showNotice(const QString &title, const QString &detail) override;
    void showAlert(const QString &title, const QString &message) override;
};
