#pragma once
// The fixed places where the app reports what happens. The share sheet is the interface
// layer's (LCShareManager, src/ui/analytics).
//
// Analytics events go to one sink, which keeps them on this machine: by default a debug
// line in the "quorvel.analytics" logging category; tests install a recording sink. Nothing
// is ever sent anywhere. Page views are accepted and dropped.
//
// Main thread only, except eventLabel()/eventAttributes(), which may be called from any
// thread (the sink is swapped under a lock and called outside it).

#include "platform/foundation/value.h"

#include <QString>

#include <functional>
#include <mutex>

class LCUmengManager
{
public:
    using Sink = std::function<void(const QString &event, const fnd::Dict &attributes)>;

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
