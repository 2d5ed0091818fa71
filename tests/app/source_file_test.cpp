// Book-source files opened from outside, through the app shell as the program starts it: a
// file that is no book-source file or is too large is named so, a file at the size limit
// imports on a worker with a HUD showing and ends with a summary whose button is on the
// screen, and the inbox copy goes either way. The inbox a killed run leaves is emptied by the
// next start.

#include "app/AppDelegate.h"
#include "app/core_wiring.h"
#include "app/discovery_wiring.h"
#include "core/codec/LCViewLayerDraw.h"
#include "core/constants/AppConfig.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/files.h"
#include "platform/foundation/json.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/plist.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/views/animation.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/testing/test_driver.h"
#include "platform/kit/application/window.h"
#include "support/event_loop.h"
#include "support/peak_memory.h"
#include "ui/toolbox/InterfaceHooks.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <iostream>

#include <signal.h>

namespace {

AppDelegate &launched()
{
    static AppDelegate *delegate = [] {
        kit::setAnimationsEnabled(false);
        kit::DeviceProfile::setCurrent(kit::DeviceProfile::phone());
        ui::installInterfaceHooks();
        wireCoreHooks();
        wireScreens();
        auto *app = new AppDelegate;
        wireDiscovery();
        kit::Application::shared().setDelegate(app);
        kit::Application::shared().launch();
        return app;
    }();
    return *delegate;
}

QString inboxPath()
{
    return fnd::paths::file(fnd::paths::Caches, QStringLiteral("Inbox"));
}

QByteArray enciphered(const fnd::Value &value)
{
    return LCViewLayerDraw::encrypt(fnd::json::write(value), LCViewLayerDraw::defaultKey());
}

// Peak and current resident memory of this process, in kB ("VmHWM", "VmRSS").
qint64 statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(strlen(field)) + 1).trimmed().split(' ')[0].toLongLong();
    return -1;
}

// Starts the peak over from the memory in use now.
bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// A source as shared collections hold them: a search, a detail, a catalogue and a chapter
// rule with scripts, about one and a half kilobytes of JSON.
fnd::Dict typicalSource(const QString &name, int i)
{
    const QString host = QStringLiteral("https://site%1.example.com").arg(i);
    const auto rule = [&](const char *action) {
        return fnd::Dict{
            {"actionID", action},
            {"parserID", "DOM"},
            {"validConfig", ""},
            {"requestInfo",
             QStringLiteral("@js:return '%1/%2?k=' + encodeURIComponent(params.keyWord)"
                            " + '&p=' + (params.pageIndex || 1);")
                 .arg(host, QString::fromLatin1(action))},
            {"list", "//div[@class='list']/ul/li"},
            {"bookName", "//a[@class='name']/text()"},
            {"author", "//span[@class='author']/text()@replace:作者："},
            {"detailUrl", "//a[@class='name']/@href"},
            {"cover", "//img/@data-src"},
            {"lastChapterTitle", "//span[@class='last']/a/text()"}};
    };
    return fnd::Dict{{"sourceName", name},
                     {"sourceUrl", host},
                     {"sourceType", "text"},
                     {"enable", true},
                     {"weight", 5},
                     {"lastModifyTime", 1750000000 + i},
                     {"desc", QStringLiteral("第%1号站点，更新快").arg(i)},
                     {"searchBook", rule("searchBook")},
                     {"bookDetail", rule("bookDetail")},
                     {"chapterList", rule("chapterList")},
                     {"chapterContent", rule("chapterContent")}};
}

} // namespace

TEST(SourceFileOpened, WhatIsNoBookSourceFileIsNamedAndTheInboxCopyGoes)
{
    launched();
    kit::Driver driver(launched().window());
    fnd::ManualClock clock;
    fnd::ScopedClock scoped(&clock);
    BookSourceModelManager &store = BookSourceModelManager::sharedInstance();
    store.addModels(
        fnd::Dict{{"原有", fnd::Dict{{"sourceName", "原有"}, {"sourceUrl", "https://a"}}}}, true,
        false, true, false, false);
    const QByteArray storeBytes = fnd::files::readAll(store.savePath());
    ASSERT_FALSE(storeBytes.isEmpty());

    const fnd::Dict sources{
        {"甲站", fnd::Dict{{"sourceName", "甲站"}, {"sourceUrl", "https://b"}}}};
    const QByteArray good = enciphered(sources);
    QByteArray noise(2048, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 131 + 7) % 253);
    struct Case
    {
        const char *what;
        QByteArray bytes;
        qint64 size; // a file of this many bytes (holes) instead
        QString message;
    } cases[] = {
        {"random bytes", noise, 0, QStringLiteral("“x.qbs”不是书源文件")},
        {"cut short", good.left(good.size() - 5), 0, QStringLiteral("“x.qbs”不是书源文件")},
        {"plain JSON", fnd::json::write(sources), 0, QStringLiteral("“x.qbs”不是书源文件")},
        {"200 MB", QByteArray(), 200 * 1024 * 1024,
         QStringLiteral("“x.qbs”文件大小200.0 MB，书源文件最大16 MB")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir user;
        const QString path = user.filePath(QStringLiteral("x.qbs"));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            if (c.size > 0)
                ASSERT_TRUE(f.resize(c.size));
            else
                f.write(c.bytes);
        }
        const testsupport::PeakWatch peak;
        launched().openArguments({path});
        clock.advance(0.3);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return driver.topAlert() && driver.topAlert()->title() == "导入失败"; }, 30000))
            << "nothing said";
        if (peak.canMeasure()) {
            std::cout << c.what << ": peak memory growth " << peak.growthMiB() << " MiB, "
                      << peak.seconds() << " s" << std::endl;
            // The 200 MB file is refused by its size, never read whole.
            EXPECT_LT(peak.growthMiB(), 64);
        }
        EXPECT_EQ(driver.topAlert()->message(), c.message);
        driver.answerAlert(0);
        EXPECT_TRUE(QDir(inboxPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        EXPECT_TRUE(QFile::exists(path)) << "the user's file stays";
        EXPECT_EQ(fnd::files::readAll(store.savePath()), storeBytes) << "the store is unchanged";
    }
}

TEST(SourceFileOpened, AFileAtTheLimitImportsOnAWorkerAndItsSummaryFits)
{
    launched();
    kit::Driver driver(launched().window());
    fnd::ManualClock clock;
    fnd::ScopedClock scoped(&clock);
    BookSourceModelManager &store = BookSourceModelManager::sharedInstance();
    QTemporaryDir user;
    const QString path = user.filePath(QStringLiteral("合集.qbs"));
    int count = 0;
    {
        // Sources until the file is as large as a book-source file may be.
        fnd::Dict sources;
        qint64 bytes = 0;
        const qint64 room = BookSourceModelManager::kMaxQbsFileBytes - 4096;
        for (; bytes < room; ++count) {
            const QString name = QStringLiteral("%1号站点·一个名字相当长的书源站点").arg(count);
            const fnd::Dict model = typicalSource(name, count);
            bytes += fnd::json::write(model).size() + name.toUtf8().size() + 4;
            sources.set(name, model);
        }
        const QByteArray file = enciphered(sources);
        ASSERT_LE(file.size(), BookSourceModelManager::kMaxQbsFileBytes);
        ASSERT_GT(file.size(), BookSourceModelManager::kMaxQbsFileBytes - 64 * 1024);
        ASSERT_TRUE(fnd::files::writeAtomically(path, file));
    }
    const qsizetype before = store.dicModelList().size();

    const qint64 startKb = statusKb("VmRSS:");
    ASSERT_TRUE(resetPeak());
    QElapsedTimer took;
    took.start();
    launched().openArguments({path});
    clock.advance(0.3);
    QCoreApplication::processEvents();
    // The file is opened: the HUD shows and the main thread is free while a worker reads it.
    EXPECT_TRUE(driver.hudTexts().contains(QStringLiteral("正在导入书源/合集.qbs")))
        << driver.hudTexts().join(" | ").toStdString();
    EXPECT_EQ(store.dicModelList().size(), before) << "read on the main thread";
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return driver.topAlert() && driver.topAlert()->title() == "同步提示"; }, 120000));
    const qint64 peakKb = statusKb("VmHWM:");
    std::cout << count << " sources, " << QFileInfo(path).size() / 1024 << " KiB: peak "
              << (peakKb - startKb) / 1024 << " MiB over the " << startKb / 1024 << " MiB before, "
              << statusKb("VmRSS:") / 1024 << " MiB after, " << took.elapsed() << " ms"
              << std::endl;
    EXPECT_EQ(store.dicModelList().size(), before + count);
    for (const QString &hud : driver.hudTexts())
        EXPECT_FALSE(hud.startsWith(QStringLiteral("正在导入书源"))) << "the HUD stays";

    // The summary counts them and names a few; its button is on the screen and answers a tap.
    driver.waitForAnimations();
    kit::AlertController *alert = driver.topAlert();
    EXPECT_EQ(alert->message(),
              QStringLiteral("\n导入(%1个):\n0号站点·一个名字相当…,1号站点·一个名字相当…,"
                             "2号站点·一个名字相当…,…\n")
                  .arg(count));
    kit::Button *ok = alert->buttonForAction(alert->actions().front());
    ASSERT_NE(ok, nullptr);
    const QRectF inWindow = ok->convertRect(ok->bounds(), nullptr);
    EXPECT_TRUE(QRectF(QPointF(0, 0), launched().window()->bounds().size()).contains(inWindow))
        << inWindow.top() << " " << inWindow.bottom();
    driver.tapAt(inWindow.center());
    driver.waitForAnimations();
    EXPECT_EQ(driver.topAlert(), nullptr);
    EXPECT_TRUE(QDir(inboxPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    // Bounded: the file's text, the parsed sources and the store's two copies of them (its
    // own and the one workers read), under sixteen times the file. (The address sanitizer's
    // allocator keeps freed blocks aside, so under it resident memory overstates what is held.)
#ifndef __SANITIZE_ADDRESS__
    EXPECT_LT(peakKb - startKb, 16 * BookSourceModelManager::kMaxQbsFileBytes / 1024);
#endif
}

// A run killed while a received file waits leaves its inbox copy; the next start removes it
// before it copies what it was given itself.
TEST(SourceFileOpened, TheNextStartEmptiesTheInboxAKilledRunLeft)
{
    QTemporaryDir home;
    QTemporaryDir user;
    const QString inbox = home.path() + QStringLiteral("/Caches/Inbox");
    const auto copies = [&] {
        QStringList names;
        for (const QString &dir : QDir(inbox).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            names += QDir(inbox + QLatin1Char('/') + dir).entryList(QDir::Files);
        names.sort();
        return names;
    };
    for (const char *name : {"first.txt", "second.txt"}) {
        QFile f(user.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("第一章\n正文\n");
    }
    // A shelf of one book, so that the second run paints a shelf row and quits.
    const QString folder = home.path() + QStringLiteral("/Library/appdata/qvfolder");
    ASSERT_TRUE(QDir().mkpath(folder));
    const fnd::Dict book{{"bookName", "书甲"}, {"author", "某"}};
    ASSERT_TRUE(fnd::plist::writeFile(
        folder + QStringLiteral("/bookShelf.plist"),
        fnd::Dict{
            {"0",
             fnd::Dict{{"title", "默认书架"},
                       {"items", fnd::Dict{{AppConfig::sharedInstance().getBookKey(book).toString(),
                                            book}}}}}}));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QUORVEL_HOME"), home.path());

    // The first run is given a text file, which waits for the user's answer; it is killed.
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(QStringLiteral(QUORVEL_APP_BINARY), {user.filePath(QStringLiteral("first.txt"))});
    ASSERT_TRUE(first.waitForStarted(30000));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return copies() == QStringList{"first.txt"}; }, 60000));
    ::kill(pid_t(first.processId()), SIGKILL);
    ASSERT_TRUE(first.waitForFinished(30000));
    ASSERT_EQ(copies(), QStringList{"first.txt"});

    // The next start, given another file, keeps only that one's copy.
    QProcess second;
    env.insert(QStringLiteral("QUORVEL_EXIT_AFTER_FIRST_FRAME"), QStringLiteral("1"));
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(QUORVEL_APP_BINARY), {user.filePath(QStringLiteral("second.txt"))});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(copies(), QStringList{"second.txt"});
    EXPECT_TRUE(QFile::exists(user.filePath(QStringLiteral("first.txt"))));
}
