// Files handed to the running app from outside, as the file manager does (a second start with
// the file): an empty text, a book-source file far over the limit, a film (twice), a theme of a
// gigabyte, a system file, a folder, a fifo, a link to itself and a link to a device named as
// a text are each refused at once with an alert, nothing copied, and the shelf stays; a novel in
// UTF-16 without a byte-order mark opens the import page with its rows and becomes a shelf book,
// and so do one in UTF-8 with a stray zero byte and a Japanese one in Shift_JIS. A collection
// of book sources as large as may be received survives a quit from the app's keys while it is
// imported, and a novel whose question is open at a quit is asked about again at the next
// start, as is one whose import page is open (handed over or picked with Ctrl+O); one whose
// import page was left leaves no copy. A file updating hundreds of the sources held names
// each in its alert, which scrolls by the wheel and the keys.

#include "road_fixture.h"

#include "core/codec/LCViewLayerDraw.h"
#include "platform/foundation/json.h"
#include "platform/foundation/text_encoding.h"
#include "support/event_loop.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringEncoder>

#include <functional>
#include <limits>

#include <sys/stat.h>

using namespace road;

namespace {

class ReceivedFilesJourney : public RoadTest
{
protected:
    // Starts the app again after a quit that kept a file: its question comes 0.3 s after the
    // start, over the shelf, and is waited for.
    void restartToTheQuestion()
    {
        app = std::make_unique<xtest::AppProcess>();
        ASSERT_TRUE(app->start(display.name(), home.path()));
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                window = display.topWindow();
                return window.id != 0 && window.frame.size() == kPhone && asks(grab());
            },
            kStartMs))
            << "not asked again; the app said:\n"
            << app->log().toStdString();
        ASSERT_TRUE(display.focus(window.id));
        screen = settle();
        ASSERT_TRUE(asks(screen));
    }

    // An alert is up in the middle of the window, over the shelf dimmed to grey.
    static bool asks(const QImage &image)
    {
        const QColor dimmed = image.pixelColor(20, kPhone.height() - 40);
        const QColor box = image.pixelColor(75, 425);
        return dimmed.red() > 100 && dimmed.red() < 220 && dimmed.green() == dimmed.red() &&
               dimmed.blue() == dimmed.red() && box.lightness() > 235;
    }
};

// The second of the two buttons of an alert in the middle of the window; the bar's right
// button of the import page.
const QPoint kAlertSecondButton(kPhone.width() * 2 / 3, 460);
const QPoint kImportButton(kPhone.width() - 28, kNavBarY);

// A second start hands its file to the running app and ends.
void handOver(const xtest::XDisplay &display, const QString &home, const QString &path)
{
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display.name());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QUORVEL_HOME"), home);
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(QUORVEL_APP_BINARY), {path});
    ASSERT_TRUE(second.waitForFinished(kStartMs));
    EXPECT_EQ(second.exitCode(), 0);
}

// Files the app copied into its inbox.
QStringList inboxFiles(const QString &home)
{
    QStringList files;
    QDirIterator it(home + QStringLiteral("/Caches/Inbox"), QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

QString siteName(int i)
{
    return QStringLiteral("%1号站点").arg(i);
}

// Sources of a kilobyte and a half each, the first modified at `modified` and each next a second
// later, until there are `most` or the enciphered file is nearly 16 MiB, the most a received
// book-source file may be; answers how many.
int writeSourceFile(const QString &path, int most = std::numeric_limits<int>::max(),
                    qint64 modified = 1750000000)
{
    fnd::Dict sources;
    int count = 0;
    for (qint64 bytes = 0; bytes < 16 * 1024 * 1024 - 8192 && count < most; ++count) {
        const QString name = siteName(count);
        const QString host = QStringLiteral("https://site%1.example.com").arg(count);
        fnd::Dict rules;
        for (const char *action : {"searchBook", "bookDetail", "chapterList", "chapterContent"})
            rules.set(QString::fromLatin1(action),
                      fnd::Dict{{"actionID", action},
                                {"parserID", "DOM"},
                                {"requestInfo", host + QStringLiteral("/") + action +
                                                    QStringLiteral("?k=%@keyWord&p=%@pageIndex")},
                                {"list", "//div[@class='list']/ul/li"},
                                {"bookName", "//a[@class='name']/text()"},
                                {"detailUrl", "//a[@class='name']/@href"}});
        fnd::Dict model{{"sourceName", name},   {"sourceUrl", host},
                        {"sourceType", "text"}, {"enable", true},
                        {"weight", 5},          {"lastModifyTime", modified + count}};
        model.merge(rules);
        bytes += fnd::json::write(model).size() + name.toUtf8().size() + 4;
        sources.set(name, model);
    }
    const QByteArray file =
        LCViewLayerDraw::encrypt(fnd::json::write(sources), LCViewLayerDraw::defaultKey());
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size()) return 0;
    return count;
}

// The middle of the alert's button title, drawn in the tint blue (0, 122, 255) on the alert's
// box in the lower half of the window; (-1, -1) when none shows there.
QPoint alertButtonTitle(const QImage &image)
{
    QRect found;
    for (int y = kPhone.height() / 2; y < image.height(); ++y)
        for (int x = 60; x < kPhone.width() - 60; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() < 40 && std::abs(c.green() - 122) < 40 && std::abs(c.blue() - 255) < 40)
                found |= QRect(x, y, 1, 1);
        }
    return found.isEmpty() ? QPoint(-1, -1) : found.center();
}

// The book sources of the store file the app wrote under home; nil when it has none it can
// read.
fnd::Value storedSources(const QString &home)
{
    QDirIterator stores(home, {QStringLiteral("sourceModelList.qbs")}, QDir::Files,
                        QDirIterator::Subdirectories);
    if (!stores.hasNext()) return {};
    QFile store(stores.next());
    if (!store.open(QIODevice::ReadOnly)) return {};
    const std::optional<QByteArray> plain =
        LCViewLayerDraw::decrypt(store.readAll(), LCViewLayerDraw::defaultKey());
    return plain ? fnd::json::parse(*plain) : fnd::Value();
}

} // namespace

// A file holding newer copies of four hundred sources the app holds: the import's alert names
// every one it updated, a list far taller than the window, which scrolls under the wheel and by
// the keys while the alert's button stays on the screen; Return answers it (the first import's
// alert answers a click). The store then holds the newer copies.
TEST_F(ReceivedFilesJourney, TheAlertNamesEverySourceAFileUpdatedAndScrolls)
{
    QTemporaryDir user;
    const QString first = user.filePath(QStringLiteral("书源.qbs"));
    const QString newer = user.filePath(QStringLiteral("书源更新.qbs"));
    ASSERT_EQ(writeSourceFile(first, 400, 1750000000), 400);
    ASSERT_EQ(writeSourceFile(newer, 400, 1760000000), 400);
    ASSERT_NO_FATAL_FAILURE(startApp());

    ASSERT_NO_FATAL_FAILURE(handOver(display, home.path(), first));
    ASSERT_NO_FATAL_FAILURE(settleAfterChange("the import's alert"));
    shot(QStringLiteral("imported"));
    const QPoint firstButton = alertButtonTitle(screen);
    ASSERT_NE(firstButton, QPoint(-1, -1)) << "no alert button";
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(firstButton, "the import's alert answered"));

    ASSERT_NO_FATAL_FAILURE(handOver(display, home.path(), newer));
    ASSERT_NO_FATAL_FAILURE(settleAfterChange("the update's alert"));
    shot(QStringLiteral("updated"));
    const QPoint button = alertButtonTitle(screen);
    ASSERT_NE(button, QPoint(-1, -1)) << "the alert's button is off the screen";
    EXPECT_GT(button.y(), kPhone.height() * 3 / 4) << "the list of names is not that short";
    const QRect message(70, 120, kPhone.width() - 140, button.y() - 200);
    const QImage before = screen.copy(message);
    for (int notch = 0; notch < 5; ++notch)
        ASSERT_TRUE(display.click(window.frame.topLeft() + message.center(), 5));
    ASSERT_NO_FATAL_FAILURE(settleAfterChange("the wheel over the names"));
    shot(QStringLiteral("updated_scrolled"));
    EXPECT_GT(differingPixels(screen.copy(message), before), kRestingNoise)
        << "the names did not scroll";
    EXPECT_EQ(alertButtonTitle(screen), button) << "the button moved with the names";

    // The keys scroll the names too: Home back to the first, Page Down, End, the arrows; each
    // moves them, and Home shows the first names again.
    for (const char *key : {"Home", "Next", "End", "Up", "Prior", "Down", "Home"}) {
        SCOPED_TRACE(key);
        ASSERT_NO_FATAL_FAILURE(keyAndSettle(QString::fromLatin1(key), "a key over the names"));
        EXPECT_EQ(alertButtonTitle(screen), button) << "the button moved with the names";
    }
    shot(QStringLiteral("updated_home"));
    EXPECT_LE(differingPixels(screen.copy(message), before), kRestingNoise)
        << "Home did not bring back the first names";
    ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("End"), "the last names"));
    shot(QStringLiteral("updated_end"));
    // Return still answers the alert.
    ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("Return"), "the update's alert answered"));
    EXPECT_TRUE(showsShelf(screen)) << "the alert did not go";
    ASSERT_NO_FATAL_FAILURE(quitApp());

    const fnd::Value stored = storedSources(home.path());
    ASSERT_TRUE(stored.isDict()) << "no readable store file";
    int updated = 0;
    for (int i = 0; i < 400; ++i)
        updated += stored[siteName(i)]["lastModifyTime"].toInt() == 1760000000 + i ? 1 : 0;
    EXPECT_EQ(updated, 400);
}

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
    const auto handOver = [&](const QString &path) { ::handOver(display, home.path(), path); };
    const auto inbox = [&] {
        QStringList names;
        for (const QString &file : inboxFiles(home.path()))
            names << QFileInfo(file).fileName();
        return names;
    };

    const auto sparse = [&](const QString &name, qint64 size) {
        return [&write, name, size] { return write(name, QByteArray(), size); };
    };
    const auto special = [&](const QString &name,
                             const std::function<bool(const QString &)> &make) {
        return [&user, name, make] {
            const QString path = user.filePath(name);
            EXPECT_TRUE(make(path)) << path.toStdString();
            return path;
        };
    };
    constexpr qint64 kGiB = 1024 * 1024 * 1024;

    ASSERT_NO_FATAL_FAILURE(startApp());

    // Each refusal is an alert naming the file and why, over the shelf, before anything of
    // the file is read: nothing is copied, and a fifo or a device is never opened.
    const struct
    {
        const char *step;
        std::function<QString()> make;
    } refused[] = {
        {"empty_text", sparse(u"空.txt"_qs, 0)},
        {"large_source_file", sparse(u"大.qbs"_qs, 200 * 1024 * 1024)},
        {"film", sparse(u"电影.mp4"_qs, kGiB)},
        {"film_again", sparse(u"电影.mp4"_qs, kGiB)},
        {"theme_of_a_gigabyte", sparse(u"大主题.qms"_qs, kGiB)},
        {"system_file", sparse(u"hosts"_qs, 400)},
        {"folder", special(u"书源.qbs"_qs, [](const QString &p) { return QDir().mkdir(p); })},
        {"fifo", special(u"管道.txt"_qs,
                         [](const QString &p) {
                             return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0;
                         })},
        {"link_to_itself",
         special(u"环.qbs"_qs, [](const QString &p) { return QFile::link(p, p); })},
        {"link_to_a_device",
         special(u"零.txt"_qs,
                 [](const QString &p) { return QFile::link(QStringLiteral("/dev/zero"), p); })},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.step);
        handOver(r.make());
        ASSERT_NO_FATAL_FAILURE(settleAfterChange(r.step));
        shot(QString::fromLatin1(r.step));
        EXPECT_TRUE(inbox().isEmpty()) << "copied: " << inbox().join(' ').toStdString();
        ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("Escape"), "refusal closed"));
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

    // The same novel in UTF-8 with a stray zero byte at its end (an even length, as UTF-16
    // has) is read as UTF-8: the shelf names its last chapter.
    handOver(write(u"山门.txt"_qs, novel.toUtf8() + '\0'));
    ASSERT_NO_FATAL_FAILURE(settleAfterChange("asked again"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kAlertSecondButton, "second import page"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kImportButton, "second imported"));
    shot(QStringLiteral("stray_zero_imported"));
    const auto shelvedAs = [&](const QString &key) {
        const fnd::Value book = shelvedBooks(home.path()).value(key);
        return book.isDict() ? QString::fromUtf8(fnd::json::write(book)) : QString();
    };
    EXPECT_TRUE(testsupport::waitUntil([&] { return !shelvedAs(u"山门_"_qs).isEmpty(); }, kStepMs))
        << "the book is not on the shelf";
    EXPECT_TRUE(shelvedAs(u"山门_"_qs).contains(u"第三章 出山"_qs))
        << shelvedAs(u"山门_"_qs).toStdString();

    // A Japanese novel in Shift_JIS with CRLF breaks, its paragraphs of kana and kanji, is
    // read as Shift_JIS (its pairs read as UTF-16 are ideographs nearly all through): the
    // shelf names its last chapter.
    const QString paragraph =
        QStringLiteral("　朝の光が窓から差し込んできた。少女は目を覚まし、ゆっくりと起き上がった。")
            .repeated(12);
    const QString japanese =
        QStringLiteral("第一章　旅立ち\r\n") + paragraph + QStringLiteral("\r\n第二章　港町\r\n") +
        paragraph + QStringLiteral("\r\n第三章　海へ\r\n") + paragraph + QStringLiteral("\r\n");
    handOver(write(u"旅立ち.txt"_qs, fnd::encoding::encode(japanese, 8).value()));
    ASSERT_NO_FATAL_FAILURE(settleAfterChange("asked for the Shift_JIS novel"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kAlertSecondButton, "Shift_JIS import page"));
    shot(QStringLiteral("shift_jis_import_page"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kImportButton, "Shift_JIS imported"));
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return !shelvedAs(u"旅立ち_"_qs).isEmpty(); }, kStepMs))
        << "the book is not on the shelf";
    EXPECT_TRUE(shelvedAs(u"旅立ち_"_qs).contains(u"第三章　海へ"_qs))
        << shelvedAs(u"旅立ち_"_qs).toStdString();

    std::printf("received files journey ran %.1f s\n", timer.elapsed() / 1000.0);
}

// Ctrl+O opens the open panel, in Chinese like the rest of the app (a wide window shows its
// kinds, sizes and dates), with the keyboard in its file name: a path typed at once and Enter
// open the file, which asks to be imported; Enter again answers "确定", as a desktop dialog's
// default button does, and the import page puts the book on the shelf.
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
    ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("Return"), "import page"));
    shot(QStringLiteral("import_page"));
    ASSERT_NO_FATAL_FAILURE(
        clickAndSettle(QPoint(window.frame.width() - 28, kNavBarY), "imported"));
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return shelvedBooks(home.path()).contains(u"night-rain_"_qs); }, kStepMs))
        << "Enter did not answer the question";
    ASSERT_NO_FATAL_FAILURE(quitApp());
    std::printf("open panel journey ran %.1f s\n", timer.elapsed() / 1000.0);
}

// A book-source file as large as may be received is handed over; while it is imported, Ctrl+Q
// quits the app: the quit completes the import, and the next start holds every source.
TEST_F(ReceivedFilesJourney, AnImportUnderWayIsKeptWhenTheAppQuits)
{
    QTemporaryDir user;
    const QString path = user.filePath(QStringLiteral("合集.qbs"));
    const int count = writeSourceFile(path);
    ASSERT_GT(count, 10000);
    const qint64 size = QFileInfo(path).size();

    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(handOver(display, home.path(), path));
    // Its copy is whole: the import is on its way, read and merged for a second or more.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const QStringList copies = inboxFiles(home.path());
            return copies.size() == 1 && QFileInfo(copies.front()).size() == size;
        },
        kStepMs));
    QElapsedTimer quitting;
    quitting.start();
    ASSERT_TRUE(display.key(QStringLiteral("ctrl+q")));
    shot(QStringLiteral("quitting_while_importing"));
    ASSERT_TRUE(app->waitForExit(kStartMs)) << "Ctrl+Q did not quit the app\n"
                                            << app->log().toStdString();
    std::printf("quit with an import of %d sources under way in %lld ms\n", count,
                qint64(quitting.elapsed()));
    app.reset();
    EXPECT_TRUE(inboxFiles(home.path()).isEmpty()) << "the copy was not consumed";

    // The next start reads the store file the quit wrote.
    ASSERT_NO_FATAL_FAILURE(startApp());
    shot(QStringLiteral("restarted"));
    ASSERT_NO_FATAL_FAILURE(quitApp());
    const fnd::Value stored = storedSources(home.path());
    ASSERT_TRUE(stored.isDict()) << "no readable store file";
    int kept = 0;
    for (int i = 0; i < count; ++i)
        kept += stored[siteName(i)].isDict() ? 1 : 0;
    EXPECT_EQ(kept, count);
}

// A novel handed over whose question is still open when the app is ended as a desktop session
// ends it (SIGTERM): the next start asks again, and "确定" and "导入" put it on the shelf.
TEST_F(ReceivedFilesJourney, AQuestionOpenAtAQuitIsAskedAgainAtTheNextStart)
{
    QTemporaryDir user;
    const QString path = user.filePath(QStringLiteral("夜航.txt"));
    QFile novel(path);
    ASSERT_TRUE(novel.open(QIODevice::WriteOnly));
    novel.write(QStringLiteral("第一章 启程\n　　船在夜里离港。\n第二章 风浪\n　　浪头打上甲板。\n"
                               "第三章 靠岸\n　　天亮时看见了灯塔。\n")
                    .toUtf8());
    novel.close();

    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(handOver(display, home.path(), path));
    ASSERT_NO_FATAL_FAILURE(settleAfterChange("asked"));
    shot(QStringLiteral("asked"));
    ASSERT_NO_FATAL_FAILURE(quitApp());

    ASSERT_NO_FATAL_FAILURE(restartToTheQuestion());
    shot(QStringLiteral("asked_again"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kAlertSecondButton, "import page"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kImportButton, "imported"));
    shot(QStringLiteral("imported"));
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return shelvedBooks(home.path()).contains(u"夜航_"_qs); }, kStepMs))
        << "the book is not on the shelf";
    EXPECT_TRUE(inboxFiles(home.path()).isEmpty())
        << inboxFiles(home.path()).join(' ').toStdString();
    ASSERT_NO_FATAL_FAILURE(quitApp());
}

// A novel whose import page is open, not yet imported, when the app is ended (SIGTERM) is asked
// about again at the next start; leaving its import page then ("放弃") leaves no copy behind.
// A novel picked in the open panel (Ctrl+O) whose import page is open at Ctrl+Q is asked about
// again too, and "导入" puts it on the shelf.
TEST_F(ReceivedFilesJourney, AnImportPageOpenAtAQuitIsOfferedAgainAtTheNextStart)
{
    QTemporaryDir user;
    const auto write = [&](const QString &name, const QString &text) {
        QFile novel(user.filePath(name));
        EXPECT_TRUE(novel.open(QIODevice::WriteOnly));
        novel.write(text.toUtf8());
        return novel.fileName();
    };
    const QString handed = write(u"归途.txt"_qs, u"第一章 离家\n　　雪下了一夜。\n"
                                                 "第二章 渡口\n　　船家在等。\n"
                                                 "第三章 到家\n　　门口的灯还亮着。\n"_qs);
    const QString picked = write(u"晚钟.txt"_qs, u"第一章 钟声\n　　寺里的钟响了。\n"
                                                 "第二章 归鸟\n　　鸟都回林子了。\n"_qs);

    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(handOver(display, home.path(), handed));
    ASSERT_NO_FATAL_FAILURE(settleAfterChange("asked"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kAlertSecondButton, "import page"));
    shot(QStringLiteral("import_page"));
    ASSERT_NO_FATAL_FAILURE(quitApp());

    ASSERT_NO_FATAL_FAILURE(restartToTheQuestion());
    shot(QStringLiteral("asked_again"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kAlertSecondButton, "import page again"));
    shot(QStringLiteral("import_page_again"));
    // Escape is the page's way back, which asks; "放弃" leaves it.
    ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("Escape"), "asked to give up"));
    shot(QStringLiteral("give_up"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kAlertSecondButton, "given up"));
    shot(QStringLiteral("given_up"));
    EXPECT_TRUE(showsShelf(screen));
    EXPECT_TRUE(inboxFiles(home.path()).isEmpty())
        << inboxFiles(home.path()).join(' ').toStdString();

    ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("ctrl+o"), "open panel"));
    ASSERT_NO_FATAL_FAILURE(typeAndSettle(picked));
    ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("Return"), "asked about the pick"));
    ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("Return"), "the pick's import page"));
    shot(QStringLiteral("picked_import_page"));
    ASSERT_TRUE(display.key(QStringLiteral("ctrl+q")));
    ASSERT_TRUE(app->waitForExit(kStartMs)) << "Ctrl+Q did not quit the app\n"
                                            << app->log().toStdString();
    app.reset();
    // Only the pick is kept: the novel given up is not offered again.
    QStringList kept;
    for (const QString &file : inboxFiles(home.path()))
        kept << QFileInfo(file).fileName();
    EXPECT_EQ(kept, QStringList{u"晚钟.txt"_qs});

    ASSERT_NO_FATAL_FAILURE(restartToTheQuestion());
    shot(QStringLiteral("pick_asked_again"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kAlertSecondButton, "the pick's import page again"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kImportButton, "the pick imported"));
    shot(QStringLiteral("pick_imported"));
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return shelvedBooks(home.path()).contains(u"晚钟_"_qs); }, kStepMs))
        << "the book is not on the shelf";
    EXPECT_FALSE(shelvedBooks(home.path()).contains(u"归途_"_qs));
    EXPECT_TRUE(inboxFiles(home.path()).isEmpty())
        << inboxFiles(home.path()).join(' ').toStdString();
    ASSERT_NO_FATAL_FAILURE(quitApp());
}
