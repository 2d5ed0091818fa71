// The video player controller and reader over a fake backend: what an address reply plays
// and with which header fields (through the real proxy), seeking to the saved progress, the
// rate, the move to the next episode at the end, stale replies, the prefetch, the reading
// record and the episode list.

#include "video_fixture.h"

#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/alerts/popover_menu.h"
#include "platform/kit/lists/table_view_cell.h"
#include "platform/net/cookie_jar.h"

#include <QDir>

namespace {

struct ReplyCase
{
    const char *name;
    // The reply; "@" stands for the site's address of the episode file named after it.
    fnd::Value reply;
    // The file the proxy fetches, the Referer it sends; empty file: nothing plays and the
    // HUD shows.
    std::string file;
    std::string referer;
    QString hud;
};

QString expand(const QString &text, const EpisodeSite &site)
{
    QString out = text;
    const qsizetype at = out.indexOf(QLatin1Char('@'));
    if (at < 0) return out;
    qsizetype end = at + 1;
    while (end < out.size() &&
           (out[end].isLetterOrNumber() || out[end] == u'.' || out[end] == u'%'))
        ++end;
    return out.replace(at, end - at, site.url(out.mid(at + 1, end - at - 1)));
}

} // namespace

TEST_F(VideoTest, EveryReplyFormPlaysItsAddressWithItsHeaderFields)
{
    const QString headerJson =
        QStringLiteral(R"({"url": "@b.webm", "httpHeaders": {"Referer": "http://ref.example/"}})");
    const std::vector<ReplyCase> cases{
        {"bare address, trimmed", QStringLiteral("  @a.webm\n"), "/v/a.webm", "", {}},
        {"JSON with header fields", headerJson, "/v/b.webm", "http://ref.example/", {}},
        {"JSON with a field that is not text: no fields",
         QStringLiteral(R"({"url": "@c.webm", "httpHeaders": {"Referer": "x", "n": 1}})"),
         "/v/c.webm",
         "",
         {}},
        {"JSON without url: the episode's own",
         QStringLiteral(R"({"httpHeaders": {}})"),
         "/v/1.webm",
         "",
         {}},
        {"escapes kept", QStringLiteral("@d%26e.webm"), "/v/d%26e.webm", "", {}},
        {"not http", QStringLiteral("ftp://127.0.0.1/v/x.webm"), "", "",
         QStringLiteral("URL格式错误|ftp://127.0.0.1/v/x.webm")},
        {"empty text: the episode's own", QStringLiteral(""), "/v/1.webm", "", {}},
        {"blank text: the episode's own", QStringLiteral(" \n"), "/v/1.webm", "", {}},
    };
    for (const ReplyCase &c : cases) {
        SCOPED_TRACE(c.name);
        VideoReadVC *reader = openVideo(2);
        const size_t before = site.requests().size();
        fnd::Value reply = c.reply.isText() ? fnd::Value(expand(c.reply.text(), site)) : c.reply;
        chapters.replyTo(chapters.sent.back(), reply, QStringLiteral("s1"), QStringLiteral("超时"));
        settle();
        VideoReadPlayerCon *con = reader->playerCon();
        if (c.file.empty()) {
            EXPECT_FALSE(backend()->hasItem());
            EXPECT_TRUE(hudTexts(reader->view()).contains(c.hud))
                << hudTexts(reader->view()).join(u',').toStdString();
        } else {
            ASSERT_EQ(backend()->source(), con->playingUrl());
            EXPECT_EQ(backend()->source().host(), QStringLiteral("127.0.0.1"));
            EXPECT_EQ(fetch(backend()->source()), QByteArray("episode"));
            const auto seen = site.requests();
            ASSERT_GT(seen.size(), before);
            EXPECT_EQ(seen.back().path, c.file);
            EXPECT_EQ(seen.back().referer, c.referer);
            EXPECT_EQ(backend()->plays, 1);
        }
        pop();
    }
    // An empty reply for an episode without an address of its own: nothing to play.
    VideoReadVC *reader = openVideo(episodes(2, [](int) { return QString(); }), fnd::Dict{});
    chapters.replyTo(chapters.sent.back(), QStringLiteral(""), QStringLiteral("s1"),
                     QStringLiteral("超时"));
    settle();
    EXPECT_FALSE(backend()->hasItem());
    EXPECT_TRUE(hudTexts(reader->view()).contains(QStringLiteral("请求URL失败|超时")));
}

// An episode's stream is fetched through the proxy as a request of the source that named its
// address: the one that answered the address query (here not the book's source in use), or,
// when no source could be asked, the book's source in use, whose catalogue gave the episode's
// own address. It carries that source's session on the episode site, never another source's
// nor the one of requests of no source, and the cookie its reply sets is that source's.
TEST_F(VideoTest, AnEpisodesStreamIsARequestOfTheSourceThatNamedIt)
{
    struct Case
    {
        const char *road;
        QString refusal;
        QString partition;
    };
    const Case cases[] = {
        {"answered by another source", QString(), QStringLiteral("s2")},
        {"a refused query: the catalogue's address", QStringLiteral("该站点配置错误"),
         QStringLiteral("s1")},
    };
    net::CookieJar &jar = net::CookieJar::shared();
    const QStringList partitions{QStringLiteral("s1"), QStringLiteral("s2"), QString()};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.road);
        for (const QString &partition : partitions) {
            jar.removePartition(partition);
            jar.storeFromReply(partition, site.url(QString()),
                               {QStringLiteral("sid=session-of-%1; Path=/").arg(partition)});
        }
        chapters.refusal = c.refusal;
        openVideo(2);
        if (c.refusal.isEmpty()) {
            chapters.replyTo(chapters.sent.back(), site.url(QStringLiteral("1.webm")), c.partition);
            settle();
        } else {
            advance(0.1);
        }
        ASSERT_TRUE(backend()->hasItem());
        const size_t before = site.requests().size();
        EXPECT_EQ(fetch(backend()->source()), QByteArray("episode"));
        const auto seen = site.requests();
        ASSERT_GT(seen.size(), before);
        for (size_t i = before; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].path, "/v/1.webm");
            EXPECT_EQ(seen[i].cookie, "sid=session-of-" + c.partition.toStdString());
        }
        for (const QString &partition : partitions)
            EXPECT_EQ(jar.cookiesNamed(partition, QStringLiteral("played")).size(),
                      partition == c.partition ? 1 : 0)
                << partition.toStdString();
        pop();
    }
    for (const QString &partition : partitions)
        jar.removePartition(partition);
}

// Any place past the start is sought, however near either end: the last hundredth of a long
// episode is still a place the person left.
TEST_F(VideoTest, SavedProgressIsSoughtOnceReady)
{
    const std::vector<std::pair<double, QList<double>>> cases{
        {0, {}}, {0.005, {0.5}}, {0.5, {50.0}}, {0.995, {99.5}}, {0.25, {25.0}}};
    for (const auto &[progress, seeks] : cases) {
        SCOPED_TRACE(progress);
        openVideo(3, fnd::Dict{{"cpIndex", 1}, {"progress", progress}});
        chapters.reply(1, site.url(QStringLiteral("2.webm")));
        settle();
        backend()->becomeReady(100);
        EXPECT_EQ(backend()->seeks, seeks);
        // Sought once: a later ready (after a stall) seeks nothing more.
        backend()->becomeReady(100);
        EXPECT_EQ(backend()->seeks, seeks);
        pop();
    }
}

// A stream may be ready before its length is known: the saved progress waits for the length.
TEST_F(VideoTest, SavedProgressWaitsForTheLengthOfAStreamReadyWithoutIt)
{
    openVideo(3, fnd::Dict{{"cpIndex", 1}, {"progress", 0.5}});
    chapters.reply(1, site.url(QStringLiteral("2.webm")));
    settle();
    backend()->becomeReady(0);
    EXPECT_TRUE(backend()->seeks.isEmpty());
    backend()->learnLength(100);
    EXPECT_EQ(backend()->seeks, (QList<double>{50.0}));
}

// A seek the episode could not make in time is said; the episode plays on where it stands.
TEST_F(VideoTest, ASeekTheEpisodeCouldNotMakeIsSaid)
{
    VideoReadVC *reader = openVideo(3, fnd::Dict{{"cpIndex", 1}, {"progress", 0.5}});
    chapters.reply(1, site.url(QStringLiteral("2.webm")));
    settle();
    backend()->becomeReady(100);
    ASSERT_EQ(backend()->seeks, (QList<double>{50.0}));
    backend()->refuseSeek();
    EXPECT_TRUE(hudTexts(reader->view())
                    .contains(QStringLiteral("无法跳转|该视频暂时无法跳转，从当前位置继续播放")))
        << hudTexts(reader->view()).join(u',').toStdString();
}

TEST_F(VideoTest, AProgressOfAnEpisodeThatNeverPlayedIsNotCarriedToTheNext)
{
    VideoReadVC *reader = openVideo(3, fnd::Dict{{"cpIndex", 0}, {"progress", 0.5}});
    // The user picks another episode before the first one's address arrived.
    reader->tableViewDidSelectRowAtIndexPath(reader->tableView(), {0, 2});
    chapters.reply(2, site.url(QStringLiteral("3.webm")));
    settle();
    backend()->becomeReady(100);
    EXPECT_TRUE(backend()->seeks.isEmpty());
}

TEST_F(VideoTest, RateOutsideTheSheetPlaysAtOneAndTheChosenRateSurvivesAReset)
{
    VideoReadVC *reader = openVideo(2);
    VideoReadPlayerCon *con = reader->playerCon();
    chapters.reply(0, site.url(QStringLiteral("1.webm")));
    settle();
    backend()->becomeReady(20);
    for (const auto &[asked, played] : std::vector<std::pair<float, double>>{
             {3.0f, 1.0}, {1.5f, 1.5}, {0.4f, 1.0}, {2.0f, 2.0}}) {
        con->setPlayRate(asked);
        EXPECT_EQ(con->playRate(), float(played)) << asked;
        EXPECT_EQ(backend()->rate(), played) << asked;
    }
    // Something else set the player's rate: once time runs again the chosen rate is back.
    backend()->setRate(1.0);
    backend()->pause();
    backend()->play();
    EXPECT_EQ(backend()->rate(), 2.0);
    EXPECT_EQ(reader->playerVC()->rateButton()->currentTitle(), QStringLiteral("2.0x"));
}

TEST_F(VideoTest, TheEndOfAnEpisodeOpensTheNextAndTheLastWrapsToTheFirst)
{
    VideoReadVC *reader = openVideo(3, fnd::Dict{{"cpIndex", 1}});
    VideoReadPlayerCon *con = reader->playerCon();
    // A second reader's player on top of this one: its end must not move the first.
    chapters.reply(1, site.url(QStringLiteral("2.webm")));
    settle();
    testsupport::FakeMediaBackend *first = backend();
    VideoReadVC *other = openVideo(3, fnd::Dict{{"cpIndex", 0}});
    chapters.reply(0, site.url(QStringLiteral("1.webm")));
    settle();
    backend()->reachEnd();
    settle();
    EXPECT_EQ(con->lastCpIndex(), 1);
    EXPECT_EQ(other->playerCon()->lastCpIndex(), 1);

    first->reachEnd();
    settle();
    EXPECT_EQ(con->lastCpIndex(), 2);
    EXPECT_FALSE(first->hasItem());
    chapters.reply(2, site.url(QStringLiteral("3.webm")));
    settle();
    first->becomeReady(10);
    first->reachEnd();
    settle();
    EXPECT_EQ(con->lastCpIndex(), 0);
    EXPECT_EQ(chapters.sent.back().cp, 0);
    // The first episode is there again but waits at its start: the series does not go round.
    chapters.reply(0, site.url(QStringLiteral("1.webm")));
    settle();
    first->becomeReady(10);
    EXPECT_TRUE(first->hasItem());
    EXPECT_EQ(first->timeControl(), av::MediaBackend::TimeControl::Paused);
}

TEST_F(VideoTest, OnlyTheLatestRequestPlaysEvenWithinOneTick)
{
    VideoReadVC *reader = openVideo(3);
    // The clock stands still: both requests carry the same second.
    const FakeChapterQuery::Sent firstQuery = chapters.sent.back();
    reader->tableViewDidSelectRowAtIndexPath(reader->tableView(), {0, 2});
    const FakeChapterQuery::Sent secondQuery = chapters.sent.back();
    chapters.replyTo(firstQuery, site.url(QStringLiteral("1.webm")));
    settle();
    EXPECT_FALSE(backend()->hasItem());
    chapters.replyTo(secondQuery, site.url(QStringLiteral("3.webm")));
    settle();
    EXPECT_TRUE(backend()->hasItem());
    EXPECT_EQ(reader->playerCon()->lastCpIndex(), 2);
}

TEST_F(VideoTest, TheNextAddressIsFetchedAheadExceptAfterTheLast)
{
    openVideo(2);
    chapters.reply(0, site.url(QStringLiteral("1.webm")));
    settle();
    const FakeChapterQuery::Sent ahead = chapters.sent.back();
    EXPECT_EQ(ahead.cp, 1);
    EXPECT_EQ(ahead.target, nullptr);
    EXPECT_EQ(ahead.policy, 2);
    EXPECT_EQ(ahead.userInfo, (fnd::Dict{{"tryCount", 2}}));
    pop();

    VideoReadVC *reader = openVideo(2, fnd::Dict{{"cpIndex", 1}});
    const size_t sent = chapters.sent.size();
    chapters.reply(1, site.url(QStringLiteral("2.webm")));
    settle();
    EXPECT_EQ(chapters.sent.size(), sent);
    EXPECT_EQ(reader->playerCon()->lastCpIndex(), 1);
}

TEST_F(VideoTest, ARefusedQueryPlaysTheEpisodesOwnAddressOrTellsWhy)
{
    chapters.refusal = QStringLiteral("该站点配置错误");
    VideoReadVC *reader = openVideo(2);
    EXPECT_FALSE(backend()->hasItem());
    advance(0.1);
    EXPECT_TRUE(backend()->hasItem());
    EXPECT_EQ(reader->playerCon()->lastCpIndex(), 0);
    pop();

    reader = openVideo(episodes(2, [](int) { return QString(); }), fnd::Dict{{"cpIndex", 0}});
    advance(0.1);
    EXPECT_FALSE(backend()->hasItem());
    EXPECT_TRUE(hudTexts(reader->view()).contains(QStringLiteral("请求URL失败|该站点配置错误")));
}

TEST_F(VideoTest, ReadRecordOnlyForAClipOfSixSecondsOrMoreBeforeItsEnd)
{
    struct Case
    {
        double duration, current;
        fnd::Value progress; // nil: no record
    };
    const std::vector<Case> cases{{100, 50, fnd::Value(0.5f)},
                                  {6.2, 3, fnd::Value(0.5f)},
                                  {5.9, 3, {}},
                                  {100, 100, {}},
                                  {100, 0, fnd::Value(0.0f)}};
    VideoReadVC *reader = openVideo(3, fnd::Dict{{"cpIndex", 2}});
    EXPECT_TRUE(reader->getReadRecord().isNil()); // no item yet
    chapters.reply(2, site.url(QStringLiteral("3.webm")));
    settle();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.duration);
        backend()->becomeReady(c.duration);
        backend()->current = c.current;
        const fnd::Value record = reader->getReadRecord();
        if (c.progress.isNil()) {
            EXPECT_TRUE(record.isNil());
            continue;
        }
        EXPECT_EQ(record["cpIndex"], fnd::Value(qint64(2)));
        EXPECT_EQ(record["progress"], c.progress);
        EXPECT_EQ(record["cpTitle"], fnd::Value(QStringLiteral("第3集")));
        EXPECT_TRUE(record["time"].isDouble());
    }
}

TEST_F(VideoTest, TheCheckmarkFollowsTheEpisodeAndSelectingOpensIt)
{
    VideoReadVC *reader = openVideo(4, fnd::Dict{{"cpIndex", 1}});
    auto checked = [reader] {
        std::vector<int> rows;
        for (int row = 0; row < 4; ++row)
            if (auto *cell = reader->tableView()->cellForRowAtIndexPath({0, row});
                cell && cell->accessoryType() == kit::AccessoryType::Checkmark)
                rows.push_back(row);
        return rows;
    };
    EXPECT_EQ(checked(), std::vector<int>{1});
    EXPECT_EQ(reader->tableView()->cellForRowAtIndexPath({0, 3})->textLabel()->text(),
              QStringLiteral("第4集"));
    reader->tableViewDidSelectRowAtIndexPath(reader->tableView(), {0, 3});
    settle();
    EXPECT_EQ(checked(), std::vector<int>{3});
    EXPECT_EQ(chapters.sent.back().cp, 3);
    EXPECT_EQ(chapters.sent.back().policy, 2);
}

TEST_F(VideoTest, AfterTheLastEpisodeWrapsTheRecordStaysAtTheLastOneWatched)
{
    VideoReadVC *reader = openVideo(3, fnd::Dict{{"cpIndex", 2}});
    fnd::Dict book = reader->dicFatBook();
    // Episode cp plays from its address and is watched to its end.
    auto watchToTheEnd = [&](qint64 cp) {
        chapters.reply(cp, site.url(QStringLiteral("%1.webm").arg(cp + 1)));
        settle();
        backend()->becomeReady(100);
        backend()->current = 100;
        backend()->reachEnd();
        settle();
    };
    watchToTheEnd(2);
    // The series starts again from its first episode ...
    EXPECT_EQ(reader->playerCon()->lastCpIndex(), 0);
    chapters.reply(0, site.url(QStringLiteral("1.webm")));
    settle();
    backend()->becomeReady(100);
    backend()->current = 20;
    // ... while the record names the last episode watched.
    EXPECT_EQ(reader->getReadRecord()["cpIndex"], fnd::Value(qint64(2)));
    EXPECT_EQ(reader->getReadRecord()["cpTitle"], fnd::Value(QStringLiteral("第3集")));

    // An episode the person picks is recorded as it plays, and so is the next one.
    driver.tap(reader->tableView()->cellForRowAtIndexPath({0, 1}));
    settle();
    chapters.reply(1, site.url(QStringLiteral("2.webm")));
    settle();
    backend()->becomeReady(100);
    backend()->current = 50;
    EXPECT_EQ(reader->getReadRecord()["cpIndex"], fnd::Value(qint64(1)));
    EXPECT_EQ(reader->getReadRecord()["progress"], fnd::Value(0.5f));
    backend()->current = 100;
    backend()->reachEnd();
    settle();
    EXPECT_EQ(reader->playerCon()->lastCpIndex(), 2);

    // The end once more: leaving, the shelf keeps the last episode.
    watchToTheEnd(2);
    chapters.reply(0, site.url(QStringLiteral("1.webm")));
    settle();
    backend()->becomeReady(100);
    backend()->current = 30;
    pop();
    EXPECT_EQ(book.value("_lRecord")["cpIndex"], fnd::Value(qint64(2)));
    EXPECT_EQ(book.value("_lRecord")["cpTitle"], fnd::Value(QStringLiteral("第3集")));
}

TEST_F(VideoTest, WithoutConfiguredItemsTheMoreMenuStillOffersTheRateSheet)
{
    VideoReadVC *reader = openVideo(2);
    chapters.reply(0, site.url(QStringLiteral("1.webm")));
    settle();
    backend()->becomeReady(20);
    driver.tap(reader->bottomBar()->viewWithTag(2));
    kit::View *menu = kit::PopoverMenu::current();
    ASSERT_TRUE(menu);
    std::vector<kit::Control *> rows;
    for (kit::View *v : menu->subviews())
        if (auto *row = dynamic_cast<kit::Control *>(v)) rows.push_back(row);
    ASSERT_EQ(rows.size(), 1u);
    QDir().mkpath(QStringLiteral(QUORVEL_SCREENSHOT_DIR));
    EXPECT_TRUE(
        driver.saveScreenshot(QStringLiteral(QUORVEL_SCREENSHOT_DIR "/video_more_menu.png")));
    driver.tap(rows[0]);
    driver.waitForAnimations();
    ASSERT_TRUE(driver.topAlert());
    EXPECT_EQ(driver.topAlert()->title(), QStringLiteral("倍速播放"));
    ASSERT_TRUE(driver.answerAlert(QStringLiteral("1.5")));
    EXPECT_FLOAT_EQ(reader->playerCon()->playRate(), 1.5f);
    EXPECT_DOUBLE_EQ(backend()->rate(), 1.5);
}

// Full screen is the window's alone: the player's button and F11 flip the same state, so each
// leaves what the other entered, the player fills the reader exactly while the window is full
// and its button turns with it; leaving the reader leaves full screen.
TEST_F(VideoTest, TheButtonAndF11ShareTheWindowsFullScreen)
{
    VideoReadVC *reader = openVideo(2);
    VideoPlayerVC *player = reader->playerVC();
    kit::Window *window = reader->view()->window();
    ASSERT_TRUE(window);
    const QImage enterGlyph = player->fullScreenButton()->currentImage();
    const auto expectFull = [&](bool full, const std::string &step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(window->isFullScreen(), full);
        EXPECT_EQ(player->isFullScreen(), full);
        EXPECT_EQ(player->view()->superview(), full ? reader->view() : reader->containerView());
        EXPECT_EQ(player->view()->frame(),
                  full ? reader->view()->bounds() : reader->containerView()->bounds());
        EXPECT_EQ(player->fullScreenButton()->currentImage() == enterGlyph, !full);
    };
    const auto flip = [&](bool byKey) {
        if (byKey)
            driver.pressKey(Qt::Key_F11);
        else
            player->fullScreenButton()->sendActions(kit::TouchUpInside);
        driver.waitForAnimations();
    };
    const struct
    {
        bool enterByKey, leaveByKey;
    } ways[] = {{false, true}, {true, false}, {true, true}, {false, false}};
    for (const auto &way : ways) {
        const std::string name = std::string(way.enterByKey ? "F11" : "button") + " then " +
                                 (way.leaveByKey ? "F11" : "button");
        flip(way.enterByKey);
        expectFull(true, name + ": entered");
        flip(way.leaveByKey);
        expectFull(false, name + ": left");
    }
    // Escape leaves the full screen F11 made, and stays in the reader (were it gone, what the
    // reader shows could not be read).
    flip(true);
    driver.pressKey(Qt::Key_Escape);
    driver.waitForAnimations();
    ASSERT_EQ(nav->topViewController(), reader)
        << "Escape went back instead of leaving full screen";
    expectFull(false, "F11 then Escape");

    flip(true);
    nav->popViewController(false);
    driver.waitForAnimations();
    EXPECT_FALSE(window->isFullScreen()) << "the window stayed full screen after the reader";
}

// A full screen the window had before the reader is the person's: the player fills it while the
// reader shows, and leaving the reader gives the window back the state it had before, also
// when Escape brought the player back into its place meanwhile.
TEST_F(VideoTest, LeavingTheReaderGivesTheWindowBackTheStateItHadBefore)
{
    for (bool escapeFirst : {false, true}) {
        SCOPED_TRACE(escapeFirst ? "Escape, then back" : "back");
        window->setFullScreen(true);
        VideoReadVC *reader = openVideo(2);
        EXPECT_TRUE(reader->playerVC()->isFullScreen()) << "the player does not fill the window";
        if (escapeFirst) {
            driver.pressKey(Qt::Key_Escape);
            driver.waitForAnimations();
            ASSERT_EQ(nav->topViewController(), reader) << "Escape went back";
            EXPECT_FALSE(window->isFullScreen());
        }
        nav->popViewController(false);
        driver.waitForAnimations();
        EXPECT_TRUE(window->isFullScreen()) << "leaving the reader ended the person's full screen";
        window->setFullScreen(false);
    }
}
