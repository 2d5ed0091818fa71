// The player controller over a fake backend: what a source's reply plays, the request that
// a reply belongs to, failures, commands by play mode, the saved progress, the reading
// record and the sleep timer.

#include "audio_fixture.h"

namespace {

// A track whose time runs with the test's clock at the rate it plays at, and which ends by
// itself when its time is up.
class RunningBackend final : public testsupport::FakeMediaBackend
{
public:
    RunningBackend()
    {
        // Connected before the player's own handlers: the time is settled first.
        connect(this, &av::MediaBackend::timeControlChanged, this,
                [this](TimeControl control) { restart(control == TimeControl::Playing); });
    }
    ~RunningBackend() override { disarm(); }

    double currentSeconds() const override
    {
        if (!hasItem()) return 0;
        return std::min(duration, current + (m_running ? rate() * (now() - m_since) : 0.0));
    }
    void setRate(double r) override
    {
        current = currentSeconds();
        m_since = now();
        FakeMediaBackend::setRate(r);
        arm();
    }
    void setSource(const QUrl &url) override
    {
        m_running = false;
        disarm();
        FakeMediaBackend::setSource(url);
    }

private:
    static double now() { return fnd::Clock::current().now(); }
    void restart(bool running)
    {
        current = currentSeconds();
        m_since = now();
        m_running = running;
        arm();
    }
    void arm()
    {
        disarm();
        if (!m_running || !(duration > current)) return;
        m_end = fnd::Clock::current().schedule((duration - current) / rate(), [this] {
            m_end = 0;
            current = duration;
            m_running = false;
            reachEnd();
        });
    }
    void disarm()
    {
        if (m_end) fnd::Clock::current().cancel(std::exchange(m_end, 0));
    }

    bool m_running = false;
    double m_since = 0;
    quint64 m_end = 0;
};

using AudioControllerTest = AudioTest;

TEST_F(AudioControllerTest, EveryReplyFormPlaysTheRightAddressWithItsHeadersAndCacheRule)
{
    struct Case
    {
        const char *name;
        qint64 track; // 1: its catalogue entry has an address that plays; 2: one that does not
        fnd::Value reply;
        QString source; // empty: the track fails
        QString userAgent;
        bool useCache;
    };
    const QString json = QStringLiteral(
        R"({"url":"  http://cdn.test/a%26b.mp3?x=1\n","forbidCache":true,"httpHeaders":{"Referer":"https://r.test/","User-Agent":"Src"}})");
    const QString catalogued = QStringLiteral("http://catalogue.test/2.mp3");
    const std::vector<Case> cases{
        {"json trimmed, no cache, own headers", 1, json, "http://cdn.test/a%26b.mp3?x=1", "Src",
         false},
        {"a bare address", 1, QStringLiteral("https://cdn.test/b c.mp3"),
         "https://cdn.test/b%20c.mp3", "Quorvel-Test", true},
        {"empty reply: the catalogue's url", 1, QStringLiteral(""), catalogued, "Quorvel-Test",
         true},
        {"blank reply: the catalogue's url", 1, QStringLiteral(" \n"), catalogued, "Quorvel-Test",
         true},
        {"json without url: the catalogue's url", 1, QStringLiteral(R"({"forbidCache":false})"),
         catalogued, "Quorvel-Test", true},
        {"a failed query: the catalogue's url", 1, fnd::Value(), catalogued, "Quorvel-Test", true},
        {"a number among the headers: the defaults", 1,
         QStringLiteral(R"({"url":"http://cdn.test/c.mp3","httpHeaders":{"Referer":1}})"),
         "http://cdn.test/c.mp3", "Quorvel-Test", true},
        {"not http", 1, QStringLiteral("file:///etc/passwd"), "", "", true},
        {"empty reply, no catalogue address that plays", 2, QStringLiteral(""), "", "", true},
        {"a failed query, no catalogue address that plays", 2, fnd::Value(), "", "", true},
    };
    fnd::Array list;
    for (const QString &url :
         {QStringLiteral("http://catalogue.test/1.mp3"), catalogued, QStringLiteral("/c/3")})
        list.append(
            fnd::Dict{{"title", QStringLiteral("第%1集").arg(list.size() + 1)}, {"url", url}});
    openAudio(fnd::Dict{{"list", list}}, fnd::Dict{{"cpIndex", 0}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        con()->gotoRecord(fnd::Dict{{"cpIndex", c.track}});
        answer(c.track, c.reply);
        if (c.source.isEmpty()) {
            EXPECT_TRUE(opened.empty());
            EXPECT_EQ(player()->customState(), LCAudioPlayer::Failed);
        } else {
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened[0].source.toString(QUrl::FullyEncoded), c.source);
            EXPECT_EQ(opened[0].headers.value("User-Agent"), c.userAgent);
            EXPECT_EQ(opened[0].useCache, c.useCache);
            EXPECT_EQ(opened[0].partition, QStringLiteral("s1")) << "the answering source's";
            EXPECT_EQ(backend()->source(), QUrl(QStringLiteral("http://127.0.0.1:9/stream/1")));
            EXPECT_EQ(player()->customState(), LCAudioPlayer::Waiting);
        }
        player()->stop();
    }
}

TEST_F(AudioControllerTest, AReplyToAnEarlierRequestIsDroppedAfterASkip)
{
    openAudio(4);
    ASSERT_EQ(trackQueries(), (std::vector<qint64>{0}));
    con()->controlPlayer(104);
    ASSERT_EQ(trackQueries(), (std::vector<qint64>{0, 1}));
    EXPECT_EQ(player()->customState(), LCAudioPlayer::Loading);
    // Track 0's address arrives late: nothing plays it.
    answer(0, QStringLiteral("http://audio.test/0.mp3"));
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(con()->lastCpIndex(), 1);
    answer(1, QStringLiteral("http://audio.test/1.mp3"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].source.path(), QStringLiteral("/1.mp3"));
    // The next track's address is fetched ahead, without a target.
    EXPECT_EQ(prefetches(), (std::vector<qint64>{2}));
}

TEST_F(AudioControllerTest, WithoutASourceTheCatalogueAddressPlaysUnlessTheUserSkippedMeanwhile)
{
    chapters.refusal = QStringLiteral("no source");
    reader = AudioReadVC::create();
    book = shelvedBook(QStringLiteral("有声书"));
    reader->setDicFatBook(book);
    host.active = reader;
    push(reader);
    reader->tryOpenRecord(fnd::Dict{{"cpIndex", 0}}, QString());
    fnd::Array list;
    for (int i = 0; i < 3; ++i)
        list.append(fnd::Dict{{"title", QStringLiteral("第%1集").arg(i + 1)},
                              {"url", QStringLiteral("http://audio.test/%1.mp3").arg(i)}});
    catalog.reply(fnd::Dict{{"list", list}});
    // Skipped before the 0.1 s are up: track 0's address is stale.
    con()->controlPlayer(104);
    advance(0.1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].source.path(), QStringLiteral("/1.mp3"));
}

// A skip is for one broken track. When the tracks skipped to fail too (the site is down), or
// nothing comes after them, the player stands failed on the track asked for, with its title:
// play asks for that one again, at the place it was opened at, and no track that never played
// became the record.
TEST_F(AudioControllerTest, TwoFailuresSkipForwardAndWhenTheSkipsFailTooTheTrackAskedForStands)
{
    struct Case
    {
        int tracks;
        double progress; // of the record the track asked for (track 1) is opened at
        std::vector<qint64> failing;
    };
    const Case cases[] = {{5, 0.3, {1, 2, 3}}, {3, 0, {1, 2}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tracks);
        openAudio(c.tracks, fnd::Dict{{"cpIndex", 1}, {"progress", c.progress}});
        AudioReadPlayerVC *screen = reader->playerVC();
        for (const qint64 track : c.failing) {
            SCOPED_TRACE(track);
            ASSERT_EQ(trackQueries().back(), track);
            answer(track, QStringLiteral("http://audio.test/%1.mp3").arg(track));
            // The stream's head gave its length before it broke off: the failed item knows it.
            backend()->learnLength(100);
            backend()->failItem();
            EXPECT_EQ(player()->customState(), LCAudioPlayer::Failed);
            EXPECT_TRUE(huds().contains(QStringLiteral("播放失败|《第%1章》").arg(track + 1)))
                << huds().join(u',').toStdString();
            const bool last = track == c.failing.back();
            EXPECT_EQ(reader->view()->userInteractionEnabled(), last);
            if (!last) {
                EXPECT_EQ(screen->lbCpTitle()->text(), QStringLiteral("第%1章").arg(track + 1));
            }
            advance(1.0);
        }
        EXPECT_EQ(trackQueries(), c.failing);
        EXPECT_EQ(player()->customState(), LCAudioPlayer::Failed);
        EXPECT_EQ(con()->lastCpIndex(), 1);
        EXPECT_EQ(screen->lbCpTitle()->text(), QStringLiteral("第2章"));
        EXPECT_FALSE(screen->lbFailed()->hidden());
        const fnd::Value record = reader->getReadRecord();
        if (c.progress > 0) {
            EXPECT_EQ(record["cpIndex"].toInt(), 1);
            EXPECT_DOUBLE_EQ(record["progress"].toDouble(), c.progress);
        } else {
            EXPECT_TRUE(record.isNothing());
        }
        // Play asks for the track asked for again; it plays from its place, and failures count
        // from zero.
        con()->controlPlayer(100);
        EXPECT_EQ(trackQueries().back(), 1);
        playTrack(1);
        EXPECT_EQ(backend()->seeks,
                  c.progress > 0 ? QList<double>{c.progress * 100} : QList<double>{});
        EXPECT_EQ(con()->failCount(), 0);
        pop();
        delete reader.data();
        chapters.sent.clear();
    }
}

TEST_F(AudioControllerTest, AFailedTrackWithNothingAfterItStaysOnTheScreenAsFailed)
{
    struct Case
    {
        int mode;
        qint64 failing;
        qint64 next; // -1: nothing comes after it
    };
    const Case cases[] = {{0, 2, -1}, {0, 1, 2}, {1, 0, -1}, {2, 2, 0}};
    openAudio(3);
    AudioReadPlayerVC *screen = reader->playerVC();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " failing " << c.failing);
        services->defaults->set(AudioReadPlayerCon::kPlayModeKey, c.mode);
        con()->gotoRecord(fnd::Dict{{"cpIndex", c.failing}});
        answer(c.failing, QStringLiteral("http://audio.test/%1.mp3").arg(c.failing));
        backend()->failItem();
        const QString title = QStringLiteral("第%1章").arg(c.failing + 1);
        EXPECT_EQ(screen->lbCpTitle()->text(), title);
        EXPECT_FALSE(screen->lbFailed()->hidden());
        const size_t before = trackQueries().size();
        advance(1.0);
        if (c.next < 0) {
            EXPECT_EQ(trackQueries().size(), before);
            EXPECT_EQ(player()->customState(), LCAudioPlayer::Failed);
            EXPECT_EQ(screen->lbCpTitle()->text(), title);
            EXPECT_FALSE(screen->lbFailed()->hidden());
            EXPECT_TRUE(reader->view()->userInteractionEnabled());
        } else {
            ASSERT_EQ(trackQueries().size(), before + 1);
            EXPECT_EQ(trackQueries().back(), c.next);
            EXPECT_EQ(screen->lbCpTitle()->text(), QStringLiteral("第%1章").arg(c.next + 1));
            EXPECT_TRUE(screen->lbFailed()->hidden());
        }
        playTrack(con()->lastCpIndex());
        EXPECT_TRUE(screen->lbFailed()->hidden());
    }
}

// Play on a failed track, from the screen's button, the mini bar or the desktop's media keys
// (play and toggle), asks for it again as picking it in the list does; the track then plays.
// Its item is still in the player, which plays nothing from it.
TEST_F(AudioControllerTest, PlayOnAFailedTrackAsksForItAgainAsPickingItDoes)
{
    openAudio(3);
    AudioReadPlayerVC *screen = reader->playerVC();
    const auto failLastTrack = [&] {
        player()->stop();
        con()->gotoRecord(fnd::Dict{{"cpIndex", 2}});
        answer(2, QStringLiteral("http://audio.test/2.mp3"));
        backend()->failItem();
        ASSERT_EQ(player()->customState(), LCAudioPlayer::Failed);
        ASSERT_TRUE(player()->hasItem());
    };
    // The road of picking it, to hold the others to.
    ASSERT_NO_FATAL_FAILURE(failLastTrack());
    size_t before = trackQueries().size();
    reader->showPlayList();
    reader->playListVC()->tableViewDidSelectRowAtIndexPath(nullptr, {0, 2});
    reader->closePlayList();
    const auto queriesSince = [&](size_t from) {
        const std::vector<qint64> all = trackQueries();
        return std::vector<qint64>(all.begin() + qsizetype(from), all.end());
    };
    const std::vector<qint64> picked = queriesSince(before);
    const int pickedState = player()->customState();
    ASSERT_EQ(picked, (std::vector<qint64>{2}));
    ASSERT_EQ(pickedState, LCAudioPlayer::Loading);
    playTrack(2);

    const std::pair<const char *, std::function<void()>> presses[] = {
        {"the play button", [&] { screen->onControlBtnEvent(screen->playButton()); }},
        {"the mini bar", [&] { AudioPlayerMiniBar::sharedInstance().onPlayBtnEvent(); }},
        {"play", [&] { con()->controlPlayer(100); }},
        {"toggle", [&] { con()->controlPlayer(103); }},
    };
    for (const auto &[name, press] : presses) {
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(failLastTrack());
        before = trackQueries().size();
        const size_t opens = opened.size();
        press();
        EXPECT_EQ(queriesSince(before), picked);
        EXPECT_EQ(player()->customState(), pickedState);
        EXPECT_EQ(screen->lbCpTitle()->text(), QStringLiteral("第3章"));
        EXPECT_TRUE(screen->lbFailed()->hidden());
        playTrack(2);
        EXPECT_EQ(opened.size(), opens + 1);
        EXPECT_EQ(player()->customState(), LCAudioPlayer::Playing);
    }
}

// Pause (the media key, the desktop's panel) starts nothing: a failed track stays failed, a
// paused one paused, a stopped one stopped, and a track whose address is on its way does not
// start when it comes; what plays or buffers pauses.
TEST_F(AudioControllerTest, PauseStartsNothing)
{
    struct Case
    {
        const char *name;
        std::function<void()> reach;
        int after;
        bool addressPending = false;
    };
    const Case cases[] = {
        {"failed",
         [&] {
             answer(0, QStringLiteral("http://audio.test/0.mp3"));
             backend()->failItem();
         },
         LCAudioPlayer::Failed},
        {"paused",
         [&] {
             playTrack(0);
             player()->pause();
         },
         LCAudioPlayer::Paused},
        {"stopped",
         [&] {
             playTrack(0);
             player()->stop();
         },
         LCAudioPlayer::Idle},
        {"its address on its way", [] {}, LCAudioPlayer::Idle, true},
        {"buffering", [&] { answer(0, QStringLiteral("http://audio.test/0.mp3")); },
         LCAudioPlayer::Paused},
        {"playing", [&] { playTrack(0); }, LCAudioPlayer::Paused},
    };
    openAudio(3);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        player()->stop();
        con()->gotoRecord(fnd::Dict{{"cpIndex", 0}});
        c.reach();
        const size_t queries = trackQueries().size(), opens = opened.size();
        const int plays = backend()->plays;
        con()->controlPlayer(101);
        EXPECT_EQ(player()->customState(), c.after);
        EXPECT_EQ(trackQueries().size(), queries);
        EXPECT_EQ(backend()->plays, plays);
        if (c.addressPending) {
            answer(0, QStringLiteral("http://audio.test/0.mp3"));
            EXPECT_EQ(opened.size(), opens) << "the address that came after the pause played";
            EXPECT_EQ(player()->customState(), c.after);
        }
    }
}

TEST_F(AudioControllerTest, CommandsMoveByThePlayModeAndAFinishedTrackGoesOn)
{
    struct Case
    {
        int mode;
        qint64 from;
        int command;
        qint64 to; // -1: playback stops
    };
    const std::vector<Case> cases{
        {0, 2, 104, -1}, {0, 1, 104, 2}, {0, 0, 105, -1}, {1, 1, 104, 0},  {1, 0, 104, -1},
        {1, 2, 105, -1}, {2, 2, 104, 0}, {2, 0, 105, 0},  {7, 2, 104, -1},
    };
    openAudio(3);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << c.mode << " from " << c.from << " command " << c.command);
        services->defaults->set(AudioReadPlayerCon::kPlayModeKey, c.mode);
        con()->gotoRecord(fnd::Dict{{"cpIndex", c.from}});
        playTrack(c.from);
        const size_t before = trackQueries().size();
        con()->controlPlayer(c.command);
        if (c.to < 0) {
            EXPECT_EQ(trackQueries().size(), before);
            EXPECT_EQ(player()->customState(), LCAudioPlayer::Idle);
        } else {
            ASSERT_EQ(trackQueries().size(), before + 1);
            EXPECT_EQ(trackQueries().back(), c.to);
        }
    }
    // The end of a track is "next".
    services->defaults->set(AudioReadPlayerCon::kPlayModeKey, 0);
    con()->gotoRecord(fnd::Dict{{"cpIndex", 0}});
    playTrack(0);
    backend()->reachEnd();
    EXPECT_EQ(trackQueries().back(), 1);
    // Stop (102) and unknown commands change nothing.
    playTrack(1);
    for (int command : {102, 99, 106})
        con()->controlPlayer(command);
    EXPECT_EQ(player()->customState(), LCAudioPlayer::Playing);
}

TEST_F(AudioControllerTest, ChoosingThePlayingTrackDoesNothingButRestartsItWhenPaused)
{
    openAudio(3);
    playTrack(0);
    con()->gotoRecord(fnd::Dict{{"cpIndex", 0}});
    EXPECT_EQ(trackQueries().size(), 1u);
    con()->controlPlayer(103);
    EXPECT_EQ(player()->customState(), LCAudioPlayer::Paused);
    con()->gotoRecord(fnd::Dict{{"cpIndex", 0}});
    EXPECT_EQ(trackQueries().size(), 2u);
    EXPECT_EQ(player()->customState(), LCAudioPlayer::Loading);
}

// A seek the track could not make in time: the player says so and plays on where it stands.
TEST_F(AudioControllerTest, ASeekTheTrackCouldNotMakeIsSaidAndPlayGoesOn)
{
    openAudio(3);
    playTrack(0, 200);
    con()->seekToProgress(0.5);
    ASSERT_EQ(backend()->seeks, (QList<double>{100}));
    backend()->refuseSeek();
    EXPECT_EQ(player()->customState(), LCAudioPlayer::Playing);
    EXPECT_TRUE(huds().contains(QStringLiteral("无法跳转|该音频暂时无法跳转，从当前位置继续播放")))
        << huds().join(u',').toStdString();
}

TEST_F(AudioControllerTest, TheSavedProgressIsSoughtOnceAndTheRecordReachesTheShelf)
{
    openAudio(3, fnd::Dict{{"cpIndex", 2}, {"progress", 0.5}});
    const QString key = services->app->getBookKey(book).toString();
    answer(2, QStringLiteral("http://audio.test/2.mp3"));
    backend()->becomeReady(200);
    ASSERT_EQ(backend()->seeks, (QList<double>{100}));
    EXPECT_EQ(player()->customState(), LCAudioPlayer::Seeking);
    backend()->current = 100;
    backend()->completeSeek();
    EXPECT_EQ(backend()->seeks.size(), 1);
    const fnd::Value record = book.value("_lRecord");
    EXPECT_EQ(record["cpIndex"].toInt(), 2);
    EXPECT_DOUBLE_EQ(record["progress"].toDouble(), 0.5);
    EXPECT_EQ(record["cpTitle"].toString(), QStringLiteral("第3章"));
    // Closing the reader writes the record to the shelf file (once the write that playing
    // started has landed: the shelf skips a save asked while one is in flight).
    fnd::dispatch::waitForGlobal();
    backend()->current = 150;
    pop();
    delete reader.data();
    advance(61);
    EXPECT_DOUBLE_EQ(recordOnDisk(key)["progress"].toDouble(), 0.75);
}

// A stream may play before its length is known (a track fetched for the first time): the saved
// place is sought once the length is known and is the record until then, and a track opened at
// its start is recorded once its length is known.
TEST_F(AudioControllerTest, ThePlaceWaitsForTheTracksLengthThenIsSoughtAndRecorded)
{
    for (const double saved : {0.4, 0.0}) {
        SCOPED_TRACE(saved);
        openAudio(3, fnd::Dict{{"cpIndex", 1}, {"progress", saved}});
        answer(1, QStringLiteral("http://audio.test/1.mp3"));
        backend()->becomeReady(0);
        ASSERT_EQ(player()->customState(), LCAudioPlayer::Playing);
        EXPECT_TRUE(backend()->seeks.isEmpty());
        const fnd::Value waiting = reader->getReadRecord();
        if (saved > 0) {
            EXPECT_EQ(waiting["cpIndex"].toInt(), 1);
            EXPECT_DOUBLE_EQ(waiting["progress"].toDouble(), saved);
        } else {
            EXPECT_TRUE(waiting.isNothing());
        }
        backend()->current = 2;
        backend()->learnLength(200);
        if (saved > 0) {
            ASSERT_EQ(backend()->seeks, (QList<double>{saved * 200}));
            backend()->current = saved * 200;
            backend()->completeSeek();
        }
        EXPECT_EQ(player()->customState(), LCAudioPlayer::Playing);
        const fnd::Value record = book.value("_lRecord");
        EXPECT_EQ(record["cpIndex"].toInt(), 1);
        EXPECT_DOUBLE_EQ(record["progress"].toDouble(), saved > 0 ? saved : 0.01);
        pop();
        delete reader.data();
    }
}

TEST_F(AudioControllerTest, ATrackAtItsVeryEndGivesNoRecord)
{
    openAudio(2);
    playTrack(0, 50);
    backend()->current = 50;
    EXPECT_TRUE(reader->getReadRecord().isNothing());
    backend()->current = 0;
    EXPECT_FALSE(reader->getReadRecord().isNothing());
}

TEST_F(AudioControllerTest, TheSleepTimerRunningOutWhilePausedOrBufferingKeepsThePosition)
{
    for (const bool paused : {true, false}) {
        SCOPED_TRACE(paused ? "paused" : "buffering");
        openAudio(3);
        playTrack(0);
        backend()->current = 30;
        if (paused)
            driver.tap(reader->playerVC()->playButton());
        else
            backend()->stall();
        ASSERT_EQ(player()->customState(), paused ? LCAudioPlayer::Paused : LCAudioPlayer::Waiting);
        book.remove("_lRecord");
        con()->setOffTime(1);
        advance(1.0);
        EXPECT_EQ(player()->customState(), LCAudioPlayer::Idle);
        EXPECT_FALSE(player()->hasItem());
        EXPECT_EQ(book.value("_lRecord")["cpIndex"].toInt(), 0);
        EXPECT_DOUBLE_EQ(book.value("_lRecord")["progress"].toDouble(), 0.3);
        // Play goes on from where the timer stopped it.
        driver.tap(reader->playerVC()->playButton());
        answer(0, QStringLiteral("http://audio.test/0.mp3"));
        backend()->becomeReady(100);
        EXPECT_EQ(backend()->seeks, (QList<double>{30}));
        pop();
        delete reader.data();
    }
}

TEST_F(AudioControllerTest, ToTheTrackEndTheSleepTimerCountsTheTracksOwnTimeAtEveryRate)
{
    newBackend = [] { return std::make_unique<RunningBackend>(); };
    openAudio(4);
    AudioReadPlayerVC *screen = reader->playerVC();
    qint64 track = 0;
    for (const float rate : {0.5f, 1.0f, 2.0f}) {
        SCOPED_TRACE(rate);
        player()->setCustomRate(rate);
        con()->gotoRecord(fnd::Dict{{"cpIndex", track}});
        playTrack(track, 100);
        advance(80 / rate); // 80 s of the track
        ASSERT_NEAR(player()->currentSeconds(), 80, 1e-6);
        driver.tap(screen->timerButton());
        ASSERT_TRUE(driver.answerAlert(QStringLiteral("听完当前音频")));
        driver.waitForAnimations();
        EXPECT_EQ(screen->timerButton()->title(), QStringLiteral("00:19"));
        // The count follows the track: a paused track does not bring the end nearer.
        driver.tap(screen->playButton());
        advance(5);
        driver.tap(screen->playButton());
        EXPECT_EQ(con()->offTime(), 19);
        book.remove("_lRecord");
        // Past the track's end in its own time: it stopped a second before, and the next
        // track never started.
        advance(30 / rate);
        EXPECT_EQ(player()->customState(), LCAudioPlayer::Paused);
        EXPECT_EQ(con()->lastCpIndex(), track);
        EXPECT_EQ(trackQueries().back(), track);
        EXPECT_NEAR(player()->currentSeconds(), 99, 1e-6);
        EXPECT_NEAR(book.value("_lRecord")["progress"].toDouble(), 0.99, 1e-6);
        EXPECT_EQ(con()->offTime(), 0);
        EXPECT_EQ(screen->timerButton()->title(), QString());
        ++track;
    }
}

TEST_F(AudioControllerTest, TheSleepTimerPausesPlaybackSavesAndClearsItsTitle)
{
    openAudio(3);
    playTrack(0);
    backend()->current = 30;
    AudioReadPlayerVC *screen = reader->playerVC();
    con()->setOffTime(2);
    EXPECT_EQ(screen->timerButton()->title(), QStringLiteral("00:02"));
    advance(1.0);
    EXPECT_EQ(screen->timerButton()->title(), QStringLiteral("00:01"));
    EXPECT_EQ(player()->customState(), LCAudioPlayer::Playing);
    book.remove("_lRecord");
    advance(1.0);
    EXPECT_EQ(player()->customState(), LCAudioPlayer::Paused);
    EXPECT_EQ(screen->timerButton()->title(), QString());
    EXPECT_DOUBLE_EQ(book.value("_lRecord")["progress"].toDouble(), 0.3);
    // An address still on its way when the timer ran out starts nothing.
    con()->gotoRecord(fnd::Dict{{"cpIndex", 1}});
    con()->setOffTime(1);
    advance(1.0);
    answer(1, QStringLiteral("http://audio.test/1.mp3"));
    EXPECT_EQ(opened.size(), 1u);
}

} // namespace
