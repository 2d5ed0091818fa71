#pragma once
// Everything the engine shows the user goes through these operations: the query engine's
// loading indicator and end-of-load tips, the chapter cacher's notices and the source
// store's import report. The engine shows nothing itself: the app installs the interface
// layer's HUDs and alerts at start-up (src/ui/toolbox/InterfaceToolHud.h); until then, and in
// tests and headless runs that install nothing, every operation shows nothing. Tests record
// the calls with a HUD of their own.
//
// Every operation runs on the main thread.

#include "platform/foundation/value.h"

#include <QString>

#include <memory>

class NetworkHud
{
public:
    virtual ~NetworkHud() = default;

    // A busy indicator with the title on the key window, kept until hidden; with
    // dimBackground the screen behind it is dimmed and takes no touches. Answers a handle
    // for hideLoading(), or null when nothing could be shown.
    virtual fnd::ObjectPtr showLoading(const QString &title, bool dimBackground) = 0;
    // Hides an indicator at once, without animation.
    virtual void hideLoading(const fnd::ObjectPtr &indicator) = 0;
    // The warning tip shown for a second when a query ends without a usable result; an
    // empty detail is left out.
    virtual void showTip(const QString &title, const QString &detail) = 0;
    // A text notice with a detail line, gone by itself.
    virtual void showNotice(const QString &title, const QString &detail) = 0;
    // An alert with one button to close it.
    virtual void showAlert(const QString &title, const QString &message) = 0;

    // The HUD of queries and stores not given one of their own: the installed one, or one
    // that shows nothing. Safe from any thread.
    static std::shared_ptr<NetworkHud> installed();
    // Null puts back the one that shows nothing.
    static void install(std::shared_ptr<NetworkHud> hud);
};
