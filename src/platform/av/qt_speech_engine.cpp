/*
 * Speaks text either through an own in-memory engine or through Qt TextToSpeech plugins, behind
 * one numbering of utterances. speak() picks the side from the voice id, stops what is being
 * spoken and hands the text over; pause, resume and state then follow the side last chosen. The
 * own engine's signals are renumbered on their way out, while a plugin's end or failure is worked
 * out from its state changes. Synthesizers and the voice list are made on first use and kept.
 */
#include "platform/av/qt_speech_engine.h"

#include "platform/av/memory_speech_engine.h"

#include <QLocale>
#include <QTextToSpeech>
#include <QVoice>

namespace av {

namespace {

struct VoiceId
{
    QString engine;
    QString locale;
    QString name;
};

// Builds the id that parseId() takes apart again, for example "speechd|en_US|Alice".
QString makeId(const QString &engine, const QLocale &locale, const QString &name)
{
    return engine + QLatin1Char('|') + locale.name() + QLatin1Char('|') + name;
}

// An id must have exactly three parts with an engine and a name; the locale may be empty. For
// anything else, an empty id included, speak() stays with the synthesizer in use.
std::optional<VoiceId> parseId(const QString &id)
{
    const QStringList parts = id.split(QLatin1Char('|'));
    if (parts.size() != 3 || parts[0].isEmpty() || parts[2].isEmpty()) return std::nullopt;
    return VoiceId{parts[0], parts[1], parts[2]};
}

// Qt's own flite plugin is never opened: flite voices are spoken by MemorySpeechEngine, and
// two copies of flite in one process would share its global state.
const QString kQtFlite = QStringLiteral("flite");

} // namespace

QtSpeechEngine::QtSpeechEngine(QObject *parent)
    : SpeechEngine(parent), m_own(new MemorySpeechEngine(this))
{
    // Utterances are numbered by this engine, whichever one speaks them.
    connect(m_own, &SpeechEngine::finished, this, [this](quint64 utterance) {
        // A late report about an earlier utterance carries another number and is dropped.
        if (utterance == m_ownUtterance) Q_EMIT finished(m_ownSerial);
    });
    connect(m_own, &SpeechEngine::failed, this, [this](quint64 utterance, const QString &error) {
        if (utterance == m_ownUtterance) Q_EMIT failed(m_ownSerial, error);
    });
}

// The synthesizers are children, deleted only after this destructor has run, so they are
// disconnected first: a state change on their way out must not reach onStateChanged(). Plugins
// that would not open are stored as null.
QtSpeechEngine::~QtSpeechEngine()
{
    m_asked = m_speaking = 0;
    for (QTextToSpeech *tts : std::as_const(m_synthesizers))
        if (tts) tts->disconnect(this);
}

QTextToSpeech *QtSpeechEngine::synthesizer(const QString &engine) const
{
    if (auto it = m_synthesizers.constFind(engine); it != m_synthesizers.constEnd()) return *it;
    auto *tts = new QTextToSpeech(engine, const_cast<QtSpeechEngine *>(this));
    if (tts->state() == QTextToSpeech::Error) {
        delete tts;
        tts = nullptr;
    } else {
        auto *self = const_cast<QtSpeechEngine *>(this);
        connect(tts, &QTextToSpeech::stateChanged, self,
                [self, tts](QTextToSpeech::State state) { self->onStateChanged(tts, state); });
    }
    // A failure is stored as well, as nullptr, so a plugin that would not open is not tried again.
    m_synthesizers.insert(engine, tts);
    return tts;
}

bool QtSpeechEngine::isAvailable() const
{
    return !voices().isEmpty();
}

// The list is built once and kept, so voices installed later do not show up. The own engine's
// voices come first, which lets them win ties in defaultVoiceId().
QList<SystemVoice> QtSpeechEngine::voices() const
{
    if (m_voices) return *m_voices;
    QList<SystemVoice> list = m_own->voices();
    for (const QString &engine : QTextToSpeech::availableEngines()) {
        if (engine == kQtFlite) continue;
        QTextToSpeech *tts = synthesizer(engine);
        if (!tts) continue;
        // A synthesizer lists voices for its current locale only, so each locale is set in turn
        // and the earlier one is put back.
        const QLocale before = tts->locale();
        for (const QLocale &locale : tts->availableLocales()) {
            if (tts->locale() != locale) tts->setLocale(locale);
            for (const QVoice &voice : tts->availableVoices())
                list.append({makeId(engine, locale, voice.name()), locale.name(), voice.name()});
        }
        if (tts->locale() != before) tts->setLocale(before);
    }
    m_voices = list;
    return list;
}

QString QtSpeechEngine::defaultVoiceId() const
{
    const QList<SystemVoice> all = voices();
    if (all.isEmpty()) return {};
    const QLocale system;
    // The full locale is tried on every voice before the bare language. With a system of de_AT and
    // voices en_US and de_DE, the first pass finds nothing and the second, looking for "de", takes
    // de_DE.
    for (const QString &wanted : {system.name(), QLocale::languageToCode(system.language())})
        for (const SystemVoice &v : all)
            if (v.language == wanted || v.language.section(QLatin1Char('_'), 0, 0) == wanted)
                return v.id;
    return all.first().id;
}

quint64 QtSpeechEngine::speak(const QString &text, const QString &voiceId,
                              std::optional<double> rate)
{
    // An empty voice id keeps to the side that spoke last.
    if (MemorySpeechEngine::isOwnVoice(voiceId) || (voiceId.isEmpty() && m_onOwn)) {
        stop();
        m_onOwn = true;
        m_ownUtterance = m_own->speak(text, voiceId, rate);
        return m_ownSerial = ++m_serial;
    }
    QTextToSpeech *tts = m_current;
    const std::optional<VoiceId> wanted = parseId(voiceId);
    if (wanted) tts = wanted->engine == kQtFlite ? nullptr : synthesizer(wanted->engine);
    if (!tts) {
        const quint64 serial = ++m_serial;
        // Queued, so that the caller has the returned number before failed() names it.
        QMetaObject::invokeMethod(
            this, [this, serial] { Q_EMIT failed(serial, QStringLiteral("没有可用的语音")); },
            Qt::QueuedConnection);
        return serial;
    }
    // Must come before m_current changes, since stop() acts on the old synthesizer.
    stop();
    m_onOwn = false;
    m_current = tts;
    if (wanted) {
        const QLocale locale(wanted->locale);
        if (tts->locale() != locale) tts->setLocale(locale);
        if (tts->voice().name() != wanted->name)
            for (const QVoice &voice : tts->availableVoices())
                if (voice.name() == wanted->name) {
                    tts->setVoice(voice);
                    break;
                }
    }
    m_rate = rate ? std::clamp(*rate, minimumRate(), maximumRate()) : 0.0;
    tts->setRate(m_rate);
    // Set before say(), which may report a state change before it returns.
    m_asked = ++m_serial;
    m_speaking = 0;
    m_text = text;
    m_retried = false;
    tts->say(text);
    return m_asked;
}

void QtSpeechEngine::stop()
{
    m_own->stop();
    // Whatever state reports are still on their way belong to nothing now.
    m_asked = m_speaking = 0;
    if (m_current && m_current->state() != QTextToSpeech::Ready)
        m_current->stop(QTextToSpeech::BoundaryHint::Immediate);
}

void QtSpeechEngine::pause()
{
    if (m_onOwn) return m_own->pause();
    if (m_current && m_current->state() == QTextToSpeech::Speaking)
        m_current->pause(QTextToSpeech::BoundaryHint::Immediate);
}

void QtSpeechEngine::resume()
{
    if (m_onOwn) return m_own->resume();
    if (m_current && m_current->state() == QTextToSpeech::Paused) m_current->resume();
}

SpeechEngine::State QtSpeechEngine::state() const
{
    if (m_onOwn) return m_own->state();
    if (!m_current) return State::Ready;
    switch (m_current->state()) {
    case QTextToSpeech::Speaking:
        return State::Speaking;
    case QTextToSpeech::Paused:
        return State::Paused;
    default:
        return State::Ready;
    }
}

void QtSpeechEngine::onStateChanged(QTextToSpeech *from, int state)
{
    if (from != m_current) return;
    switch (state) {
    case QTextToSpeech::Speaking:
        if (m_asked) m_speaking = m_asked;
        break;
    case QTextToSpeech::Ready:
        // Back to ready from an utterance we did not stop: it was spoken to its end.
        if (m_speaking && m_speaking == m_asked) {
            // Both numbers are cleared before the signal, as a slot may call speak() at once and
            // set new ones.
            const quint64 done = std::exchange(m_speaking, 0);
            m_asked = 0;
            Q_EMIT finished(done);
        }
        break;
    case QTextToSpeech::Error:
        // A plugin may give up on an audio chunk the output cannot take at once (Qt 6.4's
        // flite plugin did, at some rates and on the first utterance after a stop): a failed
        // utterance is said again once, at the normal rate, before it counts as failed. The
        // ready state that follows the error belongs to the failed try.
        if (m_asked && !m_retried) {
            m_retried = true;
            m_speaking = 0;
            m_rate = 0.0;
            from->setRate(0.0);
            from->say(m_text);
            break;
        }
        if (m_asked) {
            const quint64 lost = std::exchange(m_asked, 0);
            m_speaking = 0;
            Q_EMIT failed(lost, from->errorString());
        }
        break;
    default:
        break;
    }
}

} // namespace av
