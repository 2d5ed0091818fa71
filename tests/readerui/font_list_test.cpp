// The font list over a font manager of the test's own: an imported DejaVu file chosen in
// one tap and kept over a restart, deletion of imported fonts, and fonts downloaded from
// the loopback server (a real TTF from the Debian package, held half-way so the row's
// progress can be seen), failures reported once and leaving no file behind.

#include "chrome_fixture.h"

#include "platform/foundation/files.h"
#include "platform/foundation/notification_center.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/alerts/hud.h"
#include "platform/kit/controls/value_controls.h"
#include "reader/typesetting/LCFontManager.h"
#include "readerui/lists/LCFontDownloader.h"
#include "readerui/lists/LCFontList.h"
#include "support/event_loop.h"
#include "support/loopback_server.h"

#include <QDir>
#include <QFontDatabase>
#include <QTemporaryDir>

#include <condition_variable>

using namespace Qt::StringLiterals;
using namespace readerui;

namespace {

const QString kDejaVuDir = u"/usr/share/fonts/truetype/dejavu/"_s;

QByteArray fontBytes(const QString &file)
{
    QFile f(kDejaVuDir + file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

kit::Hud *findHud(kit::View *root)
{
    for (kit::View *v : root->subviews()) {
        if (auto *h = dynamic_cast<kit::Hud *>(v)) return h;
        if (kit::Hud *h = findHud(v)) return h;
    }
    return nullptr;
}

} // namespace

class FontListTest : public ChromeTest
{
protected:
    void SetUp() override
    {
        ChromeTest::SetUp();
        if (fontBytes(u"DejaVuSansMono-Bold.ttf"_s).isEmpty())
            GTEST_SKIP() << "fonts-dejavu-core is not installed";
        makeFonts();
        for (const QString &dir : {fonts->importFontDirPath(), fonts->downloadFontDirPath()}) {
            QDir(dir).removeRecursively();
            QDir().mkpath(dir);
        }
        fonts->setCurFontInfo(fnd::Value());
        makeFonts();
    }
    void TearDown() override
    {
        if (server) server->stop();
        ChromeTest::TearDown();
    }
    // A launch: a new font manager over the same defaults and folders.
    void makeFonts()
    {
        list = nullptr;
        fonts.reset();
        fonts = std::make_unique<LCFontManager>(*services->config, *services->defaults, reports());
        fonts->setDownloaderFactory(fontDownloaderFactory(*fonts));
    }
    ReaderReports reports()
    {
        ReaderReports r;
        r.hud = [this](const QString &t, const QString &d) { huds << t + u'|' + d; };
        r.alert = [this](const QString &t, const QString &d) { huds << t + u'|' + d; };
        return r;
    }
    void showList(const fnd::Array &remote = {})
    {
        if (!remote.isEmpty()) reconfigure(fnd::Dict{{u"rmd_fontList"_s, remote}});
        makeFonts();
        reader = openRecording(shelvedBook());
        list = new TextReadFontList(QRectF(0, 844 - 360, 390, 360), fonts.get());
        reader->view()->addSubview(list);
        list->reloadData();
        driver.waitForAnimations();
    }
    int rowOf(const QString &title) const
    {
        for (qsizetype i = 0; i < list->arrData().size(); ++i)
            if (list->arrData().at(i)[u"title"_s].toString() == title) return int(i);
        return -1;
    }
    LCFontListCell *cellOf(const QString &title)
    {
        const int row = rowOf(title);
        if (row < 0) return nullptr;
        list->scrollToRowAtIndexPath(kit::IndexPath{0, row}, kit::ScrollPosition::Middle, false);
        list->layoutIfNeeded();
        return dynamic_cast<LCFontListCell *>(list->cellForRowAtIndexPath(kit::IndexPath{0, row}));
    }
    template <class Pred> bool waitFor(Pred pred) { return testsupport::waitUntil(pred, 60000); }
    // A click on a row, as a person makes it.
    void tapRow(const QString &title)
    {
        LCFontListCell *cell = cellOf(title);
        ASSERT_NE(cell, nullptr) << title.toStdString();
        driver.tap(cell, QPointF(60, 25));
        driver.waitForAnimations();
    }
    // A right click on a row, then a click on its "删除" when the row offers one; false when
    // it offers none.
    bool deleteByRightClick(const QString &title)
    {
        LCFontListCell *cell = cellOf(title);
        if (!cell) return false;
        rightClick(cell->convertPoint(QPointF(60, 25), nullptr));
        driver.waitForAnimations();
        kit::Button *button = findButton(cell, u"删除"_s);
        if (!button) return false;
        driver.tap(button);
        driver.waitForAnimations();
        return true;
    }
    static kit::Button *findButton(kit::View *root, const QString &title)
    {
        for (kit::View *v : root->subviews()) {
            if (auto *b = dynamic_cast<kit::Button *>(v); b && b->title() == title) return b;
            if (kit::Button *b = findButton(v, title)) return b;
        }
        return nullptr;
    }
    QString hudText() const
    {
        kit::Hud *hud = findHud(list);
        return hud ? hud->labelText() + u'|' + hud->detailsText() : QString();
    }
    // Serves a font file, holding the second half until release().
    void serveHeld(const std::string &path, const QByteArray &bytes)
    {
        server = std::make_unique<testsupport::LoopbackServer>();
        server->server().Get(path, [this, bytes](const httplib::Request &, httplib::Response &res) {
            res.set_content_provider(
                size_t(bytes.size()), "font/ttf",
                [this, bytes](size_t offset, size_t, httplib::DataSink &sink) {
                    const size_t half = size_t(bytes.size()) / 2;
                    if (offset < half) {
                        sink.write(bytes.constData(), half);
                        return true;
                    }
                    std::unique_lock lock(m_gateMutex);
                    // A stuck test ends here instead of hanging.
                    m_gate.wait_for(lock, std::chrono::seconds(60), [this] { return m_released; });
                    sink.write(bytes.constData() + offset, size_t(bytes.size()) - offset);
                    return true;
                });
        });
        server->server().Get("/missing.ttf", [](const httplib::Request &, httplib::Response &res) {
            res.status = 404;
        });
        // One request a connection: stopping the server waits for no idle connection.
        server->server().set_keep_alive_max_count(1);
        ASSERT_TRUE(server->start());
    }
    void release()
    {
        std::lock_guard lock(m_gateMutex);
        m_released = true;
        m_gate.notify_all();
    }

    std::unique_ptr<LCFontManager> fonts;
    std::unique_ptr<testsupport::LoopbackServer> server;
    TextReadFontList *list = nullptr;
    RecordingReader *reader = nullptr;
    QStringList huds;
    std::mutex m_gateMutex;
    std::condition_variable m_gate;
    bool m_released = false;
};

TEST_F(FontListTest, AnImportedFontIsChosenInOneTapAndKeptOverARestart)
{
    QTemporaryDir outside;
    const QString file = outside.filePath(u"DejaVuSerif.ttf"_s);
    ASSERT_TRUE(fnd::files::writeAtomically(file, fontBytes(u"DejaVuSerif.ttf"_s)));
    fonts->importFont(file);
    EXPECT_TRUE(QFile::exists(file)); // the user's file is copied, not moved
    showList();
    int resets = 0;
    QObject observer;
    fnd::NotificationCenter::defaultCenter().addObserver(
        u"dNotifyName_ReadView_ResetContent"_s, &observer,
        [&](const fnd::Notification &) { ++resets; });
    const int row = rowOf(u"DejaVuSerif"_s);
    ASSERT_EQ(row, 0);
    list->selectIndexPath(kit::IndexPath{0, row}, 0);
    EXPECT_EQ(fonts->curFontInfo()[u"fileName"_s].toString(), u"DejaVuSerif.ttf"_s);
    EXPECT_EQ(fonts->fontBySize(16).family, u"DejaVu Serif"_s);
    EXPECT_EQ(resets, 1);
    // The current font again: nothing.
    list->selectIndexPath(kit::IndexPath{0, row}, 0);
    EXPECT_EQ(resets, 1);
    // The font in use cannot be deleted.
    list->tableViewCommitEditingStyleForRowAtIndexPath(list, kit::EditingStyle::Delete,
                                                       kit::IndexPath{0, row});
    ASSERT_NE(driver.topAlert(), nullptr);
    EXPECT_EQ(driver.topAlert()->title(), u"删除失败"_s);
    driver.answerAlert(0);
    list->deleteImportedRow(row);
    EXPECT_TRUE(QFile::exists(fonts->importFontDirPath() + u"/DejaVuSerif.ttf"_s));

    // A restart: the choice comes back and is registered as the app starts.
    pop();
    makeFonts();
    const fnd::Dict chosen = fonts->curFontInfo();
    EXPECT_EQ(chosen[u"fileName"_s].toString(), u"DejaVuSerif.ttf"_s);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(fonts->registerFont(chosen)));
    EXPECT_EQ(fonts->registeredFamily(u"DejaVuSerif.ttf"_s), u"DejaVu Serif"_s);
    EXPECT_EQ(fonts->fontBySize(16).family, u"DejaVu Serif"_s);
}

TEST_F(FontListTest, ADownloadShowsItsProgressAndSelectsTheFont)
{
    const QByteArray bytes = fontBytes(u"DejaVuSansMono-Bold.ttf"_s);
    serveHeld("/DejaVuSansMono-Bold.ttf", bytes);
    const fnd::Dict entry{{u"name"_s, u"DejaVuSansMono-Bold"_s},
                          {u"title"_s, u"等宽粗体"_s},
                          {u"detail"_s, u"粗体"_s},
                          {u"url"_s, server->url(u"/DejaVuSansMono-Bold.ttf"_s)}};
    const fnd::Dict none{{u"name"_s, u"NoSuchFontAnywhere"_s},
                         {u"title"_s, u"无址字体"_s},
                         {u"detail"_s, u"常规"_s}};
    showList(fnd::Array{fnd::Dict{{u"title"_s, u"等宽粗体"_s}, {u"items"_s, fnd::Array{entry}}},
                        fnd::Dict{{u"title"_s, u"无址字体"_s}, {u"items"_s, fnd::Array{none}}}});
    LCFontListCell *cell = cellOf(u"等宽粗体"_s);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->detailTextLabel()->text(), u"远程字体"_s);
    EXPECT_EQ(cell->segment(), nullptr);

    list->selectIndexPath(kit::IndexPath{0, rowOf(u"等宽粗体"_s)}, 0);
    ASSERT_TRUE(waitFor([&] { return cell->detailTextLabel()->text() == u"50%"_s; }))
        << cell->detailTextLabel()->text().toStdString();
    // Half-way: no file yet.
    EXPECT_TRUE(QDir(fonts->downloadFontDirPath()).entryList(QDir::Files).isEmpty());
    ASSERT_TRUE(driver.saveScreenshot(screenshotPath(QStringLiteral("font_list_downloading.png"))));
    release();
    ASSERT_TRUE(waitFor(
        [&] { return fonts->curFontInfo()[u"name"_s].toString() == u"DejaVuSansMono-Bold"_s; }));
    EXPECT_EQ(fonts->fontBySize(16).family, u"DejaVu Sans Mono"_s);
    EXPECT_EQ(QDir(fonts->downloadFontDirPath()).entryList(QDir::Files),
              QStringList{u"DejaVuSansMono-Bold.ttf"_s});
    // A download is no imported font.
    EXPECT_TRUE(QDir(fonts->importFontDirPath()).entryList(QDir::Files).isEmpty());
    cell = cellOf(u"等宽粗体"_s);
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell->segment(), nullptr);
    EXPECT_EQ(cell->segment()->selectedSegmentIndex(), 0);

    // An entry without an address fails at once, reported once.
    list->selectIndexPath(kit::IndexPath{0, rowOf(u"无址字体"_s)}, 0);
    ASSERT_TRUE(waitFor([&] { return hudText().startsWith(u"字体下载失败"_s); }));
    EXPECT_EQ(cellOf(u"无址字体"_s)->detailTextLabel()->text(), u"Fail"_s);
}

TEST_F(FontListTest, AFailedDownloadReportsOnceAndLeavesNoFile)
{
    serveHeld("/unused.ttf", QByteArray());
    const fnd::Dict entry{{u"name"_s, u"DejaVuSansMono-Oblique"_s},
                          {u"title"_s, u"等宽斜体"_s},
                          {u"url"_s, server->url(u"/missing.ttf"_s)}};
    showList(fnd::Array{fnd::Dict{{u"title"_s, u"等宽斜体"_s}, {u"items"_s, fnd::Array{entry}}}});
    list->selectIndexPath(kit::IndexPath{0, 0}, 0);
    auto downloader = std::dynamic_pointer_cast<LCFontDownloader>(
        fonts->downloading(u"DejaVuSansMono-Oblique"_s));
    ASSERT_TRUE(downloader);
    ASSERT_TRUE(waitFor([&] { return downloader->error(); }));
    EXPECT_EQ(hudText(), u"字体下载失败|\n等宽斜体\n该字体由苹果提供，请在wifi下重试"_s);
    EXPECT_EQ(cellOf(u"等宽斜体"_s)->detailTextLabel()->text(), u"Fail"_s);
    // A second failure report of the same download says nothing more.
    int errors = 0;
    struct Counter : LCFontDownloaderDelegate
    {
        int *n;
        void LCFontDownloaderDelegateMatchingProgress(double) override {}
        void LCFontDownloaderDelegateMatchingError(LCFontDownloader *) override { ++*n; }
    } counter;
    counter.n = &errors;
    downloader->setDelegate(&counter);
    downloader->onMatchingState(LCFontDownloader::DidFailWithError, 0);
    EXPECT_EQ(errors, 0);
    downloader->setDelegate(nullptr);
    EXPECT_TRUE(QDir(fonts->downloadFontDirPath()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(fonts->curFontInfo()[u"name"_s].toString().isEmpty());
    // Progress before any delegate only updates the value a row shows later.
    downloader->onMatchingState(LCFontDownloader::Downloading, 37);
    EXPECT_EQ(downloader->progress(), 37);
}

// A downloaded font over a restart: listed once (under its list entry, never as an imported
// file), not counted among the imports, used again without a fetch, and not deletable.
TEST_F(FontListTest, ADownloadedFontIsListedOnceAfterARestartAndStaysTheReadingFont)
{
    serveHeld("/DejaVuSansMono-Bold.ttf", fontBytes(u"DejaVuSansMono-Bold.ttf"_s));
    release();
    const fnd::Dict entry{{u"name"_s, u"DejaVuSansMono-Bold"_s},
                          {u"title"_s, u"等宽粗体"_s},
                          {u"detail"_s, u"粗体"_s},
                          {u"url"_s, server->url(u"/DejaVuSansMono-Bold.ttf"_s)}};
    const fnd::Array remote{
        fnd::Dict{{u"title"_s, u"等宽粗体"_s}, {u"items"_s, fnd::Array{entry}}}};
    showList(remote);
    ASSERT_NO_FATAL_FAILURE(tapRow(u"等宽粗体"_s));
    ASSERT_TRUE(waitFor(
        [&] { return fonts->curFontInfo()[u"name"_s].toString() == u"DejaVuSansMono-Bold"_s; }));

    // A restart with no network: the app registers the reading font as it starts.
    server->stop();
    pop();
    showList(remote);
    EXPECT_EQ(rowOf(u"DejaVuSansMono-Bold"_s), -1) << "listed again as an imported file";
    for (const fnd::Value &group : fonts->arrImportList())
        EXPECT_FALSE(group[u"items"_s].at(0).dict().contains(u"fileName"_s));
    EXPECT_EQ(fonts->arrImportList().size(), 1) << "only the configured group counts";
    fonts->registerFont(fonts->curFontInfo());
    ASSERT_TRUE(waitFor([&] { return fonts->fontBySize(16).family == u"DejaVu Sans Mono"_s; }));
    list->reloadSource(true);
    LCFontListCell *cell = cellOf(u"等宽粗体"_s);
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell->segment(), nullptr);
    EXPECT_EQ(cell->segment()->selectedSegmentIndex(), 0);
    // The reading font's row offers no deletion, and its file stays.
    EXPECT_FALSE(deleteByRightClick(u"等宽粗体"_s));
    EXPECT_EQ(driver.topAlert(), nullptr);
    EXPECT_EQ(QDir(fonts->downloadFontDirPath()).entryList(QDir::Files),
              QStringList{u"DejaVuSansMono-Bold.ttf"_s});
}

// An imported file whose family the reading font is drawn with, chosen through another row
// that names that family: its deletion is refused as the chosen file's own would be.
TEST_F(FontListTest, TheFileThatDrawsTheReadingFontCannotBeDeletedFromAnyRow)
{
    QFile fixture(QStringLiteral(QUORVEL_FIXTURES_DIR "/reader/QuorvelTestSans.ttf"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    QTemporaryDir outside;
    const QString file = outside.filePath(u"QuorvelTestSans.ttf"_s);
    ASSERT_TRUE(fnd::files::writeAtomically(file, fixture.readAll()));
    fonts->importFont(file);
    const fnd::Dict named{{u"name"_s, u"Quorvel Test Sans"_s},
                          {u"title"_s, u"测试无衬线"_s},
                          {u"detail"_s, u"常规"_s}};
    showList(fnd::Array{fnd::Dict{{u"title"_s, u"测试无衬线"_s}, {u"items"_s, fnd::Array{named}}}});
    ASSERT_NO_FATAL_FAILURE(tapRow(u"QuorvelTestSans"_s));
    ASSERT_EQ(fonts->curFontInfo()[u"fileName"_s].toString(), u"QuorvelTestSans.ttf"_s);
    ASSERT_NO_FATAL_FAILURE(tapRow(u"测试无衬线"_s));
    ASSERT_EQ(fonts->curFontInfo()[u"name"_s].toString(), u"Quorvel Test Sans"_s);
    ASSERT_FALSE(fonts->curFontInfo().contains(u"fileName"_s));

    ASSERT_TRUE(deleteByRightClick(u"QuorvelTestSans"_s));
    ASSERT_NE(driver.topAlert(), nullptr);
    EXPECT_EQ(driver.topAlert()->title(), u"删除失败"_s);
    driver.answerAlert(0);
    EXPECT_TRUE(QFile::exists(fonts->importFontDirPath() + u"/QuorvelTestSans.ttf"_s));
    EXPECT_EQ(fonts->fontBySize(16).family, u"Quorvel Test Sans"_s);
}
