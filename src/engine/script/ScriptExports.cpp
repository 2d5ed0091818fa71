/*
 * Registers two script classes, TFHpple over html::Document and TFHppleElement over html::Element,
 * after the exports of LCJSTool. Both classes answer the same method names, so a script can call
 * either without an unknown method. An element returns its own values, while a document's field
 * methods return a fixed hint text. Queries from both go through one shared helper.
 */
#include "engine/script/ScriptExports.h"

#include "engine/script/LCJSTool.h"
#include "platform/html/dom.h"
#include "platform/script/exports.h"

#include <mutex>

namespace {

// Field operations belong to the elements; a document answers them with this hint for the
// script's author.
const char16_t kUseChild[] = u"请在Child中使用";

// Works for any node with a query() that takes the path. An argument that is not text gives an
// empty Value, not an empty array, and no query is run.
fnd::Value queryWithXPath(const fnd::Value &xpath, const auto &node)
{
    return xpath.isText() ? fnd::Value(html::toArray(node.query(xpath.text()))) : fnd::Value();
}

void installDocumentExports()
{
    using Doc = html::Document;
    js::ClassExports<Doc>("TFHpple")
        .method("raw", [](Doc &, const js::Args &) { return fnd::Value(kUseChild); })
        .method("content", [](Doc &, const js::Args &) { return fnd::Value(kUseChild); })
        .method("tagName", [](Doc &, const js::Args &) { return fnd::Value(kUseChild); })
        .method("attributes",
                [](Doc &, const js::Args &) {
                    return fnd::Value(fnd::Dict{{"title", kUseChild}});
                })
        .method("queryWithXPath:",
                [](Doc &d, const js::Args &a) { return queryWithXPath(js::arg(a, 0), d); })
        .install();
}

void installElementExports()
{
    using El = html::Element;
    js::ClassExports<El>("TFHppleElement")
        .method("raw", [](El &e, const js::Args &) { return fnd::Value(e.raw()); })
        .method("content", [](El &e, const js::Args &) { return fnd::Value(e.content()); })
        .method("tagName", [](El &e, const js::Args &) { return fnd::Value(e.tagName()); })
        .method("attributes", [](El &e, const js::Args &) { return fnd::Value(e.attributes()); })
        .method("queryWithXPath:",
                [](El &e, const js::Args &a) { return queryWithXPath(js::arg(a, 0), e); })
        .install();
}

} // namespace

void installScriptExports()
{
    // Callers that arrive during the first run wait until it has finished. If it throws, the flag
    // stays unset and the next call tries again.
    static std::once_flag once;
    std::call_once(once, [] {
        LCJSTool::installExports();
        installDocumentExports();
        installElementExports();
    });
}
