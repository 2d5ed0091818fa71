#pragma once
// The share sheet: the system's activity sheet over the top controller, with the pop-over
// anchor a pad needs. A completed share is counted in the user counters.
// Main thread only.

#include "platform/foundation/value.h"
#include "platform/kit/views/kit_fwd.h"

#include <QImage>
#include <QString>

#include <functional>
#include <variant>

class LCShareManager
{
public:
    // A bar item or a view the share sheet's pop-over points at on a pad.
    using ShareSource = std::variant<std::monostate, kit::View *, kit::BarButtonItem *>;

    // How long the HUD saying how a share ended stays.
    static constexpr float kOutcomeSeconds = 2.5f;

    static LCShareManager &sharedInstance();

    // The share sheet on the top controller: the title, the image and the address (a text
    // starting with "/" is a file) as items; the detail is not shared. Nothing when there is
    // no item. A completed share is counted and confirmed; the completion runs after the
    // sheet has gone, whatever the outcome.
    void shareBySystemWithTitle(const QString &title, const QString &detail, const QImage &image,
                                const QString &url, const ShareSource &sourceView,
                                std::function<void()> completion);
    void shareWithTitle(const QString &title, const QString &detail, const QImage &image,
                        const QString &url, const ShareSource &sourceView);
    // The share items for these inputs, in order (empty: nothing to share).
    static fnd::Array shareItems(const QString &title, const QImage &image, const QString &url);

    // Counts one successful share (LCUserActionManager).
    void setShareSuccess();

private:
    LCShareManager() = default;
};
