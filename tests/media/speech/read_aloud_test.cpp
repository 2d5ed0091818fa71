/*
 * Runs read-aloud on an opened reader and checks what reaches the synthesizer, the page marks, the
 * chapter requests and the media controls. The tests set tr_speakType before reading starts: with
 * 0 the reader speaks the text views on screen, with 1 a TextReadSpeaker requests chapters and
 * reads them through to the end of the book. Tests move speech on by calling finishSentence(),
 * then compare synth->spoken with the manager's item list and the reader's page. Most steps need
 * settle() before the result is read. The last test checks the offset arithmetic that lets chapter
 * reading start in the middle of a chapter.
 */
#include "media/speech/read_aloud_fixture.h"

#include "core/device/LCDeviceInfoManager.h"
#include "support/screen_window.h"

namespace {

// The text a typeset page shows, all columns.
QString pageText(TextRPageContainer *container, qint64 cp, qint64 page)
{
    // A chapter that is not in the container gives an empty string, but `page` is used as an index
    // unchecked, so callers must pass a page that has been typeset.
    const auto it = container->dicContents().find(cp);
    if (it == container->dicContents().end() || !it->second) return {};
    QString text;
    for (const text::AttributedString &column :
         std::any_cast<PaibanPage>((*it->second)[size_t(page)]))
        text += column.string();
    return text;
}

using PageMode = ReadAloudTest;

TEST_F(PageMode, ReadsThePageOnScreenMarkingSentencesInOrderThenTurns)
{
    setSetting("tr_speakType", 0);
    TextReadVC3 *reader = openText3(3, fnd::Dict{{"cpIndex", 0}, {"progress", 0}}, 0);
    answerAll(30);
    ReadPageContainerProtocol *container = reader->pageContainer();
    // Two turns lead from page index 0 to 2, so a reader that wrongly began at the start of the
    // chapter would fail the checks below.
    container->gotoNextPage(true);
    container->gotoNextPage(true);
    settle();
    ASSERT_EQ(shown(reader)->nPageIndex(), 2);

    reader->beginSpeak();
    settle();
    ASSERT_TRUE(reader->speaking());
    // This view is kept past the page turn: at the end it must have lost its mark, while the
    // manager has moved to the new current view.
    TextReadTV *tv = reader->pageContainerA()->curPageTV();
    ASSERT_EQ(manager->speakableView(), tv);
    // The vector is a copy, so the loop can go on comparing against this page's sentences whatever
    // the manager's own list becomes.
    const std::vector<LCSpeakItemPtr> items = manager->arrSpeakItem();
    ASSERT_GE(items.size(), 3u);
    qsizetype previousEnd = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const LCSpeakItemPtr &item = items[i];
        ASSERT_EQ(synth->spoken.last(), item->string()) << i;
        // The marked range is the sentence on screen, in order, and something is drawn.
        EXPECT_GE(item->range.location, previousEnd);
        EXPECT_TRUE(
            tv->string().mid(item->range.location, item->range.length).contains(item->string()));
        EXPECT_FALSE(tv->arrSpeakRect().empty()) << i;
        previousEnd = item->range.end();
        if (i == 1) saveShot(QStringLiteral("read_aloud_marked_sentence.png"));
        // The last sentence is left unfinished here, because its end turns the page and the marks
        // of this page could no longer be checked.
        if (i + 1 < items.size()) finishSentence();
    }
    // The last sentence's end turns the page, and the reader reads the new one.
    finishSentence();
    EXPECT_TRUE(tv->arrSpeakRect().empty()) << "the old page's mark is cleared";
    ASSERT_EQ(shown(reader)->nPageIndex(), 3);
    EXPECT_EQ(manager->speakableView(), reader->pageContainerA()->curPageTV());
    EXPECT_EQ(synth->spoken.last(), manager->arrSpeakItem().front()->string());
}

TEST_F(PageMode, ReadsBothColumnsOfATwoColumnPageBeforeTheTurn)
{
    LCDeviceInfoManager::Environment env;
    env.pad = true;
    LCDeviceInfoManager pad(env, *services->defaults, services->reachability);
    // The current services are copied and just the device is swapped, so the rest stays as the
    // fixture set it up. `pad` is a local, so the fixture's device has to be put back before this
    // test returns.
    ui::UiServices installed = ui::UiServices::current();
    installed.device = &pad;
    ui::UiServices::install(installed);
    setSetting("tr_iPadDoubleCol", true);
    setSetting("tr_speakType", 0);
    kit::DeviceProfile landscape = kit::DeviceProfile::pad();
    landscape.size = QSizeF(1180, 820);
    root = new kit::ViewController;
    nav = testsupport::showInWindow(window, root, landscape);
    TextReadVC3 *reader = openText3(3, fnd::Dict{{"cpIndex", 0}, {"progress", 0}}, 0);
    answerAll(30);
    reader->beginSpeak();
    settle();
    auto *page = static_cast<TextRPageContainerPage *>(reader->pageContainerA()->curPageVC());
    ASSERT_TRUE(page && page->textViewR());
    ASSERT_EQ(manager->speakableView(), page->textViewL());
    const qint64 first = shown(reader)->nPageIndex();
    // The limit of 300 makes a reader that is stuck in the left column fail the next check instead
    // of looping forever.
    for (int i = 0; i < 300 && manager->speakableView() == page->textViewL(); ++i)
        finishSentence();
    EXPECT_EQ(manager->speakableView(), page->textViewR()) << "the right column follows";
    EXPECT_EQ(shown(reader)->nPageIndex(), first) << "no turn before the right column is read";
    for (int i = 0; i < 300 && shown(reader)->nPageIndex() == first; ++i)
        finishSentence();
    EXPECT_EQ(shown(reader)->nPageIndex(), first + 1);

    // The window goes first, while the pad device its views were built with still exists. The
    // profile and the services are global, so both are set back to the phone for the tests that
    // follow.
    window.reset();
    kit::DeviceProfile::setCurrent(kit::DeviceProfile::phone());
    installed.device = services->device.get();
    ui::UiServices::install(installed);
}

class ChapterMode : public ReadAloudTest
{
protected:
    // A book of `chapterCount` chapters opened at its start, read aloud chapter by chapter, with
    // every chapter the speaker asks for answered (two paragraphs each).
    TextReadVC3 *startReading(int chapterCount)
    {
        setSetting("tr_speakType", 1);
        TextReadVC3 *reader =
            openText3(chapterCount, fnd::Dict{{"cpIndex", 0}, {"progress", 0}}, 0);
        answerAll(2);
        // Requests made while opening are already answered, so the replies start from this count.
        // The loop reads the size again on each pass and so also answers requests that a reply
        // sets off, such as chapters fetched ahead.
        const size_t asked = chapters.sent.size();
        reader->beginSpeak();
        settle();
        for (size_t i = asked; i < chapters.sent.size(); ++i)
            chapters.replyTo(chapters.sent[i], chapterText(int(chapters.sent[i].cp), 2));
        settle();
        return reader;
    }
};

TEST_F(ChapterMode, StartsAtThePageOnScreenAndMarksWhatIsSpoken)
{
    setSetting("tr_speakType", 1);
    const QString longTitle =
        QStringLiteral("第一章 在那遥远的小城里，一个关于灯火、旧书与雨夜的漫长故事终于开始了，"
                       "而讲故事的人自己也不知道它将在哪里结束");
    setSetting("tr_turnPageType", 0);
    auto *reader = TextReadVC3::create();
    book = shelvedBook();
    reader->setDicFatBook(book);
    reader->setSourceType(QStringLiteral("text"));
    push(reader);
    reader->tryOpenRecord(fnd::Dict{{"cpIndex", 0}, {"progress", 0}}, QString());
    // The first title has to be replaced before the catalogue is sent as the reply, which is why
    // this test opens the reader step by step instead of using openText3().
    fnd::Dict cat = catalogue(6);
    cat["list"].array().at(0).dict().set(QStringLiteral("title"), longTitle);
    catalog.reply(cat);
    settle();
    answerAll(30);
    reader->pageContainer()->gotoNextPage(true);
    reader->pageContainer()->gotoNextPage(true);
    settle();
    ASSERT_EQ(shown(reader)->nPageIndex(), 2);
    const QString pageThree = pageText(reader->pageContainerA(), 0, 2);

    const size_t asked = chapters.sent.size();
    reader->beginSpeak();
    settle();
    // Exactly one request is expected until its reply arrives. Fetching ahead starts after that,
    // so the later check on `ahead` begins at asked + 1.
    ASSERT_EQ(chapters.sent.size(), asked + 1) << "the speaker fetches the chapter itself";
    EXPECT_EQ(chapters.sent.back().cp, 0);
    EXPECT_EQ(chapters.sent.back().userInfo["tryCount"], fnd::Value(3));
    EXPECT_EQ(chapters.sent.back().policy, 2);
    auto *speaker = static_cast<TextReadSpeaker *>(reader->speakerIfMade());
    EXPECT_TRUE(speaker->getSpeakingRecord().isNothing()) << "nothing spoken while waiting";
    chapters.reply(0, chapterText(0, 30));
    settle();

    // The first sentence spoken is the text at the top of page 3.
    const QString spoken = TextReadSpeaker::chapterText(longTitle, chapterText(0, 30));
    const std::vector<LCSpeakItemPtr> items = manager->arrSpeakItem();
    ASSERT_FALSE(items.empty());
    // Blanks are dropped on both sides, since the typeset page and the spoken sentence need not
    // agree on indents and line breaks.
    EXPECT_TRUE(withoutBlanks(pageThree).startsWith(withoutBlanks(items.front()->string())))
        << items.front()->string().toStdString();
    // Every sentence's range, taken in the chapter's text, is the sentence being spoken.
    const qint64 offset = speaker->speakingSubStrOffset();
    // The offset counts from the start of the title plus the body, so on the third page it must
    // lie beyond the title. Item ranges count from the offset: a sentence at location 7 starts at
    // offset + 7 in `spoken`.
    EXPECT_GT(offset, longTitle.size());
    EXPECT_EQ(speaker->speakingOriStrLength(), spoken.size());
    for (const LCSpeakItemPtr &item : items)
        EXPECT_TRUE(
            spoken.mid(offset + item->range.location, item->range.length).contains(item->string()))
            << item->string().toStdString();
    const fnd::Value record = speaker->getSpeakingRecord();
    EXPECT_EQ(record["cpIndex"], fnd::Value(0));
    EXPECT_NEAR(record["progress"].toDouble(), double(offset) / double(spoken.size()), 1e-6);

    // Three chapters are fetched ahead.
    std::vector<qint64> ahead;
    for (size_t i = asked + 1; i < chapters.sent.size(); ++i)
        ahead.push_back(chapters.sent[i].cp);
    EXPECT_EQ(ahead, (std::vector<qint64>{1, 2, 3}));
}

TEST_F(ChapterMode, ReadsIntoTheNextChapterAndLeavesAfterTheLast)
{
    TextReadVC3 *reader = startReading(2);
    ASSERT_FALSE(manager->arrSpeakItem().empty());
    // The chapter title is spoken as the first sentence, which is how the loop below recognises
    // the start of chapter 2.
    EXPECT_EQ(synth->spoken.first(), QStringLiteral("第1章"));
    while (synth->spoken.last() != QStringLiteral("第2章") && synth->spoken.size() < 50)
        finishSentence();
    EXPECT_EQ(synth->spoken.last(), QStringLiteral("第2章")) << "chapter 2 follows chapter 1";
    auto *speaker = static_cast<TextReadSpeaker *>(reader->speakerIfMade());
    EXPECT_EQ(speaker->speakingIndex(), 1);

    // The end of the last chapter ends reading.
    for (int i = 0; i < 50 && reader->speaking(); ++i)
        finishSentence();
    EXPECT_FALSE(reader->speaking());
    EXPECT_EQ(reader->speakerIfMade(), nullptr);
}

TEST_F(ChapterMode, PublishesTheChapterAndFollowsTheMediaKeys)
{
    TextReadVC3 *reader = startReading(3);
    auto *speaker = static_cast<TextReadSpeaker *>(reader->speakerIfMade());
    EXPECT_EQ(nowPlaying.metadata().value("xesam:title").toString(), QStringLiteral("长夜"));
    // The chapter name is published as the album, so this is the field that changes when NextTrack
    // moves on a whole chapter, not a sentence.
    EXPECT_EQ(nowPlaying.metadata().value("xesam:album").toString(), QStringLiteral("第1章"));

    speaker->remoteControl(av::MprisService::TogglePlayPause);
    EXPECT_TRUE(manager->isPaused());
    EXPECT_EQ(nowPlaying.statusText(), QStringLiteral("Paused"));
    speaker->remoteControl(av::MprisService::Play);
    EXPECT_TRUE(manager->isSpeaking());
    speaker->remoteControl(av::MprisService::NextTrack);
    settle();
    EXPECT_EQ(synth->spoken.last(), QStringLiteral("第2章"));
    EXPECT_EQ(nowPlaying.metadata().value("xesam:album").toString(), QStringLiteral("第2章"));
    speaker->remoteControl(av::MprisService::Stop);
    settle();
    EXPECT_FALSE(reader->speaking());
    EXPECT_TRUE(nowPlaying.metadata().isEmpty());
}

TEST(ChapterOffsets, CountVisibleCharactersOnly)
{
    // Line breaks and ideographic spaces are not counted. After the 2 characters of the title,
    // offsets 2 to 4 are blank, so the result is 5; after 6 visible characters the break at 9 is
    // skipped, giving 10. All 10 visible characters, or more, leave nothing to read, and the
    // result is 0, the start of the text.
    const QString text = QStringLiteral("标题\n\u3000\u3000第一句。\n第二句。");
    struct Case
    {
        qint64 visible;
        qint64 offset;
    };
    for (const Case c : {Case{0, 0}, Case{2, 5}, Case{6, 10}, Case{10, 0}, Case{99, 0}})
        EXPECT_EQ(TextReadSpeaker::offsetAfterVisible(text, c.visible), c.offset) << c.visible;
}

} // namespace
