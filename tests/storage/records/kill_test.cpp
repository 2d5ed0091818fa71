// A writer killed at any moment never leaves a record or group file that fails to parse.
// Each round forks a child that rewrites record files and a group file in a loop (on the
// record writer queue, on the background pool and in place), kills it with SIGKILL at a
// varied moment, then parses every file it writes before the next child can repair it.

#include "storage/records/LCRecordGroupManagerV3.h"
#include "storage/records/LCRecordManagerV2.h"

#include "record_test_support.h"
#include "support/kill_loop.h"

#include "platform/foundation/plist.h"

#include <QDir>

#include <gtest/gtest.h>

#include <future>
#include <iostream>

#include <unistd.h>

using namespace recordtest;

namespace {

constexpr int kKills = 200;
constexpr int kRecordFiles = 2;
constexpr int kRecordsPerFile = 40;

QString recordFileName(int i)
{
    return QStringLiteral("records%1.plist").arg(i);
}

// Large enough files that a kill often lands inside a write.
fnd::Dict bookFor(int round, int n)
{
    return fnd::Dict{{"bookName", QStringLiteral("书名 %1 'quoted' \"%2\"").arg(n).arg(round)},
                     {"desc", QString(300, QChar(u'文' + (round + n) % 50))},
                     {"round", round},
                     {"progress", n / 7.0}};
}

[[noreturn]] void runWriter(const QString &dir, int readyFd)
{
    auto *records = new LCRecordManagerV2(dir);
    LCRecordGroupManagerV3 groups(dir + QStringLiteral("/groups.plist"), QStringLiteral("书架"));
    // Bounded, in case the parent is gone.
    for (int round = 0; round < 100000; ++round) {
        for (int f = 0; f < kRecordFiles; ++f) {
            for (int n = 0; n < kRecordsPerFile; ++n)
                records->addRecordWithContent(bookFor(round, n), QString::number(n),
                                              recordFileName(f), {});
        }
        std::promise<void> written;
        records->save([&written] { written.set_value(); });
        written.get_future().wait();
        for (int n = 0; n < kRecordsPerFile; ++n)
            groups.addItemWithContent(bookFor(round, n), QStringLiteral("0"), QString::number(n),
                                      true);
        groups.saveWithInterval(0, round % 2 == 1); // round 0 in place
        if (round == 0 && ::write(readyFd, "r", 1) != 1) break;
    }
    _exit(0);
}

// A file is sound when it parses as a dictionary of dictionaries.
bool parsesWhole(const QString &path)
{
    const fnd::Value v = fnd::plist::readFile(path);
    if (!v.isDict() || v.dict().isEmpty()) return false;
    for (const auto &entry : v.dict()) {
        if (!entry.second.isDict()) return false;
    }
    return true;
}

} // namespace

TEST(RecordFilesUnderKill, NoKillLeavesAFileThatFailsToParse)
{
    const QString dir = freshFolder("kill");
    int filesChecked = 0;
    QStringList corrupt;
    for (int i = 0; i < kKills; ++i) {
        // Kill moments spread over 0-20 ms after the first full round, in 137 us steps.
        const testsupport::KillOutcome outcome = testsupport::forkAndKill(
            [&](int readyFd) { runWriter(dir, readyFd); }, useconds_t((i * 137) % 20000));
        ASSERT_TRUE(outcome.started) << "writer " << i << " never finished its first round";
        ASSERT_TRUE(outcome.killed) << "writer " << i << " ended before the kill";

        const QStringList files = QDir(dir).entryList({"*.plist"}, QDir::Files);
        ASSERT_EQ(files.size(), kRecordFiles + 1);
        for (const QString &name : files) {
            ++filesChecked;
            if (!parsesWhole(dir + u'/' + name))
                corrupt.append(QStringLiteral("kill %1: %2").arg(i).arg(name));
        }
    }
    std::cout << "kills: " << kKills << ", files parsed: " << filesChecked
              << ", corrupt: " << corrupt.size() << std::endl;
    EXPECT_EQ(corrupt, QStringList());
}
