/*
 * Takes the source import from typed text to stored sources: addresses are found in the text,
 * pages are followed to the files they link to, the files are merged into the store, and a summary
 * alert tells the outcome. A typical test registers answers on the loopback server, opens the
 * screen with showImport(), calls loadStr() and waits in importTip(), then compares the summary,
 * the store, the failures and the server's hit counts. Server handlers run on other threads, so
 * what they share with a test body goes through gates, locks or atomics. Merging and address
 * finding are also tested alone, and one test runs the import in a separate process.
 */
#include "workshop_fixture.h"

#include "ui/routing/LCControllerManager.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/application/application.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/alerts/hud.h"
#include "platform/kit/lists/table_view_cell.h"
#include "platform/kit/controls/text_input.h"
#include "storage/records/LCRecordManagerV2.h"
#include "workshop/list/SourceShareFiles.h"
#include "workshop/sync/ConfigSourceModelSyncCon.h"
#include "ui/bases/AppHost.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "ui/widgets/EmptyStateView.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>

using fnd::Array;
using fnd::Dict;

namespace {

// The titles and details of every HUD in the view tree.
void hudTexts(const kit::View *view, QStringList &out)
{
    // Adds two entries for each HUD, label then details, even when one is empty. The driver's own
    // hudTexts() differs: it gives label and details as one text joined by "/".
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
    // Guarded by mutex. It is set to true once and not set back, so a wait() that comes after
    // release() returns at once.
    bool open = false;
    void wait()
    {
        std::unique_lock lock(mutex);
        // The condition is checked again on every wake-up, so a spurious wake-up does not let the
        // request through early.
        changed.wait(lock, [this] { return open; });
    }
    void release()
    {
        std::lock_guard lock(mutex);
        open = true;
        // Wakes all waiters, since several requests can be held at the same gate.
        changed.notify_all();
    }
};

} // namespace

// Fixture for the import tests: its helpers serve source files and pages, open the import screen
// and wait for the summary. Handlers that must answer in a set order wait on its gates.
class SyncTest : public WorkshopTest
{
protected:
    void SetUp() override
    {
        WorkshopTest::SetUp();
        // Starts from the services the base set-up installed and replaces only the record manager,
        // so the others stay in place. This has to follow WorkshopTest::SetUp().
        workshop::WorkshopServices current = workshop::WorkshopServices::current();
        current.records = services.records.get();
        workshop::WorkshopServices::install(current);
    }

    void TearDown() override
    {
        // Opened before anything is taken down: a handler still blocked in wait() would hold its
        // server thread, and the server could not finish. Releasing a gate a second time changes
        // nothing.
        for (Gate &gate : gates)
            gate.release();
        WorkshopTest::TearDown();
    }

    // Serves a book-source file at the path, enciphered as the store writes its own.
    void serveFile(const std::string &path, const Dict &models)
    {
        // Enciphered once, on the test's thread. The handler owns a copy of the bytes, so it
        // neither touches the Dict from a server thread nor depends on the caller's models living
        // on.
        const std::string bytes = workshop::encodeSources(models).toStdString();
        site.server().Get(path, [bytes](const httplib::Request &, httplib::Response &res) {
            res.set_content(bytes, "application/octet-stream");
        });
    }
    void servePage(const std::string &path, const QString &html)
    {
        // toStdString() gives UTF-8, which is why the content type names that charset; the pages
        // hold Chinese text.
        site.server().Get(
            path, [body = html.toStdString()](const httplib::Request &, httplib::Response &res) {
                res.set_content(body, "text/html; charset=utf-8");
            });
    }

    ConfigSourceModelSyncCon *showImport()
    {
        // The list comes first because the import screen is pushed on top of it. The controller is
        // also kept in sync for the test to use.
        showList();
        sync = ConfigSourceModelSyncCon::create();
        nav->pushViewController(sync, false);
        driver.waitForAnimations();
        return sync;
    }

    // Waits for the store's summary and gives its text.
    QString importTip()
    {
        // Allows 30 s. On a timeout it records a failure that does not stop the test, with the HUD
        // texts, the hit count and the title of any other alert, and returns an empty string. The
        // summary alert stays up: a test that goes on must answer it itself.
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

    // A source with a chosen lastModifyTime, the value that decides whether an import replaces a
    // stored source. The optional desc tells apart two versions of the same name and time.
    Dict named(const QString &name, double time, const QString &desc = {})
    {
        Dict model = source(name, "text", site.baseUrl());
        model.set("lastModifyTime", time);
        if (!desc.isEmpty()) model.set("desc", desc);
        return model;
    }

    // Declared before site and therefore destroyed after it, so a handler that is still finishing
    // has its gate until the server is gone.
    std::array<Gate, 2> gates;
    testsupport::LoopbackServer site;
    // Null until showImport(), or a test that reaches the screen by another way, sets it.
    ConfigSourceModelSyncCon *sync = nullptr;
};

// Four addresses are asked for: the page and three files. a.qbs is named three times, twice on the
// page and once in the typed text, and c.qbs twice, yet each gets one hit. Repeats are thus
// dropped across typed and found links alike.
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
    // The summary begins with an empty line; with empty parts skipped, what is left is the heading
    // with the count and one line of names joined by commas.
    ASSERT_EQ(tip.size(), 2);
    EXPECT_EQ(tip[0], "导入(3个):");
    QStringList names = tip[1].split(u',');
    // Names stand in order of arrival, which varies, so they are sorted before comparing. QString
    // orders by UTF-16 code unit: 丙 (4E19), 乙 (4E59), 甲 (7532).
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
    // The files carry kStart again, the time already stored, and an equal time is no update. Only
    // the heading is compared, as the names after it come in varying order.
    EXPECT_TRUE(again.startsWith("\n无须更新:\n")) << again.toStdString();
    for (const char *path : {"/list.html", "/a.qbs", "/b.qbs", "/c.qbs"})
        EXPECT_EQ(site.hits(path), 2) << path;
    driver.answerAlert("确定");
    leaveList();
    // Record writes may still be under way. The second manager below reads the same directory by
    // itself, so it must not start before they are done.
    services.records->waitForWrites();
    LCRecordManagerV2 reread(services.records->defaultDirPath());
    const fnd::Value history =
        reread.getRecordsByFileName(ConfigSourceModelSyncCon::kHistoryFile, QString(), 1);
    // The text was imported twice, first as typed and then by a tap, but the history holds it
    // once.
    ASSERT_EQ(history.array().size(), 1);
    EXPECT_EQ(history.at(0)[kRecordKeyKey].toString(), typed);
}

// An empty list says how to get sources, and its button opens the import; what the import
// brings counts at once on the import screen's back button, the list's title.
TEST_F(SyncTest, AnEmptyListLeadsToTheImportWhoseBackButtonCountsWhatCame)
{
    // One file with two sources, so the 2 in the summary and the titles counts sources and not
    // files.
    serveFile("/a.qbs", Dict{{"甲源", named("甲源", kStart)}, {"乙源", named("乙源", kStart)}});
    ASSERT_TRUE(site.start());
    showList();
    EXPECT_EQ(list->title(), "站点(0)");
    auto *hint = dynamic_cast<ui::EmptyStateView *>(list->tableView()->backgroundView());
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->title(), "还没有站点");
    EXPECT_TRUE(hint->hint().contains("导入")) << hint->hint().toStdString();
    ASSERT_EQ(hint->buttons().size(), 1u);
    driver.saveScreenshot(QStringLiteral(QUORVEL_SCREENSHOT_DIR "/source_list_empty.png"));
    driver.tap(hint->buttons().front());
    driver.waitForAnimations();
    sync = dynamic_cast<ConfigSourceModelSyncCon *>(nav->topViewController());
    ASSERT_NE(sync, nullptr);
    ASSERT_NE(nav->navigationBar()->backButton(), nullptr);
    EXPECT_EQ(nav->navigationBar()->backButton()->title(), "站点(0)");

    sync->loadStr(site.url("/a.qbs"));
    EXPECT_TRUE(importTip().contains("导入(2个):"));
    driver.answerAlert("确定");
    EXPECT_EQ(nav->navigationBar()->backButton()->title(), "站点(2)");
    nav->popViewController(false);
    driver.waitForAnimations();
    EXPECT_EQ(list->title(), "站点(2)");
    // The hint goes away as soon as the list has sources to show.
    EXPECT_EQ(list->tableView()->backgroundView(), nullptr);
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
    // A real, readable source file, so that following the file link would bring in 本地 and be seen.
    // With a missing file the test would pass even if the link were followed.
    ASSERT_TRUE(workshop::writeSourceFile(local, Dict{{"本地", named("本地", kStart)}}));
    const QString fileLink = QUrl::fromLocalFile(local).toString();
    ASSERT_TRUE(site.start());
    servePage("/list.html", QStringLiteral("<a href=\"%1\">a</a><a href=\"%2\">b</a>")
                                .arg(fileLink, site.url("/a.qbs")));
    showImport();
    sync->loadStr(site.url("/list.html"));
    // The whole summary is compared: it has no failure part, so a file link found on a page is
    // dropped without being named. Typed ones are named, as
    // TypedLinksOtherThanWebLinksAreRefusedAtOnce shows.
    EXPECT_EQ(importTip(), "\n导入(1个):\n甲源\n");
    QStringList huds;
    hudTexts(window.get(), huds);
    EXPECT_FALSE(huds.contains(fileLink)) << "the local file was asked for";
    EXPECT_TRUE(store->dicModelList().value("本地").isNil());
}

TEST_F(SyncTest, RepliesOfAnEarlierImportAreDropped)
{
    // The same file is asked for by two imports; its first answer is the older text. The
    // handler may still be answering once the body has ended (TearDown opens its gates), so
    // what it counts is shared with it rather than left on the body's stack.
    struct Served
    {
        // Atomic because server threads write these while the test's thread polls them.
        std::atomic<int> count{0};
        std::atomic<bool> firstAnswered{false};
    };
    const auto served = std::make_shared<Served>();
    const std::string older = workshop::encodeSources(Dict{{"甲源", named("甲源", kStart, "旧")},
                                                           {"多余", named("多余", kStart)}})
                                  .toStdString();
    const std::string newer =
        workshop::encodeSources(Dict{{"甲源", named("甲源", kStart, "新")}}).toStdString();
    site.server().Get("/same.qbs", [this, served, older, newer](const httplib::Request &,
                                                                httplib::Response &res) {
        // The increment hands each request its own number. The first gets 0, waits at gates[0] and
        // answers with the older text; the second gets 1, waits at gates[1] and answers with the
        // newer.
        const int n = served->count++;
        gates[n < 1 ? 0 : 1].wait();
        res.set_content(n < 1 ? older : newer, "application/octet-stream");
        if (n < 1) served->firstAnswered = true;
    });
    ASSERT_TRUE(site.start());
    showImport();
    sync->loadStr(site.url("/same.qbs"));
    // The second import starts only after the first request has reached the handler. Otherwise the
    // two could arrive in either order and the older text might go to the later import.
    ASSERT_TRUE(testsupport::waitUntil([&] { return served->count == 1; }));
    sync->loadStr(site.url("/same.qbs"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return served->count == 2; }));
    // The first import's answer comes in while the second's is still out.
    gates[0].release();
    ASSERT_TRUE(testsupport::waitUntil([&] { return served->firstAnswered.load(); }));
    // firstAnswered says only that the handler has filled in its response. Running the background
    // queue and the pending events gives a reply that was wrongly accepted the chance to show.
    fnd::dispatch::waitForGlobal();
    QCoreApplication::processEvents();
    // The dropped reply must not end the loading state either, since that now belongs to the
    // second import.
    EXPECT_TRUE(sync->isLoading());
    gates[1].release();
    EXPECT_EQ(importTip(), "\n导入(1个):\n甲源\n");
    // Both versions carry kStart, and an equal time does not replace a stored source. Had the
    // older text been stored first, desc would still read 旧.
    EXPECT_EQ(store->dicModelList().value("甲源")["desc"].toString(), "新");
    // This name is only in the older text, so its absence shows that nothing of that reply was
    // merged.
    EXPECT_TRUE(store->dicModelList().value("多余").isNil());
}

// Links with another scheme are refused before any request goes out, and a web link beside them is
// still imported. A scheme in capitals is recognised too, and the address is named as it was
// typed.
TEST_F(SyncTest, TypedLinksOtherThanWebLinksAreRefusedAtOnce)
{
    serveFile("/a.qbs", Dict{{"甲源", named("甲源", kStart)}});
    ASSERT_TRUE(site.start());
    const QString notFetched = QStringLiteral("只获取http与https链接，ftp与file链接不会获取");
    struct Case
    {
        const char *what;
        QString typed;
        QStringList refused;
        QString summary; // empty: none comes
    } cases[] = {
        {"only ftp and file links",
         "ftp://c.example/f.qbs 和 file:///home/u/s.qbs",
         {"ftp://c.example/f.qbs", "file:///home/u/s.qbs"},
         QString()},
        {"beside a web link",
         site.url("/a.qbs") + " FTP://c.example/f.qbs",
         {"FTP://c.example/f.qbs"},
         "\n导入(1个):\n甲源\n\n失败(1个):\nFTP://c.example/f.qbs（只获取http(s)链接）\n"},
    };
    showImport();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the HUD of the case before, which would otherwise satisfy the check below.
        driver.hideHuds();
        sync->loadStr(c.typed);
        // Said at once, before any answer could come.
        EXPECT_TRUE(driver.hudTexts().contains(notFetched + "/" + c.refused.join("\n")))
            << driver.hudTexts().join(" | ").toStdString();
        QStringList failed;
        for (const auto &[url, why] : sync->failures())
            failed.append(url);
        // The failures start afresh with each import: the second case expects one address although
        // the first left two.
        EXPECT_EQ(failed, c.refused);
        if (c.summary.isEmpty()) {
            // With no web link left nothing is fetched, so there is neither a loading state nor a
            // summary to wait for.
            EXPECT_FALSE(sync->isLoading());
            EXPECT_EQ(driver.topAlert(), nullptr);
        } else {
            EXPECT_EQ(importTip(), c.summary);
            driver.answerAlert("确定");
        }
    }
    // Over both cases the server saw one request, the a.qbs of the second.
    EXPECT_EQ(site.totalHits(), 1);
}

TEST_F(SyncTest, AStageSendsAFewAtATimeAndTheSummaryNamesWhatFailed)
{
    // Forty file links on a page; every tenth from the fourth is missing and every tenth from
    // the seventh is not a book-source file. Each answer takes a while, so queries sent
    // together are seen together.
    std::mutex mutex;
    // The number of requests being answered at this moment, with the highest number seen in most.
    // Both are guarded by mutex, since handlers change them from several threads.
    int inside = 0;
    int most = 0;
    // A large pool, so that the number of requests seen together reflects what the import sends
    // and is less likely to be held down by the server's own threads.
    site.server().new_task_queue = [] { return new httplib::ThreadPool(64); };
    site.server().Get(R"(/f/(\d+)\.qbs)", [&](const httplib::Request &req, httplib::Response &res) {
        {
            std::lock_guard lock(mutex);
            most = std::max(most, ++inside);
        }
        // Sleeps with the lock released. Under the lock the handlers would pass one at a time and
        // most would not rise above 1.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        const int i = std::stoi(req.matches[1]);
        // Of the numbers 0 to 39, the four 3, 13, 23 and 33 give 404, and the four 6, 16, 26 and
        // 36 answer normally with bytes that are no source file. That leaves 32 sources, each
        // under its own name.
        if (i % 10 == 3) {
            res.status = 404;
        } else if (i % 10 == 6) {
            res.set_content(std::string(300, '\x7f'), "application/octet-stream");
        } else {
            const QString name = QStringLiteral("源%1").arg(i);
            res.set_content(
                workshop::encodeSources(Dict{{name, named(name, kStart)}}).toStdString(),
                "application/octet-stream");
        }
        std::lock_guard lock(mutex);
        --inside;
    });
    ASSERT_TRUE(site.start());
    QString page;
    QStringList bad;
    for (int i = 0; i < 40; ++i) {
        page += QStringLiteral("<a href=\"%1\">%2</a>\n")
                    .arg(site.url(QStringLiteral("/f/%1.qbs").arg(i)))
                    .arg(i);
        // Follows the same two remainders as the handler; a change to one needs the same change in
        // the other.
        if (i % 10 == 3 || i % 10 == 6) bad.append(site.url(QStringLiteral("/f/%1.qbs").arg(i)));
    }
    servePage("/many.html", page);
    showImport();
    sync->loadStr(site.url("/many.html"));
    const QString tip = importTip();
    EXPECT_TRUE(tip.startsWith("\n导入(32个):\n")) << tip.toStdString();
    EXPECT_TRUE(tip.contains("\n失败(8个):\n")) << tip.toStdString();
    // The summary names only some of the failures and closes with an ellipsis line after the last
    // reason's bracket. The full list of eight is taken from failures() below.
    EXPECT_TRUE(tip.endsWith("）\n…\n")) << tip.toStdString();
    EXPECT_EQ(store->dicModelList().size(), 32);
    QStringList failed;
    for (const auto &[url, why] : sync->failures()) {
        failed.append(url);
        EXPECT_FALSE(why.isEmpty()) << url.toStdString();
    }
    // Failures are recorded as answers come in, so both lists are sorted before they are compared.
    failed.sort();
    bad.sort();
    EXPECT_EQ(failed, bad);
    // The upper bound is the import's own limit. The lower one guards against a limit that is kept
    // by sending requests singly.
    EXPECT_LE(most, ConfigSourceModelSyncCon::kInFlight);
    EXPECT_GE(most, 2) << "sent one at a time";
    EXPECT_LE(driver.hudTexts().size(), 1) << "failures pile up";

    // The summary's button is on the screen once it is laid out.
    driver.waitForAnimations();
    kit::AlertController *alert = driver.topAlert();
    kit::Button *ok = alert->buttonForAction(alert->actions().front());
    const QRectF inWindow = ok->convertRect(ok->bounds(), nullptr);
    EXPECT_TRUE(QRectF(QPointF(0, 0), window->bounds().size()).contains(inWindow));
    // Taps at the button's place in the window rather than answering the alert by name, so a
    // button off the screen or under another view would leave the alert up.
    driver.tapAt(inWindow.center());
    driver.waitForAnimations();
    EXPECT_EQ(driver.topAlert(), nullptr);
}

// The longest summary an import can give: every outcome with thousands of long names, and
// many failed links, long ones with long reasons. Its button stays on the screen.
TEST_F(SyncTest, TheLongestSummaryKeepsItsButtonOnTheScreen)
{
    QStringList names;
    for (int i = 0; i < 3000; ++i)
        names.append(QStringLiteral("第%1个名字非常非常长的书源站点叫做某某某").arg(i));
    // Each failure has a long address and a reason of 60 characters. The 3000 names are used for
    // all five outcome lists, so the text is built from 15,000 names and 500 failures.
    QList<QPair<QString, QString>> failures;
    for (int i = 0; i < 500; ++i)
        failures.append({QStringLiteral("https://a-very-long-host-name.example.com/some/deep/path/"
                                        "to/the/source/file/number/%1.qbs")
                             .arg(i),
                         QString(60, u'错')});
    showImport();
    // The alert is raised directly from the functions that build the summary text, as no server
    // could conveniently produce this many outcomes.
    LCInterfaceTool::sharedInstance().showAlert(
        "同步提示", BookSourceModelManager::importTipText({names, names, names, names, names}) +
                        ConfigSourceModelSyncCon::failuresTipText(failures));
    driver.waitForAnimations();
    kit::AlertController *alert = driver.topAlert();
    ASSERT_NE(alert, nullptr);
    kit::Button *ok = alert->buttonForAction(alert->actions().front());
    const QRectF inWindow = ok->convertRect(ok->bounds(), nullptr);
    ASSERT_TRUE(driver.saveScreenshot(screenshotPath("source_import_longest_summary.png")));
    EXPECT_TRUE(QRectF(QPointF(0, 0), window->bounds().size()).contains(inWindow))
        << inWindow.top() << " " << inWindow.bottom();
    driver.tapAt(inWindow.center());
    driver.waitForAnimations();
    EXPECT_EQ(driver.topAlert(), nullptr);
}

// Needs no fixture, as mergeByName is static and works on plain values. The tag tells which of two
// models with the same name was kept: 1 for the first, 2 for the second.
TEST(SyncMerge, TheNewestOfANameWinsAndTiesKeepTheFirst)
{
    auto model = [](const char *name, double time, int tag) {
        return Dict{{"sourceName", name}, {"lastModifyTime", time}, {"tag", tag}};
    };
    // At this size 32-bit floats are 128 apart, and the value is a multiple of 128, so t + 60
    // would round back to t and look like a tie. As doubles the two times stay distinct.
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
    // A plain text and a model whose sourceName is a number are passed over without failing the
    // merge; the valid model after them is still taken.
    const Dict skipped = ConfigSourceModelSyncCon::mergeByName(
        Array{QStringLiteral("text"), Dict{{"sourceName", 3}}, model("好", t, 1)});
    EXPECT_EQ(skipped.keys(), QStringList{"好"});
}

TEST(SyncAddresses, EachAddressOnceAndTheEndsOfSentencesLeftOut)
{
    // Addresses keep their first-seen order and their capitals, the comma and full stop after them
    // are cut off, and the repeat is dropped. mailto has no "//" and is not found. ftp and file
    // addresses are found here; refusing them is left to loadStr().
    EXPECT_EQ(
        ConfigSourceModelSyncCon::findUrls(
            "见 https://a.example/x.qbs, 和 HTTP://b.example/p?q=1. 又 https://a.example/x.qbs"
            " ftp://c.example/f.qbs file:///home/u/s.qbs mailto:x@y.z"),
        (QStringList{"https://a.example/x.qbs", "HTTP://b.example/p?q=1", "ftp://c.example/f.qbs",
                     "file:///home/u/s.qbs"}));
    // A host name without a scheme does not count as an address.
    EXPECT_TRUE(ConfigSourceModelSyncCon::findUrls("没有网址 www.example.com").isEmpty());
}

TEST_F(SyncTest, NoAddressSaysSoAndTheListOpensTheScreen)
{
    ASSERT_TRUE(site.start());
    showList();
    // Set before the screen opens, because the screen fills its input from the pasteboard as it
    // appears. The whole text is taken over, not only the link in it.
    kit::Pasteboard::general().setString(QStringLiteral("复制的 %1").arg(site.url("/x.qbs")));
    // Opens the screen by its class name, with the list as parent, instead of through
    // showImport().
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
    // The link filled in from the pasteboard was not fetched: filling the input does not start an
    // import.
    EXPECT_EQ(site.totalHits(), 0);
    EXPECT_FALSE(sync->isLoading());

    // Coming back to the app with a link on the pasteboard fills an emptied input.
    sync->inputView()->setText(QString());
    kit::Pasteboard::general().setString(site.url("/y.qbs"));
    // Passing through Inactive makes the step to Active a change of state, as on a real return to
    // the app.
    kit::Application::shared().changeState(kit::Application::State::Inactive);
    kit::Application::shared().changeState(kit::Application::State::Active);
    EXPECT_EQ(sync->inputView()->text(), site.url("/y.qbs"));
}

TEST_F(SyncTest, ScreenshotOfTheImportScreen)
{
    const QString file = ConfigSourceModelSyncCon::kHistoryFile;
    services.records->addRecordWithContent(QString(), "https://a.example/list.html", file, {});
    // Gives the second entry a later time than the first, so that newest first has a definite
    // order to show.
    clock.advance(10);
    services.records->addRecordWithContent(
        QString(),
        "https://b.example/one.qbs\nhttps://b.example/two.qbs 和一个页面 https://c.example/", file,
        {});
    // A text left on the pasteboard would be filled into the input and hide the placeholder.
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

// A page of 1,500 file links fetched by the import in a process of its own under the usual
// desktop limit of 1,024 open files (the server here, in this process): the process lives
// and every link's source is imported or the link is named as failed.
TEST(SyncUnderFileLimit, APageOfFifteenHundredLinksImportsOrNamesEach)
{
    constexpr int kLinks = 1500;
    // Numbers ending the import in failure: 7 and 21 in each run of 50. For 1500 links that is 60
    // failures and 1440 sources. The handler below tests the same remainders and must stay in
    // step.
    const auto bad = [](int i) { return i % 50 == 7 || i % 50 == 21; };
    testsupport::LoopbackServer site;
    site.server().new_task_queue = [] { return new httplib::ThreadPool(32); };
    site.server().Get(R"(/f/(\d+)\.qbs)", [&](const httplib::Request &req, httplib::Response &res) {
        const int i = std::stoi(req.matches[1]);
        if (i % 50 == 7) {
            res.status = 404;
            return;
        }
        if (i % 50 == 21) {
            // Answers with status 200, so this failure can only be noticed by reading the content.
            res.set_content("<html>moved</html>", "text/html");
            return;
        }
        const QString name = QStringLiteral("源%1").arg(i);
        res.set_content(workshop::encodeSources(Dict{{name, Dict{{"sourceName", name},
                                                                 {"sourceUrl", "https://h.example"},
                                                                 {"lastModifyTime", 1750000000}}}})
                            .toStdString(),
                        "application/octet-stream");
    });
    ASSERT_TRUE(site.start());
    std::string page;
    for (int i = 0; i < kLinks; ++i)
        page += QStringLiteral("<a href=\"%1\">%2</a>\n")
                    .arg(site.url(QStringLiteral("/f/%1.qbs").arg(i)))
                    .arg(i)
                    .toStdString();
    site.server().Get("/many.html", [page](const httplib::Request &, httplib::Response &res) {
        res.set_content(page, "text/html; charset=utf-8");
    });

    QTemporaryDir home;
    QProcess child;
    // Starts from this process's environment, so the child keeps what it needs to run, and adds
    // the two variables that tell it its home and the page.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORVEL_HOME"), home.path());
    env.insert(QStringLiteral("QUORVEL_IMPORT_PAGE"), site.url("/many.html"));
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(QUORVEL_SYNC_MANY_LINKS), {});
    // Blocks this thread while the server goes on answering from its own. The child gives up on
    // its summary after 300 s, well inside these 600 s, so a stalled import ends with the child's
    // own report.
    ASSERT_TRUE(child.waitForFinished(600000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit)
        << "the process died: " << child.readAllStandardError().right(2000).toStdString();
    // 3 means the child could not set its file limit and ran nothing; 1 means its test failed.
    EXPECT_EQ(child.exitCode(), 0) << out.right(3000).toStdString();
    EXPECT_TRUE(out.contains("\ndone\n")) << out.right(3000).toStdString();

    QStringList failed;
    for (const QString &line : out.split(u'\n')) {
        // A failure line reads "failed", a space, the address, a tab and the reason. mid(7) drops
        // the first seven characters, and the section up to the first tab is the address.
        if (line.startsWith("failed ")) failed.append(line.mid(7).section(u'\t', 0, 0));
        if (line.startsWith("peak memory")) std::cout << line.toStdString() << std::endl;
    }
    // Read straight from the store file in the child's home, since the child's store lived in
    // another process.
    const fnd::Value stored = BookSourceModelManager::modelsFromQbs(
        fnd::files::readAll(home.path() + QStringLiteral("/services/sourceModelList.qbs")));
    int named = 0;
    for (int i = 0; i < kLinks; ++i) {
        const QString url = site.url(QStringLiteral("/f/%1.qbs").arg(i));
        const bool imported = stored[QStringLiteral("源%1").arg(i)].isDict();
        EXPECT_EQ(imported, !bad(i)) << i;
        EXPECT_EQ(failed.contains(url), bad(i)) << i;
        named += failed.contains(url) ? 1 : 0;
    }
    // The loop counts each asked link at most once. With 60 failures, a link listed twice would
    // make the list 61 long against a count of 60, as would an address that was not asked for.
    EXPECT_EQ(failed.size(), named) << "a link named twice or one not asked for";
}

namespace {

// The app shell's part: the files handed to it, as they came.
class FilesHost : public ui::AppHost
{
public:
    void openReader(fnd::Dict, const QString &, const fnd::Value &) override {}
    fnd::Value activeAudioBook() const override { return {}; }
    void clearActiveAudioReader() override {}
    void showAudioMiniBar(bool) override {}
    void startAutoBackups() override {}
    // Adds the paths of one call as one element, so {{one, two}} in the cases means a single call
    // with both files and not two calls.
    void receiveFiles(const QStringList &paths) override { received.append(paths); }
    QList<QStringList> received;
};

} // namespace

// A copied file pastes as its path (or a file manager's "file://" address): such a text
// goes to the app shell as files handed in from outside, not to the web fetch, every path of
// it (a missing one too: the shell names what it cannot take); a path beside anything else is
// no file to take.
TEST_F(SyncTest, PastedLocalFilesGoToTheAppAsReceivedFiles)
{
    FilesHost host;
    ui::UiServices::install({services.config.get(), services.settings.get(), services.device.get(),
                             &actions, nullptr, &host});
    QTemporaryDir dir;
    // One name has a space and Chinese characters, so the encoded address form has something to
    // decode; the other is plain.
    const QString one = dir.filePath("书源 一.qbs"), two = dir.filePath("two.qbs");
    for (const QString &path : {one, two}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
    }
    // Not created on purpose: the screen passes it on all the same, in the order pasted.
    const QString missing = dir.filePath("gone.qbs");
    const struct
    {
        const char *what;
        QString pasted;
        QList<QStringList> received;
        QString hud;
    } cases[] = {
        {"a path", "  " + one + "\n", {{one}}, ""},
        {"a file address", QUrl::fromLocalFile(one).toString(QUrl::FullyEncoded), {{one}}, ""},
        {"two lines", one + "\n\n" + QUrl::fromLocalFile(two).toString(), {{one, two}}, ""},
        {"a missing file beside a found one", missing + "\n" + two, {{missing, two}}, ""},
        {"a path in a sentence", "看 " + one, {}, "URL错误"},
    };
    showImport();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Both the HUDs and the received lists are cleared, so that a case cannot pass on what the
        // one before it left.
        driver.hideHuds();
        host.received.clear();
        sync->loadStr(c.pasted);
        driver.waitForAnimations();
        EXPECT_EQ(host.received, c.received);
        EXPECT_EQ(driver.hudTexts().join(" | "), c.hud);
        EXPECT_FALSE(sync->isLoading()) << "a file went to the web fetch";
    }
    // The installed services point at host, which is local to this test, so they are installed
    // again without it before it is destroyed.
    ui::UiServices::install({services.config.get(), services.settings.get(), services.device.get(),
                             &actions, nullptr, nullptr});
}
