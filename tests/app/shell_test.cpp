// The app shell started as the program starts it, offscreen, in the test's own home: the
// shelf as the root, the first-use copy of the import folder, opening books in readers
// (a recording reader stands in for the text reader), an audio book played by the real player
// going on over the shelf with its mini bar, coming back from a trial book to its detail, and
// files received from outside.

#include "app_under_test.h"
#include "ui/routing/LCControllerManager.h"
#include "core/settings/LCSettingManager.h"
#include "discovery/detail/BookDetailController.h"
#include "media/audio/AudioPlayerMiniBar.h"
#include "media/audio/AudioReadPlayerCon.h"
#include "media/audio/AudioReadVC.h"
#include "media/audio/LCAudioPlayer.h"
#include "media/speech/speech_fixture.h"
#include "core/codec/LCViewLayerDraw.h"
#include "core/constants/AppConfig.h"
#include "workshop/switch/BookSourceSwitchVC1.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/files.h"
#include "platform/foundation/json.h"
#include "platform/foundation/paths.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/views/animation.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/navigation/registry.h"
#include "platform/kit/testing/test_driver.h"
#include "platform/kit/application/window.h"
#include "shelf/BookShelfController.h"
#include "reader/controllers/ReadVCBase1.h"
#include "storage/records/LCRecordGroupManagerV3.h"
#include "storage/shelf/BookShelfManager.h"
#include "support/audio_output.h"
#include "support/event_loop.h"
#include "support/loopback_server.h"
#include "ui/toolbox/InterfaceHooks.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// A text reader that only records how the shell opens it: the shell knows readers by their
// base class, reads their book and kind by property and reopens them by name.
class FakeTextReader : public ReadVCBase1
{
    Q_OBJECT

public:
    void tryOpenRecord(const fnd::Value &record, const QString &sourceName) override
    {
        opened.append(record);
        sources.append(sourceName);
    }
    fnd::Array opened;
    QStringList sources;
};

namespace {

// A bundle whose dir_res holds the real resources plus an import folder with a file and a
// folder, so the first start has something to copy.
QString makeBundle(const QString &realBundle, const QString &at)
{
    QDir().mkpath(at + QStringLiteral("/dir_res/dir_import/dir_sub"));
    const QDir real(realBundle + QStringLiteral("/dir_res"));
    for (const QString &name : real.entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        QFile::link(real.filePath(name), at + QStringLiteral("/dir_res/") + name);
    auto write = [](const QString &path, const QByteArray &bytes) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    };
    write(at + QStringLiteral("/dir_res/dir_import/readme.txt"), "import me");
    write(at + QStringLiteral("/dir_res/dir_import/.hidden"), "hidden");
    write(at + QStringLiteral("/dir_res/dir_import/dir_sub/inner.json"), "{}");
    return at;
}

// The case's app (app_under_test.h) over the bundle above, with the recording text reader and
// a source of each kind.
AppDelegate &launchedApp()
{
    static QTemporaryDir bundle;
    static const bool bundled = [] {
        const QString real = fnd::paths::root(fnd::paths::Bundle);
        qputenv("QUORVEL_BUNDLE_DIR", makeBundle(real, bundle.path()).toUtf8());
        fnd::paths::reset();
        return true;
    }();
    (void)bundled;
    if (testapp::current()) return *testapp::current();
    AppDelegate &app = testapp::launched([] {
        kit::Registry::shared().registerController(QStringLiteral("TextReadVC3"),
                                                   [] { return new FakeTextReader; });
    });
    fnd::Dict text{{"sourceName", "site"},
                   {"sourceUrl", "http://127.0.0.1:9"},
                   {"sourceType", "text"},
                   {"enable", true}};
    fnd::Dict comic{{"sourceName", "comics"},
                    {"sourceUrl", "http://127.0.0.1:9"},
                    {"sourceType", "comic"},
                    {"enable", true}};
    fnd::Dict audio{{"sourceName", "audios"},
                    {"sourceUrl", "http://127.0.0.1:9"},
                    {"sourceType", "audio"},
                    {"enable", true}};
    fnd::Dict video{{"sourceName", "videos"},
                    {"sourceUrl", "http://127.0.0.1:9"},
                    {"sourceType", "video"},
                    {"enable", true}};
    BookSourceModelManager::sharedInstance().addModels(
        fnd::Dict{{"site", text}, {"comics", comic}, {"audios", audio}, {"videos", video}}, true,
        false, false, false, false);
    return app;
}

fnd::Dict bookOn(const QString &name, const QString &source)
{
    return fnd::Dict{{"bookName", name},
                     {"author", "作者"},
                     {"_useSName", source},
                     {"_sourceIL", fnd::Dict{{source, fnd::Dict{{"detailUrl", "/b.json"}}}}}};
}

kit::NavigationController *navigation()
{
    return dynamic_cast<kit::NavigationController *>(launchedApp().window()->rootViewController());
}

} // namespace

TEST(AppShell, StartsWithTheShelfAsRootAndCopiesTheImportFolderOnFirstUse)
{
    AppDelegate &app = launchedApp();
    EXPECT_EQ(AppDelegate::sharedInstance(), &app);
    ASSERT_NE(navigation(), nullptr);
    ASSERT_EQ(navigation()->viewControllers().size(), 1u);
    EXPECT_NE(dynamic_cast<BookShelfController *>(navigation()->viewControllers().front()),
              nullptr);
    EXPECT_TRUE(app.window()->isVisible());

    EXPECT_TRUE(app.copiedImportFolder());
    const QString data = fnd::paths::root(fnd::paths::PrivateData);
    QFile readme(data + QStringLiteral("/readme.txt"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    EXPECT_EQ(readme.readAll(), QByteArray("import me"));
    EXPECT_TRUE(QFile::exists(data + QStringLiteral("/.hidden")));
    EXPECT_TRUE(QFile::exists(data + QStringLiteral("/dir_sub/inner.json")));
}

TEST(AppShell, OpeningABookShelvesItAndReusesItsReader)
{
    launchedApp();
    kit::Driver driver(launchedApp().window());
    fnd::Dict book = bookOn(QStringLiteral("剑来"), QStringLiteral("site"));
    launchedApp().openReader(book, QString(), fnd::Value());
    driver.waitForAnimations();
    auto stack = navigation()->viewControllers();
    ASSERT_EQ(stack.size(), 2u);
    auto *reader = dynamic_cast<FakeTextReader *>(stack.back());
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->sourceType(), QStringLiteral("text"));
    ASSERT_EQ(reader->opened.size(), 1);
    EXPECT_EQ(reader->sources, QStringList{QStringLiteral("site")});
    // Not on the shelf before: it is now, and the reader holds the shelf's own record.
    const fnd::Value shelved = BookShelfManager::sharedInstance().getBookByBookKey(
        AppConfig::sharedInstance().getBookKey(book).toString());
    ASSERT_TRUE(shelved.isDict());
    EXPECT_TRUE(fnd::Value(reader->dicFatBook()).same(shelved));

    // The same book and kind again, with the caller's own copy: the open reader reopens.
    const fnd::Dict record{{"cpIndex", 3}};
    launchedApp().openReader(bookOn(QStringLiteral("剑来"), QStringLiteral("site")), QString(),
                             record);
    driver.waitForAnimations();
    stack = navigation()->viewControllers();
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_EQ(stack.back(), reader);
    ASSERT_EQ(reader->opened.size(), 2);
    EXPECT_EQ(reader->opened.at(1), fnd::Value(record));

    // Another book goes on top of this one.
    launchedApp().openReader(bookOn(QStringLiteral("雪中"), QStringLiteral("site")), QString(),
                             fnd::Value());
    driver.waitForAnimations();
    EXPECT_EQ(navigation()->viewControllers().size(), 3u);
    navigation()->popToRootViewController(false);
    driver.waitForAnimations();
}

TEST(AppShell, ComicAndVideoBooksOpenTheirReaders)
{
    launchedApp();
    kit::Driver driver(launchedApp().window());
    const struct
    {
        const char *source, *kind, *reader;
    } cases[]{{"comics", "comic", "ComicReadVC"}, {"videos", "video", "VideoReadVC"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        fnd::Dict book = bookOn(QStringLiteral("%1书").arg(QLatin1String(c.kind)),
                                QString::fromLatin1(c.source));
        launchedApp().openReader(book, QString(), fnd::Value());
        driver.waitForAnimations();
        ASSERT_EQ(navigation()->viewControllers().size(), 2u);
        kit::ViewController *reader = navigation()->topViewController();
        EXPECT_TRUE(reader->inherits(c.reader));
        EXPECT_EQ(kit::Registry::value(reader, QStringLiteral("sourceType")).toString(),
                  QLatin1String(c.kind));
        EXPECT_TRUE(driver.hudTexts().filter(QStringLiteral("暂不支持")).isEmpty());
        EXPECT_FALSE(BookShelfManager::sharedInstance()
                         .getBookByBookKey(AppConfig::sharedInstance().getBookKey(book).toString())
                         .isNil());
        navigation()->popToRootViewController(false);
        driver.waitForAnimations();
    }
}

// The demo's audio book on a loopback copy of its site, each track a quiet tone, played by the
// real player through the app's stream proxy into a null sink.
TEST(AppShell, AnAudioBookPlaysOnWhenLeftWithTheMiniBarOverTheShelf)
{
    QString why;
    if (!testsupport::startAudioOutput(&why)) GTEST_SKIP() << why.toStdString();
    launchedApp();
    kit::Driver driver(launchedApp().window());
    // Long enough to be playing still whatever the steps below take.
    const std::string tone = testsupport::makeWav(60).toStdString();
    testsupport::LoopbackServer site(QStringLiteral("demo_audio"));
    site.server().Get(R"(/audio/\d\.wav)",
                      [&tone](const httplib::Request &, httplib::Response &res) {
                          res.set_content(tone, "audio/wav");
                      });
    ASSERT_TRUE(site.start());
    const QString sourceName = QStringLiteral("听雨台");
    fnd::Dict source =
        fnd::json::parse(
            fnd::files::readAll(QStringLiteral(QUORVEL_FIXTURES_DIR "/sources/demo_audio.json")))
            .dict()
            .value(sourceName)
            .dict();
    source.set(QStringLiteral("sourceUrl"), site.baseUrl());
    for (const auto &[key, config] : source)
        if (config.isDict()) config.dict().set(QStringLiteral("host"), site.baseUrl());
    BookSourceModelManager::sharedInstance().addModels(fnd::Dict{{sourceName, source}}, true, false,
                                                       false, false, false);
    const fnd::Dict book{
        {"bookName", QStringLiteral("夜航船（有声）")},
        {"author", QStringLiteral("林间听")},
        {"_useSName", sourceName},
        {"_sourceIL", fnd::Dict{{sourceName, fnd::Dict{{"detailUrl", "/book/2001/"}}}}}};
    launchedApp().openReader(book, QString(), fnd::Value());
    driver.waitForAnimations();
    ASSERT_EQ(navigation()->viewControllers().size(), 2u);
    QPointer<AudioReadVC> reader = qobject_cast<AudioReadVC *>(navigation()->topViewController());
    ASSERT_TRUE(reader);
    EXPECT_EQ(launchedApp().activeAudioVC(), reader);
    LCAudioPlayer *player = reader->playerCon()->player();
    ASSERT_TRUE(testsupport::waitUntil([&] { return player->isPlaying(); }, 20000))
        << "the first track never played";
    EXPECT_GT(site.hits("/audio/1.wav"), 0);

    // Left while it plays: back on the shelf it plays on, reachable from the mini bar.
    navigation()->popToRootViewController(false);
    driver.waitForAnimations();
    ASSERT_TRUE(reader);
    AudioPlayerMiniBar &bar = AudioPlayerMiniBar::sharedInstance();
    ASSERT_FALSE(bar.hidden());
    EXPECT_EQ(bar.parentWidget(), navigation()->view());
    EXPECT_TRUE(player->isPlaying());
    // Its cover brings the reader back; closing it releases the reader and its playback.
    driver.tap(bar.coverBtn());
    driver.waitForAnimations();
    EXPECT_EQ(navigation()->topViewController(), reader);
    navigation()->popToRootViewController(false);
    driver.waitForAnimations();
    ASSERT_FALSE(bar.hidden());
    driver.tap(bar.closeBtn());
    driver.waitForAnimations();
    EXPECT_TRUE(testsupport::waitUntil([&] { return reader.isNull(); }));
    EXPECT_EQ(launchedApp().activeAudioVC(), nullptr);
    EXPECT_TRUE(bar.hidden());
}

// An audio book whose site cannot be reached never plays: its reader stays the active one,
// but no mini bar offers it over the shelf.
TEST(AppShell, AnAudioBookThatNeverPlayedLeavesNoMiniBar)
{
    launchedApp();
    kit::Driver driver(launchedApp().window());
    launchedApp().openReader(bookOn(QStringLiteral("有声书"), QStringLiteral("audios")), QString(),
                             fnd::Value());
    driver.waitForAnimations();
    ASSERT_EQ(navigation()->viewControllers().size(), 2u);
    QPointer<AudioReadVC> reader = qobject_cast<AudioReadVC *>(navigation()->topViewController());
    ASSERT_TRUE(reader);
    ASSERT_TRUE(testsupport::waitUntil([&] { return reader->errorView() != nullptr; }))
        << "the unreachable catalogue was not said";
    navigation()->popToRootViewController(false);
    driver.waitForAnimations();
    ASSERT_TRUE(reader);
    EXPECT_EQ(launchedApp().activeAudioVC(), reader);
    EXPECT_TRUE(AudioPlayerMiniBar::sharedInstance().hidden());
    // Released, for the tests after this one in the same process.
    launchedApp().clearActiveAudioReader();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(reader.isNull());
}

TEST(AppShell, BooksWithoutASourceNeverOpenAReader)
{
    launchedApp();
    kit::Driver driver(launchedApp().window());
    // Every kind of source has a reader. A source the store no longer has and no
    // other: the book loses its source in use and its detail opens instead of a reader.
    fnd::Dict gone{{"bookName", "无源"},
                   {"author", "某"},
                   {"_useSName", "removed"},
                   {"_sourceIL", fnd::Dict{}}};
    launchedApp().openReader(gone, QString(), fnd::Value());
    driver.waitForAnimations();
    EXPECT_TRUE(gone.value(QStringLiteral("_useSName")).isNil());
    ASSERT_EQ(navigation()->viewControllers().size(), 2u);
    auto *detail = dynamic_cast<BookDetailController *>(navigation()->topViewController());
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->dicBook().same(gone));
    ASSERT_EQ(detail->navigationItem()->rightBarButtonItems().size(), 1u);
    EXPECT_EQ(detail->navigationItem()->rightBarButtonItems().front()->title(),
              QStringLiteral("书评"));
    EXPECT_TRUE(BookShelfManager::sharedInstance()
                    .getBookByBookKey(AppConfig::sharedInstance().getBookKey(gone).toString())
                    .isNil());
    navigation()->popToRootViewController(false);
    driver.waitForAnimations();

    // No book key at all.
    launchedApp().openReader(fnd::Dict{}, QString(), fnd::Value());
    EXPECT_EQ(navigation()->viewControllers().size(), 1u);
}

// A shelf book whose source was deleted opens the source switch screen on its sources,
// without the source in use.
TEST(AppShell, ABookWhoseSourceWasDeletedOpensTheSourceSwitch)
{
    launchedApp();
    kit::Driver driver(launchedApp().window());
    fnd::Dict orphan = bookOn(QStringLiteral("旧书"), QStringLiteral("deleted"));
    ASSERT_TRUE(BookShelfManager::sharedInstance().addBook(orphan, QString()));
    launchedApp().openReader(orphan, QString(), fnd::Value());
    driver.waitForAnimations();
    EXPECT_EQ(driver.topAlert(), nullptr);
    ASSERT_EQ(navigation()->viewControllers().size(), 2u);
    auto *sources = dynamic_cast<BookSourceSwitchVC1 *>(navigation()->topViewController());
    ASSERT_NE(sources, nullptr);
    EXPECT_TRUE(sources->dicFatBook()["_sourceIL"].dict().contains(QStringLiteral("deleted")));
    EXPECT_FALSE(orphan.contains(QStringLiteral("_useSName")));
    navigation()->popToRootViewController(false);
    driver.waitForAnimations();
}

// With trial reading on, a book read from its detail without being shelved goes on the
// shelf as a trial book; coming back to the detail asks whether to keep it.
TEST(AppShell, ComingBackFromATrialBookAsksWhetherToKeepIt)
{
    launchedApp();
    kit::Driver driver(launchedApp().window());
    LCSettingManager &settings = LCSettingManager::sharedInstance();
    ASSERT_TRUE(settings.setObject(true, QStringLiteral("bs_shiDu")));
    BookShelfManager &shelf = BookShelfManager::sharedInstance();
    const struct
    {
        QString name;
        QString answer;
        bool kept;
    } cases[] = {
        {QStringLiteral("试读留下"), QStringLiteral("加入书架"), true},
        {QStringLiteral("试读不留"), QStringLiteral("不加入"), false},
    };
    for (const auto &c : cases) {
        fnd::Dict book = bookOn(c.name, QStringLiteral("site"));
        const QString key = AppConfig::sharedInstance().getBookKey(book).toString();
        // Opened by name with the book, as the lists and the search open it.
        LCControllerManager::sharedInstance().showParamsParent(
            QStringLiteral("BookDetailController"), {{QStringLiteral("dicBook"), book}}, nullptr);
        driver.waitForAnimations();
        auto *detail = dynamic_cast<BookDetailController *>(navigation()->topViewController());
        ASSERT_NE(detail, nullptr) << c.name.toStdString();
        ASSERT_TRUE(detail->dicBook().same(book));
        EXPECT_EQ(driver.topAlert(), nullptr);

        driver.tap(detail->beginReadBtn());
        driver.waitForAnimations();
        ASSERT_NE(dynamic_cast<FakeTextReader *>(navigation()->topViewController()), nullptr);
        EXPECT_EQ(book.value(QStringLiteral("tempBook")), fnd::Value(QString()));
        EXPECT_TRUE(shelf.getBookByBookKey(key).same(book));

        navigation()->popViewController(true);
        driver.waitForAnimations();
        ASSERT_EQ(navigation()->topViewController(), detail);
        kit::AlertController *alert = driver.topAlert();
        ASSERT_NE(alert, nullptr) << c.name.toStdString();
        EXPECT_EQ(alert->title(), QStringLiteral("试读提示"));
        EXPECT_EQ(alert->message(), QStringLiteral("是否将本书加入书架\n可在设置中选择不提示"));
        ASSERT_TRUE(driver.answerAlert(c.answer));
        driver.waitForAnimations();
        const fnd::Value shelved = shelf.getBookByBookKey(key);
        if (c.kept) {
            ASSERT_TRUE(shelved.same(book));
            EXPECT_FALSE(book.contains(QStringLiteral("tempBook")));
            EXPECT_EQ(detail->addBookShelfBtn()->currentTitle(), QStringLiteral("移出书架"));
        } else {
            EXPECT_TRUE(shelved.isNil());
            EXPECT_EQ(detail->addBookShelfBtn()->currentTitle(), QStringLiteral("加入书架"));
        }
        EXPECT_EQ(driver.topAlert(), nullptr);
        navigation()->popToRootViewController(false);
        driver.waitForAnimations();
        if (c.kept) shelf.changeBook(book);
    }
    settings.setObject(fnd::Value(), QStringLiteral("bs_shiDu"));
}

TEST(AppShell, AReceivedSourceFileImportsAndOnlyTheInboxCopyGoes)
{
    launchedApp();
    kit::Driver driver(launchedApp().window());
    fnd::ManualClock clock;
    fnd::ScopedClock scoped(&clock);
    QTemporaryDir user;
    const QString path = user.filePath(QStringLiteral("shared.qbs"));
    const fnd::Dict sources{{"received", fnd::Dict{{"sourceName", "received"},
                                                   {"sourceUrl", "http://127.0.0.1:9"},
                                                   {"sourceType", "text"},
                                                   {"enable", true}}}};
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(LCViewLayerDraw::encrypt(fnd::json::write(sources), LCViewLayerDraw::defaultKey()));
    }
    launchedApp().openArguments({path});
    const QString inbox = fnd::paths::file(fnd::paths::Caches, QStringLiteral("Inbox"));
    clock.advance(0.3);
    // Workers copy and read the file; the summary comes once the store has taken its sources.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return driver.topAlert() && driver.topAlert()->title() == "同步提示"; }, 30000));
    driver.waitForAnimations();
    EXPECT_EQ(
        BookSourceModelManager::sharedInstance().sourceTypeBySourceName(QStringLiteral("received")),
        QStringLiteral("text"));
    driver.answerAlert(0);
    // The copy went through the inbox (which the launch had emptied) and is gone.
    EXPECT_TRUE(QDir(inbox).exists());
    EXPECT_TRUE(QDir(inbox).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(QFile::exists(path));
}

TEST(AppShell, AFontImportLeavesOtherReceivedFiles)
{
    launchedApp();
    kit::Driver driver(launchedApp().window());
    fnd::ManualClock clock;
    fnd::ScopedClock scoped(&clock);
    QTemporaryDir user;
    const QString text = user.filePath(QStringLiteral("book.txt"));
    const QString font = user.filePath(QStringLiteral("font.ttf"));
    for (const QString &p : {text, font}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not much");
    }
    launchedApp().openArguments({text, font});
    clock.advance(0.3);
    // Copied on a worker, then dispatched in order: the font's report of a file that is no
    // font comes over the text's alert.
    ASSERT_TRUE(testsupport::waitUntil([&] { return driver.topAlert() != nullptr; }));
    driver.waitForAnimations();
    // The text waits for its alert; its inbox copy is still there after the font went.
    const QString ask = QStringLiteral("是否导入文件: book.txt");
    for (int i = 0; i < 3 && driver.topAlert() && driver.topAlert()->message() != ask; ++i)
        driver.answerAlert(0);
    kit::AlertController *alert = driver.topAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), ask);
    const QString inbox = fnd::paths::file(fnd::paths::Caches, QStringLiteral("Inbox"));
    QStringList left;
    for (const QString &dir : QDir(inbox).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        left += QDir(inbox + QLatin1Char('/') + dir).entryList(QDir::Files);
    EXPECT_EQ(left, QStringList{QStringLiteral("book.txt")});
    // "取消" deletes the copy only.
    driver.answerAlert(QStringLiteral("取消"));
    EXPECT_TRUE(QDir(inbox).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(QFile::exists(text));
    EXPECT_TRUE(QFile::exists(font));
}

TEST(AppShell, DeactivationWritesTheShelfEvenRightAfterASave)
{
    launchedApp();
    BookShelfManager &shelf = BookShelfManager::sharedInstance();
    shelf.addBook(bookOn(QStringLiteral("先存的书"), QStringLiteral("site")));
    shelf.bookShelf().saveWithInterval(1, false);
    // Under a second later: a throttled save would skip this change.
    shelf.addBook(bookOn(QStringLiteral("后加的书"), QStringLiteral("site")));
    launchedApp().didEnterBackground();
    QFile file(shelf.bookShelf().filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("先存的书")));
    EXPECT_TRUE(text.contains(QStringLiteral("后加的书")));
    launchedApp().willEnterForeground();
}

TEST(AppShell, ReadingAloudPausesWhenTheSoundOutputGoes)
{
    launchedApp();
    FakeSpeechEngine *synth = nullptr;
    SpeechServices speech;
    speech.makeSystemEngine = [&synth] {
        auto engine = std::make_unique<FakeSpeechEngine>();
        synth = engine.get();
        return engine;
    };
    LCSpeakManager reading(speech);
    LCSpeakManager &installed = LCSpeakManager::sharedInstance();
    LCSpeakManager::setShared(&reading);
    reading.speakStr(QStringLiteral("Alpha one. Beta two."), nullptr);
    testsupport::drainEvents();
    ASSERT_TRUE(synth);
    ASSERT_EQ(synth->state(), av::SpeechEngine::State::Speaking);
    // The headset is pulled: reading stops where it is, and a second report leaves it so.
    for (int report = 0; report < 2; ++report) {
        launchedApp().audioOutputGone();
        EXPECT_EQ(synth->state(), av::SpeechEngine::State::Paused) << report;
        EXPECT_TRUE(reading.isPaused());
    }
    EXPECT_EQ(synth->spoken, QStringList{QStringLiteral("Alpha one")});
    LCSpeakManager::setShared(&installed);
}

#include "shell_test.moc"
