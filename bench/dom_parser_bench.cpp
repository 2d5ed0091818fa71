// A 100 KB search page of 20 books through the DOM parser (a "list" rule and six item rules
// per item), against the same work written directly on libxml2 in the same run: the same
// parse, the list query, and the six queries per item with their texts joined as the rules
// join them. Each item is queried inside a copy of its own subtree, as item rules are (an
// item rule "//a" finds the links of that item only).
//
// The second pair adds one "@js:" step per item; its baseline does the same script work
// straight on the engine's C API (one context per page, the wrapper evaluated and called with
// the three arguments per item).

#include "engine/parser/DomModelParser.h"
#include "engine/script/LCJSExecute.h"
#include "platform/foundation/json.h"
#include "platform/html/dom.h"

#include <JavaScriptCore/JavaScript.h>
#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/xpath.h>

#include <QDir>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "ratio_main.h"
#include "xpath_baseline.h"

namespace {

// The page builder and the checks on both sides share this count, so changing it here keeps them
// in step.
constexpr int kItems = 20;

// Builds the page from fixed text and counters alone, so each run measures the same bytes: a
// navigation list, the result items, then a footer that brings it up to size.
QByteArray searchPage()
{
    QByteArray page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>搜索结果</title>"
                      "<link rel=\"stylesheet\" href=\"/s.css\"><script>var ad = 1;</script></head>"
                      "<body><div class=\"header\"><ul class=\"nav\">";
    for (int i = 0; i < 30; ++i)
        page += QStringLiteral("<li><a href=\"/sort/%1/\">分类%1</a></li>").arg(i).toUtf8();
    page += "</ul></div><div class=\"result-list\">";
    for (int i = 0; i < kItems; ++i) {
        // Starting at 1000 gives each item a four-digit number, so all items have the same length.
        // Item 3, for example, links to /book/1003/ and is titled 书名1003.
        const QByteArray n = QByteArray::number(1000 + i);
        page += "<div class=\"result-item\"><div class=\"pic\"><a href=\"/book/" + n +
                "/\"><img src=\"/cover/" + n + ".jpg\" alt=\"书名" + n +
                "\"></a></div><div class=\"info\"><h3><a href=\"/book/" + n + "/\">书名" + n +
                "</a></h3><p class=\"author\">作者：<span>作者" + n +
                "</span></p><p class=\"intro\">";
        // Descriptions make up most of a real result page.
        for (int k = 0; k < 16; ++k)
            page += "这是一段很长的简介文字，讲述了主角的成长与冒险。";
        page += "</p><p class=\"tags\">";
        for (int k = 0; k < 10; ++k)
            page += "<span class=\"tag\">标签" + QByteArray::number(k) + "</span>";
        page += "</p><p class=\"latest\">最新：<a href=\"/book/" + n +
                "/99.html\">第九十九章 终章" + n +
                "</a></p><p class=\"meta\"><span>连载</span><span>120万字</span></p></div></div>\n";
    }
    page += "</div><div class=\"pages\"><a class=\"next\" href=\"/s?page=2\">下一页</a></div>"
            "<div class=\"footer\">";
    // Padding goes into the footer, so it adds parsing work without adding items. The size is
    // tested before each paragraph, so the page ends slightly over 102400 bytes.
    while (page.size() < 100 * 1024)
        page += "<p>友情链接 <a href=\"/friend\">书海阁</a> 版权所有 页脚文字页脚文字。</p>";
    return page + "</div></body></html>";
}

// Built once and then shared. main() prints its size before the benchmarks run, so generating the
// page is never timed.
const QByteArray &page()
{
    static const QByteArray bytes = searchPage();
    return bytes;
}

// Both sides run this same body. With result "书名1003" and pageIndex 1 it returns "书名1003(1)".
const char *const kScriptBody = "return result + '(' + params.pageIndex + ')';";

// The list and item rules come from the baseline's own tables, so a change to a rule there reaches
// both sides of the comparison.
fnd::Dict config(bool withScript)
{
    fnd::Dict c{{"actionID", "searchBook"},
                {"parserID", "DOM"},
                {"validConfig", 1},
                {"list", xpathbaseline::kListRule}};
    for (const auto &rule : xpathbaseline::kItemRules)
        c.set(rule[0], rule[1]);
    // The script step is appended to the text of the first item rule only. runDirect() mirrors
    // this by passing just fields[0] to the script, so the two must change together.
    if (withScript)
        c.set("bookName",
              QString::fromUtf8(xpathbaseline::kItemRules[0][1]) + "||@js:" + kScriptBody);
    return c;
}

void runParser(benchmark::State &state, bool withScript)
{
    DomModelParser parser;
    auto runner = std::make_shared<LCJSExecute>();
    // The runner is attached with or without a script, so the two parser benchmarks differ only in
    // their rules.
    parser.setJsExecute(runner);
    const fnd::Dict cfg = config(withScript);
    for (auto _ : state) {
        // The parse is inside the timed loop because the direct side also parses the page anew in
        // each iteration.
        const fnd::Value doc = fnd::ObjectPtr(html::Document::parse(page()));
        const fnd::Dict userInfo{{"parserParams", fnd::Dict{{"pageIndex", 1}}}};
        QString error;
        fnd::Value r = parser.getResponseInfoForResponse(doc, cfg, userInfo, &error);
        if (r["list"].array().size() != kItems) state.SkipWithError("wrong item count");
        benchmark::DoNotOptimize(r);
    }
}

void BM_DomParser(benchmark::State &state)
{
    runParser(state, false);
}
BENCHMARK(BM_DomParser);
void BM_DomParserWithScript(benchmark::State &state)
{
    runParser(state, true);
}
BENCHMARK(BM_DomParserWithScript);

// ---- Baselines on the C APIs

using xpathbaseline::query;
using xpathbaseline::texts;

// One page's script state; all three stay null when no script is wanted. The values belong to the
// context and must not be used after it is released. The struct must stay on the stack, where the
// garbage collector finds the two values; on the heap they would need JSValueProtect.
struct DirectScript
{
    JSGlobalContextRef ctx = nullptr;
    JSValueRef configValue = nullptr;
    JSValueRef paramsValue = nullptr;
};

// The caller owns the returned string and must release it. The text is passed as a C string, so it
// would end at an embedded zero byte.
JSStringRef jsString(const std::string &utf8)
{
    return JSStringCreateWithUTF8CString(utf8.c_str());
}

JSValueRef jsonValue(JSContextRef ctx, const fnd::Value &v)
{
    JSStringRef text = jsString(fnd::json::write(v).toStdString());
    JSValueRef value = JSValueMakeFromJSONString(ctx, text);
    JSStringRelease(text);
    return value;
}

// Each call defines the global functionName afresh, replacing the one before, then looks it up by
// name and calls it. Exceptions are not collected, as each exception argument is null.
std::string callScript(DirectScript &s, const std::string &value)
{
    JSStringRef source = jsString(std::string("function functionName(config, params, result){\n") +
                                  kScriptBody + "\n}");
    JSEvaluateScript(s.ctx, source, nullptr, nullptr, 1, nullptr);
    JSStringRelease(source);
    JSStringRef name = jsString("functionName");
    JSObjectRef fn = JSValueToObject(
        s.ctx, JSObjectGetProperty(s.ctx, JSContextGetGlobalObject(s.ctx), name, nullptr), nullptr);
    JSStringRelease(name);
    JSStringRef text = jsString(value);
    // The order must match the wrapper's parameters config, params, result; the item's text is
    // what the script sees as result.
    JSValueRef args[3] = {s.configValue, s.paramsValue, JSValueMakeString(s.ctx, text)};
    JSStringRelease(text);
    JSStringRef out = JSValueToStringCopy(
        s.ctx, JSObjectCallAsFunction(s.ctx, fn, nullptr, 3, args, nullptr), nullptr);
    std::string result(JSStringGetMaximumUTF8CStringSize(out), '\0');
    // The returned count includes the terminating zero, hence the minus one. "书名1003(1)" takes 13
    // bytes, so the call returns 14 and the string is cut to 13.
    result.resize(JSStringGetUTF8CString(out, result.data(), result.size()) - 1);
    JSStringRelease(out);
    return result;
}

void runDirect(benchmark::State &state, bool withScript)
{
    // Contexts in one group share a virtual machine, so a new context per page does not pay for
    // starting an engine each time. The group is released after the last context.
    JSContextGroupRef group = JSContextGroupCreate();
    const fnd::Dict cfg = config(withScript);
    // Broken markup is repaired silently and nothing is fetched from the network. Ignoring the
    // page's declared charset lets the "UTF-8" passed to htmlReadMemory decide.
    const int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                        HTML_PARSE_NONET | HTML_PARSE_IGNORE_ENC;
    for (auto _ : state) {
        DirectScript script;
        if (withScript) {
            script.ctx = JSGlobalContextCreateInGroup(group, nullptr);
            script.configValue = jsonValue(script.ctx, cfg);
            script.paramsValue = jsonValue(script.ctx, fnd::Dict{{"pageIndex", 1}});
        }
        htmlDocPtr doc =
            htmlReadMemory(page().constData(), int(page().size()), nullptr, "UTF-8", options);
        std::vector<std::vector<std::string>> books;
        // A libxml2 document starts with the same fields as a node, so the cast lets the document
        // itself serve as the context node of the list query.
        xmlXPathObjectPtr items =
            query(doc, reinterpret_cast<xmlNodePtr>(doc), xpathbaseline::kListRule);
        // The node set can be null when nothing matches; the loop is then skipped and the count
        // check below reports it.
        for (int i = 0; items->nodesetval && i < items->nodesetval->nodeNr; ++i) {
            // This copy belongs to the loop body and is freed at its end. The texts are held as
            // std::string by then, so they outlive it.
            htmlDocPtr sub = xpathbaseline::subtreeDocument(items->nodesetval->nodeTab[i]);
            std::vector<std::string> fields;
            for (const auto &rule : xpathbaseline::kItemRules)
                fields.push_back(texts(sub, sub->children, rule[1]));
            if (withScript) fields[0] = callScript(script, fields[0]);
            books.push_back(std::move(fields));
            xmlFreeDoc(sub);
        }
        // The result set points at nodes inside the document, so it has to be freed first.
        xmlXPathFreeObject(items);
        xmlFreeDoc(doc);
        if (script.ctx) JSGlobalContextRelease(script.ctx);
        if (books.size() != kItems) state.SkipWithError("wrong item count");
        benchmark::DoNotOptimize(books);
    }
    JSContextGroupRelease(group);
}

void BM_Libxml2Direct(benchmark::State &state)
{
    runDirect(state, false);
}
BENCHMARK(BM_Libxml2Direct);
void BM_Libxml2DirectWithScript(benchmark::State &state)
{
    runDirect(state, true);
}
BENCHMARK(BM_Libxml2DirectWithScript);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/quorvel-bench-XXXXXX"));
    qputenv("QUORVEL_HOME", home.path().toUtf8());
    // Sets up libxml2's global state once, ahead of the timed loops.
    xmlInitParser();
    std::printf("page: %lld bytes, %d items\n", static_cast<long long>(page().size()), kItems);
    return benchsupport::runWithRatios(argc, argv,
                                       {{"BM_DomParser", "BM_Libxml2Direct"},
                                        {"BM_DomParserWithScript", "BM_Libxml2DirectWithScript"}});
}
