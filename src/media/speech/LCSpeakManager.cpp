/*
 * Drives a text through its sentences: speakStr() cuts it, speakNextItem() moves the index on and
 * queues the hand-over, and handItOver() picks the speaker for the current voice. A speaker's end
 * report comes back through onItemFinish() to the main thread, where it either leads to
 * speakNextItem() again or ends reading. m_lastItemTimeId ties the steps together: a queued
 * hand-over or report counts only if its sentence's id equals it, and stop() clears it. Rate and
 * voice changes step the index back by one and go through the same path. The sleep timer runs
 * beside this and only tells the delegate.
 */
#include "media/speech/LCSpeakManager.h"

#include "core/toolbox/LCCommonTool.h"
#include "engine/network/LPNetWork1.h"
#include "media/speech/LCCustomSpeaker.h"
#include "media/speech/LCDefaultSpeaker.h"
#include "platform/av/speech_engine.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"
#include "reader/containers/TextReadTV.h"

#include <QHash>
#include <QRegularExpression>

namespace {

// Not owned: whoever installs a manager must take it out again before destroying it.
LCSpeakManager *g_installed = nullptr;

const QString kRateKey = QStringLiteral("lcVoiceRate");
const QString kVoiceKey = QStringLiteral("lcVoiceInfo");
const QString kFailTitle = QStringLiteral("朗读失败");

double now()
{
    return fnd::Clock::current().now();
}

// A system voice's title in the list: its language and region in Chinese, then its own name
// ("英语（美国）· slt"). A language without a Chinese name here shows its code.
QString voiceTitle(const QString &code, const QString &name)
{
    static const QHash<QString, QString> languages{
        {"en", "英语"}, {"zh", "中文"},     {"ja", "日语"},     {"ko", "韩语"},
        {"fr", "法语"}, {"de", "德语"},     {"es", "西班牙语"}, {"it", "意大利语"},
        {"ru", "俄语"}, {"pt", "葡萄牙语"}, {"nl", "荷兰语"},   {"ar", "阿拉伯语"}};
    static const QHash<QString, QString> regions{
        {"US", "美国"},   {"GB", "英国"},   {"AU", "澳大利亚"}, {"CA", "加拿大"}, {"IN", "印度"},
        {"CN", "中国"},   {"HK", "香港"},   {"TW", "台湾"},     {"SG", "新加坡"}, {"JP", "日本"},
        {"KR", "韩国"},   {"FR", "法国"},   {"DE", "德国"},     {"ES", "西班牙"}, {"MX", "墨西哥"},
        {"IT", "意大利"}, {"RU", "俄罗斯"}, {"PT", "葡萄牙"},   {"BR", "巴西"},   {"NL", "荷兰"}};
    // A missing part reads as empty, so "en" gives the language alone. Only the second part is
    // tried as a region: "zh-Hans-CN" looks up "HANS", finds none and is titled "中文 · name".
    const QStringList parts = code.split(QRegularExpression(QStringLiteral("[-_]")));
    const QString language = languages.value(parts.value(0).toLower());
    if (language.isEmpty()) return QStringLiteral("%1 · %2").arg(code, name);
    const QString region = regions.value(parts.value(1).toUpper());
    return region.isEmpty() ? QStringLiteral("%1 · %2").arg(language, name)
                            : QStringLiteral("%1（%2）· %3").arg(language, region, name);
}

} // namespace

LCSpeakManager &LCSpeakManager::sharedInstance()
{
    if (g_installed) return *g_installed;
    // Made on the first call that finds no installed manager, and not deleted here.
    static LCSpeakManager *manager = new LCSpeakManager();
    return *manager;
}

void LCSpeakManager::setShared(LCSpeakManager *manager)
{
    g_installed = manager;
}

LCSpeakManager::LCSpeakManager(const SpeechServices &services) : m_services(services.withDefaults())
{
    const fnd::Value stored = m_services.defaults->value(kRateKey);
    // With nothing stored the rate stays 0.5; a stored 1.4 becomes 1.
    if (!stored.isNothing()) m_rate = std::clamp(stored.toFloat(), 0.0f, 1.0f);
}

// Both speakers refer back to the manager, the web one by reference and the system one through its
// finish callback, so they are destroyed while its members are still whole.
LCSpeakManager::~LCSpeakManager()
{
    m_delegate = nullptr;
    closeAutoOffTimer();
    m_customSpeaker.reset();
    m_defaultSpeaker.reset();
}

LCDefaultSpeaker &LCSpeakManager::defaultSpeaker()
{
    if (!m_defaultSpeaker)
        m_defaultSpeaker = std::make_unique<LCDefaultSpeaker>(
            m_services.makeSystemEngine(),
            [this](const LCSpeakItemPtr &item, const QString &error) {
                onItemFinish(item, error);
            });
    return *m_defaultSpeaker;
}

std::vector<LCSpeakItemPtr> LCSpeakManager::arrSpeakItem() const
{
    std::vector<LCSpeakItemPtr> items;
    for (qint64 i = 0; i < count(); ++i)
        items.push_back(speakItemAt(m_text, size_t(i)));
    return items;
}

TextReadTV *LCSpeakManager::speakableView() const
{
    return m_view;
}

// ---- Cutting and speaking

void LCSpeakManager::speakStr(const QString &text, TextReadTV *view)
{
    // The old text is stopped and unmarked in its own view before the new view takes its place.
    stop();
    resetParams();
    // Only a null text falls back to the view's. An empty one is taken as given, yields no
    // sentences and completes at once.
    const QString source = text.isNull() && view ? view->string() : text;
    m_text = cutSpeakItems(source, now());
    m_speakingIndex = -1;
    m_view = view;
    if (m_customSpeaker) m_customSpeaker->setShowLoading(true);
    speakNextItem();
}

// The utterance's item has id 0 while m_lastItemTimeId stays kNoItem, so its end is dropped in
// onItemFinishMainThread().
void LCSpeakManager::speakSimpleStr(const QString &text)
{
    stop();
    resetParams();
    defaultSpeaker().speakStr(text);
}

void LCSpeakManager::speakNextItem()
{
    stop();
    const qint64 previous = m_speakingIndex;
    // kNoIndex is the largest qint64, so adding one would overflow. Left as it is, it fails the
    // test against count() and the call ends as complete. With three sentences the index runs from
    // -1 through 0, 1 and 2; at 3 the text is done.
    if (previous != kNoIndex) m_speakingIndex += 1;
    if (m_text && previous >= -1 && m_speakingIndex < count()) {
        const LCSpeakItemPtr item = speakItemAt(m_text, size_t(m_speakingIndex));
        LCSpeakItemPtr next;
        if (m_speakingIndex + 1 < count()) next = speakItemAt(m_text, size_t(m_speakingIndex + 1));
        m_lastSpeakTime = now();
        // Set after stop() above, which cleared it; from here this sentence's report is accepted.
        m_lastItemTimeId = item->timeID;
        markRange(item->range);
        // Handed over on the next turn of the main loop, and only while it is still current:
        // a stop or another sentence in between leaves it unspoken.
        fnd::dispatch::main(this, [this, item, next] {
            if (item->timeID == lastItemTimeId()) handItOver(item, next);
        });
        return;
    }
    markRange({});
    if (m_delegate) m_delegate->speakDelegateComplete();
}

void LCSpeakManager::handItOver(const LCSpeakItemPtr &item, const LCSpeakItemPtr &next)
{
    const fnd::Dict voice = dicCurVoiceInfo();
    // A voice known as a web configuration goes to the web speaker, any other to the system one.
    // The speaker not needed is destroyed, which also ends whatever it was doing. Only the web
    // speaker is given the next sentence, to fetch it early.
    if (LPNetWork1::existConfig(fnd::Value(voice))) {
        m_defaultSpeaker.reset();
        if (!m_customSpeaker)
            m_customSpeaker = std::make_unique<LCCustomSpeaker>(*this, m_services);
        m_customSpeaker->speakItem(item, next, fnd::Value(voice), m_rate);
    } else {
        m_customSpeaker.reset();
        defaultSpeaker().speakItem(item, fnd::Value(voice), m_rate);
    }
}

void LCSpeakManager::markRange(const text::Range &range)
{
    if (m_view) m_view->setSpeakingRange(range);
}

// ---- End of a sentence

void LCSpeakManager::onItemFinish(const LCSpeakItemPtr &item, const QString &error)
{
    if (!item) return;
    // Queued rather than handled here, so the speaker's own call has returned before the next
    // hand-over may destroy that speaker.
    fnd::dispatch::main(this, [this, item, error] { onItemFinishMainThread(item, error); });
}

void LCSpeakManager::failHud(const QString &detail, double seconds)
{
    if (m_services.hud) m_services.hud(kFailTitle, detail, seconds);
}

void LCSpeakManager::onItemFinishMainThread(const LCSpeakItemPtr &item, const QString &error)
{
    if (item->timeID != lastItemTimeId()) return;
    if (!error.isEmpty()) {
        // n is the count before this failure: 0 to 4 skip the sentence, 5 gives up.
        const qint64 n = m_speakFailCount++;
        if (n < 5) {
            failHud(error, 3);
            speakNextItem();
        } else {
            failHud(error, 4);
            // Nothing more may report: reading stops here, list and position kept.
            m_lastItemTimeId = kNoItem;
        }
        return;
    }
    // Measured from speakNextItem(), so a web voice's fetching time is included. More than a
    // second counts as really spoken and clears the failures.
    if (now() - m_lastSpeakTime > 1.0) {
        m_speakFailCount = 0;
        speakNextItem();
        return;
    }
    // A short sentence may well be over in a second, so it leaves the count as it is. One of 26 or
    // more UTF-16 units raises it: at 5, another makes 6 and reading stops.
    if (item->stringLength() >= 26) m_speakFailCount += 1;
    if (m_speakFailCount <= 5) {
        speakNextItem();
    } else {
        failHud(QStringLiteral("语言不搭配？切换发音试试。"), 4);
        m_lastItemTimeId = kNoItem;
    }
}

// ---- Control

void LCSpeakManager::stop()
{
    // With the id cleared, a queued hand-over or report is dropped when it runs, unless its
    // sentence has been made current again by then. List and index stay, so speakNextItem() can go
    // on from here.
    m_lastItemTimeId = kNoItem;
    if (m_defaultSpeaker) m_defaultSpeaker->stop();
    if (m_customSpeaker) m_customSpeaker->stop();
}

void LCSpeakManager::pause()
{
    if (m_defaultSpeaker) m_defaultSpeaker->pause();
    if (m_customSpeaker) m_customSpeaker->pause();
}

void LCSpeakManager::pauseOrContinue()
{
    // Both speakers can exist at once, since arrVoiceInfoGroup() makes the system one to list its
    // voices. Only one may be toggled, and the web speaker comes first.
    if (m_customSpeaker)
        m_customSpeaker->pauseOrContinue();
    else if (m_defaultSpeaker)
        m_defaultSpeaker->pauseOrContinue();
}

bool LCSpeakManager::isSpeaking() const
{
    if (m_customSpeaker) return m_customSpeaker->isSpeaking();
    return m_defaultSpeaker && m_defaultSpeaker->isSpeaking();
}

bool LCSpeakManager::isPaused() const
{
    if (m_customSpeaker) return m_customSpeaker->isPaused();
    return m_defaultSpeaker && m_defaultSpeaker->isPaused();
}

void LCSpeakManager::resetParams()
{
    m_lastItemTimeId = kNoItem;
    m_text.reset();
    m_speakingIndex = kNoIndex;
    // Must come before the view is forgotten, or the last mark would stay in it.
    markRange({});
    m_view = nullptr;
}

void LCSpeakManager::deleteSpeaker()
{
    // Cleared first, so nothing below reaches the delegate. Rate and chosen voice are kept; the
    // voice list is dropped and built anew when next asked for.
    m_delegate = nullptr;
    stop();
    resetParams();
    closeAutoOffTimer();
    m_offTime = 0;
    m_customSpeaker.reset();
    m_defaultSpeaker.reset();
    m_voiceGroups.reset();
}

qint64 LCSpeakManager::getSpeakingLocation() const
{
    // Covers the index before the first sentence (-1), past the last one (count()) and kNoIndex.
    if (m_speakingIndex < 0 || m_speakingIndex >= count()) return -1;
    return m_text->items[size_t(m_speakingIndex)].range.location;
}

// ---- Rate, voice, sleep timer

void LCSpeakManager::restartCurrent()
{
    // Only steps back, and the caller must follow with speakNextItem(): at sentence 4 the index
    // becomes 3, then 4 again.
    if (m_speakingIndex != kNoIndex) m_speakingIndex -= 1;
    if (m_customSpeaker) m_customSpeaker->setShowLoading(true);
}

void LCSpeakManager::setRate(float rate)
{
    rate = std::clamp(rate, 0.0f, 1.0f);
    if (rate == m_rate) return;
    m_rate = rate;
    m_services.defaults->set(kRateKey, fnd::Value(double(rate)));
    // Without a text the rate is only saved. With one, the current sentence starts over; fetched
    // audio is kept, since the rate is applied in playing.
    if (!m_text) return;
    restartCurrent();
    speakNextItem();
}

fnd::Dict LCSpeakManager::dicCurVoiceInfo()
{
    if (!m_curVoice) {
        const fnd::Value stored = m_services.defaults->value(kVoiceKey);
        if (stored.type() == fnd::Value::Type::Dict)
            m_curVoice = stored.dict();
        else
            m_curVoice = fnd::Dict{{"id", defaultSpeaker().defaultVoiceId()}, {"type", ""}};
    }
    return *m_curVoice;
}

fnd::Dict LCSpeakManager::readingVoiceInfo()
{
    const fnd::Dict chosen = dicCurVoiceInfo();
    if (!m_defaultSpeaker || LPNetWork1::existConfig(fnd::Value(chosen))) return chosen;
    const QString spoken = m_defaultSpeaker->spokenVoice();
    // Empty until a first sentence has been handed to the system speaker.
    if (spoken.isEmpty()) return chosen;
    return fnd::Dict{{"id", spoken}, {"type", ""}};
}

void LCSpeakManager::setDicCurVoiceInfo(const fnd::Dict &voice)
{
    if (fnd::Value(voice) == fnd::Value(dicCurVoiceInfo())) return;
    // A deep copy, so later changes to the caller's dictionary do not reach the voice kept here.
    m_curVoice = voice.deepCopy();
    stop();
    m_services.defaults->set(kVoiceKey, fnd::Value(*m_curVoice));
    if (!m_text) return;
    restartCurrent();
    double t = now();
    // Audio already fetched, perhaps for the next sentence too, is in the old voice; emptying it
    // makes the web speaker fetch again. The ids start afresh from now, a thousandth apart as when
    // the text was cut.
    for (LCSpeakItem &item : m_text->items) {
        item.timeID = t;
        item.data.clear();
        t += 0.001;
    }
    speakNextItem();
}

void LCSpeakManager::setOffTime(qint64 seconds)
{
    m_offTime = seconds;
    if (seconds < 1) {
        closeAutoOffTimer();
        if (m_delegate) m_delegate->speakDelegateTimerUpdate(QString());
        return;
    }
    // Booked before the update, because a time of 1 is already up in that update, which must find
    // the tick to cancel it. A running timer keeps its beat and only gets the new time.
    if (!m_autoOffTimer) scheduleTick();
    autoOffTimerUpdate();
}

void LCSpeakManager::scheduleTick()
{
    // Every tick books the next a second later, as a repeating timer would.
    QPointer<LCSpeakManager> self(this);
    m_autoOffTimer = fnd::Clock::current().schedule(1.0, [self] {
        // The manager may be gone or the timer closed by the time the tick comes. The next tick is
        // booked before the update for the same reason as in setOffTime().
        if (!self || !self->m_autoOffTimer) return;
        self->scheduleTick();
        self->autoOffTimerUpdate();
    });
}

void LCSpeakManager::autoOffTimerUpdate()
{
    // Counts down before reporting: setOffTime(3) reports 2 at once and 1 at the first tick, and
    // the second tick ends it.
    const qint64 n = m_offTime;
    m_offTime = n - 1;
    if (n > 1) {
        if (m_delegate)
            m_delegate->speakDelegateTimerUpdate(
                LCCommonTool::sharedInstance().getLCFormatTimeStringV4(double(m_offTime)));
        return;
    }
    // Time is up: no further ticks, whatever the delegate does.
    closeAutoOffTimer();
    if (m_delegate) m_delegate->speakDelegateTimerStop();
}

void LCSpeakManager::closeAutoOffTimer()
{
    // Harmless when no tick is booked. Emptying the handle is what lets setOffTime() start a new
    // timer.
    if (m_autoOffTimer) fnd::Clock::current().cancel(*m_autoOffTimer);
    m_autoOffTimer.reset();
}

// ---- Voices and keys

fnd::Value LCSpeakManager::dicCustomKeyValue()
{
    // Worked out once per manager; the optional tells "not asked yet" from a nil answer.
    if (m_customKeyValue) return *m_customKeyValue;
    const fnd::Value configured = m_services.config(QStringLiteral("speaker_customKeyValue"));
    fnd::Value result;
    if (configured.type() == fnd::Value::Type::Dict && !configured.dict().isEmpty()) {
        fnd::Dict keys;
        const fnd::Dict source = configured.dict();
        for (const QString &key : source.keys()) {
            // Copied before the user's value is written in, so the configuration itself stays
            // unchanged. Without a user's value the configured entry stands.
            fnd::Dict info = source.value(key).dict().deepCopy();
            const QString value = m_services.keyValue(key);
            if (!value.isEmpty()) info.set(QStringLiteral("value"), fnd::Value(value));
            keys.set(key, fnd::Value(info));
        }
        result = keys;
    }
    m_customKeyValue = result;
    return result;
}

fnd::Array LCSpeakManager::arrVoiceInfoGroup()
{
    if (m_voiceGroups) return *m_voiceGroups;
    fnd::Array system;
    const QList<av::SystemVoice> voices = defaultSpeaker().engine()->voices();
    // System voices are listed in the reverse of the engine's order.
    for (auto it = voices.rbegin(); it != voices.rend(); ++it)
        system.append(
            fnd::Dict{{"type", ""}, {"id", it->id}, {"title", voiceTitle(it->language, it->name)}});
    fnd::Array groups{fnd::Dict{{"title", "系统提供"}, {"items", system}}};
    const fnd::Value web = m_services.config(QStringLiteral("speaker_voiceList"));
    // Entries that are not dictionaries are skipped; without a configured list the system group
    // stands alone.
    if (web.type() == fnd::Value::Type::Array)
        for (const fnd::Value &group : web.array())
            if (group.type() == fnd::Value::Type::Dict) groups.append(group);
    m_voiceGroups = groups;
    return groups;
}
