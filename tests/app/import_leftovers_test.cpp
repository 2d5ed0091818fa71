// A text import killed half way leaves its parts ("localSourceTextN.import") in the book's
// folder, the book rightly not on the shelf. The next start of the real app removes them, and
// only them: a finished book in the same folder keeps every file it reads.

#include "platform/foundation/files.h"
#include "platform/foundation/plist.h"
#include "shelf/local/LocalTextImport.h"
#include "support/event_loop.h"
#include "support/kill_loop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <map>

#include <unistd.h>

namespace {

std::vector<shelf::LocalChapter> chaptersOf(const QString &book, int count)
{
    std::vector<shelf::LocalChapter> chapters;
    for (int i = 0; i < count; ++i)
        chapters.push_back({QStringLiteral("第%1章").arg(i + 1),
                            QStringLiteral("%1 第%2章的正文。").arg(book).arg(i).repeated(200)});
    return chapters;
}

QStringList partsIn(const QString &dir)
{
    return QDir(dir).entryList({QStringLiteral("*.import")}, QDir::Files | QDir::Hidden);
}

// Every file of the folder with its bytes.
std::map<QString, QByteArray> filesIn(const QString &dir)
{
    std::map<QString, QByteArray> files;
    for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
        files[name] = fnd::files::readAll(dir + u'/' + name);
    return files;
}

// Imports the chapters into the folder in a child process killed with SIGKILL once it has
// written some of them (its progress has moved).
void importKilled(const QString &dir, const std::vector<shelf::LocalChapter> &chapters)
{
    const testsupport::KillOutcome outcome = testsupport::forkAndKill(
        [&](int readyFd) {
            bool told = false;
            shelf::writeLocalBookFiles(dir, chapters, [&](double share) {
                if (share > 0 && !told) told = ::write(readyFd, "r", 1) == 1;
            });
            _exit(0);
        },
        0);
    ASSERT_TRUE(outcome.started) << "the import never wrote a chapter";
    ASSERT_TRUE(outcome.killed) << "the import ended before the kill";
}

} // namespace

TEST(ImportLeftovers, TheNextStartRemovesWhatAKilledImportLeft)
{
    QTemporaryDir home;
    const QString books = home.path() + QStringLiteral("/Library/appdata/qvfolder/book/");
    const QString finished = books + QStringLiteral("旧书_某人");
    const QString fresh = books + QStringLiteral("新书_某人");

    // A finished book whose catalogue names one chapter file as an import names its parts:
    // the book reads it, so it stays. Its name, which no import writes, lies among those of
    // the parts the killed import below leaves, so it would go before most of them.
    ASSERT_EQ(shelf::writeLocalBookFiles(finished, chaptersOf(QStringLiteral("旧书"), 12)),
              QString());
    const QString catalogue = finished + QStringLiteral("/localSourceText");
    const QString used = QStringLiteral("localSourceText00.import");
    const fnd::Value list = fnd::plist::readFile(catalogue)["list"];
    list.at(11).dict().set("url", used);
    ASSERT_TRUE(QFile::rename(finished + "/localSourceText11", finished + u'/' + used));
    ASSERT_TRUE(fnd::plist::writeFile(catalogue, fnd::Dict{{"list", list}}));
    const std::map<QString, QByteArray> before = filesIn(finished);

    // Killed half way: a new import over the finished book, and the import of a new book.
    importKilled(finished, chaptersOf(QStringLiteral("新版"), 3000));
    importKilled(fresh, chaptersOf(QStringLiteral("新书"), 3000));
    ASSERT_GT(partsIn(finished).size(), 2) << "the killed import left no part";
    ASSERT_FALSE(partsIn(fresh).isEmpty()) << "the killed import left no part";

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QUORVEL_HOME"), home.path());
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(QUORVEL_APP_BINARY), {});
    ASSERT_TRUE(app.waitForStarted(30000));
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return partsIn(fresh).isEmpty() && partsIn(finished) == QStringList{used}; }, 60000))
        << "left: " << partsIn(finished).join(u' ').toStdString() << " | "
        << partsIn(fresh).join(u' ').toStdString();
    app.kill();
    ASSERT_TRUE(app.waitForFinished(30000));
    EXPECT_TRUE(filesIn(fresh).empty()) << "the new book's import left a file";
    EXPECT_TRUE(filesIn(finished) == before) << "the finished book's files changed";
}
