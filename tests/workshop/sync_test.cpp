#include "workshop_fixture.h"

#include "core/routing/LCControllerManager.h"
#include "platform/kit/alert_controller.h"
#include "platform/kit/application.h"
#include "platform/kit/hud.h"
#include "platform/kit/table_view_cell.h"
#include "platform/kit/text_input.h"
#include "storage/records/LCRecordManagerV2.h"
#include "workshop/list/SourceShareFiles.h"
#include "workshop/sync/ConfigSourceModelSyncCon.h"

#include <QCoreApplication>

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>

using fnd::Array;
using fnd::Dict;

namespace {

// The titles and details of every HUD in the view tree.
void hudTexts(const kit::View *view, QStringList &out)
{
    if (auto *hud = dynamic_cast<const kit::Hud *>(view))
        out << hud->labelText() << hud->detailsText();
    for (const kit::View *child : view->subviews())
        hudTexts(child, out);
}

// Holds a request until the test lets it go.
struct Gate
{
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    void wait()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return open; });
    }
    void release()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

} // namespace

class SyncTest : public WorkshopTest
{
protected:
    void SetUp() override
    {
        WorkshopTest::SetUp();
        workshop::WorkshopServices current = workshop::WorkshopServices::current();
        current.records = services.records.get();
        workshop::WorkshopServices::install(current);
    }

    void TearDown() override
    {
        for (Gate &gate : gates)
            gate.release();
        WorkshopTest::TearDown();
    }

    // Serves a book-source file at the path, enciphered as the store writes its own.
    void serveFile(const std::string &path, const Dict &models)
    {
        const std::string bytes = workshop::encodeSources(models).toStdString();
        site.server().Get(path, [bytes](const httplib::Request &, httplib::Response &res) {
            res.set_content(bytes, "application/octet-stream");
        });
    }
    void servePage(const std::string &path, const QString &html)
    {
        site.server().Get(
            path, [body = html.toStdString()](const httplib::Request &, httplib::Response &res) {
                res.set_content(body, "text/html; charset=utf-8");
            });
    }

    ConfigSourceModelSyncCon *showImport()
    {
        showList();
        sync = ConfigSourceModelSyncCon::create();
        nav->pushViewController(sync, false);
        driver.waitForAnimations();
        return sync;
    }

    // Waits for the store's summary and gives its text.
    QString importTip()
    {
        const bool shown = testsupport::waitUntil(
            [&] { return driver.topAlert() && driver.topAlert()->title() == "同步提示"; }, 30000);
        if (!shown) {
            QStringList huds;
            hudTexts(window.get(), huds);
            ADD_FAILURE() << "no summary; HUDs: " << huds.join(" | ").toStdString()
                          << "; hits: " << site.totalHits()
                          << (driver.topAlert() ? driver.topAlert()->title().toStdString() : "");
        }
        return shown ? driver.topAlert()->message() : QString();
    }

    Dict named(const QString &name, double time, const QString &desc = {})
    {
        Dict model = source(name, "text", site.baseUrl());
        model.set("lastModifyTime", time);
        if (!desc.isEmpty()) model.set("desc", desc);
        return model;
    }

    testsupport::LoopbackServer site;
    ConfigSourceModelSyncCon *sync = nullptr;
    std::array<Gate, 2> gates;
};

TEST_F(SyncTest, APageOfTwoFileLinksAndATypedFileImportAllThreeOnce)
{
    serveFile("/a.qbs", Dict{{"甲源", named("甲源", kStart)}});
    serveFile("/b.qbs", Dict{{"乙源", named("乙源", kStart)}});
    serveFile("/c.qbs", Dict{{"丙源", named("丙源", kStart)}});
    ASSERT_TRUE(site.start());
    servePage("/list.html", QStringLiteral("<html><body><a href=\"%1\">甲</a> <a href=\"%2\">乙</a>"
                                           " <a href=\"%1\">甲again</a></body></html>")
                                .arg(site.url("/a.qbs"), site.url("/b.qbs")));
    showImport();
    EXPECT_EQ(sync->title(), "导入站点");
    // The typed file and the page; the file is typed twice and a page link repeats it.
    sync->inputView()->setText(
        QStringLiteral("  看这里 %1\n%2 再来 %2 %3\n")
            .arg(site.url("/list.html"), site.url("/c.qbs"), site.url("/a.qbs")));
    sync->loadStr(sync->inputView()->text());
    // The files answer in any order.
    const QStringList tip = importTip().split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(tip.size(), 2);
    EXPECT_EQ(tip[0], "导入(3个):");
    QStringList names = tip[1].split(u',');
    names.sort();
    EXPECT_EQ(names, (QStringList{"丙源", "乙源", "甲源"}));
    for (const char *path : {"/list.html", "/a.qbs", "/b.qbs", "/c.qbs"})
        EXPECT_EQ(site.hits(path), 1) << path;
    EXPECT_FALSE(sync->isLoading());
    for (const char *name : {"甲源", "乙源", "丙源"})
        EXPECT_TRUE(reopenedStore()->dicModelList().value(name).isDict()) << name;

    // The trimmed input is remembered, shown under the input, and kept when the screen goes.
    const QString typed = QStringLiteral("看这里 %1\n%2 再来 %2 %3")
                              .arg(site.url("/list.html"), site.url("/c.qbs"), site.url("/a.qbs"));
    ASSERT_EQ(sync->tableView()->numberOfRowsInSection(0), 1);
    EXPECT_EQ(sync->tableView()->cellForRowAtIndexPath({0, 0})->textLabel()->text(), typed);
    driver.answerAlert("确定");

    // A tap on the entry imports again: every address is asked anew, nothing is newer.
    sync->tableViewDidSelectRowAtIndexPath(sync->tableView(), {0, 0});
    const QString again = importTip();
    EXPECT_TRUE(again.startsWith("\n无须更新:\n")) << again.toStdString();
    for (const char *path : {"/list.html", "/a.qbs", "/b.qbs", "/c.qbs"})
        EXPECT_EQ(site.hits(path), 2) << path;
    driver.answerAlert("确定");
    leaveList();
    services.records->waitForWrites();
    LCRecordManagerV2 reread(services.records->defaultDirPath());
    const fnd::Value history =
        reread.getRecordsByFileName(ConfigSourceModelSyncCon::kHistoryFile, QString(), 1);
    ASSERT_EQ(history.array().size(), 1);
    EXPECT_EQ(history.at(0)[kRecordKeyKey].toString(), typed);
}

TEST_F(SyncTest, APageMayLeadOnlyToWebFiles)
{
    // A configured link rule that takes every address ending in "qbs", whatever its scheme.
    services.app->setBaseConfig(
        Dict{{"sourceModelSyncConfig",
              Dict{{"findQbsLink",
                    Dict{{"actionID", "findQbsLink"},
                         {"parserID", "DOM"},
                         {"validConfig", ""},
                         {"requestInfo", "@js:return params.url;"},
                         {"responseFormatType", "text"},
                         {"JSParser",
                          "function functionName(c, p, page) {"
                          " return String(page).match(/[a-z]+:\\/\\/[^\\s\"<>]+qbs/g); }"}}}}}});
    serveFile("/a.qbs", Dict{{"甲源", named("甲源", kStart)}});
    const QString local = services.root() + QStringLiteral("/private.qbs");
    ASSERT_TRUE(workshop::writeSourceFile(local, Dict{{"本地", named("本地", kStart)}}));
    const QString fileLink = QUrl::fromLocalFile(local).toString();
    ASSERT_TRUE(site.start());
    servePage("/list.html", QStringLiteral("<a href=\"%1\">a</a><a href=\"%2\">b</a>")
                                .arg(fileLink, site.url("/a.qbs")));
    showImport();
    sync->loadStr(site.url("/list.html"));
    EXPECT_EQ(importTip(), "\n导入(1个):\n甲源\n");
    QStringList huds;
    hudTexts(window.get(), huds);
    EXPECT_FALSE(huds.contains(fileLink)) << "the local file was asked for";
    EXPECT_TRUE(store->dicModelList().value("本地").isNil());
}

TEST_F(SyncTest, RepliesOfAnEarlierImportAreDropped)
{
    // The same file is asked for by two imports; its first answer is the older text.
    std::atomic<int> served{0};
    std::atomic<bool> firstAnswered{false};
    const std::string older = workshop::encodeSources(Dict{{"甲源", named("甲源", kStart, "旧")},
                                                           {"多余", named("多余", kStart)}})
                                  .toStdString();
    const std::string newer =
        workshop::encodeSources(Dict{{"甲源", named("甲源", kStart, "新")}}).toStdString();
    site.server().Get("/same.qbs",
                      [&, older, newer](const httplib::Request &, httplib::Response &res) {
                          const int n = served++;
                          gates[n < 1 ? 0 : 1].wait();
                          res.set_content(n < 1 ? older : newer, "application/octet-stream");
                          if (n < 1) firstAnswered = true;
                      });
    ASSERT_TRUE(site.start());
    showImport();
    sync->loadStr(site.url("/same.qbs"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return served == 1; }));
    sync->loadStr(site.url("/same.qbs"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return served == 2; }));
    // The first import's answer comes in while the second's is still out.
    gates[0].release();
    ASSERT_TRUE(testsupport::waitUntil([&] { return firstAnswered.load(); }));
    fnd::dispatch::waitForGlobal();
    QCoreApplication::processEvents();
    EXPECT_TRUE(sync->isLoading());
    gates[1].release();
    EXPECT_EQ(importTip(), "\n导入(1个):\n甲源\n");
    EXPECT_EQ(store->dicModelList().value("甲源")["desc"].toString(), "新");
    EXPECT_TRUE(store->dicModelList().value("多余").isNil());
}

TEST(SyncMerge, TheNewestOfANameWinsAndTiesKeepTheFirst)
{
    auto model = [](const char *name, double time, int tag) {
        return Dict{{"sourceName", name}, {"lastModifyTime", time}, {"tag", tag}};
    };
    const double t = 1750000000;
    struct Case
    {
        const char *what;
        Array models;
        int kept;
    } cases[] = {
        // One minute apart: 32-bit floats hold these two times as the same number.
        {"a minute newer", Array{model("源", t, 1), model("源", t + 60, 2)}, 2},
        {"a minute older", Array{model("源", t + 60, 1), model("源", t, 2)}, 1},
        {"the same time", Array{model("源", t, 1), model("源", t, 2)}, 1},
        {"no time is oldest", Array{Dict{{"sourceName", "源"}, {"tag", 1}}, model("源", 1, 2)}, 2},
    };
    for (const Case &c : cases) {
        const Dict merged = ConfigSourceModelSyncCon::mergeByName(c.models);
        EXPECT_EQ(merged.size(), 1) << c.what;
        EXPECT_EQ(merged.value("源")["tag"].toInt(), c.kept) << c.what;
    }
    const Dict skipped = ConfigSourceModelSyncCon::mergeByName(
        Array{QStringLiteral("text"), Dict{{"sourceName", 3}}, model("好", t, 1)});
    EXPECT_EQ(skipped.keys(), QStringList{"好"});
}

TEST(SyncAddresses, EachAddressOnceAndTheEndsOfSentencesLeftOut)
{
    EXPECT_EQ(
        ConfigSourceModelSyncCon::findUrls(
            "见 https://a.example/x.qbs, 和 HTTP://b.example/p?q=1. 又 https://a.example/x.qbs"
            " ftp://c.example/f.qbs file:///home/u/s.qbs mailto:x@y.z"),
        (QStringList{"https://a.example/x.qbs", "HTTP://b.example/p?q=1", "ftp://c.example/f.qbs",
                     "file:///home/u/s.qbs"}));
    EXPECT_TRUE(ConfigSourceModelSyncCon::findUrls("没有网址 www.example.com").isEmpty());
}

TEST_F(SyncTest, NoAddressSaysSoAndTheListOpensTheScreen)
{
    ASSERT_TRUE(site.start());
    showList();
    kit::Pasteboard::general().setString(QStringLiteral("复制的 %1").arg(site.url("/x.qbs")));
    LCControllerManager::sharedInstance().showParamsParent(
        QStringLiteral("ConfigSourceModelSyncCon"), Dict(), list);
    driver.waitForAnimations();
    sync = dynamic_cast<ConfigSourceModelSyncCon *>(nav->topViewController());
    ASSERT_NE(sync, nullptr);
    EXPECT_EQ(sync->inputView()->text(), QStringLiteral("复制的 %1").arg(site.url("/x.qbs")));
    sync->loadStr(QStringLiteral("www.example.com"));
    QStringList huds;
    hudTexts(window.get(), huds);
    EXPECT_TRUE(huds.contains("URL错误"));
    EXPECT_EQ(site.totalHits(), 0);
    EXPECT_FALSE(sync->isLoading());

    // Coming back to the app with a link on the pasteboard fills an emptied input.
    sync->inputView()->setText(QString());
    kit::Pasteboard::general().setString(site.url("/y.qbs"));
    kit::Application::shared().changeState(kit::Application::State::Inactive);
    kit::Application::shared().changeState(kit::Application::State::Active);
    EXPECT_EQ(sync->inputView()->text(), site.url("/y.qbs"));
}

TEST_F(SyncTest, ScreenshotOfTheImportScreen)
{
    const QString file = ConfigSourceModelSyncCon::kHistoryFile;
    services.records->addRecordWithContent(QString(), "https://a.example/list.html", file, {});
    clock.advance(10);
    services.records->addRecordWithContent(
        QString(),
        "https://b.example/one.qbs\nhttps://b.example/two.qbs 和一个页面 https://c.example/", file,
        {});
    kit::Pasteboard::general().setString(QString());
    showImport();
    driver.waitForAnimations();
    EXPECT_TRUE(sync->inputView()->text().isEmpty()) << "the placeholder shows";
    ASSERT_EQ(sync->tableView()->numberOfRowsInSection(0), 2);
    EXPECT_TRUE(sync->tableView()->cellForRowAtIndexPath({0, 0})->textLabel()->text().startsWith(
        "https://b.example/one.qbs"))
        << "the newest first";
    ASSERT_TRUE(driver.saveScreenshot(screenshotPath("source_import.png")));
}
