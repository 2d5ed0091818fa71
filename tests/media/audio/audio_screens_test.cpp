// The audio screens: the player screen's slider, times, buttons and sheets, the play list
// and its mode cycle, and the floating mini bar over other screens.

#include "audio_fixture.h"

#include "media/audio/AudioImages.h"

#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/alerts/popover_menu.h"
#include "platform/kit/lists/table_view.h"
#include "platform/kit/lists/table_view_cell.h"
#include "ui/widgets/LCRoundProgressView.h"

#include "support/event_loop.h"
#include "support/loopback_server.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>

namespace {

using AudioScreensTest = AudioTest;

// A null sheet gives an empty list, so a sheet that did not open fails a count instead of crashing
// the test. Cancel is an action like the others and is counted.
QStringList actionTitles(kit::AlertController *alert)
{
    QStringList titles;
    if (alert)
        for (kit::AlertAction *action : alert->actions())
            titles << action->title();
    return titles;
}

TEST_F(AudioScreensTest, TheSliderIsLeftAloneWhileDraggedAndSeeksOnceTheFingerSettles)
{
    openAudio(3);
    playTrack(0, 200);
    AudioReadPlayerVC *screen = reader->playerVC();
    // Setting the backend's time does not show by itself; timerUpdate() is the refresh that reads
    // it. 50 of 200 seconds is 0.25, and the 150 left read "-02:30".
    backend()->current = 50;
    con()->timerUpdate();
    EXPECT_FLOAT_EQ(screen->timeSlider()->value(), 0.25f);
    EXPECT_EQ(screen->lbBeginTime()->text(), QStringLiteral("00:50"));
    EXPECT_EQ(screen->lbEndTime()->text(), QStringLiteral("-02:30"));
    EXPECT_FLOAT_EQ(AudioPlayerMiniBar::sharedInstance().progressView()->progress(), 0.25f);
    QDir().mkpath(QStringLiteral(QUORVEL_SCREENSHOT_DIR));
    EXPECT_TRUE(
        driver.saveScreenshot(QStringLiteral(QUORVEL_SCREENSHOT_DIR "/audio_player_times.png")));

    // The times follow the handle; the refresh leaves both alone while it is held.
    screen->timeSlider()->setValue(0.5f);
    screen->sliderValueChanged();
    EXPECT_EQ(screen->lbBeginTime()->text(), QStringLiteral("01:40"));
    EXPECT_EQ(screen->lbEndTime()->text(), QStringLiteral("-01:40"));
    // At 60 of 200 seconds a refresh that ignored the held handle would move the slider to 0.3 and
    // the time to "01:00".
    backend()->current = 60;
    con()->timerUpdate();
    EXPECT_FLOAT_EQ(screen->timeSlider()->value(), 0.5f);
    EXPECT_EQ(screen->lbBeginTime()->text(), QStringLiteral("01:40"));
    screen->sliderTouchEnd();
    // The seek is looked for only after 0.2 seconds, which gives the released handle time to
    // settle. There must be exactly one, to 0.5 of 200 seconds, however often the handle moved.
    advance(0.2);
    EXPECT_EQ(backend()->seeks, (QList<double>{100}));
    // From the seek on, the times show the place asked for, not the player's time before it.
    EXPECT_EQ(screen->lbBeginTime()->text(), QStringLiteral("01:40"));
    // Once the seek is complete, the refresh may show the player's own time again: 101 seconds,
    // "01:41".
    backend()->completeSeek();
    backend()->current = 101;
    con()->timerUpdate();
    EXPECT_EQ(screen->lbBeginTime()->text(), QStringLiteral("01:41"));

    // Paused, a drag seeks nothing then; the place waits, shown, and play goes on from it.
    con()->controlPlayer(101);
    // 0.875 of 200 seconds is 175, "02:55". The place is kept as a fraction in awaitedProgress(),
    // and the list of seeks stays at one entry until the play command (100) sends the second.
    screen->timeSlider()->setValue(0.875f);
    screen->sliderValueChanged();
    screen->sliderTouchEnd();
    advance(0.4);
    EXPECT_EQ(backend()->seeks.size(), 1);
    EXPECT_EQ(screen->lbBeginTime()->text(), QStringLiteral("02:55"));
    EXPECT_DOUBLE_EQ(con()->awaitedProgress(), 0.875);
    con()->controlPlayer(100);
    EXPECT_EQ(backend()->seeks, (QList<double>{100, 175}));

    // Buffering, a drag seeks nothing either: the place waits for the track to play, and every
    // refresh meanwhile shows it, the handle with it, never the player's time.
    backend()->current = 175;
    // The seek to 175 is completed before the stall, so that the drag below meets a player that is
    // Waiting and not one still Seeking.
    backend()->completeSeek();
    backend()->stall();
    ASSERT_EQ(player()->customState(), LCAudioPlayer::Waiting);
    screen->timeSlider()->setValue(0.25f);
    screen->sliderValueChanged();
    screen->sliderTouchEnd();
    advance(0.2);
    // This refresh is the point of the step: the player stands at 175 seconds, yet the screen has
    // to keep the place asked for, 50 seconds in and 150 left.
    con()->timerUpdate();
    EXPECT_EQ(backend()->seeks.size(), 2);
    EXPECT_FLOAT_EQ(screen->timeSlider()->value(), 0.25f);
    EXPECT_EQ(screen->lbBeginTime()->text(), QStringLiteral("00:50"));
    EXPECT_EQ(screen->lbEndTime()->text(), QStringLiteral("-02:30"));
    // Ready again, the track plays on, and only now is the waiting place sought: 0.25 of 200
    // seconds is 50.
    backend()->becomeReady(200);
    EXPECT_EQ(backend()->seeks, (QList<double>{100, 175, 50}));
}

// The handle held while the track ends and the next begins stays where the person holds it; let
// go, it is where the new track plays from once its length is known, and the times show it.
TEST_F(AudioScreensTest, AHandleHeldAcrossATrackChangeIsWhereTheNewTrackPlaysFrom)
{
    openAudio(3);
    playTrack(0, 200);
    AudioReadPlayerVC *screen = reader->playerVC();
    screen->timeSlider()->setValue(0.5f);
    screen->sliderValueChanged();
    // The end of track 0 moves the controller to track 1 by itself, while the handle has not been
    // let go.
    backend()->reachEnd();
    ASSERT_EQ(con()->lastCpIndex(), 1);
    EXPECT_FLOAT_EQ(screen->timeSlider()->value(), 0.5f);
    screen->sliderTouchEnd();
    advance(0.2);
    // Track 1 has no known length yet, so the place has to wait as a fraction. Turned into seconds
    // with the old length it would be 100, past the end of the 80-second track that follows.
    EXPECT_DOUBLE_EQ(con()->awaitedProgress(), 0.5);
    // Length 0 means not known yet: the track plays, but there is nothing to work the place out
    // from.
    playTrack(1, 0);
    EXPECT_TRUE(backend()->seeks.isEmpty()) << "sought before the track's length was known";
    // Learning the length is what sets off the seek, to 0.5 of 80 seconds, without another play
    // command.
    backend()->learnLength(80);
    EXPECT_EQ(backend()->seeks, QList<double>{40});
    EXPECT_FLOAT_EQ(screen->timeSlider()->value(), 0.5f);
    EXPECT_EQ(screen->lbBeginTime()->text(), QStringLiteral("00:40"));
    EXPECT_EQ(screen->lbEndTime()->text(), QStringLiteral("-00:40"));
}

TEST_F(AudioScreensTest, TheTimesAddUpToTheTracksLengthAndStartAgainWithTheNextTrack)
{
    openAudio(3);
    playTrack(0, 8);
    AudioReadPlayerVC *screen = reader->playerVC();
    struct Case
    {
        double current, duration;
        const char *elapsed, *left;
    };
    // Both the place and the length are cut to whole seconds, and the time left is their
    // difference, so the two labels add up. 7.6 of 8 gives 7 and 1. 8.2 of 8.4 gives 8 and 0,
    // written without a minus sign. 59.5 of 3600.5 leaves 3600 - 59 = 3541, "-59:01", and 3725
    // seconds need the hours as well.
    const Case cases[] = {
        {0.3, 8, "00:00", "-00:08"},       {7.6, 8, "00:07", "-00:01"},
        {7.99, 8.0, "00:07", "-00:01"},    {8.2, 8.4, "00:08", "00:00"},
        {59.5, 3600.5, "00:59", "-59:01"}, {0, 3725, "00:00", "-01:02:05"},
    };
    for (const Case &c : cases) {
        // Reporting ready again gives the same track another length, so the cases need no new
        // track each.
        backend()->becomeReady(c.duration);
        backend()->current = c.current;
        con()->timerUpdate();
        EXPECT_EQ(screen->lbBeginTime()->text(), QString::fromLatin1(c.elapsed)) << c.current;
        EXPECT_EQ(screen->lbEndTime()->text(), QString::fromLatin1(c.left)) << c.current;
    }

    // The next track: until its length is known its times start from nothing, with the slider.
    backend()->becomeReady(8);
    backend()->current = 7.6;
    con()->timerUpdate();
    // 104 skips to the next track. The slider and both times have to be cleared by the skip
    // itself, before the track's query is answered, or the old 7 seconds would stand under the new
    // track.
    con()->controlPlayer(104);
    EXPECT_FLOAT_EQ(screen->timeSlider()->value(), 0.0f);
    EXPECT_EQ(screen->lbBeginTime()->text(), QStringLiteral("00:00"));
    EXPECT_EQ(screen->lbEndTime()->text(), QStringLiteral("00:00"));
    playTrack(1, 9);
    backend()->current = 0.2;
    con()->timerUpdate();
    EXPECT_EQ(screen->lbBeginTime()->text(), QStringLiteral("00:00"));
    EXPECT_EQ(screen->lbEndTime()->text(), QStringLiteral("-00:09"));
}

// The last track plays to its end, the book's: it stays named, the slider and the times show
// its end (not the last second the refresh caught), and play starts it again. The sleep timer
// stopping a track that buffers keeps its title too.
TEST_F(AudioScreensTest, AtTheBooksEndTheLastTrackStaysNamedAndShowsItsEnd)
{
    openAudio(3, fnd::Dict{{"cpIndex", 2}});
    playTrack(2, 8.4);
    AudioReadPlayerVC *screen = reader->playerVC();
    // Leaves "-00:01" on the screen on purpose, so that the "00:00" expected later can only come
    // from the end of the track.
    backend()->current = 7.6;
    con()->timerUpdate();
    ASSERT_EQ(screen->lbEndTime()->text(), QStringLiteral("-00:01"));
    // Opening the book has already asked for track 2, so the test compares counts: the end of the
    // last track must not send one more query.
    const size_t before = trackQueries().size();
    backend()->reachEnd();
    EXPECT_EQ(trackQueries().size(), before);
    EXPECT_EQ(player()->customState(), LCAudioPlayer::Idle);
    EXPECT_EQ(screen->lbCpTitle()->text(), QStringLiteral("第3章"));
    EXPECT_FLOAT_EQ(screen->timeSlider()->value(), 1.0f);
    EXPECT_EQ(screen->lbBeginTime()->text(), QStringLiteral("00:08"));
    EXPECT_EQ(screen->lbEndTime()->text(), QStringLiteral("00:00"));
    // After the end the player has no item and reports 0 for both times. A refresh that used them
    // would wipe out the end just shown.
    con()->timerUpdate();
    EXPECT_EQ(screen->lbEndTime()->text(), QStringLiteral("00:00"));

    // The item is gone after the end, so play has to ask for the address of track 2 again before
    // it can start.
    screen->onControlBtnEvent(screen->playButton());
    EXPECT_EQ(trackQueries().back(), 2);
    playTrack(2, 8.4);
    backend()->stall();
    // With one second left the next refresh runs the timer out. The stall before it matters: the
    // timer has to stop a track that is waiting for data, not only one that plays.
    con()->setOffTime(1);
    con()->timerUpdate();
    EXPECT_EQ(player()->customState(), LCAudioPlayer::Idle);
    EXPECT_EQ(screen->lbCpTitle()->text(), QStringLiteral("第3章"));
}

TEST_F(AudioScreensTest, AStreamOfUnknownLengthShowsNoTimes)
{
    openAudio(2);
    playTrack(0, 0);
    // Without a length, 12 seconds make no fraction and leave no remainder, so the slider and the
    // elapsed time stay at zero although the track plays.
    backend()->current = 12;
    con()->timerUpdate();
    AudioReadPlayerVC *screen = reader->playerVC();
    EXPECT_FLOAT_EQ(screen->timeSlider()->value(), 0.0f);
    EXPECT_EQ(screen->lbBeginTime()->text(), QStringLiteral("00:00"));
}

TEST_F(AudioScreensTest, ButtonsFollowThePlayerAndAnEmptyCatalogueLoadsInsteadOfPlaying)
{
    // The track's query is still unanswered after this, so the player counts as buffering and the
    // spinner turns before anything can be heard.
    openAudio(3);
    AudioReadPlayerVC *screen = reader->playerVC();
    EXPECT_EQ(screen->lbCpTitle()->text(), QStringLiteral("第1章"));
    // Buffering, the spinner takes the place of the pause bars inside the button's ring.
    ASSERT_TRUE(screen->bufferingView());
    EXPECT_TRUE(screen->bufferingView()->isAnimating());
    EXPECT_EQ(screen->playButton()->currentImage(), audioImage(QStringLiteral("buffering"), 64));
    EXPECT_EQ(screen->bufferingView()->center(), screen->playButton()->center());
    playTrack(0);
    EXPECT_FALSE(screen->bufferingView()->isAnimating());
    EXPECT_EQ(screen->playButton()->currentImage(), audioImage(QStringLiteral("pause"), 64));
    driver.tap(screen->playButton());
    EXPECT_EQ(player()->customState(), LCAudioPlayer::Paused);
    driver.tap(screen->view()->viewWithTag(AudioReadPlayerVC::NextTag));
    // The button skips although the track was paused by the tap before it.
    EXPECT_EQ(trackQueries().back(), 1);
}

TEST_F(AudioScreensTest, PlayWithoutACatalogueAsksForTheCatalogueInsteadOfPlaying)
{
    // The reader is set up by hand with a book but no catalogue. One request is expected in all,
    // so showing the screen and tapping play must not each send one.
    reader = AudioReadVC::create();
    reader->setDicFatBook(shelvedBook(QStringLiteral("有声书")));
    host.active = reader;
    push(reader);
    AudioReadPlayerVC *screen = reader->playerVC();
    driver.tap(screen->playButton());
    EXPECT_EQ(catalog.sent.size(), 1u);
    EXPECT_TRUE(trackQueries().empty());
    EXPECT_TRUE(opened.empty());
}

// The catalogue comes, or fails, while the reader waits on it for the place it was opened at.
// Under the login page it opened from its "…" menu, the reader keeps that place and its tip:
// back on it, the catalogue that came has opened the track, a failure shows the error panel.
// A reader that left the stack drops them: nothing opens, no panel shows for it.
TEST_F(AudioScreensTest, TheCatalogueThatCameUnderAnotherScreenOpensOrShowsItsFailure)
{
    sources.set(QStringLiteral("s1"), fnd::Dict{{QStringLiteral("loginUrl"),
                                                 QStringLiteral("http://127.0.0.1:9/login")}});
    // arrives chooses between a catalogue and an error as the reply; leaves says whether the
    // reader is popped off the stack before that reply comes.
    struct Case
    {
        const char *name;
        bool arrives;
        bool leaves;
    };
    // The app shell owns the active audio reader: it outlives the stack.
    QObject owner;
    for (const Case &c : {Case{"arrives under the login page", true, false},
                          Case{"fails under the login page", false, false},
                          Case{"arrives after the reader left", true, true},
                          Case{"fails after the reader left", false, true}}) {
        SCOPED_TRACE(c.name);
        // The lists of sent requests carry over from round to round; without clearing them the
        // counts below would include the round before.
        catalog.sent.clear();
        chapters.sent.clear();
        reader = AudioReadVC::create();
        // With a parent of its own the reader lives on after it is popped, so the last two rounds
        // can deliver a reply to a reader that has left the stack.
        reader->setParent(&owner);
        reader->setDicFatBook(shelvedBook(QStringLiteral("有声书")));
        reader->setSourceType(QStringLiteral("audio"));
        host.active = reader;
        push(reader);
        // The place cannot be opened without a catalogue, so this sends the catalogue request and
        // leaves track 1 waiting for the reply.
        reader->tryOpenRecord(fnd::Dict{{"cpIndex", 1}}, QString());
        ASSERT_EQ(catalog.sent.size(), 1u);
        reader->openLoginUrl();
        driver.waitForAnimations();
        // Makes sure the login page really covers the reader; otherwise the reply would come to a
        // visible reader and the round would prove nothing.
        ASSERT_EQ(nav->topViewController()->metaObject()->className(),
                  QByteArrayLiteral("FakeWebScreen"));
        if (c.leaves) nav->popToRootViewController(false);
        driver.waitForAnimations();

        if (c.arrives)
            catalog.reply(catalogue(3));
        else
            catalog.reply(fnd::Value(),
                          fnd::Dict{{QStringLiteral("netError"), QStringLiteral("无法连接站点")}});
        // Lets queued work run while the reader is still covered or gone, so that anything the
        // reply sets off has happened before the checks.
        QCoreApplication::processEvents();
        if (!c.leaves) pop();
        // Holds for all four rounds: whatever the reply and wherever the reader is, the loading
        // tip must not stay behind.
        EXPECT_EQ(reader->loadCatalogTip(), nullptr);
        if (c.leaves) {
            EXPECT_TRUE(trackQueries().empty());
            EXPECT_EQ(reader->errorView(), nullptr);
        } else if (c.arrives) {
            EXPECT_EQ(nav->topViewController(), reader);
            // Just one query, for the place asked for before the catalogue came; coming back must
            // not send it a second time or fall back to track 0.
            EXPECT_EQ(trackQueries(), std::vector<qint64>{1});
            EXPECT_EQ(reader->playerVC()->lbCpTitle()->text(), QStringLiteral("第2章"));
            EXPECT_EQ(reader->errorView(), nullptr);
        } else {
            EXPECT_EQ(nav->topViewController(), reader);
            ASSERT_NE(reader->errorView(), nullptr);
            EXPECT_TRUE(reader->errorView()->isVisible());
            EXPECT_EQ(reader->errorView()->titleLb()->text(), QStringLiteral("无法连接站点"));
            EXPECT_TRUE(trackQueries().empty());
        }
        nav->popToRootViewController(false);
        driver.waitForAnimations();
        // The reader is taken off the stack first and deleted after, so the navigation does not
        // hold a screen that no longer exists.
        delete reader.data();
    }
}

TEST_F(AudioScreensTest, TheSleepSheetOffersTheTrackEndOnlyWhilePlayingAndCountsItDown)
{
    // The cover (a picture the site draws) shows, and blurred behind the whole screen.
    testsupport::LoopbackServer site;
    site.server().Get("/cover.png", [](const httplib::Request &, httplib::Response &res) {
        QImage image(300, 420, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient g(0, 0, 300, 420);
        g.setColorAt(0, QColor(214, 140, 48));
        g.setColorAt(1, QColor(46, 94, 170));
        p.fillRect(image.rect(), g);
        p.setPen(QPen(Qt::white, 8));
        p.drawEllipse(QPointF(150, 210), 90, 90);
        // Painting has to end before the image is encoded below.
        p.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        res.set_content(bytes.toStdString(), "image/png");
    });
    ASSERT_TRUE(site.start());
    openAudio(3, fnd::Dict{{"cpIndex", 0}}, site.url(QStringLiteral("/cover.png")));
    AudioReadPlayerVC *screen = reader->playerVC();
    // The cover comes over HTTP after the book is opened, so the test waits for the blurred
    // background before it goes on to the sheets.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return !screen->backgroundView()->image().isNull(); }));
    driver.tap(screen->timerButton());
    EXPECT_EQ(actionTitles(driver.topAlert()).size(), 7); // six choices and cancel, no end
    EXPECT_FALSE(actionTitles(driver.topAlert()).contains(QStringLiteral("听完当前音频")));
    driver.answerAlert(QStringLiteral("取消"));
    driver.waitForAnimations();
    playTrack(0, 300);
    backend()->current = 100;
    driver.tap(screen->timerButton());
    ASSERT_TRUE(driver.answerAlert(QStringLiteral("听完当前音频")));
    driver.waitForAnimations();
    // 300 - 100 leaves 200 seconds, and the timer is set to 199, one second short of the track's
    // end. The button shows it as 3 minutes 19.
    EXPECT_EQ(con()->offTime(), 199);
    EXPECT_EQ(screen->timerButton()->title(), QStringLiteral("03:19"));
    driver.tap(screen->timerButton());
    ASSERT_TRUE(driver.answerAlert(QStringLiteral("10分钟")));
    driver.waitForAnimations();
    // A new choice replaces the running timer: ten minutes are 600 seconds, not 600 on top of the
    // 199.
    EXPECT_EQ(con()->offTime(), 600);
    QDir().mkpath(QStringLiteral(QUORVEL_SCREENSHOT_DIR));
    EXPECT_TRUE(driver.saveScreenshot(QStringLiteral(QUORVEL_SCREENSHOT_DIR "/audio_player.png")));
}

TEST_F(AudioScreensTest, TheRateSheetMarksTheCurrentRateAndAppliesTheChoice)
{
    openAudio(2);
    playTrack(0);
    // Reached as the "more" menu's configured item would reach it.
    engine->openQuorvelConfigOutSide(
        fnd::Dict{{"cf_title", QStringLiteral("倍速播放")}, {"cf_selectorname", "showRateList"}},
        reader);
    kit::AlertController *sheet = driver.topAlert();
    ASSERT_TRUE(sheet);
    // The sheet marks the current rate by giving its action the destructive style. The whole list
    // is compared, so a second marked rate fails as well as none.
    QStringList marked;
    for (kit::AlertAction *action : sheet->actions())
        if (action->style() == kit::AlertAction::Destructive) marked << action->title();
    EXPECT_EQ(marked, QStringList{QStringLiteral("1.0")});
    ASSERT_TRUE(driver.answerAlert(QStringLiteral("1.5")));
    EXPECT_FLOAT_EQ(player()->customRate(), 1.5f);
    // Checked apart from customRate(), which only says what was wanted; the backend's rate shows
    // that the choice reached the running track.
    EXPECT_DOUBLE_EQ(backend()->rate(), 1.5);
}

TEST_F(AudioScreensTest, WithoutConfiguredItemsTheMoreMenuStillOffersTheRateSheet)
{
    openAudio(2);
    playTrack(0);
    AudioReadPlayerVC *screen = reader->playerVC();
    driver.tap(screen->moreButton());
    kit::View *menu = kit::PopoverMenu::current();
    ASSERT_TRUE(menu);
    std::vector<kit::Control *> rows;
    // Rows are told from the menu's other subviews by their type, so any control added to the menu
    // counts as a row here.
    for (kit::View *v : menu->subviews())
        if (auto *row = dynamic_cast<kit::Control *>(v)) rows.push_back(row);
    ASSERT_EQ(rows.size(), 1u);
    QDir().mkpath(QStringLiteral(QUORVEL_SCREENSHOT_DIR));
    EXPECT_TRUE(
        driver.saveScreenshot(QStringLiteral(QUORVEL_SCREENSHOT_DIR "/audio_more_menu.png")));
    driver.tap(rows[0]);
    // The sheet is looked for only after the animations that follow the tap have ended.
    driver.waitForAnimations();
    ASSERT_TRUE(driver.topAlert());
    EXPECT_EQ(driver.topAlert()->title(), QStringLiteral("倍速播放"));
    ASSERT_TRUE(driver.answerAlert(QStringLiteral("2.0")));
    EXPECT_DOUBLE_EQ(backend()->rate(), 2.0);
}

TEST_F(AudioScreensTest, ThePlayListTicksTheTrackCyclesTheModeAndPlaysATappedTrack)
{
    openAudio(12);
    reader->showPlayList();
    driver.waitForAnimations();
    AudioReadPlayListVC *list = reader->playListVC();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->titleLabel()->text(), QStringLiteral("播放列表(12)"));
    // Asks the table afresh on every call, because the tick moves. A row without a cell gives
    // DetailButton, which no check here expects, so a missing cell fails instead of passing for an
    // unticked row.
    auto accessory = [&](int row) {
        kit::TableViewCell *cell = list->table()->cellForRowAtIndexPath({0, row});
        return cell ? cell->accessoryType() : kit::AccessoryType::DetailButton;
    };
    EXPECT_EQ(accessory(0), kit::AccessoryType::Checkmark);
    EXPECT_EQ(accessory(1), kit::AccessoryType::None);

    // The button is found by the title of the starting mode. The pointer is kept because that
    // title changes with the first tap and the same search would then find nothing.
    kit::Button *modeButton = nullptr;
    for (QWidget *child : list->headerView()->findChildren<QWidget *>())
        if (auto *button = dynamic_cast<kit::Button *>(child);
            button && button->currentTitle() == QStringLiteral("顺序播放"))
            modeButton = button;
    ASSERT_TRUE(modeButton);
    const QStringList expected{QStringLiteral("逆序播放"), QStringLiteral("循环播放"),
                               QStringLiteral("顺序播放")};
    for (const QString &title : expected) {
        driver.tap(modeButton);
        EXPECT_EQ(modeButton->currentTitle(), title);
    }
    // The mode is asked of the class and not of one controller, so it is shared. Three taps go
    // once round the modes and leave it where it began.
    EXPECT_EQ(AudioReadPlayerCon::playMode(), 0);

    // The query goes out and the tick moves to row 5 at once, before any address is known, and the
    // list stays open.
    list->tableViewDidSelectRowAtIndexPath(list->table(), {0, 5});
    EXPECT_EQ(trackQueries().back(), 5);
    EXPECT_EQ(accessory(5), kit::AccessoryType::Checkmark);
    EXPECT_EQ(reader->playListVC(), list);
    QDir().mkpath(QStringLiteral(QUORVEL_SCREENSHOT_DIR));
    EXPECT_TRUE(
        driver.saveScreenshot(QStringLiteral(QUORVEL_SCREENSHOT_DIR "/audio_play_list.png")));
    list->onBackEvent();
    driver.waitForAnimations();
    // Going back also has to make the reader forget the list, not just hide it.
    EXPECT_FALSE(reader->playListVC());
}

TEST_F(AudioScreensTest, TheMiniBarShowsOverOtherScreensStaysInsideAndClosesTheReader)
{
    AudioPlayerMiniBar::show(true);
    EXPECT_TRUE(AudioPlayerMiniBar::sharedInstance().hidden()); // no active reader

    openAudio(3);
    playTrack(0);
    // Another screen over the reader: the bar shows, turning.
    auto *other = new kit::ViewController;
    other->setTitle(QStringLiteral("书架"));
    push(other);
    AudioPlayerMiniBar &bar = AudioPlayerMiniBar::sharedInstance();
    EXPECT_FALSE(bar.hidden());
    // The bar hangs on the navigation's view and not on the pushed screen, so it is not tied to
    // the life of that screen.
    EXPECT_EQ(bar.parentWidget(), nav->view());
    QDir().mkpath(QStringLiteral(QUORVEL_SCREENSHOT_DIR));
    EXPECT_TRUE(
        driver.saveScreenshot(QStringLiteral(QUORVEL_SCREENSHOT_DIR "/audio_mini_bar.png")));

    // Both moves go far past the edges. The bar's centre is held at the nearest allowed corner, so
    // a drag that is too long is cut short and not refused.
    bar.moveBy(QPointF(-1000, -1000));
    EXPECT_EQ(bar.center(), bar.minPos());
    bar.moveBy(QPointF(5000, 5000));
    EXPECT_EQ(bar.center(), bar.maxPos());

    driver.tap(bar.playBtn());
    EXPECT_EQ(player()->customState(), LCAudioPlayer::Paused);

    // The bar is one shared object that may have loaded covers before, so only the difference
    // counts: the same address given twice in a row loads once.
    const int loads = bar.coverLoads();
    bar.showCover(QStringLiteral("http://127.0.0.1:9/cover.png"), QStringLiteral("书源"));
    bar.showCover(QStringLiteral("http://127.0.0.1:9/cover.png"), QStringLiteral("书源"));
    EXPECT_EQ(bar.coverLoads(), loads + 1);

    // Closing from the bar while the reader is deeper in the stack keeps the screen on top.
    driver.tap(bar.closeBtn());
    driver.waitForAnimations();
    EXPECT_EQ(nav->topViewController(), other);
    // The reader is taken out from between the root screen and the one on top, which leaves two.
    // The host is told exactly once to drop its active reader.
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(host.clears, 1);
    EXPECT_TRUE(bar.hidden());
}

TEST_F(AudioScreensTest, LeavingTheReaderForAnotherReaderShowsNoMiniBar)
{
    openAudio(2);
    playTrack(0);
    // The steps match those for the plain screen above, but a reader goes on top this time, and
    // then the bar has to stay hidden although a track was playing.
    TestReader *text = TestReader::create();
    text->setDicFatBook(shelvedBook());
    push(text);
    EXPECT_TRUE(AudioPlayerMiniBar::sharedInstance().hidden());
}

} // namespace
