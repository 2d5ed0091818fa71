// Rule splitting and evaluation. The input is a kind byte (HTML, JSON, XML or plain text), a
// rule up to the first line feed, then a small document of that kind. The rule is split, run
// on the document under the rule keys that change its meaning, used as the list, next-page
// and success rules of a parse, and filled in as a request template.

#include "engine/parser/DomModelParser.h"
#include "engine/rules/RuleLanguage.h"
#include "engine/script/LCJSExecute.h"
#include "platform/foundation/json.h"
#include "platform/html/dom.h"
#include "platform/html/xml_dictionary.h"
#include "script_heap.h"

namespace {

fnd::Value documentOf(uint8_t kind, const QByteArray &bytes)
{
    switch (kind % 4) {
    case 0:
        return fnd::ObjectPtr(html::Document::parse(bytes));
    case 1:
        return fnd::json::parse(bytes);
    case 2:
        return html::dictionaryWithXmlData(bytes);
    default:
        return QString::fromUtf8(bytes);
    }
}

DomModelParser &parser()
{
    // Kept for the life of the process: the script engine's teardown at exit runs library code
    // built without type information, which the vptr check would misreport.
    static DomModelParser &p = []() -> DomModelParser & {
        auto *made = new DomModelParser;
        auto runner = std::make_shared<LCJSExecute>();
        runner->setTimeLimit(0.05); // a looping rule script must not stall the run
        made->setJsExecute(runner);
        return *made;
    }();
    return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 4096) return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const qsizetype cut = bytes.indexOf('\n');
    const QString rule = QString::fromUtf8(cut < 0 ? bytes : bytes.left(cut));
    const fnd::Value node = documentOf(data[0], cut < 0 ? QByteArray() : bytes.mid(cut + 1));

    rules::divisionRule(rule);
    DomModelParser &p = parser();
    fnd::Dict userInfo{{"parserParams", fnd::Dict{{"keyWord", "k"}, {"pageIndex", 2}}},
                       {"testMode", 1}};
    const fnd::Dict chapter{{"actionID", "chapterContent"}};
    for (const char *key : {"list", "content", "title"}) {
        p.valueForNode(node, chapter, rule, QString::fromLatin1(key), userInfo, true);
        p.valueForNode(node, chapter, rule, QString::fromLatin1(key), userInfo, false);
    }
    rules::endScriptContext(userInfo, *p.jsExecute());

    const fnd::Dict config{{"actionID", data[0] & 4 ? "chapterList" : "searchBook"},
                           {"list", rule},
                           {"title", "//a || a/b[2] || $..title"},
                           {"url", rule},
                           {"nextPageUrl", rule},
                           {"updateTime", rule},
                           {"success", rule},
                           {"moreKeys", fnd::Dict{{"pageSize", 3}, {"skipCount", 1}}}};
    QString error;
    p.getResponseInfoForResponse(node, config, userInfo, &error);

    const fnd::Dict request{{"actionID", "chapterList"},
                            {"requestInfo", rule},
                            {"requestParamsEncode", data[0] & 8 ? 0x80000631 : 4}};
    p.getRequestInfoForConfig(request,
                              fnd::Dict{{"queryInfo", fnd::Dict{{"detailUrl", rule}}},
                                        {"keyWord", rule},
                                        {"filter", rule}},
                              &error);
    return 0;
}
