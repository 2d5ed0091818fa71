// Book-source and text files opened from outside or chosen in the open panel, through the app
// shell as the program starts it: a file that is no book-source file, is too large or is an
// empty text is named so, a received file is copied on a worker, a file at the size limit
// imports on a worker with a HUD showing and ends with a summary whose button is on the screen,
// and the inbox copy goes either way. An import under way when the app quits is completed. The
// inbox a killed run leaves is emptied by the next start.

#include "received_app.h"

#include "core/codec/LCViewLayerDraw.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/files.h"
#include "platform/foundation/json.h"
#include "platform/foundation/paths.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/alerts/hud.h"
#include "platform/kit/views/animation.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/testing/test_driver.h"
#include "platform/kit/application/pickers.h"
#include "platform/kit/application/window.h"
#include "support/event_loop.h"
#include "support/main_thread_gaps.h"
#include "support/peak_memory.h"
#include "ui/toolbox/InterfaceHooks.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <iostream>

#include <signal.h>
#include <unistd.h>

namespace {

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

// The i-th source of a collection: each case imports a collection of its own, as the store is
// the test process's and keeps what other cases imported.
QString sourceName(const char *collection, int i)
{
    return QStringLiteral("%1号站点·一个名字相当长的书源站点（%2）")
        .arg(i)
        .arg(QLatin1String(collection));
}

// A book-source file of sources until it is as large as one may be; *count of them.
void writeSourcesAtTheLimit(const char *collection, const QString &path, int *count)
{
    fnd::Dict sources;
    qint64 bytes = 0;
    const qint64 room = BookSourceModelManager::kMaxQbsFileBytes - 4096;
    for (*count = 0; bytes < room; ++*count) {
        const QString name = sourceName(collection, *count);
        const fnd::Dict model = typicalSource(name, *count);
        bytes += fnd::json::write(model).size() + name.toUtf8().size() + 4;
        sources.set(name, model);
    }
    const QByteArray file = enciphered(sources);
    ASSERT_LE(file.size(), BookSourceModelManager::kMaxQbsFileBytes);
    ASSERT_GT(file.size(), BookSourceModelManager::kMaxQbsFileBytes - 64 * 1024);
    ASSERT_TRUE(fnd::files::writeAtomically(path, file));
}

// The texts ("title/details") of every HUD as it was painted, in order: what a person saw.
class HudPaints : public QObject
{
public:
    HudPaints() { QCoreApplication::instance()->installEventFilter(this); }
    ~HudPaints() override { QCoreApplication::instance()->removeEventFilter(this); }
    QStringList texts;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint) return false;
        for (QObject *o = watched; o; o = o->parent()) {
            if (const auto *hud = dynamic_cast<const kit::Hud *>(o)) {
                const QString text = hud->labelText() + u'/' + hud->detailsText();
                if (texts.isEmpty() || texts.back() != text) texts.append(text);
                break;
            }
        }
        return false;
    }
};

} // namespace

TEST(SourceFileOpened, WhatCannotBeImportedIsNamedAndTheInboxCopyGoes)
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
        const char *name;
        QByteArray bytes;
        qint64 size; // a file of this many bytes (holes) instead
        QString message;
        bool copied; // refused after its copy was read, not by its size alone
    } cases[] = {
        {"random bytes", "x.qbs", noise, 0, QStringLiteral("“x.qbs”不是书源文件"), true},
        {"cut short", "x.qbs", good.left(good.size() - 5), 0, QStringLiteral("“x.qbs”不是书源文件"),
         true},
        {"plain JSON", "x.qbs", fnd::json::write(sources), 0, QStringLiteral("“x.qbs”不是书源文件"),
         true},
        {"200 MB", "x.qbs", QByteArray(), 200 * 1024 * 1024,
         QStringLiteral("“x.qbs”文件大小200.0 MB，书源文件最大16 MB"), false},
        {"an empty text", "空.txt", QByteArray(), 0,
         QStringLiteral("“空.txt”是空文件，没有可导入的文字"), false},
    };
    // Handed in from outside (0.3 s later), or chosen in the open panel: one road.
    const auto fromOutside = [&](const QString &path) {
        launched().openArguments({path});
        clock.advance(0.3);
    };
    kit::ViewController *root = launched().window()->rootViewController();
    const auto fromOpenPanel = [&](const QString &path) {
        kit::presentOpenPanel(root, {QStringLiteral("书源与文本 (*.qbs *.txt)")});
        driver.waitForAnimations();
        auto *panel =
            dynamic_cast<kit::DocumentPickerController *>(root->presentedViewController());
        ASSERT_NE(panel, nullptr);
        panel->choose({path});
    };
    const std::pair<const char *, std::function<void(const QString &)>> entries[] = {
        {"from outside", fromOutside}, {"from the open panel", fromOpenPanel}};
    for (const auto &[entry, open] : entries) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + entry);
            QTemporaryDir user;
            const QString path = user.filePath(QString::fromUtf8(c.name));
            {
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                if (c.size > 0)
                    ASSERT_TRUE(f.resize(c.size));
                else
                    f.write(c.bytes);
            }
            ASSERT_TRUE(QDir(inboxPath()).removeRecursively());
            const testsupport::PeakWatch peak;
            const testsupport::MainThreadGaps gaps;
            ASSERT_NO_FATAL_FAILURE(open(path));
            ASSERT_TRUE(testsupport::waitUntil(
                [&] { return driver.topAlert() && driver.topAlert()->title() == "导入失败"; },
                30000))
                << "nothing said";
            std::cout << c.what << ", " << entry << ": the main thread stood still for at most "
                      << gaps.longestMs() << " ms" << std::endl;
            if (peak.canMeasure()) {
                std::cout << c.what << ", " << entry << ": peak memory growth " << peak.growthMiB()
                          << " MiB, " << peak.seconds() << " s" << std::endl;
                // The 200 MB file is refused by its size, never read whole.
                EXPECT_LT(peak.growthMiB(), 64);
            }
            EXPECT_EQ(driver.topAlert()->message(), c.message);
            // Refused by its size, a file is never copied: no inbox was made for it.
            EXPECT_EQ(QFileInfo::exists(inboxPath()), c.copied);
            driver.answerAlert(0);
            driver.waitForAnimations();
            EXPECT_TRUE(
                QDir(inboxPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
            EXPECT_TRUE(QFile::exists(path)) << "the user's file stays";
            EXPECT_EQ(fnd::files::readAll(store.savePath()), storeBytes)
                << "the store is unchanged";
            EXPECT_EQ(driver.topAlert(), nullptr) << "no import asked for";
            EXPECT_EQ(root->presentedViewController(), nullptr) << "the panel stays";
        }
    }
}

// Bytes read so far by one thread of this process ("rchar" of its task), or by the whole
// process (tid 0); -1 when the kernel does not count them.
qint64 bytesRead(pid_t tid = 0)
{
    QFile io(tid ? QStringLiteral("/proc/self/task/%1/io").arg(tid)
                 : QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
    return -1;
}

// A received file is copied on a worker: the copy is made while the main thread does
// nothing else, and none of the file is read on the main thread (both entries share the
// road from here).
TEST(SourceFileOpened, AReceivedFileIsCopiedOnAWorker)
{
    launched();
    kit::Driver driver(launched().window());
    QTemporaryDir user;
    const QString path = user.filePath(QStringLiteral("长篇.txt"));
    const QByteArray bytes = QStringLiteral("第一章\n正文\n").toUtf8().repeated(200000);
    ASSERT_TRUE(fnd::files::writeAtomically(path, bytes));
    const auto copies = [&] {
        QStringList found;
        QDirIterator it(inboxPath(), {QStringLiteral("长篇.txt")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    };
    ASSERT_TRUE(QDir(inboxPath()).removeRecursively());
    const pid_t mainThread = pid_t(::gettid());
    const qint64 readByMain = bytesRead(mainThread);
    const qint64 readByAll = bytesRead();
    ASSERT_GE(readByMain, 0) << "the kernel counts no reads";
    launched().applicationOpenFiles({path});
    // The main thread is held here, handling no event, until the copy is whole.
    QElapsedTimer held;
    held.start();
    while (held.elapsed() < 30000 &&
           (copies().size() != 1 || QFileInfo(copies().front()).size() != bytes.size()))
        QThread::msleep(5);
    ASSERT_EQ(copies().size(), 1) << "no copy while the main thread was held";
    // The file's bytes were read, but not by the main thread: a copy made inside the call
    // would be whole before the wait began as well.
    EXPECT_GE(bytesRead() - readByAll, bytes.size());
    EXPECT_LT(bytesRead(mainThread) - readByMain, bytes.size() / 4) << "copied on the main thread";
    EXPECT_EQ(fnd::files::readAll(copies().front()), bytes);
    // Then the text is offered; declined, its copy goes.
    ASSERT_TRUE(testsupport::waitUntil([&] { return driver.topAlert() != nullptr; }));
    EXPECT_EQ(driver.topAlert()->message(), QStringLiteral("是否导入文件: 长篇.txt"));
    driver.answerAlert(0);
    driver.waitForAnimations();
    EXPECT_TRUE(copies().isEmpty());
    EXPECT_TRUE(QFile::exists(path)) << "the user's file stays";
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
    ASSERT_NO_FATAL_FAILURE(writeSourcesAtTheLimit("limit", path, &count));
    const qsizetype before = store.dicModelList().size();

    const qint64 startKb = statusKb("VmRSS:");
    ASSERT_TRUE(resetPeak());
    QElapsedTimer took;
    took.start();
    const HudPaints painted;
    const testsupport::MainThreadGaps gaps;
    launched().openArguments({path});
    clock.advance(0.3);
    // The file is opened once copied: the HUD shows and the main thread is free while a
    // worker reads it.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return driver.hudTexts().contains(QStringLiteral("正在导入书源/合集.qbs"));
    })) << driver.hudTexts().join(" | ").toStdString();
    EXPECT_EQ(store.dicModelList().size(), before) << "read on the main thread";
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return driver.topAlert() && driver.topAlert()->title() == "同步提示"; }, 120000));
    std::cout << "the main thread stood still for at most " << gaps.longestMs() << " ms"
              << std::endl;
    // Both texts of the HUD were on the screen: the window kept painting while the sources
    // were merged and saved.
    EXPECT_TRUE(painted.texts.contains(QStringLiteral("正在导入书源/正在保存%1个站点").arg(count)))
        << painted.texts.join(" | ").toStdString();
    const qint64 peakKb = statusKb("VmHWM:");
    std::cout << count << " sources, " << QFileInfo(path).size() / 1024 << " KiB: peak "
              << (peakKb - startKb) / 1024 << " MiB over the " << startKb / 1024 << " MiB before, "
              << statusKb("VmRSS:") / 1024 << " MiB after, " << took.elapsed() << " ms"
              << std::endl;
    EXPECT_EQ(store.dicModelList().size(), before + count);
    for (const QString &hud : driver.hudTexts())
        EXPECT_FALSE(hud.startsWith(QStringLiteral("正在导入书源"))) << "the HUD stays";

    // The summary counts them and names those that fit; its button is on the screen and
    // answers a tap.
    driver.waitForAnimations();
    kit::AlertController *alert = driver.topAlert();
    EXPECT_EQ(alert->message(),
              QStringLiteral("\n导入(%1个):\n0号站点·一个名字相当…,1号站点·一个名字相当…,"
                             "2号站点·一个名字相当…,3号站点·一个名字相当…,"
                             "4号站点·一个名字相当…等%1个\n")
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

    // The next start, given another file, keeps only that one's copy; it then quits as a
    // desktop session ends it.
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(QUORVEL_APP_BINARY), {user.filePath(QStringLiteral("second.txt"))});
    ASSERT_TRUE(second.waitForStarted(30000));
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return copies() == QStringList{"second.txt"}; }, 60000))
        << copies().join(' ').toStdString();
    second.terminate();
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(QFile::exists(user.filePath(QStringLiteral("first.txt"))));
}

// Quitting while a received book-source file as large as may be is still being copied: the
// quit, before the event loop turns again, finishes the copy, imports the file and writes the
// store, so the next start holds its sources; no inbox copy is left to empty.
TEST(SourceFileOpened, AFileStillBeingCopiedWhenTheAppQuitsIsKept)
{
    launched();
    BookSourceModelManager &store = BookSourceModelManager::sharedInstance();
    QTemporaryDir user;
    const QString path = user.filePath(QStringLiteral("合集.qbs"));
    int count = 0;
    ASSERT_NO_FATAL_FAILURE(writeSourcesAtTheLimit("copying", path, &count));
    ASSERT_TRUE(QDir(inboxPath()).removeRecursively());
    launched().applicationOpenFiles({path});
    // A worker copies it now; the quit comes before its copy can be opened the usual way.
    launched().willTerminate();
    const fnd::Value stored =
        BookSourceModelManager::modelsFromQbs(fnd::files::readAll(store.savePath()));
    ASSERT_TRUE(stored.isDict());
    int kept = 0;
    for (int i = 0; i < count; ++i)
        kept += stored.dict().contains(sourceName("copying", i)) ? 1 : 0;
    EXPECT_EQ(kept, count) << "the store the next start reads lacks the received sources";
    QDirIterator left(inboxPath(), QDir::Files, QDirIterator::Subdirectories);
    EXPECT_FALSE(left.hasNext()) << "the copy was not consumed";
}

// Quitting while a received book-source file is read or merged completes its import before
// the app ends: the next start has its sources, and no inbox copy is left to empty.
TEST(SourceFileOpened, AnImportUnderWayWhenTheAppQuitsIsKept)
{
    QTemporaryDir home;
    QTemporaryDir user;
    const QString path = user.filePath(QStringLiteral("合集.qbs"));
    int count = 0;
    ASSERT_NO_FATAL_FAILURE(writeSourcesAtTheLimit("underway", path, &count));
    const qint64 size = QFileInfo(path).size();
    const QString inbox = home.path() + QStringLiteral("/Caches/Inbox");
    const auto inboxCopies = [&] {
        QStringList found;
        QDirIterator it(inbox, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    };
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QUORVEL_HOME"), home.path());
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(QUORVEL_APP_BINARY), {path});
    ASSERT_TRUE(app.waitForStarted(30000));
    // Its copy is whole: the import is on its way, read and merged for a second or two.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const QStringList copies = inboxCopies();
            return copies.size() == 1 && QFileInfo(copies.front()).size() == size;
        },
        60000));
    QElapsedTimer quitting;
    quitting.start();
    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(120000));
    std::cout << "quit with an import of " << count << " sources under way in "
              << quitting.elapsed() << " ms" << std::endl;
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0) << app.readAllStandardError().right(20000).toStdString();
    EXPECT_TRUE(inboxCopies().isEmpty()) << "the copy was not consumed";

    // What the next start reads.
    QDirIterator stores(home.path(), {QStringLiteral("sourceModelList.qbs")}, QDir::Files,
                        QDirIterator::Subdirectories);
    ASSERT_TRUE(stores.hasNext()) << "no store file";
    const fnd::Value stored =
        BookSourceModelManager::modelsFromQbs(fnd::files::readAll(stores.next()));
    ASSERT_TRUE(stored.isDict());
    int kept = 0;
    for (int i = 0; i < count; ++i)
        kept += stored.dict().contains(sourceName("underway", i)) ? 1 : 0;
    EXPECT_EQ(kept, count);
}
