#pragma once
// The audio reader in the readers' fixture: catalogue and track-address queries are
// answered by the test, the player runs on fake backends (one a player, the test walks it),
// and the stream addresses the player would open are noted instead of being proxied.

#include "reader/containers/container_fixture.h"

#include "media/audio/AudioPlayerMiniBar.h"
#include "media/audio/AudioReadPlayListVC.h"
#include "media/audio/AudioReadPlayerCon.h"
#include "media/audio/AudioReadPlayerVC.h"
#include "media/audio/AudioReadVC.h"
#include "media/audio/AudioScreens.h"
#include "media/playback/PlaybackServices.h"
#include "support/fake_media_backend.h"
#include "ui/bases/AppHost.h"

// The app shell as the audio screens see it: it holds the active audio reader.
class FakeAudioHost : public ui::AppHost
{
public:
    void openReader(fnd::Dict, const QString &, const fnd::Value &) override {}
    fnd::Value activeAudioBook() const override
    {
        return active ? fnd::Value(active->dicFatBook()) : fnd::Value();
    }
    kit::ViewController *activeAudioReader() const override { return active; }
    void clearActiveAudioReader() override
    {
        AudioPlayerMiniBar::show(false);
        ++clears;
        active = nullptr;
    }
    void showAudioMiniBar(bool show) override { AudioPlayerMiniBar::show(show); }
    void startAutoBackups() override {}

    QPointer<AudioReadVC> active;
    int clears = 0;
};

struct StreamOpen
{
    QUrl source;
    net::Headers headers;
    QString partition;
    bool useCache = true;
};

class AudioTest : public ContainerTest
{
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        registerAudioScreens();
        services->defaults->remove(AudioReadPlayerCon::kPlayModeKey);
        PlaybackServices audio;
        audio.makeBackend = [this] {
            std::unique_ptr<testsupport::FakeMediaBackend> backend = newBackend();
            backends.push_back(backend.get());
            return backend;
        };
        audio.streamUrl = [this](const QUrl &source, const net::Headers &headers,
                                 const QString &partition, bool cache) {
            opened.push_back({source, headers, partition, cache});
            return QUrl(QStringLiteral("http://127.0.0.1:9/stream/%1").arg(opened.size()));
        };
        audio.defaultHeaders = [] {
            return fnd::Value(fnd::Dict{{"User-Agent", QStringLiteral("Quorvel-Test")}});
        };
        PlaybackServices::install(audio);
        ui::UiServices installed = ui::UiServices::current();
        installed.host = &host;
        ui::UiServices::install(installed);
    }
    void TearDown() override
    {
        delete reader.data();
        ContainerTest::TearDown();
        PlaybackServices::install({});
    }

    // An audio reader on a catalogue of n tracks, opened at the record.
    AudioReadVC *openAudio(int tracks, const fnd::Value &record = fnd::Dict{{"cpIndex", 0}},
                           const QString &cover = {})
    {
        return openAudio(catalogue(tracks), record, cover);
    }
    AudioReadVC *openAudio(const fnd::Dict &catalogueReply, const fnd::Value &record,
                           const QString &cover = {})
    {
        reader = AudioReadVC::create();
        book = shelvedBook(QStringLiteral("有声书"));
        book.set("cover", cover);
        reader->setDicFatBook(book);
        reader->setSourceType(QStringLiteral("audio"));
        host.active = reader;
        push(reader);
        reader->tryOpenRecord(record, QString());
        catalog.reply(catalogueReply);
        QCoreApplication::processEvents();
        return reader;
    }
    AudioReadPlayerCon *con() { return reader->playerCon(); }
    LCAudioPlayer *player() { return con()->player(); }
    testsupport::FakeMediaBackend *backend() { return backends.back(); }
    // Answers the latest address query of track cp.
    void answer(qint64 cp, const fnd::Value &reply)
    {
        for (auto it = chapters.sent.rbegin(); it != chapters.sent.rend(); ++it)
            if (it->cp == cp && it->target) return chapters.replyTo(*it, reply);
        ADD_FAILURE() << "track " << cp << " was not asked for";
    }
    // The queries the controller waits on (not the prefetches), by track.
    std::vector<qint64> trackQueries() const
    {
        std::vector<qint64> out;
        for (const auto &sent : chapters.sent)
            if (sent.target) out.push_back(sent.cp);
        return out;
    }
    std::vector<qint64> prefetches() const
    {
        std::vector<qint64> out;
        for (const auto &sent : chapters.sent)
            if (!sent.target) out.push_back(sent.cp);
        return out;
    }
    // Track cp answered and playing, of the given length.
    void playTrack(qint64 cp, double duration = 100)
    {
        answer(cp, QStringLiteral("http://audio.test/%1.mp3").arg(cp));
        backend()->becomeReady(duration);
    }
    QStringList huds()
    {
        QStringList texts;
        for (QWidget *child : window->findChildren<QWidget *>())
            if (auto *hud = dynamic_cast<kit::Hud *>(child); hud && hud->isShowing())
                texts << hud->labelText() + QLatin1Char('|') + hud->detailsText();
        return texts;
    }

    // The players' backends: fakes the test walks step by step, unless it gives others.
    std::function<std::unique_ptr<testsupport::FakeMediaBackend>()> newBackend = [] {
        return std::make_unique<testsupport::FakeMediaBackend>();
    };
    FakeAudioHost host;
    QPointer<AudioReadVC> reader;
    fnd::Dict book;
    std::vector<testsupport::FakeMediaBackend *> backends;
    std::vector<StreamOpen> opened;
};
