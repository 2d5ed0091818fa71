// The script log: what a rule script logs through the real script bridge, newest first, and
// the detail of an entry.

#include "workshop_fixture.h"

#include "core/toolbox/LCCommonTool.h"
#include "engine/script/LCJSExecute.h"
#include "engine/script/LCJSTool.h"
#include "platform/kit/lists/table_view_cell.h"
#include "platform/kit/controls/text_input.h"
#include "ui/widgets/EmptyStateView.h"
#include "workshop/console/LCJSLogListVC.h"

// Runs a rule script through the real script bridge and checks what the log list and its detail
// screen then show. The log and its on/off flag live in a shared singleton, while each showLog()
// builds a new list and repoints logList, which row() reads. The order matters: logging must be on
// before runScript(), and showLog() must come before any row() call.
class JsLogTest : public WorkshopTest
{
protected:
    void TearDown() override
    {
        // The flag sits on a singleton that outlives this test, so it is reset here or later tests
        // would start with logging on.
        LCJSTool::sharedInstance().setDebug(false);
        WorkshopTest::TearDown();
    }

    void runScript(const QString &body)
    {
        LCJSExecute runner(false);
        QString error;
        // The two entries match f's parameters in order: an empty config, then params, whose
        // nativeTool is the bridge object the script calls.
        const fnd::Array args{fnd::Dict{}, fnd::Dict{{"nativeTool", LCJSTool::valueForSource({})}}};
        // The newlines around body keep a trailing // comment in it from swallowing the closing
        // brace.
        runner.execute("f", "function f(config, params) {\n" + body + "\n}", args, &error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }

    LCJSLogListVC *showLog()
    {
        logList = dynamic_cast<LCJSLogListVC *>(kit::Registry::shared().create("LCJSLogListVC"));
        nav = testsupport::showInWindow(window, new LCViewControllerBase);
        nav->pushViewController(logList, false);
        driver.waitForAnimations();
        return logList;
    }

    QPair<QString, QString> row(int i)
    {
        kit::TableViewCell *cell = logList->tableView()->cellForRowAtIndexPath({0, i});
        return {cell->textLabel()->text(), cell->detailTextLabel()->text()};
    }

    LCJSLogListVC *logList = nullptr;
};

TEST_F(JsLogTest, AScriptsLinesShowNewestFirstAndOpenInFull)
{
    // Starting from off lets the later debug() check prove that clearLog switched logging on.
    LCJSTool::sharedInstance().setDebug(false);
    showLog();
    EXPECT_EQ(logList->tableView()->numberOfRowsInSection(0), 0) << "logging is off";
    EXPECT_EQ(logList->title(), "脚本日志");
    ASSERT_TRUE(logList->emptyStateView());
    EXPECT_FALSE(logList->emptyStateView()->hidden()) << "an empty log is a blank page";
    EXPECT_EQ(logList->emptyStateView()->title(), "暂无日志");
    // Configured action items reach it by name.
    kit::Registry::shared().invoke(logList, "clearLog");
    EXPECT_TRUE(LCJSTool::sharedInstance().debug());
    EXPECT_FALSE(logList->emptyStateView()->hidden());

    // Logged in the order no key, dict, words, so newest first they become rows 2, 1 and 0.
    runScript("var t = params.nativeTool; t.log('no key'); t.logWithKey({book: '星辰', n: 2}, "
              "'dict'); t.logWithKey('last words', 'words');");
    clock.advance(120);
    showLog();
    ASSERT_EQ(logList->tableView()->numberOfRowsInSection(0), 3);
    EXPECT_TRUE(logList->emptyStateView()->hidden());
    // Built by the formatter from the same 120 the clock moved, so the test doesn't fix the
    // wording of the age.
    const QString age = LCCommonTool::sharedInstance().getLCFormatTimeStringV1(120);
    EXPECT_EQ(row(0), qMakePair(QStringLiteral("words"), age));
    EXPECT_EQ(row(1), qMakePair(QStringLiteral("dict"), age));
    EXPECT_EQ(row(2), qMakePair(age, age)) << "without a key the age stands as the title";

    // Row 1 is the dict entry, whose key becomes the detail title.
    logList->tableViewDidSelectRowAtIndexPath(logList->tableView(), {0, 1});
    driver.waitForAnimations();
    auto *detail = dynamic_cast<LCJSLogDetailVC *>(nav->topViewController());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->title(), "dict");
    const fnd::Dict logged{{"book", "星辰"}, {"n", 2}};
    EXPECT_EQ(detail->textView()->text(), "class name:\nNSDictionary\n\ncontent:\n" +
                                              LCCommonTool::parseObjectToJson(logged).value());
    // A string appears as it is, without the quotes JSON would add.
    EXPECT_EQ(LCJSLogDetailVC::describe(fnd::Value("last words")),
              "class name:\nNSString\n\ncontent:\nlast words");

    // Cleared, the log says it is empty again.
    kit::Registry::shared().invoke(logList, "clearLog");
    EXPECT_EQ(logList->tableView()->numberOfRowsInSection(0), 0);
    EXPECT_FALSE(logList->emptyStateView()->hidden());
}
