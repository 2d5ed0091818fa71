#pragma once
// Everything the engine shows the user goes through these operations: the query engine's
// loading indicator and end-of-load tips, the chapter cacher's notices and the source
// store's import report. The app's are the toolbox's HUDs and alerts (CommonToolHud);
// tests record the calls.
//
// Every operation runs on the main thread.

#include "platform/foundation/value.h"

#include <QString>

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
};

// The toolbox's HUDs.
class CommonToolHud final : public NetworkHud
{
public:
    fnd::ObjectPtr showLoading(const QString &title, bool dimBackground) override;
    void hideLoading(const fnd::ObjectPtr &indicator) override;
    void showTip(const QString &title, const QString &detail) override;
    void showNotice(const QString &title, const QString &detail) override;
    void showAlert(const QString &title, const QString &message) override;
};
