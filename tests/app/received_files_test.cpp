// Files handed to the app that it does not take, through the shell as the program starts it:
// handed in from outside (a second start) or chosen in the open panel, each is refused before
// anything of it is read or copied, named with why in one alert; several at once share that
// alert. Every kind the app takes leaves no inbox copy once its importer has answered.

#include "received_app.h"

#include "platform/foundation/clock.h"
#include "platform/foundation/paths.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/application/pickers.h"
#include "platform/kit/application/window.h"
#include "platform/kit/testing/test_driver.h"
#include "platform/kit/views/animation.h"
#include "support/event_loop.h"
#include "support/fifo_watch.h"
#include "ui/toolbox/InterfaceHooks.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <QProcess>

#include <functional>
#include <optional>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

QStringList inboxFiles()
{
    QStringList files;
    QDirIterator it(inboxPath(), QDir::Files | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// The calling thread without the rights to read and search what its permissions forbid: a
// process run as root (as tests often are) reads any file otherwise. Only the effective set
// changes, so they come back when this goes. The shell decides on the main thread whether it
// can read a received file.
class WithoutFileOverride
{
public:
    WithoutFileOverride()
    {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_ok = syscall(SYS_capget, &m_header, m_saved) == 0;
        __user_cap_data_struct dropped[2] = {m_saved[0], m_saved[1]};
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            dropped[cap / 32].effective &= ~(1u << (cap % 32));
        m_ok = m_ok && syscall(SYS_capset, &m_header, dropped) == 0;
    }
    ~WithoutFileOverride()
    {
        if (m_ok) syscall(SYS_capset, &m_header, m_saved);
    }
    bool ok() const { return m_ok; }

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_ok = false;
};

// The ways into the shell's one road for files: handed in from outside (received 0.3 s later)
// and chosen in the open panel.
struct Entry
{
    const char *name;
    std::function<void(const QStringList &)> open;
};

std::vector<Entry> entries(kit::Driver &driver, fnd::ManualClock &clock)
{
    kit::ViewController *root = launched().window()->rootViewController();
    return {
        {"from outside",
         [&clock](const QStringList &paths) {
             launched().openArguments(paths);
             clock.advance(0.3);
         }},
        {"from the open panel",
         [root, &driver](const QStringList &paths) {
             kit::presentOpenPanel(root);
             driver.waitForAnimations();
             auto *panel =
                 dynamic_cast<kit::DocumentPickerController *>(root->presentedViewController());
             ASSERT_NE(panel, nullptr);
             panel->choose(paths);
         }},
    };
}

// A process whose command line reads as a file (/proc/<pid>/cmdline): its status says it is
// a regular file of no bytes, and it reads on for as long as the command line is.
class LongCommandLine
{
public:
    explicit LongCommandLine(qint64 bytes)
    {
        // sleep adds its arguments up: the rest are long runs of noughts.
        QStringList arguments{QStringLiteral("600")};
        constexpr qint64 kArgument = 100 * 1024;
        for (qint64 n = 0; n < bytes; n += kArgument)
            arguments << QString(kArgument, u'0');
        m_process.start(QStringLiteral("sleep"), arguments);
        m_process.waitForStarted(10000);
    }
    ~LongCommandLine()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    QString path() const { return QStringLiteral("/proc/%1/cmdline").arg(m_process.processId()); }

private:
    QProcess m_process;
};

bool makeSparse(const QString &path, qint64 size)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.resize(size);
}

} // namespace

TEST(ReceivedFiles, WhatTheAppDoesNotTakeIsNamedBeforeAnythingIsCopied)
{
    launched();
    kit::Driver driver(launched().window());
    fnd::ManualClock clock;
    fnd::ScopedClock scoped(&clock);
    constexpr qint64 kMiB = 1024 * 1024;
    const QString kinds =
        QStringLiteral("是不支持的文件类型（可导入txt、qbs、qts、qms、otf、ttf）");
    const struct Case
    {
        const char *what;
        QString name;
        std::function<bool(const QString &path)> make;
        QString why;
        bool withoutFileOverride = false;
        bool fifo = false; // watched: a fifo is refused by its status, never opened
    } cases[] = {
        {"a film", u"电影.mp4"_qs, [&](const QString &p) { return makeSparse(p, 1024 * kMiB); },
         kinds},
        {"a system file", u"passwd"_qs, [](const QString &p) { return makeSparse(p, 2048); },
         kinds},
        {"a theme of a gigabyte", u"大.qms"_qs,
         [&](const QString &p) { return makeSparse(p, 1024 * kMiB); },
         u"文件大小1024.0 MB，主题文件最大32 MB"_qs},
        {"a long text", u"长.txt"_qs, [&](const QString &p) { return makeSparse(p, 200 * kMiB); },
         u"文件大小200.0 MB，文本文件最大128 MB"_qs},
        {"a large font", u"大.ttf"_qs, [&](const QString &p) { return makeSparse(p, 65 * kMiB); },
         u"文件大小65.0 MB，字体文件最大64 MB"_qs},
        {"a large typesetting", u"大.qts"_qs,
         [&](const QString &p) { return makeSparse(p, 2 * kMiB); },
         u"文件大小2.0 MB，排版文件最大1 MB"_qs},
        {"a folder", u"书源.qbs"_qs, [](const QString &p) { return QDir().mkdir(p); },
         u"是文件夹，不是文件"_qs},
        {"a fifo", u"管道.txt"_qs,
         [](const QString &p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; },
         u"不是文件"_qs, false, true},
        {"a link to a device", u"零.txt"_qs,
         [](const QString &p) { return QFile::link(QStringLiteral("/dev/zero"), p); },
         u"不是文件"_qs},
        {"a link to itself", u"环.qbs"_qs, [](const QString &p) { return QFile::link(p, p); },
         u"无法读取"_qs},
        {"a missing file", u"无.qbs"_qs, [](const QString &) { return true; }, u"不存在"_qs},
        {"a file without read permission", u"锁.qbs"_qs,
         [](const QString &p) {
             return makeSparse(p, 100) && QFile::setPermissions(p, QFile::WriteOwner);
         },
         u"无法读取"_qs, true},
    };
    for (const Entry &entry : entries(driver, clock)) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + entry.name);
            QTemporaryDir user;
            const QString path = user.filePath(c.name);
            ASSERT_TRUE(c.make(path));
            ASSERT_TRUE(QDir(inboxPath()).removeRecursively());
            std::optional<testsupport::FifoWatch> watch;
            if (c.fifo) watch.emplace(path);
            {
                std::optional<WithoutFileOverride> unprivileged;
                if (c.withoutFileOverride) {
                    ASSERT_TRUE(unprivileged.emplace().ok());
                }
                ASSERT_NO_FATAL_FAILURE(entry.open({path}));
                ASSERT_TRUE(testsupport::waitUntil(
                    [&] { return driver.topAlert() && driver.topAlert()->title() == "导入失败"; },
                    30000))
                    << "nothing said";
            }
            EXPECT_EQ(driver.topAlert()->message(), QStringLiteral("“%1”%2").arg(c.name, c.why));
            EXPECT_FALSE(QFileInfo::exists(inboxPath())) << "a copy was begun";
            if (watch) {
                EXPECT_FALSE(watch->opened()) << "the fifo was opened";
            }
            driver.answerAlert(0);
            driver.waitForAnimations();
            EXPECT_EQ(driver.topAlert(), nullptr) << "a second message";
        }
    }
}

// A file that reads on past what its status said while it is copied (a command line read as
// a file, which says it has no bytes) is read no further than its kind's size: it is named
// with why, and nothing of it stays in the inbox.
TEST(ReceivedFiles, ACopyReadsNoFurtherThanItsKindsSize)
{
    launched();
    kit::Driver driver(launched().window());
    LongCommandLine command(3 * 1024 * 1024 / 2);
    QTemporaryDir user;
    const QString path = user.filePath(QStringLiteral("长.qts"));
    ASSERT_TRUE(QFile::link(command.path(), path));
    ASSERT_TRUE(QDir(inboxPath()).removeRecursively());
    launched().applicationOpenFiles({path});
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return driver.topAlert() && driver.topAlert()->title() == "导入失败";
    })) << "said instead: "
        << driver.hudTexts().join(" | ").toStdString();
    EXPECT_EQ(driver.topAlert()->message(),
              QStringLiteral("“长.qts”复制时越读越长，超过了排版文件最大的1 MB"));
    driver.answerAlert(0);
    driver.waitForAnimations();
    EXPECT_TRUE(inboxFiles().isEmpty()) << inboxFiles().join(' ').toStdString();
}

// Several files at once: those refused share one alert, each named with why, the first six and
// how many more; a file taken beside them is still opened (a text asks).
TEST(ReceivedFiles, FilesRefusedTogetherShareOneAlert)
{
    launched();
    kit::Driver driver(launched().window());
    fnd::ManualClock clock;
    fnd::ScopedClock scoped(&clock);
    QTemporaryDir user;
    QStringList paths;
    for (int i = 1; i <= 8; ++i)
        paths << user.filePath(QStringLiteral("第%1集.mp4").arg(i));
    for (const QString &path : paths)
        ASSERT_TRUE(makeSparse(path, 4096));
    const QString text = user.filePath(QStringLiteral("小说.txt"));
    QFile novel(text);
    ASSERT_TRUE(novel.open(QIODevice::WriteOnly));
    novel.write(QStringLiteral("第一章\n正文\n").toUtf8());
    novel.close();
    paths.insert(1, text);
    paths.insert(2, user.filePath(QStringLiteral("无.qbs")));

    launched().openArguments(paths);
    clock.advance(0.3);
    // The text's question comes over the alert of the refused files once its copy is made.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return driver.topAlert() &&
               driver.topAlert()->message() == QStringLiteral("是否导入文件: 小说.txt");
    }));
    driver.answerAlert(QStringLiteral("取消"));
    driver.waitForAnimations();
    ASSERT_NE(driver.topAlert(), nullptr);
    EXPECT_EQ(driver.topAlert()->title(), QStringLiteral("导入失败"));
    const QString kinds =
        QStringLiteral("是不支持的文件类型（可导入txt、qbs、qts、qms、otf、ttf）");
    EXPECT_EQ(driver.topAlert()->message(), QStringLiteral("“第1集.mp4”%1\n“无.qbs”不存在\n"
                                                           "“第2集.mp4”%1\n“第3集.mp4”%1\n"
                                                           "“第4集.mp4”%1\n“第5集.mp4”%1\n"
                                                           "另有3个文件无法导入")
                                                .arg(kinds));
    driver.answerAlert(0);
    driver.waitForAnimations();
    EXPECT_EQ(driver.topAlert(), nullptr) << "a second message";
    EXPECT_TRUE(inboxFiles().isEmpty());
}

// Each kind the app takes, in a file its importer refuses: once the importer has said so, its
// inbox copy is gone.
TEST(ReceivedFiles, NoInboxCopyOutlivesItsImport)
{
    launched();
    kit::Driver driver(launched().window());
    fnd::ManualClock clock;
    fnd::ScopedClock scoped(&clock);
    const struct
    {
        const char *name;
        const char *said; // an alert's title or a HUD's text
    } cases[] = {
        {"坏.qbs", "导入失败"},
        {"坏.qms", "导入失败/错误的主题文件"},
        {"坏.qts", "导入失败/错误的排版文件"},
        {"坏.ttf", "字体导入失败"},
        {"坏.txt", "提示"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir user;
        const QString path = user.filePath(QString::fromUtf8(c.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not what it says it is");
        f.close();
        ASSERT_TRUE(QDir(inboxPath()).removeRecursively());
        driver.hideHuds();
        launched().applicationOpenFiles({path});
        const QString said = QString::fromUtf8(c.said);
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return (driver.topAlert() && driver.topAlert()->title() == said) ||
                   driver.hudTexts().contains(said);
        })) << driver.hudTexts().join(" | ").toStdString();
        // A text waits for its answer; declined, its copy goes too.
        if (driver.topAlert()) driver.answerAlert(0);
        driver.waitForAnimations();
        EXPECT_TRUE(inboxFiles().isEmpty()) << inboxFiles().join(' ').toStdString();
        EXPECT_TRUE(QFile::exists(path)) << "the user's file stays";
    }
}
