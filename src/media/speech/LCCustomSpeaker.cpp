/*
 * Speaks sentences by fetching the audio of each over the network and playing the bytes. speakItem
 * plays the audio an item already holds or requests it, then requests the next item's ahead of
 * time. A reply passes the gate on a worker thread, is handed to onReply on the main thread and is
 * stored in its item, where the time id decides whether it plays now or waits for its own
 * speakItem. The end of playback drops the audio and reports the item to the manager.
 */
#include "media/speech/LCCustomSpeaker.h"

#include "engine/network/LPNetWork2.h"
#include "engine/records/ScreenQuery.h"
#include "media/speech/LCSpeakManager.h"
#include "platform/av/media_backend.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/json.h"

namespace {

const QString kText = QStringLiteral("text");
const QString kSpeakItem = QStringLiteral("speakItem");
const QString kPreLoadItem = QStringLiteral("preLoadItem");
const QString kCustomKeyValue = QStringLiteral("customKeyValue");
const QString kSpeakItemTimeId = QStringLiteral("speakItemTimeId");
// The gate a request's reply reaches; the request holds it until the reply is delivered.
const QString kReplyGate = QStringLiteral("speakReplyGate");

// Null when the key is missing or holds another type of object; the gate then drops the reply.
LCSpeakItemPtr itemOf(const fnd::Dict &userInfo)
{
    return std::dynamic_pointer_cast<LCSpeakItem>(userInfo.value(kSpeakItem).object());
}

} // namespace

// What a reply reaches on the engine's worker: it uses only what it keeps of the services, and
// hands the reply to the speaker on the main thread, where a speaker that is gone has left
// nullptr behind (set and read there only).
class LCCustomSpeaker::ReplyGate final : public fnd::Object, public LPNetWorkDelegate
{
public:
    ReplyGate(LCCustomSpeaker *speaker, const SpeechServices &services)
        : speaker(speaker), m_net(services.net), m_networkUp(services.networkUp)
    {
    }
    QString typeName() const override { return QStringLiteral("LCCustomSpeakerReplyGate"); }

    void lpNetWorkDelegateQueryFinish(const fnd::Value &response, const fnd::Dict &config,
                                      const fnd::Dict &userInfo) override;

    LCCustomSpeaker *speaker;

private:
    // Borrowed, not owned: it has to outlive the requests under way.
    LPNetWork2 *m_net;
    std::function<bool()> m_networkUp;
};

void LCCustomSpeaker::ReplyGate::lpNetWorkDelegateQueryFinish(const fnd::Value &response,
                                                              const fnd::Dict & /*config*/,
                                                              const fnd::Dict &userInfo)
{
    const LCSpeakItemPtr item = itemOf(userInfo);
    if (!item) return;
    const double id = userInfo.value(kSpeakItemTimeId).toDouble();
    const bool prefetch = userInfo.contains(kPreLoadItem);
    QByteArray audio;
    QString error;
    // Failure is assumed; only bytes that are not an error reply clear it.
    bool failed = true;
    if (response.type() == fnd::Value::Type::Bytes) {
        // A short reply that parses as JSON is an error message and not sound, so its description
        // becomes the error. From kErrorReplyLimit bytes up the reply is taken as audio without
        // being parsed.
        const QByteArray bytes = response.bytes();
        const fnd::Value json =
            bytes.size() < kErrorReplyLimit ? fnd::json::parse(bytes) : fnd::Value();
        if (!json.isNothing()) {
            error = json.description();
        } else {
            audio = bytes;
            failed = false;
        }
    }
    if (failed && !prefetch && error.isEmpty()) {
        error = m_net->getErrorByUserInfo(userInfo);
        if (error.isEmpty())
            error = m_networkUp() ? QStringLiteral("未知错误") : QStringLiteral("无网络连接");
    }
    // Shared ownership keeps the gate alive until the main-thread block has run, even if the
    // speaker and the request are gone by then. The static cast holds because sendRequest puts
    // only m_gate under this key.
    std::shared_ptr<ReplyGate> self =
        std::static_pointer_cast<ReplyGate>(userInfo.value(kReplyGate).object());
    fnd::dispatch::main([self, item, id, audio, error, failed, prefetch] {
        if (self && self->speaker) self->speaker->onReply(item, id, audio, error, failed, prefetch);
    });
}

LCCustomSpeaker::LCCustomSpeaker(LCSpeakManager &manager, const SpeechServices &services)
    : m_manager(manager), m_services(services), m_gate(std::make_shared<ReplyGate>(this, services))
{
}

LCCustomSpeaker::~LCCustomSpeaker()
{
    // Replies still on their way share the gate and find null here, so they end without touching
    // the speaker.
    m_gate->speaker = nullptr;
    stop();
}

av::MediaBackend &LCCustomSpeaker::player()
{
    if (!m_player) {
        m_player = m_services.makePlayer();
        connect(m_player.get(), &av::MediaBackend::itemEnded, this, &LCCustomSpeaker::onPlayerDone);
        connect(m_player.get(), &av::MediaBackend::itemStatusChanged, this,
                [this](av::MediaBackend::ItemStatus status) {
                    // Audio the player cannot decode ends its sentence as played.
                    if (status == av::MediaBackend::ItemStatus::Failed) onPlayerDone();
                });
    }
    return *m_player;
}

void LCCustomSpeaker::speakItem(const LCSpeakItemPtr &item, const LCSpeakItemPtr &next,
                                const fnd::Value &voice, float /*rate: read when playing*/)
{
    // If the prefetch is still under way, the item is requested a second time. The first reply
    // with audio fills the item and plays; the other finds data there and is dropped by onReply.
    if (!item->data.isEmpty())
        playItem(item);
    else
        sendRequest(item, voice, false);
    cacheItem(next, voice);
}

void LCCustomSpeaker::cacheItem(const LCSpeakItemPtr &item, const fnd::Value &voice)
{
    if (item && item->data.isEmpty()) sendRequest(item, voice, true);
}

void LCCustomSpeaker::sendRequest(const LCSpeakItemPtr &item, const fnd::Value &voice,
                                  bool prefetch)
{
    fnd::Dict params{{kText, item->string()}};
    const fnd::Value keys = m_manager.dicCustomKeyValue();
    // A deep copy, so later changes to the manager's keys do not reach a request already sent.
    if (!keys.isNothing()) params.set(kCustomKeyValue, keys.deepCopy());
    // The reply returns this dictionary, so what the gate needs travels in it: the item, the time
    // id it had when asked for, and the gate itself, once as target and once as owner.
    fnd::Dict userInfo{{ScreenQuery::kParserParams, params},
                       {"callback_target", LPNetWorkDelegate::targetValue(m_gate.get())},
                       {kReplyGate, fnd::Value(fnd::ObjectPtr(m_gate))},
                       {"callback_inThread", true},
                       {kSpeakItem, fnd::Value(fnd::ObjectPtr(item))},
                       {kSpeakItemTimeId, item->timeID}};
    if (prefetch) {
        // The key's presence is the mark; the gate does not read the value.
        userInfo.set(kPreLoadItem, fnd::Value(QString()));
    } else {
        userInfo.set(QStringLiteral("tryCount"), fnd::Value(qint64(2)));
        // Used up by the first request for a sentence to be spoken; a prefetch leaves it set.
        if (m_showLoading) {
            userInfo.set(QStringLiteral("loadingViewTitle"), fnd::Value(QString()));
            m_showLoading = false;
        }
    }
    m_services.net->queryConfig(voice.dict().deepCopy(), userInfo);
}

void LCCustomSpeaker::onReply(const LCSpeakItemPtr &item, double id, const QByteArray &audio,
                              const QString &error, bool failed, bool prefetch)
{
    // An earlier sentence's, or a text's that was stopped (a stop sets the largest id).
    if (!item->data.isEmpty() || id < m_manager.lastItemTimeId()) return;
    if (failed) {
        // A failed prefetch says nothing: the sentence is fetched again when its turn comes.
        if (!prefetch) m_manager.onItemFinish(item, error);
        return;
    }
    item->data = audio;
    // With 12 as the last id, a reply for 11 was dropped above, 12 plays now, and 13 only keeps
    // its audio until speakItem is called for it.
    if (id == m_manager.lastItemTimeId()) playItem(item);
}

void LCCustomSpeaker::playItem(const LCSpeakItemPtr &item)
{
    // Ends an earlier sentence without reporting it as finished.
    stop();
    av::MediaBackend &p = player();
    // Refused audio counts as a finished sentence without an error. m_playing is still null here,
    // so a Failed status raised during this call is ignored and the item is not reported twice.
    if (!p.setSourceData(item->data)) {
        item->data.clear();
        m_manager.onItemFinish(item, QString());
        return;
    }
    m_playing = item;
    // Read from the manager now, so audio fetched earlier still plays at the present speed.
    p.setRate(playerRate(m_manager.rate()));
    p.play();
}

void LCCustomSpeaker::onPlayerDone()
{
    // Taken out first, so the item is finished once even if the player signals both a failure and
    // an end, or signals again when its source is cleared below.
    const LCSpeakItemPtr item = std::exchange(m_playing, nullptr);
    if (!item) return;
    item->data.clear();
    if (m_player) m_player->setSource(QUrl());
    // Comes last because the manager may start the next sentence from within this call, and the
    // clearing above would cut that one off.
    m_manager.onItemFinish(item, QString());
}

void LCCustomSpeaker::stop()
{
    if (!m_playing) return;
    // Reset before the source is cleared, so a signal from that finds nothing to finish. The item
    // keeps its audio, and speaking it again needs no request.
    m_playing.reset();
    if (m_player) m_player->setSource(QUrl());
}

void LCCustomSpeaker::pause()
{
    if (m_playing && m_player) m_player->pause();
}

void LCCustomSpeaker::pauseOrContinue()
{
    if (!m_playing || !m_player) return;
    if (isSpeaking())
        m_player->pause();
    else
        m_player->play();
}

bool LCCustomSpeaker::isSpeaking() const
{
    // Any state but Paused counts as speaking, waiting for data included. While a sentence's audio
    // is still being fetched nothing is playing, so this and isPaused are both false.
    return m_playing && m_player &&
           m_player->timeControl() != av::MediaBackend::TimeControl::Paused;
}

bool LCCustomSpeaker::isPaused() const
{
    return m_playing && m_player &&
           m_player->timeControl() == av::MediaBackend::TimeControl::Paused;
}
