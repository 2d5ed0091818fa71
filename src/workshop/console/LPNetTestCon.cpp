/*
 * Sends one request configuration through the engine and shows what comes back on four text views
 * that share one frame, one of them visible at a time. viewDidLoad builds the views and fills in
 * starting parameters; onStartEvent parses the edited text, packs a userInfo naming this screen as
 * the callback target and hands both to the engine. The answer arrives in
 * lpNetWorkDelegateQueryFinish, which fills the other three pages and remembers the result for
 * getCacheParamsByKey. The order of pages() is shared state of a kind: segment titles, showPage,
 * copying and scrolling all use the same index.
 */
#include "workshop/console/LPNetTestCon.h"

#include "core/toolbox/LCCommonTool.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "discovery/lists/LPNetListBase.h"
#include "engine/network/LPNetWork2.h"
#include "platform/foundation/json.h"
#include "platform/foundation/notification_center.h"
#include "platform/kit/application/application.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/controls/text_input.h"
#include "platform/kit/controls/value_controls.h"
#include "workshop/console/ConsolePages.h"
#include "workshop/console/NetTestPages.h"

#include <QPlainTextEdit>

namespace {

QString s(const char16_t *text)
{
    return QString::fromUtf16(text);
}

} // namespace

const QString LPNetTestCon::kTestCacheType = QStringLiteral("cct_LPNetWorkTest");

LPNetTestCon::~LPNetTestCon()
{
    fnd::NotificationCenter::defaultCenter().removeObservers(this);
}

// The order must match the titles given to the segmented control: index 0 is the parameters page,
// 2 the parsed result that a finished run jumps to.
std::array<kit::TextView *, 4> LPNetTestCon::pages() const
{
    return {m_tvParserParams, m_tvResponseString, m_tvResponseProcess, m_tvReqResHeaders};
}

LPNetWork1 &LPNetTestCon::engine()
{
    // An engine given through setEngine before the first run is used as it is. Otherwise one is
    // made on first use and owned here, with m_engine pointing into m_ownEngine, so the two have
    // to live and change together.
    if (!m_engine) {
        m_ownEngine = std::make_shared<LPNetWork2>();
        m_engine = m_ownEngine.get();
    }
    return *m_engine;
}

void LPNetTestCon::viewDidLoad()
{
    LCViewControllerBase::viewDidLoad();
    // Read once, when the view loads, so the configuration has to be set before that. The ID later
    // becomes the cache key of the result.
    m_actionID = m_dicModel.value(QStringLiteral("actionID")).toString();
    m_dicModel.set(QStringLiteral("validConfig"), QString(""));

    m_tvParserParams = new kit::TextView(view());
    m_tvResponseString = new kit::TextView(view());
    m_tvResponseProcess = new kit::TextView(view());
    m_tvReqResHeaders = new kit::TextView(view());
    int tag = 10;
    for (kit::TextView *page : pages()) {
        page->setTag(tag++);
        page->setFont(kit::systemFont(17));
        page->setBackgroundColor(Qt::white);
        page->setTextColor(Qt::black);
        page->setEditable(page == m_tvParserParams);
    }

    m_segment = new kit::SegmentedControl({s(u"参数"), s(u"响应"), s(u"解析"), s(u"协议")});
    m_segment->setFrame({0, 0, 200, 30});
    m_segment->addTarget(kit::ValueChanged, [this](kit::Control *) { onSegmentChanged(); });
    navigationItem()->setTitleView(m_segment);
    setRightBarButtons(
        kit::BarButtonItem::withTitle(s(u"请求"), kit::BarButtonItem::Plain,
                                      [this](kit::BarButtonItem *) { onStartEvent(false); }));
    // The handler captures this, which is why the destructor removes the observer.
    fnd::NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("kitKeyboardWillShow"), this,
        [this](const fnd::Notification &n) { handleKeyBoardNotification(n.userInfo); });
    // Comes after the segment and the text views are made, because showPage uses them without a
    // null check.
    showPage(0);
    showFilters();
}

// Prefills the parameters with the first choice of each filter group, so that a run can start
// without typing. A group with key "sort" whose first item has the value "hot" gives
// {"filters":{"sort":"hot"},"filter":"hot"}; with two groups only "filters" is written.
void LPNetTestCon::showFilters()
{
    const fnd::Value groups = LPNetListBase::formatUnKnownFilters(
        m_dicModel.value(QStringLiteral("moreKeys"))[QStringLiteral("requestFilters")]);
    if (!groups.isArray()) return;
    fnd::Dict filters;
    for (const fnd::Value &group : groups.array()) {
        const fnd::Value first = group[QStringLiteral("items")].at(0)[QStringLiteral("value")];
        // A group whose first item has no value is left out instead of being sent empty.
        if (!first.isNothing()) filters.set(group[QStringLiteral("key")].toString(), first);
    }
    if (filters.isEmpty()) return;
    fnd::Dict params{{QStringLiteral("filters"), filters}};
    if (filters.size() == 1)
        params.set(QStringLiteral("filter"), filters.value(filters.keys().first()));
    m_tvParserParams->setText(LCCommonTool::parseObjectToJson(params).value_or(QString()));
}

void LPNetTestCon::viewWillLayoutSubviews()
{
    LCViewControllerBase::viewWillLayoutSubviews();
    // The views exist only after viewDidLoad has run; until then there is nothing to lay out.
    if (!m_tvParserParams) return;
    const QRectF page = workshop::pageFrame(this);
    for (kit::TextView *view : {m_tvResponseString, m_tvResponseProcess, m_tvReqResHeaders})
        view->setFrame(page);
    // Only the editable page gives way to the keyboard. With a page 600 high and a keyboard of 250
    // it becomes 350 high; a keyboard taller than the page leaves 0, not a negative height.
    m_tvParserParams->setFrame(QRectF(
        page.topLeft(), QSizeF(page.width(), std::max(0.0, page.height() - m_keyboardHeight))));
}

void LPNetTestCon::handleKeyBoardNotification(const fnd::Dict &userInfo)
{
    m_keyboardHeight = std::max(0.0, userInfo.value(QStringLiteral("frame")).at(3).toDouble());
    viewWillLayoutSubviews();
}

void LPNetTestCon::onSegmentChanged()
{
    showPage(m_segment->selectedSegmentIndex());
}

void LPNetTestCon::showPage(int index)
{
    m_tvParserParams->resignFirstResponder();
    // The selection is written only when it differs, so a call coming from onSegmentChanged, where
    // the index already matches, does not set it again.
    if (m_segment->selectedSegmentIndex() != index) m_segment->setSelectedSegmentIndex(index);
    const auto all = pages();
    for (int i = 0; i < int(all.size()); ++i)
        all[i]->setHidden(i != index);
}

void LPNetTestCon::onStartEvent(bool useCache)
{
    m_tvParserParams->resignFirstResponder();
    QString params = m_tvParserParams->text().trimmed();
    if (!params.isEmpty()) {
        // Quotation marks are converted before parsing, and the converted text is put back on the
        // page so that the user sees exactly what was parsed.
        params = LCCommonTool::replaceQuotationMarksToEn(params);
        m_tvParserParams->setText(params);
        const fnd::Value parsed = fnd::json::parse(params);
        // Anything but an object, an array included, ends here: nothing is sent and the parameters
        // of the last good parse stay.
        if (!parsed.isDict()) {
            LCInterfaceTool::sharedInstance().showHudTextDetailView(
                s(u"主配置参数格式错误"), s(u"应该是双引号冲突，参数需为js对象格式，也可为空"),
                view());
            return;
        }
        m_dicParserParams = parsed.dict();
        m_paramsSet = true;
    }
    fnd::Dict userInfo{{QStringLiteral("callback_target"), targetValue(this, this)},
                       {QStringLiteral("testMode"), true},
                       {QStringLiteral("querySourceName"), m_sourceName},
                       {QStringLiteral("loadingViewTitle"), QString("")},
                       {QStringLiteral("loadFinishTipEmpty"), QString("")}};
    // The engine notes the addresses it requested in the parameters; a copy keeps them out
    // of the next run's parameters.
    if (m_paramsSet) userInfo.set(QStringLiteral("parserParams"), m_dicParserParams.deepCopy());
    if (!useCache) userInfo.set(QStringLiteral("test_cacheDisble"), QString(""));
    // Set before the call, so that an answer delivered from inside queryConfig still leaves the
    // flag false.
    m_running = true;
    engine().queryConfig(m_dicModel, userInfo);
}

void LPNetTestCon::lpNetWorkDelegateQueryFinish(const fnd::Value &response, const fnd::Dict &,
                                                const fnd::Dict &userInfo)
{
    m_running = false;
    // Built first because replyPage falls back on this text when there are no raw bytes.
    const QString parsed = workshop::parsedPage(response, userInfo, engine());
    m_tvResponseProcess->setText(parsed);
    m_tvResponseString->setText(workshop::replyPage(response, userInfo, parsed));
    m_tvReqResHeaders->setText(workshop::protocolPage(userInfo));
    showPage(2);
    // A failed run leaves the earlier remembered result in place, and without an action ID there
    // is no key to store under.
    if (!response.isNil() && !m_actionID.isEmpty())
        LCCommonTool::sharedInstance().setCache(response, kTestCacheType, m_actionID);
}

fnd::Value LPNetTestCon::getCacheParamsByKey(const QString &actionID)
{
    const fnd::Value cached =
        LCCommonTool::sharedInstance().getCacheByType(kTestCacheType, actionID);
    if (!cached.isDict()) return {};
    const fnd::Value list = cached[QStringLiteral("list")];
    return list.isNil() ? cached : list.at(0);
}

void LPNetTestCon::onCopyEvent()
{
    const int index = m_segment->selectedSegmentIndex();
    // The index is checked before it is used on the array; a negative one means no segment is
    // selected.
    if (index < 0 || index >= int(pages().size())) return;
    const QString text = pages()[index]->text();
    // An empty page leaves the pasteboard's content alone.
    if (!text.isEmpty()) kit::Pasteboard::general().setString(text);
}

void LPNetTestCon::onScrollEvent()
{
    const int index = m_segment->selectedSegmentIndex();
    if (index < 0 || index >= int(pages().size())) return;
    QPlainTextEdit *editor = pages()[index]->editor();
    editor->moveCursor(QTextCursor::End);
    editor->ensureCursorVisible();
}
