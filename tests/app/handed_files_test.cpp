// Files handed to the running app by a second start (`quorvel <file>`), with the app as the
// program runs it: a relative path means the file in the second start's folder.

#include "received_app.h"

#include "platform/foundation/files.h"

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
