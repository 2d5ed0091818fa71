/*
 * Exercises the bar of reading controls and the voice list, mostly on a reader that is speaking.
 * Tests call the controls' event methods or send taps and keys through the driver, wait for
 * animations and settle(), then look at the manager's state and at what the synthesizer was given.
 * The bar and the list share one LCSpeakManager, so a voice or rate chosen in either shows up as a
 * sentence spoken again. Sleep timer tests move a test clock instead of waiting.
 */
#include "media/speech/read_aloud_fixture.h"

#include "media/speech/LCSpeakVoiceList.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/lists/table_view_cell.h"

namespace {

using SpeakBar = ReadAloudTest;

TEST_F(SpeakBar, LaysOutItsControlsForEachMode)
{
    TextReadVC3 *reader = openText3(3, fnd::Dict{{"cpIndex", 0}, {"progress", 0}}, 0);
    answerAll(6);
    // The expected heights include the bottom safe area, since the bar reaches down to the edge of
    // the screen.
    const double bottom = kit::DeviceProfile::current().safeArea.bottom;
    const double w = kit::DeviceProfile::current().size.width();
    struct Mode
    {
        int speakType;
        double height;
        QList<int> tags;
        QString shot;
    };
    // Chapter mode adds buttons 303 and 304. The extra space is 83 points: the height grows from
    // 226 to 309, and the centre of button 305 moves from 183 to 266.
    for (const Mode &m :
         {Mode{0, 226 + bottom, {300, 301, 302, 305}, "speak_bar.png"},
          Mode{1, 309 + bottom, {300, 301, 302, 303, 304, 305}, "speak_bar_chapter.png"}}) {
        // The mode must be set before the bar is made, because the layout is checked right after
        // initWithReaderVC().
        setSetting("tr_speakType", m.speakType);
        TextReadSpeakBar *bar = TextReadSpeakBar::initWithReaderVC(reader, manager.get());
        EXPECT_EQ(bar->frame().height(), m.height);
        // A new bar starts just below the screen, with its top at the screen's height; whoever
        // shows it has to move it up by its own height.
        EXPECT_EQ(bar->frame().top(), kit::DeviceProfile::current().size.height());
        QList<int> tags;
        for (int tag = 300; tag <= 305; ++tag)
            if (bar->viewWithTag(tag)) tags << tag;
        EXPECT_EQ(tags, m.tags);
        // Three equal columns share the width left by margins of 18 on both sides, rounded down to
        // whole points. With a width of 390, u is 354 / 3 = 118, and button 302 in the third
        // column starts at 18 + 236 = 254.
        const double u = std::trunc((w - 36) / 3);
        EXPECT_EQ(bar->viewWithTag(302)->frame(), QRectF(18 + 2 * u, 75, u, 50));
        EXPECT_EQ(bar->viewWithTag(305)->frame().center().y(), m.speakType ? 266 : 183);
        // Moved in as the reader would, and looked at.
        bar->setFrame(bar->frame().translated(0, -m.height));
        driver.waitForAnimations();
        saveShot(m.shot);
        bar->removeFromSuperview();
        delete bar;
    }
}

TEST_F(SpeakBar, TimerChoicesAndTheRateSlider)
{
    setSetting("tr_speakType", 0);
    TextReadVC3 *reader = openText3(3, fnd::Dict{{"cpIndex", 0}, {"progress", 0}}, 0);
    answerAll(6);
    reader->beginSpeak();
    settle();
    TextReadSpeakBar *bar = TextReadSpeakBar::initWithReaderVC(reader, manager.get());
    reader->setToolBarSpeaker(bar);
    auto *timer = static_cast<kit::Button *>(bar->viewWithTag(302));

    bar->onSpeakBarEvent(timer);
    driver.waitForAnimations();
    ASSERT_TRUE(driver.topAlert());
    EXPECT_EQ(driver.topAlert()->title(), QStringLiteral("定时关闭"));
    ASSERT_TRUE(driver.answerAlert(QStringLiteral("10分钟")));
    settle();
    // The first tick comes as soon as the timer is set, so 10 minutes, or 600 seconds, already
    // reads 599 and shows as 09:59.
    EXPECT_EQ(manager->offTime(), 599);
    EXPECT_EQ(timer->title(), QStringLiteral("09:59"));
    clock.advance(1);
    EXPECT_EQ(timer->title(), QStringLiteral("09:58"));
    bar->onSpeakBarEvent(timer);
    driver.waitForAnimations();
    ASSERT_TRUE(driver.answerAlert(QStringLiteral("不开启")));
    settle();
    EXPECT_EQ(timer->title(), QStringLiteral("定时"));
    // Moving the clock on shows that no late tick writes a time over the plain title once the
    // timer is off.
    clock.advance(5);
    EXPECT_EQ(timer->title(), QStringLiteral("定时"));

    // Releasing the slider where it was changes nothing; elsewhere the sentence restarts.
    auto *slider = [&]() -> kit::Slider * {
        for (kit::View *v : bar->subviews())
            if (auto *s = dynamic_cast<kit::Slider *>(v)) return s;
        return nullptr;
    }();
    ASSERT_TRUE(slider);
    EXPECT_FLOAT_EQ(slider->value(), 0.5f);
    // The count before the slider is used is the baseline: releasing it at the same rate must add
    // no utterance, and a new rate must add exactly one, with the same text as the one at spoken -
    // 1.
    const qsizetype spoken = synth->spoken.size();
    bar->onSpeakRateEvent(slider);
    settle();
    EXPECT_EQ(synth->spoken.size(), spoken);
    slider->setValue(0.9f);
    bar->onSpeakRateEvent(slider);
    settle();
    ASSERT_EQ(synth->spoken.size(), spoken + 1);
    EXPECT_EQ(synth->spoken.last(), synth->spoken.at(spoken - 1));
}

using VoiceList = ReadAloudTest;

TEST_F(VoiceList, ChecksTheCurrentVoiceAndScrollsToItWhenFarDown)
{
    voices.clear();
    // The list shows system voices in reverse, so row r holds v(15 - r): row 5 is v10 and row 11
    // is v4. Sixteen rows are enough for row 11 to need scrolling while row 5 does not.
    for (int i = 0; i < 16; ++i)
        voices.append(
            {QStringLiteral("flite|en_US|v%1").arg(i), "en_US", QStringLiteral("v%1").arg(i)});
    speechConfig.set("speaker_voiceList",
                     fnd::Array{fnd::Dict{
                         {"title", "在线语音"},
                         {"items", fnd::Array{fnd::Dict{{"title", "网络朗读"},
                                                        {"validConfig", ""},
                                                        {"UITableViewCellAccessoryType", 1}}}}}});
    struct Case
    {
        int row; // in the list (the reverse of the system's order)
        bool scrolled;
    };
    for (const Case c : {Case{5, false}, Case{11, true}}) {
        // A fresh manager keeps one case's voice from carrying over into the next. It is built
        // from the old manager's services before the assignment destroys the old one.
        manager = std::make_unique<LCSpeakManager>(manager->services());
        // The voice has to be set before the list is created and shown, since the check mark and
        // the scroll position are expected without further action.
        manager->setDicCurVoiceInfo(
            fnd::Dict{{"id", QStringLiteral("flite|en_US|v%1").arg(15 - c.row)}, {"type", ""}});
        LCSpeakVoiceList *list = LCSpeakVoiceList::create(manager.get());
        auto *navigation = new kit::NavigationController(list);
        nav->presentViewController(navigation, false);
        driver.waitForAnimations();
        settle();
        EXPECT_EQ(list->title(), QStringLiteral("请选择"));
        EXPECT_EQ(list->tableView()->contentOffset().y() > 0, c.scrolled) << c.row;
        kit::TableViewCell *cell = list->tableView()->cellForRowAtIndexPath({0, c.row});
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->accessoryType(), kit::AccessoryType::Checkmark);
        if (!c.scrolled) saveShot(QStringLiteral("voice_list.png"));
        // The list is dismissed before the next case, which presents its own from the same
        // navigation controller.
        navigation->dismissViewController(false);
        driver.waitForAnimations();
    }
}

TEST_F(VoiceList, ChoosingAVoiceClosesTheListAndSpeaksWithIt)
{
    setSetting("tr_speakType", 0);
    TextReadVC3 *reader = openText3(3, fnd::Dict{{"cpIndex", 0}, {"progress", 0}}, 0);
    answerAll(6);
    reader->beginSpeak();
    settle();
    // A row that is an action item runs instead: the list stays and the voice is kept.
    speechConfig.set("speaker_voiceList",
                     fnd::Array{fnd::Dict{
                         {"title", "帮助"},
                         {"items", fnd::Array{fnd::Dict{{"title", "如何添加语音"},
                                                        {"cf_selectorname", "noSuchAction"}}}}}});
    LCSpeakVoiceList *list = LCSpeakVoiceList::create(manager.get());
    nav->presentViewController(new kit::NavigationController(list), false);
    driver.waitForAnimations();
    const fnd::Dict before = manager->dicCurVoiceInfo();
    // Section 0 holds the system voices and section 1 the configured group, so this picks the
    // action item.
    list->tableViewDidSelectRowAtIndexPath(list->tableView(), {1, 0});
    driver.waitForAnimations();
    settle();
    EXPECT_EQ(fnd::Value(manager->dicCurVoiceInfo()), fnd::Value(before));
    EXPECT_TRUE(nav->presentedViewController());
    // Messages raised by the action are cleared away first, so that nothing is left over the list
    // when a voice is chosen.
    driver.hideHuds();
    while (driver.topAlert())
        driver.answerAlert(0);

    const qsizetype spoken = synth->spoken.size();
    // Row 0 is the last voice the system reports, because the list runs in reverse.
    list->tableViewDidSelectRowAtIndexPath(list->tableView(), {0, 0});
    driver.waitForAnimations();
    settle();
    EXPECT_FALSE(nav->presentedViewController());
    EXPECT_EQ(manager->dicCurVoiceInfo()["id"], fnd::Value("flite|en_US|slt"));
    ASSERT_GT(synth->spoken.size(), spoken);
    EXPECT_EQ(synth->voicesUsed.last(), QStringLiteral("flite|en_US|slt"));
}

TEST_F(VoiceList, TheSheetClosesWithEscapeAClickOutsideOrCancelAndTheVoiceStays)
{
    setSetting("tr_speakType", 0);
    TextReadVC3 *reader = openText3(3, fnd::Dict{{"cpIndex", 0}, {"progress", 0}}, 0);
    answerAll(6);
    reader->beginSpeak();
    settle();
    driver.pressKey(Qt::Key_Escape); // the speak bar comes up
    driver.waitForAnimations();
    ASSERT_TRUE(reader->toolBarSpeaker());
    // The position is taken after the animation has ended, so it is the bar's resting place and
    // any later difference means that the bar moved.
    const double barTop = reader->toolBarSpeaker()->frame().top();
    const fnd::Value before(manager->dicCurVoiceInfo());
    const std::vector<std::pair<const char *, std::function<void(kit::ViewController *)>>> ways{
        {"Escape", [&](kit::ViewController *) { driver.pressKey(Qt::Key_Escape); }},
        {"a click outside",
         [&](kit::ViewController *sheet) {
             // The sheet's bounds are converted to window coordinates, and the tap goes halfway
             // between the window's top and the sheet's. A sheet with its top at 100 is tapped at
             // y = 50, outside it.
             const QRectF frame = sheet->view()->convertRect(sheet->view()->bounds(), nullptr);
             driver.tapAt(QPointF(frame.center().x(), frame.top() / 2));
         }},
        {"取消",
         [&](kit::ViewController *sheet) {
             auto *stack = dynamic_cast<kit::NavigationController *>(sheet);
             // A failed ASSERT here leaves just this lambda; the checks after close() still run
             // and report the sheet as open.
             ASSERT_TRUE(stack);
             const auto items = stack->topViewController()->navigationItem()->leftBarButtonItems();
             ASSERT_EQ(items.size(), 1u);
             EXPECT_EQ(items.front()->title(), QStringLiteral("取消"));
             driver.tap(items.front()->view());
         }},
    };
    for (const auto &[name, close] : ways) {
        SCOPED_TRACE(name);
        // The sheet is opened again from the bar for each way of closing it, so the loop depends
        // on the bar staying up as well as checking it.
        driver.tap(reader->toolBarSpeaker()->viewWithTag(300));
        driver.waitForAnimations();
        kit::ViewController *sheet = nav->presentedViewController();
        ASSERT_TRUE(sheet);
        if (std::string(name) == "Escape") saveShot(QStringLiteral("voice_sheet.png"));
        close(sheet);
        driver.waitForAnimations();
        settle();
        EXPECT_FALSE(nav->presentedViewController());
        EXPECT_EQ(fnd::Value(manager->dicCurVoiceInfo()), before);
        EXPECT_TRUE(reader->speaking());
        ASSERT_TRUE(reader->toolBarSpeaker());
        EXPECT_EQ(reader->toolBarSpeaker()->frame().top(), barTop) << "the bar stays up";
    }
    // The reader has the keys again: Escape puts the speak bar away.
    driver.pressKey(Qt::Key_Escape);
    driver.waitForAnimations();
    // The bar may be gone from the reader or merely slid down; y grows downwards, so a larger top
    // means that it is lower than before.
    EXPECT_TRUE(!reader->toolBarSpeaker() || reader->toolBarSpeaker()->frame().top() > barTop);
}

TEST_F(VoiceList, KeysLongerThan128CharactersAreCleared)
{
    speechConfig.set("speaker_customKeyValue", fnd::Dict{{"zKey", fnd::Dict{{"title", "第二个"}}},
                                                         {"aKey", fnd::Dict{{"title", "第一个"}}}});
    // An old value is stored beforehand so that clearing can be told apart from never having saved
    // anything.
    keyValues["zKey"] = QStringLiteral("old");
    LCSpeakVoiceList *list = LCSpeakVoiceList::create(manager.get());
    EXPECT_EQ(list->sortedKeys(), (QStringList{"aKey", "zKey"}));
    // Values are matched to sortedKeys() by position, so the first belongs to aKey although zKey
    // was configured first. It has 131 characters, but trimming leaves 128, which is still
    // accepted. The second has 129, one too many, so zKey loses its old value instead of keeping
    // it or getting a shortened one.
    list->saveKeys(
        {QStringLiteral("  ") + QString(128, 'a') + QStringLiteral("\n"), QString(129, 'z')});
    EXPECT_EQ(keyValues.value("aKey"), QString(128, 'a'));
    EXPECT_FALSE(keyValues.contains("zKey"));
    const fnd::Dict keys = manager->dicCustomKeyValue().dict();
    EXPECT_EQ(keys["aKey"]["value"], fnd::Value(QString(128, 'a')));
    EXPECT_TRUE(keys["zKey"]["value"].isNothing());
    // This list was never presented, so no navigation controller owns it and the test deletes it.
    delete list;
}

} // namespace
