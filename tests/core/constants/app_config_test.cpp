#include "core/codec/LCViewLayerDraw.h"
#include "core/config/LCLocalConfigBase.h"
#include "core/constants/AppConfig.h"
#include "core/device/LCDeviceInfoManager.h"
#include "core/toolbox/LCCommonTool.h"
#include "platform/foundation/files.h"
#include "platform/foundation/json.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/user_defaults.h"
#include "platform/net/http_client.h"
#include "platform/net/reachability.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using fnd::Dict;
using fnd::Value;

namespace {

class AppConfigTest : public ::testing::Test
{
protected:
    // Constants over a configuration holding d, on a screen of the given scale.
    AppConfig &make(const Dict &d = {}, double scale = 3)
    {
        // The file lies in the shared data folder, not in the temporary one, so it outlives a
        // test. Without this removal an empty d would still load the dictionary of an earlier
        // call.
        QFile::remove(LCCommonTool::sharedInstance().appDataDirPath() + "/wxsharedataxyd2");
        if (!d.isEmpty()) {
            fnd::files::writeAtomically(
                LCCommonTool::sharedInstance().appDataDirPath() + "/wxsharedataxyd2",
                LCViewLayerDraw::pack(fnd::json::write(d), "0123456789abcdefghijk"));
        }
        LCDeviceInfoManager::Environment env;
        env.screenScale = scale;
        // The old objects go in the reverse order of their making, so the constants are gone
        // before the configuration and device they were built on.
        appConfig.reset();
        config.reset();
        device = std::make_unique<LCDeviceInfoManager>(env, defaults, reachability);
        config = std::make_unique<LCLocalConfigBase>(client, *device);
        config->updateConfig(QString(), true);
        appConfig = std::make_unique<AppConfig>(*config, *device);
        return *appConfig;
    }

    // Members are destroyed from the last to the first, which keeps the folder, defaults,
    // reachability and client alive until the objects built on them are gone.
    QTemporaryDir dir;
    fnd::UserDefaults defaults{dir.filePath("defaults.plist")};
    net::Reachability reachability;
    net::CookieJar jar;
    net::HttpClient client{jar};
    std::unique_ptr<LCDeviceInfoManager> device;
    std::unique_ptr<LCLocalConfigBase> config;
    std::unique_ptr<AppConfig> appConfig;
};

const QString kLong30 =
    QString::fromUtf8("一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十");

} // namespace

TEST_F(AppConfigTest, BookKeysIgnoreDecorationAndCutLongNames)
{
    AppConfig &app = make();
    struct Case
    {
        Value name, author;
        Value key;
    };
    // A key is the cleaned name, an underscore and the cleaned author. An author that is missing
    // or not a text leaves its part empty, but a name with nothing left gives nil. Names are cut
    // to 20 UTF-16 units, so two names that differ later share a key. In the emoji case unit 20
    // would be half of a surrogate pair; the half is dropped, which leaves 19 letters.
    const Case cases[] = {
        {"斗破苍穹", "天蚕土豆", "斗破苍穹_天蚕土豆"},
        {"《斗破苍穹》", "天蚕土豆", "斗破苍穹_天蚕土豆"},
        {"  斗破苍穹 \n", " 天蚕土豆", "斗破苍穹_天蚕土豆"},
        {"斗破苍穹", "作者：天蚕土豆", "斗破苍穹_天蚕土豆"},
        {"斗破苍穹", "作者:天蚕土豆。", "斗破苍穹_天蚕土豆"},
        {kLong30, "某人", kLong30.left(20) + "_某人"},
        {kLong30.left(20) + "另一个结尾", "某人", kLong30.left(20) + "_某人"},
        {"无名之书", Value(), "无名之书_"},
        {"无名之书", 42, "无名之书_"},
        {"AC/DC", "a/b", "ACDC_ab"},
        {QString(19, u'a') + QString::fromUtf8("😀xyz"), "", QString(19, u'a') + "_"},
        {"《》!!…", "某人", Value()},
        {"", "某人", Value()},
        {5, "某人", Value()},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(app.getBookKeyByBookName(c.name, c.author), c.key)
            << c.name.description().toStdString() << " / " << c.author.description().toStdString();
    }
    EXPECT_EQ(app.getBookKey(Dict{{"bookName", "《斗破苍穹》"}, {"author", "作者：天蚕土豆"}}),
              Value("斗破苍穹_天蚕土豆"));
    EXPECT_TRUE(app.getBookKey("斗破苍穹").isNil());
}

TEST_F(AppConfigTest, BookFoldersStayInsideTheBooksFolder)
{
    AppConfig &app = make();
    const QString root = LCCommonTool::sharedInstance().appDataDirPath() + "/qvfolder/book/";
    EXPECT_EQ(app.getBookDir(Dict{{"bookName", "斗破苍穹"}, {"author", "天蚕土豆"}}),
              Value(root + "斗破苍穹_天蚕土豆"));
    EXPECT_EQ(app.getBookDirByBookKey("无名之书_"), Value(root + "无名之书_"));
    // "." and ".." name the books folder and its parent, and "../../etc" climbs out of both, so
    // none of them may become a path.
    for (const Value &bad :
         {Value(), Value(""), Value(".."), Value("."), Value("../../etc"), Value(7)})
        EXPECT_TRUE(app.getBookDirByBookKey(bad).isNil()) << bad.description().toStdString();
    // "!!" is all decoration, so there is no key and therefore no folder.
    EXPECT_TRUE(app.getBookDir(Dict{{"bookName", "!!"}}).isNil());
}

TEST_F(AppConfigTest, TheSummaryLineJoinsTheFactsThatArePresent)
{
    AppConfig &app = make();
    struct Case
    {
        Dict book;
        bool addAuthor;
        const char *line;
    };
    // The facts come in the order author, category, status, word count, and a blank or absent one
    // leaves no stray separator. 12345 is shown as 1.23万, while exactly 10000 keeps its digits.
    // "3k" is expanded to 3000, and a count that already carries 万 is kept as it is. Status 0, 1
    // or 2 may be a number or a text, and other status texts are shown unchanged.
    const Case cases[] = {
        {Dict{{"wordCount", 12345}}, false, "1.23万字"},
        {Dict{{"wordCount", "10000"}}, false, "10000字"},
        {Dict{{"wordCount", "3k"}}, false, "3000字"},
        {Dict{{"wordCount", "字数：500 "}}, false, "500字"},
        {Dict{{"wordCount", "120万"}}, false, "120万"},
        {Dict{{"cat", "玄幻"}, {"status", 1}}, false, "玄幻·完本"},
        {Dict{{"author", "天蚕土豆"}, {"cat", "玄幻"}, {"status", "0"}, {"wordCount", 12345}}, true,
         "天蚕土豆·玄幻·连载·1.23万字"},
        {Dict{{"author", "天蚕土豆"}, {"status", "2"}}, false, "太监"},
        {Dict{{"status", "暂停"}, {"cat", " "}}, false, "暂停"},
        {Dict{}, true, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(app.formatBookMoreInfo(c.book, c.addAuthor), QString::fromUtf8(c.line)) << c.line;
}

TEST_F(AppConfigTest, TheAutoReadGradeStaysWithinTheScreensRange)
{
    AppConfig &sharp = make({}, 3);
    EXPECT_EQ(sharp.autoReadRate(), 5.0) << "unset";
    sharp.setAutoReadRate(14);
    EXPECT_EQ(sharp.autoReadRate(), 14.0);
    // A grade outside the range reads as the default of 5. It is neither clamped to the nearest
    // bound nor replaced by the earlier 14.
    sharp.setAutoReadRate(0.5);
    EXPECT_EQ(sharp.autoReadRate(), 5.0);

    AppConfig &plain = make({}, 2);
    // 12 is refused at scale 2 although 14 was accepted at scale 3, so the upper bound depends on
    // the screen.
    plain.setAutoReadRate(12);
    EXPECT_EQ(plain.autoReadRate(), 5.0);
    plain.setAutoReadRate(11);
    EXPECT_EQ(plain.autoReadRate(), 11.0);
}

TEST_F(AppConfigTest, ForbiddenBooksComeFromTheConfiguration)
{
    EXPECT_TRUE(make().forbidBookkeys().isNil());
    AppConfig &app = make(Dict{{"forbidBookKeys", Dict{{"禁书_某人", "该书已下架"}}}});
    EXPECT_EQ(app.forbidBookkeys()["禁书_某人"], Value("该书已下架"));
}

TEST_F(AppConfigTest, TheBaseConfigurationComesFromTheConfigurationElseTheBundle)
{
    AppConfig &remote = make(Dict{{"baseConfig_iphone", Dict{{"from", "device"}}},
                                  {"baseConfig", Dict{{"from", "bare"}}}});
    EXPECT_EQ(remote.baseConfig(), Value(Dict{{"from", "device"}}));

    QTemporaryDir bundle;
    const QByteArray sealed = LCViewLayerDraw::encrypt(
        fnd::json::write(Dict{{"textReaderTheme", Dict{}}}), LCViewLayerDraw::defaultKey());
    // A failure returns here, before the environment is changed, so there is nothing to undo.
    ASSERT_TRUE(fnd::files::writeAtomically(
        bundle.filePath("dir_res/dir_readview/web_reload@2x.png"), sealed));
    qputenv("QUORVEL_BUNDLE_DIR", bundle.path().toUtf8());
    // The paths have to be reset after each change of the variable, or they could still point to
    // the folder found before.
    fnd::paths::reset();
    // The value is read while the variable is set and compared after it is unset, so a failed
    // check cannot leave the test bundle in force for later tests.
    const Value bundled = make().baseConfig();
    qunsetenv("QUORVEL_BUNDLE_DIR");
    fnd::paths::reset();
    EXPECT_EQ(bundled, Value(Dict{{"textReaderTheme", Dict{}}}));
}
