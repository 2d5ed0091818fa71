// The shelf file through the real app killed at any moment: always the shelf of some save,
// never lost, cut short or emptied. Each round starts the app over the shelf the last round
// left, has it change and save its shelf 200 times (QUORVEL_SHELF_CHURN), and kills it with
// SIGKILL at a point drawn at random: during its start-up read, or after some in-place save
// and a few hundred microseconds more, inside a later write.

#include "platform/foundation/plist.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <iostream>
#include <random>

#include <signal.h>
#include <unistd.h>

namespace {

constexpr int kRounds = 12;
constexpr int kChanges = 200;

// The book names of group "0", or nothing when the file does not read as a shelf.
std::optional<QStringList> shelvedNames(const QString &path)
{
    const fnd::Value groups = fnd::plist::readFile(path);
    const fnd::Value items = groups["0"]["items"];
    if (!items.isDict()) return std::nullopt;
    QStringList names;
    for (const auto &[key, book] : items.dict())
        names.append(book["bookName"].toString());
    return names;
}

} // namespace

TEST(ShelfUnderKill, TheShelfFileIsAlwaysTheShelfOfSomeSave)
{
    QTemporaryDir home;
    const QString folder = home.path() + QStringLiteral("/Library/appdata/qvfolder");
    const QString path = folder + QStringLiteral("/bookShelf.plist");
    ASSERT_TRUE(QDir().mkpath(folder));
    fnd::Dict items;
    for (int i = 0; i < 300; ++i) {
        const QString name = QStringLiteral("原有的书 %1").arg(i);
        items.set(name,
                  fnd::Dict{{"bookName", name}, {"author", "某"}, {"desc", QString(200, u'文')}});
    }
    ASSERT_TRUE(fnd::plist::writeFile(
        path, fnd::Dict{{"0", fnd::Dict{{"title", "默认书架"}, {"items", items}}}}));
    QStringList before = *shelvedNames(path);

    std::mt19937 random(41);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QUORVEL_HOME"), home.path());
    env.insert(QStringLiteral("QUORVEL_SHELF_CHURN"), QString::number(kChanges));
    int killsInWrites = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        // -1: at start; else after the in-place save of that change.
        const int killAfter = round == 0 ? -1 : int(random() % kChanges) & ~1;
        const int extraMicros = int(random() % 800);
        QProcess app;
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(QUORVEL_APP_BINARY), {});
        ASSERT_TRUE(app.waitForStarted(30000));
        const qint64 pid = app.processId();
        int lastSaved = -1;
        if (killAfter >= 0) {
            QByteArray out;
            ASSERT_TRUE(testsupport::waitUntil(
                [&] {
                    app.waitForReadyRead(50);
                    out += app.readAllStandardOutput();
                    return out.contains(QStringLiteral("saved %1\n").arg(killAfter).toUtf8());
                },
                120000))
                << "the app never saved change " << killAfter;
            lastSaved = killAfter;
            ::usleep(useconds_t(extraMicros));
            ++killsInWrites;
        }
        ::kill(pid_t(pid), SIGKILL);
        ASSERT_TRUE(app.waitForFinished(30000));
        ASSERT_EQ(app.exitStatus(), QProcess::CrashExit);

        const std::optional<QStringList> after = shelvedNames(path);
        ASSERT_TRUE(after) << "the shelf file does not read after the kill";
        // The books before, plus this run's changes 0..m-1 for some m not below the last
        // reported save: the state of one whole save.
        QSet<QString> expected(before.begin(), before.end());
        const QSet<QString> got(after->begin(), after->end());
        int changes = 0;
        while (got.contains(QStringLiteral("改动 %1 %2").arg(pid).arg(changes)))
            expected.insert(QStringLiteral("改动 %1 %2").arg(pid).arg(changes++));
        EXPECT_EQ(got, expected) << "not the shelf of any save";
        EXPECT_GT(changes, lastSaved) << "a reported save was lost";
        EXPECT_TRUE(QDir(folder).entryList({"bookShelf.plist.unread-*"}).isEmpty())
            << "the shelf failed to read";
        before = *after;
    }
    std::cout << "rounds: " << kRounds << ", killed inside the changes: " << killsInWrites
              << ", books at the end: " << before.size() << std::endl;
}
