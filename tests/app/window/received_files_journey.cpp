// Files handed to the running app from outside, as the file manager does (a second start with
// the file): an empty text and a book-source file far over the limit are refused at once with
// an alert and the shelf stays; a novel in UTF-16 without a byte-order mark opens the import
// page with its rows and becomes a shelf book.

#include "road_fixture.h"

#include "support/event_loop.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringEncoder>

using namespace road;

namespace {

using ReceivedFilesJourney = RoadTest;

// The buttons of an alert in the middle of the window: its only one, or the second of two;
// the bar's right button of the import page.
const QPoint kAlertSingleButton(kPhone.width() / 2, 465);
const QPoint kAlertSecondButton(kPhone.width() * 2 / 3, 460);
const QPoint kImportButton(kPhone.width() - 28, kNavBarY);

} // namespace

TEST_F(ReceivedFilesJourney, RefusedFilesSaySoAndAUtf16NovelImports)
{
    QElapsedTimer timer;
    timer.start();
    QTemporaryDir user;
    const auto write = [&](const QString &name, const QByteArray &bytes, qint64 size = 0) {
        QFile f(user.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        if (size > 0) {
            EXPECT_TRUE(f.resize(size)); // sparse
        }
        return f.fileName();
    };
    // A second start hands its file to the running app and ends.
    const auto handOver = [&](const QString &path) {
        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display.name());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QUORVEL_HOME"), home.path());
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(QUORVEL_APP_BINARY), {path});
        ASSERT_TRUE(second.waitForFinished(kStartMs));
        EXPECT_EQ(second.exitCode(), 0);
    };

    // Files the app copied into its inbox.
    const auto inbox = [&] {
        QStringList names;
        QDirIterator it(home.path() + QStringLiteral("/Caches/Inbox"), QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            names << QFileInfo(it.next()).fileName();
        return names;
    };

    ASSERT_NO_FATAL_FAILURE(startApp());

    // Each refusal is an alert naming the file and why, over the shelf; nothing was copied.
    const struct
    {
        QString name;
        qint64 size;
        const char *step;
    } refused[] = {
        {u"空.txt"_qs, 0, "empty_text"},
        {u"大.qbs"_qs, 200 * 1024 * 1024, "large_source_file"},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.step);
        handOver(write(r.name, QByteArray(), r.size));
        ASSERT_NO_FATAL_FAILURE(settleAfterChange(r.step));
        shot(QString::fromLatin1(r.step));
        EXPECT_FALSE(inbox().contains(r.name)) << "copied before it was refused";
        ASSERT_NO_FATAL_FAILURE(clickAndSettle(kAlertSingleButton, "refusal closed"));
        ASSERT_TRUE(showsShelf(screen));
    }

    // A novel in UTF-16 without a byte-order mark: asked, its import page shows the rows and
    // "导入", which puts the book on the shelf.
    const QString novel = QStringLiteral("第一章 初入江湖\n　　少年站在山门前。\n"
                                         "第二章 山中岁月\n　　一年又一年。\n"
                                         "第三章 出山\n　　师父说过，武功的真谛在于心境。\n");
    QStringEncoder bigEndian(QStringEncoder::Utf16BE);
    handOver(write(u"江湖.txt"_qs, bigEndian(novel)));
    ASSERT_NO_FATAL_FAILURE(settleAfterChange("asked"));
    shot(QStringLiteral("asked"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kAlertSecondButton, "import page"));
    shot(QStringLiteral("import_page"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kImportButton, "imported"));
    shot(QStringLiteral("imported"));
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return shelvedBooks(home.path()).contains(u"江湖_"_qs); }, kStepMs))
        << "the book is not on the shelf";

    std::printf("received files journey ran %.1f s\n", timer.elapsed() / 1000.0);
}

// Ctrl+O opens the open panel, in Chinese like the rest of the app (a wide window shows its
// kinds and dates), with the keyboard in its file name: a path typed at once and Enter open
// the file, which asks to be imported.
TEST_F(ReceivedFilesJourney, TheOpenPanelTakesAPathTypedAtOnce)
{
    QElapsedTimer timer;
    timer.start();
    QTemporaryDir user;
    QFile novel(user.filePath(QStringLiteral("night-rain.txt")));
    ASSERT_TRUE(novel.open(QIODevice::WriteOnly));
    novel.write(QStringLiteral("第一章 夜雨\n　　檐下的灯亮了一夜。\n第二章 天明\n　　雨停了。\n")
                    .toUtf8());
    novel.close();

    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(resizeWindow(QSize(1000, 760)));
    ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("ctrl+o"), "open panel"));
    shot(QStringLiteral("open_panel"));
    ASSERT_NO_FATAL_FAILURE(typeAndSettle(novel.fileName()));
    shot(QStringLiteral("path_typed"));
    ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("Return"), "asked"));
    shot(QStringLiteral("asked"));
    QStringList copied;
    QDirIterator it(home.path() + QStringLiteral("/Caches/Inbox"), QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        copied << QFileInfo(it.next()).fileName();
    EXPECT_TRUE(copied.contains(QStringLiteral("night-rain.txt")))
        << "the typed path opened nothing";
    ASSERT_NO_FATAL_FAILURE(quitApp());
    std::printf("open panel journey ran %.1f s\n", timer.elapsed() / 1000.0);
}
