/*
 * Runs a regular expression over pasted text and shows the matches as JSON, on three pages:
 * source, editing and result. viewDidLoad() builds all the pages together and showPage() hides the
 * two not wanted, so switching loses no text. onRegexEvent() starts or stops the
 * workshop::RegexMatch in m_match, whose callback leads to showResult(). The source, pattern and
 * notes are read from the cache on loading and written back when the screen disappears.
 */
#include "workshop/console/LCRegexTestCon.h"

#include "core/toolbox/LCCommonTool.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "platform/foundation/notification_center.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/lists/scroll_view.h"
#include "platform/kit/controls/text_input.h"
#include "platform/kit/controls/value_controls.h"
#include "workshop/console/ConsolePages.h"
#include "workshop/console/RegexMatch.h"

namespace {

QString s(const char16_t *text)
{
    return QString::fromUtf16(text);
}

const QString kCacheType = QStringLiteral("cct_RegexTest");
const QString kHelpKey = QStringLiteral("dTestRegexCacheKey_Help");
const QString kRegexKey = QStringLiteral("dTestRegexCacheKey_Regex");
const QString kSourceKey = QStringLiteral("dTestRegexCacheKey_Source");

kit::TextView *textView(kit::View *parent, const QString &placeholder)
{
    auto *view = new kit::TextView(parent);
    view->setFont(kit::systemFont(17));
    view->setBackgroundColor(Qt::white);
    view->setTextColor(Qt::black);
    view->setPlaceholder(placeholder);
    return view;
}

QString cached(const QString &key)
{
    return LCCommonTool::sharedInstance().getCacheByType(kCacheType, key).toString();
}

// Empty text removes the cached entry, so a field the user has cleared does not get its old text
// back on the next visit.
void keep(const QString &text, const QString &key)
{
    LCCommonTool &tool = LCCommonTool::sharedInstance();
    if (text.isEmpty())
        tool.clearCacheByType(kCacheType, key, 0);
    else
        tool.setCache(text, kCacheType, key);
}

QString json(const fnd::Value &value)
{
    return LCCommonTool::parseObjectToJson(value).value_or(QString());
}

} // namespace

// The keyboard observer captures `this`, so it has to go with the screen; a match still running is
// cancelled, as nobody is left to see its result.
LCRegexTestCon::~LCRegexTestCon()
{
    fnd::NotificationCenter::defaultCenter().removeObservers(this);
    if (m_match) m_match->cancel();
}

bool LCRegexTestCon::isMatching() const
{
    return m_match && m_match->isRunning();
}

void LCRegexTestCon::viewDidLoad()
{
    LCViewControllerBase::viewDidLoad();
    view()->setBackgroundColor(QColor::fromRgbF(0.95, 0.95, 0.95));
    m_segment = new kit::SegmentedControl({s(u"数据源"), s(u"编辑"), s(u"结果")});
    m_segment->setFrame({0, 0, 150, 30});
    m_segment->addTarget(kit::ValueChanged, [this](kit::Control *) { onSegmentChanged(); });
    navigationItem()->setTitleView(m_segment);

    m_tvSource = textView(view(), s(u"待匹配的字符串，可以从其他地方复制过来"));
    m_tvSource->setTag(10);
    m_scrollView = new kit::ScrollView(QRectF(), view());
    m_scrollView->setTag(11);
    m_scrollView->setShowsVerticalScrollIndicator(false);
    // The pattern and the notes are children of the scroll view, so showPage() hides both through
    // it, and they scroll together above the keyboard.
    m_tvRegex = textView(m_scrollView, s(u"此处输入正则表达式，如<a href=\"(.*)?\""));
    m_tvHelp = textView(m_scrollView, s(u"此处为辅助输入，可以放置一段数据源或者记录工作过程，"
                                        u"不用每次都切换回去看"));
    m_tvResult = textView(view(), s(u"匹配结果"));
    m_tvResult->setTag(12);
    m_tvResult->setEditable(false);

    m_tvHelp->setText(cached(kHelpKey));
    m_tvRegex->setText(cached(kRegexKey));
    m_tvSource->setText(cached(kSourceKey));

    m_matchButton = kit::BarButtonItem::withTitle(s(u"匹配"), kit::BarButtonItem::Plain,
                                                  [this](kit::BarButtonItem *) { onRegexEvent(); });
    setRightBarButtons(m_matchButton);
    fnd::NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("kitKeyboardWillShow"), this,
        [this](const fnd::Notification &n) { handleKeyBoardNotification(n.userInfo); });
    // Comes last because showPage() touches all four text views and the segment control.
    showPage(0);
}

void LCRegexTestCon::viewWillLayoutSubviews()
{
    LCViewControllerBase::viewWillLayoutSubviews();
    // Layout can be asked for before viewDidLoad() has made the fields.
    if (!m_tvSource) return;
    const QRectF page = workshop::pageFrame(this);
    m_tvSource->setFrame(page);
    m_tvResult->setFrame(page);
    // Only the editing page shrinks for the keyboard; the source and result pages keep the full
    // frame.
    const QRectF scroll(page.topLeft(),
                        QSizeF(page.width(), std::max(0.0, page.height() - m_keyboardHeight)));
    m_scrollView->setFrame(scroll);
    // For a view 800 high with a 700 high page, the pattern gets 380 and the notes run from 390 to
    // 700. A keyboard of 300 leaves a 400 high scroll area over that 700 of content, so the notes
    // can be scrolled into sight. The minimum of 40 keeps both fields usable on a low view.
    const double regexHeight = std::max(40.0, view()->bounds().height() / 2 - 20);
    m_tvRegex->setFrame(QRectF(0, 0, page.width(), regexHeight));
    m_tvHelp->setFrame(QRectF(0, regexHeight + 10, page.width(),
                              std::max(40.0, page.height() - regexHeight - 10)));
    m_scrollView->setContentSize(QSizeF(page.width(), m_tvHelp->frame().bottom()));
}

void LCRegexTestCon::viewWillDisappear(bool animated)
{
    LCViewControllerBase::viewWillDisappear(animated);
    keep(m_tvHelp->text(), kHelpKey);
    keep(m_tvRegex->text(), kRegexKey);
    keep(m_tvSource->text(), kSourceKey);
}

void LCRegexTestCon::handleKeyBoardNotification(const fnd::Dict &userInfo)
{
    // The fourth number of the frame is used as the height. Layout is run directly so that the new
    // height takes effect at once.
    m_keyboardHeight = std::max(0.0, userInfo.value(QStringLiteral("frame")).at(3).toDouble());
    viewWillLayoutSubviews();
}

void LCRegexTestCon::onSegmentChanged()
{
    showPage(m_segment->selectedSegmentIndex());
}

void LCRegexTestCon::showPage(int index)
{
    // Focus is given up before the pages change, so no hidden field goes on receiving the
    // keyboard's input.
    for (kit::TextView *field : {m_tvSource, m_tvRegex, m_tvHelp, m_tvResult})
        field->resignFirstResponder();
    // The check skips the set when the user's own tap chose the page, as onSegmentChanged() passes
    // the index already selected.
    if (m_segment->selectedSegmentIndex() != index) m_segment->setSelectedSegmentIndex(index);
    m_tvSource->setHidden(index != 0);
    m_scrollView->setHidden(index != 1);
    m_tvResult->setHidden(index != 2);
}

void LCRegexTestCon::onRegexEvent()
{
    // The one button also stops: a tap during a run cancels it, discards the matcher and starts
    // nothing new. The next tap begins a fresh run.
    if (isMatching()) {
        m_match->cancel();
        m_match->deleteLater();
        setMatching(false);
        return;
    }
    // Blanks at either end of the pattern are lost, so a pattern meant to end in a space has to
    // write it another way, such as \s.
    QString regex = m_tvRegex->text().trimmed();
    if (regex.isEmpty()) return;
    regex = LCCommonTool::replaceQuotationMarksToEn(regex);
    // The converted pattern is written back, so the field shows exactly what is run.
    m_tvRegex->setText(regex);
    // The matcher of the previous run is released before its pointer is overwritten. A second
    // deleteLater() on one object, after a stop, does no harm in Qt.
    if (m_match) m_match->deleteLater();
    // The callback can come after the screen is gone; the guarded pointer is then null and the
    // result is dropped.
    QPointer<LCRegexTestCon> self(this);
    m_match = new workshop::RegexMatch(
        m_tvSource->text(), regex,
        [self](const workshop::RegexResult &result) {
            if (self) self->showResult(result);
        },
        this);
    // showResult() sets the title back, so it must not run until after this line.
    setMatching(true);
}

void LCRegexTestCon::setMatching(bool matching)
{
    // Only the title changes here; whether a run is active is asked of the matcher, in
    // isMatching().
    m_matchButton->setTitle(matching ? s(u"停止") : s(u"匹配"));
}

void LCRegexTestCon::showResult(const workshop::RegexResult &result)
{
    // Done first because each outcome below ends the run, including those that return early.
    setMatching(false);
    LCInterfaceTool &tool = LCInterfaceTool::sharedInstance();
    // Matches of an earlier run must not pass for this run's.
    if (result.kind != workshop::RegexResult::Matched) m_tvResult->setText(QString());
    if (result.kind == workshop::RegexResult::Stopped) {
        tool.showHudTextDetailView(
            s(u"匹配已停止"),
            s(u"超过%1秒仍未完成，请简化正则表达式").arg(workshop::RegexMatch::kTimeLimit), view());
        return;
    }
    if (result.kind == workshop::RegexResult::NoMatch) {
        tool.showHudText(s(u"无匹配结果"), view());
        return;
    }
    // A Matched result is taken to hold at least one match; with exactly one, the first and last
    // sections show the same match.
    const fnd::Array &all = result.matches;
    // The three JSON texts go in through a single arg() call, which fills its places in one pass.
    // With chained calls, a match containing "%4" would itself be taken for a place to fill.
    m_tvResult->setText(s(u"%1行\n\n第一行:\n%2\n\n最后一行:\n%3\n\n所有行:\n%4")
                            .arg(all.size())
                            .arg(json(all.at(0)), json(all.at(all.size() - 1)), json(all)));
    // Only a match moves the user to the result page; the other outcomes leave the current page
    // showing, so the pattern can be corrected there.
    showPage(2);
}
