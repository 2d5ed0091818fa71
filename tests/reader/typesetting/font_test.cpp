/*
 * Checks how a font entry, a dictionary with keys such as name and fileName, becomes the font text
 * is set in, and how font files are imported, deleted and downloaded. The outcome is read from the
 * manager's answers, from the alerts and HUDs kept in reports, from the files on disk and from
 * Qt's font database. Steps inside a test build on each other: an import leaves a file and a list
 * entry behind, and the next import or deletion is judged against them.
 */
#include "typesetting_fixture.h"

#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"

#include <QFileInfo>
#include <QFontDatabase>

using namespace readertest;

namespace {

const QString kImportFamily = QStringLiteral("Quorvel Test Sans");

// The tests import these same bytes under several file names, so a difference in the outcome comes
// from the name or the state of the list, not from the font.
QByteArray fontBytes()
{
    QFile f(QStringLiteral(QUORVEL_FIXTURES_DIR "/reader/QuorvelTestSans.ttf"));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Its start does nothing, so a download stays pending until the test itself reports the end
// through onRegisterFontFinish.
class FakeDownload : public FontDownloading
{
public:
    void setFontInfo(const fnd::Dict &info) override { fontInfo = info; }
    void start() override {}
    fnd::Dict fontInfo;
};

} // namespace

class FontTest : public TypesettingTest
{
};

TEST_F(FontTest, TheCurrentFontAndItsFallbacks)
{
    // A stored value of the wrong type must not break the manager: it reads as an entry with an
    // empty name, which gives an empty family at the size asked for.
    services.defaults->set(QStringLiteral("lcFontInfo"), "not a dictionary");
    LCFontManager fresh(*services.config, *services.defaults, reports.hooks());
    EXPECT_EQ(fresh.curFontInfo()["name"], fnd::Value(""));
    EXPECT_EQ(fresh.fontBySize(18), (text::Font{QString(), 18, false}));
    // The name "bold" is no family: it keeps the empty family and sets the bold flag instead.
    fresh.setCurFontInfo(fnd::Dict{{"name", "bold"}});
    EXPECT_EQ(fresh.fontBySize(18), (text::Font{QString(), 18, true}));
    // An unknown family falls back only when a font is asked for. The chosen entry itself keeps
    // its name, as the check after the ignored 42 shows.
    fresh.setCurFontInfo(fnd::Dict{{"name", "No Such Font Anywhere"}});
    EXPECT_EQ(fresh.fontBySize(18), (text::Font{QString(), 18, false}));
    fresh.setCurFontInfo(42); // ignored
    EXPECT_EQ(fresh.curFontInfo()["name"], fnd::Value("No Such Font Anywhere"));
    fresh.setCurFontInfo(fnd::Dict{{"name", kTestFont}});
    EXPECT_EQ(fresh.fontBySize(18), (text::Font{kTestFont, 18, false}));
}

TEST_F(FontTest, AvailabilityIsExactByFamily)
{
    EXPECT_TRUE(fonts->fontAvailable(fnd::Dict{{"name", kTestFont}}));
    // An entry without any name needs no family and counts as available, but one that names a file
    // and no family does not.
    EXPECT_TRUE(fonts->fontAvailable(fnd::Dict{}));
    EXPECT_TRUE(fonts->fontAvailable(fnd::Dict{{"name", "bold"}}));
    EXPECT_FALSE(fonts->fontAvailable(fnd::Dict{{"name", "wenquanyi micro hei"}}));
    EXPECT_FALSE(fonts->fontAvailable(fnd::Dict{{"fileName", "x.ttf"}}));
    // Compares two entries: a missing name equals an empty one, and a shared fileName is enough
    // even if only one side has a name. A file name never matches the other entry's name, so
    // "a.ttf" and "a" differ.
    EXPECT_TRUE(LCFontManager::font(fnd::Dict{{"name", ""}}, fnd::Dict{}));
    EXPECT_FALSE(LCFontManager::font(fnd::Dict{{"fileName", "a.ttf"}}, fnd::Dict{{"name", "a"}}));
    EXPECT_TRUE(LCFontManager::font(fnd::Dict{{"fileName", "a.ttf"}, {"name", "x"}},
                                    fnd::Dict{{"fileName", "a.ttf"}}));
}

TEST_F(FontTest, AnImportedFontIsRegisteredUsedAndUnregisteredOnDelete)
{
    QObject context;
    fnd::Value registered;
    fnd::NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("dNotifyName_FontRegisted"), &context,
        [&](const fnd::Notification &n) { registered = n.object; });
    bool listChanged = false;
    fnd::NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("dNotifyName_FontListChanged"), &context,
        [&](const fnd::Notification &) { listChanged = true; });
    const QString copy = inboxCopy(QStringLiteral("QuorvelTestSans.ttf"), fontBytes());
    fonts->importFont(copy);
    EXPECT_EQ(reports.alerts.last(), QStringLiteral("字体导入成功|QuorvelTestSans.ttf"));
    EXPECT_FALSE(QFileInfo::exists(copy)); // moved into the import folder
    EXPECT_TRUE(listChanged);
    ASSERT_TRUE(registered.isDict());
    // The entry's name is the family read from the font, with spaces, not the file name; later
    // lookups by family depend on that.
    const fnd::Dict entry = fonts->arrImportList().at(0)["items"].array().at(0).dict();
    EXPECT_EQ(entry["name"], fnd::Value(kImportFamily));
    EXPECT_TRUE(fonts->fontAvailable(entry));

    fonts->setCurFontInfo(entry);
    EXPECT_EQ(fonts->fontBySize(20), (text::Font{kImportFamily, 20, false}));

    // The font is deleted while it is the current one. Its file and its Qt registration both go,
    // and fontBySize falls back to the empty family without a new choice being made.
    fonts->deleteImportFont(entry);
    EXPECT_FALSE(
        QFileInfo::exists(fonts->importFontDirPath() + QStringLiteral("/QuorvelTestSans.ttf")));
    EXPECT_FALSE(QFontDatabase::families().contains(kImportFamily));
    EXPECT_EQ(fonts->fontBySize(20), (text::Font{QString(), 20, false}));
}

TEST_F(FontTest, ImportRefusalsAndTheUsersOwnFile)
{
    // A user's file outside the inbox is copied, never moved or deleted.
    const QString users = services.root() + QStringLiteral("/QuorvelTestSans.ttf");
    {
        // Leaving the block closes the file, so its bytes are on disk before importFont reads
        // them.
        QFile f(users);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(fontBytes());
    }
    fonts->importFont(users);
    EXPECT_TRUE(QFileInfo::exists(users));
    EXPECT_TRUE(
        QFileInfo::exists(fonts->importFontDirPath() + QStringLiteral("/QuorvelTestSans.ttf")));

    // The same name again: the old file stays, the inbox copy goes.
    const QString again = inboxCopy(QStringLiteral("QuorvelTestSans.ttf"), "other bytes");
    // The refusal goes by the file name alone: the bytes differ from the first import's, and they
    // are not even a font, yet the answer is that the file exists.
    fonts->importFont(again);
    EXPECT_EQ(reports.alerts.last(),
              QStringLiteral("字体导入失败|已存在字体文件:QuorvelTestSans.ttf"));
    EXPECT_FALSE(QFileInfo::exists(again));

    // Not a font: the moved file is deleted again.
    const QString broken = inboxCopy(QStringLiteral("broken.ttf"), "not a font");
    fonts->importFont(broken);
    EXPECT_EQ(reports.alerts.last(), QStringLiteral("字体导入失败|字体注册失败:broken.ttf"));
    EXPECT_FALSE(QFileInfo::exists(fonts->importFontDirPath() + QStringLiteral("/broken.ttf")));
}

TEST_F(FontTest, TheImportListHoldsElevenGroupsAtMost)
{
    fnd::Array remote;
    for (int i = 0; i < 9; ++i)
        remote.append(
            fnd::Dict{{"title", QStringLiteral("远程%1").arg(i)}, {"items", fnd::Array()}});
    // The nine groups come from the configuration, so it is set first, then the services restart,
    // and only then is the manager made that lists them.
    testsupport::AppServices::setConfig(fnd::Dict{{"rmd_fontList", remote}});
    services.restart();
    make();
    EXPECT_EQ(fonts->arrImportList().size(), 9);
    fonts->importFont(inboxCopy(QStringLiteral("QuorvelTestSans.ttf"), fontBytes()));
    EXPECT_EQ(fonts->arrImportList().size(), 10);
    // The same font under a new file name still takes a group of its own, so the list goes from 9
    // to 10 to 11, and the third import is refused.
    const QString eleventh = inboxCopy(QStringLiteral("B.ttf"), fontBytes());
    fonts->importFont(eleventh);
    EXPECT_EQ(fonts->arrImportList().size(), 11); // with 10 one more succeeds
    const QString twelfth = inboxCopy(QStringLiteral("C.ttf"), fontBytes());
    fonts->importFont(twelfth);
    EXPECT_EQ(reports.huds.last(),
              QStringLiteral("字体导入失败|已经导入了太多的字体，请删除一些吧。。。"));
    // A full list imports nothing; the inbox copy goes, as every received copy does once its
    // import has answered (the app removes it nowhere else).
    EXPECT_FALSE(QFileInfo::exists(twelfth));
    EXPECT_EQ(fonts->arrImportList().size(), 11);
}

TEST_F(FontTest, DownloadsAreStartedOncePerName)
{
    int made = 0;
    fonts->setDownloaderFactory([&] {
        ++made;
        return std::make_shared<FakeDownload>();
    });
    const fnd::Dict entry{{"name", "Some Downloadable Font"}};
    // While a download is pending, registerFont hands back that same object instead of asking the
    // factory again, so made stays at 1.
    const auto first = fonts->registerFont(entry);
    const auto second = fonts->registerFont(entry);
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<FontDownloading>>(first));
    EXPECT_EQ(std::get<std::shared_ptr<FontDownloading>>(first),
              std::get<std::shared_ptr<FontDownloading>>(second));
    EXPECT_EQ(made, 1);
    fonts->onRegisterFontFinish(entry);
    EXPECT_FALSE(fonts->downloading(QStringLiteral("Some Downloadable Font")));
    // Lets work on the global queue end before the objects of this test are torn down.
    fnd::dispatch::waitForGlobal();
}
