// An import killed at any moment leaves either no book or a whole one on the shelf. Each
// round forks a child that imports book after book (chapter files, catalogue, shelf entry,
// shelf save) and kills it with SIGKILL at a varied moment; then every local book the shelf
// file holds must have its whole catalogue and every chapter file with its text.

#include "engine/source/BookSourceManagerBase.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/files.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/plist.h"
#include "shelf/local/LocalTextImport.h"
#include "storage/shelf/BookShelfManager.h"
#include "support/app_services.h"
#include "support/kill_loop.h"

#include <gtest/gtest.h>

#include <QSet>

#include <iostream>

#include <unistd.h>

namespace {

// One child is forked per kill. With 251 us steps the last round waits 119 * 251 = 29869 us, so
// 120 rounds cover the 30 ms span once without wrapping.
constexpr int kKills = 120;
// Used by both the importer and the checker, so a catalogue of any other length counts as broken.
constexpr int kChapters = 60;

// The text depends on the book and the index, so the checker can work it out again without sharing
// memory with the killed child, and a chapter stored under the wrong name is noticed too.
QString chapterText(const QString &book, int i)
{
    return QStringLiteral("%1 第%2章的正文。").arg(book).arg(i).repeated(40);
}

std::vector<shelf::LocalChapter> chaptersOf(const QString &book)
{
    std::vector<shelf::LocalChapter> chapters;
    // Titles count from 1 and texts from 0: the chapter titled 第1章 holds the text for index 0.
    for (int i = 0; i < kChapters; ++i)
        chapters.push_back({QStringLiteral("第%1章").arg(i + 1), chapterText(book, i)});
    return chapters;
}

// The child's whole life: it imports books from firstBook on until it is killed. It builds its own
// services over the shared home folder, so each round continues from the files the previous kill
// left.
[[noreturn]] void runImporter(int firstBook, int readyFd)
{
    testsupport::AppServices services;
    BookShelfManager shelf(services.root() + QStringLiteral("/qvfolder/bookShelf.plist"),
                           BookShelfManager::Services{*services.app, *services.settings,
                                                      *services.device, *services.defaults,
                                                      *services.records, *services.books});
    BookSourceModelManager store(services.root() + QStringLiteral("/sourceModelList.qbs"),
                                 BookSourceModelManager::Services{*services.config,
                                                                  *services.device, *services.app,
                                                                  *services.defaults, shelf});
    BookSourceManagerBase sources(store, *services.app);
    // Each round has its own block of 10000 numbers (round 0 from 0, round 1 from 10000), so no
    // importer rewrites an earlier one's book.
    for (int n = firstBook; n < firstBook + 10000; ++n) {
        const QString name = QStringLiteral("书%1").arg(n);
        const QString key =
            services.app->getBookKeyByBookName(name, QStringLiteral("某")).toString();
        const QString dir = services.app->getBookDirByBookKey(key).toString();
        const std::vector<shelf::LocalChapter> chapters = chaptersOf(name);
        // The files are written before the shelf entry. A kill between the two leaves files that
        // no entry names, which counts as no book; the other order could leave an entry without
        // its chapters.
        if (!shelf::writeLocalBookFiles(dir, chapters).isEmpty()) break;
        shelf::shelveLocalBook(shelf, sources, *services.app,
                               {name, QStringLiteral("某"), QString()}, chapters.back().title);
        // One byte after the first book tells the parent that importing is under way.
        if (n == firstBook && ::write(readyFd, "r", 1) != 1) break;
    }
    // Leaves at once, without the exit handlers and static destructors the child inherited from
    // the test process.
    _exit(0);
}

// The local books of the shelf file whose files are not whole. A book found whole once is
// not looked at again (no later importer touches it).
QStringList brokenBooks(int *checked, QSet<QString> *whole)
{
    // Reads the plain files under the home folder, not a manager's memory, so it sees just what
    // the killed child left on disk.
    const QString root = qEnvironmentVariable("QUORVEL_HOME") + QStringLiteral("/services");
    const fnd::Value groups =
        fnd::plist::readFile(root + QStringLiteral("/qvfolder/bookShelf.plist"));
    QStringList broken;
    // A shelf file cut off in the middle of a write is reported as broken, not taken for an empty
    // shelf.
    if (!groups.isDict()) return {QStringLiteral("the shelf file does not parse")};
    for (const auto &group : groups.dict()) {
        for (const auto &item : group.second[QStringLiteral("items")].dict()) {
            // An entry may hold the book inside a record wrapper or directly; both forms are
            // accepted.
            const fnd::Value book = item.second[QStringLiteral("lcrecordkey_content")].isDict()
                                        ? item.second[QStringLiteral("lcrecordkey_content")]
                                        : item.second;
            // Only whole books are remembered, so a broken one is examined and reported again
            // after every later kill.
            if (!book[QStringLiteral("_sourceIL")][shelf::kLocalSourceName].isDict() ||
                whole->contains(item.first))
                continue;
            ++*checked;
            const QString name = book[QStringLiteral("bookName")].toString();
            const QString dir = fnd::paths::file(fnd::paths::PrivateData,
                                                 QStringLiteral("qvfolder/book/") + item.first);
            const fnd::Value list =
                fnd::plist::readFile(dir + u'/' + shelf::kLocalSourceName)[QStringLiteral("list")];
            if (!list.isArray() || list.array().size() != kChapters) {
                broken.append(name + QStringLiteral(": catalogue"));
                continue;
            }
            bool sound = true;
            // Stops at the first bad chapter, so a book adds at most one line to the report.
            for (int i = 0; i < kChapters && sound; ++i) {
                bool ok = false;
                const QByteArray text = fnd::files::readAll(
                    dir + u'/' + list.at(i)[QStringLiteral("url")].toString(), &ok);
                // The bytes must match exactly, so an empty or shortened file fails even though it
                // could be read.
                sound = ok && text == chapterText(name, i).toUtf8();
                if (!sound) broken.append(name + QStringLiteral(": chapter %1").arg(i));
            }
            if (sound) whole->insert(item.first);
        }
    }
    return broken;
}

} // namespace

TEST(LocalImportUnderKill, LeavesNoBookOrAWholeBook)
{
    int booksChecked = 0;
    QStringList broken;
    QSet<QString> whole;
    for (int i = 0; i < kKills; ++i) {
        // Kill moments spread over 0-30 ms after the first whole import, in 251 us steps.
        const testsupport::KillOutcome outcome = testsupport::forkAndKill(
            [&](int readyFd) { runImporter(i * 10000, readyFd); }, useconds_t((i * 251) % 30000));
        ASSERT_TRUE(outcome.started) << "importer " << i << " never finished its first book";
        // A child that stopped by itself, after a failed write for example, was not interrupted,
        // so its round would prove nothing.
        ASSERT_TRUE(outcome.killed) << "importer " << i << " ended before the kill";
        int checked = 0;
        for (const QString &b : brokenBooks(&checked, &whole))
            broken.append(QStringLiteral("kill %1: %2").arg(i).arg(b));
        booksChecked += checked;
    }
    std::cout << "kills: " << kKills << ", shelved local books checked: " << booksChecked
              << ", broken: " << broken.size() << std::endl;
    // Without this, a run in which no local book was ever found would pass.
    EXPECT_GT(booksChecked, 0);
    EXPECT_EQ(broken, QStringList());
}
