#pragma once
// What read-aloud uses of the platform and of the layers below: the system synthesizer, a
// player for web voices' audio, the query engine that runs a web voice, the remote
// configuration, the key-value table for the user's keys, the user defaults, the HUD and the
// network's state. Unset entries mean the app's own (the shared instances); tests install
// fakes and loopback engines.
//
// Main thread only.

#include "platform/foundation/value.h"

#include <QString>

#include <functional>
#include <memory>

namespace av {
class MediaBackend;
class MprisService;
class SpeechEngine;
} // namespace av
namespace fnd {
class UserDefaults;
}
class LPNetWork2;

struct SpeechServices
{
    std::function<std::unique_ptr<av::SpeechEngine>()> makeSystemEngine;
    std::function<std::unique_ptr<av::MediaBackend>()> makePlayer;
    // The engine that runs web voices' queries; it must outlive their replies.
    LPNetWork2 *net = nullptr;
    // A value of the remote configuration; nil when there is none.
    std::function<fnd::Value(const QString &key)> config;
    // The shared key-value table: the value under a key (empty when none), and a write (an
    // empty value removes the key).
    std::function<QString(const QString &key)> keyValue;
    std::function<void(const QString &key, const QString &value)> setKeyValue;
    fnd::UserDefaults *defaults = nullptr;
    // A text HUD over the top screen for the given seconds.
    std::function<void(const QString &title, const QString &detail, double seconds)> hud;
    std::function<bool()> networkUp;
    // The desktop's now-playing entry, where the book and chapter being read are published
    // (made when first asked for); unset or nullptr: nothing is published.
    std::function<av::MprisService *()> nowPlaying;

    // Every unset entry filled with the app's own.
    SpeechServices withDefaults() const;
};
