/*
 * Opens the test console on one action's request configuration and fills its parameter field
 * before the first run. open() takes the configuration out of a source and hands it to
 * openConfig(), which sets up the console and pushes it; viewDidLoad() then supplies the engine
 * and calls addActionParams(). A finished query arrives in lpNetWorkDelegateQueryFinish(), which
 * may swap the result and drop older remembered ones before the base class gets it. The results
 * remembered under action keys link one test to the next, and remembered() reads them.
 */
#include "workshop/console/ConfigJSNetTestCon.h"

#include "core/toolbox/LCCommonTool.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "engine/query/BookQueryManager.h"
#include "engine/source/BookSourceManagerBase.h"
#include "platform/foundation/json.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/controls/text_input.h"
#include "workshop/WorkshopServices.h"

namespace {

QString s(const char16_t *text)
{
    return QString::fromUtf16(text);
}

// The source a tested detail is merged into the found book under.
const QString kTestSourceName = QStringLiteral("testSourceName");

// The first remembered item of the actions, in order.
fnd::Value remembered(std::initializer_list<const char *> actions)
{
    // The caller's list is an order of preference: with {"bookDetail", "searchBook", "bookWorld"}
    // and only a category result kept, the third lookup supplies the item. Nil means that none is
    // remembered.
    for (const char *action : actions) {
        const fnd::Value item = LPNetTestCon::getCacheParamsByKey(QString::fromLatin1(action));
        if (!item.isNil()) return item;
    }
    return {};
}

fnd::Dict paging()
{
    return fnd::Dict{{QStringLiteral("pageIndex"), 1}, {QStringLiteral("offset"), 0}};
}

// Gives {"keyWord":"都市","pageIndex":1,"offset":0}; pages count from 1, offsets from 0.
fnd::Dict searching()
{
    fnd::Dict params{{QStringLiteral("keyWord"), s(u"都市")}};
    params.merge(paging());
    return params;
}

// A nil value leaves the key out altogether, so in addActionParams() `added` can stay empty and
// the field is not rewritten.
void setIfPresent(fnd::Dict &params, const QString &key, const fnd::Value &value)
{
    if (!value.isNil()) params.set(key, value);
}

} // namespace

ConfigJSNetTestCon *ConfigJSNetTestCon::openConfig(kit::ViewController *from,
                                                   const fnd::Dict &config,
                                                   const QString &sourceName)
{
    // Checked before create(), so a caller without a navigation stack leaves no unused console
    // behind.
    kit::NavigationController *nav = from ? from->navigationController() : nullptr;
    if (!nav) return nullptr;
    auto *console = create();
    // Both are set before the push, so they are in place when the console is shown.
    console->setDicModel(config);
    console->setSourceName(sourceName);
    nav->pushViewController(console, true);
    return console;
}

ConfigJSNetTestCon *ConfigJSNetTestCon::open(kit::ViewController *from, const fnd::Dict &source,
                                             const QString &actionID)
{
    const fnd::Value config = source.value(actionID);
    if (!config.isDict()) return nullptr;
    fnd::Dict model = config.dict();
    // Each pair is the configuration's key, then the source's key. A field the source lacks is
    // removed, not kept: with a sourceUrl but no httpHeaders, "host" is set and any "httpHeaders"
    // already in the configuration goes.
    for (const auto &[key, from_key] :
         {std::pair{"host", "sourceUrl"}, std::pair{"httpHeaders", "httpHeaders"}}) {
        const fnd::Value value = source.value(QString::fromLatin1(from_key));
        if (value.isNil())
            model.remove(QString::fromLatin1(key));
        else
            model.set(QString::fromLatin1(key), value);
    }
    return openConfig(from, model, source.value(QStringLiteral("sourceName")).toString());
}

void ConfigJSNetTestCon::viewDidLoad()
{
    // The engine is in place before the base class loads; the parameter field is touched only
    // after that.
    setEngine(workshop::WorkshopServices::current().engine.get());
    LPNetTestCon::viewDidLoad();
    tvParserParams()->setPlaceholder(
        s(u"请求参数，js对象格式：\n{\"keyWord\":\"都市\", \"pageIndex\":1, \"offset\":0}"));
    addActionParams();
}

void ConfigJSNetTestCon::addActionParams()
{
    const QString action = actionID();
    // Text that is not a JSON object, such as a bare word or an array, counts as no parameters,
    // and is replaced if the action has something to add.
    const fnd::Value current = fnd::json::parse(tvParserParams()->text());
    fnd::Dict params = current.isDict() ? current.dict() : fnd::Dict();
    fnd::Dict added;
    QString hint;
    const QString searchFirst = s(u"请先去‘搜索配置’测试请求生成测试数据，\n"
                                  u"或者你也可以手动输入参数来生成测试数据。");
    const QString queryInfo = QStringLiteral("queryInfo");
    if (action == u"searchBook" || action == u"searchShudan") {
        added = searching();
    } else if (action == u"relatedWord") {
        added.set(QStringLiteral("keyWord"), s(u"都市"));
    } else if (action == u"bookWorld" || action == u"shudanList" || action == u"shupingHome") {
        added = paging();
    } else if (action == u"bookDetail") {
        setIfPresent(added, queryInfo, remembered({"searchBook", "bookWorld"}));
        hint = searchFirst;
    } else if (action == u"shupingList") {
        added = searching();
        setIfPresent(added, queryInfo, remembered({"searchBook", "bookWorld"}));
        hint = searchFirst;
    } else if (action == u"chapterList") {
        // The detail comes first as the latest step. A successful search or category test clears
        // it, so a detail still remembered was not left from before that test.
        setIfPresent(added, queryInfo, remembered({"bookDetail", "searchBook", "bookWorld"}));
        hint = s(u"请先去‘搜索/分类’测试请求生成测试数据，\n"
                 u"或者你也可以手动输入参数来生成测试数据。");
    } else if (action == u"chapterContent") {
        setIfPresent(added, queryInfo, remembered({"chapterList"}));
        hint = s(u"请先去‘章节列表’测试请求生成测试数据，\n"
                 u"或者你也可以手动输入参数来生成测试数据。");
    } else if (action == u"shudanDetail") {
        added = paging();
        added.set(QStringLiteral("fromSearch"), true);
        setIfPresent(added, queryInfo, remembered({"searchShudan"}));
        hint = s(u"请先去‘书单搜索’测试请求生成测试数据，\n"
                 u"或者你也可以手动输入参数来生成测试数据。");
    }
    // With nothing to add, the field keeps its text exactly as it was. A failed conversion to JSON
    // empties it, which lets the hint below appear.
    if (!added.isEmpty()) {
        params.merge(added);
        tvParserParams()->setText(LCCommonTool::parseObjectToJson(params).value_or(QString()));
    }
    // The hint is for a field that is still empty: a "bookDetail" test with no remembered book and
    // nothing typed shows it, while parameters typed by hand suppress it.
    if (!hint.isEmpty() && tvParserParams()->text().isEmpty())
        LCInterfaceTool::sharedInstance().showHudText(s(u"无测试资源"), hint, 5, view(), 0, 0);
}

void ConfigJSNetTestCon::lpNetWorkDelegateQueryFinish(const fnd::Value &response,
                                                      const fnd::Dict &config,
                                                      const fnd::Dict &userInfo)
{
    fnd::Value result = response;
    const QString action = actionID();
    // Only a rule-based ("DOM") detail is merged. A nil response skips this step and the clearing
    // below, so a failed query leaves the remembered results alone.
    if (!response.isNil() && action == u"bookDetail" &&
        dicModel().value(QStringLiteral("parserID")) == fnd::Value(QStringLiteral("DOM"))) {
        const fnd::Value found = remembered({"searchBook", "bookWorld"});
        if (found.isDict()) {
            // The deep copy keeps the merge from writing into the remembered book, nested values
            // included; a repeated detail test must start from the same found book.
            fnd::Dict book = found.dict().deepCopy();
            BookSourceManagerBase &merger = *workshop::WorkshopServices::current().merger;
            merger.addSuccessSource(kTestSourceName, response, book);
            // When the merge yields nothing, the plain response stays the result.
            if (fnd::Value full = merger.getFullBook(book, kTestSourceName); !full.isNil())
                result = full;
        }
    }
    if (!response.isNil() && (action == u"searchBook" || action == u"bookWorld")) {
        LCCommonTool &tool = LCCommonTool::sharedInstance();
        LCInterfaceTool &uiTool = LCInterfaceTool::sharedInstance();
        // Must run before the base class call at the end, or a result stored there under one of
        // these keys would be wiped at once.
        for (const char *key : {"bookDetail", "searchBook", "bookWorld"})
            tool.clearCacheByType(kTestCacheType, QString::fromLatin1(key), 0);
        const fnd::Value first = response[QStringLiteral("list")].at(0);
        // Either field is enough; the reminder appears only when the first book has neither.
        if (first[QStringLiteral("bookId")].isNothing() &&
            first[QStringLiteral("detailUrl")].isNothing())
            uiTool.showHudTextDetailView(s(u"请检查detailUrl"),
                                         s(u"如果当前书源有正文(即非索引源)，请添加detailUrl"),
                                         view());
    }
    // Passes `result`, so for a merged detail the base class receives the whole book instead of
    // the bare response.
    LPNetTestCon::lpNetWorkDelegateQueryFinish(result, config, userInfo);
}
