// The text reader's own tool-bar events: themes and night mode, the font size, reloading
// the chapter, read-aloud, the search and filter notifications, the tutorial and night mode
// following the desktop.

#include "text_reader_fixture.h"

#include "core/toolbox/LCCommonTool.h"
#include "platform/foundation/json.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/application/application.h"
#include "platform/kit/alerts/edit_menu.h"
#include "platform/kit/alerts/popover_menu.h"
#include "reader/containers/TextRPageContainer.h"
#include "reader/containers/TextReadTV.h"
#include "reader/typesetting/ThemeManager.h"
#include "ui/bases/AppHost.h"
#include "ui/bases/UiServices.h"

// Registered as TextReadSearchVC, it takes the place of the search screen. Its fields double as Qt
// properties of the same names, so they can be filled by name without knowing this class; the
// tests then read them to see what the reader handed over.
class FakeSearchScreen : public kit::ViewController
{
    Q_OBJECT
    Q_PROPERTY(fnd::Dict dicFatBook MEMBER dicFatBook)
    Q_PROPERTY(fnd::Value arrCatalog MEMBER arrCatalog)
    Q_PROPERTY(QString searchText MEMBER searchText)

public:
    static FakeSearchScreen *create() { return new FakeSearchScreen; }
    fnd::Dict dicFatBook;
    fnd::Value arrCatalog;
    QString searchText;
};

// The filter's counterpart, registered as TextReadFilterVC. It takes the book's key rather than
// the whole book and catalogue that the search screen takes.
class FakeFilterScreen : public kit::ViewController
{
    Q_OBJECT
    Q_PROPERTY(QString bookKey MEMBER bookKey)
    Q_PROPERTY(QString keyWord MEMBER keyWord)

public:
    static FakeFilterScreen *create() { return new FakeFilterScreen; }
    QString bookKey;
    QString keyWord;
};

// An audio book playing until the reader releases it.
class AudioHost final : public ui::AppHost
{
public:
    void openReader(fnd::Dict, const QString &, const fnd::Value &) override {}
    // A filled dictionary means that an audio book is in use, a null value that none is. The
    // answer flips as soon as clearActiveAudioReader has run.
    fnd::Value activeAudioBook() const override
    {
        return released ? fnd::Value() : fnd::Value(fnd::Dict{{"bookName", "有声"}});
    }
    void clearActiveAudioReader() override { released = true; }
    void showAudioMiniBar(bool) override {}
    void startAutoBackups() override {}
    bool released = false;
};

class TextReaderEventsTest : public TextReaderTest
{
protected:
    AudioHost audio; // outlives the reader's windows

    // AppConfig and ThemeManager are shared instances that keep their state from one test to the
    // next, so each test here begins again with the fixture's theme table, night mode off and
    // theme 200. The table goes in before an id is picked from it.
    void SetUp() override
    {
        TextReaderTest::SetUp();
        QFile f(QStringLiteral(QUORVEL_FIXTURES_DIR "/reader/textReaderTheme.json"));
        f.open(QIODevice::ReadOnly);
        AppConfig::sharedInstance().setBaseConfig(
            fnd::Dict{{"textReaderTheme", fnd::json::parse(f.readAll())}});
        ThemeManager::sharedInstance().setDarkModel(false);
        ThemeManager::sharedInstance().setCurThemeId(200);
    }
    // Expected colours go through the same text-to-colour helper from an "r,g,b" string, so they
    // can be compared directly with a view's QColor.
    static QColor rgb(const char *text)
    {
        return LCCommonTool::sharedInstance().colorWithRgbString(QString::fromLatin1(text), false);
    }
    // Collects the detail line of the huds now showing anywhere under the view. Hidden huds are
    // skipped, so an empty list means that none is up; a showing hud without details would still
    // add an empty string.
    static QStringList hudDetails(kit::View *view)
    {
        QStringList texts;
        for (QWidget *child : view->findChildren<QWidget *>())
            if (auto *hud = dynamic_cast<kit::Hud *>(child); hud && hud->isShowing())
                texts << hud->detailsText();
        return texts;
    }
};

TEST_F(TextReaderEventsTest, ThemeEventsChangeTheThemeOrNightModeAndThePageRepaintsAtOnce)
{
    TextReadVC3 *reader = openText3(5, fnd::Dict{{"cpIndex", 1}, {"progress", 0}}, 0);
    answer(1, 20);
    // Zone 4 is the middle one of nine and brings up the bars; event 3 then opens the settings
    // panel whose theme buttons are checked below.
    tapZone(reader, 4);
    toolBarEvent(reader, 3);
    kit::View *panel = reader->toolBarSetting();
    ThemeManager &themes = ThemeManager::sharedInstance();
    // Counts from here on, so the opening of the reader is not included. The expected totals below
    // are running ones: 1 after the theme, 2 after the refresh, 3 and 4 after the two night mode
    // switches.
    NoteCounter repaint(QStringLiteral("dNotifyName_ReadView_ResetTheme"));

    // In the theme range the event's tag is the theme's id, and also the tag of its button in the
    // panel. Choosing 201 therefore has to move the mark from button 200 to button 201 and leave
    // the night button 1301 unmarked.
    toolBarEvent(reader, 201);
    EXPECT_EQ(themes.curTheme().value("themeId").toInt(), 201);
    EXPECT_EQ(repaint.count, 1);
    EXPECT_EQ(reader->curPageTV()->textColor(),
              rgb(themes.themeById(201)["content"].toString().toLatin1()));
    EXPECT_EQ(bars.selectedState(panel, 201), true);
    EXPECT_EQ(bars.selectedState(panel, 200), false);
    EXPECT_EQ(bars.selectedState(reader->toolBarRight(), 1301), false);

    toolBarEvent(reader, 298); // a plain refresh
    EXPECT_EQ(repaint.count, 2);
    EXPECT_EQ(themes.curTheme().value("themeId").toInt(), 201);
    toolBarEvent(reader, 299); // the list, nothing posted
    EXPECT_EQ(repaint.count, 2);
    EXPECT_NE(reader->toolBarTheme(), nullptr);

    // 1301 is a toggle: this first event turns night mode on, the same event further down turns it
    // off. Night mode has its own text and background colours, and while it is on the day theme's
    // button loses its mark.
    toolBarEvent(reader, 1301);
    EXPECT_TRUE(themes.darkModel());
    EXPECT_EQ(repaint.count, 3);
    EXPECT_EQ(reader->curPageTV()->textColor(), rgb("150,150,150"));
    EXPECT_EQ(reader->pageContainerA()->curPageVC()->view()->backgroundColor(), rgb("30,32,36"));
    EXPECT_EQ(bars.selectedState(reader->toolBarRight(), 1301), true);
    EXPECT_EQ(bars.selectedState(panel, 201), false);
    // The fixture has put tr_autoDarkModel back to its default, so a switch by hand brings no hint
    // yet.
    EXPECT_TRUE(hudDetails(reader->view()).isEmpty());

    // With the automatic night mode on, a hand-made change says where to turn it off.
    setSetting("tr_autoDarkModel", true);
    toolBarEvent(reader, 1301);
    EXPECT_FALSE(themes.darkModel());
    EXPECT_EQ(repaint.count, 4);
    EXPECT_EQ(hudDetails(reader->view()),
              QStringList{QStringLiteral("可在设置中关闭“自动深色模式”")});

    // Tags beside the theme range go down to the lower layers, which ignore these.
    for (int tag : {300, 301, 302})
        toolBarEvent(reader, tag);
    EXPECT_EQ(repaint.count, 4);
}

TEST_F(TextReaderEventsTest, FontSizeStaysInItsRangeAndTypesetsAgainAtTheTextOnScreen)
{
    NoteCounter content(QStringLiteral("dNotifyName_ReadView_ResetContent"));
    LCSettingManager &settings = *services->settings;
    // While the catalogue is still coming, nothing changes.
    setSetting("tr_turnPageType", 0);
    // Opened by hand instead of through openText3, which would answer the catalogue query at once.
    // Here it stays unanswered, so event 18 must leave the default size of 20 alone and post
    // nothing.
    auto *waiting = TextReadVC3::create();
    waiting->setDicFatBook(shelvedBook(QStringLiteral("等目录")));
    waiting->setSourceType(QStringLiteral("text"));
    push(waiting);
    waiting->tryOpenRecord(fnd::Value(), QString());
    toolBarEvent(waiting, 18);
    EXPECT_EQ(settings.integerForKey("tr_fontSize"), 20);
    EXPECT_EQ(content.count, 0);
    pop();

    TextReadVC3 *reader = openText3(5, fnd::Dict{{"cpIndex", 1}, {"progress", 0}}, 0);
    answer(1, 60);
    // Zone 6 turns one page forward, so three taps lead from page 0 to index 3. Starting away from
    // the chapter's beginning matters: a reader that simply went back to page 0 would otherwise
    // pass the position check below.
    for (int i = 0; i < 3; ++i) {
        tapZone(reader, 6);
        advance(0.05);
    }
    ASSERT_EQ(shown(reader)->nPageIndex(), 3);
    TextRPageContainer *pages = reader->pageContainerA();
    ASSERT_TRUE(pages);
    // Where a page of chapter 1 starts, in characters of the chapter's text (the indents'
    // U+3000 left out: the text has none of its own).
    auto startOf = [pages](size_t page) {
        qint64 at = 0;
        for (size_t i = 0; i < page; ++i)
            for (const text::AttributedString &column :
                 std::any_cast<const PaibanPage &>(pages->dicContents().at(1)->at(i)))
                at += column.length() - column.string().count(QChar(0x3000));
        return at;
    };
    // Must be taken before the size changes, because the old pages' boundaries are gone once the
    // chapter has been typeset again.
    const qint64 first = startOf(3);
    tapZone(reader, 4);
    toolBarEvent(reader, 3);
    // Button 17 shows the current size as its title, and its tag is also the event that sets the
    // size back to 20.
    auto *sizeButton = static_cast<kit::Button *>(reader->toolBarSetting()->viewWithTag(17));

    const size_t sent = chapters.sent.size();
    toolBarEvent(reader, 18);
    EXPECT_EQ(settings.integerForKey("tr_fontSize"), 21);
    EXPECT_EQ(content.count, 1);
    EXPECT_EQ(sizeButton->title(), QStringLiteral("21"));
    // The chapter is typeset again and the text that was on screen shown.
    settle();
    // The new size makes the reader ask for the chapter's text once more. The page can only be
    // checked after that request has been answered.
    ASSERT_EQ(chapters.sent.size(), sent + 1);
    EXPECT_EQ(chapters.sent.back().cp, 1);
    answer(1, 60);
    const ReadPageModel *page = shown(reader);
    ASSERT_EQ(page->pageStatus(), ReadPageModel::StatusContent);
    EXPECT_EQ(page->nCpIndex(), 1);
    const size_t at = size_t(page->nPageIndex());
    // The page shown has to be the one that holds the character which used to open the screen. If
    // new pages started at 0, 180 and 350 and that character were number 200, only index 1 would
    // pass, since 180 <= 200 < 350.
    EXPECT_LE(startOf(at), first);
    EXPECT_GT(startOf(at + 1), first);

    // Event 18 adds one up to 40, event 16 takes one off down to 12, and event 17 goes back to 20.
    // An event that leaves the size as it was posts nothing: 40 with 18 stays 40 silently, while
    // 39 with 18 reaches 40 and is posted.
    const struct
    {
        qint64 from;
        int tag;
        qint64 to;
        bool posted;
    } cases[] = {{21, 17, 20, true},  {20, 17, 20, false}, {20, 16, 19, true},
                 {40, 18, 40, false}, {12, 16, 12, false}, {39, 18, 40, true}};
    for (const auto &c : cases) {
        settings.setObject(fnd::Value(c.from), QStringLiteral("tr_fontSize"));
        // The dash shows whether the event touched the title: it is replaced by the new size after
        // a change and stays when nothing changed.
        sizeButton->setTitle(QStringLiteral("-"));
        // Read after the starting size has been stored, so only what the event itself posts is
        // counted.
        const int before = content.count;
        toolBarEvent(reader, c.tag);
        EXPECT_EQ(settings.integerForKey("tr_fontSize"), c.to) << c.from << " " << c.tag;
        EXPECT_EQ(content.count, before + (c.posted ? 1 : 0)) << c.from << " " << c.tag;
        EXPECT_EQ(sizeButton->title(), c.posted ? QString::number(c.to) : QStringLiteral("-"));
    }
}

TEST_F(TextReaderEventsTest, ReloadTypesetsTheFreshTextOnlyWhenItArrives)
{
    TextReadVC3 *reader = openText3(5, fnd::Dict{{"cpIndex", 1}, {"progress", 0}}, 0);
    answer(1, 20);
    const QString fresh = QStringLiteral("刚从站点取来的正文，与缓存里的不同。");

    reader->onReloadContentEvent();
    ASSERT_FALSE(chapters.sent.empty());
    EXPECT_EQ(chapters.sent.back().cp, 1);
    EXPECT_EQ(chapters.sent.back().policy, 1) << "never from the cache";
    EXPECT_EQ(hudTexts(reader->view()), QStringList{QStringLiteral("正在刷新本章…")});
    // Includes the reload request itself, so any request sent during the wait would show up as a
    // higher count.
    const size_t sent = chapters.sent.size();
    // The site takes its time: nothing is typeset from the stale copy meanwhile.
    advance(1.0);
    advance(2.0);
    EXPECT_EQ(chapters.sent.size(), sent);

    // This answers the reload. Its arrival sets off typesetting, which sends a second request for
    // the same chapter under another policy, so the text has to be supplied twice before the page
    // can show it.
    chapters.reply(1, fresh);
    settle();
    ASSERT_EQ(chapters.sent.size(), sent + 1);
    EXPECT_EQ(chapters.sent.back().cp, 1);
    EXPECT_NE(chapters.sent.back().policy, 1);
    chapters.reply(1, fresh);
    settle();
    EXPECT_TRUE(reader->curPageTV()->string().contains(fresh));

    // A failed reload says so and keeps the page.
    reader->onReloadContentEvent();
    // Taken after the reload request has gone out. An unchanged count after the failure therefore
    // means that no typesetting request followed it, unlike in the successful case above.
    const size_t reloads = chapters.sent.size();
    // A null text with an error message stands for the failed request. The hud's own text is
    // fixed, and the message from the reply appears as its details.
    chapters.reply(1, fnd::Value(), QStringLiteral("s1"), QStringLiteral("连接超时"));
    settle();
    EXPECT_EQ(chapters.sent.size(), reloads);
    EXPECT_TRUE(hudTexts(reader->view()).contains(QStringLiteral("刷新失败")));
    EXPECT_TRUE(hudDetails(reader->view()).contains(QStringLiteral("连接超时")));
    EXPECT_TRUE(reader->curPageTV()->string().contains(fresh));
}

TEST_F(TextReaderEventsTest, ReadAloudStartsOnAShownPageFollowsTheTurnsAndStops)
{
    // Turn type 3 is scroll mode, where reading aloud is refused with a hud and no speaker is
    // given anything to do.
    TextReadVC3 *reader = openText3(5, fnd::Dict{{"cpIndex", 1}, {"progress", 0}}, 3);
    answer(1, 20);
    toolBarEvent(reader, 6);
    EXPECT_EQ(hudTexts(reader->view()), QStringList{QStringLiteral("上下滑动翻页暂不支持朗读")});
    EXPECT_TRUE(speech.isEmpty());
    pop();

    reader = openText3(5, fnd::Dict{{"cpIndex", 1}, {"progress", 0}}, 0);
    answer(1, 60);
    setSetting("tr_speakType", 0);
    toolBarEvent(reader, 6);
    EXPECT_TRUE(reader->speaking());
    // One start leaves two entries in the log, "reader" from setReader and then "begin" from
    // beginSpeak. The order shows that the speaker is given its reader before it is told to speak.
    EXPECT_EQ(speech, (QStringList{"reader", "begin"}));
    // Page by page: each new page is read again from its start.
    reader->pageContainer()->gotoNextPage(true);
    settle();
    EXPECT_EQ(speech, (QStringList{"reader", "begin", "reader", "begin"}));
    // The page turn began the reading again with the speaker already made; a second one would have
    // been added to this list.
    ASSERT_EQ(speakers.size(), 1u);

    // Locating the spoken text: nothing without a position, else that record.
    toolBarEvent(reader, 304);
    EXPECT_EQ(shown(reader)->nCpIndex(), 1);
    speakers.back()->record = fnd::Dict{{"cpIndex", 3}, {"progress", 0.5f}};
    toolBarEvent(reader, 304);
    EXPECT_EQ(shown(reader)->nCpIndex(), 3);

    toolBarEvent(reader, 305);
    EXPECT_FALSE(reader->speaking());
    EXPECT_EQ(speech.last(), QStringLiteral("stop"));
    // The reader has let go of its speaker. The list still holds a plain pointer to it, so from
    // here on only the list's size may be used.
    EXPECT_EQ(reader->speakerIfMade(), nullptr);

    // An audio book playing asks first; "开始朗读" releases it and reads 0.3 s later.
    answer(3, 20);
    bool &released = audio.released;
    // Works on a copy of the installed services and changes the host alone, so the other services
    // stay as the fixture set them up.
    ui::UiServices withHost = ui::UiServices::current();
    withHost.host = &audio;
    ui::UiServices::install(withHost);
    speech.clear();
    toolBarEvent(reader, 6);
    ASSERT_NE(driver.topAlert(), nullptr);
    EXPECT_EQ(driver.topAlert()->message(),
              QStringLiteral("音频播放器正在使用中，朗读文本将关闭音频播放器"));
    // Declining must leave both sides alone: the audio book is still held and nothing is logged.
    driver.answerAlert(QStringLiteral("不朗读"));
    settle();
    EXPECT_FALSE(released);
    EXPECT_TRUE(speech.isEmpty());
    toolBarEvent(reader, 6);
    driver.answerAlert(QStringLiteral("开始朗读"));
    // Settling does not reach the 0.3 s delay, which separates the two steps: the audio book is
    // released at once, while the reading starts only after the clock has been moved on.
    settle();
    EXPECT_TRUE(released);
    EXPECT_TRUE(speech.isEmpty());
    advance(0.3);
    EXPECT_EQ(speech, (QStringList{"reader", "begin"}));
    // One speaker from the first reading and one from this one; the declined attempt made none.
    EXPECT_EQ(speakers.size(), 2u) << "a fresh speaker each time";
}

TEST_F(TextReaderEventsTest, SelectedTextOpensTheSearchOrTheFilterOnlyWhileTheReaderShows)
{
    kit::Registry::shared().registerController<FakeSearchScreen>(
        QStringLiteral("TextReadSearchVC"));
    kit::Registry::shared().registerController<FakeFilterScreen>(
        QStringLiteral("TextReadFilterVC"));
    TextReadVC3 *reader = openText3(5, fnd::Dict{{"cpIndex", 1}, {"progress", 0}}, 0);
    fnd::NotificationCenter &center = fnd::NotificationCenter::defaultCenter();

    // The selected text travels as the notification's object and must arrive unchanged in
    // searchText, along with the book and its five-chapter catalogue.
    center.post(QStringLiteral("dNotifyName_ReadView_SearchContent"), QStringLiteral("长街"));
    driver.waitForAnimations();
    auto *search = dynamic_cast<FakeSearchScreen *>(nav->topViewController());
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(fnd::Value(search->dicFatBook).same(book));
    EXPECT_EQ(search->arrCatalog.array().size(), 5);
    EXPECT_EQ(search->searchText, QStringLiteral("长街"));
    // The reader is covered now: a second notice opens nothing.
    center.post(QStringLiteral("dNotifyName_ReadView_FilterContent"), QStringLiteral("广告"));
    driver.waitForAnimations();
    EXPECT_EQ(nav->topViewController(), search);
    pop();

    // With the reader on top again the same notification works. Posted without an object, it still
    // opens the filter, with an empty keyword.
    center.post(QStringLiteral("dNotifyName_ReadView_FilterContent"));
    driver.waitForAnimations();
    auto *filter = dynamic_cast<FakeFilterScreen *>(nav->topViewController());
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->bookKey, reader->bookKey());
    EXPECT_TRUE(filter->keyWord.isEmpty());
}

// With the settings as installed, a right click on the page selects the paragraph under the
// pointer (as a long press does) and the menu over it opens the book's filter or search with
// that paragraph.
TEST_F(TextReaderEventsTest, ARightClickSelectsAParagraphWhoseMenuFiltersOrSearchesIt)
{
    kit::Registry::shared().registerController<FakeSearchScreen>(
        QStringLiteral("TextReadSearchVC"));
    kit::Registry::shared().registerController<FakeFilterScreen>(
        QStringLiteral("TextReadFilterVC"));
    // A null value puts the setting back to its default, which the check of useLongPress below
    // needs to be on.
    setSetting("tr_useLongPress", fnd::Value());
    TextReadVC3 *reader = openText3(5, fnd::Dict{{"cpIndex", 1}, {"progress", 0}}, 0);
    answer(1, 20);
    // Finds an entry of the selection's menu by its title. Null means either that no menu is up or
    // that it has no such entry.
    auto menuButton = [](const QString &title) -> kit::Button * {
        kit::View *menu = kit::EditMenu::menuView();
        if (!menu) return nullptr;
        for (QWidget *w : menu->findChildren<QWidget *>())
            if (auto *b = dynamic_cast<kit::Button *>(w); b && b->title() == title) return b;
        return nullptr;
    };
    // Pairs a menu entry with a function that reads what the screen it opened was given. If the
    // wrong screen is on top, the function returns a readable text, so the comparison fails
    // instead of following a null pointer.
    struct Case
    {
        QString item;
        std::function<QString()> handedOver;
    };
    const Case cases[] = {
        {QStringLiteral("过滤"),
         [this] {
             auto *filter = dynamic_cast<FakeFilterScreen *>(nav->topViewController());
             return filter ? filter->keyWord : QStringLiteral("(no filter screen)");
         }},
        {QStringLiteral("搜索"),
         [this] {
             auto *search = dynamic_cast<FakeSearchScreen *>(nav->topViewController());
             return search ? search->searchText : QStringLiteral("(no search screen)");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item.toStdString());
        TextReadTV *tv = reader->curPageTV();
        ASSERT_NE(tv, nullptr);
        ASSERT_TRUE(tv->useLongPress());
        // The middle of the text, well inside a paragraph of the chapter.
        rightClick(tv->convertPoint(QPointF(tv->bounds().width() / 2, tv->bounds().height() * 0.5),
                                    nullptr));
        settle();
        // Kept in a variable before the tap, because using the menu clears the selection and the
        // text could not be read from the view afterwards.
        const QString paragraph = tv->selectedText();
        // Chapter indexes start at 0, so the chapter at index 1 calls itself the second in its
        // text. Checking the beginning and the end together shows that a whole paragraph was
        // selected, not a piece of it.
        EXPECT_TRUE(paragraph.startsWith(QStringLiteral("第2章第"))) << paragraph.toStdString();
        EXPECT_TRUE(paragraph.trimmed().endsWith(QStringLiteral("石阶上。")))
            << paragraph.toStdString();
        EXPECT_FALSE(tv->arrSelectedRect().empty());
        kit::Button *item = menuButton(c.item);
        ASSERT_NE(item, nullptr) << "the selection's menu";
        driver.tap(item);
        driver.waitForAnimations();
        EXPECT_EQ(c.handedOver(), paragraph);
        EXPECT_TRUE(tv->arrSelectedRect().empty()) << "the selection goes with its use";
        // Returns to the reader, since a right click for the next entry needs its page on top.
        pop();
    }
}

// A window made wide (full screen on a desktop) shows the page in two columns while
// "横屏时双栏显示" is on, as installed, with its page number on the screen; off, one column.
TEST_F(TextReaderTest, AWideWindowShowsTwoColumnsWithThePageNumber)
{
    setSetting("tr_iPadDoubleCol", fnd::Value());
    for (const char *key : {"tr_showProgress", "tr_showTime"})
        setSetting(key, true);
    TextReadVC3 *reader = openText3(10, fnd::Dict{{"cpIndex", 2}, {"progress", 0}}, 0);
    answer(2, 60);
    const QSizeF wide(1280, 720);
    window->transitionToSize(wide);
    settle();
    // The new width means new pages, so the requests that the change set off are answered before
    // the page is looked at.
    answerAll(60);
    auto *page = dynamic_cast<TextRPageContainerPage *>(reader->pageContainerA()->curPageVC());
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->textViewR(), nullptr) << "one long column";
    const QRectF screen(QPointF(), wide);
    // Brings a view's bounds into window coordinates, so that views with different parents can be
    // compared with the window's rectangle.
    auto onScreen = [](kit::View *v) { return v->convertRect(v->bounds(), nullptr); };
    const QRectF left = onScreen(page->textViewL());
    const QRectF right = onScreen(page->textViewR());
    EXPECT_FALSE(page->textViewL()->string().isEmpty());
    EXPECT_FALSE(page->textViewR()->string().isEmpty());
    // The window's middle is at 640: the left column has to end by there and the right one may not
    // begin before it, so the two cannot overlap.
    EXPECT_LE(left.right(), wide.width() / 2);
    EXPECT_GE(right.left(), wide.width() / 2);
    EXPECT_TRUE(screen.contains(right)) << "right column off the window";
    kit::Label *number = page->widgetViewB()->progressLb();
    EXPECT_FALSE(number->isHidden());
    EXPECT_TRUE(number->text().startsWith(QStringLiteral("1/"))) << number->text().toStdString();
    EXPECT_TRUE(screen.contains(onScreen(number))) << "the page number left the window";
    EXPECT_TRUE(driver.saveScreenshot(
        QStringLiteral(QUORVEL_SCREENSHOT_DIR "/reader_wide_window_two_columns.png")));

    // Turned off: one column across the window, the number still there.
    setSetting("tr_iPadDoubleCol", false);
    // One unit wider than before, so this is a real change of size and the page is laid out again
    // with the setting now off.
    window->transitionToSize(QSizeF(1281, 720));
    settle();
    answerAll(60);
    // Fetched again rather than reused, because the relayout may have replaced the page the old
    // pointer refers to.
    page = dynamic_cast<TextRPageContainerPage *>(reader->pageContainerA()->curPageVC());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->textViewR(), nullptr);
    EXPECT_TRUE(
        QRectF(QPointF(), QSizeF(1281, 720)).contains(onScreen(page->widgetViewB()->progressLb())));
}

// "缓存" tells what caching is until "我知道了"; then its menu comes at once, and closing the
// menu only lets go of the button.
TEST_F(TextReaderTest, TheDownloadNoticeShowsUntilItIsAcknowledged)
{
    TextReadVC3 *reader = openText3(5, fnd::Dict{{"cpIndex", 1}, {"progress", 0}}, 0);
    answer(1, 20);
    tapZone(reader, 4);
    auto *cache = static_cast<kit::Button *>(reader->toolBarBottom()->viewWithTag(2));
    driver.tap(cache);
    ASSERT_NE(driver.topAlert(), nullptr);
    EXPECT_EQ(driver.topAlert()->title(), QStringLiteral("缓存"));
    // This answer does not count as having read the notice: no menu opens and no cacheTip is
    // stored, which is why the next tap asks again.
    driver.answerAlert(QStringLiteral("不清楚"));
    driver.waitForAnimations();
    EXPECT_EQ(kit::PopoverMenu::current(), nullptr);
    EXPECT_FALSE(services->defaults->contains(QStringLiteral("cacheTip")));

    driver.tap(cache);
    ASSERT_NE(driver.topAlert(), nullptr) << "asked again";
    driver.answerAlert(QStringLiteral("我知道了"));
    driver.waitForAnimations();
    EXPECT_EQ(services->defaults->value(QStringLiteral("cacheTip")),
              fnd::Value(QStringLiteral("")));
    kit::View *menu = kit::PopoverMenu::current();
    ASSERT_NE(menu, nullptr);
    // Three rows of 44 and 8 more make 140, so the height tells that the menu holds exactly three
    // entries.
    EXPECT_EQ(menu->frame().height(), 3 * 44 + 8) << "后面50章, 后面100章, 后面全部";
    EXPECT_TRUE(cache->isSelected());
    driver.tapAt(QPointF(20, 300)); // outside: dismissed
    settle();
    EXPECT_EQ(kit::PopoverMenu::current(), nullptr);
    // The button is marked for as long as its menu is open, and dismissing the menu has to take
    // the mark away again.
    EXPECT_EQ(bars.selectedState(reader->toolBarBottom(), 2), false);
    EXPECT_EQ(reader->cacherIfMade()->delegate(), nullptr) << "nothing started";

    driver.tap(cache);
    EXPECT_EQ(driver.topAlert(), nullptr);
    EXPECT_NE(kit::PopoverMenu::current(), nullptr) << "straight to the menu";
}

TEST_F(TextReaderTest, TheTutorialShowsOverTheReadersOwnZonesOnTheFirstReadingOnly)
{
    // The fixture marks the tutorial as seen for the other tests, so the mark has to go before the
    // reader is opened.
    services->defaults->remove(QStringLiteral("text_tutorialed1"));
    TextReadVC3 *reader = openText3(5, fnd::Dict{{"cpIndex", 1}, {"progress", 0}}, 0);
    // Addresses are compared, not contents: the tutorial is handed the reader's own lists, so a
    // change it makes to the zone types is a change to the reader's.
    EXPECT_EQ(chrome.tutorialTypes, &reader->arrZoomType());
    EXPECT_EQ(chrome.tutorialRects, &reader->arrZoomRect());
    EXPECT_EQ(chrome.tutorialTypes->size(), 9u);
    pop();
    // Cleared because the pointers lead into the reader just popped, and so that a second tutorial
    // would be noticed. The mark is not set again here, so its absence shows that the first
    // reading stored it.
    chrome.tutorialTypes = nullptr;
    openText3(5, fnd::Dict{{"cpIndex", 1}, {"progress", 0}}, 0);
    EXPECT_EQ(chrome.tutorialTypes, nullptr);
}

TEST_F(TextReaderEventsTest, NightModeFollowsTheDesktopWhenAsked)
{
    // Both the setting and the desktop's style have to be in place before the reader opens,
    // because it reads them while loading.
    setSetting("tr_autoDarkModel", true);
    kit::Application::shared().setDarkStyle(true);
    TextReadVC3 *reader = openText3(5, fnd::Dict{{"cpIndex", 1}, {"progress", 0}}, 0);
    EXPECT_TRUE(ThemeManager::sharedInstance().darkModel())
        << "taken from the style when the reader loads";
    // The style at loading is taken without the chrome's check; that hook is called for later
    // changes only.
    EXPECT_EQ(chrome.autoDarkChecks, 0);
    kit::Application::shared().setDarkStyle(false);
    EXPECT_EQ(chrome.autoDarkChecks, 1) << "the reader hears of the change";
    // Setting the style it already has is no change, so the reader is not told again. The
    // application is also left in the light style for the tests that follow.
    kit::Application::shared().setDarkStyle(false);
    EXPECT_EQ(chrome.autoDarkChecks, 1);
    (void)reader;
}

#include "text_read_vc3_test.moc"
