// Reading a text book as a person does, in the app started as the program starts it
// (offscreen, in the test's own home): the book of a loopback site opens through the app's
// open-reader entry in the real text reader, with the real engine, chrome, shelf, record
// files and chapter-cache table. Read across chapters by taps, keys and the wheel in every
// turn mode; bookmarks, font size, themes, night mode, typesetting, chapter download, the
// content filter; screenshots of every turn mode mid-turn and of the night theme. The book's
// tools as a person reaches them from the page: the selection's menu, "…", a search hit, the
// theme editor.

#include "app_under_test.h"
#include "app/readerui_wiring.h"
#include "core/constants/AppConfig.h"
#include "core/settings/LCSettingManager.h"
#include "core/toolbox/LCCommonTool.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/files.h"
#include "platform/foundation/json.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/user_defaults.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/views/animation.h"
#include "platform/kit/application/application.h"
#include "platform/kit/views/display_link.h"
#include "platform/kit/alerts/edit_menu.h"
#include "platform/kit/alerts/hud.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/alerts/popover_menu.h"
#include "platform/kit/lists/refresh_control.h"
#include "platform/kit/lists/table_view.h"
#include "platform/kit/lists/table_view_cell.h"
#include "platform/kit/testing/test_driver.h"
#include "platform/kit/controls/value_controls.h"
#include "platform/kit/application/window.h"
#include "reader/containers/TextRPageContainer.h"
#include "reader/containers/TextRScrollContainer.h"
#include "reader/containers/TextReadTV.h"
#include "reader/controllers/TextReadVC3.h"
#include "reader/typesetting/LCCoreTextUtil.h"
#include "reader/typesetting/PaibanManager.h"
#include "reader/typesetting/ThemeManager.h"
#include "readerui/lists/TextReadPaibanList.h"
#include "readerui/lists/TextReadSettingVC.h"
#include "readerui/lists/TextReadThemeList.h"
#include "readerui/tools/TextReadSearchVC.h"
#include "storage/database/BookDbManager.h"
#include "ui/toolbox/InterfaceHooks.h"
#include "storage/records/LCRecordGroupManagerV3.h"
#include "storage/records/LCRecordManagerV2.h"
#include "storage/shelf/BookShelfManager.h"
#include "support/event_loop.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QWindow>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <tuple>

namespace {

constexpr int kChapters = 6;

QString chapterBody(int n)
{
    QStringList lines;
    for (int p = 0; p < 14; ++p)
        lines << QStringLiteral(
                     "　　第%1章第%2段。夜色渐深，长街上的灯一盏一盏亮起来，远处传来更夫的梆子声，"
                     "他把书卷合上，推开窗，看见月光落在院中的石阶上。")
                     .arg(n)
                     .arg(p + 1);
    return lines.join(QLatin1Char('\n'));
}

// One book of six chapters of several pages each, in the JSON form of the fixture source
// "book_api". A chapter can be held back until the test lets it go.
class LongBookSite
{
public:
    LongBookSite()
    {
        httplib::Server &s = server.server();
        // One request per connection: an idle kept-alive connection would hold the
        // server's shutdown for its whole time-out.
        s.set_keep_alive_max_count(1);
        s.Get("/api/book/88/chapters.json", [](const httplib::Request &, httplib::Response &res) {
            fnd::Array list;
            for (int i = 1; i <= kChapters; ++i)
                list.append(fnd::Dict{{"name", QStringLiteral("第%1章 长街").arg(i)},
                                      {"path", QStringLiteral("/api/chapter/88/%1.json").arg(i)}});
            res.set_content(fnd::json::write(fnd::Dict{{"updated", 1714970000}, {"chapters", list}})
                                .toStdString(),
                            "application/json");
        });
        s.Get(R"(/api/chapter/88/(\d+)\.json)",
              [this](const httplib::Request &req, httplib::Response &res) {
                  const int n = std::stoi(req.matches[1]);
                  {
                      std::unique_lock lock(m_mutex);
                      m_cv.wait(lock, [&] { return m_held != n; });
                  }
                  res.set_content(
                      fnd::json::write(fnd::Dict{{"data", fnd::Dict{{"text", chapterBody(n)}}}})
                          .toStdString(),
                      "application/json");
              });
        EXPECT_TRUE(server.start());
    }
    ~LongBookSite()
    {
        release();
        server.stop();
    }

    // Chapter n (1-based) waits until released.
    void hold(int n)
    {
        std::lock_guard lock(m_mutex);
        m_held = n;
    }
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_held = -1;
        }
        m_cv.notify_all();
    }

    fnd::Dict source() const
    {
        const fnd::Dict all =
            fnd::json::parse(fnd::files::readAll(
                                 QStringLiteral(QUORVEL_FIXTURES_DIR "/search/three_sites.json")))
                .dict();
        fnd::Dict model = all.value("book_api").dict().deepCopy();
        model.set("sourceName", QStringLiteral("long_site"));
        model.set("sourceUrl", server.baseUrl());
        for (const auto &[key, config] : model)
            if (config.isDict()) config.dict().set("host", server.baseUrl());
        return model;
    }

    testsupport::LoopbackServer server;

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_held = -1;
};

// The case's app (app_under_test.h) with the readers' chrome; its timers run on the case's
// clock (TextReadingTest).
AppDelegate &readingApp()
{
    return testapp::launched([] { wireReaderChrome(); });
}

kit::NavigationController *navigation()
{
    return dynamic_cast<kit::NavigationController *>(readingApp().window()->rootViewController());
}

void setting(const char *key, const fnd::Value &value)
{
    LCSettingManager::sharedInstance().setObject(value, QString::fromLatin1(key));
}

QString screenshotPath(const QString &name)
{
    const QString dir = QStringLiteral(QUORVEL_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

} // namespace

class TextReadingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        readingApp();
        QFile themes(QStringLiteral(QUORVEL_FIXTURES_DIR "/reader/textReaderTheme.json"));
        themes.open(QIODevice::ReadOnly);
        AppConfig::sharedInstance().setBaseConfig(
            fnd::Dict{{"textReaderTheme", fnd::json::parse(themes.readAll())}});
        ThemeManager::sharedInstance().setCurThemeId(200);
        PaibanManager &paiban = PaibanManager::sharedInstance();
        const fnd::Dict record{{"lineSpacing", 8},       {"paraSpacing", 10},
                               {"headIndent", 2},        {"titleFontSizeOffset", 6},
                               {"titleParaSpacing", 24}, {"tMargin", 52},
                               {"bMargin", 44},          {"lMargin", 24},
                               {"rMargin", 24},          {"widgetTitleTop", 22},
                               {"widgetTitleLeft", 24},  {"widgetLeft", 24},
                               {"widgetRight", 24},      {"widgetBottom", 14}};
        for (const auto &[key, value] : record)
            paiban.setCurPaibanValue(value, key);
        for (const char *key : {"tr_showCpTitle", "tr_showProgress", "tr_showTime"})
            setting(key, true);
        for (const char *key : {"tr_fontSize", "tr_autoDarkModel", "tr_turnPageType"})
            setting(key, fnd::Value());
        fnd::UserDefaults &defaults = fnd::UserDefaults::standard();
        defaults.set(QStringLiteral("text_tutorialed1"), true);
        defaults.remove(QStringLiteral("cacheTip"));
        BookSourceModelManager::sharedInstance().addModels(fnd::Dict{{"long_site", site.source()}},
                                                           true, false, false, false, false);
    }
    void TearDown() override
    {
        site.release();
        navigation()->popToRootViewController(false);
        driver.waitForAnimations();
        settle();
        // Before the clock its timers run on goes.
        testapp::end();
    }

    // A new book each time (the run's files keep what earlier tests fetched).
    fnd::Dict newBook()
    {
        static int made = 0;
        return fnd::Dict{
            {"bookName", QStringLiteral("长街%1").arg(++made)},
            {"author", QStringLiteral("远山")},
            {"_useSName", QStringLiteral("long_site")},
            {"_sourceIL",
             fnd::Dict{{"long_site", fnd::Dict{{"detailUrl", "/api/book/88/detail.json"}}}}}};
    }

    // Opens the book through the app's entry at a record and waits for its page.
    TextReadVC3 *open(const fnd::Dict &book, const fnd::Value &record)
    {
        readingApp().openReader(book, QString(), record);
        driver.waitForAnimations();
        auto *reader = dynamic_cast<TextReadVC3 *>(navigation()->topViewController());
        EXPECT_NE(reader, nullptr) << "the app opens the text reader";
        if (reader) {
            EXPECT_TRUE(waitForContent(reader));
        }
        return reader;
    }
    static const ReadPageModel *shown(TextReadVC3 *reader)
    {
        ReadPageContainerProtocol *c = reader->pageContainer();
        return c ? c->curPageModel() : nullptr;
    }
    bool waitForContent(TextReadVC3 *reader)
    {
        return testsupport::waitUntil([&] {
            settle();
            const ReadPageModel *m = shown(reader);
            return m && m->pageStatus() == ReadPageModel::StatusContent;
        });
    }
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            fnd::dispatch::waitForGlobal();
        }
        QCoreApplication::processEvents();
    }
    // The clock's time passes (the tap's 50 ms, HUD delays).
    void advance(double seconds)
    {
        clock().advance(seconds);
        settle();
    }
    static fnd::ManualClock &clock()
    {
        return static_cast<fnd::ManualClock &>(fnd::Clock::current());
    }
    void tapZone(TextReadVC3 *reader, int zone)
    {
        driver.tapAt(reader->arrZoomRect()[size_t(zone)].center());
        advance(0.05);
        kit::Driver::waitForDeceleration();
        ASSERT_TRUE(waitForContent(reader));
    }
    // One step of reading (a tap, a key): waits until the reader has moved on to a page
    // with content, or (in scroll mode, at the end of the chapters held) until the next
    // chapter has come.
    bool step(TextReadVC3 *reader, const std::function<void()> &act)
    {
        auto where = [reader] {
            TextRScrollContainer *list = reader->pageContainerB();
            return std::tuple{at(reader), list ? list->tableView()->contentOffset().y() : 0.0,
                              list ? list->arrCpIndex().size() : size_t(0)};
        };
        const auto before = where();
        act();
        return testsupport::waitUntil([&] {
            settle();
            kit::Driver::waitForDeceleration();
            const ReadPageModel *m = shown(reader);
            return m && m->pageStatus() == ReadPageModel::StatusContent && where() != before;
        });
    }
    // Where the reader is: chapter and page.
    static std::pair<qint64, qint64> at(TextReadVC3 *reader)
    {
        const ReadPageModel *m = shown(reader);
        return m ? std::pair{m->nCpIndex(), m->nPageIndex()} : std::pair{qint64(-1), qint64(-1)};
    }
    QString bookKey(const fnd::Dict &book)
    {
        return AppConfig::sharedInstance().getBookKey(book).toString();
    }

    // One clock for the case's app, made before it: its timers are scheduled on it.
    fnd::ManualClock appClock{1750000000};
    fnd::ScopedClock scopedClock{&appClock};
    LongBookSite site;
    kit::Driver driver{readingApp().window()};
};

// Every turn mode: taps carry the reader from the first chapter into the third, keys on
// into the fifth and back, the wheel too over pages; each position is the book's record.
TEST_F(TextReadingTest, ABookIsReadAcrossChaptersByTapsKeysAndWheelInEveryTurnMode)
{
    for (int mode = 0; mode <= 3; ++mode) {
        SCOPED_TRACE(mode);
        setting("tr_turnPageType", mode);
        fnd::Dict book = newBook();
        TextReadVC3 *reader = open(book, fnd::Dict{{"cpIndex", 0}, {"progress", 0}});
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(bool(reader->pageContainerB()), mode == 3);
        ASSERT_EQ(at(reader).first, 0);

        auto tap = [&] {
            driver.tapAt(reader->arrZoomRect()[6].center());
            advance(0.05);
        };
        for (int i = 0; i < 80 && at(reader).first < 2; ++i)
            ASSERT_TRUE(step(reader, tap));
        ASSERT_EQ(at(reader).first, 2) << "taps reach the third chapter";
        for (int i = 0; i < 80 && at(reader).first < 4; ++i)
            ASSERT_TRUE(
                step(reader, [&] { driver.pressKey(i % 2 ? Qt::Key_PageDown : Qt::Key_Space); }));
        ASSERT_EQ(at(reader).first, 4) << "keys reach the fifth";
        for (int i = 0; i < 80 && at(reader).first > 3; ++i)
            ASSERT_TRUE(step(reader, [&] { driver.pressKey(Qt::Key_PageUp); }));
        EXPECT_EQ(at(reader).first, 3) << "and back into the fourth";
        if (mode != 3) {
            // Over pages the wheel turns a page per notch.
            const auto before = at(reader);
            driver.wheel(QPointF(195, 422), QPoint(0, -120));
            ASSERT_TRUE(waitForContent(reader));
            EXPECT_NE(at(reader), before);
        }
        const fnd::Value record = book.value("_lRecord");
        EXPECT_EQ(record["cpIndex"].toInt(), at(reader).first);
        EXPECT_EQ(record["progress"].toFloat(), reader->getReadRecord()["progress"].toFloat());
        navigation()->popToRootViewController(false);
        driver.waitForAnimations();
    }
}

// A bookmark made on page 3 lands in the book's "bookMark2.plist" under "<chapter>_<position>",
// reaches the disk when the reader closes, and a reader of a later start finds it again.
TEST_F(TextReadingTest, ABookmarkOnPageThreeIsFoundAgainAfterARestart)
{
    setting("tr_turnPageType", 0);
    fnd::Dict book = newBook();
    TextReadVC3 *reader = open(book, fnd::Dict{{"cpIndex", 1}, {"progress", 0}});
    ASSERT_NE(reader, nullptr);
    tapZone(reader, 6);
    tapZone(reader, 6);
    ASSERT_EQ(at(reader), (std::pair<qint64, qint64>{1, 2}));
    const fnd::Value record = reader->getReadRecord();
    const QString key =
        QStringLiteral("1_") + QString::number(record["progress"].toDouble(), 'f', 3);
    const QString dir = reader->bookDirPath();
    tapZone(reader, 4);
    auto *mark = dynamic_cast<kit::Button *>(reader->toolBarHeader()->viewWithTag(7));
    ASSERT_NE(mark, nullptr);
    EXPECT_FALSE(mark->isSelected());
    driver.tap(mark);
    settle();
    EXPECT_TRUE(mark->isSelected());
    const auto views = reader->view()->findChildren<kit::View *>();
    EXPECT_TRUE(std::any_of(views.begin(), views.end(), [](kit::View *v) {
        auto *hud = dynamic_cast<kit::Hud *>(v);
        return hud && hud->isVisible() && hud->labelText() == QStringLiteral("已添加书签");
    })) << "the reader says the bookmark was made";
    EXPECT_TRUE(driver.saveScreenshot(screenshotPath(QStringLiteral("reader_bookmark_added.png"))));

    // Closed by the top bar's back button (a tap under the start of the book's title, which
    // lies over the button's right part).
    driver.tapAt(QPointF(30, 69));
    driver.waitForAnimations();
    ASSERT_NE(navigation()->topViewController(), reader);
    navigation()->popToRootViewController(false);
    driver.waitForAnimations();
    LCRecordManagerV2::sharedInstance().waitForWrites();
    const fnd::Value onDisk = fnd::plist::readFile(dir + QStringLiteral("/bookMark2.plist"))[key];
    ASSERT_TRUE(onDisk.isDict()) << key.toStdString();
    EXPECT_EQ(onDisk["lcrecordkey_content"]["cpIndex"].toInt(), 1);
    EXPECT_EQ(onDisk["lcrecordkey_content"]["cpTitle"].toString(), QStringLiteral("第2章 长街"));
    EXPECT_FALSE(onDisk["lcrecordkey_content"]["desc"].toString().isEmpty());

    // A later start reads the file afresh: the reader at that page shows the bookmark.
    readingApp().willTerminate();
    LCRecordManagerV2::sharedInstance().clearMemoryCacheByFileName(
        QStringLiteral("bookMark2.plist"), dir);
    reader = open(book, fnd::Value());
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(at(reader), (std::pair<qint64, qint64>{1, 2})) << "the book's record";
    tapZone(reader, 4);
    mark = dynamic_cast<kit::Button *>(reader->toolBarHeader()->viewWithTag(7));
    EXPECT_TRUE(mark->isSelected());
    EXPECT_TRUE(reader->existBookMark());
}

// Quitting with the reader open writes its position and its new bookmarks at once.
TEST_F(TextReadingTest, QuittingWritesThePositionAndBookmarksOfAnOpenReader)
{
    setting("tr_turnPageType", 0);
    fnd::Dict book = newBook();
    TextReadVC3 *reader = open(book, fnd::Dict{{"cpIndex", 2}, {"progress", 0}});
    ASSERT_NE(reader, nullptr);
    tapZone(reader, 6);
    ASSERT_TRUE(reader->changeBookMark());
    const QString dir = reader->bookDirPath();
    const fnd::Value record = reader->getReadRecord();
    readingApp().willTerminate();
    const fnd::Value shelf =
        fnd::plist::readFile(BookShelfManager::sharedInstance().bookShelf().filePath());
    bool found = false;
    for (const auto &[group, entry] : shelf.dict())
        if (const fnd::Value stored = entry["items"][bookKey(book)]; stored.isDict()) {
            found = true;
            EXPECT_EQ(stored["_lRecord"]["cpIndex"].toInt(), 2);
            EXPECT_EQ(stored["_lRecord"]["progress"].toFloat(), record["progress"].toFloat());
        }
    EXPECT_TRUE(found);
    const fnd::Value marks = fnd::plist::readFile(dir + QStringLiteral("/bookMark2.plist"));
    EXPECT_EQ(marks.dict().size(), 1);
}

// A larger font typesets the chapter again and shows the page holding the place turned to;
// the font as before shows that very page, three times over.
TEST_F(TextReadingTest, ALargerFontTypesetsAgainAtThePlaceTurnedTo)
{
    setting("tr_turnPageType", 0);
    fnd::Dict book = newBook();
    TextReadVC3 *reader = open(book, fnd::Dict{{"cpIndex", 1}, {"progress", 0}});
    ASSERT_NE(reader, nullptr);
    tapZone(reader, 6);
    tapZone(reader, 6);
    const fnd::Value before = book.value("_lRecord");
    ASSERT_EQ(before["cpIndex"].toInt(), 1);
    ASSERT_GT(before["progress"].toFloat(), 0);
    // Where chapter 1's pages start, in characters of its text (the indents' U+3000 left out).
    TextRPageContainer *pages = reader->pageContainerA();
    ASSERT_NE(pages, nullptr);
    auto startOf = [pages](size_t page) {
        qint64 at = 0;
        for (size_t i = 0; i < page; ++i)
            for (const text::AttributedString &column :
                 std::any_cast<const PaibanPage &>(pages->dicContents().at(1)->at(i)))
                at += column.length() - column.string().count(QChar(0x3000));
        return at;
    };
    const qint64 turnedTo = shown(reader)->nPageIndex();
    const qint64 first = startOf(size_t(turnedTo));
    ASSERT_GT(first, 0);
    tapZone(reader, 4);
    driver.tap(reader->toolBarBottom()->viewWithTag(3));
    settle();
    kit::View *panel = reader->toolBarSetting();
    ASSERT_NE(panel, nullptr);
    driver.tap(panel->viewWithTag(18));
    ASSERT_TRUE(waitForContent(reader));
    EXPECT_EQ(LCSettingManager::sharedInstance().integerForKey(QStringLiteral("tr_fontSize")), 21);
    EXPECT_EQ(static_cast<kit::Button *>(panel->viewWithTag(17))->title(), QStringLiteral("21"));
    const ReadPageModel *page = shown(reader);
    EXPECT_EQ(page->nCpIndex(), 1);
    const auto at = size_t(page->nPageIndex());
    EXPECT_LE(startOf(at), first);
    EXPECT_GT(startOf(at + 1), first);
    // The page shown is set in the new size.
    const text::AttributedString &set = reader->curPageTV()->attString();
    ASSERT_FALSE(set.runs().empty());
    EXPECT_EQ(set.runs().back().attributes.font->size, 21);
    for (int i = 0; i < 3; ++i) {
        driver.tap(panel->viewWithTag(16));
        ASSERT_TRUE(waitForContent(reader));
        EXPECT_EQ(shown(reader)->nPageIndex(), turnedTo) << "the font as before, time " << i;
        driver.tap(panel->viewWithTag(18));
        ASSERT_TRUE(waitForContent(reader));
        EXPECT_EQ(shown(reader)->nPageIndex(), qint64(at)) << "the larger font, time " << i;
    }

    // "更多>" opens the reader settings screen over the reader.
    driver.tap(panel->viewWithTag(22));
    driver.waitForAnimations();
    EXPECT_NE(dynamic_cast<readerui::TextReadSettingVC *>(navigation()->topViewController()),
              nullptr);
    navigation()->popViewController(false);
    driver.waitForAnimations();
    EXPECT_EQ(navigation()->topViewController(), reader);
}

// The page-turn list changes the turn mode at once, at the same record.
TEST_F(TextReadingTest, ThePageTurnListChangesTheModeAtTheSameRecord)
{
    setting("tr_turnPageType", 0);
    fnd::Dict book = newBook();
    TextReadVC3 *reader = open(book, fnd::Dict{{"cpIndex", 1}, {"progress", 0}});
    ASSERT_NE(reader, nullptr);
    tapZone(reader, 6);
    const auto before = at(reader);
    tapZone(reader, 4);
    driver.tap(reader->toolBarBottom()->viewWithTag(3));
    settle();
    driver.tap(reader->toolBarSetting()->viewWithTag(19));
    settle();
    kit::TableView *list = reader->toolBarPagingT();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->center(), reader->toolBarSetting()->center());
    driver.tap(list->cellForRowAtIndexPath(kit::IndexPath{0, 1})); // "仿真翻页"
    ASSERT_TRUE(waitForContent(reader));
    ASSERT_NE(reader->pageContainerA(), nullptr);
    EXPECT_EQ(reader->pageContainerA()->transitionStyle(), kit::PageTransitionStyle::PageCurl);
    EXPECT_EQ(at(reader), before);
}

// "缓存": the notice once, then the menu; the next chapters download with progress on the
// button and are marked in the chapter-cache table; while a run goes on the menu offers
// only to stop or to go on.
TEST_F(TextReadingTest, CachingDownloadsTheNextChaptersWithProgress)
{
    setting("tr_turnPageType", 0);
    fnd::Dict book = newBook();
    TextReadVC3 *reader = open(book, fnd::Dict{{"cpIndex", 0}, {"progress", 0}});
    ASSERT_NE(reader, nullptr);
    site.hold(5);
    tapZone(reader, 4);
    auto *cache = dynamic_cast<kit::Button *>(reader->toolBarBottom()->viewWithTag(2));
    ASSERT_NE(cache, nullptr);
    driver.tap(cache);
    kit::AlertController *notice = driver.topAlert();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->title(), QStringLiteral("缓存"));
    ASSERT_TRUE(driver.answerAlert(QStringLiteral("我知道了")));
    driver.waitForAnimations();
    EXPECT_TRUE(fnd::UserDefaults::standard().contains(QStringLiteral("cacheTip")));
    auto rows = [] {
        std::vector<kit::Control *> out;
        if (kit::View *menu = kit::PopoverMenu::current())
            for (kit::View *v : menu->subviews())
                if (auto *row = dynamic_cast<kit::Control *>(v)) out.push_back(row);
        return out;
    };
    ASSERT_EQ(rows().size(), 3u);
    EXPECT_TRUE(cache->isSelected());
    driver.tap(rows()[0]); // "后面50章"
    settle();
    EXPECT_FALSE(cache->isSelected());

    // Chapter 5 is held back by the site: the run waits there, its progress on the button.
    ASSERT_TRUE(testsupport::waitUntil([&] { return cache->title() == QStringLiteral("4/6"); }))
        << cache->title().toStdString();
    driver.tap(cache);
    ASSERT_EQ(rows().size(), 2u) << "stop or go on";
    driver.tap(rows()[1]); // "继续"
    settle();
    EXPECT_FALSE(reader->cacherManager().bookKey().isEmpty());

    site.release();
    ASSERT_TRUE(testsupport::waitUntil([&] {
        settle();
        return reader->cacherManager().bookKey().isEmpty();
    }));
    EXPECT_EQ(cache->title(), QStringLiteral("缓存"));
    bool reported = false;
    for (QWidget *w : readingApp().window()->findChildren<QWidget *>())
        if (auto *hud = dynamic_cast<kit::Hud *>(w);
            hud && hud->isShowing() && hud->labelText() == QStringLiteral("缓存完成")) {
            reported = true;
            EXPECT_EQ(hud->detailsText(), QStringLiteral("进度:6/6 失败:0"));
        }
    EXPECT_TRUE(reported);
    for (int i = 0; i < kChapters; ++i)
        EXPECT_TRUE(
            BookDbManager::sharedInstance().isCpCached(QStringLiteral("第%1章 长街").arg(i + 1), i,
                                                       bookKey(book), QStringLiteral("long_site")))
            << i;
}

// Night mode, a theme and a typesetting change show on the page at once; the book's
// content filter applies to the chapters fetched.
TEST_F(TextReadingTest, NightModeThemesTypesettingAndTheFilterShowAtOnce)
{
    setting("tr_turnPageType", 0);
    fnd::Dict book = newBook();
    const QString dir = AppConfig::sharedInstance().getBookDir(book).toString();
    QDir().mkpath(dir);
    LCRecordManagerV2::sharedInstance().addRecordWithContent(
        QStringLiteral("巡夜人"), QStringLiteral("更夫"), QStringLiteral("bookFilter.plist"), dir);
    TextReadVC3 *reader = open(book, fnd::Dict{{"cpIndex", 0}, {"progress", 0}});
    ASSERT_NE(reader, nullptr);
    EXPECT_FALSE(reader->curPageTV()->string().contains(QStringLiteral("更夫")));
    EXPECT_TRUE(reader->curPageTV()->string().contains(QStringLiteral("巡夜人")));

    auto pageBackground = [reader] {
        return reader->pageContainerA()->curPageVC()->view()->backgroundColor();
    };
    const QColor day = pageBackground();
    tapZone(reader, 4);
    driver.tap(reader->toolBarRight()->viewWithTag(1301));
    settle();
    EXPECT_TRUE(ThemeManager::sharedInstance().darkModel());
    EXPECT_EQ(pageBackground().rgb(), QColor(30, 32, 36).rgb());
    EXPECT_TRUE(
        static_cast<kit::Button *>(reader->toolBarRight()->viewWithTag(1301))->isSelected());
    reader->changeToolBar();
    settle();
    EXPECT_TRUE(driver.saveScreenshot(screenshotPath(QStringLiteral("reader_night_theme.png"))));

    tapZone(reader, 4);
    driver.tap(reader->toolBarBottom()->viewWithTag(3));
    settle();
    EXPECT_TRUE(driver.saveScreenshot(screenshotPath(QStringLiteral("reader_settings_panel.png"))));
    driver.tap(reader->toolBarSetting()->viewWithTag(201));
    settle();
    EXPECT_FALSE(ThemeManager::sharedInstance().darkModel());
    EXPECT_EQ(ThemeManager::sharedInstance().curTheme().value("themeId").toInt(), 201);
    EXPECT_NE(pageBackground(), day);
    EXPECT_NE(pageBackground().rgb(), QColor(30, 32, 36).rgb());

    // A colour chosen in the theme list reaches the reader the same way (the list is the
    // theme event 299, a configured theme button's).
    reader->onToolBarThemeEventByTag(299);
    settle();
    EXPECT_TRUE(driver.saveScreenshot(screenshotPath(QStringLiteral("reader_theme_list.png"))));
    auto *themeList = dynamic_cast<readerui::TextReadThemeList *>(reader->toolBarTheme());
    ASSERT_NE(themeList, nullptr);
    ASSERT_TRUE(themeList->themeEvent);
    themeList->themeEvent(202);
    settle();
    EXPECT_EQ(ThemeManager::sharedInstance().curTheme().value("themeId").toInt(), 202);
    EXPECT_EQ(pageBackground().rgb(),
              LCCommonTool::sharedInstance()
                  .colorWithRgbString(
                      ThemeManager::sharedInstance().themeById(202)["bg"].toString(), false)
                  .rgb());

    // Its handle takes the list away, uncovering the panel.
    ASSERT_NE(themeList->viewWithTag(9998), nullptr);
    driver.tap(themeList->viewWithTag(9998));
    settle();
    EXPECT_GT(themeList->frame().top(), 800);

    // Wider line spacing from the typesetting list: the chapter is set again at once.
    const qint64 pages = shown(reader)->nPageCount();
    driver.tap(reader->toolBarSetting()->viewWithTag(20));
    settle();
    auto *list = dynamic_cast<readerui::TextReadPaibanList *>(reader->toolBarPaiban());
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->setKeyValue(QStringLiteral("lineSpacing"), 24));
    ASSERT_TRUE(waitForContent(reader));
    EXPECT_GT(shown(reader)->nPageCount(), pages);
    EXPECT_EQ(shown(reader)->nCpIndex(), 0);
}

// With "自动深色模式" on, night mode follows the desktop's colour scheme as it changes.
TEST_F(TextReadingTest, NightModeFollowsTheDesktopsColourScheme)
{
    setting("tr_turnPageType", 0);
    setting("tr_autoDarkModel", true);
    ThemeManager &themes = ThemeManager::sharedInstance();
    themes.setDarkModel(false);
    TextReadVC3 *reader = open(newBook(), fnd::Dict{{"cpIndex", 0}, {"progress", 0}});
    ASSERT_NE(reader, nullptr);
    auto background = [reader] {
        return reader->pageContainerA()->curPageVC()->view()->backgroundColor().rgb();
    };
    const QRgb day = background();
    kit::Application::shared().setDarkStyle(true);
    settle();
    EXPECT_TRUE(themes.darkModel());
    EXPECT_EQ(background(), QColor(30, 32, 36).rgb());
    kit::Application::shared().setDarkStyle(false);
    settle();
    EXPECT_FALSE(themes.darkModel());
    EXPECT_EQ(background(), day);
    // Off, the desktop's scheme leaves night mode alone.
    setting("tr_autoDarkModel", fnd::Value());
    kit::Application::shared().setDarkStyle(true);
    settle();
    EXPECT_FALSE(themes.darkModel());
    kit::Application::shared().setDarkStyle(false);
}

// Each turn mode half-way through a turn, as a person sees it.
TEST_F(TextReadingTest, ScreenshotsOfEveryTurnModeMidTurn)
{
    const char *names[] = {"slide", "curl", "vertical", "scroll"};
    for (int mode = 0; mode <= 3; ++mode) {
        SCOPED_TRACE(mode);
        setting("tr_turnPageType", mode);
        TextReadVC3 *reader = open(newBook(), fnd::Dict{{"cpIndex", 0}, {"progress", 0}});
        ASSERT_NE(reader, nullptr);
        kit::SteppedFrameClock frames;
        const bool vertical = mode >= 2;
        auto along = [vertical](double share) {
            return vertical ? QPointF(195, 844 * share) : QPointF(390 * share, 500);
        };
        driver.press(along(0.9));
        for (int i = 1; i <= 8; ++i)
            driver.moveTo(along(0.9 - 0.05 * i) + (vertical ? QPointF() : QPointF(0, 3 * i)));
        frames.step(2);
        settle();
        if (mode < 3) {
            ASSERT_TRUE(reader->pageContainerA()->isTurning());
        } else {
            EXPECT_GT(reader->pageContainerB()->tableView()->contentOffset().y(), 100);
        }
        EXPECT_TRUE(driver.saveScreenshot(
            screenshotPath(QStringLiteral("reader_%1_mid_turn.png").arg(names[mode]))));
        driver.release(along(0.5));
        kit::Driver::waitForDeceleration();
        ASSERT_TRUE(waitForContent(reader));
        navigation()->popToRootViewController(false);
        driver.waitForAnimations();
    }
}

// The scroll list names, in its header, the chapter of the text in the middle of the screen
// at every step, by keys to the end of the book and by the wheel back; the end-of-book note
// sits below the last page, clear of the page's text and of the bar under it. Ctrl+F opens
// the search of the book's text.
TEST_F(TextReadingTest, TheScrollListNamesTheChapterOnScreenAndEndsBelowTheLastPage)
{
    setting("tr_turnPageType", 3);
    TextReadVC3 *reader = open(newBook(), fnd::Dict{{"cpIndex", 0}, {"progress", 0}});
    ASSERT_NE(reader, nullptr);
    TextRScrollContainer *list = reader->pageContainerB();
    ASSERT_NE(list, nullptr);
    kit::TableView *table = list->tableView();
    kit::RefreshAutoFooter *footer = table->refreshFooter();
    ASSERT_NE(footer, nullptr);
    auto headerNamesTheChapterInTheMiddle = [&] {
        const double middle = table->contentOffset().y() + table->bounds().height() / 2;
        const auto path = table->indexPathForRowAtPoint(QPointF(10, middle));
        const qint64 chapter = path ? list->arrCpIndex().at(size_t(path->section)) : -1;
        return list->titleLb()->text() == QStringLiteral("第%1章 长街").arg(chapter + 1);
    };
    for (int i = 0; i < 200 && !(at(reader).first == kChapters - 1 &&
                                 footer->state() == kit::RefreshState::NoMoreData);
         ++i) {
        ASSERT_TRUE(step(reader, [&] { driver.pressKey(Qt::Key_PageDown); }));
        ASSERT_TRUE(headerNamesTheChapterInTheMiddle()) << "key step " << i;
    }
    ASSERT_EQ(at(reader).first, kChapters - 1);

    // The end of the list: the note lies under the last page and shows whole above the bar.
    const double maxOffset =
        table->contentSize().height() + table->contentInset().bottom - table->bounds().height();
    table->setContentOffset(QPointF(0, maxOffset));
    settle();
    EXPECT_GE(footer->frame().top(), table->contentSize().height());
    const double footerBottomOnScreen = footer->frame().bottom() - table->contentOffset().y();
    EXPECT_LE(footerBottomOnScreen, list->widgetViewB()->frame().top() + 0.5);
    EXPECT_TRUE(
        driver.saveScreenshot(screenshotPath(QStringLiteral("scroll_reader_book_end.png"))));

    // Back by the wheel, a notch at a time, into the fourth chapter.
    for (int i = 0; i < 200 && at(reader).first > 3; ++i) {
        driver.wheel(QPointF(195, 422), QPoint(0, 120));
        kit::Driver::waitForDeceleration();
        settle();
        ASSERT_TRUE(headerNamesTheChapterInTheMiddle()) << "wheel notch " << i;
    }

    // Ctrl+F in the reader opens the search of the book's text.
    driver.pressKey(Qt::Key_F, Qt::ControlModifier);
    driver.waitForAnimations();
    settle();
    kit::ViewController *top = LCInterfaceTool::sharedInstance().topViewControllerNoAlertVC();
    if (auto *nav = dynamic_cast<kit::NavigationController *>(top)) top = nav->topViewController();
    EXPECT_NE(dynamic_cast<readerui::TextReadSearchVC *>(top), nullptr);
    if (top && top->presentingViewController()) top->dismissViewController(false);
    driver.waitForAnimations();
}

namespace {

// The control titled so among a view's descendants.
kit::Control *controlTitled(kit::View *root, const QString &title)
{
    if (!root) return nullptr;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (auto *b = dynamic_cast<kit::Button *>(w); b && b->title() == title) return b;
    }
    return nullptr;
}

// The rows of the pop-over menu shown now.
std::vector<kit::Control *> popoverRows()
{
    std::vector<kit::Control *> out;
    if (kit::View *menu = kit::PopoverMenu::current())
        for (kit::View *v : menu->subviews())
            if (auto *row = dynamic_cast<kit::Control *>(v)) out.push_back(row);
    return out;
}

} // namespace

class ReaderToolsTest : public TextReadingTest
{
protected:
    void SetUp() override
    {
        TextReadingTest::SetUp();
        setting("tr_turnPageType", 0);
        setting("tr_useLongPress", fnd::Value()); // as installed
    }
    // The screen on top of the window's stack.
    static kit::ViewController *top()
    {
        kit::ViewController *vc = LCInterfaceTool::sharedInstance().topViewControllerNoAlertVC();
        if (auto *nav = dynamic_cast<kit::NavigationController *>(vc))
            vc = nav->topViewController();
        return vc;
    }
    // A right click on the words of the page's second paragraph: that paragraph is selected.
    QString selectParagraph(TextReadVC3 *reader)
    {
        TextReadTV *tv = reader->curPageTV();
        if (!tv) return {};
        const QPointF at = tv->convertPoint(wordsOfParagraph(tv, 2), nullptr);
        QWindow *handle = readingApp().window()->windowHandle();
        const QPointF global = readingApp().window()->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::RightButton, Qt::RightButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::RightButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &release);
        settle();
        return tv->selectedText();
    }
    // The middle of the words that open paragraph n of the page, in the view's coordinates.
    static QPointF wordsOfParagraph(TextReadTV *tv, int n)
    {
        const qsizetype start = tv->string().indexOf(QStringLiteral("段。夜色"), 0);
        qsizetype at = start;
        for (int i = 1; i < n && at >= 0; ++i)
            at = tv->string().indexOf(QStringLiteral("段。夜色"), at + 1);
        const auto rects = LCCoreTextUtil::sharedInstance().contentRectsByRange(
            {at < 0 ? 0 : at, 4}, tv->frameRef());
        if (!rects || rects->empty()) return {};
        const QRectF r = rects->front();
        return QPointF(r.center().x(), tv->bounds().height() - r.center().y());
    }
    // The top bar's "…" and a row of its menu ("搜索内容", "内容过滤", "刷新本章", "原网页",
    // "站点登录").
    void chooseFromMore(TextReadVC3 *reader, size_t row)
    {
        tapZone(reader, 4);
        kit::View *more = reader->toolBarHeader()->viewWithTag(8);
        ASSERT_NE(more, nullptr);
        driver.tap(more);
        driver.waitForAnimations();
        const std::vector<kit::Control *> rows = popoverRows();
        ASSERT_EQ(rows.size(), 5u) << "the menu of …";
        driver.tap(rows[row]);
        driver.waitForAnimations();
        settle();
    }
    // Types into the search screen's field and searches; true when the results came.
    bool search(readerui::TextReadSearchVC *screen, const QString &text)
    {
        kit::TextField *field = screen->searchBar()->textField();
        driver.tap(field);
        field->setText(QString());
        driver.typeText(text);
        driver.pressReturn();
        // The stored chapters are read and searched on the workers before the main thread
        // takes its next event, so before the step that shows them has started (as a fast
        // disk and a busy main thread make it). The step starts at once or half a second
        // after it is asked for; then the clock stands still.
        fnd::dispatch::waitForGlobal();
        advance(0.5);
        return testsupport::waitUntil([&] {
            settle();
            return !screen->searching() && screen->arrBaseData().isArray() &&
                   !screen->arrBaseData().array().isEmpty();
        });
    }
    void back()
    {
        driver.pressKey(Qt::Key_Escape);
        driver.waitForAnimations();
        settle();
    }
};

// A right click selects a paragraph whose menu searches the book for it or filters it; "…"
// opens the search and the filter with nothing typed; a click on a hit turns the reader to
// the hit's page.
TEST_F(ReaderToolsTest, TheSearchAndTheFilterAreReachedFromThePageAndAHitTurnsTheReader)
{
    const fnd::Dict book = newBook();
    // Chapter 4 is read first, so that it is stored for the search.
    TextReadVC3 *reader = open(book, fnd::Dict{{"cpIndex", 3}, {"progress", 0}});
    ASSERT_NE(reader, nullptr);
    readingApp().openReader(book, QString(), fnd::Dict{{"cpIndex", 0}, {"progress", 0}});
    ASSERT_TRUE(testsupport::waitUntil([&] {
        settle();
        return at(reader) == std::pair<qint64, qint64>{0, 0};
    }));
    ASSERT_TRUE(waitForContent(reader));

    // The selection's "搜索": the search screen with the paragraph.
    const QString paragraph = selectParagraph(reader);
    ASSERT_TRUE(paragraph.startsWith(QStringLiteral("第1章第2段"))) << paragraph.toStdString();
    ASSERT_TRUE(kit::EditMenu::isMenuVisible());
    EXPECT_TRUE(driver.saveScreenshot(screenshotPath(QStringLiteral("reader_selection_menu.png"))));
    kit::Control *searchItem = controlTitled(kit::EditMenu::menuView(), QStringLiteral("搜索"));
    ASSERT_NE(searchItem, nullptr);
    driver.tap(searchItem);
    driver.waitForAnimations();
    settle();
    auto *screen = dynamic_cast<readerui::TextReadSearchVC *>(top());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->searchBar()->text(), paragraph);
    back();
    ASSERT_EQ(top(), reader);

    // The selection's "过滤": the filter's dialog, filled with the paragraph.
    ASSERT_EQ(selectParagraph(reader), paragraph);
    kit::Control *filterItem = controlTitled(kit::EditMenu::menuView(), QStringLiteral("过滤"));
    ASSERT_NE(filterItem, nullptr);
    driver.tap(filterItem);
    driver.waitForAnimations();
    settle();
    kit::AlertController *dialog = driver.topAlert();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), QStringLiteral("请输入要过滤的内容"));
    ASSERT_FALSE(dialog->textFields().empty());
    EXPECT_EQ(dialog->textFields().front()->text(), paragraph.trimmed());
    ASSERT_TRUE(driver.answerAlert(QStringLiteral("取消")));
    EXPECT_EQ(top()->title(), QStringLiteral("内容过滤"));
    back();
    ASSERT_EQ(top(), reader);

    // "…": the filter with nothing typed, then the search.
    ASSERT_NO_FATAL_FAILURE(chooseFromMore(reader, 1));
    EXPECT_EQ(top()->title(), QStringLiteral("内容过滤"));
    EXPECT_EQ(driver.topAlert(), nullptr);
    back();
    ASSERT_NO_FATAL_FAILURE(chooseFromMore(reader, 0));
    screen = dynamic_cast<readerui::TextReadSearchVC *>(top());
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->searchBar()->text().isEmpty());
    ASSERT_TRUE(search(screen, QStringLiteral("第4章第12段")));
    EXPECT_TRUE(driver.saveScreenshot(screenshotPath(QStringLiteral("reader_search_hits.png"))));

    // A click on the hit: the reader, on the page that holds it.
    screen->tableView()->layoutIfNeeded();
    kit::TableViewCell *hit = screen->tableView()->cellForRowAtIndexPath(kit::IndexPath{0, 0});
    ASSERT_NE(hit, nullptr);
    driver.tap(hit->contentView());
    driver.waitForAnimations();
    ASSERT_TRUE(testsupport::waitUntil([&] {
        settle();
        return top() == reader && at(reader).first == 3 && waitForContent(reader);
    }));
    EXPECT_GT(at(reader).second, 0);
    EXPECT_TRUE(reader->curPageTV()->string().contains(QStringLiteral("第4章第12段")))
        << reader->curPageTV()->string().toStdString();
}

// The settings panel's theme row ends with a cell that opens the theme list, whose custom
// rows lead to the theme editor.
TEST_F(ReaderToolsTest, TheThemeRowsLastCellLeadsToTheCustomThemeEditor)
{
    TextReadVC3 *reader = open(newBook(), fnd::Dict{{"cpIndex", 0}, {"progress", 0}});
    ASSERT_NE(reader, nullptr);
    tapZone(reader, 4);
    driver.tap(reader->toolBarBottom()->viewWithTag(3));
    settle();
    kit::View *cell = reader->toolBarSetting()->viewWithTag(299);
    ASSERT_NE(cell, nullptr) << "the theme row has no way to the theme list";
    EXPECT_EQ(static_cast<kit::Button *>(cell)->title(), QStringLiteral("更多主题"));
    const QRectF onScreen = cell->convertRect(cell->bounds(), nullptr);
    EXPECT_TRUE(QRectF(QPointF(), readingApp().window()->frame().size()).contains(onScreen));
    EXPECT_TRUE(
        driver.saveScreenshot(screenshotPath(QStringLiteral("reader_panel_theme_list_cell.png"))));
    driver.tap(cell);
    settle();
    auto *list = dynamic_cast<readerui::TextReadThemeList *>(reader->toolBarTheme());
    ASSERT_NE(list, nullptr);
    EXPECT_LT(list->frame().top(), readingApp().window()->frame().height());
    list->scrollToRowAtIndexPath(kit::IndexPath{2, 0}, kit::ScrollPosition::Middle, false);
    list->layoutIfNeeded();
    kit::TableViewCell *custom = list->cellForRowAtIndexPath(kit::IndexPath{2, 0});
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->textLabel()->text(), QStringLiteral("自定义颜色"));
    driver.tap(custom);
    driver.waitForAnimations();
    kit::AlertController *editor = driver.topAlert();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->title(), QStringLiteral("自定义颜色"));
    EXPECT_EQ(editor->textFields().size(), 3u);
    EXPECT_TRUE(driver.saveScreenshot(screenshotPath(QStringLiteral("reader_theme_editor.png"))));
    ASSERT_TRUE(driver.answerAlert(QStringLiteral("取消")));
}
