#pragma once
// The desktop's speech synthesizer as read-aloud needs it: one utterance at a time with a
// chosen voice and rate; pause, resume and stop; and word of an utterance that ended by
// itself. An utterance that was stopped reports nothing, so whoever stopped it decides what
// comes next.
//
// A voice id names the engine, the locale and the voice ("flite|en_US|kal16"): the platform
// gives voices no lasting id of their own.

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace av {

struct SystemVoice
{
    QString id;
    // The locale's name ("en_US").
    QString language;
    QString name;
};

class SpeechEngine : public QObject
{
    Q_OBJECT
public:
    enum class State { Ready, Speaking, Paused };

    explicit SpeechEngine(QObject *parent = nullptr) : QObject(parent) {}
    ~SpeechEngine() override = default;

    // False when no synthesizer could be opened.
    virtual bool isAvailable() const = 0;
    // The installed voices, in the system's order.
    virtual QList<SystemVoice> voices() const = 0;
    // The voice for the desktop's language (else the first voice); empty when there is none.
    virtual QString defaultVoiceId() const = 0;
    // The range of rates the synthesizer takes; 0 is its normal speed.
    virtual double minimumRate() const { return -1; }
    virtual double maximumRate() const { return 1; }

    // Speaks text with an installed voice (empty: the one in use), at rate when given (else the
    // normal speed). Replaces what was being spoken without an end report for it. Answers the
    // utterance's number, which finished() and failed() carry.
    virtual quint64 speak(const QString &text, const QString &voiceId,
                          std::optional<double> rate) = 0;
    virtual void stop() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual State state() const = 0;

Q_SIGNALS:
    // The utterance was spoken to its end.
    void finished(quint64 utterance);
    // The synthesizer gave up on the utterance.
    void failed(quint64 utterance, const QString &error);
};

} // namespace av
