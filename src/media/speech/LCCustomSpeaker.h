#pragma once
// The web speaker: a web voice is a request configuration of the query engine that turns a
// sentence into audio. Each sentence's audio is fetched with it (the next sentence's while
// the current one plays) and played from memory through the media backend; nothing is
// written to disk.
//
// Replies arrive on the engine's worker thread while the main thread may destroy the speaker
// (read-aloud ends, the voice changes). So they reach a gate that the speaker shares with its
// requests, never the speaker itself: on the worker a short reply is looked at for an error
// with what the gate keeps; on the main thread the reply goes on to the speaker if it is still
// there, and there its time id decides, the audio is kept and played, as is everything that
// touches the player.

#include "engine/records/QueryRecords.h"
#include "media/speech/LCSpeakItem.h"
#include "media/speech/LCSpeaker.h"
#include "media/speech/SpeechServices.h"

#include <QObject>

#include <memory>

namespace av {
class MediaBackend;
}
class LCSpeakManager;

class LCCustomSpeaker final : public QObject, public LCSpeaker
{
    Q_OBJECT
public:
    // A reply shorter than this that reads as JSON is the service's error.
    static constexpr qsizetype kErrorReplyLimit = 1000;

    LCCustomSpeaker(LCSpeakManager &manager, const SpeechServices &services);
    ~LCCustomSpeaker() override;

    // Plays item's audio when it has some, else fetches it; then fetches next's in advance.
    void speakItem(const LCSpeakItemPtr &item, const LCSpeakItemPtr &next, const fnd::Value &voice,
                   float rate);
    void cacheItem(const LCSpeakItemPtr &item, const fnd::Value &voice);
    // Plays the item's audio at the manager's rate.
    void playItem(const LCSpeakItemPtr &item);

    bool showLoading() const { return m_showLoading; }
    void setShowLoading(bool show) { m_showLoading = show; }

    void stop() override;
    void pause() override;
    void pauseOrContinue() override;
    bool isSpeaking() const override;
    bool isPaused() const override;

    // The player's rate for the manager's rate r: 0 -> 0.5x, 0.5 -> 1x, 1 -> 2x.
    static double playerRate(float r) { return r <= 0.5f ? r + 0.5 : 2.0 * r; }

private:
    class ReplyGate;

    void sendRequest(const LCSpeakItemPtr &item, const fnd::Value &voice, bool prefetch);
    void onReply(const LCSpeakItemPtr &item, double id, const QByteArray &audio,
                 const QString &error, bool failed, bool prefetch);
    void onPlayerDone();
    av::MediaBackend &player();

    LCSpeakManager &m_manager;
    SpeechServices m_services;
    std::shared_ptr<ReplyGate> m_gate;
    bool m_showLoading = true;
    std::unique_ptr<av::MediaBackend> m_player;
    // The sentence being played; none when the player is idle.
    LCSpeakItemPtr m_playing;
};
