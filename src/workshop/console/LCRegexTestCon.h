#pragma once
// The regex tester: a text to search (page "数据源"), an expression with free notes (page
// "编辑") and the matches (page "结果"), run with the rule scripts' expression engine and the
// flags "gim" (RegexMatch). The three texts are kept in the toolbox's memory cache
// "cct_RegexTest" while the process runs. A match runs on a worker: "匹配" turns into "停止"
// until the result is in, and a match past RegexMatch::kTimeLimit is stopped and says so.
//
// Opened by class name ("LCRegexTestCon"). Main thread only.

#include "ui/bases/LCViewControllerBase.h"

#include <QPointer>

namespace kit {
class BarButtonItem;
class ScrollView;
class SegmentedControl;
class TextView;
} // namespace kit

namespace workshop {
class RegexMatch;
struct RegexResult;
} // namespace workshop

class LCRegexTestCon : public LCViewControllerBase
{
    Q_OBJECT

public:
    static LCRegexTestCon *create() { return ui::createScreen<LCRegexTestCon>(); }
    ~LCRegexTestCon() override;

    kit::SegmentedControl *segment() const { return m_segment; }
    kit::TextView *tvSource() const { return m_tvSource; }
    kit::TextView *tvRegex() const { return m_tvRegex; }
    kit::TextView *tvHelp() const { return m_tvHelp; }
    kit::TextView *tvResult() const { return m_tvResult; }
    bool isMatching() const;

    void onSegmentChanged();
    // "匹配": starts a match; while one runs, the same button ("停止") cancels it.
    void onRegexEvent();
    void showPage(int index);

protected:
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;

private:
    void handleKeyBoardNotification(const fnd::Dict &userInfo);
    void showResult(const workshop::RegexResult &result);
    void setMatching(bool matching);

    kit::SegmentedControl *m_segment = nullptr;
    kit::TextView *m_tvSource = nullptr;
    kit::ScrollView *m_scrollView = nullptr;
    kit::TextView *m_tvRegex = nullptr;
    kit::TextView *m_tvHelp = nullptr;
    kit::TextView *m_tvResult = nullptr;
    kit::BarButtonItem *m_matchButton = nullptr;
    QPointer<workshop::RegexMatch> m_match;
    double m_keyboardHeight = 0;
};
