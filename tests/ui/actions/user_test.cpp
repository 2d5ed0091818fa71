/*
 * Drives the user, counter and share managers against the stored defaults, clock and screen that
 * the fixture supplies, and checks what a user would find afterwards. Persistence is tested by
 * building a second object over the same store and comparing what it reads with what the first one
 * wrote. Prompts and sheets are answered through the test driver, and the visible alert or HUD is
 * then read back. The share tests go through shared instances, so they compare a counter with its
 * earlier value instead of expecting a fixed total.
 */
#include "actions_fixture.h"

#include "core/user/LCUserActionManager.h"
#include "ui/user/LCUserInfoManager.h"
#include "platform/kit/application/pickers.h"
#include "platform/kit/controls/text_input.h"
#include "ui/analytics/LCShareManager.h"
#include "platform/kit/alerts/hud.h"
#include "platform/kit/application/application.h"
#include "platform/kit/views/image.h"
#include "ui/toolbox/LCInterfaceTool.h"

#include <QDir>
#include <QTemporaryDir>

using fnd::Dict;
using fnd::Value;

namespace {

TEST_F(ActionsTest, TheUserIdIsMadeOnceAndKept)
{
    const QString id = LCUserInfoManager(defaults).lcUserId();
    EXPECT_EQ(id.size(), 32);
    EXPECT_EQ(defaults.string("lc_userId"), id);
    // The clock moves on before the second read, so an id made afresh at that later time would
    // differ from the first.
    clock.advance(10);
    defaults.synchronize();
    // A second store opened from the same path has to read the id from disk, so an id held in
    // memory alone would fail here. This is why synchronize() comes first.
    fnd::UserDefaults later(defaults.path());
    EXPECT_EQ(LCUserInfoManager(later).lcUserId(), id);
}

TEST_F(ActionsTest, NicknamesAreCleanedAndChecked)
{
    // A null refusal means the entry is accepted. The lengths pin both ends of the range: one
    // character is too short, two to ten pass, eleven is too long. Outer spaces are no ground for
    // refusal.
    const struct
    {
        QString entry;
        QString refusal;
    } cases[] = {
        {"  书虫  ", QString()},
        {"#书虫", "不能包含特殊字符"},
        {"书虫😀", "不能包含特殊字符"},
        {"书☀虫", "不能包含特殊字符"},
        {"书", "昵称太短了"},
        {"一二三四五六七八九十", QString()},
        {"一二三四五六七八九十一", "昵称太长了"},
        {"a\\b", QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LCUserInfoManager::nickNameRefusal(c.entry), c.refusal) << c.entry.toStdString();
    // Position matters for the cleaner: the @ and the backslash stay when brackets enclose them,
    // but go when they stand at the ends of the text. That agrees with "a\b" being accepted above.
    EXPECT_EQ(LCUserInfoManager::removeEmojiAndSpecialCharacters("【@书虫\\】"),
              QStringLiteral("【@书虫\\】"));
    EXPECT_EQ(LCUserInfoManager::removeEmojiAndSpecialCharacters("\\@书虫#\""),
              QStringLiteral("书虫"));
}

TEST_F(ActionsTest, TheNicknamePromptAsksAgainUntilAnEntryIsAccepted)
{
    LCUserInfoManager user(defaults);
    bool announcedName = false;
    QObject context;
    fnd::NotificationCenter::defaultCenter().addObserver(
        "dNotify_CreateNickName", &context,
        [&](const fnd::Notification &) { announcedName = true; });
    // Called once for both entries. The one-character name is refused, so the second pass finds an
    // alert that the prompt raised again by itself.
    user.showCreateNickNameAlert();
    for (const QString &entry : {QStringLiteral("书"), QStringLiteral("书虫")}) {
        ASSERT_NE(alert(), nullptr);
        EXPECT_EQ(alert()->title(), QStringLiteral("请输入昵称"));
        alert()->textFields().front()->setText(entry);
        driver.answerAlert(QStringLiteral("保存"));
    }
    // The accepted name must close the prompt, send the notification and reach both the getter and
    // the stored defaults.
    EXPECT_EQ(alert(), nullptr);
    EXPECT_TRUE(announcedName);
    EXPECT_EQ(user.lcNickName(), QStringLiteral("书虫"));
    EXPECT_EQ(defaults.string("lc_nickName"), QStringLiteral("书虫"));
}

TEST_F(ActionsTest, CountersKeepTotalsAndThisRun)
{
    LCUserActionManager first(defaults);
    EXPECT_EQ(first.appLaunchingCounter(), 1);
    // Setting the total to 4 counts as one share in this run, not four: the current counter goes
    // up by one per call, whatever total is passed.
    first.setSharedCounterHis(4);
    first.setAdCounterWithTypeStatus(1, 2);
    first.setAdCounterWithTypeStatus(1, 3);
    EXPECT_EQ(first.sharedCounterCur(), 1);
    EXPECT_EQ(first.getAdCounterFromMemoryWithTypeStatus(1, 2), 1);
    EXPECT_EQ(first.getAdCounterFromHistoryWithTypeStatus(1, 2), 1);
    // Both ad calls count, but status 3 adds no event, so the list holds the status 2 entry alone.
    EXPECT_EQ(events, QStringList{"actionCounter dActionCounter_Ad_type1_status2"})
        << "only statuses 2, 4 and 1001 report";

    LCCommonTool::sharedInstance().clearCacheByType(QString(), 0);
    // The second manager stands for the next launch. Launches go from 1 to 2, the totals 4 and 1
    // come back from the defaults, and the counts of the current run start at 0 again.
    LCUserActionManager second(defaults);
    EXPECT_EQ(second.appLaunchingCounter(), 2);
    EXPECT_EQ(second.sharedCounterHis(), 4);
    EXPECT_EQ(second.sharedCounterCur(), 0);
    EXPECT_EQ(second.getAdCounterFromMemoryWithTypeStatus(1, 2), 0);
    EXPECT_EQ(second.getAdCounterFromHistoryWithTypeStatus(1, 2), 1);
}

TEST_F(ActionsTest, TheShareSheetOffersTitleImageAndAddress)
{
    // Empty parts are left out, and a plain path turns into a file address with its space kept as
    // it is. An address that cannot be parsed gives no items at all.
    EXPECT_EQ(LCShareManager::shareItems(QString(), QImage(), "/tmp/a b.txt"),
              fnd::Array{"file:///tmp/a b.txt"});
    EXPECT_EQ(LCShareManager::shareItems("t", QImage(), "https://a.example/x"),
              (fnd::Array{"t", "https://a.example/x"}));
    EXPECT_TRUE(LCShareManager::shareItems(QString(), QImage(), "http://[bad").isEmpty());

    LCShareManager &share = LCShareManager::sharedInstance();
    // A detail text alone is not enough to share, so no sheet may appear.
    share.shareWithTitle(QString(), QStringLiteral("only a detail"), QImage(), QString(), {});
    EXPECT_EQ(root->presentedViewController(), nullptr);

    int completions = 0;
    share.shareBySystemWithTitle("标题", QString(), QImage(), "https://a.example/", {},
                                 [&] { ++completions; });
    auto *sheet = dynamic_cast<kit::ActivityViewController *>(root->presentedViewController());
    ASSERT_NE(sheet, nullptr);
    // Read after the sheet is up and before the activity runs, so the difference of one belongs to
    // the finished share and not to opening the sheet.
    const qint64 before = LCUserActionManager::sharedInstance().sharedCounterHis();
    sheet->perform(kit::ActivityViewController::kCopy);
    driver.waitForAnimations();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(LCUserActionManager::sharedInstance().sharedCounterHis(), before + 1);
    EXPECT_TRUE(hudTexts().contains(QStringLiteral("已拷贝/")));
}

// How a share ended shows with a mark that says so, long enough to read: a success with the
// check mark, a save naming the folder it went to, a failure with the warning mark.
TEST_F(ActionsTest, TheShareSheetSaysHowTheShareEndedLongEnoughToRead)
{
    LCInterfaceTool &tool = LCInterfaceTool::sharedInstance();
    const QImage check = tool.loadBundleImage("LCR_Checkmark", false, QSizeF(0, 0), true);
    const QImage warning = tool.loadBundleImage("LCR_Alert", false, QSizeF(0, 0), true);
    ASSERT_FALSE(check.isNull());
    // If both marks were the same picture, the comparisons in the loop could not tell success from
    // failure.
    ASSERT_NE(check, warning);
    QTemporaryDir dir, folder;
    const QString shared = dir.filePath("书源.qbs");
    QFile file(shared);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("\x89\xfe\x01enciphered", 13));
    file.close();
    // The order counts. The first save puts the file into the folder, so the second, identical
    // save fails on the name already there. The last case names a file that was never written.
    const struct
    {
        QString file;
        const char *activity;
        QString hud;
        bool success;
    } cases[] = {
        {shared, kit::ActivityViewController::kCopy, "已拷贝/", true},
        {shared, kit::ActivityViewController::kSaveToFolder,
         "分享成功/已存储到 " + QDir::toNativeSeparators(folder.path()), true},
        {shared, kit::ActivityViewController::kSaveToFolder,
         "存储失败/文件夹里已有同名文件，或文件夹不可写", false},
        {dir.filePath("gone.qbs"), kit::ActivityViewController::kCopy,
         "拷贝失败/无法读取要拷贝的文件", false},
    };
    LCShareManager &share = LCShareManager::sharedInstance();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hud.toStdString());
        share.shareBySystemWithTitle(QString(), QString(), QImage(), c.file, {}, {});
        auto *sheet = dynamic_cast<kit::ActivityViewController *>(root->presentedViewController());
        ASSERT_NE(sheet, nullptr);
        sheet->targetFolder = folder.path();
        sheet->perform(QString::fromLatin1(c.activity));
        driver.waitForAnimations();
        EXPECT_EQ(hudTexts(), QStringList{c.hud});
        kit::Hud *hud = nullptr;
        // A HUD that is no longer showing may still be among the subviews, so isShowing() has to
        // pick the current one.
        for (kit::View *v : top()->view()->subviews())
            if (auto *h = dynamic_cast<kit::Hud *>(v); h && h->isShowing()) hud = h;
        ASSERT_NE(hud, nullptr);
        auto *mark = dynamic_cast<kit::ImageView *>(hud->customView());
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(mark->image() == check, c.success);
        EXPECT_EQ(mark->image() == warning, !c.success);
        // The message must still stand 0.1 seconds before its time is up; the further 0.2 seconds
        // then carry the clock 0.1 past it.
        clock.advance(LCShareManager::kOutcomeSeconds - 0.1);
        driver.waitForAnimations();
        EXPECT_EQ(hudTexts(), QStringList{c.hud}) << "gone before it could be read";
        clock.advance(0.2);
        driver.waitForAnimations();
        EXPECT_TRUE(hudTexts().isEmpty());
    }
    // A file that is not text is copied as a file, and it stays on the clipboard after the
    // sheet's own file has gone.
    const QStringList onClipboard = kit::Pasteboard::general().files();
    // The last case failed to copy, yet the file from the first case is still there: a failed copy
    // leaves the clipboard as it was.
    ASSERT_EQ(onClipboard.size(), 1);
    EXPECT_TRUE(onClipboard.front().endsWith("/书源.qbs"));
    // With the shared file removed, the clipboard's path can be read only if it points to a
    // separate copy.
    ASSERT_TRUE(QFile::remove(shared));
    QFile copy(onClipboard.front());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("\x89\xfe\x01enciphered", 13));
}

} // namespace
