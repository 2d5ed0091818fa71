// The audio reader on the real player through the loopback proxy, into a PulseAudio null
// sink, with a site that checks its header fields, and the desktop's "Next" over a private
// session bus. Skipped, saying why, only where no audio output can open.

#include "audio_fixture.h"

#include "platform/av/mpris_service.h"
#include "platform/av/qt_media_backend.h"
#include "platform/av/stream_proxy.h"
#include "platform/net/http_client.h"
#include "support/audio_output.h"
#include "support/event_loop.h"
#include "support/loopback_server.h"

#include <QProcess>
#include <QTemporaryDir>

using testsupport::waitUntil;

namespace {

const char kReferer[] = "https://listen.test/";

class AudioPlaybackTest : public AudioTest
{
protected:
    void SetUp() override
    {
        QString why;
        if (!testsupport::startAudioOutput(&why)) GTEST_SKIP() << why.toStdString();
        AudioTest::SetUp();
        wav = testsupport::makeWav(0.6).toStdString();
        longWav = testsupport::makeWav(20).toStdString();
        site.server().Get("/long.wav", [this](const httplib::Request &, httplib::Response &res) {
            res.set_content(longWav, "audio/wav");
        });
        site.server().Get(R"(/t/(\d)\.wav)",
                          [this](const httplib::Request &req, httplib::Response &res) {
                              if (req.get_header_value("Referer") != kReferer) {
                                  res.status = 403;
                                  return;
                              }
                              res.set_content(wav, "audio/wav");
                          });
        ASSERT_TRUE(site.start());
        proxy = std::make_unique<av::StreamProxy>(*client, m_cache.filePath("lcaudio"));
        ASSERT_TRUE(proxy->start());
        PlaybackServices audio = PlaybackServices::current();
        audio.makeBackend = [] {
            auto backend = std::make_unique<av::QtMediaBackend>();
            backend->setVolume(0.1f);
            return backend;
        };
        audio.streamUrl = [this](const QUrl &source, const net::Headers &headers,
                                 const QString &partition, bool cache) {
            opened.push_back({source, headers, partition, cache});
            return proxy->proxiedUrl(source, headers, partition, cache);
        };
        audio.streamUnreachable = [this](const QUrl &played) { return proxy->unreachable(played); };
        PlaybackServices::install(audio);
    }
    void TearDown() override
    {
        if (proxy) {
            delete reader.data();
            proxy.reset();
        }
        AudioTest::TearDown();
    }

    // The reply of a source for track n of the site, with its header fields.
    QString reply(int n, const char *path = "t")
    {
        return QStringLiteral(R"({"url":"%1","httpHeaders":{"Referer":"%2"}})")
            .arg(site.url(QStringLiteral("/%1/%2.wav").arg(QLatin1String(path)).arg(n)),
                 QLatin1String(kReferer));
    }
    // Waits for the query of track n and answers it.
    void answerWhenAsked(qint64 n, const QString &address)
    {
        ASSERT_TRUE(waitUntil([&] {
            const auto asked = trackQueries();
            return !asked.empty() && asked.back() == n && con()->lastCpIndex() == n;
        }));
        answer(n, address);
    }
    bool waitForState(int state)
    {
        return waitUntil([&] { return player()->customState() == state; }, 20000);
    }
    int siteHits()
    {
        int hits = 0;
        for (int n = 0; n < 3; ++n)
            hits += site.hits(QStringLiteral("/t/%1.wav").arg(n).toStdString());
        return hits;
    }
    // Plays the book from its first track to its end, answering each query.
    void playThrough(int tracks)
    {
        for (int n = 0; n < tracks; ++n) {
            SCOPED_TRACE(n);
            answerWhenAsked(n, reply(n));
            ASSERT_TRUE(waitUntil(
                [&] {
                    return con()->lastCpIndex() > n ||
                           player()->customState() == LCAudioPlayer::Idle ||
                           player()->customState() == LCAudioPlayer::Failed;
                },
                20000));
            ASSERT_NE(player()->customState(), LCAudioPlayer::Failed);
        }
    }

    // Sends a command of the desktop's player panel to the app's player over the bus.
    void sendFromPanel(const QString &method)
    {
        QProcess send;
        send.start(QStringLiteral("dbus-send"),
                   {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                    QStringLiteral("--dest=org.mpris.MediaPlayer2.quorvel_audio_test"),
                    QStringLiteral("/org/mpris/MediaPlayer2"),
                    QStringLiteral("org.mpris.MediaPlayer2.Player.") + method});
        ASSERT_TRUE(waitUntil([&] { return send.state() == QProcess::NotRunning; }, 20000));
        ASSERT_EQ(send.exitCode(), 0) << send.readAllStandardError().toStdString();
    }
    // The desktop's player panel drives the reader's player (it outlives the reader).
    void registerPanel()
    {
        panel = std::make_unique<av::MprisService>(QStringLiteral("quorvel_audio_test"),
                                                   QStringLiteral("Quorvel"));
        ASSERT_TRUE(panel->registerOnBus());
        PlaybackServices audio = PlaybackServices::current();
        audio.nowPlaying = panel.get();
        PlaybackServices::install(audio);
        QObject::connect(panel.get(), &av::MprisService::command,
                         [this](int command) { con()->controlPlayer(command); });
    }

    std::string wav;
    // A track long enough to seek into.
    std::string longWav;
    testsupport::LoopbackServer site;
    QTemporaryDir m_cache;
    net::CookieJar jar;
    std::unique_ptr<net::HttpClient> client = std::make_unique<net::HttpClient>(jar);
    std::unique_ptr<av::StreamProxy> proxy;
    std::unique_ptr<av::MprisService> panel;
};

TEST_F(AudioPlaybackTest, ThreeTracksPlayInOrderAndASecondPlayComesFromTheCache)
{
    openAudio(3);
    playThrough(3);
    EXPECT_EQ(player()->customState(), LCAudioPlayer::Idle);
    EXPECT_EQ(trackQueries(), (std::vector<qint64>{0, 1, 2}));
    const int hits = siteHits();
    EXPECT_GE(hits, 3);
    for (int n = 0; n < 3; ++n)
        EXPECT_GT(site.hits(QStringLiteral("/t/%1.wav").arg(n).toStdString()), 0) << n;

    con()->gotoRecord(fnd::Dict{{"cpIndex", 0}});
    playThrough(3);
    EXPECT_EQ(siteHits(), hits);
}

TEST_F(AudioPlaybackTest, AStaleReplyAfterASkipIsDroppedAndTheDesktopsNextSkips)
{
    av::MprisService mpris(QStringLiteral("quorvel_audio_test"), QStringLiteral("Quorvel"));
    ASSERT_TRUE(mpris.registerOnBus());
    PlaybackServices audio = PlaybackServices::current();
    audio.nowPlaying = &mpris;
    PlaybackServices::install(audio);
    QObject::connect(&mpris, &av::MprisService::command,
                     [this](int command) { con()->controlPlayer(command); });

    openAudio(3);
    con()->controlPlayer(104);
    answer(0, reply(0));
    EXPECT_TRUE(opened.empty());
    answer(1, reply(1));
    ASSERT_TRUE(waitForState(LCAudioPlayer::Playing));
    EXPECT_EQ(site.hits("/t/0.wav"), 0);
    EXPECT_EQ(mpris.metadata().value(QStringLiteral("xesam:title")).toString(),
              QStringLiteral("第2章"));

    QProcess send;
    send.start(QStringLiteral("dbus-send"),
               {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                QStringLiteral("--dest=org.mpris.MediaPlayer2.quorvel_audio_test"),
                QStringLiteral("/org/mpris/MediaPlayer2"),
                QStringLiteral("org.mpris.MediaPlayer2.Player.Next")});
    ASSERT_TRUE(waitUntil([&] { return send.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(send.exitCode(), 0) << send.readAllStandardError().toStdString();
    EXPECT_EQ(trackQueries().back(), 2);
    EXPECT_EQ(con()->lastCpIndex(), 2);
    delete reader.data();
    PlaybackServices::install(PlaybackServices());
}

// The site is down: the first track fails and so do the two skipped to. The player comes back
// to the first, failed; the panel's Pause leaves it so, its Play asks for it again once the
// site is back, and it plays from the place the book was opened at.
TEST_F(AudioPlaybackTest, WhenTheSkipsFailTooTheTrackAskedForStandsAndPlayRetriesIt)
{
    ASSERT_NO_FATAL_FAILURE(registerPanel());
    openAudio(5, fnd::Dict{{"cpIndex", 0}, {"progress", 0.5}});
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        answerWhenAsked(n, reply(n, "missing"));
        ASSERT_TRUE(waitForState(LCAudioPlayer::Failed));
        EXPECT_TRUE(huds().contains(QStringLiteral("播放失败|《第%1章》").arg(n + 1)));
        advance(1.0);
    }
    EXPECT_EQ(trackQueries(), (std::vector<qint64>{0, 1, 2}));
    EXPECT_EQ(player()->customState(), LCAudioPlayer::Failed);
    EXPECT_EQ(con()->lastCpIndex(), 0);
    EXPECT_EQ(reader->playerVC()->lbCpTitle()->text(), QStringLiteral("第1章"));
    EXPECT_FALSE(reader->playerVC()->lbFailed()->hidden());

    ASSERT_NO_FATAL_FAILURE(sendFromPanel(QStringLiteral("Pause")));
    testsupport::drainEvents();
    EXPECT_EQ(trackQueries().size(), 3u);
    EXPECT_EQ(player()->customState(), LCAudioPlayer::Failed);

    ASSERT_NO_FATAL_FAILURE(sendFromPanel(QStringLiteral("Play")));
    answerWhenAsked(0,
                    QStringLiteral(R"({"url":"%1"})").arg(site.url(QStringLiteral("/long.wav"))));
    ASSERT_TRUE(waitUntil(
        [&] {
            return player()->customState() == LCAudioPlayer::Failed ||
                   (player()->isPlaying() && player()->currentSeconds() > 9);
        },
        20000));
    EXPECT_EQ(player()->customState(), LCAudioPlayer::Playing);
    EXPECT_LT(player()->currentSeconds(), 15);
}

// A track played for the first time streams in: the player may play before the track's length
// is known. The place the book was opened at is sought once it is.
TEST_F(AudioPlaybackTest, TheSavedPlaceIsSoughtOnceTheStreamsLengthIsKnown)
{
    openAudio(3, fnd::Dict{{"cpIndex", 1}, {"progress", 0.5}});
    answerWhenAsked(1,
                    QStringLiteral(R"({"url":"%1"})").arg(site.url(QStringLiteral("/long.wav"))));
    ASSERT_TRUE(waitUntil(
        [&] {
            return player()->customState() == LCAudioPlayer::Failed ||
                   (player()->isPlaying() && player()->durationSeconds() > 0);
        },
        20000));
    ASSERT_TRUE(player()->isPlaying());
    ASSERT_TRUE(
        waitUntil([&] { return player()->isPlaying() && player()->currentSeconds() > 1; }, 20000));
    EXPECT_GT(player()->currentSeconds(), 9) << "played from the start";
    EXPECT_EQ(book.value("_lRecord")["cpIndex"].toInt(), 1);
    EXPECT_NEAR(book.value("_lRecord")["progress"].toDouble(), 0.5, 0.05);
}

// The book played to its end: the last track stands at its end ("00:20" and "00:00"), gone from
// the player. Its length is still known: the handle dragged to half shows half of it under it,
// before anything plays, and let go, play goes on from there.
TEST_F(AudioPlaybackTest, AfterTheBooksEndTheTimesFollowTheHandleAndPlayGoesFromIt)
{
    const QString longTrack =
        QStringLiteral(R"({"url":"%1"})").arg(site.url(QStringLiteral("/long.wav")));
    openAudio(3, fnd::Dict{{"cpIndex", 2}, {"progress", 0.9}});
    answerWhenAsked(2, longTrack);
    ASSERT_TRUE(waitUntil(
        [&] {
            const int state = player()->customState();
            return state == LCAudioPlayer::Idle || state == LCAudioPlayer::Failed;
        },
        30000));
    ASSERT_EQ(player()->customState(), LCAudioPlayer::Idle);
    AudioReadPlayerVC *screen = reader->playerVC();
    ASSERT_EQ(screen->lbBeginTime()->text(), QStringLiteral("00:20"));
    ASSERT_EQ(screen->lbEndTime()->text(), QStringLiteral("00:00"));

    screen->timeSlider()->setValue(0.5f);
    screen->sliderValueChanged();
    EXPECT_EQ(screen->lbBeginTime()->text(), QStringLiteral("00:10"));
    EXPECT_EQ(screen->lbEndTime()->text(), QStringLiteral("-00:10"));
    screen->sliderTouchEnd();
    advance(0.2);
    EXPECT_EQ(screen->lbBeginTime()->text(), QStringLiteral("00:10"));
    EXPECT_FLOAT_EQ(screen->timeSlider()->value(), 0.5f);

    screen->onControlBtnEvent(screen->playButton());
    answerWhenAsked(2, longTrack);
    ASSERT_TRUE(waitUntil(
        [&] {
            return player()->customState() == LCAudioPlayer::Failed ||
                   (player()->isPlaying() && player()->currentSeconds() > 10.2);
        },
        20000));
    EXPECT_EQ(player()->customState(), LCAudioPlayer::Playing);
    EXPECT_LT(player()->currentSeconds(), 15) << "played from the start, not the handle";
}

} // namespace

// Nothing listens where the site was: a skip cannot help and would only move the place. Whether
// the track's address (known from an earlier session) cannot be streamed through the proxy, or
// the address itself cannot be fetched, the player stands failed on the track asked for at once,
// with one message naming it, and asks for no other track.
TEST_F(AudioPlaybackTest, WhenTheSiteCannotBeReachedThePlayerStandsOnTheTrackAskedFor)
{
    testsupport::LoopbackServer gone;
    ASSERT_TRUE(gone.start());
    const QString address = gone.url(QStringLiteral("/t/1.wav"));
    gone.stop();
    openAudio(3, fnd::Dict{{"cpIndex", 1}});
    answerWhenAsked(1, QStringLiteral(R"({"url":"%1"})").arg(address));
    ASSERT_TRUE(waitForState(LCAudioPlayer::Failed));
    EXPECT_EQ(huds(), QStringList{QStringLiteral("播放失败|《第2章》")});
    advance(1.0);
    testsupport::drainEvents();
    EXPECT_EQ(trackQueries(), (std::vector<qint64>{1}));
    EXPECT_EQ(con()->lastCpIndex(), 1);
    EXPECT_EQ(player()->customState(), LCAudioPlayer::Failed);

    // Play asks again; now the address cannot be fetched either.
    con()->controlPlayer(av::MprisService::Play);
    ASSERT_EQ(trackQueries(), (std::vector<qint64>{1, 1}));
    chapters.replyTo(chapters.sent.back(), fnd::Value(), QStringLiteral("s1"),
                     QStringLiteral("未能连接到服务器。"), fnd::Dict{{"netUnreachable", true}});
    ASSERT_EQ(player()->customState(), LCAudioPlayer::Failed);
    advance(1.0);
    testsupport::drainEvents();
    EXPECT_EQ(trackQueries(), (std::vector<qint64>{1, 1}));
    EXPECT_EQ(con()->lastCpIndex(), 1);
    EXPECT_EQ(player()->customState(), LCAudioPlayer::Failed);
}
