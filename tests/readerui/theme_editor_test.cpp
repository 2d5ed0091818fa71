// The theme list's editor (colours, background picture and fill, saving under a name), the
// ".qms" and ".qts" share files through the share sheet and back through the importers,
// and share file names that never leave the Caches folder.

#include "lists_fixture.h"

#include "core/toolbox/LCCommonTool.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/alerts/hud.h"
#include "platform/kit/application/pickers.h"
#include "platform/kit/controls/text_input.h"
#include "readerui/lists/ShareFiles.h"
#include "readerui/lists/TextReadPaibanList.h"

#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// Depth-first search in subview order. A child is tested before its own descendants, and the first
// match wins. The root itself is never tested, so a caller whose root may be a HUD has to check
// that separately.
kit::Hud *findHud(kit::View *root)
{
    for (kit::View *v : root->subviews()) {
        if (auto *h = dynamic_cast<kit::Hud *>(v)) return h;
        if (kit::Hud *h = findHud(v)) return h;
    }
    return nullptr;
}

QImage picture(QColor color)
{
    QImage image(24, 24, QImage::Format_RGB32);
    // A QImage built from a size starts with uninitialised pixels, so the fill is what makes the
    // saved picture's contents predictable.
    image.fill(color);
    return image;
}

} // namespace

class ThemeEditorTest : public ListsTest
{
protected:
    // The base SetUp must run first, since the window and driver used here are inherited. The list
    // goes into the reader's view with its events passed on to readerThemeEvent, and animations
    // finish before a test body starts.
    void SetUp() override
    {
        ListsTest::SetUp();
        reader = openRecording(shelvedBook());
        themeList = new TextReadThemeList(listFrame());
        themeList->themeEvent = [this](qint64 tag) { readerThemeEvent(tag); };
        reader->view()->addSubview(themeList);
        themeList->reloadData();
        driver.waitForAnimations();
    }
    ThemeManager &themes() { return ThemeManager::sharedInstance(); }
    // Searches the root controller's view first, then each direct subview of the window and what
    // lies below it. An empty result means either no HUD or a HUD without text, so tests compare
    // against an exact message.
    QString hudText() const
    {
        kit::Hud *hud = findHud(window->rootViewController()->view());
        if (!hud)
            for (kit::View *v : window->subviews())
                if ((hud = dynamic_cast<kit::Hud *>(v)) || (hud = findHud(v))) break;
        return hud ? hud->labelText() : QString();
    }
    // The share sheet on top: saves its file into folder and closes.
    QString saveSharedFile(const QString &folder)
    {
        // The cast gives null when something other than a share sheet is on top. The empty path
        // returned then fails the caller's ASSERT_FALSE on isEmpty.
        auto *sheet = dynamic_cast<kit::ActivityViewController *>(
            LCInterfaceTool::sharedInstance().topViewController());
        if (!sheet) return {};
        // The target folder has to be set before the save action is performed.
        sheet->targetFolder = folder;
        sheet->perform(QString::fromLatin1(kit::ActivityViewController::kSaveToFolder));
        driver.waitForAnimations();
        const QStringList files = QDir(folder).entryList(QDir::Files);
        // Takes the first name in the folder's listing, so pass an empty folder. The callers use a
        // fresh QTemporaryDir, where the shared file is the only entry.
        return files.isEmpty() ? QString() : folder + u'/' + files.first();
    }
    RecordingReader *reader = nullptr;
};

TEST(ThemeColours, FieldTextsFromThemeColours)
{
    // A single number serves for all three channels (128 gives 80 80 80), two numbers give an
    // empty text, and a fourth is ignored. Values are clamped to 0..255 before conversion: 300
    // becomes FF, -5 becomes 00 and 16 becomes 10.
    const struct
    {
        QString rgb, hex;
    } cases[] = {{u"255,255,255"_s, u"#FFFFFF"_s},
                 {u"128"_s, u"#808080"_s},
                 {u"1,2"_s, QString()},
                 {QString(), QString()},
                 {u"10,20,30,40"_s, u"#0A141E"_s},
                 {u"300,-5,16"_s, u"#FF0010"_s}};
    for (const auto &c : cases)
        EXPECT_EQ(TextReadThemeList::colorHexStringFromRgb(c.rgb), c.hex) << c.rgb.toStdString();
}

TEST_F(ThemeEditorTest, ColoursKeepOrDropTheBackgroundPicture)
{
    themes().setCurThemeId(101); // a texture
    themeList->tableViewDidSelectRowAtIndexPath(themeList, kit::IndexPath{2, 0});
    kit::AlertController *alert = driver.topAlert();
    ASSERT_NE(alert, nullptr);
    ASSERT_EQ(alert->textFields().size(), 3u);
    EXPECT_EQ(alert->textFields().at(0)->text(), u"#3A3228"_s);
    // A theme with a picture: no background colour offered.
    EXPECT_EQ(alert->textFields().at(1)->text(), QString());
    ASSERT_TRUE(driver.saveScreenshot(screenshotPath(QStringLiteral("theme_editor.png"))));
    // Typed without the leading #, which is accepted. The theme stores decimal channels, so FF0000
    // comes back as "255,0,0".
    alert->textFields().at(0)->setText(u"FF0000"_s);
    ASSERT_TRUE(driver.answerAlert(u"确定"_s));
    driver.waitForAnimations();
    fnd::Dict theme = themes().curTheme();
    EXPECT_EQ(theme.value(u"content"_s).toString(), u"255,0,0"_s);
    // The background field was left empty, so the picture survives the edit. The themeId does not:
    // the edited theme no longer carries the id of the one it started from.
    EXPECT_FALSE(theme.value(u"img"_s).isNothing());
    EXPECT_FALSE(theme.contains(u"themeId"_s));
    EXPECT_TRUE(posted.contains(u"dNotifyName_ReadView_ResetTheme"_s));
    // A background colour drops the picture; nothing readable changes nothing.
    EXPECT_TRUE(themeList->applyColors(QString(), u"#000000"_s, QString()));
    EXPECT_TRUE(themes().curTheme().value(u"img"_s).isNothing());
    EXPECT_EQ(themes().curTheme().value(u"bg"_s).toString(), u"0,0,0"_s);
    // One text is not hexadecimal, one is empty and one is too short, so no colour can be read.
    // The call returns false and the HUD asks for at least one colour.
    EXPECT_FALSE(themeList->applyColors(u"xyz"_s, QString(), u"#12"_s));
    EXPECT_EQ(hudText(), u"至少输入一个颜色"_s);
}

TEST_F(ThemeEditorTest, APickedPictureIsCopiedAndItsFillChosen)
{
    themes().setCurThemeId(200);
    // No picture yet: no fill to choose.
    themeList->chooseImageStyle(nullptr);
    EXPECT_EQ(hudText(), u"请先自定义背景图片"_s);

    QTemporaryDir photos;
    const QString photo = photos.filePath(u"海.png"_s);
    ASSERT_TRUE(picture(Qt::blue).save(photo));
    themeList->tableViewDidSelectRowAtIndexPath(themeList, kit::IndexPath{2, 1});
    driver.waitForAnimations();
    auto *picker = dynamic_cast<kit::ImagePickerController *>(
        LCInterfaceTool::sharedInstance().topViewController());
    ASSERT_NE(picker, nullptr);
    picker->choose(photo);
    driver.waitForAnimations();
    const QString name = themes().curTheme().value(u"img"_s).toString();
    // Must hold before the existence check: with an empty name the path below would be the picture
    // folder itself, which exists, and the check would pass for nothing.
    ASSERT_TRUE(name.startsWith(u"customImg"_s));
    EXPECT_TRUE(QFile::exists(themes().customImgDirPath() + u'/' + name));
    // The user's picture is still where it was.
    EXPECT_TRUE(QFile::exists(photo));
    // useBackgroundImage returns the error message to show, and an empty string on success.
    EXPECT_EQ(themeList->useBackgroundImage(photos.filePath(u"gone.png"_s)), u"无法以获取图片"_s);

    themeList->chooseImageStyle(nullptr);
    ASSERT_NE(driver.topAlert(), nullptr);
    ASSERT_TRUE(driver.answerAlert(u"铺地砖至全屏"_s));
    driver.waitForAnimations();
    EXPECT_EQ(themes().curTheme().value(u"imgStyle"_s).toInt(), 2);
    // The fill in use changes nothing and posts nothing.
    posted.clear();
    // Style 2 was already set through the alert above. The recorded notifications are cleared just
    // before, or those of the earlier steps would make the next check fail.
    themeList->applyImageStyle(2);
    EXPECT_TRUE(posted.isEmpty());
}

TEST_F(ThemeEditorTest, SavedThemeSharesAndImportsAsTheSameTheme)
{
    themes().setCurThemeId(200);
    QTemporaryDir photos;
    ASSERT_TRUE(picture(Qt::darkGreen).save(photos.filePath(u"林.png"_s)));
    ASSERT_TRUE(themeList->useBackgroundImage(photos.filePath(u"林.png"_s)).isEmpty());
    themeList->applyImageStyle(1);
    // Twenty characters are over the limit, so nothing is saved. The list therefore holds exactly
    // one theme after the valid save below.
    EXPECT_FALSE(themeList->saveCurrentThemeAs(u"一二三四五六七八九十一二三四五六七八九十"_s));
    EXPECT_EQ(hudText(), u"名称太长或太短"_s);
    // A name with separators: the share file stays in the Caches folder.
    const QString name = u"../林/间"_s;
    // The surrounding spaces are trimmed on saving: the share file is looked up below under the
    // bare name.
    ASSERT_TRUE(themeList->saveCurrentThemeAs(u" "_s + name + u" "_s));
    ASSERT_EQ(themes().arrThemeCus().size(), 1);
    const fnd::Dict saved = themes().arrThemeCus().at(0).dict();
    // Saving also makes the new entry the current theme, so both carry the same themeId.
    EXPECT_EQ(themes().curTheme().value(u"themeId"_s), saved.value(u"themeId"_s));

    themeList->shareCustomTheme(0);
    const QString cached = shareFilePath(name, u"qms"_s);
    EXPECT_EQ(QFileInfo(cached).absolutePath(),
              QDir(LCCommonTool::sharedInstance().cacheDirPath()).absolutePath());
    EXPECT_TRUE(QFile::exists(cached));
    QTemporaryDir other;
    const QString received = saveSharedFile(other.path());
    ASSERT_FALSE(received.isEmpty());
    // The sheet has closed: the file is gone from the Caches folder.
    EXPECT_FALSE(QFile::exists(cached));

    themes().importCusTheme(received);
    // Importing a theme that is already in the list adds a second entry instead of being refused.
    ASSERT_EQ(themes().arrThemeCus().size(), 2);
    // Keys are removed below, so the comparison works on deep copies and leaves the manager's own
    // entries alone.
    fnd::Dict imported = themes().arrThemeCus().at(1).dict().deepCopy();
    const QString image = imported.value(u"img"_s).toString();
    QFile a(themes().customImgDirPath() + u'/' + image),
        b(themes().customImgDirPath() + u'/' + saved.value(u"img"_s).toString());
    // Both opens are asserted because two unopened files would each read as empty and compare
    // equal.
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
    fnd::Dict expected = saved.deepCopy();
    // The picture's file name and the themeId may differ between the two entries. The pictures
    // were compared by content above, and everything else must match, including the fill style.
    for (const QString &key : {u"img"_s, u"themeId"_s}) {
        imported.remove(key);
        expected.remove(key);
    }
    EXPECT_EQ(imported, expected);
}

TEST_F(ThemeEditorTest, ARecommendedPresetSharedBackIsAlreadyThere)
{
    QStringList huds;
    ReaderReports reports;
    // The lambda holds huds by reference, so huds is declared before the manager that receives the
    // reports and outlives it.
    reports.hud = [&](const QString &title, const QString &detail) {
        huds << title + u'|' + detail;
    };
    testPaiban();
    PaibanManager local(*services->config, *services->device, *services->settings, *fonts,
                        *services->defaults, reports);
    auto *list = new TextReadPaibanList(listFrame(), &local);
    reader->view()->addSubview(list);
    list->reloadData();
    driver.waitForAnimations();
    const auto actions = list->tableViewEditActionsForRowAtIndexPath(list, kit::IndexPath{0, 0});
    // A recommended preset offers sharing as its only row action.
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].title, u"分享"_s);
    actions[0].handler(kit::IndexPath{0, 0});
    QTemporaryDir other;
    const QString received = saveSharedFile(other.path());
    ASSERT_FALSE(received.isEmpty());
    EXPECT_TRUE(received.endsWith(u"紧凑.qts"_s));
    local.importCusPaiban(received);
    // value(0) gives an empty string when nothing was reported, so a missing HUD fails the
    // comparison instead of reading out of range.
    EXPECT_EQ(huds.value(0), u"导入失败|已存在排版'紧凑'"_s);
}

TEST(ShareFiles, NamesStayInTheFolder)
{
    // Slashes, backslashes and line breaks each become an underscore, as does a leading dot; later
    // dots stay. So ".." turns into "_." and, with the extension, "_..qms". An empty title becomes
    // a lone underscore, and 80 characters are cut to 60 before the extension is added.
    const struct
    {
        QString title, name;
    } cases[] = {
        {u"夜读"_s, u"夜读.qms"_s},     {u"../../etc/passwd"_s, u"_._.._etc_passwd.qms"_s},
        {u".."_s, u"_..qms"_s},         {QString(), u"_.qms"_s},
        {u"a\\b\nc"_s, u"a_b_c.qms"_s}, {QString(80, u'长'), QString(60, u'长') + u".qms"_s}};
    for (const auto &c : cases)
        EXPECT_EQ(readerui::shareFileName(c.title, u"qms"_s), c.name) << c.title.toStdString();
}
