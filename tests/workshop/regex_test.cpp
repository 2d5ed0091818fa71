// The regex tester on the real script engine: the "gim" flags, the scan past empty matches,
// invalid expressions, and an expression that backtracks without end, stopped at the limit
// while the screen goes on working.

#include "workshop_fixture.h"

#include "screen_text.h"

#include "core/toolbox/LCCommonTool.h"
#include "platform/kit/controls/text_input.h"
#include "platform/kit/controls/value_controls.h"
#include "workshop/console/LCRegexTestCon.h"
#include "workshop/console/RegexMatch.h"

using workshop::RegexResult;

namespace {

// Builds the nested form in which results are compared: one array per match, with the whole match
// first and its groups after it.
fnd::Value matches(std::initializer_list<std::initializer_list<fnd::Value>> all)
{
    fnd::Array out;
    for (const auto &one : all)
        out.append(fnd::Array(one));
    return out;
}

// Source text that an expression with nested repetition takes seconds per line to scan.
QString backtrackingLines()
{
    // A run of 22 letters can be split into groups in 2^21 ways, about two million, and (a+)+
    // tries them all before it gives up for want of a "c". That happens on each of the 400 lines.
    return (QString(22, u'a') + QStringLiteral("b\n")).repeated(400);
}
// The "|b" makes every line match in the end, so the scan goes on to the next line and the time
// adds up over the text.
const QString kBacktracking = QStringLiteral("(a+)+c|b");

} // namespace

// An empty match leaves the position where it was, so the scan must step on by itself. For a* on
// "baa" that gives an empty match before the "b", then "aa", then an empty one at the end.
TEST(RegexMatch, FlagsEmptyMatchesGroupsAndInvalidExpressions)
{
    struct Case
    {
        const char *name;
        QString source;
        QString regex;
        RegexResult::Kind kind;
        fnd::Value matches;
    };
    const Case cases[] = {
        {"case is ignored", "Title TITLE title", "title", RegexResult::Matched,
         matches({{"Title"}, {"TITLE"}, {"title"}})},
        {"^ and $ hold at line breaks", "one\ntwo\nthree", "^t\\w+$", RegexResult::Matched,
         matches({{"two"}, {"three"}})},
        {"an empty match moves on", "baa", "a*", RegexResult::Matched,
         matches({{""}, {"aa"}, {""}})},
        {"groups follow the match; one left out is null", "<a href=\"x\">", "href=\"(.*?)\"(z)?",
         RegexResult::Matched, matches({{"href=\"x\"", "x", fnd::Value::null()}})},
        {"no match", "abc", "xyz", RegexResult::NoMatch, {}},
        {"an invalid expression", "abc", "(a", RegexResult::NoMatch, {}},
    };
    for (const Case &c : cases) {
        const RegexResult r = workshop::matchRegex(c.source, c.regex, 10);
        EXPECT_EQ(r.kind, c.kind) << c.name;
        // The list of matches is compared only where there is one.
        if (c.kind == RegexResult::Matched) {
            EXPECT_EQ(fnd::Value(r.matches), c.matches) << c.name;
        }
    }
}

class RegexTest : public WorkshopTest
{
protected:
    void SetUp() override
    {
        WorkshopTest::SetUp();
        // The tester keeps its texts in this cache between visits, so it is emptied to start each
        // test with blank fields.
        LCCommonTool::sharedInstance().clearCacheByType("cct_RegexTest", 0);
        root = new LCViewControllerBase;
        nav = testsupport::showInWindow(window, root);
    }

    // Creates the screen by its registered name and points tester at it. Call it again after
    // leave(), as each visit gets a new controller.
    LCRegexTestCon *open()
    {
        tester = dynamic_cast<LCRegexTestCon *>(kit::Registry::shared().create("LCRegexTestCon"));
        nav->pushViewController(tester, false);
        driver.waitForAnimations();
        return tester;
    }
    void leave()
    {
        nav->popViewController(false);
        driver.waitForAnimations();
    }
    // Starts a match and waits until it has ended, since it runs on a worker. The expression may
    // be changed by the run, so a test reads it back from the field.
    void match(const QString &source, const QString &regex)
    {
        tester->tvSource()->setText(source);
        tester->tvRegex()->setText(regex);
        tester->onRegexEvent();
        ASSERT_TRUE(testsupport::waitUntil([&] { return !tester->isMatching(); }));
    }

    LCViewControllerBase *root = nullptr;
    LCRegexTestCon *tester = nullptr;
};

TEST_F(RegexTest, AMatchShowsFirstLastAndAllAndAFailureLeavesThePages)
{
    open();
    match("<a href=\"/b/1\">", QStringLiteral("<a href=“(.*)”>"));
    // The expression was entered with curly quotation marks, which would not match the straight
    // ones in the source.
    EXPECT_EQ(tester->tvRegex()->text(), "<a href=\"(.*)\">") << "the marks are replaced in place";
    EXPECT_EQ(tester->segment()->selectedSegmentIndex(), 2);
    // With a single match the first and last line are the same array, while "all" wraps it in one
    // more array.
    const QString one =
        LCCommonTool::parseObjectToJson(fnd::Array{"<a href=\"/b/1\">", "/b/1"}).value();
    const QString all =
        LCCommonTool::parseObjectToJson(matches({{"<a href=\"/b/1\">", "/b/1"}})).value();
    EXPECT_EQ(tester->tvResult()->text(),
              "1行\n\n第一行:\n" + one + "\n\n最后一行:\n" + one + "\n\n所有行:\n" + all);
    EXPECT_EQ(screentext::unreadableTexts(window.get()), "");
    ASSERT_TRUE(driver.saveScreenshot(screenshotPath("regex_result.png")));

    // Moves off the result page first, so that staying on page 1 shows that a failed match does
    // not switch pages.
    tester->showPage(1);
    match("abc", "[");
    EXPECT_EQ(driver.hudTexts(), QStringList{"无匹配结果"});
    EXPECT_EQ(tester->segment()->selectedSegmentIndex(), 1);
    driver.hideHuds();
    EXPECT_EQ(screentext::unreadableTexts(window.get()), "");
    ASSERT_TRUE(driver.saveScreenshot(screenshotPath("regex_edit.png")));
    // The result page holds no match of the run before.
    kit::SegmentedControl *pages = tester->segment();
    // The control has three segments, so 5/6 of its width is the middle of the last one.
    driver.tap(pages, QPointF(pages->bounds().width() * 5 / 6, pages->bounds().height() / 2));
    driver.waitForAnimations();
    ASSERT_EQ(pages->selectedSegmentIndex(), 2);
    EXPECT_EQ(tester->tvResult()->text(), "");
}

TEST_F(RegexTest, ABacktrackingExpressionIsStoppedAtTheLimitWhileTheScreenWorks)
{
    open();
    tester->tvSource()->setText(backtrackingLines());
    tester->tvRegex()->setText(kBacktracking);
    tester->onRegexEvent();
    EXPECT_TRUE(tester->isMatching());
    // One button starts and stops: the same handler cancels while a match is running, and the
    // title shows which it will do.
    EXPECT_EQ(tester->navigationItem()->rightBarButtonItems().at(0)->title(), "停止");
    // A cancelled match says nothing; the next one runs into the limit.
    tester->onRegexEvent();
    EXPECT_FALSE(tester->isMatching());
    EXPECT_EQ(tester->navigationItem()->rightBarButtonItems().at(0)->title(), "匹配");
    tester->onRegexEvent();
    // The window keeps handling events meanwhile.
    tester->segment()->setSelectedSegmentIndex(2);
    tester->onSegmentChanged();
    EXPECT_FALSE(tester->tvResult()->hidden());
    // The limit is in seconds and the wait in milliseconds, with five seconds to spare: a limit of
    // 3 gives 8000.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !tester->isMatching(); },
                                       int(workshop::RegexMatch::kTimeLimit * 1000) + 5000));
    // Exactly one message, although two matches were started, so the cancelled one stayed silent.
    EXPECT_EQ(driver.hudTexts(), QStringList{"匹配已停止/超过3秒仍未完成，请简化正则表达式"});
    EXPECT_TRUE(tester->tvResult()->text().isEmpty());
    // The worker itself is stopped by its engine at the same limit.
    const RegexResult direct =
        workshop::matchRegex(backtrackingLines(), kBacktracking, workshop::RegexMatch::kTimeLimit);
    EXPECT_EQ(direct.kind, RegexResult::Stopped);
}

// Leaving the screen saves the three texts and opening it loads them.
TEST_F(RegexTest, TextsSurviveLeavingAndAnEmptiedFieldIsForgotten)
{
    open();
    tester->tvSource()->setText("源文本");
    tester->tvRegex()->setText("\\d+");
    tester->tvHelp()->setText("笔记");
    leave();
    open();
    EXPECT_EQ(tester->tvSource()->text(), "源文本");
    EXPECT_EQ(tester->tvRegex()->text(), "\\d+");
    EXPECT_EQ(tester->tvHelp()->text(), "笔记");
    tester->tvHelp()->setText("");
    leave();
    // Emptying a field removes its cache entry altogether, while the untouched expression keeps
    // its own.
    EXPECT_TRUE(LCCommonTool::sharedInstance()
                    .getCacheByType("cct_RegexTest", "dTestRegexCacheKey_Help")
                    .isNil());
    EXPECT_EQ(
        LCCommonTool::sharedInstance().getCacheByType("cct_RegexTest", "dTestRegexCacheKey_Regex"),
        fnd::Value("\\d+"));
}
