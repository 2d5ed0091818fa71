#pragma once
// The one read-aloud engine: it cuts a text into sentences, speaks them one after another with
// the system speaker or a web voice, marks the sentence being spoken in the text view that
// shows it, tells its delegate when the text is done and how the sleep timer stands, and
// decides when a failing sentence is skipped and when reading gives up (five skips in a row;
// the sixth failure stops, and so does the sixth long sentence that is over in a second: the
// voice cannot read that language).
//
// Everything runs on the main thread, speakers and players included: a web voice's reply is
// brought there before anything of the manager is looked at.

#include "media/speech/LCSpeakItem.h"
#include "media/speech/SpeechServices.h"

#include <QObject>
#include <QPointer>

#include <limits>
#include <memory>
#include <optional>

class TextReadTV;
class LCDefaultSpeaker;
class LCCustomSpeaker;

class LCSpeakDelegate
{
public:
    virtual ~LCSpeakDelegate() = default;
    // The last sentence of the text was spoken.
    virtual void speakDelegateComplete() {}
    // The sleep timer's remaining time ("mm:ss"), or a null text once it is off.
    virtual void speakDelegateTimerUpdate(const QString &text) { Q_UNUSED(text); }
    // The sleep timer ran out: reading should end.
    virtual void speakDelegateTimerStop() {}
};

class LCSpeakManager final : public QObject
{
    Q_OBJECT
public:
    // lastItemTimeId() when no sentence may report its end.
    static constexpr double kNoItem = 4294967295.0;
    static constexpr qint64 kNoIndex = std::numeric_limits<qint64>::max();

    static LCSpeakManager &sharedInstance();
    // Installs the manager sharedInstance() answers (nullptr: the app's own again). Tests.
    static void setShared(LCSpeakManager *manager);

    explicit LCSpeakManager(const SpeechServices &services = {});
    ~LCSpeakManager() override;

    // Speaks text (a null text: the view's own) from its start, marking sentences in view.
    void speakStr(const QString &text, TextReadTV *view);
    // One utterance with the system voice; no sentences, no marks, no end report.
    void speakSimpleStr(const QString &text);
    void speakNextItem();
    // A speaker's report, from any thread.
    void onItemFinish(const LCSpeakItemPtr &item, const QString &error);

    void stop();
    void pause();
    void pauseOrContinue();
    bool isSpeaking() const;
    bool isPaused() const;
    void resetParams();
    void deleteSpeaker();
    // The current sentence's location in the text, or -1.
    qint64 getSpeakingLocation() const;

    float rate() const { return m_rate; }
    void setRate(float rate);
    fnd::Dict dicCurVoiceInfo();
    void setDicCurVoiceInfo(const fnd::Dict &voice);
    // The voice that reads: the system voice that spoke last, which is not the chosen one when
    // that could not say the text (an English voice given Chinese); otherwise the chosen one.
    fnd::Dict readingVoiceInfo();
    qint64 offTime() const { return m_offTime; }
    void setOffTime(qint64 seconds);
    // The user's keys for web voices; nil when the configuration names none.
    fnd::Value dicCustomKeyValue();
    // The groups of the voice list: the system voices, then the configured web voices.
    fnd::Array arrVoiceInfoGroup();
    double lastItemTimeId() const { return m_lastItemTimeId; }
    LCSpeakDelegate *delegate() const { return m_delegate; }
    void setDelegate(LCSpeakDelegate *delegate) { m_delegate = delegate; }
    TextReadTV *speakableView() const;

    // The sentences of the current text (made for the asking: for inspection).
    std::vector<LCSpeakItemPtr> arrSpeakItem() const;
    qint64 speakingIndex() const { return m_speakingIndex; }
    qint64 speakFailCount() const { return m_speakFailCount; }
    const SpeechServices &services() const { return m_services; }
    // The speakers that exist now (nullptr when none).
    LCDefaultSpeaker *systemSpeaker() const { return m_defaultSpeaker.get(); }
    LCCustomSpeaker *webSpeaker() const { return m_customSpeaker.get(); }
    // The system speaker, made on first use.
    LCDefaultSpeaker &defaultSpeaker();

private:
    void onItemFinishMainThread(const LCSpeakItemPtr &item, const QString &error);
    void handItOver(const LCSpeakItemPtr &item, const LCSpeakItemPtr &next);
    qint64 count() const { return m_text ? qint64(m_text->items.size()) : 0; }
    void markRange(const text::Range &range);
    void scheduleTick();
    void autoOffTimerUpdate();
    void closeAutoOffTimer();
    void failHud(const QString &detail, double seconds);
    // Starts the current sentence again (after a voice or rate change).
    void restartCurrent();

    SpeechServices m_services;
    // The current text's sentences; none while idle.
    LCSpeakTextPtr m_text;
    qint64 m_speakingIndex = kNoIndex;
    qint64 m_speakFailCount = 0;
    double m_lastSpeakTime = 0;
    std::optional<quint64> m_autoOffTimer;
    float m_rate = 0.5f;
    std::optional<fnd::Dict> m_curVoice;
    qint64 m_offTime = 0;
    double m_lastItemTimeId = kNoItem;
    std::optional<fnd::Value> m_customKeyValue;
    std::optional<fnd::Array> m_voiceGroups;
    LCSpeakDelegate *m_delegate = nullptr;
    QPointer<TextReadTV> m_view;
    std::unique_ptr<LCDefaultSpeaker> m_defaultSpeaker;
    std::unique_ptr<LCCustomSpeaker> m_customSpeaker;
};
