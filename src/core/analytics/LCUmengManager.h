#pragma once
// The fixed places where the app reports what happens, and the share sheet.
//
// Analytics events go to one sink, which keeps them on this machine: by default a debug
// line in the "quorvel.analytics" logging category; tests install a recording sink. Nothing
// is ever sent anywhere. Page views are accepted and dropped.
//
// Main thread only, except eventLabel()/eventAttributes(), which may be called from any
// thread (the sink is swapped under a lock and called outside it).

#include "platform/foundation/value.h"
#include "platform/kit/views/kit_fwd.h"

#include <QImage>
#include <QString>

#include <functional>
#include <mutex>
#include <variant>

class LCUmengManager
{
public:
    using Sink = std::function<void(const QString &event, const fnd::Dict &attributes)>;
    // A bar item or a view the share sheet's pop-over points at on a pad.
    using ShareSource = std::variant<std::monostate, kit::View *, kit::BarButtonItem *>;

    static LCUmengManager &sharedInstance();

    // An event with a label; the sink sees it as the attribute "label".
    void eventLabel(const QString &event, const QString &label);
    void eventAttributes(const QString &event, const fnd::Dict &attributes);
    void beginLogPageView(const QString &) {}
    void endLogPageView(const QString &) {}

    // Replaces the sink; an empty one restores the log line.
    void setSink(Sink sink);
    // What a key-value failure reports: "kvoError" labelled "<class>:<key>".
    void reportKvoError(const QString &className, const QString &key);

    // The share sheet on the top controller: the title, the image and the address (a text
    // starting with "/" is a file) as items; the detail is not shared. Nothing when there is
    // no item. A completed share is counted and confirmed; the completion runs after the
    // sheet has gone, whatever the outcome.
    void shareBySystemWithTitle(const QString &title, const QString &detail, const QImage &image,
                                const QString &url, const ShareSource &sourceView,
                                std::function<void()> completion);
    void shareWithTitle(const QString &title, const QString &detail, const QImage &image,
                        const QString &url, const ShareSource &sourceView);
    // Counts one successful share.
    void setShareSuccess();

    // The share items for these inputs, in order (empty: nothing to share).
    static fnd::Array shareItems(const QString &title, const QImage &image, const QString &url);

private:
    LCUmengManager() = default;
    std::mutex m_mutex;
    Sink m_sink;
};

// Advertising entry points: this app shows no advertisements, so every request answers
// at once and asks for nothing to be shown.
class LCAdManager
{
public:
    static LCAdManager &sharedInstance();
    void showKaipingAd() {}
    bool showFullAdWithAutoShowAndLoadTip(bool, bool) { return false; }
    bool showFullAdWithTimesAndRate(qint64, qint64) { return false; }

private:
    LCAdManager() = default;
};
