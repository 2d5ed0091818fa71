// Files handed to the running app by a second start (`quorvel <file>`), with the app as the
// program runs it: a relative path means the file in the second start's folder, and a file
// handed just before the app is told to end (SIGTERM) is imported or offered again at the
// next start, never dropped without a word.

#include "received_app.h"

#include "core/codec/LCViewLayerDraw.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/files.h"
#include "platform/foundation/json.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/application/window.h"
#include "platform/kit/testing/test_driver.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QTemporaryDir>

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    return fnd::files::writeAtomically(path, bytes);
}

// The inbox copies named name, with their bytes.
QList<QByteArray> inboxCopies(const QString &name)
{
    QList<QByteArray> copies;
    QDirIterator it(inboxPath(), {name}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        bool ok = false;
        copies << fnd::files::readAll(it.next(), &ok);
    }
    return copies;
}

// A book-source file holding one source of that name.
QByteArray sourceFile(const QString &name)
{
    const fnd::Dict model{{"sourceName", name},   {"sourceUrl", "https://handed.example.com"},
                          {"sourceType", "text"}, {"enable", true},
                          {"weight", 5},          {"lastModifyTime", 1750000000}};
    return LCViewLayerDraw::encrypt(fnd::json::write(fnd::Dict{{name, model}}),
                                    LCViewLayerDraw::defaultKey());
}

} // namespace

// `quorvel 书.txt` in another folder than the running app's: the app takes the file of the
// folder the command was given in, not the one of that name in its own.
TEST(HandedFiles, ARelativePathIsTheFileInTheSecondStartsFolder)
{
    QTemporaryDir appFolder;
    QTemporaryDir userFolder;
    const QByteArray mine = QStringLiteral("第一章 归来\n　　他回到了家乡。\n").toUtf8();
    ASSERT_TRUE(writeFile(appFolder.filePath(QStringLiteral("书.txt")), "第一章 别处\n"));
    ASSERT_TRUE(writeFile(userFolder.filePath(QStringLiteral("书.txt")), mine));
    ASSERT_TRUE(writeFile(userFolder.filePath(QStringLiteral("只在这里.txt")), mine));
    AppProcess app;
    ASSERT_TRUE(app.start(appFolder.path())) << "the app never started";

    ASSERT_TRUE(AppProcess::handOver(userFolder.path(),
                                     {QStringLiteral("书.txt"), QStringLiteral("./只在这里.txt")}));
    // Each is copied into the inbox while the app asks whether to import it.
    const auto copied = [&] {
        return inboxCopies(QStringLiteral("书.txt")) == QList<QByteArray>{mine} &&
               inboxCopies(QStringLiteral("只在这里.txt")) == QList<QByteArray>{mine};
    };
    EXPECT_TRUE(testsupport::waitUntil(copied, 30000))
        << "copied: " << inboxCopies(QStringLiteral("*")).size() << "\n"
        << app.log().toStdString();
    EXPECT_TRUE(app.endBySignal()) << app.log().toStdString();
}

// What a start hands over: each file path made whole against its own folder; links and
// addresses as they were given.
TEST(HandedFiles, OnlyFilePathsAreMadeWhole)
{
    const QString here = QDir::currentPath();
    const struct
    {
        QString given;
        QString handed;
    } cases[] = {
        {u"书.txt"_qs, here + u"/书.txt"_qs},
        {u"../书源/a.qbs"_qs, QDir::cleanPath(here + u"/../书源/a.qbs"_qs)},
        {u"/home/u/书.txt"_qs, u"/home/u/书.txt"_qs},
        {u"file:///home/u/%E4%B9%A6.txt"_qs, u"/home/u/书.txt"_qs},
        {u"locallinkSearchBook://剑来"_qs, u"locallinkSearchBook://剑来"_qs},
        {u"https://example.com/a.qbs"_qs, u"https://example.com/a.qbs"_qs},
        {QString(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SingleInstance::wholeArguments({c.given}), QStringList{c.handed})
            << c.given.toStdString();
}

// SIGTERM comes while a text waits for its answer ("是否导入文件") and at once after a second
// start handed a book-source file and another text, before the app began to copy them: the
// book sources are stored as the app ends, and the next start asks about both texts again.
TEST(HandedFiles, FilesHandedBeforeTheAppEndsAreNotDropped)
{
    QTemporaryDir userFolder;
    const QString waiting = userFolder.filePath(QStringLiteral("等待.txt"));
    const QString late = userFolder.filePath(QStringLiteral("最后.txt"));
    const QString sources = userFolder.filePath(QStringLiteral("交接.qbs"));
    ASSERT_TRUE(writeFile(waiting, QStringLiteral("第一章 等\n").toUtf8()));
    ASSERT_TRUE(writeFile(late, QStringLiteral("第一章 晚\n").toUtf8()));
    ASSERT_TRUE(writeFile(sources, sourceFile(QStringLiteral("交接站点"))));
    {
        AppProcess app;
        ASSERT_TRUE(app.start(userFolder.path())) << "the app never started";
        ASSERT_TRUE(AppProcess::handOver(userFolder.path(), {waiting}));
        ASSERT_TRUE(testsupport::waitUntil(
            [] {
                return inboxCopies(QStringLiteral("等待.txt")) ==
                       QList<QByteArray>{QStringLiteral("第一章 等\n").toUtf8()};
            },
            30000))
            << app.log().toStdString();
        ASSERT_TRUE(AppProcess::handOver(userFolder.path(), {sources, late}));
        EXPECT_TRUE(app.endBySignal()) << app.log().toStdString();
    }

    // The next start, in this process.
    launched();
    const fnd::Value stored = BookSourceModelManager::modelsFromQbs(
        fnd::files::readAll(BookSourceModelManager::sharedInstance().savePath()));
    EXPECT_TRUE(stored.isDict() && stored.dict().contains(QStringLiteral("交接站点")))
        << "the handed book sources were not stored";
    kit::Driver driver(launched().window());
    QStringList asked;
    for (int i = 0; i < 2; ++i) {
        const bool shown = testsupport::waitUntil([&] {
            return driver.topAlert() && driver.topAlert()->title() == QStringLiteral("提示") &&
                   !asked.contains(driver.topAlert()->message());
        });
        if (!shown) break;
        asked << driver.topAlert()->message();
        driver.answerAlert(QStringLiteral("取消"));
        driver.waitForAnimations();
    }
    asked.sort();
    EXPECT_EQ(asked, QStringList({QStringLiteral("是否导入文件: 最后.txt"),
                                  QStringLiteral("是否导入文件: 等待.txt")}));
    EXPECT_EQ(driver.topAlert(), nullptr) << "a further message";
    // Declined, their copies go.
    EXPECT_TRUE(inboxCopies(QStringLiteral("*")).isEmpty());
}
